#pragma once
// Actions bound to animator states.
//
// A state carries a `StateMachineBehaviourController`; the animator calls it when the state is
// entered, on every update while it plays, and when it is left. The controller runs its list of
// actions in the moments its `executionMode` lets through. Actions are shared records: one record
// may sit under many states and many bodies, so an action keeps nothing of a body between calls;
// what it changes lives on the body (`CharacterControl` on the animator's object).
//
// In a controller file:
// ```
// - name: Jump
//   clip: bodies/robot/clips/jump.asset
//   behaviours:
//     - type: KRTOOLS.Gameplay.FSM.StateMachineBehaviourController
//       executionMode: OnEnter          # a name, a list of names, or the number (7: all three)
//       actionsData: [bodies/actions/jump.asset, bodies/actions/check_ground.asset]
// ```

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "physics/physics.h"
#include "runtime/runtime.h"
#include "toolkit/body/body.h"

namespace KRTOOLS::Gameplay::FSM {

/// Bit flags: which moments of a state run the action list.
enum class StateMachineBehaviourExecutionMode : int32_t {
    OnEnter = 1,
    OnUpdate = 2,
    OnExit = 4,
};

constexpr bool HasMode(StateMachineBehaviourExecutionMode mode, StateMachineBehaviourExecutionMode flag) {
    return (static_cast<int32_t>(mode) & static_cast<int32_t>(flag)) == static_cast<int32_t>(flag);
}

class StateMachineBehaviourController;

}  // namespace KRTOOLS::Gameplay::FSM

/// Authored form of an execution mode: a number (7: all three), a name or a list of names.
template <>
struct ironpaw::FieldCodec<KRTOOLS::Gameplay::FSM::StateMachineBehaviourExecutionMode, void>
    : ironpaw::TrivialCopy<KRTOOLS::Gameplay::FSM::StateMachineBehaviourExecutionMode> {
    static void Load(const DataNode& n, KRTOOLS::Gameplay::FSM::StateMachineBehaviourExecutionMode& out,
                     LoadContext& ctx);
};

namespace KRTOOLS::Gameplay::FSM {

/// Base of every action record.
class StateMachineActionData : public ironpaw::AssetRecord {
public:
    /// Nothing reads it.
    float duration = 1;
    float Duration() const { return duration; }

    /// The state was entered.
    virtual void OnActionStarted(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                                 const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) = 0;
    /// One update of the active state.
    virtual void PerformAction(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                               const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) = 0;
    /// The state was left.
    virtual void OnActionEnded(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                               const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) = 0;
};

/// The behaviour of one state, one instance per animator.
class StateMachineBehaviourController : public ironpaw::StateBehaviour {
public:
    StateMachineBehaviourExecutionMode executionMode = static_cast<StateMachineBehaviourExecutionMode>(7);
    /// Run in list order; empty entries are skipped.
    std::vector<std::shared_ptr<StateMachineActionData>> actionsData;
    /// The body, looked up on the first call that needs it and kept (run time).
    ironpaw::Ref<CharacterControl> characterControl;

    void OnStateEnter(ironpaw::Animator& animator, const ironpaw::AnimatorStateInfo& stateInfo,
                      int layerIndex) override;
    void OnStateUpdate(ironpaw::Animator& animator, const ironpaw::AnimatorStateInfo& stateInfo,
                       int layerIndex) override;
    void OnStateExit(ironpaw::Animator& animator, const ironpaw::AnimatorStateInfo& stateInfo,
                     int layerIndex) override;

    virtual void StartAllActions(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                                 const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex);
    virtual void PerfromAllActions(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                                   const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex);
    virtual void EndAllActions(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                               const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex);

    /// The `CharacterControl` on the animator's object, looked up while `characterControl` is empty
    /// and then kept; nullptr when there is none.
    CharacterControl* GetCharacterControl(ironpaw::Animator& animator);
};

/// An action that does the same thing in all three moments; the behaviour's mode chooses when.
class UniformAction : public StateMachineActionData {
public:
    void OnActionStarted(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                         const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override {
        Run(controller, animator, stateInfo, layerIndex);
    }
    void PerformAction(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                       const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override {
        Run(controller, animator, stateInfo, layerIndex);
    }
    void OnActionEnded(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                       const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override {
        Run(controller, animator, stateInfo, layerIndex);
    }

protected:
    virtual void Run(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                     const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) = 0;
};

/// An action whose moments do nothing unless overridden.
class QuietAction : public StateMachineActionData {
public:
    void OnActionStarted(StateMachineBehaviourController&, ironpaw::Animator&,
                         const ironpaw::AnimatorStateInfo&, int) override {}
    void PerformAction(StateMachineBehaviourController&, ironpaw::Animator&,
                       const ironpaw::AnimatorStateInfo&, int) override {}
    void OnActionEnded(StateMachineBehaviourController&, ironpaw::Animator&,
                       const ironpaw::AnimatorStateInfo&, int) override {}
};

}  // namespace KRTOOLS::Gameplay::FSM

// ---- Locomotion ----

/// Pushes the body's rigid body with `force` shaped by `forceGraph` over the state's normalized
/// time, in world axes or, with `relative`, the body's own.
class AddForce : public KRTOOLS::Gameplay::FSM::UniformAction {
public:
    ironpaw::ForceMode forceMode = ironpaw::ForceMode::Force;
    ironpaw::Vector3 force;
    ironpaw::AnimationCurve forceGraph;
    bool relative = false;

    virtual void ApplyForce(CharacterControl& characterControl, const ironpaw::AnimatorStateInfo& stateInfo);

protected:
    void Run(KRTOOLS::Gameplay::FSM::StateMachineBehaviourController& controller, ironpaw::Animator& animator,
             const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override;
};

namespace KRTOOLS::Gameplay::FSM {

/// A push that consumes the jump request.
class Jump : public ::AddForce {
public:
    void ApplyForce(CharacterControl& characterControl, const ironpaw::AnimatorStateInfo& stateInfo) override;
};

/// Clears the dash request when the dash state is left.
class Dash : public QuietAction {
public:
    void OnActionEnded(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                       const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override;
};

}  // namespace KRTOOLS::Gameplay::FSM

/// Replaces the whole velocity (the vertical part too) by the body's forward direction times
/// `speed` × fixed step × `speedGraph` at the state's normalized time.
class MoveForward : public KRTOOLS::Gameplay::FSM::QuietAction {
public:
    float speed = 50;
    ironpaw::AnimationCurve speedGraph;

    void PerformAction(KRTOOLS::Gameplay::FSM::StateMachineBehaviourController& controller,
                       ironpaw::Animator& animator, const ironpaw::AnimatorStateInfo& stateInfo,
                       int layerIndex) override;
};

namespace KRTOOLS::Gameplay::FSM {

/// Turns the body toward the stick's direction taken relative to the main camera's yaw.
class Rotate : public QuietAction {
public:
    /// Fraction of the remaining turn per step = turnSpeed × fixed step (clamped to 1).
    float turnSpeed = 180;
    /// Scratch: the heading of the last update, degrees.
    float turnAngle = 0;

    void PerformAction(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                       const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override;
};

/// In the air: consumes the jump request on entry and adds gravity × (`gravityMultiplier` - 1).
class AirborneMovement : public QuietAction {
public:
    float gravityMultiplier = 1;
    /// Nothing reads it.
    float runCycle = 0;

    void OnActionStarted(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                         const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override;
    void PerformAction(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                       const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override;
};

/// The ground test: a ray of `checkDistance` along `direction` (world) from the body's local point
/// `checkPositionOffset` sets `isGrounded`.
class CheckGroundedStatus : public UniformAction {
public:
    float checkDistance = 0.1f;
    ironpaw::Vector3 checkPositionOffset;
    ironpaw::LayerMask layerMask;
    ironpaw::QueryTriggerInteraction queryTriggerInteraction = ironpaw::QueryTriggerInteraction::UseGlobal;
    /// Scratch: the last probe origin, world space.
    ironpaw::Vector3 origin;
    ironpaw::Vector3 direction{0, -1, 0};

protected:
    void Run(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
             const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override;
};

/// Carries the ground test's fields; checks nothing.
class CheckCanStandStatus : public QuietAction {
public:
    float checkDistance = 0.1f;
    ironpaw::Vector3 checkPositionOffset;
    ironpaw::LayerMask layerMask;
    ironpaw::QueryTriggerInteraction queryTriggerInteraction = ironpaw::QueryTriggerInteraction::UseGlobal;
    ironpaw::Vector3 origin;
    ironpaw::Vector3 direction;
};

/// Resizes the body's capsule on entry; leaving does not restore it.
class SetCapsuleColliderScale : public QuietAction {
public:
    float height = 0;
    float radius = 0;
    ironpaw::Vector3 center;

    void OnActionStarted(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                         const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override;
};

// ---- Control ----

/// The body's death procedure.
class Kill : public UniformAction {
public:
    bool enableRagdoll = false;
    bool disableComponents = false;

    void KillCharacter(CharacterControl& characterControl);

protected:
    void Run(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
             const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override;
};

/// Keeps the attack and hit flags in step with attack states (`isAttacked` false) and hit
/// reactions (`isAttacked` true).
class Melee : public QuietAction {
public:
    bool isAttacked = false;
    /// Nothing reads it.
    int32_t damage = 0;

    void OnActionStarted(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                         const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override;
    void OnActionEnded(StateMachineBehaviourController& controller, ironpaw::Animator& animator,
                       const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override;
};

}  // namespace KRTOOLS::Gameplay::FSM

/// Retunes the body's navigation agent (speed, turn rate, acceleration, update switches).
class SetNavigationAgentUpdateStatus : public KRTOOLS::Gameplay::FSM::UniformAction {
public:
    bool updatePosition = false;
    bool updateRotation = false;
    float speed = 0;
    /// Degrees per second.
    float angularSpeed = 0;
    float acceleration = 0;

    void UpdateStatus(CharacterControl& characterControl);

protected:
    void Run(KRTOOLS::Gameplay::FSM::StateMachineBehaviourController& controller, ironpaw::Animator& animator,
             const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override;
};

/// Switches the animator's root motion.
class SetRootMotionStatus : public KRTOOLS::Gameplay::FSM::UniformAction {
public:
    bool applyRootMotion = false;

    void ApplyRootMotion(ironpaw::Animator& animator, bool active);

protected:
    void Run(KRTOOLS::Gameplay::FSM::StateMachineBehaviourController& controller, ironpaw::Animator& animator,
             const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override;
};
