// The physics system: keeps the simulation in step with the scene, steps it, and writes dynamic
// bodies back.

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "internal.h"
#include "runtime/log.h"
#include "runtime/reflection.h"

// Mirrors the scene's colliders and rigid bodies into a Bullet world, steps that world, and copies
// the poses of moving bodies back. Registering a component only queues a record; the next sync
// builds it, and later syncs compare the applied values with the component's current ones and
// rebuild what differs. A plain collider on a body's own object becomes part of that body's shape,
// while triggers, meshes and colliders on other objects get a collision object of their own. A
// fixed step syncs, simulates, writes poses back and then raises events, in that order. Pose
// versions tell moves made by the scene from the simulation's own writes.
static_assert(sizeof(btScalar) == sizeof(float), "the physics module is built for single-precision Bullet");

namespace ironpaw {

using namespace physics_detail;

namespace {

// Group and mask carry all bits, so Bullet's own masks exclude nothing and the decision rests with
// PairFilter.
constexpr int kAllFilter = -1;
/// Objects moved by the scene in one step from which new pairs are found tree against tree.
constexpr int kMovedForTreeAgainstTree = 32;
/// A standalone collider that has not moved for this many steps goes back to sleep, so that
/// resting bodies next to it can sleep too.
constexpr int kStillStepsBeforeSleep = 3;
/// Resting speeds below which a body may fall asleep (metres and radians per second).
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;
/// Smallest box half extent built (thin boxes stay boxes).
constexpr float kMinHalfExtent = 1e-4f;

// NaN counts as equal to NaN here, so a mass or drag left at NaN is seen as unchanged and warned
// about once instead of at every sync.
bool SameFloat(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A mirrored object has a negative scale. Sizes need its magnitude, while centres keep the sign.
Vector3 AbsScale(const Vector3& s) {
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

/// The shape a collider asks for, in world scale. Cheap: run for every collider every step.
ShapeParams WantedShape(const Collider& c, const Vector3& scale) {
    ShapeParams p;
    p.kind = c.Shape();
    p.scale = scale;
    const Vector3 s = AbsScale(scale);
    switch (c.Shape()) {
        case ColliderShape::Box: {
            const auto& b = static_cast<const BoxCollider&>(c);
            // The centre takes the signed scale and the size the absolute one. With an x scale of
            // -2, a centre at x = 1 moves to x = -2, and a size of 1 gives a half extent of 1.
            p.center = Vector3::Scale(b.center, scale);
            p.halfExtents = Vector3::Scale(b.size, s) * 0.5f;
            break;
        }
        case ColliderShape::Sphere: {
            const auto& sp = static_cast<const SphereCollider&>(c);
            p.center = Vector3::Scale(sp.center, scale);
            // A sphere stays round under uneven scale, so the largest axis decides: radius 0.5
            // with scale (1, 3, 2) gives 1.5.
            p.radius = sp.radius * std::max({s.x, s.y, s.z});
            break;
        }
        case ColliderShape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            // An axis outside 0 to 2 falls back to y, which also keeps the s[p.axis] lookup below
            // within range.
            p.axis = cap.direction >= 0 && cap.direction <= 2 ? cap.direction : 1;
            p.center = Vector3::Scale(cap.center, scale);
            // The radius follows the larger scale of the two axes across the capsule; the scale
            // along it affects the length alone.
            const float radial =
                p.axis == 0 ? std::max(s.y, s.z) : (p.axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y));
            p.radius = cap.radius * radial;
            const float length = cap.height * s[p.axis];
            // The authored height includes both caps. Height 2 with radius 0.5 leaves a half
            // cylinder of 0.5; height 0.8 with the same radius is shorter than the two caps, so it
            // becomes 0 and the capsule is a sphere.
            p.halfCylinder = length > 2 * p.radius ? length * 0.5f - p.radius : 0.0f;
            // Kept apart from the clamped value so that a bad height is noticed and reported.
            p.halfExtents = {cap.height, 0, 0};
            break;
        }
        case ColliderShape::Mesh:
            // A mesh is compared by its version number, which avoids going through the vertices at
            // each sync. Changed mesh data is noticed through that number.
            p.meshVersion = static_cast<const MeshCollider&>(c).MeshVersion();
            break;
    }
    return p;
}

/// Checks the authored values; returns false with the reason for a shape that cannot be built,
/// and sets `note` for a value that was adjusted.
bool CheckShape(const Collider& c, const ShapeParams& p, std::string& problem, std::string& note) {
    if (!p.scale.IsFinite()) {
        problem = "its object's scale is not finite";
        return false;
    }
    switch (c.Shape()) {
        case ColliderShape::Box: {
            const auto& b = static_cast<const BoxCollider&>(c);
            if (!b.center.IsFinite() || !b.size.IsFinite()) {
                problem = "center and size must be finite";
                return false;
            }
            if (b.size.x < 0 || b.size.y < 0 || b.size.z < 0) {
                problem = "size must not be negative";
                return false;
            }
            // A box is refused only when all three extents vanish. One that is flat in one or two
            // directions passes, and MakePrimitive thickens it to kMinHalfExtent.
            if (p.halfExtents.x <= 0 && p.halfExtents.y <= 0 && p.halfExtents.z <= 0) {
                problem = "its world size is zero";
                return false;
            }
            return true;
        }
        case ColliderShape::Sphere: {
            const auto& sp = static_cast<const SphereCollider&>(c);
            if (!sp.center.IsFinite() || !std::isfinite(sp.radius)) {
                problem = "center and radius must be finite";
                return false;
            }
            if (!(sp.radius > 0)) {
                problem = "radius must be greater than zero";
                return false;
            }
            // The authored radius is already known to be positive, so this catches a scale that
            // brings the world radius down to zero.
            if (!(p.radius > 0)) {
                problem = "its world scale is zero";
                return false;
            }
            return true;
        }
        case ColliderShape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            if (!cap.center.IsFinite() || !std::isfinite(cap.radius) || !std::isfinite(cap.height)) {
                problem = "center, radius and height must be finite";
                return false;
            }
            if (!(cap.radius > 0)) {
                problem = "radius must be greater than zero";
                return false;
            }
            if (!(p.radius > 0)) {
                problem = "its world scale is zero";
                return false;
            }
            // This is a note and not a problem: WantedShape has already set the half cylinder to 0
            // for such a height, so the capsule can still be built.
            if (!(cap.height > 0)) note = "height must be greater than zero; the capsule is used as a sphere";
            return true;
        }
        case ColliderShape::Mesh: {
            const auto& m = static_cast<const MeshCollider&>(c);
            if (m.vertices.empty() && m.indices.empty()) {
                problem.clear();  // nothing yet (SetMesh comes later): not simulated, nothing to report
                return false;
            }
            // Having both arrays empty was handled above, so here exactly one of them is missing.
            if (m.vertices.empty() || m.indices.empty()) {
                problem = "the mesh has no vertices or no triangles";
                return false;
            }
            if (m.indices.size() % 3 != 0) {
                problem = "the index count is not a multiple of 3";
                return false;
            }
            for (const Vector3& v : m.vertices)
                if (!v.IsFinite()) {
                    problem = "a vertex is not finite";
                    return false;
                }
            // Bullet follows these indices straight into the vertex array, so an index outside it
            // would read foreign memory.
            for (int i : m.indices)
                if (i < 0 || static_cast<size_t>(i) >= m.vertices.size()) {
                    problem = "index " + std::to_string(i) + " is out of range";
                    return false;
                }
            return true;
        }
    }
    return false;
}

/// A box, sphere or capsule shape as `p` asks for.
std::unique_ptr<btCollisionShape> MakePrimitive(const ShapeParams& p) {
    switch (p.kind) {
        case ColliderShape::Box: {
            // The same minimum is used by Volume, so a flat box weighs as much as the box that is
            // built.
            btVector3 half(std::max(p.halfExtents.x, kMinHalfExtent),
                           std::max(p.halfExtents.y, kMinHalfExtent),
                           std::max(p.halfExtents.z, kMinHalfExtent));
            return std::make_unique<btBoxShape>(half);
        }
        case ColliderShape::Sphere:
            return std::make_unique<btSphereShape>(p.radius);
        case ColliderShape::Capsule:
            // Bullet takes the distance between the centres of the two caps, not the full height,
            // hence twice the half cylinder. The plain btCapsuleShape lies along y.
            if (p.axis == 0) return std::make_unique<btCapsuleShapeX>(p.radius, 2 * p.halfCylinder);
            if (p.axis == 2) return std::make_unique<btCapsuleShapeZ>(p.radius, 2 * p.halfCylinder);
            return std::make_unique<btCapsuleShape>(p.radius, 2 * p.halfCylinder);
        case ColliderShape::Mesh:
            break;
    }
    // Meshes end up here with no shape; RebuildCollider sends them to BuildMeshShape instead.
    return nullptr;
}

// Builds the triangle shape from the record's own copy of the mesh. Bullet's index and vertex
// array keeps pointers into meshVertices and meshIndices, so both vectors must stay unchanged for
// as long as the shape exists. That is why the old shape goes first, then its array, and only then
// are the vectors refilled.
void BuildMeshShape(ColliderRec& rec, const ShapeParams& p) {
    rec.shape.reset();
    rec.meshArray.reset();
    const auto& m = static_cast<const MeshCollider&>(*rec.collider);
    rec.meshVertices.clear();
    rec.meshVertices.reserve(m.vertices.size() * 3);
    for (const Vector3& v : m.vertices) {
        // The scale is baked into the vertices, so the object's transform carries only position
        // and rotation. A new scale therefore needs a new mesh shape.
        Vector3 s = Vector3::Scale(v, p.scale);
        rec.meshVertices.insert(rec.meshVertices.end(), {s.x, s.y, s.z});
    }
    rec.meshIndices = m.indices;
    rec.meshArray = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(rec.meshIndices.size() / 3), rec.meshIndices.data(),
        3 * static_cast<int>(sizeof(int)), static_cast<int>(m.vertices.size()), rec.meshVertices.data(),
        3 * static_cast<int>(sizeof(float)));
    // The constructor builds its bounding volume tree from the array at once, so vertices and
    // indices must be complete by now. The flag asks for quantized, smaller tree nodes.
    rec.shape = std::make_shared<btBvhTriangleMeshShape>(rec.meshArray.get(), true);
    rec.shapeBuilt = p;
}

// Weighs the parts of a body with several colliders when RebuildBodyShape places its centre of
// mass. The factor 4.18879 is 4/3 of pi. Meshes give 0, as they do not become parts of a body.
float Volume(const ShapeParams& p) {
    switch (p.kind) {
        case ColliderShape::Box:
            return 8 * std::max(p.halfExtents.x, kMinHalfExtent) * std::max(p.halfExtents.y, kMinHalfExtent) *
                   std::max(p.halfExtents.z, kMinHalfExtent);
        case ColliderShape::Sphere:
            return 4.18879f * p.radius * p.radius * p.radius;
        case ColliderShape::Capsule:
            return 3.14159265f * p.radius * p.radius * (2 * p.halfCylinder) +
                   4.18879f * p.radius * p.radius * p.radius;
        case ColliderShape::Mesh:
            return 0;
    }
    return 0;
}

/// Bullet's damping factor d with (1 - d)^step = 1 / (1 + drag × step): the drag this engine's
/// authors expect, exact at the fixed step.
float DampingFor(float drag, float step) {
    // With drag 1 and a step of 0.02 s, d is 1 - 1.02^-50, about 0.63. Bullet then scales the
    // velocity by (1 - d)^0.02 = 1 / 1.02 in each step. Drag that is zero, negative or NaN gives
    // no damping.
    if (!(drag > 0) || !(step > 0)) return 0;
    return std::clamp(1.0f - std::pow(1.0f + drag * step, -1.0f / step), 0.0f, 1.0f);
}

/// Radius of the largest sphere about the shape's centre that stays inside it (0 when unknown).
float InnerRadius(const btCollisionShape* shape) {
    // Takes half the shortest side of the bounding box, so a box with half extents (0.5, 0.1, 1)
    // gives 0.1. A compound is not convex and yields 0, which leaves the sweep off in
    // ApplyBodyParams.
    if (!shape || !shape->isConvex()) return 0;
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 half = (hi - lo) * 0.5f;
    return std::max(0.0f, std::min({half.x(), half.y(), half.z()}));
}

}  // namespace

namespace physics_detail {

// Names a component in log messages; a type unknown to the registry is called "component".
std::string Describe(const Component& c) {
    const TypeInfo* t = TypeRegistry::Instance().OfObject(c);
    std::string type = t ? t->name : "component";
    return type + " on '" + c.Object().Name() + "'";
}

// A part has no collision object in the world, so its body stands in for it. A collider that is
// not a part returns its own object, which is null until AddStandalone has first created it.
const btCollisionObject* ColliderRec::Owner() const {
    if (body) return body->body.get();
    return object.get();
}

}  // namespace physics_detail

// ---------------------------------------------------------------------------------------------
// Pair filter: which pairs of simulation objects may touch.

bool Physics::Impl::PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    // Runs the cheap tests first and walks the ignore lists last. It reads only the handles, so
    // their fields must be up to date before an object is added or re-added to the world.
    const SimHandle* h0 = HandleOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    const SimHandle* h1 = HandleOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    if (!h0 || !h1) return false;
    // A body without colliders is in the world with an empty shape and takes part in no pair.
    if (!h0->solid || !h1->solid) return false;
    // A body's handle names the body itself as attached, so this covers both a body against its
    // own triggers and meshes and two such followers of one body.
    if (h0->attached && h0->attached == h1->attached) return false;
    if (!impl_.Collides(h0->layer, h1->layer)) return false;
    // The two kinds of pair have different rules. A trigger pair needs a body on at least one
    // side, and a kinematic one is enough; a solid pair needs at least one dynamic side. A
    // kinematic door thus enters a trigger but makes no pair with a static wall.
    if (h0->trigger || h1->trigger) {
        if (!h0->attached && !h1->attached) return false;
    } else if (!h0->dynamic && !h1->dynamic) {
        return false;
    }
    // IgnoreCollision writes both lists, so if either side has no ignored colliders, no collider
    // pair between them can be ignored and the walk is skipped.
    if (!h0->ignores || !h1->ignores) return true;
    // Ignored pairs: every collider of one side ignores every collider of the other.
    auto each = [](const SimHandle* h, auto&& fn) {
        if (h->collider) return fn(*h->collider->collider);
        for (const ColliderRec* part : h->body->parts)
            if (!fn(*part->collider)) return false;
        return true;
    };
    // The pair is dropped only when nothing is left to collide. If a body has parts A and B and
    // only A ignores C, the pair of that body with C stays.
    bool allIgnored = each(
        h0, [&](const Collider& a) { return each(h1, [&](const Collider& b) { return Ignores(a, b); }); });
    return !allIgnored;
}

// ---------------------------------------------------------------------------------------------

Physics::Impl::Impl(World& w) : world(w) {
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    // How new pairs are found is chosen per step (see OnFixedStep).
    broadphase.m_deferedcollide = true;
    // Bullet now refreshes the bounds of active objects only during a step. Code that moves an
    // object must therefore activate it, or update its bounds itself.
    dynamics.setForceUpdateAllAabbs(false);
    dynamics.setGravity(ToBt(gravity));
    // Bit b of row a says whether layers a and b collide; at the start all of them do.
    for (uint32_t& row : layerCollides)
        row = 0xFFFFFFFFu;
}

// Joints and vehicles go first because they refer to the bodies, which must still exist while
// these are taken down.
Physics::Impl::~Impl() {
    // Components leave before the world drops its systems (and are gone by now): only the
    // simulation's own objects are let go here.
    for (auto& rec : joints)
        DropConstraint(*rec);
    for (auto& rec : vehicles)
        DropVehicle(*rec);
    for (auto& rec : colliders)
        if (rec->inWorld) dynamics.removeCollisionObject(rec->object.get());
    for (auto& rec : bodies)
        if (rec->inWorld) dynamics.removeRigidBody(rec->body.get());
}

// Scale is left out because the shapes already contain it. The rotation is normalized since Bullet
// expects unit quaternions.
btTransform Physics::Impl::ObjectPose(const SceneObject& o) const {
    return btTransform(ToBt(o.Rotation().Normalized()), ToBt(o.Position()));
}

// Bullet places a body by its centre of mass. The offset com already contains the scale and only
// needs rotating: an unrotated object at (0, 1, 0) with com (0, 0.5, 0) puts the body at (0, 1.5,
// 0). WriteBack does the reverse, so the two must change together.
btTransform Physics::Impl::BodyPose(const BodyRec& rec) const {
    const SceneObject& o = rec.rb->Object();
    Quaternion q = o.Rotation().Normalized();
    return btTransform(ToBt(q), ToBt(o.Position() + q * rec.com));
}

// Climbs from the collider's own object to the root, and the nearest body wins. Bodies that are
// not registered or are suspended are passed over, so the collider can attach to one further up.
BodyRec* Physics::Impl::FindAttached(const Collider& c) const {
    for (const SceneObject* o = &c.Object(); o; o = o->Parent()) {
        for (size_t i = 0; i < o->ComponentCount(); ++i) {
            // Rigidbody is final: comparing the type is the cast, without the cast's search.
            Component& component = o->ComponentAt(i);
            if (typeid(component) != typeid(Rigidbody)) continue;
            BodyRec* rec = Access::Rec(static_cast<Rigidbody&>(component));
            if (rec && !rec->suspended) return rec;
        }
    }
    return nullptr;
}

// Translates a Bullet object, and the child index for a compound, back to the scene's collider.
// The child index is the position in parts, as RebuildBodyShape numbers them, and matters only
// with several parts. The result is null when the object has no handle, the body has no parts or
// the index is out of range.
Collider* physics_detail::ColliderOf(const btCollisionObject* o, int child) {
    const SimHandle* h = HandleOf(o);
    if (!h) return nullptr;
    if (h->collider) return h->collider->collider;
    if (!h->body) return nullptr;
    const auto& parts = h->body->parts;
    if (parts.empty()) return nullptr;
    if (parts.size() == 1) return parts[0]->collider;
    if (child >= 0 && static_cast<size_t>(child) < parts.size())
        return parts[static_cast<size_t>(child)]->collider;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Registration.

void Physics::Impl::Register(Collider& c) {
    // The version rises even when the collider is already registered and nothing else happens.
    ++structureVersion;
    if (Access::Rec(c)) return;
    // The record lives on the heap because its handle, the pending list and the component hold its
    // raw address, which must survive growth and reordering of the colliders vector.
    auto owned = std::make_unique<ColliderRec>();
    ColliderRec& rec = *owned;
    rec.collider = &c;
    rec.index = colliders.size();
    rec.handle.collider = &rec;
    rec.pending = true;
    colliders.push_back(std::move(owned));
    pendingColliders.push_back(&rec);
    Access::Rec(c) = &rec;
}

void Physics::Impl::Unregister(Collider& c) {
    ++structureVersion;
    ColliderRec* rec = Access::Rec(c);
    if (!rec) return;
    // A collider can leave before it was ever built. Its entry must go too, or FlushPending would
    // use a freed record.
    if (rec->pending) std::erase(pendingColliders, rec);
    // Must come before the record is destroyed: a body that uses this collider's shape is rebuilt
    // without it here.
    DetachCollider(*rec);
    size_t i = rec->index;
    // The last record fills the gap, so removal does not shift the others. Its index must follow,
    // and the order of the vector is not kept.
    if (i + 1 != colliders.size()) {
        std::swap(colliders[i], colliders.back());
        colliders[i]->index = i;
    }
    colliders.pop_back();
    Access::Rec(c) = nullptr;
}

void Physics::Impl::Register(Rigidbody& r) {
    ++structureVersion;
    if (Access::Rec(r)) return;
    auto owned = std::make_unique<BodyRec>();
    BodyRec& rec = *owned;
    rec.rb = &r;
    rec.index = bodies.size();
    rec.handle.body = &rec;
    // A body counts as attached to itself, which lets PairFilter recognise its own triggers with a
    // single comparison.
    rec.handle.attached = &rec;
    // Mass and shape are placeholders; FlushPending fits the real shape once the colliders are
    // known.
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &emptyShape);
    rec.body = std::make_unique<btRigidBody>(info);
    rec.body->setUserPointer(&rec.handle);
    rec.body->setSleepingThresholds(kSleepLinear, kSleepAngular);
    rec.pending = true;
    bodies.push_back(std::move(owned));
    pendingBodies.push_back(&rec);
    Access::Rec(r) = &rec;
    // A new generation makes colliders search again for their body at the next sync, since this
    // one may now be the nearest.
    ++bodyGeneration;
    ApplyBodyParams(rec, true);
    // These are the velocities Unregister saved, so a body that is registered again goes on as it
    // was. Frozen axes are cleared from them when RebuildBodyShape applies the parameters again.
    rec.body->setLinearVelocity(ToBt(Access::StoredVelocity(r)));
    rec.body->setAngularVelocity(ToBt(Access::StoredAngularVelocity(r)));
    rec.body->setWorldTransform(BodyPose(rec));
    rec.body->setInterpolationWorldTransform(BodyPose(rec));
}

void Physics::Impl::FlushPending() {
    if (pendingBodies.empty() && pendingColliders.empty()) return;
    std::vector<BodyRec*> newBodies;
    // The queues are emptied before any work starts, so the loops below run over fixed lists.
    newBodies.swap(pendingBodies);
    std::vector<ColliderRec*> newColliders;
    newColliders.swap(pendingColliders);
    // Bodies join once their colliders are known, so each enters the simulation once.
    for (BodyRec* rec : newBodies) {
        // Cleared for all new bodies before any collider is synced, because AddBody refuses a body
        // that is still pending.
        rec->pending = false;
        rec->shapeDirty = true;
    }
    for (BodyRec* rec : newBodies) {
        // Colliders already built on its object become its shape (those on descendants follow at
        // the next step).
        SceneObject& o = rec->rb->Object();
        for (size_t i = 0; i < o.ComponentCount(); ++i)
            if (auto* c = dynamic_cast<Collider*>(&o.ComponentAt(i)))
                if (ColliderRec* cr = Access::Rec(*c); cr && !cr->pending) SyncCollider(*cr);
    }
    for (ColliderRec* rec : newColliders) {
        rec->pending = false;
        SyncCollider(*rec);
    }
    // This goes through all bodies and not just the new ones, because a new collider may have
    // joined a body that was already there.
    for (auto& rec : bodies)
        if (rec->shapeDirty && !rec->suspended) RebuildBodyShape(*rec);
}

void Physics::Impl::Unregister(Rigidbody& r) {
    ++structureVersion;
    BodyRec* rec = Access::Rec(r);
    if (!rec) return;
    if (rec->pending) std::erase(pendingBodies, rec);
    // Kept on the component, which outlives the record, for a later Register.
    Access::StoredVelocity(r) = FromBt(rec->body->getLinearVelocity());
    Access::StoredAngularVelocity(r) = FromBt(rec->body->getAngularVelocity());
    // Constraints and vehicles refer to the Bullet body, so they must go before it does.
    DropConstraintsOf(*rec);
    DropVehiclesOf(*rec);
    RemoveBody(*rec);
    rec->suspended = true;
    ++bodyGeneration;
    // Its colliders stand alone (or join a body further up) at once.
    std::vector<ColliderRec*> affected;
    // Two groups are affected: the parts of the body's shape, and the standalone triggers, meshes
    // and child colliders that follow it.
    for (auto& c : colliders)
        if (c->attached == rec || c->body == rec) affected.push_back(c.get());
    for (ColliderRec* c : affected) {
        // Parts are released by hand. DetachCollider would rebuild the shape of the departing body
        // for each of them.
        if (c->body == rec) {
            c->body = nullptr;
            c->childIndex = -1;
        }
        if (c->inWorld) RemoveStandalone(*c);
        c->attached = nullptr;
        c->dirty = true;
    }
    rec->parts.clear();
    size_t i = rec->index;
    if (i + 1 != bodies.size()) {
        std::swap(bodies[i], bodies.back());
        bodies[i]->index = i;
    }
    // The record lives until the end of this function, but it leaves the list and the component
    // before the colliders sync, so FindAttached cannot return it to them.
    std::unique_ptr<BodyRec> dying = std::move(bodies.back());
    bodies.pop_back();
    Access::Rec(r) = nullptr;
    for (ColliderRec* c : affected) {
        // A collider still in the queue is built by FlushPending instead.
        if (c->pending) continue;
        SyncCollider(*c);
        if (c->body && c->body->shapeDirty) RebuildBodyShape(*c->body);
    }
}

// ---------------------------------------------------------------------------------------------
// Colliders.

void Physics::Impl::AddStandalone(ColliderRec& rec) {
    Collider& c = *rec.collider;
    // The object is created once and used again each time the collider returns to the world.
    if (!rec.object) {
        rec.object = std::make_unique<btCollisionObject>();
        rec.object->setUserPointer(&rec.handle);
    }
    btCollisionObject& o = *rec.object;
    o.setCollisionShape(rec.shape.get());
    SimHandle& h = rec.handle;
    h.collider = &rec;
    h.body = nullptr;
    // The handle takes the applied values, the same ones SyncCollider compares with, so filter and
    // change detection agree.
    h.layer = rec.appliedLayer;
    h.trigger = rec.appliedTrigger;
    h.dynamic = false;
    h.solid = true;
    h.attached = rec.attached;
    h.single = &c;
    h.singleId = c.InstanceId();
    h.ignores = !Access::Ignored(c).empty();
    // The object may have been a trigger earlier, or turned kinematic by MoveStandalone, so these
    // three bits are cleared and chosen afresh.
    int flags = o.getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // A collider that follows a body is expected to move and is kinematic from the start; one
    // without a body starts as static.
    flags |= rec.attached ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (h.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o.setCollisionFlags(flags);
    btTransform t =
        ObjectPose(c.Object()) * btTransform(btQuaternion::getIdentity(), ToBt(rec.applied.center));
    o.setWorldTransform(t);
    o.setInterpolationWorldTransform(t);
    rec.local.setIdentity();
    o.forceActivationState(ACTIVE_TAG);
    rec.stillSteps = 0;
    dynamics.addCollisionObject(&o, kAllFilter, kAllFilter);
    rec.inWorld = true;
}

void Physics::Impl::RemoveStandalone(ColliderRec& rec) {
    if (!rec.inWorld) return;
    dynamics.removeCollisionObject(rec.object.get());
    rec.inWorld = false;
}

void Physics::Impl::MoveStandalone(ColliderRec& rec) {
    btCollisionObject& o = *rec.object;
    btTransform t = ObjectPose(rec.collider->Object()) *
                    btTransform(btQuaternion::getIdentity(), ToBt(rec.applied.center));
    o.setWorldTransform(t);
    // A moving static collider acts as a kinematic one, so that it wakes the bodies it reaches.
    int flags = o.getCollisionFlags();
    if (flags & btCollisionObject::CF_STATIC_OBJECT)
        o.setCollisionFlags((flags & ~btCollisionObject::CF_STATIC_OBJECT) |
                            btCollisionObject::CF_KINEMATIC_OBJECT);
    // Only active objects get their bounds refreshed in a step, so a sleeping collider would
    // otherwise be moved with its old bounds left behind.
    o.forceActivationState(ACTIVE_TAG);
    rec.stillSteps = 0;
    // Within a step Bullet refreshes the bounds itself. Outside of one, queries would still find
    // the collider at its old place without this.
    if (!syncForStep) dynamics.updateSingleAabb(&o);
}

void Physics::Impl::DetachCollider(ColliderRec& rec) {
    // The body is rebuilt at once, so it no longer points at this collider's shape when the caller
    // replaces or frees it. The rebuild also renumbers the remaining parts.
    if (BodyRec* body = rec.body) {
        auto& parts = body->parts;
        parts.erase(std::remove(parts.begin(), parts.end(), &rec), parts.end());
        rec.body = nullptr;
        rec.childIndex = -1;
        RebuildBodyShape(*body);
    }
    RemoveStandalone(rec);
}

// Equal primitives share one shape. The map holds weak pointers, so a shape goes away with the
// last collider using it, and an expired entry is replaced further down.
std::shared_ptr<btCollisionShape> Physics::Impl::SharedPrimitive(const ShapeParams& p) {
    const PrimitiveKey key = PrimitiveKey::Of(p);
    auto it = sharedPrimitives.find(key);
    if (it != sharedPrimitives.end())
        if (std::shared_ptr<btCollisionShape> shape = it->second.lock()) return shape;
    std::shared_ptr<btCollisionShape> shape = MakePrimitive(p);
    // Expired entries are swept only when the map has grown to the limit, which is then set from
    // the survivors: 100 left means the next sweep comes at 264 entries. The cost of sweeping is
    // thus spread over many insertions.
    if (sharedPrimitives.size() >= sweepPrimitivesAt) {
        std::erase_if(sharedPrimitives, [](const auto& entry) { return entry.second.expired(); });
        sweepPrimitivesAt = 2 * sharedPrimitives.size() + 64;
    }
    sharedPrimitives[key] = shape;
    return shape;
}

void Physics::Impl::RebuildCollider(ColliderRec& rec, BodyRec* attached, bool asPart,
                                    const ShapeParams& want) {
    Collider& c = *rec.collider;
    // Comes first so that neither a body nor the world still uses the old shape when it is
    // replaced below.
    DetachCollider(rec);
    rec.attached = attached;
    rec.applied = want;
    rec.appliedTrigger = c.isTrigger;
    rec.appliedLayer = c.Object().Layer();
    rec.dirty = false;
    std::string problem, note;
    bool ok = CheckShape(c, want, problem, note);
    if (!note.empty()) Log::Warning(Describe(c) + ": " + note);
    if (!ok) {
        rec.built = false;
        rec.shape.reset();
        rec.shapeBuilt = {};
        if (!problem.empty())
            Log::Warning(Describe(c) + ": " + problem + "; it takes no part in the simulation");
        return;
    }
    // A change of trigger, layer or body alone keeps the shape, which spares a mesh the rebuilding
    // of its tree.
    if (!rec.shape || !rec.shapeBuilt.Same(want)) {
        if (want.kind == ColliderShape::Mesh) {
            BuildMeshShape(rec, want);
        } else {
            rec.shape = SharedPrimitive(want);
            rec.meshArray.reset();  // after the mesh shape that used it
            rec.shapeBuilt = want;
        }
    }
    rec.built = true;
    // A part does not enter the world itself. It marks the body, and the rebuild follows in
    // FlushPending, SyncBody or Unregister.
    if (asPart) {
        rec.body = attached;
        attached->parts.push_back(&rec);
        attached->shapeDirty = true;
        return;
    }
    // Concerns a mesh on the same object as a non-kinematic body, and is logged once per record.
    if (c.Shape() == ColliderShape::Mesh && attached && attached->rb &&
        &attached->rb->Object() == &c.Object() && !attached->rb->isKinematic && !rec.meshOnBodyWarned) {
        rec.meshOnBodyWarned = true;
        Log::Warning(
            Describe(c) +
            ": a mesh collider is not part of a moving body's shape; it follows its object as a kinematic "
            "shape");
    }
    AddStandalone(rec);
}

void Physics::Impl::SyncCollider(ColliderRec& rec) {
    Collider& c = *rec.collider;
    // A collider being destroyed leaves the simulation at the first sync that notices, and later
    // syncs do nothing. Its record stays until Unregister.
    if (c.IsDestroying()) {
        if (!rec.suspended) {
            DetachCollider(rec);
            rec.suspended = true;
        }
        return;
    }
    const SceneObject& o = c.Object();
    const uint64_t pv = o.PoseVersion();
    const bool poseChanged = pv != rec.poseVersion;
    // The walk up the hierarchy is repeated only when its answer may differ: the collider is
    // dirty, a body has come or gone, or the pose of a collider that is not a part has changed.
    const bool recheck = rec.dirty || rec.bodyGeneration != bodyGeneration || (poseChanged && !rec.body);
    BodyRec* attached = recheck ? FindAttached(c) : rec.attached;
    rec.bodyGeneration = bodyGeneration;
    // Only a solid primitive on the body's own object joins its shape. One on a child object
    // follows the body as a separate kinematic object.
    const bool asPart =
        attached && &attached->rb->Object() == &o && !c.isTrigger && c.Shape() != ColliderShape::Mesh;
    const Vector3 scale = (poseChanged || rec.dirty) ? o.LossyScale() : rec.applied.scale;
    const ShapeParams want = WantedShape(c, scale);
    const bool changed = rec.dirty || attached != rec.attached || asPart != (rec.body != nullptr) ||
                         !want.Same(rec.applied) || c.isTrigger != rec.appliedTrigger ||
                         o.Layer() != rec.appliedLayer;
    rec.poseVersion = pv;
    if (changed) {
        RebuildCollider(rec, attached, asPart, want);
        return;
    }
    // A part moves with its body, and a collider that was not built has nothing to move.
    if (rec.body || !rec.inWorld) return;
    if (poseChanged) {
        // OnFixedStep uses this count to choose how new pairs are searched for.
        ++movedBySync;
        MoveStandalone(rec);
    } else if (rec.stillSteps < kStillStepsBeforeSleep && ++rec.stillSteps == kStillStepsBeforeSleep) {
        // Reached at the third sync in a row without a move. The counter then stays at the limit,
        // so this is not repeated until MoveStandalone or AddStandalone resets it.
        rec.object->setActivationState(ISLAND_SLEEPING);
    }
}

// Existing pairs are not filtered again by themselves. Taking the object out and putting it back
// drops them, so that PairFilter judges the new ones with current settings.
void Physics::Impl::RefreshPairs(Collider& c) {
    ColliderRec* rec = Access::Rec(c);
    if (!rec) return;
    if (rec->body) {
        // AddBody works out the ignores flag of a body from its parts, so only the standalone case
        // below sets it directly.
        if (rec->body->inWorld) {
            RemoveBody(*rec->body);
            AddBody(*rec->body);
        }
    } else if (rec->inWorld) {
        rec->handle.ignores = !Access::Ignored(c).empty();
        dynamics.removeCollisionObject(rec->object.get());
        dynamics.addCollisionObject(rec->object.get(), kAllFilter, kAllFilter);
    }
}

// ---------------------------------------------------------------------------------------------
// Bodies.

void Physics::Impl::AddBody(BodyRec& rec) {
    // A pending body waits for its colliders and a suspended one is on its way out, so callers may
    // ask without checking either.
    if (rec.inWorld || rec.suspended || rec.pending) return;
    // The handle is completed before the body joins, because adding it can already lead to
    // questions to PairFilter.
    rec.handle.dynamic = !rec.appliedKinematic;
    rec.handle.ignores = false;
    for (const ColliderRec* part : rec.parts)
        rec.handle.ignores |= !Access::Ignored(*part->collider).empty();
    rec.handle.layer = rec.rb->Object().Layer();
    dynamics.addRigidBody(rec.body.get(), kAllFilter, kAllFilter);
    // Joining the world can give the body the world's gravity, so a body that should have none is
    // set back to zero afterwards.
    if (!rec.appliedGravity || rec.appliedKinematic) rec.body->setGravity(btVector3(0, 0, 0));
    rec.body->activate(true);
    rec.inWorld = true;
}

void Physics::Impl::RemoveBody(BodyRec& rec) {
    if (!rec.inWorld) return;
    dynamics.removeRigidBody(rec.body.get());
    rec.inWorld = false;
}

void Physics::Impl::RebuildBodyShape(BodyRec& rec) {
    // The body leaves the world while shape, mass and pose change; AddBody at the end brings it
    // back with fresh pairs.
    RemoveBody(rec);
    btRigidBody& body = *rec.body;
    // The body points at the old compound until setCollisionShape below, so it is kept alive to
    // the end of this function.
    std::unique_ptr<btCompoundShape> oldCompound = std::move(rec.compound);
    const size_t n = rec.parts.size();
    // Without colliders the body keeps the empty shape: it still moves, but its handle is not
    // solid and makes no pairs.
    btCollisionShape* shape = &emptyShape;
    rec.com = Vector3::Zero();
    if (n == 1) {
        // A single collider is used directly, without a compound. The centre of mass is its
        // centre, so it needs no local offset.
        ColliderRec& part = *rec.parts[0];
        shape = part.shape.get();
        rec.com = part.applied.center;
        part.local.setIdentity();
        part.childIndex = 0;
    } else if (n > 1) {
        float total = 0;
        Vector3 weighted;
        for (ColliderRec* part : rec.parts) {
            // The floor keeps the total above zero for the division below, even for extremely
            // small parts.
            float v = std::max(Volume(part->applied), 1e-9f);
            total += v;
            weighted += part->applied.center * v;
        }
        // Parts weigh by volume as if equally dense. Volumes 1 and 3 with centres at x = 0 and x =
        // 4 give com x = 3, so the children sit at -3 and +1.
        rec.com = weighted / total;
        rec.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i) {
            ColliderRec& part = *rec.parts[i];
            btTransform t(btQuaternion::getIdentity(), ToBt(part.applied.center - rec.com));
            rec.compound->addChildShape(t, part.shape.get());
            part.local = t;
            // Children are added in the order of parts, which lets ColliderOf use a child index as
            // an index into parts.
            part.childIndex = static_cast<int>(i);
        }
        shape = rec.compound.get();
    }
    body.setCollisionShape(shape);
    rec.handle.solid = n > 0;
    rec.handle.single = n == 1 ? rec.parts[0]->collider : nullptr;
    rec.handle.singleId = n == 1 ? rec.parts[0]->collider->InstanceId() : 0;
    rec.shapeDirty = false;
    // Forced because inertia and the sweep radius depend on the shape, even when no field of the
    // component has changed.
    ApplyBodyParams(rec, true);
    // The centre of mass may have moved within the object, so the body's pose is derived again
    // from the scene. Storing the pose version keeps SyncBody from treating this as a move.
    btTransform t = BodyPose(rec);
    body.setWorldTransform(t);
    body.setInterpolationWorldTransform(t);
    rec.poseVersion = rec.rb->Object().PoseVersion();
    AddBody(rec);
}

void Physics::Impl::ApplyBodyParams(BodyRec& rec, bool force) {
    Rigidbody& r = *rec.rb;
    btRigidBody& body = *rec.body;
    // The comparison uses the authored field and not massUsed, so a bad mass that was replaced by
    // 1 is not taken for a change at every sync.
    const bool massChanged = force || !SameFloat(r.mass, rec.appliedMassField);
    const bool kinematicChanged = force || r.isKinematic != rec.appliedKinematic || !rec.paramsApplied;
    const bool gravityChanged = force || r.useGravity != rec.appliedGravity;
    if (massChanged && !SameFloat(r.mass, rec.appliedMassField)) {
        rec.appliedMassField = r.mass;
        if (std::isfinite(r.mass) && r.mass > 0) {
            // Bullet reads a mass of zero as static, so tiny masses are raised to stay dynamic.
            rec.massUsed = std::max(r.mass, 1e-7f);
        } else {
            rec.massUsed = 1;
            Log::Warning(Describe(r) + ": mass must be positive and finite; using 1");
        }
    }
    if (massChanged || kinematicChanged || gravityChanged) {
        // A body that switches between kinematic and dynamic is taken out and added again, so its
        // pairs are judged anew. A kinematic body has no pair with a static floor, but needs one
        // once it is released.
        const bool readd = kinematicChanged && rec.inWorld && r.isKinematic != rec.appliedKinematic;
        if (readd) RemoveBody(rec);
        rec.appliedKinematic = r.isKinematic;
        rec.appliedGravity = r.useGravity;
        if (rec.appliedKinematic) {
            // A zero mass marks the body static; it is kinematic instead (it moves, and sleeps when still).
            body.setMassProps(0, btVector3(0, 0, 0));
            body.setCollisionFlags((body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                   btCollisionObject::CF_KINEMATIC_OBJECT);
        } else {
            if (body.getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT) {
                // Released from kinematic: it starts at rest (the velocity derived from a teleport of
                // its transform would throw it away).
                body.setLinearVelocity(btVector3(0, 0, 0));
                body.setAngularVelocity(btVector3(0, 0, 0));
            }
            body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            btVector3 inertia(0, 0, 0);
            btCollisionShape* shape = body.getCollisionShape();
            if (shape && shape != &emptyShape)
                shape->calculateLocalInertia(rec.massUsed, inertia);
            else
                inertia = btVector3(1, 1, 1) * (0.1f * rec.massUsed);  // a solid ball of radius 0.5
            body.setMassProps(rec.massUsed, inertia);
        }
        // The world-space inertia is derived from the values just set and would otherwise still
        // belong to the old mass.
        body.updateInertiaTensor();
        // Must follow setMassProps, because Bullet stores gravity as a force computed from the
        // current mass. A change of mass alone therefore has to pass through here too.
        if (rec.appliedGravity && !rec.appliedKinematic) {
            // The flag tells Bullet's world whether it may hand its own gravity to this body.
            body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(ToBt(gravity));
        } else {
            body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(btVector3(0, 0, 0));
        }
        if (readd) AddBody(rec);
        // Covers a body that was not taken out and added again; AddBody sets the same value for
        // the others.
        rec.handle.dynamic = !rec.appliedKinematic;
    }
    // Damping depends on the step length, so a different step makes it be computed again with
    // unchanged drag.
    if (force || !SameFloat(r.drag, rec.appliedDrag) || !SameFloat(r.angularDrag, rec.appliedAngularDrag) ||
        rec.dampingStep != stepSeconds) {
        // Tied to a change of the field itself, so neither a forced call nor a new step length
        // repeats the warning.
        if (!SameFloat(r.drag, rec.appliedDrag) && !(r.drag >= 0 && std::isfinite(r.drag)))
            Log::Warning(Describe(r) + ": drag must be zero or more and finite; using 0");
        if (!SameFloat(r.angularDrag, rec.appliedAngularDrag) &&
            !(r.angularDrag >= 0 && std::isfinite(r.angularDrag)))
            Log::Warning(Describe(r) + ": angular drag must be zero or more and finite; using 0");
        rec.appliedDrag = r.drag;
        rec.appliedAngularDrag = r.angularDrag;
        rec.dampingStep = stepSeconds;
        const float linear = std::isfinite(r.drag) ? DampingFor(r.drag, stepSeconds) : 0.0f;
        const float angular = std::isfinite(r.angularDrag) ? DampingFor(r.angularDrag, stepSeconds) : 0.0f;
        body.setDamping(linear, angular);
    }
    if (force || r.collisionDetection != rec.appliedDetection || !rec.paramsApplied) {
        rec.appliedDetection = r.collisionDetection;
        float motion = 0, sweep = 0;
        if (r.collisionDetection == CollisionDetectionMode::Continuous) {
            // The sweep is a sphere inside the shape; moving further than that in one step is
            // when a discrete step could miss a thin collider.
            const float inner = InnerRadius(body.getCollisionShape());
            // A sphere of radius 0.5 is swept once it moves more than 0.5 in a step, using a
            // sphere of radius 0.45. In the other modes both values stay 0, which turns the sweep
            // off.
            motion = inner;
            sweep = inner * 0.9f;
        }
        body.setCcdMotionThreshold(motion);
        body.setCcdSweptSphereRadius(sweep);
    }
    if (force || r.constraints != rec.appliedConstraints || !rec.paramsApplied) {
        rec.appliedConstraints = r.constraints;
        auto free = [&](RigidbodyConstraints f) { return HasFlag(r.constraints, f) ? 0.0f : 1.0f; };
        btVector3 linear(free(RigidbodyConstraints::FreezePositionX),
                         free(RigidbodyConstraints::FreezePositionY),
                         free(RigidbodyConstraints::FreezePositionZ));
        btVector3 angular(free(RigidbodyConstraints::FreezeRotationX),
                          free(RigidbodyConstraints::FreezeRotationY),
                          free(RigidbodyConstraints::FreezeRotationZ));
        body.setLinearFactor(linear);
        body.setAngularFactor(angular);
        // The factors affect only later forces and impulses, so speed already present on a frozen
        // axis is removed here.
        body.setLinearVelocity(body.getLinearVelocity() * linear);
        body.setAngularVelocity(body.getAngularVelocity() * angular);
    }
    rec.paramsApplied = true;
}

void Physics::Impl::SyncBody(BodyRec& rec) {
    if (rec.pending) return;
    Rigidbody& r = *rec.rb;
    if (r.IsDestroying()) {
        if (!rec.suspended) {
            RemoveBody(rec);
            rec.suspended = true;
        }
        return;
    }
    // The shape comes before the parameters, because mass and sweep settings are computed from it.
    if (rec.shapeDirty) RebuildBodyShape(rec);
    ApplyBodyParams(rec, false);
    SceneObject& o = r.Object();
    // Adding the body again copies the new layer into its handle and lets the filter judge its
    // pairs under it.
    if (rec.inWorld && o.Layer() != rec.handle.layer) {
        RemoveBody(rec);
        AddBody(rec);
    }
    btRigidBody& body = *rec.body;
    // A different version means the scene moved the object, since the simulation stores the
    // version after its own writes.
    if (o.PoseVersion() != rec.poseVersion) {
        ++movedBySync;
        btTransform t = BodyPose(rec);
        body.setWorldTransform(t);
        // A kinematic body keeps its previous pose as the start of the motion, so that it gets
        // the velocity of the move; a dynamic one is teleported.
        if (!rec.appliedKinematic) body.setInterpolationWorldTransform(t);
        body.activate(true);
        if (rec.inWorld && !syncForStep) dynamics.updateSingleAabb(&body);
        rec.poseVersion = o.PoseVersion();
    }
    // A requested move is applied after any move by the scene and so wins over it. The half that
    // was not requested comes from the object's current pose, and the request is used up here.
    if (rec.hasMovePosition || rec.hasMoveRotation) {
        Vector3 p = rec.hasMovePosition ? rec.movePosition : o.Position();
        Quaternion q = rec.hasMoveRotation ? rec.moveRotation : o.Rotation();
        rec.hasMovePosition = rec.hasMoveRotation = false;
        o.SetPositionAndRotation(p, q);
        btTransform t = BodyPose(rec);
        body.setWorldTransform(t);
        if (!rec.appliedKinematic) body.setInterpolationWorldTransform(t);
        body.activate(true);
        if (rec.inWorld && !syncForStep) dynamics.updateSingleAabb(&body);
        // Read after the write above, so this move is not seen as a change by the scene at the
        // next sync. The parts get the same version for the same reason.
        rec.poseVersion = o.PoseVersion();
        for (ColliderRec* part : rec.parts)
            part->poseVersion = rec.poseVersion;
    }
    // WriteBack uses it to recognise a body that was moving before the step and fell asleep during
    // it.
    rec.preStepVelocity = body.getLinearVelocity();
}

void Physics::Impl::Sync() {
    FlushPending();
    // Colliders go before bodies: syncing one can join or leave a body and mark its shape, which
    // SyncBody then rebuilds in the same pass.
    for (size_t i = 0; i < colliders.size(); ++i) {
        ColliderRec& rec = *colliders[i];
        SyncCollider(rec);
        // Parts report through the handle of their body, so only standalone colliders are looked
        // at here.
        if (rec.body || !rec.inWorld) continue;
        const SceneObject& o = rec.collider->Object();
        // A collider on another object than its body also counts as listened to when the body's
        // object has listeners.
        rec.handle.listening =
            FindListeners(o, rec.handle) ||
            (rec.attached && &rec.attached->rb->Object() != &o && HasListeners(rec.attached->rb->Object()));
        rec.object->setUserIndex2(rec.handle.listening ? 1 : 0);
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        BodyRec& rec = *bodies[i];
        SyncBody(rec);
        rec.handle.listening = FindListeners(rec.rb->Object(), rec.handle);
        rec.body->setUserIndex2(rec.handle.listening ? 1 : 0);
    }
    SyncJoints();
    SyncVehicles();
}

void Physics::Impl::WriteBack(BodyRec& rec) {
    btRigidBody& body = *rec.body;
    SceneObject& o = rec.rb->Object();
    const btTransform& t = body.getWorldTransform();
    // A pose that is not finite must not reach the scene. The body goes back to the object's last
    // pose with its velocities and forces cleared, and the scene is left untouched.
    if (!IsFinite(t) || !IsFinite(body.getLinearVelocity()) || !IsFinite(body.getAngularVelocity())) {
        Log::Error(Describe(*rec.rb) +
                   ": the simulation produced a non-finite pose; the body was put back and stopped");
        btTransform back = BodyPose(rec);
        body.setWorldTransform(back);
        body.setInterpolationWorldTransform(back);
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.clearForces();
        return;
    }
    Quaternion q = FromBt(t.getRotation());
    // Reverses BodyPose: an unrotated body at (0, 1.5, 0) with com (0, 0.5, 0) belongs to an
    // object at (0, 1, 0).
    Vector3 origin = FromBt(t.getOrigin()) - q * rec.com;
    SetWorldPose(rec, origin, q);
    // Child bodies written later in this step read these values through SetWorldPose; the step
    // number shows whether they are current.
    rec.writtenStep = stepCount;
    rec.writtenPosition = origin;
    rec.writtenRotation = q;
    rec.poseVersion = o.PoseVersion();
    for (ColliderRec* part : rec.parts)
        part->poseVersion = rec.poseVersion;
}

void Physics::Impl::SetWorldPose(BodyRec& rec, const Vector3& position, const Quaternion& rotation) {
    SceneObject& o = rec.rb->Object();
    SceneObject* parent = o.Parent();
    // Under unscaled parents the local pose follows from the parent's world pose alone, which a
    // parent body written earlier in this step has at hand (a ragdoll's bones): no hierarchy walk
    // and no matrix inverse per bone.
    if (!parent || !rec.unscaledAncestors) {
        o.SetPositionAndRotation(position, rotation);
        return;
    }
    // The parent's record is cached. The generation changes whenever a body comes or goes, so a
    // pointer to a freed record is not used.
    if (rec.parentObject != parent || rec.parentBodyGeneration != bodyGeneration) {
        rec.parentObject = parent;
        rec.parentBodyGeneration = bodyGeneration;
        const Rigidbody* parentBody = parent->GetComponent<Rigidbody>();
        rec.parentBody = parentBody ? Access::Rec(*parentBody) : nullptr;
    }
    Vector3 parentPosition;
    Quaternion parentRotation;
    // The stamp matches only if the parent was written earlier in this step. A sleeping, kinematic
    // or put back parent is read from the scene instead.
    if (rec.parentBody && rec.parentBody->writtenStep == stepCount) {
        parentPosition = rec.parentBody->writtenPosition;
        parentRotation = rec.parentBody->writtenRotation;
    } else {
        parentPosition = parent->Position();
        parentRotation = parent->Rotation();
    }
    // With an unrotated parent at (1, 0, 0), a world position of (3, 0, 0) becomes (2, 0, 0)
    // locally. A parent scale of 2 would call for (1, 0, 0), which is why scaled ancestors take
    // the general path above.
    const Quaternion inverse = Quaternion::Inverse(parentRotation);
    o.SetLocalPosition(inverse * (position - parentPosition));
    o.SetLocalRotation(inverse * rotation);
}

void Physics::Impl::WriteBack() {
    // Raised before any body is written, so stamps left by the previous step no longer match.
    ++stepCount;
    nestedScratch.clear();
    for (auto& owned : bodies) {
        BodyRec& rec = *owned;
        // A kinematic body is led by the scene, so its pose is not written back.
        if (!rec.inWorld || rec.appliedKinematic) continue;
        // A body that fell asleep in this step still moved in it.
        if (!rec.body->isActive() && rec.preStepVelocity.isZero()) continue;
        // Bodies at the root depend on no parent and are written at once; the others wait until
        // they can be ordered by depth.
        if (rec.rb->Object().Parent()) {
            nestedScratch.push_back(&rec);
            continue;
        }
        WriteBack(rec);
    }
    if (nestedScratch.empty()) return;
    // Parents first, so that writing a parent does not move a child already written.
    for (BodyRec* rec : nestedScratch) {
        rec->depth = 0;
        rec->unscaledAncestors = true;
        for (const SceneObject* p = rec->rb->Object().Parent(); p; p = p->Parent()) {
            ++rec->depth;
            // A single ancestor with a scale other than exactly 1 sends the body through the
            // general world pose path.
            const Vector3 s = p->LocalScale();
            rec->unscaledAncestors = rec->unscaledAncestors && s.x == 1 && s.y == 1 && s.z == 1;
        }
    }
    std::stable_sort(nestedScratch.begin(), nestedScratch.end(),
                     [](const BodyRec* a, const BodyRec* b) { return a->depth < b->depth; });
    for (BodyRec* rec : nestedScratch)
        WriteBack(*rec);
}

// ---------------------------------------------------------------------------------------------
// The public face.

Physics::Physics(World& world) : impl_(std::make_unique<Impl>(world)) {}
Physics::~Physics() = default;

Vector3 Physics::Gravity() const {
    return impl_->gravity;
}

void Physics::SetGravity(const Vector3& g) {
    if (!g.IsFinite()) {
        Log::Error("Physics: ignored a non-finite gravity");
        return;
    }
    impl_->gravity = g;
    impl_->dynamics.setGravity(ToBt(g));
    // Bullet's world skips sleeping bodies when its gravity changes, and bodies outside it are not
    // reached at all, so each record is handled here. Waking them lets resting bodies respond.
    for (auto& rec : impl_->bodies) {
        if (rec->appliedGravity && !rec->appliedKinematic) rec->body->setGravity(ToBt(g));
        rec->body->activate(true);
    }
}

bool Physics::QueriesHitTriggers() const {
    return impl_->queriesHitTriggers;
}
void Physics::SetQueriesHitTriggers(bool hit) {
    impl_->queriesHitTriggers = hit;
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Log::Error("Physics: IgnoreLayerCollision takes layers 0 to 31, not " + std::to_string(a) + " and " +
                   std::to_string(b));
        return;
    }
    // Leaves early when nothing changes, because the refresh below takes everything out of the
    // world and adds it again.
    if (GetIgnoreLayerCollision(a, b) == ignore) return;
    if (ignore) {
        // The table is kept symmetric: ignoring layers 2 and 5 clears bit 5 in row 2 and bit 2 in
        // row 5, so the order of the arguments does not matter.
        impl_->layerCollides[a] &= ~(1u << b);
        impl_->layerCollides[b] &= ~(1u << a);
    } else {
        impl_->layerCollides[a] |= 1u << b;
        impl_->layerCollides[b] |= 1u << a;
    }
    // Standalone colliders and bodies are added again so that pairs already found follow the
    // changed table.
    for (auto& rec : impl_->colliders)
        if (rec->inWorld) impl_->RefreshPairs(*rec->collider);
    for (auto& rec : impl_->bodies)
        if (rec->inWorld) {
            impl_->RemoveBody(*rec);
            impl_->AddBody(*rec);
        }
}

bool Physics::GetIgnoreLayerCollision(int a, int b) const {
    // A layer out of range is answered as not ignored, without an error.
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return !impl_->Collides(a, b);
}

void Physics::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    if (&a == &b) return;
    // Each collider lists the instance ids of the others it ignores. Both lists are written, which
    // PairFilter relies on, and the search prevents duplicates.
    auto set = [ignore](Collider& self, const Collider& other) {
        auto& list = Access::Ignored(self);
        auto it = std::find(list.begin(), list.end(), other.InstanceId());
        if (ignore && it == list.end()) list.push_back(other.InstanceId());
        if (!ignore && it != list.end()) list.erase(it);
    };
    if (Ignores(a, b) == ignore) return;
    set(a, b);
    set(b, a);
    // Both sides are refreshed, because each handle has its own ignores flag to update.
    impl_->RefreshPairs(a);
    impl_->RefreshPairs(b);
}

bool Physics::GetIgnoreCollision(const Collider& a, const Collider& b) const {
    return Ignores(a, b);
}

void Physics::SyncTransforms() {
    // Outside a step syncForStep is false, so moved objects get their new bounds at once instead
    // of at the next step.
    impl_->Sync();
}

// Counts bodies in the world, including those without colliders, but not pending or suspended
// ones.
int Physics::BodyCount() const {
    int n = 0;
    for (auto& rec : impl_->bodies)
        n += rec->inWorld ? 1 : 0;
    return n;
}

int Physics::ColliderCount() const {
    int n = 0;
    for (auto& rec : impl_->colliders)
        n += rec->collider->IsSimulated() ? 1 : 0;
    return n;
}

void Physics::OnFixedStep(float dt) {
    Impl& impl = *impl_;
    // A step started from a callback would change records and pairs while RaiseEvents is still
    // working with them.
    if (impl.dispatching) {
        Log::Error("Physics: a step was asked for from inside a contact or trigger callback; ignored");
        return;
    }
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(dt > 0) || !std::isfinite(dt)) {
        Log::Error("Physics: ignored a step of " + std::to_string(dt) + " seconds");
        return;
    }
    // Set before the sync, which computes damping from it.
    impl.stepSeconds = dt;
    impl.syncForStep = true;
    impl.movedBySync = 0;
    impl.Sync();
    impl.syncForStep = false;
    // When the scene moved many objects itself (animated bones and hit boxes, crowds), new pairs
    // are found once in the step, tree against tree, instead of a tree query for each of them;
    // otherwise only the bodies that left their bounds look for new pairs, and the pairs of
    // bodies at rest are not found again every step.
    impl.broadphase.m_deferedcollide = impl.movedBySync >= kMovedForTreeAgainstTree;
    // The step is given explicitly: exactly one internal step of `dt`, no interpolation.
    impl.dynamics.stepSimulation(dt, 1, dt);
    // Poses are written before events are raised, so callbacks find the scene as it is after the
    // step.
    impl.WriteBack();
    impl.AfterStepVehicles();
    impl.CollectPairs();
    impl.RaiseEvents();
}

}  // namespace ironpaw

namespace ironpaw {
// The names are listed by hand, so a value added to the enum needs an entry here to be known to
// reflection.
IRONPAW_REFLECT_ENUM(QueryTriggerInteraction, "ironpaw.QueryTriggerInteraction",
                     {{"UseGlobal", QueryTriggerInteraction::UseGlobal},
                      {"Ignore", QueryTriggerInteraction::Ignore},
                      {"Collide", QueryTriggerInteraction::Collide}});
}  // namespace ironpaw
