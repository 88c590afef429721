#pragma once
// Internal state of the physics module: what each registered component stands for in the
// simulation, and the physics system's implementation.

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "physics/joints.h"
#include "physics/physics.h"
#include "physics/vehicle.h"

namespace ironpaw::physics_detail {

inline btVector3 ToBt(const Vector3& v) {
    return {v.x, v.y, v.z};
}
inline Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const Quaternion& q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
inline bool IsFinite(const btVector3& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}
inline bool IsFinite(const btTransform& t) {
    // The basis rows, not a quaternion made from them: that would cost a conversion per body.
    const btMatrix3x3& m = t.getBasis();
    return IsFinite(t.getOrigin()) && IsFinite(m[0]) && IsFinite(m[1]) && IsFinite(m[2]);
}

struct BodyRec;
struct ColliderRec;
struct JointRec;

/// What a Bullet collision object stands for; its user pointer points here. The pair filter and
/// the queries read only this.
struct SimHandle {
    ColliderRec* collider = nullptr;  // a standalone collider's object
    BodyRec* body = nullptr;          // a rigid body's object (its shape: the body's solid colliders)
    int layer = 0;
    bool trigger = false;
    /// A simulated, non-kinematic body.
    bool dynamic = false;
    /// Has a shape to collide with (a body without solid colliders has none).
    bool solid = true;
    /// The rigid body this object belongs to (the body itself for a body's object), or nullptr.
    BodyRec* attached = nullptr;
    /// Some component that may take contact or trigger hooks sits on the object (or on its rigid
    /// body's object); pairs where neither side listens are not tracked. Refreshed every step.
    bool listening = true;
    /// Which components of the object may take the hooks (bit i: component i), and how many
    /// components it had then, so that delivery skips the others without touching them. Found
    /// with `listening`; a different count at delivery means looking at every component again.
    uint32_t listenerMask = 0;
    uint32_t componentCount = 0;
    /// The one collider of this object, when it has exactly one (saves looking it up per point).
    Collider* single = nullptr;
    uint64_t singleId = 0;
    /// Some collider of this object ignores another (see Physics::IgnoreCollision).
    bool ignores = false;
};

/// A collider's shape in world scale, in its object's local axes. Compared with the applied one
/// every step to notice edits.
struct ShapeParams {
    ColliderShape kind = ColliderShape::Box;
    Vector3 center;
    Vector3 halfExtents;
    float radius = 0;
    /// Half the length of a capsule's cylinder part.
    float halfCylinder = 0;
    int axis = 1;
    Vector3 scale{1, 1, 1};
    uint64_t meshVersion = 0;
    bool Same(const ShapeParams& o) const {
        return kind == o.kind && center.x == o.center.x && center.y == o.center.y && center.z == o.center.z &&
               halfExtents.x == o.halfExtents.x && halfExtents.y == o.halfExtents.y &&
               halfExtents.z == o.halfExtents.z && radius == o.radius && halfCylinder == o.halfCylinder &&
               axis == o.axis && scale.x == o.scale.x && scale.y == o.scale.y && scale.z == o.scale.z &&
               meshVersion == o.meshVersion;
    }
};

/// What a box, sphere or capsule shape is made from (see Physics::Impl::SharedPrimitive).
struct PrimitiveKey {
    ColliderShape kind = ColliderShape::Box;
    int axis = 1;
    float values[5] = {0, 0, 0, 0, 0};  // half extents, radius, half cylinder
    static PrimitiveKey Of(const ShapeParams& p) {
        PrimitiveKey k;
        k.kind = p.kind;
        k.axis = p.kind == ColliderShape::Capsule ? p.axis : 0;
        if (p.kind == ColliderShape::Box) {
            k.values[0] = p.halfExtents.x;
            k.values[1] = p.halfExtents.y;
            k.values[2] = p.halfExtents.z;
        } else {
            k.values[3] = p.radius;
            k.values[4] = p.kind == ColliderShape::Capsule ? p.halfCylinder : 0;
        }
        return k;
    }
    bool operator==(const PrimitiveKey& o) const {
        return kind == o.kind && axis == o.axis && std::memcmp(values, o.values, sizeof(values)) == 0;
    }
};
struct PrimitiveKeyHash {
    size_t operator()(const PrimitiveKey& k) const {
        uint64_t h = static_cast<uint64_t>(k.kind) * 31 + static_cast<uint64_t>(k.axis);
        for (float v : k.values) {
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof(bits));
            h = (h ^ bits) * 0x100000001B3ull;
        }
        return static_cast<size_t>(h);
    }
};

struct ColliderRec {
    Collider* collider = nullptr;
    size_t index = 0;  // in Impl::colliders
    SimHandle handle;  // used while standalone
    /// Set while this collider is part of a body's shape.
    BodyRec* body = nullptr;
    int childIndex = -1;
    /// The rigid body this collider belongs to (== body for parts).
    BodyRec* attached = nullptr;
    /// Shared with the colliders of the same kind and size, for boxes, spheres and capsules.
    std::shared_ptr<btCollisionShape> shape;
    ShapeParams shapeBuilt;  // what `shape` was built from
    std::vector<float> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::unique_ptr<btCollisionObject> object;  // standalone only
    /// The shape relative to its owner's (standalone object or body) world transform.
    btTransform local = btTransform::getIdentity();
    // What was applied, to notice edits.
    ShapeParams applied;
    bool appliedTrigger = false;
    int appliedLayer = 0;
    uint64_t bodyGeneration = 0;
    uint64_t poseVersion = 0;
    /// Has a shape (not degenerate).
    bool built = false;
    bool inWorld = false;
    /// Its destruction is pending: out of the simulation until it goes.
    bool suspended = false;
    bool dirty = true;
    /// Steps since the standalone object last moved (it sleeps after a few).
    int stillSteps = 0;
    /// Registered, not built yet (built at the next step or query, after the caller's edits).
    bool pending = false;
    bool meshOnBodyWarned = false;

    const btCollisionObject* Owner() const;
};

struct BodyRec {
    Rigidbody* rb = nullptr;
    size_t index = 0;  // in Impl::bodies
    SimHandle handle;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<ColliderRec*> parts;
    /// Centre of mass in the object's local axes, scaled.
    Vector3 com;
    bool shapeDirty = true;
    bool inWorld = false;
    bool suspended = false;
    // What was applied, to notice edits.
    float appliedMassField = -1;
    float massUsed = 1;
    float appliedDrag = -1;
    float appliedAngularDrag = -1;
    float dampingStep = 0;
    bool appliedKinematic = false;
    bool appliedGravity = true;
    RigidbodyConstraints appliedConstraints = RigidbodyConstraints::None;
    CollisionDetectionMode appliedDetection = CollisionDetectionMode::Discrete;
    bool paramsApplied = false;
    uint64_t poseVersion = 0;
    bool hasMovePosition = false;
    bool hasMoveRotation = false;
    Vector3 movePosition;
    Quaternion moveRotation;
    btVector3 preStepVelocity{0, 0, 0};
    /// Hierarchy depth (for writing poses back parents first) and whether every ancestor is
    /// unscaled; computed when written.
    int depth = 0;
    bool unscaledAncestors = false;
    /// The rigid body on the parent object, found again when the parent or the bodies change.
    const SceneObject* parentObject = nullptr;
    uint64_t parentBodyGeneration = 0;
    const BodyRec* parentBody = nullptr;
    /// The world pose last written back to the object, and the step it was written in (so that
    /// a nested body's children need not read it back through the hierarchy).
    uint64_t writtenStep = 0;
    Vector3 writtenPosition;
    Quaternion writtenRotation;
    /// Registered, not in the simulation yet (see ColliderRec::pending).
    bool pending = false;
    /// A reference to the body, lent to each contact record that names it (moving it in and out
    /// costs nothing, where making a reference per contact counts one up and down).
    Ref<Rigidbody> ref;
    /// `ref` holds the body (it is empty while lent, or when it was not given back).
    bool refHeld = false;
};

/// What a joint's constraint was built from, to notice edits.
struct JointParams {
    Vector3 anchor, connectedAnchor, axis, swingAxis;
    Vector3 scaleA, scaleB;
    Vector3 comA, comB;
    CharacterJointLimits cone;
    JointLimits limits;
    bool useLimits = false;
    bool enableCollision = false;
    bool operator==(const JointParams& o) const;
};

struct JointRec {
    Joint* joint = nullptr;
    size_t index = 0;  // in Impl::joints
    /// The bodies the constraint ties (set while it exists).
    BodyRec* a = nullptr;
    BodyRec* b = nullptr;
    std::unique_ptr<btTypedConstraint> constraint;
    JointParams built;
    /// The connected body's rotation relative to this one when the joint was first built (its
    /// rest pose), and which body that was.
    bool hasRest = false;
    Quaternion restRelative;
    uint64_t restConnectedId = 0;
    /// A missing connected body (or own body) was reported.
    bool reported = false;
};

/// Casts a car's wheel rays at every solid collider but the car's own.
class WheelRaycaster final : public btVehicleRaycaster {
public:
    /// `layerCollides` is the physics system's layer matrix (see Physics::Impl).
    WheelRaycaster(btCollisionWorld& world, const uint32_t* layerCollides, const BodyRec& chassis)
        : world_(world), layerCollides_(layerCollides), chassis_(chassis) {}
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override;

private:
    btCollisionWorld& world_;
    const uint32_t* layerCollides_;
    const BodyRec& chassis_;
};

struct VehicleRec {
    RaycastVehicle* vehicle = nullptr;
    size_t index = 0;  // in Impl::vehicles
    /// The chassis (set while the car is built).
    BodyRec* body = nullptr;
    std::unique_ptr<WheelRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> car;
    btRaycastVehicle::btVehicleTuning tuning;
    /// Each wheel visual's local rotation when the car was built (its unturned pose).
    std::vector<Quaternion> visualRest;
    /// Seconds the car has been tilted past its limit.
    float tiltedFor = 0;
    bool reported = false;
};

/// A pair of colliders that touched in the last step.
struct PairKey {
    uint64_t a = 0, b = 0;  // instance ids, a < b
    bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
};
/// Pair index of one step: open addressing, reused from step to step without allocating.
class PairIndex {
public:
    /// Empties the index, sized for about `expected` pairs.
    void Reset(size_t expected);
    /// The value stored for `key`, or nullptr.
    const int* Find(const PairKey& key) const;
    /// Inserts `key` with `value` unless present; returns the stored value and whether it was new.
    std::pair<int, bool> Insert(const PairKey& key, int value);

private:
    struct Slot {
        PairKey key;
        int value = 0;
        uint32_t stamp = 0;  // a slot is used when its stamp is the current one
    };
    void Grow();
    static size_t Hash(const PairKey& k) {
        return static_cast<size_t>((k.a * 0x9E3779B97F4A7C15ull) ^ (k.b * 0xC2B2AE3D27D4EB4Full));
    }
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;
    uint32_t stamp_ = 0;
};

struct RawPoint {
    Vector3 pointOnA, pointOnB;
    Vector3 normalOnB;  // points from B toward A
    float distance;
    float impulse;
    int next;  // next point of the same pair, or -1
};

enum class EventPhase { Enter, Stay, Exit };
struct Transition {
    EventPhase phase;
    bool fromPrevious;  // index into the previous step's pairs (exits) or the current ones
    int index;
};

struct PairEntry {
    PairKey key;
    Ref<Collider> a, b;
    /// The same colliders, and the handles of their simulation objects, as the step found them:
    /// good while no collider, body, joint or car joined or left since (see
    /// Physics::Impl::structureVersion), which spares delivery a look through the references.
    Collider* colliders[2] = {nullptr, nullptr};
    const SimHandle* handles[2] = {nullptr, nullptr};
    bool trigger = false;
    /// Touched in the step before too (a stay), else an enter.
    bool continued = false;
    int firstPoint = -1;
    int lastPoint = -1;
};

/// Grants the module's internals access to the components' private state.
struct Access {
    static ColliderRec*& Rec(Collider& c) { return c.rec_; }
    static ColliderRec* Rec(const Collider& c) { return c.rec_; }
    static Physics*& System(Collider& c) { return c.system_; }
    static std::vector<uint64_t>& Ignored(Collider& c) { return c.ignored_; }
    static const std::vector<uint64_t>& Ignored(const Collider& c) { return c.ignored_; }
    static BodyRec*& Rec(Rigidbody& r) { return r.rec_; }
    static BodyRec* Rec(const Rigidbody& r) { return r.rec_; }
    static Physics*& System(Rigidbody& r) { return r.system_; }
    static Vector3& StoredVelocity(Rigidbody& r) { return r.velocity_; }
    static Vector3& StoredAngularVelocity(Rigidbody& r) { return r.angularVelocity_; }
    static JointRec*& Rec(Joint& j) { return j.rec_; }
    static JointRec* Rec(const Joint& j) { return j.rec_; }
    static Physics*& System(Joint& j) { return j.system_; }
    static VehicleRec*& Rec(RaycastVehicle& v) { return v.rec_; }
    static VehicleRec* Rec(const RaycastVehicle& v) { return v.rec_; }
    static Physics*& System(RaycastVehicle& v) { return v.system_; }
    static Physics::Impl& Impl(Physics& p) { return *p.impl_; }
    static const Physics::Impl& Impl(const Physics& p) { return *p.impl_; }
};

inline const SimHandle* HandleOf(const btCollisionObject* o) {
    return o ? static_cast<const SimHandle*>(o->getUserPointer()) : nullptr;
}
/// The collider of a simulation object; `child` is the child index in a body's compound shape.
Collider* ColliderOf(const btCollisionObject* o, int child);

inline bool Ignores(const Collider& a, const Collider& b) {
    const auto& list = Access::Ignored(a);
    for (uint64_t id : list)
        if (id == b.InstanceId()) return true;
    return false;
}

/// Whether an object carries a component that may take contact or trigger hooks.
bool HasListeners(const SceneObject& o);
/// As HasListeners, and notes which components they are in `h` (see SimHandle::listenerMask).
bool FindListeners(const SceneObject& o, SimHandle& h);

/// Name used in log messages: "BoxCollider on 'Crate'".
std::string Describe(const Component& c);

}  // namespace ironpaw::physics_detail

namespace ironpaw {

struct Physics::Impl {
    explicit Impl(World& w);
    ~Impl();

    /// The library's pools of contact manifolds and pair algorithms are made, and touched, whole
    /// up front (see Physics::kContactPoolSize).
    static btDefaultCollisionConstructionInfo PoolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = kContactPoolSize;
        info.m_defaultMaxCollisionAlgorithmPoolSize = kContactPoolSize;
        return info;
    }

    class PairFilter : public btOverlapFilterCallback {
    public:
        explicit PairFilter(Impl& impl) : impl_(impl) {}
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;

    private:
        Impl& impl_;
    };

    World& world;
    btDefaultCollisionConfiguration config{PoolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter{*this};
    btEmptyShape emptyShape;

    std::vector<std::unique_ptr<physics_detail::ColliderRec>> colliders;
    std::vector<std::unique_ptr<physics_detail::BodyRec>> bodies;
    std::vector<std::unique_ptr<physics_detail::JointRec>> joints;
    std::vector<std::unique_ptr<physics_detail::VehicleRec>> vehicles;
    /// Bit b of layerCollides[a]: layers a and b collide.
    uint32_t layerCollides[32];
    bool queriesHitTriggers = true;
    Vector3 gravity{0, -9.81f, 0};
    /// Increases whenever a body joins or leaves, so colliders look for their body again.
    uint64_t bodyGeneration = 1;
    float stepSeconds = 0.02f;
    /// Counts steps (see BodyRec::writtenStep).
    uint64_t stepCount = 0;
    /// Increases whenever a collider, body, joint or car joins or leaves (only then do records go
    /// away or an object's physics components change), and its value when the pairs of this step
    /// were collected.
    uint64_t structureVersion = 0;
    uint64_t collectedVersion = 0;

    // Contact and trigger bookkeeping.
    std::vector<physics_detail::PairEntry> previousPairs, currentPairs;
    /// This step's pairs that may come from several manifolds, and all of the last step's pairs
    /// (made only when needed, see FindPrevious).
    physics_detail::PairIndex previousIndex, currentIndex;
    bool previousIndexed = false;
    /// The last step's pair that the next pair found most likely is.
    size_t previousCursor = 0;
    /// Which of the previous step's pairs still touch (the others end).
    std::vector<char> previousMatched;
    std::vector<physics_detail::RawPoint> points;
    std::vector<physics_detail::Transition> transitionScratch;
    Collision collisionScratch;
    std::vector<physics_detail::BodyRec*> nestedScratch;
    bool dispatching = false;
    // Set while the step's own sync runs: the step updates the bounds of every awake object
    // itself, so moved objects skip their own update then.
    bool syncForStep = false;
    /// Objects whose pose the scene changed, counted by the step's sync.
    int movedBySync = 0;

    /// Box, sphere and capsule shapes in use, one for each kind and size: a pile of like crates
    /// shares one shape (in memory and in the cache). Entries whose shape went are swept now and
    /// then.
    std::unordered_map<physics_detail::PrimitiveKey, std::weak_ptr<btCollisionShape>,
                       physics_detail::PrimitiveKeyHash>
        sharedPrimitives;
    size_t sweepPrimitivesAt = 64;
    std::shared_ptr<btCollisionShape> SharedPrimitive(const physics_detail::ShapeParams& p);

    std::vector<physics_detail::ColliderRec*> pendingColliders;
    std::vector<physics_detail::BodyRec*> pendingBodies;

    // Registration (from the components' hooks). New components are built at the next step or
    // query, so that fields set right after AddComponent are part of the first build.
    void FlushPending();
    void Register(Collider& c);
    void Unregister(Collider& c);
    void Register(Rigidbody& r);
    void Unregister(Rigidbody& r);
    void Register(Joint& j);
    void Unregister(Joint& j);
    void Register(RaycastVehicle& v);
    void Unregister(RaycastVehicle& v);

    // Pushing the scene to the simulation.
    void Sync();
    void SyncCollider(physics_detail::ColliderRec& rec);
    void SyncBody(physics_detail::BodyRec& rec);
    void RebuildCollider(physics_detail::ColliderRec& rec, physics_detail::BodyRec* attached, bool asPart,
                         const physics_detail::ShapeParams& want);
    void DetachCollider(physics_detail::ColliderRec& rec);
    void MoveStandalone(physics_detail::ColliderRec& rec);
    void RebuildBodyShape(physics_detail::BodyRec& rec);
    // Joints (joints.cpp).
    void SyncJoints();
    void SyncJoint(physics_detail::JointRec& rec);
    void BuildJoint(physics_detail::JointRec& rec, physics_detail::BodyRec& a, physics_detail::BodyRec& b,
                    const physics_detail::JointParams& params);
    /// Removes and frees the constraint (its bodies may be about to go).
    void DropConstraint(physics_detail::JointRec& rec);
    /// Drops the constraints that tie `body`.
    void DropConstraintsOf(const physics_detail::BodyRec& body);
    void ApplyHingeSpring(physics_detail::JointRec& rec);
    // Cars (vehicle.cpp).
    /// Builds cars whose chassis is ready and hands them this step's input.
    void SyncVehicles();
    /// Places the wheel visuals and applies the reset-upright rule.
    void AfterStepVehicles();
    void BuildVehicle(physics_detail::VehicleRec& rec, physics_detail::BodyRec& body);
    void DropVehicle(physics_detail::VehicleRec& rec);
    void DropVehiclesOf(const physics_detail::BodyRec& body);
    void ApplyBodyParams(physics_detail::BodyRec& rec, bool force);
    void AddBody(physics_detail::BodyRec& rec);
    void RemoveBody(physics_detail::BodyRec& rec);
    void AddStandalone(physics_detail::ColliderRec& rec);
    void RemoveStandalone(physics_detail::ColliderRec& rec);
    /// Re-adds the simulation objects of a collider, so its pairs are filtered again.
    void RefreshPairs(Collider& c);
    physics_detail::BodyRec* FindAttached(const Collider& c) const;
    btTransform ObjectPose(const SceneObject& o) const;
    btTransform BodyPose(const physics_detail::BodyRec& rec) const;
    void WriteBack();
    void WriteBack(physics_detail::BodyRec& rec);
    /// Sets a body's object's world pose (as SetPositionAndRotation does).
    void SetWorldPose(physics_detail::BodyRec& rec, const Vector3& position, const Quaternion& rotation);

    // Events.
    void CollectPairs();
    /// Index in `currentPairs` of the pair `key` (a, b in key order), added when new this step.
    /// `onlyManifold`: the pair comes from the manifold at hand alone (it is not looked for).
    int FindOrAddPair(const physics_detail::PairKey& key, bool trigger, Collider* a, Collider* b,
                      const physics_detail::SimHandle* ha, const physics_detail::SimHandle* hb,
                      bool onlyManifold);
    /// Index in `previousPairs` of the pair `key`, or -1.
    int FindPrevious(const physics_detail::PairKey& key);
    /// Whether the records noted in this step's pairs are still good (see PairEntry::handles).
    bool NotedStillGood() const { return structureVersion == collectedVersion; }
    void RaiseEvents();

    // Queries.
    std::vector<const btCollisionObject*> scratchObjects;
    /// Length to cast a ray (or a sphere of radius `pad`) of `maxDistance`: no longer than needed to
    /// leave every collider's bounds; false when it misses all of them.
    bool CastLength(const btVector3& from, const btVector3& dir, float maxDistance, float pad,
                    float& length) const;
    void Overlap(const Vector3& center, float radius, uint32_t mask, bool triggers,
                 std::vector<Collider*>& out);
    bool Collides(int layerA, int layerB) const { return (layerCollides[layerA & 31] >> (layerB & 31)) & 1u; }
};

}  // namespace ironpaw
