/*
 * Actions that change a body's control state rather than push it: death, combat flags, navigation
 * agent settings and root motion. Those that touch the body get it from the controller and do
 * nothing when there is none. Melee splits its work between entry and exit, while the others do
 * the same work in whichever moments the controller's mode lets through.
 */
#include "toolkit/fsm/fsm.h"

using namespace ironpaw;

namespace KRTOOLS::Gameplay::FSM {

void Kill::KillCharacter(CharacterControl& characterControl) {
    characterControl.Kill(enableRagdoll, disableComponents);
}

void Kill::Run(StateMachineBehaviourController& controller, Animator& animator, const AnimatorStateInfo&,
               int) {
    // Runs once per admitted moment, so the mode decides how often the death call is made: OnEnter
    // alone gives one call per entry, while OnUpdate repeats it on every update.
    if (CharacterControl* b = controller.GetCharacterControl(animator)) KillCharacter(*b);
}

void Melee::OnActionStarted(StateMachineBehaviourController& controller, Animator& animator,
                            const AnimatorStateInfo&, int) {
    CharacterControl* b = controller.GetCharacterControl(animator);
    // Entering a hit reaction cancels a pending attack; entering an attack state leaves the flag
    // set until that state ends.
    if (b && isAttacked) b->attack = false;
}

void Melee::OnActionEnded(StateMachineBehaviourController& controller, Animator& animator,
                          const AnimatorStateInfo&, int) {
    CharacterControl* b = controller.GetCharacterControl(animator);
    if (!b) return;
    // Reset on both paths. After that, a hit reaction clears `hit` and an attack state clears
    // `attack`, so each kind of state ends its own request.
    b->attackType = 0;
    if (isAttacked)
        b->hit = false;
    else
        b->attack = false;
}

IRONPAW_REFLECT(Kill, "KRTOOLS.Gameplay.FSM.Kill")
    .Base<StateMachineActionData>()
    .Field("enableRagdoll", &Kill::enableRagdoll)
    .Field("disableComponents", &Kill::disableComponents);
IRONPAW_REFLECT(Melee, "KRTOOLS.Gameplay.FSM.Melee")
    .Base<StateMachineActionData>()
    .Field("isAttacked", &Melee::isAttacked)
    .Field("damage", &Melee::damage);

}  // namespace KRTOOLS::Gameplay::FSM

void SetNavigationAgentUpdateStatus::UpdateStatus(CharacterControl& characterControl) {
    NavMeshAgent* agent = characterControl.navigationAgent.Get();
    // A body without an agent is left as it is.
    if (!agent) return;
    agent->params.speed = speed;
    agent->angularSpeed = angularSpeed;
    agent->params.acceleration = acceleration;
    agent->updatePosition = updatePosition;
    agent->updateRotation = updateRotation;
}

void SetNavigationAgentUpdateStatus::Run(KRTOOLS::Gameplay::FSM::StateMachineBehaviourController& controller,
                                         Animator& animator, const AnimatorStateInfo&, int) {
    if (CharacterControl* b = controller.GetCharacterControl(animator)) UpdateStatus(*b);
}

void SetRootMotionStatus::ApplyRootMotion(Animator& animator, bool active) {
    animator.applyRootMotion = active;
}

void SetRootMotionStatus::Run(KRTOOLS::Gameplay::FSM::StateMachineBehaviourController&, Animator& animator,
                              const AnimatorStateInfo&, int) {
    // Works on the animator directly, so it takes effect even on an object without a
    // CharacterControl.
    ApplyRootMotion(animator, applyRootMotion);
}

IRONPAW_REFLECT(SetNavigationAgentUpdateStatus, "SetNavigationAgentUpdateStatus")
    .Base<KRTOOLS::Gameplay::FSM::StateMachineActionData>()
    .Field("updatePosition", &SetNavigationAgentUpdateStatus::updatePosition)
    .Field("updateRotation", &SetNavigationAgentUpdateStatus::updateRotation)
    .Field("speed", &SetNavigationAgentUpdateStatus::speed)
    .Field("angularSpeed", &SetNavigationAgentUpdateStatus::angularSpeed)
    .Field("acceleration", &SetNavigationAgentUpdateStatus::acceleration);
IRONPAW_REFLECT(SetRootMotionStatus, "SetRootMotionStatus")
    .Base<KRTOOLS::Gameplay::FSM::StateMachineActionData>()
    .Field("applyRootMotion", &SetRootMotionStatus::applyRootMotion);
