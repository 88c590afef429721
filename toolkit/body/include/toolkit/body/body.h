#pragma once
// The humanoid body and the hit points of damageable objects.
//
// - `CharacterControl` is the one component of a walking character (the player's robot and lion,
//   every humanoid enemy): its movement inputs and state flags, its own melee hit points, its
//   skeleton, physics and navigation parts, and its ragdoll. An input source writes the inputs,
//   the body feeds them to its animator every fixed step, and the actions bound to the animator's
//   states move it and clear its one-shot flags.
// - `Health` is the general hit-point counter (player bodies, robots, turrets); `HitBox` is a limb
//   collider through which one humanoid strikes another.
//
// The toolkit does not know the game's classes. Two game components matter to the body only by
// their presence on its object, so they implement the small interfaces below: the player's input
// (`PlayerBodyInput`) and the enemy brain (`AlertableBrain`).

#include <cstdint>
#include <string>
#include <vector>

#include "animation/animator.h"
#include "camera/camera.h"
#include "navigation/components.h"
#include "physics/physics.h"
#include "runtime/runtime.h"

class HitBox;

/// Implemented by the component that feeds the player's stick and buttons into a body. Its
/// presence marks the body as the player's: such a body dies as a ragdoll.
class PlayerBodyInput {
public:
    virtual ~PlayerBodyInput() = default;
};

/// Implemented by an enemy brain. Its presence marks a humanoid as an enemy; the body alerts it
/// when struck by a plain attack.
class AlertableBrain {
public:
    virtual ~AlertableBrain() = default;
    virtual void Alert() = 0;
};

/// The humanoid body.
///
/// Parts looked up on the body's own object (animator, rigid body, capsule collider, navigation
/// obstacle and agent) are filled in when the component is created with the reference empty, and
/// by the `Reset` operation (an authoring command). Bones are not looked up at run time:
/// `AutoReferenceRequiredBones` and `RegisterRagdollParts` are authoring commands whose results
/// are stored in the body's file.
class CharacterControl : public ironpaw::Component {
public:
    // Run-time state, written by input sources and state actions.
    /// False from the moment of death; the animator is then no longer fed.
    bool isAlive = true;
    /// Forward input, -1..1.
    float forward = 0;
    /// Sideways input, -1..1.
    float turn = 0;
    bool run = false;
    /// Crouch toggled on.
    bool crouch = false;
    /// Result of the last ground test.
    bool isGrounded = false;
    /// One-shot jump request, cleared by the jump and airborne actions.
    bool jump = false;
    /// One-shot dash request, cleared when the dash state ends.
    bool dash = false;
    /// Attack kind: what this body's hit boxes pass on, or the kind last received.
    int32_t attackType = 0;
    /// Attack request, and the flag that the body is attacking (hit boxes strike only then).
    bool attack = false;
    /// Damage was received; cleared when the hit reaction ends.
    bool hit = false;

    // Authored.
    /// Nothing reads it.
    bool canDamage = true;
    /// Melee hit points.
    float health = 100;
    /// Nothing reads it.
    float currentAttackDamage = 0;
    /// Root bone; bones and ragdoll parts are searched under it.
    ironpaw::Ref<ironpaw::SceneObject> pelvis;
    ironpaw::Ref<ironpaw::SceneObject> head;
    /// Found as the outermost bone named "spine".
    ironpaw::Ref<ironpaw::SceneObject> chest;
    ironpaw::Ref<ironpaw::SceneObject> leftHand;
    ironpaw::Ref<ironpaw::SceneObject> rightHand;
    ironpaw::Ref<ironpaw::SceneObject> leftFoot;
    ironpaw::Ref<ironpaw::SceneObject> rightFoot;
    std::vector<ironpaw::Ref<ironpaw::Collider>> ragdollColliders;
    std::vector<ironpaw::Ref<ironpaw::Rigidbody>> radollRigidBodies;
    ironpaw::Ref<ironpaw::Animator> animator;
    ironpaw::Ref<ironpaw::Rigidbody> rigidBody;
    ironpaw::Ref<ironpaw::CapsuleCollider> capsuleCollider;
    /// May be empty (the player's bodies have none).
    ironpaw::Ref<ironpaw::NavMeshAgent> navigationAgent;
    ironpaw::Ref<ironpaw::NavMeshObstacle> navigationObstacle;
    /// "Move" is true for any stick deflection; otherwise only for forward input.
    bool cameraRelative = false;
    /// The scene's main camera, taken on activation; the turning action steers relative to it.
    ironpaw::Ref<ironpaw::Camera> mainCamera;
    /// Raised once per `Kill`.
    ironpaw::EventList<> onDeath;

    /// Looks up the animator, rigid body, capsule collider, navigation obstacle and agent on this
    /// object and stores them (an authoring command; creation does it for empty references).
    void Reset();
    /// Draws 10 to 30 hit points, marks the hit and kills the body when none are left. A plain
    /// attack (kind 0 or 1) alerts the body's enemy brain; dead bodies take damage too.
    void Damage(int attackType);
    /// Kills when `health` is zero or below: as a ragdoll exactly when the body is the player's.
    void KillIfHealthIsLow();
    /// The death procedure: animator parameters reset, hit points 0, `onDeath`, then the ragdoll
    /// made live and the physics and navigation parts switched off, as asked.
    void Kill(bool enableRagdoll, bool disableComponents);
    void KillWithRagDoll() { Kill(true, true); }
    /// Live ragdoll (colliders solid, bodies simulated, animator and agent off) or dormant; does
    /// nothing at all without ragdoll colliders.
    void EnableRagdoll(bool enable);
    void DisableRagdoll() { EnableRagdoll(false); }
    /// Switches the rigid body (kinematic when off), capsule, obstacle and agent present.
    void SetComponentStatus(bool active);
    /// Feeds the inputs to the animator (every fixed step while alive).
    void UpdateAnimator();
    /// Blends a layer's weight toward `targetWeight` over 1 / `speed` seconds of scaled time.
    void LerpAnimatorLayerWeight(float targetWeight, int layerIndex, float speed);
    /// Fills the ragdoll lists from the colliders, then the rigid bodies, under `pelvis`.
    void RegisterRagdollParts();
    /// Sets up every hit box on this object and its active descendants.
    void EnableHitBoxes();
    /// Makes the hit box this body's, with its collider enabled as a trigger.
    void SetupHitBox(HitBox& hitBox);
    /// Finds head, chest ("spine"), hands and feet under `pelvis` by name.
    void AutoReferenceRequiredBones();
    /// With `fixedMatch`: the descendant of `pelvis` at that exact name or relative path. Otherwise
    /// the first of `pelvis` and its active descendants (depth first) whose lower-cased name
    /// contains `name`. nullptr when there is no pelvis or no match.
    ironpaw::SceneObject* GetBone(const std::string& name, bool fixedMatch) const;

    void OnCreate() override;
    void OnActivate() override;
    void OnFixedUpdate() override;

private:
    ironpaw::Sequence LerpLayerWeight(float targetWeight, int layerIndex, float speed);
};

/// Behaves exactly as `CharacterControl`; scenes may attach it instead.
class StealthCharacterControl : public CharacterControl {};

/// General hit points.
class Health : public ironpaw::Component {
public:
    float hp = 0;
    /// After every `Damage`.
    ironpaw::EventList<> onDamage;
    /// After a `Damage` that finds or leaves `hp` at or below 0 (again on every such call).
    ironpaw::EventList<> onDeath;
    /// World offset (not rotated with the object) of the point that weapons aim at.
    ironpaw::Vector3 targetPosOffset;

    /// `hp` > 0.
    bool isAlive() const { return hp > 0; }
    /// Lowers `hp` (a negative amount raises it), then `onDamage`, then `onDeath` when `hp` <= 0.
    void Damage(float damage);
    ironpaw::Vector3 GetTargetPos() const;
};

/// A limb collider through which an attacking humanoid strikes another.
class HitBox : public ironpaw::Component {
public:
    /// The body owning this limb (set by the body's hit-box set-up, or authored).
    ironpaw::Ref<CharacterControl> characterControl;
    /// On the player's limbs; enemy limbs ignore contacts with enemies.
    bool isPlayer = false;

    /// The limb never touches its own body's capsule.
    void OnActivate() override;
    /// A touch that begins while the owner attacks damages the struck body (see the rules in
    /// `Strike`). The limbs of the authored bodies are triggers (as `EnableHitBoxes` leaves them):
    /// the limb bodies are kinematic, and so are the enemies' bodies, and two kinematic solids
    /// never touch, so a trigger overlap is what reaches an enemy. A solid limb strikes through
    /// the beginning of a collision contact.
    void OnContactEnter(const ironpaw::Collision& collision) override;
    void OnTriggerEnter(ironpaw::Collider& other) override;

private:
    /// The rules of one strike on the object of the touched collider: nothing unless the owner
    /// attacks; an enemy's limb spares enemies; only a humanoid body other than the owner is hurt,
    /// with the owner's attack kind.
    void Strike(ironpaw::SceneObject& other);
};
