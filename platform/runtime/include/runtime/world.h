#pragma once
/// The world: scenes, the objects they hold, time, systems, and the frame loop.
///
/// One world runs at a time (`World::Current()`); it owns every scene object and component.
/// See component.h for the order of hooks within a frame.

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "runtime/clock.h"
#include "runtime/engine_settings.h"
#include "runtime/scene_object.h"
#include "runtime/tags_and_layers.h"

namespace ironpaw {

class AssetDatabase;
class SceneManager;
class Template;
template <class T>
class TemplateOf;
class World;

/// A loaded scene: an ordered list of root objects.
class Scene {
public:
    const std::string& Name() const { return name_; }
    const std::string& Path() const { return path_; }
    /// Index in the build list; -1 for scenes made in code and the kept-across-loads scene.
    int BuildIndex() const { return buildIndex_; }
    bool IsLoaded() const { return loaded_; }
    size_t RootCount() const { return roots_.size(); }
    SceneObject& Root(size_t i) const { return *roots_[i]; }
    uint64_t Handle() const { return handle_; }

private:
    friend class World;
    friend class SceneObject;
    friend class SceneManager;
    std::string name_;
    std::string path_;
    int buildIndex_ = -1;
    bool loaded_ = true;
    uint64_t handle_ = 0;
    std::vector<std::unique_ptr<SceneObject>> roots_;
};

/// An engine service that takes part in the frame (physics, animation, input, rendering).
/// Made on first use by `World::GetSystem<T>()`, destroyed with the world after all objects.
class WorldSystem {
public:
    virtual ~WorldSystem() = default;
    virtual void OnInput() {}
    /// After the fixed hooks of one step: simulate `dt` seconds, then raise callbacks.
    virtual void OnFixedStep(float /*dt*/) {}
    virtual void OnAnimate() {}
    virtual void OnLate() {}
    virtual void OnRender() {}
    /// Order among systems of the same phase (lower first).
    virtual int Order() const { return 0; }
    /// False while the system still prepares what the objects of an asynchronous scene load need
    /// (a navigation mesh baked off the main thread, say): the load then holds their first-frame
    /// hooks and stays unfinished. Asked once per frame, after all the load's objects entered; it
    /// must not block.
    virtual bool ReadyForPlay() { return true; }
};

namespace detail {
struct Lifecycle;
}

class World {
public:
    /// Engine internals (dispatch lists, queues); opaque outside the runtime.
    struct Impl;

    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// The world of this run (the most recently made one that still exists), or nullptr.
    static World* Current();

    Clock& Time() { return clock_; }
    const Clock& Time() const { return clock_; }
    EngineSettings& Settings() { return settings_; }
    const EngineSettings& Settings() const { return settings_; }

    /// Runs one frame of `realDeltaSeconds` (see component.h for the order).
    void Tick(float realDeltaSeconds);

    // Objects.
    /// A new active object at the root of the active scene, or under `parent`.
    SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
    /// Destroys an object (with its children and components) or a component at the end of the
    /// frame, or after `delaySeconds` of scaled time.
    void Destroy(EngineObject& target, float delaySeconds = 0);
    /// Destroys at once (tests, teardown); hooks run as for a deferred destroy.
    void DestroyImmediate(EngineObject& target);
    /// Keeps a root object (moved to the root if needed) across single-mode scene loads.
    void KeepAcrossLoads(SceneObject& object);

    /// Deep copy of a template's tree (or of a live object's) placed at `position` and `rotation`,
    /// under `parent` when given. References inside the copied tree point to the copies; references
    /// outside stay. Returns nullptr (and logs) if the original has components that cannot be copied.
    SceneObject* Instantiate(const Template& original, const Vector3& position, const Quaternion& rotation,
                             SceneObject* parent = nullptr);
    SceneObject* Instantiate(const Template& original, SceneObject* parent = nullptr);
    SceneObject* Instantiate(const SceneObject& original, const Vector3& position, const Quaternion& rotation,
                             SceneObject* parent = nullptr);
    /// The same for a typed template reference (template_of.h): the copy's `T`, or nullptr (and
    /// logs) when the reference is empty, the copy fails or its root has no `T`.
    template <class T>
    T* Instantiate(const TemplateOf<T>& original, const Vector3& position, const Quaternion& rotation,
                   SceneObject* parent = nullptr) {
        if (!original) return TypedInstanceFailed();
        return TypedInstance<T>(Instantiate(*original, position, rotation, parent));
    }
    template <class T>
    T* Instantiate(const TemplateOf<T>& original, SceneObject* parent = nullptr) {
        if (!original) return TypedInstanceFailed();
        return TypedInstance<T>(Instantiate(*original, parent));
    }

    // Search.
    /// The first component of type T on an object active in a loaded scene (or kept across loads),
    /// in scene order, depth first.
    template <class T>
    T* FindFirstObjectByType(bool includeInactive = false) const {
        T* found = nullptr;
        VisitSceneObjects(includeInactive, [&](const SceneObject& o) {
            found = o.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> FindObjectsByType(bool includeInactive = false) const {
        std::vector<T*> out;
        VisitSceneObjects(includeInactive, [&](const SceneObject& o) {
            for (T* c : o.GetComponents<T>())
                out.push_back(c);
            return true;
        });
        return out;
    }
    /// Every object the world holds, active or not, with its hide flags available: loaded scenes,
    /// kept-across-loads, and the trees of loaded templates.
    std::vector<SceneObject*> AllHeldObjects() const;
    /// Components of type T on every held object (as above).
    template <class T>
    std::vector<T*> FindAllHeld() const {
        std::vector<T*> out;
        for (SceneObject* o : AllHeldObjects())
            for (T* c : o->GetComponents<T>())
                out.push_back(c);
        return out;
    }
    /// First active object with this name / tag in the loaded scenes.
    SceneObject* FindObject(const std::string& name) const;
    SceneObject* FindWithTag(const std::string& tag) const;
    std::vector<SceneObject*> FindAllWithTag(const std::string& tag) const;
    /// Walks every object of every loaded scene and of the kept-across-loads scene (depth first).
    void VisitSceneObjects(bool includeInactive, const std::function<bool(const SceneObject&)>& visit) const;

    // Scenes.
    /// A new empty scene (made in code); becomes active if none is.
    Scene& CreateScene(std::string name);
    Scene* ActiveScene() const { return activeScene_; }
    void SetActiveScene(Scene& scene);
    size_t SceneCount() const { return scenes_.size(); }
    Scene& SceneAt(size_t i) const { return *scenes_[i]; }
    Scene* SceneByName(const std::string& name) const;
    Scene* SceneByBuildIndex(int index) const;
    Scene& KeptAcrossLoads() { return *keptScene_; }
    SceneManager& Scenes();
    AssetDatabase& Assets();
    /// Uses the asset folder `root` (build list, layers and tags at `root/build.yaml`).
    void SetAssetRoot(const std::string& root);
    /// The named layers and tags of the asset folder (`NameToLayer("Enemy")`, `IsTag("Player")`).
    const TagsAndLayers& Layers();

    // Systems.
    template <class T>
    T& GetSystem() {
        auto it = systems_.find(std::type_index(typeid(T)));
        if (it != systems_.end()) return static_cast<T&>(*it->second);
        auto sys = std::make_unique<T>(*this);
        T& ref = *sys;
        AddSystem(std::type_index(typeid(T)), std::move(sys));
        return ref;
    }
    template <class T>
    T* FindSystem() const {
        auto it = systems_.find(std::type_index(typeid(T)));
        return it == systems_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // Engine side (scene manager, loaders).
    /// Moves a finished tree into `scene` as a root and runs its activation cascade.
    void AdoptRoot(std::unique_ptr<SceneObject> root, Scene& scene);
    /// A new object in no scene and never active (template storage, staging of loads). Give it
    /// children with `SceneObject::AdoptChild`, and enter it into a scene with `AdoptRoot`.
    std::unique_ptr<SceneObject> CreateDetached(std::string name);
    /// Deactivates and destroys a whole scene at once (single-mode loads, unloads).
    void UnloadScene(Scene& scene);
    /// Runs a callable at the end of this frame's destruction pass (the scene manager uses this).
    void RunDeferred(std::function<void()> fn);

private:
    template <class T>
    T* TypedInstance(SceneObject* copy) {
        if (!copy) return nullptr;
        if (T* found = copy->GetComponent<T>()) return found;
        TypedInstanceMissing(*copy);
        return nullptr;
    }
    std::nullptr_t TypedInstanceFailed();
    void TypedInstanceMissing(SceneObject& copy);

    friend class SceneObject;
    friend class Component;
    friend class SequenceRunner;
    friend struct detail::Lifecycle;
    void AddSystem(std::type_index type, std::unique_ptr<WorldSystem> system);
    void TeardownRoots(Scene& scene);

    Clock clock_;
    EngineSettings settings_;
    std::vector<std::unique_ptr<Scene>> scenes_;
    std::unique_ptr<Scene> keptScene_;
    Scene* activeScene_ = nullptr;
    std::unordered_map<std::type_index, std::unique_ptr<WorldSystem>> systems_;
    std::unique_ptr<Impl> impl_;
    World* previous_ = nullptr;
};

}  // namespace ironpaw
