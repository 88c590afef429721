/*
 * Carries out three state actions on the world of the animator handed to `Run`. Settings come from
 * the registered fields and no call writes to them, so an action keeps nothing between runs.
 * `LandForce` and `SetControlsStatus` put their work in a public method that `Run` merely forwards
 * to, so other code can trigger the same effect directly.
 */
#include "game/actions/actions.h"

#include "game/player/player.h"

using namespace ironpaw;
using KRTOOLS::Gameplay::FSM::StateMachineBehaviourController;

namespace Game {

void LandForce::DamageAI(Animator& animator, StateMachineBehaviourController& controller) {
    std::vector<Collider*> found;
    animator.GetWorld().GetSystem<Physics>().OverlapSphere(animator.Object().Position(), damageRadius, found,
                                                           layerMask);
    // Damage counts per collider, not per object: with `damage` 10, an object whose `Health` sits
    // beside two colliders in range loses 20.
    for (Collider* c : found)
        if (Health* health = c->Object().GetComponent<Health>()) health->Damage(damage);
    // The effect does not depend on a hit: it plays even when the sphere found nothing, and is
    // skipped when the body or its helper is absent.
    if (CharacterControl* body = controller.GetCharacterControl(animator))
        if (ControllerHelper* helper = body->Object().GetComponent<ControllerHelper>())
            helper->PlayGroundSmasher();
}

void LandForce::Run(StateMachineBehaviourController& controller, Animator& animator, const AnimatorStateInfo&,
                    int) {
    DamageAI(animator, controller);
}

void SetAnimatorBool::Run(StateMachineBehaviourController&, Animator& animator, const AnimatorStateInfo&,
                          int) {
    // A parameter the animator lacks is skipped quietly: records are shared between animators.
    if (animator.HasParameter(key)) animator.SetBool(key, value);
}

void SetControlsStatus::EnableControls(Animator& animator, bool active) {
    // Looked up on every call, so no pointer to an owner is kept from one call to the next.
    GameplayInterfaceOwner* owner = animator.GetWorld().FindFirstObjectByType<GameplayInterfaceOwner>();
    if (!owner) return;
    if (SceneObject* ui = owner->GameplayUI()) ui->SetActive(active);
}

void SetControlsStatus::Run(StateMachineBehaviourController&, Animator& animator, const AnimatorStateInfo&,
                            int) {
    EnableControls(animator, enableControls);
}

using KRTOOLS::Gameplay::FSM::StateMachineActionData;

IRONPAW_REFLECT(LandForce, "Game.LandForce")
    .Base<StateMachineActionData>()
    .Field("damage", &LandForce::damage)
    .Field("damageRadius", &LandForce::damageRadius)
    .Field("layerMask", &LandForce::layerMask);
IRONPAW_REFLECT(SetAnimatorBool, "Game.SetAnimatorBool")
    .Base<StateMachineActionData>()
    .Field("value", &SetAnimatorBool::value)
    .Field("key", &SetAnimatorBool::key);
IRONPAW_REFLECT(SetControlsStatus, "Game.SetControlsStatus")
    .Base<StateMachineActionData>()
    .Field("enableControls", &SetControlsStatus::enableControls);

}  // namespace Game
