/*
 * Player input travels in two stages. Each frame UserControl polls the named inputs and stores
 * them in the fields of a CharacterControl; each fixed step HumanoidInputFeed reads run, crouch
 * and attack back from those fields and hands them to the animator. The body's fields are the only
 * link between the two, so neither component knows the other. The remaining components work alone:
 * one turns button edges into event lists, one switches effect objects, and one applies torque to
 * a rigid body.
 */
#include "game/player/player.h"

#include "input/input.h"

using namespace ironpaw;

void UserControl::Reset() {
    characterControl = Object().GetComponent<CharacterControl>();
}

void UserControl::OnCreate() {
    if (!characterControl) Reset();
}

// The root is found from this component's own object; characterControl is not consulted, even when
// it refers to a body elsewhere.
void UserControl::DestroyUserControl() {
    GetWorld().Destroy(Object().Root());
}

// To halt the body, clear canMove while canControl stays true, so that the zeros below are
// written. Clearing canControl alone leaves the last forward and turn values in force.
void UserControl::OnUpdate() {
    if (!canControl) return;
    CharacterControl* body = characterControl.Get();
    if (!body) return;
    const Input& input = Input::Of(GetWorld());
    if (canMove) {
        body->forward = input.GetAxis("Vertical");
        body->turn = input.GetAxis("Horizontal");
        body->run = input.GetButton("Run");
    } else {
        body->forward = 0;
        body->turn = 0;
        body->run = false;
    }
    // A press is reported for one frame, while the code that consumes the flag may run later, so
    // the flag is latched: a frame without a press leaves it untouched. Assigning GetButtonDown
    // directly would wipe an unconsumed press on the next frame.
    auto oneShot = [&](bool allowed, const char* name, bool& flag) {
        if (!allowed)
            flag = false;
        else if (input.GetButtonDown(name))
            flag = true;
    };
    oneShot(canJump, "Jump", body->jump);
    oneShot(canAttack, "Attack", body->attack);
    oneShot(canDash, "Dash", body->dash);
    // Releasing the button changes nothing; a second press stands the body up. Switching canCrouch
    // off also stands it up, and switching it on again does not restore the crouch.
    if (!canCrouch)
        body->crouch = false;
    else if (input.GetButtonDown("Crouch"))
        body->crouch = !body->crouch;
}

namespace Game {

void TouchInputEvents::OnUpdate() {
    const Input& input = Input::Of(GetWorld());
    if (input.GetButtonDown(targetAxis))
        onButtonDown.Invoke();
    else if (input.GetButtonUp(targetAxis))
        onButtonUp.Invoke();
}

}  // namespace Game

void ControllerHelper::PlayGroundSmasher() {
    if (groundSmasher) groundSmasher->SetActive(true);
}

void ControllerHelper::DisableGroundSmasher() {
    if (groundSmasher) groundSmasher->SetActive(false);
}

void ControllerHelper::PlayFlameThrower() {
    if (flameThrower) flameThrower->SetActive(true);
}

void ControllerHelper::DisableFlameThrower() {
    if (flameThrower) flameThrower->SetActive(false);
}

// With Speed 100, Horizontal 1 and a frame of 0.02 s the torque is 2 about x. The axes are not
// normalised, so a full diagonal gives a longer vector than one axis alone.
void PlayerController::OnUpdate() {
    Rigidbody* body = Object().GetComponent<Rigidbody>();
    if (!body) return;
    const Input& input = Input::Of(GetWorld());
    const Vector3 axes(input.GetAxis("Horizontal"), 0, input.GetAxis("Vertical"));
    body->AddTorque(axes * Speed * GetWorld().Time().deltaTime);
}

void HumanoidInputFeed::OnCreate() {
    if (!characterControl) characterControl = Object().GetComponent<CharacterControl>();
}

void HumanoidInputFeed::OnFixedUpdate() {
    CharacterControl* body = characterControl.Get();
    // A dead body's animator keeps the values it was last fed.
    if (!body || !body->isAlive) return;
    // The test for 0 holds one kind for the whole attack; without it the kind would change on
    // every fixed step while the flag is up. The cycle runs 0 % 3 + 1 = 1, then 2, then 3, then 3
    // % 3 + 1 = 1 again. A kind set by other code is kept and does not advance the cycle.
    if (body->attack && body->attackType == 0) {
        lastAttackKind_ = lastAttackKind_ % 3 + 1;
        body->attackType = lastAttackKind_;
    }
    Animator* animator = body->animator.Get();
    if (!animator) return;
    animator->SetBool("Run", body->run);
    animator->SetBool("IsCrouched", body->crouch);
    animator->SetBool("Attack", body->attack);
}

IRONPAW_REFLECT(UserControl, "UserControl")
    .Field("canControl", &UserControl::canControl)
    .Field("canMove", &UserControl::canMove)
    .Field("canJump", &UserControl::canJump)
    .Field("canCrouch", &UserControl::canCrouch)
    .Field("canDash", &UserControl::canDash)
    .Field("canAttack", &UserControl::canAttack)
    .Field("followTarget", &UserControl::followTarget)
    .Field("characterControl", &UserControl::characterControl)
    .Op("Reset", &UserControl::Reset)
    .Op("DestroyUserControl", &UserControl::DestroyUserControl);

IRONPAW_REFLECT(Game::TouchInputEvents, "Game.TouchInputEvents")
    .Field("targetAxis", &Game::TouchInputEvents::targetAxis)
    .Field("onButtonUp", &Game::TouchInputEvents::onButtonUp)
    .Field("onButtonDown", &Game::TouchInputEvents::onButtonDown);

IRONPAW_REFLECT(ControllerHelper, "ControllerHelper")
    .Field("groundSmasher", &ControllerHelper::groundSmasher)
    .Field("flameThrower", &ControllerHelper::flameThrower)
    .Op("PlayGroundSmasher", &ControllerHelper::PlayGroundSmasher)
    .Op("DisableGroundSmasher", &ControllerHelper::DisableGroundSmasher)
    .Op("PlayFlameThrower", &ControllerHelper::PlayFlameThrower)
    .Op("DisableFlameThrower", &ControllerHelper::DisableFlameThrower);

IRONPAW_REFLECT(PlayerController, "PlayerController").Field("Speed", &PlayerController::Speed);
IRONPAW_REFLECT(DroneConroller, "DroneConroller");
IRONPAW_REFLECT(HumanoidInputFeed, "HumanoidInputFeed")
    .Field("characterControl", &HumanoidInputFeed::characterControl);
