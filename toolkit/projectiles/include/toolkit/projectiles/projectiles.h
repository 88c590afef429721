#pragma once
// What flies and hurts, what launches it, and the markers bodies walk to.
//
// - `Projectile` flies along its own forward axis at a fixed speed (a homing missile steers toward
//   its target's aim point), and on its first collision spawns its hit effect, damages the `Health`
//   it struck and destroys itself. Its rigid body is swept (continuous collision) so that fast
//   shots cannot pass through walls between two steps.
// - `ProjectileSpawner` launches a projectile template from its muzzle at most once per
//   `_rateOfFire` seconds, on request or on its own (auto-fire); `ShootingSystem` groups the
//   spawners of one shooter.
// - `Game::HomingMissileSpawner` is the player's launcher: it probes in front of the camera for a
//   living target, marks it with the scene's enemy indicator and hands it to every missile.
// - `SelfDestruct` destroys its object a while after activation (or after being told to).
// - `Target` is a marker that one body is meant to reach.
//
// The toolkit does not know the game's gameplay core: the launcher finds the enemy indicator
// through `EnemyIndicatorSource`, which the component owning the indicator implements.

#include <memory>
#include <string>
#include <vector>

#include "physics/physics.h"
#include "runtime/runtime.h"
#include "toolkit/body/body.h"

namespace KRTOOLS::ProjectileSystem {

enum class ProjectileType : int32_t { Missile = 0, HomingMissile = 1, Grenade = 2 };

/// A physics body that flies straight (or homes) and hurts what it strikes first.
class Projectile : public ironpaw::Component {
public:
    /// Only `HomingMissile` steers; the others fly straight alike.
    ProjectileType _projectileType = ProjectileType::Missile;
    /// Units per second.
    float _moveSpeed = 0;
    /// Steering rate, degrees per second of scaled time.
    float _rotateSpeed = 0;
    /// Nothing reads it.
    float _targetDetectionRadius = 0;
    /// Nothing reads it.
    ironpaw::LayerMask _targetLayerMask;
    /// Spawned at the point of impact, looking along the contact normal (a particle effect).
    std::shared_ptr<ironpaw::Template> _hitEffect;
    /// Hit points taken from the `Health` struck.
    float _damage = 0;
    /// What a homing missile steers toward while it lives; set by the launcher.
    ironpaw::Ref<Health> target;
    /// The projectile's own rigid body, taken on creation.
    ironpaw::Ref<ironpaw::Rigidbody> _rigidBody;

    void SetTargetPosition(Health* newTarget) { target = newTarget; }

    /// Takes the rigid body and makes its collision detection continuous.
    void OnCreate() override;
    /// Steers (homing, living target only), then sets the velocity along the forward axis.
    void OnUpdate() override;
    /// The first contact only: hit effect, damage, self-destruction.
    void OnContactEnter(const ironpaw::Collision& collision) override;

private:
    bool struck_ = false;
};

/// Launches `_projectile` from this object's pose, at most once per `_rateOfFire` seconds.
class ProjectileSpawner : public ironpaw::Component {
public:
    std::shared_ptr<ironpaw::Template> _projectile;
    /// Minimum scaled seconds between two shots (an interval, not a frequency).
    float _rateOfFire = 2;
    /// Fire whenever the interval allows.
    bool _autofire = false;
    /// Scaled seconds since the last shot.
    float _timeSinceLastFire = 0;

    /// Under auto-fire calls `Fire()`, then adds the frame's scaled time to the clock, so the
    /// firing frame's own time counts toward the next interval.
    void OnUpdate() override;
    /// Launches one projectile when the interval has passed and resets the clock.
    virtual void Fire();
    /// Stores the switch when it changes; switching it on fires at once (interval permitting).
    virtual void SetAutoFireStatus(bool autoFire);

protected:
    /// The interval test, the launch and the clock reset; the new projectile or nullptr.
    Projectile* Launch();
};

}  // namespace KRTOOLS::ProjectileSystem

namespace KRTOOLS::ShootingSystem {

/// The spawners of one shooter.
class ShootingSystem : public ironpaw::Component {
public:
    std::vector<ironpaw::Ref<ProjectileSystem::ProjectileSpawner>> _projectileSpawners;
    /// Handed to every spawner's auto-fire switch each frame.
    bool fire = false;

    void OnUpdate() override;
    /// Asks every spawner to fire; each obeys its own interval.
    void Fire();
    void SetFireStatus(bool newFire) { fire = newFire; }
};

}  // namespace KRTOOLS::ShootingSystem

/// Implemented by the component that owns the scene's on-screen enemy marker (the gameplay core).
class EnemyIndicatorSource {
public:
    virtual ~EnemyIndicatorSource() = default;
    /// The marker's scene object, or nullptr when the scene has none.
    virtual ironpaw::SceneObject* EnemyIndicatorObject() = 0;
    /// Shows the marker over `worldPosition` with `text`.
    virtual void ShowEnemyIndicatorAtWorldPosition(const std::string& text,
                                                   const ironpaw::Vector3& worldPosition) = 0;
};

namespace Game {

/// The player's homing launcher: each fixed step it sweeps a sphere ahead of the main camera for a
/// living target, marks it every frame, and gives it to each missile it launches.
class HomingMissileSpawner : public KRTOOLS::ProjectileSystem::ProjectileSpawner {
public:
    /// Start of the probe, in the camera's local space.
    ironpaw::Vector3 checkPositionOffSet;
    float checkDistance = 5;
    float radius = 5;
    ironpaw::LayerMask interactableLayerMask;
    /// The living target of the last probe, or empty.
    ironpaw::Ref<Health> currentTarget;
    ironpaw::Ref<ironpaw::SceneObject> mainCamera;
    ironpaw::RaycastHit hit;
    std::vector<ironpaw::RaycastHit> hits;
    ironpaw::Vector3 origin;
    ironpaw::Vector3 direction;

    /// Takes the main camera and the scene's enemy indicator, and shows the indicator's object.
    void OnActivate() override;
    void OnFixedUpdate() override { HandleInteractionRaycast(); }
    /// Auto-fire and the clock, then the indicator: hidden without a target, else on its aim point.
    void OnUpdate() override;
    /// As the base, and the new missile gets `currentTarget` (fixed at launch).
    void Fire() override;
    /// The target search: the first hit (in the order the query returns them) with a living
    /// `Health` on its collider's object, or none.
    void HandleInteractionRaycast();
    void ShowIndicator(const std::string& name, const ironpaw::Vector3& worldPosition);

private:
    ironpaw::Ref<ironpaw::Component> _enemyIndicator;  // the EnemyIndicatorSource
    EnemyIndicatorSource* IndicatorSource() const;
};

}  // namespace Game

/// Destroys its own object `_delay` seconds of scaled time after `Descruct()`.
class SelfDestruct : public ironpaw::Component {
public:
    bool playOnActivation = true;
    float _delay = 1;

    void OnActivate() override;
    void Descruct();
    void Dump();
};

namespace KRTOOLS::Gameplay::TargetingSystem {

enum class TargetType : int32_t { Waypoint = 0, Trigger = 1, Enemy = 2 };

/// A marker that one body is meant to reach, placed explicitly or glued to a transform.
class Target : public ironpaw::Component {
public:
    TargetType targetType = TargetType::Waypoint;
    /// Follow `targetTransform` after all frame updates; explicit positions are then ignored.
    bool useConstantTargetTransform = false;
    ironpaw::Ref<ironpaw::SceneObject> targetTransform;
    /// Raised when `characterControl`'s body enters the marker's trigger volume.
    ironpaw::EventList<> onTargetReached;
    ironpaw::Ref<CharacterControl> characterControl;

    TargetType GetTargetType() const { return targetType; }

    virtual void InitializeTarget(CharacterControl* body, ironpaw::Vector3 startPosition);
    virtual void UpdatePosition(ironpaw::Vector3 position);
    virtual void UpdateRotation(ironpaw::Quaternion rotation);
    virtual void UpdateTargetType(TargetType type) { targetType = type; }
    virtual void UpdateTarget(ironpaw::SceneObject* newTargetTransform) {
        targetTransform = newTargetTransform;
    }
    void SetConstantTargetStatus(bool active) { useConstantTargetTransform = active; }

    void OnLateUpdate() override;
    void OnTriggerEnter(ironpaw::Collider& other) override;
};

}  // namespace KRTOOLS::Gameplay::TargetingSystem
