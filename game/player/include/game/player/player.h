#pragma once
// Player input: the components that turn the touch controls (and keyboard and gamepad, mapped to
// the same named inputs) into body inputs and scene actions.
//
// - `UserControl` copies the stick and buttons into its humanoid body every frame; its presence
//   marks the body as the player's.
// - `Game::TouchInputEvents` raises event lists when a named button goes down or up.
// - `ControllerHelper` shows and hides a body's ground-smash and flame effects.
// - `PlayerController` rolls a physics body by torque from the two standard axes.

#include <cstdint>
#include <string>

#include "runtime/runtime.h"
#include "toolkit/body/body.h"

/// Feeds the named inputs into the body's input fields (see `OnUpdate` for the rules).
class UserControl : public ironpaw::Component, public PlayerBodyInput {
public:
    /// Master switch: while false nothing is written and the body keeps its last inputs.
    bool canControl = false;
    bool canMove = true;
    bool canJump = true;
    bool canCrouch = true;
    bool canDash = true;
    bool canAttack = true;
    /// Nothing reads it.
    ironpaw::Ref<ironpaw::SceneObject> followTarget;
    /// The body; taken from this object when created with the reference empty (and by `Reset`).
    ironpaw::Ref<CharacterControl> characterControl;

    /// Looks the body up on this object (an authoring command).
    void Reset();
    /// Destroys the root object of the body.
    void DestroyUserControl();

    void OnCreate() override;
    /// Stick: "Vertical" → forward, "Horizontal" → turn, "Run" held → run (zeros without
    /// `canMove`). Buttons pressed this frame only set their one-shot flags ("Crouch" toggles);
    /// a switched-off button clears its flag. The body's state actions clear the flags.
    void OnUpdate() override;
};

namespace Game {

/// Raises `onButtonDown` in the frame the button `targetAxis` is pressed, otherwise
/// `onButtonUp` in the frame it is released (never both in one frame).
class TouchInputEvents : public ironpaw::Component {
public:
    std::string targetAxis;
    ironpaw::EventList<> onButtonUp;
    ironpaw::EventList<> onButtonDown;

    void OnUpdate() override;
};

}  // namespace Game

/// Switches a body's effect objects; called by the ground-smash action and authored lists.
class ControllerHelper : public ironpaw::Component {
public:
    ironpaw::Ref<ironpaw::SceneObject> groundSmasher;
    ironpaw::Ref<ironpaw::SceneObject> flameThrower;

    void PlayGroundSmasher();
    void DisableGroundSmasher();
    void PlayFlameThrower();
    void DisableFlameThrower();
};

/// Rolls the rigid body on this object: torque (Horizontal, 0, Vertical) × `Speed` × frame time.
class PlayerController : public ironpaw::Component {
public:
    float Speed = 0;

    void OnUpdate() override;
};

/// Feeds what the body itself leaves out of its animator: the run, crouch and attack inputs
/// ("Run", "IsCrouched", "Attack"), every fixed step while the body lives. An attack request on a
/// body with no attack kind picks the next of the three kinds (1, 2, 3, 1, ...), which the body
/// feeds as "AttackType" and the attack state clears when it ends. Authored on the player's bodies
/// beside `UserControl`, so that their animators can react to those inputs.
class HumanoidInputFeed : public ironpaw::Component {
public:
    /// The body; taken from this object when created with the reference empty.
    ironpaw::Ref<CharacterControl> characterControl;

    void OnCreate() override;
    void OnFixedUpdate() override;

private:
    int32_t lastAttackKind_ = 0;
};

/// Does nothing.
class DroneConroller : public ironpaw::Component {
public:
    void OnUpdate() override {}
};
