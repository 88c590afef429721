#pragma once
/// Colliders (box, sphere, capsule, triangle mesh) and the contact record handed to contact hooks.
///
/// A collider takes part in the simulation while it is active and enabled (from the next step or
/// query after it was added or enabled). Its shape is given in
/// its object's local space and follows the object's world scale. It belongs to the nearest
/// `Rigidbody` on its object or an ancestor (its attached rigid body); without one it is static,
/// and it is moved (without velocity) when its object's transform moves.
///
/// What moves with a body: the solid (non-trigger) box, sphere and capsule colliders on the rigid
/// body's own object make up that body's shape. Triggers, mesh colliders, and colliders on
/// descendants of the body's object follow their own object's transform, as kinematic shapes that
/// report their contacts and overlaps to the body's object too; they do not add to the body's
/// mass or shape.
///
/// Authored fields are plain members; a change is applied at the next physics step (or at
/// `Physics::SyncTransforms`). A degenerate shape (radius not above zero, a non-finite or negative
/// size, an empty or broken mesh, a zero world scale) is reported once to the log and takes no part
/// in the simulation or in queries until it is fixed.

#include <cstdint>
#include <vector>

#include "runtime/component.h"
#include "runtime/math.h"
#include "runtime/object.h"

namespace ironpaw {

class Rigidbody;
class Physics;
namespace physics_detail {
struct ColliderRec;
struct Access;
}  // namespace physics_detail

/// The kind of a collider's shape.
enum class ColliderShape { Box, Sphere, Capsule, Mesh };

/// Base of the collider components. Contact and trigger hooks of every component on the
/// collider's object (and on its attached rigid body's object) receive the other collider.
class Collider : public Component {
public:
    ~Collider() override;

    /// A trigger reports overlaps (`OnTriggerEnter/Stay/Exit`) and pushes nothing. Overlaps are
    /// reported when at least one of the two colliders has an attached rigid body (kinematic
    /// counts); contacts when at least one is a simulated, non-kinematic body.
    bool isTrigger = false;

    ColliderShape Shape() const { return shape_; }
    /// The rigid body this collider belongs to (its object's, else the nearest ancestor's), or
    /// nullptr for a static collider.
    Rigidbody* AttachedRigidbody() const;
    /// True while the collider is part of the simulation (active, enabled, not degenerate).
    bool IsSimulated() const;
    /// World-space bounding box as the simulation sees it; a zero box at the object's position
    /// when the collider is not simulated.
    Bounds GetBounds() const;

    void OnActivate() override;
    void OnDeactivate() override;

protected:
    explicit Collider(ColliderShape shape) : shape_(shape) {}

private:
    friend struct physics_detail::Access;
    ColliderShape shape_;
    physics_detail::ColliderRec* rec_ = nullptr;  // set while registered with `system_`
    Physics* system_ = nullptr;
    /// Instance ids of the colliders this one does not collide with (see Physics::IgnoreCollision).
    std::vector<uint64_t> ignored_;
};

/// An oriented box.
class BoxCollider final : public Collider {
public:
    BoxCollider() : Collider(ColliderShape::Box) {}
    /// Centre in the object's local space.
    Vector3 center;
    /// Full edge lengths in the object's local space. [Limit: >= 0]
    Vector3 size{1, 1, 1};
};

/// A sphere; a non-uniform world scale uses the largest axis.
class SphereCollider final : public Collider {
public:
    SphereCollider() : Collider(ColliderShape::Sphere) {}
    /// Centre in the object's local space.
    Vector3 center;
    /// [Limit: > 0]
    float radius = 0.5f;
};

/// A capsule along one local axis. A height below twice the radius gives a sphere.
class CapsuleCollider final : public Collider {
public:
    CapsuleCollider() : Collider(ColliderShape::Capsule) {}
    /// Centre in the object's local space.
    Vector3 center;
    /// Radius of the two caps and the cylinder. [Limit: > 0]
    float radius = 0.5f;
    /// Total length from cap tip to cap tip, along `direction`. [Limit: > 0]
    float height = 2.0f;
    /// Local axis of the capsule: 0 = x, 1 = y, 2 = z. Other values are treated as y.
    int direction = 1;
};

/// A static triangle mesh (never part of a moving body's shape). Winding does not matter: both
/// sides of every triangle collide.
class MeshCollider final : public Collider {
public:
    MeshCollider() : Collider(ColliderShape::Mesh) {}
    /// Vertices in the object's local space.
    std::vector<Vector3> vertices;
    /// Three vertex indices per triangle.
    std::vector<int> indices;
    /// Replaces the mesh. Authored `vertices` / `indices` are read when the collider first joins
    /// the simulation; later edits of the fields take effect through this call.
    void SetMesh(std::vector<Vector3> newVertices, std::vector<int> newIndices);
    /// Increases on every `SetMesh`.
    uint64_t MeshVersion() const { return meshVersion_; }

private:
    uint64_t meshVersion_ = 1;
};

/// One point of a contact, as seen from the collider that receives the hook.
struct ContactPoint {
    /// World position of the point (on the other collider's surface).
    Vector3 point;
    /// Unit normal pointing from the other collider toward this one.
    Vector3 normal;
    /// Signed distance along `normal`: negative while the shapes overlap (metres).
    float separation = 0;
    /// Impulse the solver applied at this point in the last step (newton seconds, >= 0).
    float impulse = 0;
};

/// What `OnContactEnter/Stay/Exit` receive: the other side of the contact.
struct Collision {
    /// The other collider.
    Ref<Collider> collider;
    /// The other collider's attached rigid body; empty for a static collider.
    Ref<Rigidbody> rigidbody;
    /// This side's collider.
    Ref<Collider> thisCollider;
    /// Contact points of the last step; empty on exit.
    std::vector<ContactPoint> contacts;
    /// Velocity of the other body relative to this one (other minus this) before the step that
    /// reported the contact, metres per second.
    Vector3 relativeVelocity;
    /// Total impulse the solver applied to this side in the last step (newton seconds).
    Vector3 impulse;

    /// The other collider's object, or nullptr once it has been destroyed.
    SceneObject* OtherObject() const;
    int ContactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts[static_cast<size_t>(i)]; }
};

}  // namespace ironpaw
