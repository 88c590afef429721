/*
 * Actions that move, turn, probe or resize a body while a state plays. Each fetches the body from
 * the controller, reads input flags or stick values from it, and writes back to its rigid body,
 * rotation, capsule or flags. Strength over a state's course comes from curves sampled at the
 * state's normalized time. The records are shared between bodies, so the scratch fields written
 * here are filled and used within a single call.
 */
#include <cmath>

#include "toolkit/fsm/fsm.h"

using namespace ironpaw;

namespace {
// 180 / pi, for turning atan2's radians into the degrees used by Euler angles.
constexpr float kRadToDeg = 57.29578f;

float FixedStep(const CharacterControl& body) {
    return body.GetWorld().Time().fixedDeltaTime;
}
}  // namespace

// ---- AddForce ----

void AddForce::Run(KRTOOLS::Gameplay::FSM::StateMachineBehaviourController& controller, Animator& animator,
                   const AnimatorStateInfo& stateInfo, int) {
    if (CharacterControl* body = controller.GetCharacterControl(animator)) ApplyForce(*body, stateInfo);
}

// Scales the authored vector by the curve: a force of (0, 10, 0) with a curve value of 0.5 pushes
// with (0, 5, 0). It is virtual so that Jump can add its own step while keeping the push.
void AddForce::ApplyForce(CharacterControl& characterControl, const AnimatorStateInfo& stateInfo) {
    const float k = forceGraph.Evaluate(stateInfo.normalizedTime);
    const Vector3 f = force * k;
    Rigidbody* body = characterControl.rigidBody.Get();
    if (!body) return;
    if (relative)
        body->AddRelativeForce(f, forceMode);
    else
        body->AddForce(f, forceMode);
}

// ---- MoveForward ----

void MoveForward::PerformAction(KRTOOLS::Gameplay::FSM::StateMachineBehaviourController& controller,
                                Animator& animator, const AnimatorStateInfo& stateInfo, int) {
    CharacterControl* b = controller.GetCharacterControl(animator);
    if (!b || !b->rigidBody) return;
    // The fixed step scales the velocity itself, so authored speeds look large: 50 × 0.02 × a
    // curve value of 1 gives a velocity of 1. A change of the fixed step therefore changes how
    // fast the body moves.
    const float s = speed * FixedStep(*b) * speedGraph.Evaluate(stateInfo.normalizedTime);
    b->rigidBody->SetVelocity(b->Object().Forward() * s);
}

namespace KRTOOLS::Gameplay::FSM {

void Jump::ApplyForce(CharacterControl& characterControl, const AnimatorStateInfo& stateInfo) {
    // The qualified call runs the base push without dispatching back here. The request is cleared
    // afterwards even if there was no rigid body to push, so it does not linger.
    AddForce::ApplyForce(characterControl, stateInfo);
    characterControl.jump = false;
}

void Dash::OnActionEnded(StateMachineBehaviourController& controller, Animator& animator,
                         const AnimatorStateInfo&, int) {
    // Cleared on exit, so the flag stays set while the dash state plays. The controller's mode
    // must include OnExit for this to run.
    if (CharacterControl* b = controller.GetCharacterControl(animator)) b->dash = false;
}

void Rotate::PerformAction(StateMachineBehaviourController& controller, Animator& animator,
                           const AnimatorStateInfo&, int) {
    CharacterControl* b = controller.GetCharacterControl(animator);
    if (!b) return;
    // With no stick input the heading is kept. Without this return, atan2(0, 0) would give 0 and
    // the body would turn to face the camera's yaw.
    if (Mathf::Approximately(b->forward, 0) && Mathf::Approximately(b->turn, 0)) return;
    const Camera* camera = b->mainCamera.Get();
    // Without a camera the yaw is 0 and the stick is read in world axes.
    const float cameraYaw = camera ? camera->Object().EulerAngles().y : 0.0f;
    // Passing `turn` first makes the angle 0 for straight ahead and positive to the right: turn 1,
    // forward 0 and a camera yaw of 90 give 90 + 90 = 180.
    turnAngle = std::atan2(b->turn, b->forward) * kRadToDeg + cameraYaw;
    SceneObject& o = b->Object();
    // A share of the remaining turn, not degrees: turnSpeed 10 at a step of 0.02 closes 0.2 of the
    // gap per call, while 180 gives 3.6, clamped to 1, which reaches the heading at once.
    const float fraction = Mathf::Clamp01(turnSpeed * FixedStep(*b));
    o.SetRotation(Quaternion::Slerp(o.Rotation(), Quaternion::Euler(0, turnAngle, 0), fraction));
}

void AirborneMovement::OnActionStarted(StateMachineBehaviourController& controller, Animator& animator,
                                       const AnimatorStateInfo&, int) {
    // Drops a jump request still set on entering the air, so it cannot carry over to the landing.
    if (CharacterControl* b = controller.GetCharacterControl(animator)) b->jump = false;
}

void AirborneMovement::PerformAction(StateMachineBehaviourController& controller, Animator& animator,
                                     const AnimatorStateInfo&, int) {
    CharacterControl* b = controller.GetCharacterControl(animator);
    if (!b || !b->rigidBody) return;
    const Vector3 gravity = b->GetWorld().GetSystem<Physics>().Gravity();
    // Adds just the difference from normal gravity: with gravity -9.81 and multiplier 3, -29.43 +
    // 9.81 = -19.62. A multiplier of 1 adds nothing, and one below 1 pushes upward.
    b->rigidBody->AddForce(gravity * gravityMultiplier - gravity, ForceMode::Force);
}

void CheckGroundedStatus::Run(StateMachineBehaviourController& controller, Animator& animator,
                              const AnimatorStateInfo&, int) {
    CharacterControl* b = controller.GetCharacterControl(animator);
    if (!b) return;
    // The offset follows the body's transform, but `direction` is passed to the ray unrotated, so
    // a tilted body still probes along the same world direction.
    origin = b->Object().TransformPoint(checkPositionOffset);
    // Assigned from the ray's result on every run, so a miss clears the flag as surely as a hit
    // sets it.
    b->isGrounded = b->GetWorld().GetSystem<Physics>().Raycast(origin, direction, checkDistance, layerMask,
                                                               queryTriggerInteraction);
}

void SetCapsuleColliderScale::OnActionStarted(StateMachineBehaviourController& controller, Animator& animator,
                                              const AnimatorStateInfo&, int) {
    CharacterControl* b = controller.GetCharacterControl(animator);
    if (!b || !b->capsuleCollider) return;
    CapsuleCollider& c = *b->capsuleCollider;
    // All three values are overwritten together, so a field left at its default of 0 is applied
    // too.
    c.height = height;
    c.radius = radius;
    c.center = center;
}

// Registers no fields of its own; naming AddForce as the base ties it to the force settings
// registered there.
IRONPAW_REFLECT(Jump, "KRTOOLS.Gameplay.FSM.Jump").Base<::AddForce>();
IRONPAW_REFLECT(Dash, "KRTOOLS.Gameplay.FSM.Dash").Base<StateMachineActionData>();
IRONPAW_REFLECT(Rotate, "KRTOOLS.Gameplay.FSM.Rotate")
    .Base<StateMachineActionData>()
    .Field("turnSpeed", &Rotate::turnSpeed)
    .Field("turnAngle", &Rotate::turnAngle);
IRONPAW_REFLECT(AirborneMovement, "KRTOOLS.Gameplay.FSM.AirborneMovement")
    .Base<StateMachineActionData>()
    .Field("gravityMultiplier", &AirborneMovement::gravityMultiplier)
    .Field("runCycle", &AirborneMovement::runCycle);
IRONPAW_REFLECT(CheckGroundedStatus, "KRTOOLS.Gameplay.FSM.CheckGroundedStatus")
    .Base<StateMachineActionData>()
    .Field("checkDistance", &CheckGroundedStatus::checkDistance)
    .Field("checkPositionOffset", &CheckGroundedStatus::checkPositionOffset)
    .Field("layerMask", &CheckGroundedStatus::layerMask)
    .Field("queryTriggerInteraction", &CheckGroundedStatus::queryTriggerInteraction)
    .Field("origin", &CheckGroundedStatus::origin)
    .Field("direction", &CheckGroundedStatus::direction);
IRONPAW_REFLECT(CheckCanStandStatus, "KRTOOLS.Gameplay.FSM.CheckCanStandStatus")
    .Base<StateMachineActionData>()
    .Field("checkDistance", &CheckCanStandStatus::checkDistance)
    .Field("checkPositionOffset", &CheckCanStandStatus::checkPositionOffset)
    .Field("layerMask", &CheckCanStandStatus::layerMask)
    .Field("queryTriggerInteraction", &CheckCanStandStatus::queryTriggerInteraction)
    .Field("origin", &CheckCanStandStatus::origin)
    .Field("direction", &CheckCanStandStatus::direction);
IRONPAW_REFLECT(SetCapsuleColliderScale, "KRTOOLS.Gameplay.FSM.SetCapsuleColliderScale")
    .Base<StateMachineActionData>()
    .Field("height", &SetCapsuleColliderScale::height)
    .Field("radius", &SetCapsuleColliderScale::radius)
    .Field("center", &SetCapsuleColliderScale::center);

}  // namespace KRTOOLS::Gameplay::FSM

IRONPAW_REFLECT_ENUM(ForceMode, "ironpaw.ForceMode",
                     {{"Force", ForceMode::Force},
                      {"Acceleration", ForceMode::Acceleration},
                      {"Impulse", ForceMode::Impulse},
                      {"VelocityChange", ForceMode::VelocityChange}});

IRONPAW_REFLECT(AddForce, "AddForce")
    .Base<KRTOOLS::Gameplay::FSM::StateMachineActionData>()
    .Field("forceMode", &AddForce::forceMode)
    .Field("force", &AddForce::force)
    .Field("forceGraph", &AddForce::forceGraph)
    .Field("relative", &AddForce::relative);
IRONPAW_REFLECT(MoveForward, "MoveForward")
    .Base<KRTOOLS::Gameplay::FSM::StateMachineActionData>()
    .Field("speed", &MoveForward::speed)
    .Field("speedGraph", &MoveForward::speedGraph);
