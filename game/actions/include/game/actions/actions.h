#pragma once
// The game's own state actions: the ground smash, animator flags and the in-game interface
// switch (the toolkit's actions are in toolkit/fsm).

#include <string>

#include "toolkit/fsm/fsm.h"

namespace Game {

/// Implemented by the gameplay mode switch that owns the in-game interface; `SetControlsStatus`
/// shows and hides that interface through the first one in the loaded scenes.
class GameplayInterfaceOwner {
public:
    virtual ~GameplayInterfaceOwner() = default;
    /// The in-game interface object, or nullptr.
    virtual ironpaw::SceneObject* GameplayUI() = 0;
};

/// Damages every `Health` reached within `damageRadius` of the animator's object (once per
/// collider found), then shows the body's ground-smash effect.
class LandForce : public KRTOOLS::Gameplay::FSM::UniformAction {
public:
    float damage = 0;
    float damageRadius = 0;
    ironpaw::LayerMask layerMask;

    void DamageAI(ironpaw::Animator& animator,
                  KRTOOLS::Gameplay::FSM::StateMachineBehaviourController& controller);

protected:
    void Run(KRTOOLS::Gameplay::FSM::StateMachineBehaviourController& controller, ironpaw::Animator& animator,
             const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override;
};

/// Sets the animator's bool parameter `key` to `value` (a name it lacks changes nothing).
class SetAnimatorBool : public KRTOOLS::Gameplay::FSM::UniformAction {
public:
    bool value = false;
    std::string key;

protected:
    void Run(KRTOOLS::Gameplay::FSM::StateMachineBehaviourController& controller, ironpaw::Animator& animator,
             const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override;
};

/// Shows or hides the in-game interface.
class SetControlsStatus : public KRTOOLS::Gameplay::FSM::UniformAction {
public:
    bool enableControls = false;

    void EnableControls(ironpaw::Animator& animator, bool active);

protected:
    void Run(KRTOOLS::Gameplay::FSM::StateMachineBehaviourController& controller, ironpaw::Animator& animator,
             const ironpaw::AnimatorStateInfo& stateInfo, int layerIndex) override;
};

}  // namespace Game
