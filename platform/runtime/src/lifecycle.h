#pragma once
// The activation, deactivation and destruction rules shared by scene objects and the world.

#include "world_impl.h"

namespace ironpaw::detail {

struct Lifecycle {
    static World::Impl& ImplOf(World& w) { return *w.impl_; }
    /// OnCreate (once) and, when enabled and its object is active, OnActivate.
    static void Activate(Component& c);
    static void Deactivate(Component& c);
    /// Recomputes the object's active state from its parent's and cascades.
    static void Refresh(SceneObject& o, bool parentActive);
    /// Sets the new active state through the subtree and lists the objects whose state changed,
    /// parent before children.
    static void MarkSubtree(SceneObject& o, bool parentActive, std::vector<Ref<SceneObject>>& changed);
    /// Deactivates the subtree, then runs OnDestroy on every created component in it.
    static void Teardown(SceneObject& o);
    static void TeardownComponent(Component& c);
    /// Marks a target and (for objects) everything under it as being destroyed.
    static void MarkDestroying(EngineObject& target);
    static void SetObject(Component& c, SceneObject& o, uint32_t mask) {
        c.object_ = &o;
        c.hooks_ = mask;
    }
    static bool Started(const Component& c) { return c.started_; }
    static uint32_t Hooks(const Component& c) { return c.hooks_; }
    static int& ListIndex(Component& c, int list) { return c.listIndex_[list]; }
    static void RunStart(Component& c);
    /// Stops sequences without destroying a coroutine that may be running right now: their
    /// frames are destroyed by the world at the next safe point.
    static void RetireSequences(Component& c);
    static void RetireSequence(Component& c, const SequenceRunner* runner);
    static std::vector<std::unique_ptr<SequenceRunner>>& Sequences(Component& c) { return c.sequences_; }
    static bool& SequenceListed(Component& c) { return c.sequenceListed_; }
    static bool& InTemplateStorage(SceneObject& o) { return o.inTemplateStorage_; }
    static Scene*& SceneOf(SceneObject& o) { return o.scene_; }
    static SceneObject*& ParentOf(SceneObject& o) { return o.parent_; }
    static std::vector<std::unique_ptr<SceneObject>>& ChildrenOf(SceneObject& o) { return o.children_; }
    static std::vector<std::unique_ptr<Component>>& ComponentsOf(SceneObject& o) { return o.components_; }
    static bool& ActiveSelfOf(SceneObject& o) { return o.activeSelf_; }
    static bool& EnabledOf(Component& c) { return c.enabled_; }
};

}  // namespace ironpaw::detail
