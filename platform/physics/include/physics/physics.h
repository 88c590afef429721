#pragma once
/// The physics module: rigid bodies, colliders, joints, queries, contacts and triggers.
///
/// ## Guide
/// - Add a `Rigidbody` and a collider (`BoxCollider`, `SphereCollider`, `CapsuleCollider`,
///   `MeshCollider`) to a scene object; a collider without a rigid body is static.
/// - Tie two bodies with a joint (`CharacterJoint`, `HingeJoint`, `FixedJoint`, see joints.h).
/// - A `RaycastVehicle` on a body makes it a car with wheels (see vehicle.h).
/// - `world.GetSystem<Physics>()` is the physics system of a world: settings (gravity, the layer
///   collision matrix, ignored pairs), queries (rays, sphere sweeps, sphere overlaps) and the step.
/// - Every fixed step of the world (`OnFixedStep`): moved transforms and changed fields are pushed
///   to the simulation, the simulation advances one step, dynamic bodies' poses are written back
///   to their objects, then contact and trigger hooks run on the main thread.
///
/// ## Callbacks
/// `OnContactEnter/Stay/Exit(const Collision&)` and `OnTriggerEnter/Stay/Exit(Collider&)` go to
/// every active and enabled component of both colliders' objects, and of each attached rigid
/// body's object when that is another object. Per pair of colliders: Enter in the first step they
/// touch (overlap, for triggers), Stay in each later step they still do, Exit in the first step
/// they no longer do. Within one step: enters and stays in pair order, then exits.
/// - Disabling a collider, deactivating its object or making it degenerate ends its pairs: Exit
///   is raised once, at the next step, to the sides still active.
/// - Destroying a collider (or its object) ends its pairs silently: neither side gets an Exit, and
///   a collider whose destruction is pending takes no further part in steps or queries.
/// - A hook may enable, disable or destroy colliders and bodies (its own included) safely; changes
///   take effect at the next step.
///
/// ## Joining and edits
/// A new collider or rigid body joins the simulation at the next step or query, so that fields set
/// right after `AddComponent` are part of it. Later edits of fields, and moves of transforms, are
/// pushed at the next step or at `SyncTransforms`.
///
/// ## Queries
/// Queries see the simulation as of the last step or `SyncTransforms` (and the components that
/// joined since). Distances are in metres; directions need not be unit length (a zero or
/// non-finite direction finds nothing and logs an error). Hit lists are sorted by distance (ties
/// by collider). Rays and sweeps do not hit a collider they start inside (a sweep lists those
/// separately, see `SphereCastAll`).

#include <limits>
#include <memory>
#include <vector>

#include "physics/colliders.h"
#include "physics/joints.h"
#include "physics/rigidbody.h"
#include "physics/vehicle.h"
#include "runtime/math.h"
#include "runtime/world.h"

namespace ironpaw {

/// Whether a query hits trigger colliders.
enum class QueryTriggerInteraction {
    /// As `Physics::QueriesHitTriggers()`.
    UseGlobal,
    Ignore,
    Collide,
};

/// One hit of a ray or sweep.
struct RaycastHit {
    /// World point of impact (for a sweep: the touching point on the collider). For a sweep that
    /// starts overlapping the collider: the sweep's origin.
    Vector3 point;
    /// Unit surface normal at the point, pointing out of the collider (for a sweep that starts
    /// overlapping: the reverse of the sweep direction).
    Vector3 normal;
    /// Distance travelled along the ray or sweep, metres (0 for a sweep that starts overlapping).
    float distance = 0;
    Ref<Collider> collider;
    /// The collider's attached rigid body, or empty.
    Ref<Rigidbody> rigidbody;
    /// Triangle of a mesh collider that was hit, else -1.
    int triangleIndex = -1;

    /// The collider's object, or nullptr.
    SceneObject* Object() const;
};

class Physics final : public WorldSystem {
public:
    /// Made by `World::GetSystem<Physics>()`.
    explicit Physics(World& world);
    ~Physics() override;

    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    /// How many contact manifolds and pair algorithms every world's simulation makes up front (a
    /// pair that touches needs one of each; a scene that needs more takes them from the heap).
    /// The library's default of 4096 costs 4.4 MiB in every world; a level uses a few hundred.
    static constexpr int kContactPoolSize = 1024;

    // Settings.
    /// World gravity, metres per second squared. Default (0, -9.81, 0).
    Vector3 Gravity() const;
    void SetGravity(const Vector3& gravity);
    /// Whether queries with `QueryTriggerInteraction::UseGlobal` hit triggers. Default true.
    bool QueriesHitTriggers() const;
    void SetQueriesHitTriggers(bool hit);
    /// The layer collision matrix: colliders on layers `a` and `b` (0..31) do not touch when
    /// ignored. Queries are not affected (they use their layer mask).
    void IgnoreLayerCollision(int a, int b, bool ignore = true);
    bool GetIgnoreLayerCollision(int a, int b) const;
    /// Makes two colliders pass through each other (no contacts, no trigger events), or undoes it.
    /// With several solid colliders on one rigid body, the body passes through `b` only when all
    /// of them ignore it.
    void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
    bool GetIgnoreCollision(const Collider& a, const Collider& b) const;

    /// Pushes moved transforms and changed fields to the simulation now, so that queries in the
    /// same frame see them.
    void SyncTransforms();

    // Queries. `maxDistance` [Limit: >= 0]; `layerMask` selects the layers that can be hit.
    /// Whether the ray hits anything.
    bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = kInfinity,
                 LayerMask layerMask = LayerMask::Everything(),
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// The closest hit of the ray, in `hit`.
    bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                 float maxDistance = kInfinity, LayerMask layerMask = LayerMask::Everything(),
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                 LayerMask layerMask = LayerMask::Everything(),
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// Every collider the ray hits (the first point of each).
    std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                       float maxDistance = kInfinity,
                                       LayerMask layerMask = LayerMask::Everything(),
                                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// As above, into `results` (cleared first; its storage is reused).
    void RaycastAll(const Vector3& origin, const Vector3& direction, std::vector<RaycastHit>& results,
                    float maxDistance = kInfinity, LayerMask layerMask = LayerMask::Everything(),
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    /// Sweeps a sphere of `radius` [Limit: >= 0] from `origin` along `direction`; the closest hit,
    /// leaving out the colliders the sphere overlaps at the start.
    bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                    float maxDistance = kInfinity, LayerMask layerMask = LayerMask::Everything(),
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// Every collider the swept sphere touches, including those it overlaps at the start
    /// (distance 0).
    std::vector<RaycastHit> SphereCastAll(
        const Vector3& origin, float radius, const Vector3& direction, float maxDistance = kInfinity,
        LayerMask layerMask = LayerMask::Everything(),
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    void SphereCastAll(const Vector3& origin, float radius, const Vector3& direction,
                       std::vector<RaycastHit>& results, float maxDistance = kInfinity,
                       LayerMask layerMask = LayerMask::Everything(),
                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    /// Colliders that overlap or touch the sphere (radius 0: that contain the point). The pointers
    /// stay valid until the end of the frame (destruction is deferred).
    std::vector<Collider*> OverlapSphere(
        const Vector3& center, float radius, LayerMask layerMask = LayerMask::Everything(),
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    void OverlapSphere(const Vector3& center, float radius, std::vector<Collider*>& results,
                       LayerMask layerMask = LayerMask::Everything(),
                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    /// One physics step of `dt` seconds, then the contact and trigger hooks (the world calls this
    /// after the fixed hooks of each step).
    void OnFixedStep(float dt) override;

    /// Simulated bodies and colliders (for tests and diagnostics).
    int BodyCount() const;
    int ColliderCount() const;

private:
    friend struct physics_detail::Access;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ironpaw
