#pragma once
/// `Rigidbody`: a simulated body. Dynamic bodies are moved by the simulation and their poses are
/// written back to their objects after every physics step; kinematic bodies follow their object's
/// transform (or `MovePosition` / `MoveRotation`) and push dynamic bodies without being pushed.
///
/// The centre of mass is the centre of the body's solid colliders (see colliders.h); the body's
/// pose (`Position`, `Rotation`) is its object's origin, as for the transform.
///
/// Authored fields are plain members; a change is applied at the next physics step (or at
/// `Physics::SyncTransforms`). Non-finite input to any operation is refused with an error in the
/// log and changes nothing.

#include <cstdint>

#include "runtime/component.h"
#include "runtime/math.h"

namespace ironpaw {

class Physics;
namespace physics_detail {
struct BodyRec;
struct Access;
}  // namespace physics_detail

/// How `AddForce` and `AddTorque` interpret their vector.
enum class ForceMode {
    /// Newtons (newton metres): changes velocity by value / mass × step over the next step.
    Force,
    /// Metres per second squared: changes velocity by value × step over the next step, whatever
    /// the mass.
    Acceleration,
    /// Newton seconds: changes velocity by value / mass at once.
    Impulse,
    /// Metres per second: changes velocity by value at once, whatever the mass.
    VelocityChange,
};

/// Axes a body may not move along or turn about (world axes). Combine with `|`.
enum class RigidbodyConstraints : uint32_t {
    None = 0,
    FreezePositionX = 1u << 1,
    FreezePositionY = 1u << 2,
    FreezePositionZ = 1u << 3,
    FreezeRotationX = 1u << 4,
    FreezeRotationY = 1u << 5,
    FreezeRotationZ = 1u << 6,
    FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
    FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
    FreezeAll = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6),
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool HasFlag(RigidbodyConstraints set, RigidbodyConstraints flag) {
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) == static_cast<uint32_t>(flag);
}

/// How a body finds its contacts.
enum class CollisionDetectionMode {
    /// At the end of each step only: a body that moves further than its own size in one step can
    /// pass through thin colliders.
    Discrete,
    /// A body that moves further in one step than about its own inner radius is swept (as a
    /// sphere inside its shape) and stopped at the first collider it would cross, so fast
    /// projectiles do not pass through thin walls. Costs a sweep per fast body per step. Applies
    /// to a body whose shape is one box, sphere or capsule collider; a body of several solid
    /// colliders stays discrete.
    Continuous,
};

class Rigidbody final : public Component {
public:
    ~Rigidbody() override;

    /// Kilograms. [Limit: > 0; anything else is replaced by 1 with a warning]
    float mass = 1;
    /// Linear drag per second: each step scales the velocity by 1 / (1 + drag × step). [Limit: >= 0]
    float drag = 0;
    /// Angular drag per second, as `drag`. [Limit: >= 0]
    float angularDrag = 0.05f;
    /// World gravity applies to this body.
    bool useGravity = true;
    /// The body follows its transform and is not moved by forces or contacts.
    bool isKinematic = false;
    /// Frozen axes (world axes); humanoid bodies freeze all rotation to stay upright.
    RigidbodyConstraints constraints = RigidbodyConstraints::None;
    /// Discrete by default; Continuous for fast, small bodies such as projectiles.
    CollisionDetectionMode collisionDetection = CollisionDetectionMode::Discrete;

    /// Linear velocity, metres per second (world). Setting it wakes the body; ignored while
    /// kinematic.
    Vector3 Velocity() const;
    void SetVelocity(const Vector3& velocity);
    /// Angular velocity, radians per second about world axes.
    Vector3 AngularVelocity() const;
    void SetAngularVelocity(const Vector3& velocity);

    /// The body's pose as the simulation sees it (its object's origin and rotation).
    Vector3 Position() const;
    Quaternion Rotation() const;
    /// Teleports the body and its object at once (no velocity is derived from the jump).
    void SetPosition(const Vector3& position);
    void SetRotation(const Quaternion& rotation);
    /// Moves the body to `position` during the next step. A kinematic body gets the velocity of
    /// that motion (and pushes what it meets); a dynamic body is teleported and keeps its velocity.
    void MovePosition(const Vector3& position);
    /// As `MovePosition`, for the rotation.
    void MoveRotation(const Quaternion& rotation);
    /// World position of the centre of mass.
    Vector3 WorldCenterOfMass() const;

    /// Adds a force in world axes (see `ForceMode`). Wakes the body; ignored while kinematic or
    /// not simulated.
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    /// As `AddForce`, with the vector given in the body's local axes.
    void AddRelativeForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    /// Adds a torque in world axes (newton metres for `Force`; radians per second squared for
    /// `Acceleration`; and so on as `ForceMode`).
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);

    /// A body at rest for a while sleeps: it is not simulated until something wakes it.
    bool IsSleeping() const;
    void Sleep();
    void WakeUp();
    /// True while the body is part of the simulation (active and enabled).
    bool IsSimulated() const { return rec_ != nullptr; }

    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend struct physics_detail::Access;
    physics_detail::BodyRec* rec_ = nullptr;  // set while registered with `system_`
    Physics* system_ = nullptr;
    // Kept while not simulated, handed to the simulation when the body joins it.
    Vector3 velocity_;
    Vector3 angularVelocity_;
    /// The teleport both `SetPosition` and `SetRotation` end with: the simulation takes the
    /// object's new pose at once.
    void Teleport();
};

struct DataNode;
class LoadContext;
class CopyContext;
template <class T, class Enable>
struct FieldCodec;
/// Authored form of `Rigidbody::constraints`: an integer mask, a name (`FreezeRotation`) or a list
/// of names (`[FreezeRotation, FreezePositionY]`).
template <>
struct FieldCodec<RigidbodyConstraints, void> {
    static void Load(const DataNode& n, RigidbodyConstraints& out, LoadContext& ctx);
    static void Copy(RigidbodyConstraints& dst, const RigidbodyConstraints& src, const CopyContext& ctx);
};

}  // namespace ironpaw
