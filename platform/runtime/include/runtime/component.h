#pragma once
/// Behaviour attached to a scene object, with its lifecycle hooks.
///
/// ## Hook contract
/// - `OnCreate` runs once, when the object is first active in the hierarchy (an object created or
///   loaded inactive runs it at its first activation), even if the component is disabled.
/// - `OnActivate` runs each time the component becomes active and enabled (object active in the
///   hierarchy and `enabled`), `OnDeactivate` each time it stops being so (also just before it is
///   destroyed).
/// - `OnStart` runs once, before the component's first `OnUpdate` / `OnFixedUpdate`, at the start of
///   the next frame phase after its first activation; it is deferred, so within one scene load or
///   instantiation every `OnCreate` and `OnActivate` runs before any `OnStart`.
/// - Activation cascades depth first, the object before its children, components in the order they
///   were added; on each component `OnCreate` (if not yet run) comes right before its `OnActivate`.
///   Deactivation cascades in the same order.
/// - `OnDestroy` runs once, at the end of the frame in which Destroy was called, after
///   `OnDeactivate`, only for components whose `OnCreate` ran.
///
/// ## Order within one frame (`World::Tick`)
/// 1. input systems;
/// 2. pending `OnStart`s; then each due fixed step: pending `OnStart`s, `OnFixedUpdate`, the physics
///    step, then contact and trigger callbacks;
/// 3. pending `OnStart`s, `OnUpdate`;
/// 4. the scene manager's step (loads in progress advance, finished ones enter the world),
///    delayed invocations that are due, delayed destroys that are due (they are queued for step 8),
///    then sequences (each resumed once);
/// 5. animation systems;
/// 6. `OnLateUpdate`, then late systems (cameras);
/// 7. sequences waiting for the end of the frame;
/// 8. deferred destruction (destruction hooks may destroy more), then what was queued with
///    `World::RunDeferred` (the scene manager's unloads);
/// 9. render systems.
///
/// Hooks are public so that the world can call them; nothing else should. An exception thrown by a
/// hook is caught by the world and logged as an error; it never escapes.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/component_hooks.h"
#include "runtime/object.h"
#include "runtime/sequence.h"

namespace ironpaw {

namespace detail {
struct Lifecycle;
}

class SceneObject;
class World;
class Collider;    // defined by the physics module
struct Collision;  // defined by the physics module

class Component : public EngineObject {
public:
    Component();
    ~Component() override;

    /// The object this component is attached to; valid for the component's whole life.
    SceneObject& Object() const { return *object_; }
    World& GetWorld() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    /// Enabled and its object active in the hierarchy.
    bool IsActiveAndEnabled() const { return active_; }

    /// Starts a sequence owned by this component; it runs at once up to its first wait, then is
    /// resumed once per frame. It stops when the object is deactivated or the component destroyed.
    /// Starting on an inactive object logs an error and returns an empty handle.
    SequenceHandle StartSequence(Sequence sequence);
    void StopSequence(const SequenceHandle& handle);
    void StopAllSequences();
    /// Calls the public operation `operation` (registered, no argument) after `delaySeconds` of
    /// scaled time, unless this component is destroyed first.
    void Invoke(std::string_view operation, float delaySeconds);
    void CancelInvoke();

    // Lifecycle hooks (see the contract above).
    virtual void OnCreate() {}
    virtual void OnActivate() {}
    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnFixedUpdate() {}
    virtual void OnDeactivate() {}
    virtual void OnDestroy() {}
    virtual void OnContactEnter(const Collision&) {}
    virtual void OnContactStay(const Collision&) {}
    virtual void OnContactExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}

private:
    friend class SceneObject;
    friend class World;
    friend class SequenceRunner;
    friend struct detail::Lifecycle;
    SceneObject* object_ = nullptr;  // the owner; a component never outlives it
    uint32_t hooks_ = 0;
    bool enabled_ = true;
    bool created_ = false;
    bool active_ = false;
    bool started_ = false;
    bool startPending_ = false;
    bool sequenceListed_ = false;  // in the world's list of components with sequences
    int listIndex_[3] = {-1, -1, -1};
    std::vector<std::unique_ptr<SequenceRunner>> sequences_;
};

}  // namespace ironpaw
