#include "lifecycle.h"

#include <algorithm>

#include "runtime/log.h"

namespace ironpaw::detail {

void Lifecycle::Activate(Component& c) {
    SceneObject& o = *c.object_;
    if (c.IsDestroying() || !o.activeInHierarchy_) return;
    if (!c.created_) {
        c.created_ = true;
        CallHook(c, "OnCreate", [&] { c.OnCreate(); });
    }
    if (!c.enabled_ || c.active_ || !o.activeInHierarchy_ || c.IsDestroying()) return;
    c.active_ = true;
    World::Impl& impl = ImplOf(o.GetWorld());
    // Only started components are dispatched; a new one joins the lists at its start.
    if (c.started_) impl.AddToLists(c);
    if (!c.started_ && !c.startPending_) {
        c.startPending_ = true;
        impl.startQueue.emplace_back(&c);
    }
    CallHook(c, "OnActivate", [&] { c.OnActivate(); });
}

void Lifecycle::Deactivate(Component& c) {
    if (c.active_) {
        c.active_ = false;
        ImplOf(c.object_->GetWorld()).RemoveFromLists(c);
        CallHook(c, "OnDeactivate", [&] { c.OnDeactivate(); });
    }
    // Sequences stop with their object, not when only the component is disabled.
    if (!c.object_->activeInHierarchy_ || c.IsDestroying()) RetireSequences(c);
}

void Lifecycle::MarkSubtree(SceneObject& o, bool parentActive, std::vector<Ref<SceneObject>>& changed) {
    bool inScene = o.inTemplateStorage_ ? false : (o.parent_ ? true : o.scene_ != nullptr);
    bool now = o.activeSelf_ && parentActive && inScene && !o.IsDestroying();
    if (now == o.activeInHierarchy_) return;  // unchanged here: unchanged below too
    o.activeInHierarchy_ = now;
    changed.emplace_back(&o);
    for (auto& child : o.children_)
        MarkSubtree(*child, now, changed);
}

void Lifecycle::Refresh(SceneObject& o, bool parentActive) {
    // Every object of the subtree takes its new state before any hook runs, so a creation hook
    // already sees its active descendants.
    std::vector<Ref<SceneObject>> changed;
    MarkSubtree(o, parentActive, changed);
    for (auto& ref : changed) {
        SceneObject* obj = ref.Get();
        if (!obj) continue;
        bool now = obj->activeInHierarchy_;
        // Index loop: hooks may add components while the cascade runs.
        for (size_t i = 0; i < obj->components_.size(); ++i) {
            if (obj->activeInHierarchy_ != now) break;  // a hook flipped this object again
            if (now)
                Activate(*obj->components_[i]);
            else
                Deactivate(*obj->components_[i]);
        }
    }
}

void Lifecycle::TeardownComponent(Component& c) {
    c.MarkDestroying();
    Deactivate(c);
    RetireSequences(c);
    if (c.created_) {
        c.created_ = false;
        CallHook(c, "OnDestroy", [&] { c.OnDestroy(); });
    }
}

void Lifecycle::Teardown(SceneObject& o) {
    // Deactivation cascade of the whole subtree first, then destruction hooks. While the
    // deactivation hooks run the objects are still there to be found (a save at quit walks them).
    if (o.activeInHierarchy_) Refresh(o, false);
    MarkDestroying(o);
    for (size_t i = 0; i < o.components_.size(); ++i)
        TeardownComponent(*o.components_[i]);
    for (size_t i = 0; i < o.children_.size(); ++i)
        Teardown(*o.children_[i]);
}

void Lifecycle::MarkDestroying(EngineObject& target) {
    if (auto* o = dynamic_cast<SceneObject*>(&target)) {
        o->MarkDestroying();
        for (auto& c : o->components_)
            c->MarkDestroying();
        for (auto& child : o->children_)
            MarkDestroying(*child);
    } else {
        target.MarkDestroying();
    }
}

void Lifecycle::RunStart(Component& c) {
    c.startPending_ = false;
    if (c.started_ || !c.active_ || c.IsDestroying()) return;
    c.started_ = true;
    ImplOf(c.object_->GetWorld()).AddToLists(c);
    CallHook(c, "OnStart", [&] { c.OnStart(); });
}

void Lifecycle::RetireSequences(Component& c) {
    if (c.sequences_.empty()) return;
    auto& retired = ImplOf(c.object_->GetWorld()).retiredRunners;
    for (auto& r : c.sequences_) {
        r->Retire();
        retired.push_back(std::move(r));
    }
    c.sequences_.clear();
}

void Lifecycle::RetireSequence(Component& c, const SequenceRunner* runner) {
    auto it = std::find_if(c.sequences_.begin(), c.sequences_.end(),
                           [&](const std::unique_ptr<SequenceRunner>& r) { return r.get() == runner; });
    if (it == c.sequences_.end()) return;
    (*it)->Retire();
    ImplOf(c.object_->GetWorld()).retiredRunners.push_back(std::move(*it));
    c.sequences_.erase(it);
}

}  // namespace ironpaw::detail
