/*
 * Owns the scenes, objects and systems of a run and controls how they join, move and go away.
 * Objects are held by unique pointers in a scene's roots or in their parent, while components also
 * appear as raw pointers in per-hook lists that must not shift during a frame walk. Joiners
 * therefore wait, and leavers become null, until FinishWalk tidies up. Destroy marks or schedules
 * its target, and the frame loop later passes it to DestroyImmediate. Teardown runs hooks that may
 * add objects, so loops over roots go by index there.
 */
#include "runtime/world.h"

#include <algorithm>
#include <cmath>

#include "lifecycle.h"
#include "runtime/log.h"
#include "runtime/reflection.h"

namespace ironpaw {

using detail::Lifecycle;

namespace {
World* currentWorld = nullptr;  // the documented "world of this run" service
}

void World::Impl::AddToLists(Component& c) {
    uint32_t hooks = Lifecycle::Hooks(c);
    const uint32_t bits[3] = {detail::kHookUpdate, detail::kHookLateUpdate, detail::kHookFixedUpdate};
    for (int l = 0; l < 3; ++l) {
        if (!(hooks & bits[l])) continue;
        if (walking[l]) {
            // One number tells where a component is: 0 and up is a slot in lists, -1 is neither,
            // and -2 and down is a slot in joining. The first joiner gets -2 and the third gets
            // -4.
            Lifecycle::ListIndex(c, l) = -static_cast<int>(joining[l].size()) - 2;
            joining[l].push_back(&c);
            continue;
        }
        Lifecycle::ListIndex(c, l) = static_cast<int>(lists[l].size());
        lists[l].push_back(&c);
    }
}

// Undoes AddToLists in either place. The joining slot is decoded by the reverse sum, so -4 gives
// -(-4) - 2 = 2. An index of -1 is left alone, which makes a second removal harmless to the lists.
void World::Impl::RemoveFromLists(Component& c) {
    for (int l = 0; l < 3; ++l) {
        int& index = Lifecycle::ListIndex(c, l);
        if (index <= -2) joining[l][-index - 2] = nullptr;
        if (index < 0) {
            index = -1;
            continue;
        }
        lists[l][index] = nullptr;  // keeps the order; compacted after the pass
        listHoles[l] = true;
        index = -1;
    }
}

void World::Impl::FinishWalk(int l) {
    walking[l] = false;
    // Holes are closed before the joiners are appended, so the index each joiner gets is its final
    // one for this pass.
    Compact(l);
    for (Component* c : joining[l]) {
        // A component that joined and left during the same walk has left a null here.
        if (!c) continue;
        Lifecycle::ListIndex(*c, l) = static_cast<int>(lists[l].size());
        lists[l].push_back(c);
    }
    joining[l].clear();
}

void World::Impl::Compact(int l) {
    if (!listHoles[l]) return;
    auto& list = lists[l];
    size_t out = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i]) continue;
        Lifecycle::ListIndex(*list[i], l) = static_cast<int>(out);
        // Since out never passes i, no unread entry is overwritten. A list of A, null, C becomes
        // A, C, and the stored index of C drops from 2 to 1.
        list[out++] = list[i];
    }
    list.resize(out);
    listHoles[l] = false;
}

World::World() : keptScene_(std::make_unique<Scene>()), impl_(std::make_unique<Impl>()) {
    keptScene_->name_ = "KeptAcrossLoads";
    keptScene_->handle_ = impl_->nextSceneHandle++;
    // The newest world becomes the current one, and the one before it is remembered for the
    // destructor to put back.
    previous_ = currentWorld;
    currentWorld = this;
}

World::~World() {
    // Every object goes through its hooks while the world is still whole: all scenes are
    // deactivated before any object is destroyed (a save at quit sees everything).
    std::vector<Scene*> all;
    for (auto& scene : scenes_)
        all.push_back(scene.get());
    all.push_back(keptScene_.get());
    for (Scene* scene : all)
        for (size_t i = 0; i < scene->roots_.size(); ++i)
            Lifecycle::Refresh(*scene->roots_[i], false);
    for (Scene* scene : all)
        TeardownRoots(*scene);
    // Retired sequence runners go while the objects still exist, since their coroutine frames may
    // hold references to them.
    impl_->retiredRunners.clear();
    scenes_.clear();
    keptScene_.reset();
    impl_->sceneManager.reset();
    impl_->assets.reset();
    // Systems go after the scenes and assets, so they still exist while objects are being freed.
    systems_.clear();
    if (currentWorld == this) currentWorld = previous_;
}

World* World::Current() {
    return currentWorld;
}

void World::AddSystem(std::type_index type, std::unique_ptr<WorldSystem> system) {
    WorldSystem* raw = system.get();
    systems_.emplace(type, std::move(system));
    auto& order = impl_->systemOrder;
    // The upper bound puts a system behind those of equal order, so ties keep the order in which
    // they were added. With orders 0, 10 and 20 present, a new 10 goes in at index 2.
    auto pos = std::upper_bound(order.begin(), order.end(), raw,
                                [](WorldSystem* a, WorldSystem* b) { return a->Order() < b->Order(); });
    order.insert(pos, raw);
}

SceneManager& World::Scenes() {
    if (!impl_->sceneManager) impl_->sceneManager = std::make_unique<SceneManager>(*this);
    return *impl_->sceneManager;
}

AssetDatabase& World::Assets() {
    if (!impl_->assets) impl_->assets = std::make_unique<AssetDatabase>(*this);
    return *impl_->assets;
}

const TagsAndLayers& World::Layers() {
    return Assets().Layers();
}

void World::SetAssetRoot(const std::string& root) {
    Assets().SetRoot(root);
    Scenes().LoadBuildList();
}

Scene& World::CreateScene(std::string name) {
    auto scene = std::make_unique<Scene>();
    scene->name_ = std::move(name);
    // Handles come from the counter that also numbered the kept scene, so the two never share one.
    scene->handle_ = impl_->nextSceneHandle++;
    Scene& ref = *scene;
    scenes_.push_back(std::move(scene));
    if (!activeScene_) activeScene_ = &ref;
    return ref;
}

void World::SetActiveScene(Scene& scene) {
    activeScene_ = &scene;
}

// Searches scenes_ alone, so the kept scene is not found by name. If names repeat, the first scene
// in the list wins.
Scene* World::SceneByName(const std::string& name) const {
    for (auto& s : scenes_)
        if (s->name_ == name) return s.get();
    return nullptr;
}

Scene* World::SceneByBuildIndex(int index) const {
    for (auto& s : scenes_)
        if (s->buildIndex_ == index) return s.get();
    return nullptr;
}

SceneObject& World::CreateObject(std::string name, SceneObject* parent) {
    auto obj = std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name)));
    if (parent) return parent->AdoptChild(std::move(obj));
    // CreateScene makes its scene active when there is none, so activeScene_ is set by the time it
    // is used below.
    if (!activeScene_) CreateScene("Untitled");
    SceneObject& ref = *obj;
    AdoptRoot(std::move(obj), *activeScene_);
    return ref;
}

// The caller owns the result. It is in no scene, so scene searches do not see it and
// DestroyImmediate tears it down without freeing it.
std::unique_ptr<SceneObject> World::CreateDetached(std::string name) {
    return std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name)));
}

void World::AdoptRoot(std::unique_ptr<SceneObject> root, Scene& scene) {
    // Taken now because root is empty once it has been moved into the scene.
    SceneObject& ref = *root;
    const uint64_t versionBefore = root->PoseVersion();
    root->parent_ = nullptr;
    root->scene_ = &scene;
    root->inTemplateStorage_ = false;
    scene.roots_.push_back(std::move(root));
    ref.MarkPoseDirty();
    ref.KeepPoseVersionGrowing(versionBefore);
    // Comes last, so that hooks run by the refresh find the object already in place. In a scene
    // that is not loaded the object is refreshed as inactive.
    Lifecycle::Refresh(ref, scene.IsLoaded());
}

// Moves the whole tree that holds the object, not the object alone. Only the owning pointer
// changes hands, so addresses stay valid and no refresh runs.
void World::KeepAcrossLoads(SceneObject& object) {
    SceneObject& root = object.Root();
    if (root.scene_ == keptScene_.get()) return;
    if (!root.scene_) {
        Log::Warning("KeepAcrossLoads only works for objects in a scene");
        return;
    }
    auto& from = root.scene_->roots_;
    for (auto it = from.begin(); it != from.end(); ++it) {
        if (it->get() == &root) {
            auto self = std::move(*it);
            // Erasing invalidates the loop's iterators, so the function must return without taking
            // another step.
            from.erase(it);
            root.scene_ = keptScene_.get();
            keptScene_->roots_.push_back(std::move(self));
            return;
        }
    }
}

// A delayed target is not marked until its time comes: 3 seconds asked for at time 12 fall due in
// the first tick whose time reaches 15. Any delay that is not positive and finite takes the direct
// path, where the target is marked at once, so repeated calls do nothing, and is freed at the end
// of a tick.
void World::Destroy(EngineObject& target, float delaySeconds) {
    if (target.IsDestroying()) return;
    if (delaySeconds > 0 && std::isfinite(delaySeconds)) {
        impl_->delayedDestroys.push_back({Ref<EngineObject>(&target), clock_.time + delaySeconds});
        return;
    }
    Lifecycle::MarkDestroying(target);
    impl_->destroyQueue.emplace_back(&target);
}

// Teardown comes first, while the target is still linked to its owner. The owner is looked up only
// afterwards, because hooks may have moved the object. Erasing the owning pointer frees the
// target, so the caller's reference must not be used again. A target that is neither a scene
// object nor a component is left alone.
void World::DestroyImmediate(EngineObject& target) {
    if (auto* o = dynamic_cast<SceneObject*>(&target)) {
        Lifecycle::Teardown(*o);
        impl_->retiredRunners.clear();
        std::vector<std::unique_ptr<SceneObject>>* owner = nullptr;
        if (SceneObject* p = Lifecycle::ParentOf(*o))
            owner = &Lifecycle::ChildrenOf(*p);
        else if (Scene* s = Lifecycle::SceneOf(*o))
            owner = &s->roots_;
        if (!owner) return;  // detached: its owner frees it
        auto it = std::find_if(owner->begin(), owner->end(), [&](auto& p) { return p.get() == o; });
        if (it != owner->end()) owner->erase(it);
    } else if (auto* c = dynamic_cast<Component*>(&target)) {
        Lifecycle::TeardownComponent(*c);
        impl_->retiredRunners.clear();
        auto& list = Lifecycle::ComponentsOf(c->Object());
        auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
        if (it != list.end()) list.erase(it);
    }
}

void World::TeardownRoots(Scene& scene) {
    // Every root is deactivated before any is destroyed, so deactivation hooks (a save at quit)
    // still find the whole scene. Index loops: the scene may be the active one, and a hook that
    // makes an object adds a root here, which is torn down in turn.
    for (size_t i = 0; i < scene.roots_.size(); ++i)
        Lifecycle::Refresh(*scene.roots_[i], false);
    for (size_t i = 0; i < scene.roots_.size(); ++i)
        Lifecycle::Teardown(*scene.roots_[i]);
}

void World::UnloadScene(Scene& scene) {
    TeardownRoots(scene);
    impl_->retiredRunners.clear();
    scene.loaded_ = false;
    // Searched for after the teardown, since a hook that creates a scene could invalidate an
    // earlier iterator.
    auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.get() == &scene; });
    if (activeScene_ == &scene) activeScene_ = nullptr;
    if (it != scenes_.end()) scenes_.erase(it);
    // The first remaining scene takes over. If none is left, the active scene stays null until
    // CreateScene is next called.
    if (!activeScene_ && !scenes_.empty()) activeScene_ = scenes_.front().get();
}

// The frame loop calls these after the destroy queue has been emptied, and keeps going until none
// are left, so a function deferred by another one still runs in the same tick.
void World::RunDeferred(std::function<void()> fn) {
    impl_->deferred.push_back(std::move(fn));
}

void World::VisitSceneObjects(bool includeInactive,
                              const std::function<bool(const SceneObject&)>& visit) const {
    // Carries a false answer from visit out of the nested walks, so that it ends the roots and
    // scenes loops too. The kept scene comes last. The visitor must not add or remove scenes,
    // which would invalidate the loop over scenes_.
    bool go = true;
    auto walk = [&](const Scene& s) {
        for (size_t i = 0; go && i < s.roots_.size(); ++i) {
            const SceneObject& r = *s.roots_[i];
            if (!includeInactive && !r.ActiveInHierarchy()) continue;
            r.VisitHierarchy(includeInactive, [&](const SceneObject& o) {
                go = visit(o);
                return go;
            });
        }
    };
    for (auto& s : scenes_) {
        if (!go) return;
        walk(*s);
    }
    if (go) walk(*keptScene_);
}

std::vector<SceneObject*> World::AllHeldObjects() const {
    std::vector<SceneObject*> out;
    VisitSceneObjects(true, [&](const SceneObject& o) {
        out.push_back(const_cast<SceneObject*>(&o));
        return true;
    });
    // Reads the pointer directly, because Assets() would create a database just to find it empty.
    if (impl_->assets) {
        for (const Template* t : impl_->assets->LoadedTemplates()) {
            t->Root().VisitHierarchy(true, [&](const SceneObject& o) {
                out.push_back(const_cast<SceneObject*>(&o));
                return true;
            });
        }
    }
    return out;
}

// Only active objects are searched. The visitor returns false on a match, so the first one in
// visiting order is the result, and null means there was none.
SceneObject* World::FindObject(const std::string& name) const {
    SceneObject* found = nullptr;
    VisitSceneObjects(false, [&](const SceneObject& o) {
        if (o.Name() == name) found = const_cast<SceneObject*>(&o);
        return found == nullptr;
    });
    return found;
}

SceneObject* World::FindWithTag(const std::string& tag) const {
    SceneObject* found = nullptr;
    VisitSceneObjects(false, [&](const SceneObject& o) {
        if (o.Tag() == tag) found = const_cast<SceneObject*>(&o);
        return found == nullptr;
    });
    return found;
}

std::vector<SceneObject*> World::FindAllWithTag(const std::string& tag) const {
    std::vector<SceneObject*> out;
    VisitSceneObjects(false, [&](const SceneObject& o) {
        if (o.Tag() == tag) out.push_back(const_cast<SceneObject*>(&o));
        return true;
    });
    return out;
}

}  // namespace ironpaw
