#pragma once
// The enemies: the humanoid brain and its detector, the walking robot, the turret and the damage
// volumes.
//
// - `AIControl` steers an enemy humanoid body in place of the player's input: calm until alerted,
//   then it follows the player's body over the navigation mesh to a random point at attack range
//   and fires its shooting system while its remaining path is within that range. It stands down
//   when it finds the player's body dead.
// - `PlayerDetector` alerts every enemy with a collider inside a sphere around itself.
// - `Game::AIRobot` walks to the player's current body once alerted; `Game::AITurret` switches its
//   spawners on and off by range once alerted; `Game::DamageTrigger` wears down every `Health`
//   inside it except the player's bodies.
//
// The player's current body is the character manager's business. The robot and the turret reach it
// through `CurrentPlayerBodySource`, which the character manager implements; the player's bodies
// are told apart by a `PlayerBodyTag` component (the character manager's body component) or by
// the player's input.

#include <vector>

#include "animation/animator.h"
#include "game/player/player.h"
#include "navigation/components.h"
#include "physics/physics.h"
#include "runtime/runtime.h"
#include "toolkit/body/body.h"
#include "toolkit/projectiles/projectiles.h"

/// Implemented by the component on every player body (whatever its kind): damage volumes spare it.
class PlayerBodyTag {
public:
    virtual ~PlayerBodyTag() = default;
};

/// Implemented by the character manager: the body the player drives now.
class CurrentPlayerBodySource {
public:
    virtual ~CurrentPlayerBodySource() = default;
    /// The root object of the current body, or nullptr between bodies.
    virtual ironpaw::SceneObject* CurrentBodyObject() = 0;
    /// The current body's hit points, or nullptr.
    virtual Health* CurrentBodyHealth() = 0;
};

/// The brain of an enemy humanoid; runs once every fixed step. While it fires it also turns its
/// body toward the target (the agent turns it only while it walks).
class AIControl : public ironpaw::Component, public AlertableBrain {
public:
    /// Master switch.
    bool canControl = false;
    bool canMove = true;
    /// Capability flags the brain does not consult.
    bool canJump = true;
    bool canCrouch = true;
    bool canDash = true;
    bool canAttack = true;
    bool followTarget = false;
    bool isAlerted = false;
    /// The player's body; set by `Alert`, cleared by `Neutralize`.
    ironpaw::Ref<ironpaw::SceneObject> target;
    /// Stopping distance while attacking, firing range and the radius around the target.
    float attackRange = 1;
    /// Attack settings the brain does not consult.
    std::vector<int32_t> attackTypes;
    ironpaw::Ref<CharacterControl> characterControl;
    ironpaw::Ref<KRTOOLS::ShootingSystem::ShootingSystem> shootingSystem;

    /// Takes the player as the target (looked up anew on every call).
    void Alert() override;
    void Neutralize();
    /// Hands `position` (or a random point `attackRange` from it) to the body's agent.
    void SetDestination(ironpaw::Vector3 position, bool randomizeAroundRadius);
    /// A point exactly `radius` from `position`, in the world x-y plane.
    ironpaw::Vector3 GetRandomizedPositionAroundPoint(ironpaw::Vector3 position, float radius) const;
    void UpdateTimers();

    void OnFixedUpdate() override;

    // Run-time state (and one authored value the brain does not consult), open to the saved and
    // authored forms.
    /// The last destination handed to the agent.
    ironpaw::Vector3 targetPosition;
    float delayInAattack = 1;
    /// The player's input, found by `Alert`.
    ironpaw::Ref<UserControl> userControl;
    /// Step time while the brain runs, plus the frame time of each `UpdateTimers`.
    float timeSinceLastAttack = 0;

private:
    /// Turns the body toward the target at the agent's angular speed.
    void FaceTarget(const ironpaw::NavMeshAgent& agent);
};

/// Alerts every enemy within `alertRange` in one call.
class PlayerDetector : public ironpaw::Component {
public:
    bool canDetect = false;
    float alertRange = 0;
    ironpaw::LayerMask enemiesLayerMask;

    void AlertEnemies();

private:
    std::vector<ironpaw::Collider*> found_;
};

namespace Game {

/// A walking robot enemy: once alerted it walks to the player's current body and stops at range.
class AIRobot : public ironpaw::Component {
public:
    float attackRange = 10;
    ironpaw::Ref<ironpaw::Animator> animator;
    ironpaw::Ref<ironpaw::NavMeshAgent> navigationAgent;
    /// A marker moved onto the player's body every frame; the agent walks to it.
    ironpaw::Ref<ironpaw::SceneObject> target;

    void Damage();
    void Alert() { isAlerted = true; }
    /// Stops for good; repeated death notices are harmless.
    void Kill();

    bool IsAlerted() const { return isAlerted; }
    bool IsAlive() const { return isAlive; }

    void OnCreate() override;
    void OnUpdate() override;

private:
    bool isAlerted = false;
    bool isAlive = false;
    ironpaw::Ref<ironpaw::Component> playerBodies_;  // the CurrentPlayerBodySource
};

/// A stationary enemy: once alerted its spawners fire while the player's aim point is in range.
class AITurret : public ironpaw::Component {
public:
    float attackRange = 10;
    std::vector<ironpaw::Ref<KRTOOLS::ProjectileSystem::ProjectileSpawner>> projectileSpawners;
    /// A marker kept on the player's aim point.
    ironpaw::Ref<ironpaw::SceneObject> target;

    void Alert() { isAlerted = true; }
    bool IsAlerted() const { return isAlerted; }

    void OnUpdate() override;

private:
    bool isAlerted = false;
    ironpaw::Ref<ironpaw::Component> playerBodies_;  // the CurrentPlayerBodySource
};

/// Takes `damage` hit points per fixed step from every `Health` inside, the player's bodies spared.
class DamageTrigger : public ironpaw::Component {
public:
    float damage = 0;

    void OnTriggerEnter(ironpaw::Collider& other) override { Hurt(other); }
    void OnTriggerStay(ironpaw::Collider& other) override { Hurt(other); }

private:
    void Hurt(ironpaw::Collider& other);
};

/// The player's body in a scene that has no character manager (the test yards): an authored body
/// that the robots and turrets go for.
class FixedPlayerBody : public ironpaw::Component, public CurrentPlayerBodySource {
public:
    /// The body's root object; its `Health` is the one on that object.
    ironpaw::Ref<ironpaw::SceneObject> body;

    ironpaw::SceneObject* CurrentBodyObject() override { return body.Get(); }
    Health* CurrentBodyHealth() override;
};

}  // namespace Game
