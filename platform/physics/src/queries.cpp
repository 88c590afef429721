// Ray casts, sphere sweeps and sphere overlaps.

#include <algorithm>
#include <cmath>

#include "internal.h"
#include "runtime/log.h"

namespace ironpaw {

using namespace physics_detail;

namespace {

/// Hits this close beyond the query's length still count, so that a surface exactly at the
/// reach is found despite rounding.
float Tolerance(float maxDistance) {
    // The margin is relative for long queries and has a floor for short ones: a reach of 10 gives
    // 1e-4, while 0.5 still gives 1e-5. An infinite reach gives an infinite margin, so a limit
    // built from it rejects no distance.
    return 1e-5f * std::max(1.0f, maxDistance);
}

// Decides which simulation objects a query may report. The ray, sweep and overlap paths share it,
// so a change here changes what they find alike. The callbacks keep it by reference, so it has to
// outlive the Bullet call it is passed to.
struct QueryFilter {
    uint32_t mask;
    bool triggers;
    bool Accept(const SimHandle* h) const {
        // Objects without a handle, or whose handle is not solid, are passed over before the
        // fields below are read.
        if (!h || !h->solid) return false;
        // The layer selects one bit of the mask: layer 3 tests bit value 8. The & 31 keeps the
        // shift within the 32 bits of the mask, where a larger shift would be undefined.
        if (!(mask & (1u << (h->layer & 31)))) return false;
        if (h->trigger && !triggers) return false;
        // A handle either names one collider or, when that is null, stands for a body made of
        // several parts. What is tested for destruction follows from that: the collider itself, or
        // the rigidbody of the whole compound.
        if (h->collider) return !h->collider->collider->IsDestroying();
        return !h->body->rb->IsDestroying();
    }
    bool Accept(const btBroadphaseProxy* p) const {
        return Accept(HandleOf(static_cast<const btCollisionObject*>(p->m_clientObject)));
    }
};

/// The child index (compound bodies) or triangle (meshes) a hit reports.
int ShapeIndex(const btCollisionWorld::LocalShapeInfo* info) {
    // Bullet passes no shape info for some shapes, so -1 stands for "no index".
    return info ? info->m_triangleIndex : -1;
}

// The index means a triangle only when the object is a single mesh collider. For a compound body
// the same number is a child index, so it must not leak into the hit and -1 is returned.
int TriangleOf(const btCollisionObject* o, int index) {
    const SimHandle* h = HandleOf(o);
    if (h && h->collider && h->collider->collider->Shape() == ColliderShape::Mesh) return index;
    return -1;
}

// Builds the hit that callers receive. Distance is in world units along the unit direction, not a
// fraction of the cast, and triangle is -1 where no mesh triangle applies.
RaycastHit MakeHit(Collider& c, const Vector3& point, const Vector3& normal, float distance, int triangle) {
    RaycastHit hit;
    hit.point = point;
    hit.normal = normal;
    hit.distance = distance;
    hit.collider = Ref<Collider>(c);
    hit.rigidbody = Ref<Rigidbody>(c.AttachedRigidbody());
    hit.triangleIndex = triangle;
    return hit;
}

// Nearest first. Equal distances are ordered by instance id, so the result does not depend on the
// order in which the broadphase happened to visit the objects. Raycast relies on this order when
// it takes the front element.
void SortHits(std::vector<RaycastHit>& hits) {
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.collider->InstanceId() < b.collider->InstanceId();
    });
}

/// Keeps the first hit of each collider.
struct HitSet {
    // Refers to the caller's vector, so offered hits land directly in the query's result list.
    std::vector<RaycastHit>& hits;
    void Offer(Collider& c, const Vector3& point, const Vector3& normal, float distance, int triangle) {
        // A mesh can report several triangles of one collider, in no particular order of distance.
        // A nearer one replaces the stored hit in place and a farther one is dropped, so the list
        // holds at most one entry per collider.
        for (RaycastHit& h : hits) {
            if (h.collider.Get() != &c) continue;
            if (distance < h.distance) h = MakeHit(c, point, normal, distance, triangle);
            return;
        }
        hits.push_back(MakeHit(c, point, normal, distance, triangle));
    }
};

/// Exact ray test against a box, sphere or capsule: the entry distance along the unit direction
/// and the outward normal. A ray that starts inside (or on) the shape does not hit it.
bool RayPrimitive(const ColliderRec& rec, const btVector3& from, const btVector3& dir, float& t,
                  btVector3& normal) {
    // The test runs in the shape's own frame, where the box is axis-aligned and the capsule lies
    // along one axis. The transform is treated as rigid (the transpose serves as the inverse
    // rotation), so lengths are kept and the t found here is also the world distance.
    const btTransform world = rec.Owner()->getWorldTransform() * rec.local;
    const btMatrix3x3& basis = world.getBasis();
    const btVector3 o = world.invXform(from);
    const btVector3 d = basis.transpose() * dir;
    // Solves |oc + dd * t| = r for the smaller root; dd must have unit length, which removes the
    // quadratic's leading factor. Starting 5 away from a sphere of radius 1 and heading at its
    // center: b = -5, c = 24, disc = 1, so tt = 4. Heading away, b = 5 gives tt = -6, and the
    // negative root is a miss.
    auto sphere = [](const btVector3& oc, const btVector3& dd, float r, float& tt) {
        const float b = oc.dot(dd);
        const float c = oc.dot(oc) - r * r;
        if (c <= 0) return false;  // inside or on it
        const float disc = b * b - c;
        if (disc < 0) return false;
        tt = -b - std::sqrt(disc);
        return tt >= 0;
    };
    switch (rec.shapeBuilt.kind) {
        case ColliderShape::Sphere: {
            if (!sphere(o, d, rec.shapeBuilt.radius, t)) return false;
            // The local hit point divided by the radius is already a unit vector; the basis turns
            // it back to world space.
            normal = basis * ((o + d * t) / rec.shapeBuilt.radius);
            return true;
        }
        case ColliderShape::Box: {
            // The extents with margin are the full size of the box; the ones without it would
            // place the faces too far in.
            const btVector3 h = static_cast<const btBoxShape&>(*rec.shape).getHalfExtentsWithMargin();
            if (std::fabs(o.x()) <= h.x() && std::fabs(o.y()) <= h.y() && std::fabs(o.z()) <= h.z())
                return false;
            // Slab method: tmin is the latest entry and tmax the earliest exit over the three axis
            // pairs of faces. For half extent 1, o.x = -5 and d.x = 1, the x slab is entered at 4
            // and left at 6, so the entry face is the one at -x.
            float tmin = -std::numeric_limits<float>::infinity(),
                  tmax = std::numeric_limits<float>::infinity();
            int axis = -1;
            float side = 0;
            for (int i = 0; i < 3; ++i) {
                // A ray parallel to these two faces cannot cross them. It misses if it runs
                // outside the slab; otherwise this axis sets no limit, and dividing by d[i] is
                // avoided.
                if (std::fabs(d[i]) < 1e-12f) {
                    if (std::fabs(o[i]) > h[i]) return false;
                    continue;
                }
                float t1 = (-h[i] - o[i]) / d[i];
                float t2 = (h[i] - o[i]) / d[i];
                if (t1 > t2) std::swap(t1, t2);
                // The axis entered last is the face that is really hit. Strict comparison keeps
                // the lower axis when a ray meets an edge exactly, so the normal points along one
                // axis there too.
                if (t1 > tmin) {
                    tmin = t1;
                    axis = i;
                    // The outward normal opposes the travel along this axis: moving towards +x
                    // enters through the -x face.
                    side = d[i] > 0 ? -1.0f : 1.0f;
                }
                tmax = std::min(tmax, t2);
                // One slab is left before another is entered, so the ray passes beside the box.
                if (tmin > tmax) return false;
            }
            // No axis is set when the direction is practically zero in all three components. A
            // negative tmin means the entry lies behind the start.
            if (axis < 0 || tmin < 0) return false;
            t = tmin;
            btVector3 n(0, 0, 0);
            n[axis] = side;
            normal = basis * n;
            return true;
        }
        case ColliderShape::Capsule: {
            const int a = rec.shapeBuilt.axis;
            const float hc = rec.shapeBuilt.halfCylinder;
            const float r = rec.shapeBuilt.radius;
            btVector3 e(0, 0, 0);
            e[a] = 1;
            // The point on the capsule's inner segment nearest to the start, measured along its
            // axis. The start is inside the capsule exactly when it lies within r of that point.
            const float oa = std::clamp(o[a], -hc, hc);
            if ((o - e * oa).length2() <= r * r) return false;  // starts inside
            bool found = false;
            float best = std::numeric_limits<float>::infinity();
            btVector3 bestNormal;
            // The cylinder part.
            const btVector3 op = o - e * o[a];
            // Removing the axis component from origin and direction leaves a circle test in the
            // plane across the capsule. dp is generally shorter than 1, so the quadratic keeps its
            // factor qa, yet tc is still a distance along the full direction d.
            const btVector3 dp = d - e * d[a];
            const float qa = dp.dot(dp);
            // A ray parallel to the axis never crosses the side wall; only the caps can be hit.
            if (qa > 1e-12f) {
                const float qb = op.dot(dp);
                const float qc = op.dot(op) - r * r;
                const float disc = qb * qb - qa * qc;
                if (disc >= 0) {
                    const float tc = (-qb - std::sqrt(disc)) / qa;
                    const float along = o[a] + d[a] * tc;
                    // The side wall is an endless cylinder so far. A hit beyond hc lies past the
                    // end of the straight part and is left to the caps.
                    if (tc >= 0 && std::fabs(along) <= hc) {
                        found = true;
                        best = tc;
                        bestNormal = (op + dp * tc) / r;
                    }
                }
            }
            // The caps.
            for (float sign : {-1.0f, 1.0f}) {
                // Each cap is tested as a whole sphere centered at an end of the segment.
                const btVector3 cap = e * (sign * hc);
                float tc;
                // The strict improvement also drops the second cap when hc is 0 and both spheres
                // coincide.
                if (!sphere(o - cap, d, r, tc) || tc >= best) continue;
                const btVector3 p = o + d * tc;
                // Take hc = 1, r = 0.5 and a ray coming down the axis from 5. The lower sphere is
                // entered at -0.5, above its center at -1, which is inside the capsule, so that
                // hit is dropped. The upper sphere is entered at 1.5, giving the right distance of
                // 3.5.
                if (sign * (p[a] - cap[a]) < 0 && hc > 0) continue;  // that part belongs to the cylinder
                found = true;
                best = tc;
                bestNormal = (p - cap) / r;
            }
            if (!found) return false;
            t = best;
            normal = basis * bestNormal;
            return true;
        }
        case ColliderShape::Mesh:
            return false;
    }
    return false;
}

/// Ray query: primitives are tested exactly here as the broadphase finds them; meshes go to the
/// simulation's triangle ray test. Keeps the first hit of every collider.
struct RayCollector : btCollisionWorld::RayResultCallback {
    // f and d are the start and unit direction of the same segment given to rayTest, and len its
    // length. They must agree, because mesh hits arrive as fractions of that segment and are
    // scaled back with len.
    RayCollector(const btVector3& f, const btVector3& d, float len, const QueryFilter& flt,
                 std::vector<RaycastHit>& out)
        : from(f), dir(d), length(len), filter(flt), set{out} {}
    // This does more than filter: primitives are measured here and their hits stored, then false
    // is returned so that Bullet does not run its own ray test on them. Returning true hands the
    // object to Bullet, which answers through addSingleResult.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const SimHandle* h = HandleOf(object);
        if (!filter.Accept(h)) return false;
        if (h->collider && h->collider->shapeBuilt.kind == ColliderShape::Mesh) return true;
        auto test = [&](const ColliderRec& rec) {
            float t;
            btVector3 n;
            // length already contains the tolerance added by CastLength, so a surface exactly at
            // the reach passes.
            if (!RayPrimitive(rec, from, dir, t, n) || t > length) return;
            set.Offer(*rec.collider, FromBt(from + dir * t), FromBt(n.normalized()), t, -1);
        };
        if (h->collider)
            test(*h->collider);
        else
            for (const ColliderRec* part : h->body->parts)
                test(*part);
        // For a compound body too, the parts have been tested one by one above, so Bullet has
        // nothing left to do with it.
        return false;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        const int index = ShapeIndex(r.m_localShapeInfo);
        Collider* c = ColliderOf(r.m_collisionObject, index);
        // A hit that maps to no collider is ignored; returning the unchanged fraction leaves the
        // rest of the query unaffected.
        if (!c) return m_closestHitFraction;
        // Bullet may deliver the normal in the object's frame, in which case it is rotated to
        // world space first.
        btVector3 normal = normalInWorld
                               ? r.m_hitNormalLocal
                               : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        const float t = r.m_hitFraction * length;
        set.Offer(*c, FromBt(from + dir * t), FromBt(normal.normalized()), t,
                  TriangleOf(r.m_collisionObject, index));
        // Not shrinking the closest fraction keeps every hit coming.
        return m_closestHitFraction;
    }
    btVector3 from, dir;
    float length;
    const QueryFilter& filter;
    // Mutable because needsCollision is const in Bullet's interface but records hits.
    mutable HitSet set;
};

// Gathers the hits of a sphere sweep, either the nearest one or the nearest per collider. The
// colliders in the skip list are left out, and len must be the length of the swept segment, since
// distances are computed as fraction times len.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    SweepCallback(const QueryFilter& f, const std::vector<Collider*>& skip, bool all, float len)
        : filter(f), overlapping(skip), collectAll(all), length(len) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accept(proxy); }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        const int index = ShapeIndex(r.m_localShapeInfo);
        Collider* c = ColliderOf(r.m_hitCollisionObject, index);
        if (!c) return m_closestHitFraction;
        if (std::find(overlapping.begin(), overlapping.end(), c) != overlapping.end())
            return m_closestHitFraction;
        btVector3 normal = normalInWorld
                               ? r.m_hitNormalLocal
                               : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        RaycastHit hit = MakeHit(*c, FromBt(r.m_hitPointLocal), FromBt(normal.normalized()),
                                 r.m_hitFraction * length, TriangleOf(r.m_hitCollisionObject, index));
        // Collecting does not shrink the closest fraction, so an early near hit does not hide
        // colliders farther along the sweep. Repeated hits on one collider are reduced to the
        // nearest.
        if (collectAll) {
            for (RaycastHit& h : hits) {
                if (h.collider.Get() != c) continue;
                if (hit.distance < h.distance) h = hit;
                return m_closestHitFraction;
            }
            hits.push_back(hit);
            return m_closestHitFraction;
        }
        if (hits.empty())
            hits.push_back(hit);
        else if (hit.distance < hits[0].distance)
            hits[0] = hit;
        // In nearest mode the sweep is cut to the hit just found, which lets Bullet skip whatever
        // lies beyond it. hits therefore holds at most one entry.
        m_closestHitFraction = r.m_hitFraction;
        return r.m_hitFraction;
    }
    const QueryFilter& filter;
    const std::vector<Collider*>& overlapping;
    bool collectAll;
    float length;
    std::vector<RaycastHit> hits;
};

// Gathers the objects whose broadphase box touches the queried box. These are candidates only:
// neither the filter nor the true shape has been consulted. It appends, so the target has to be
// cleared beforehand.
struct AabbCollector : btBroadphaseAabbCallback {
    explicit AabbCollector(std::vector<const btCollisionObject*>& o) : out(o) {}
    bool process(const btBroadphaseProxy* proxy) override {
        out.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        // True asks the broadphase to go on with the next object.
        return true;
    }
    std::vector<const btCollisionObject*>& out;
};

// Reduces a contact test to yes or no. found is not reset, so a new instance is needed for each
// test.
struct AnyPenetration : btCollisionWorld::ContactResultCallback {
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        // Contact points can be reported while the shapes are still slightly apart, with a
        // positive distance. Those do not count; touching at exactly 0 does.
        if (cp.getDistance() <= 0) found = true;
        return 0;
    }
    bool found = false;
};

float DistanceToSegment(const btVector3& p, const btVector3& a, const btVector3& b) {
    btVector3 ab = b - a;
    float len2 = ab.length2();
    // Projects p on the line and clamps to the ends. For a segment from 0 to 2 on x and p at x =
    // 5, the ratio 10 / 4 = 2.5 becomes 1, and the distance is 3. A segment without length uses a,
    // which avoids dividing by zero.
    float t = len2 > 0 ? std::clamp((p - a).dot(ab) / len2, 0.0f, 1.0f) : 0.0f;
    return (p - (a + ab * t)).length();
}

// Shared argument check of the casts. On success unit receives the normalized direction; on
// failure the reason is logged under the given name and unit is left as it was.
bool CheckQuery(const char* name, const Vector3& origin, const Vector3& direction, float maxDistance,
                float radius, Vector3& unit) {
    // An infinite maxDistance is allowed, hence the test for NaN alone; CastLength later cuts it
    // to a finite length. The radius has to be finite because it sizes a real shape.
    if (!origin.IsFinite() || !direction.IsFinite() || std::isnan(maxDistance) || !std::isfinite(radius)) {
        Log::Error(std::string("Physics: ") + name + " ignored a non-finite argument");
        return false;
    }
    const float len = direction.Magnitude();
    if (!(len > 1e-12f)) {
        Log::Error(std::string("Physics: ") + name + " needs a direction that is not zero");
        return false;
    }
    if (maxDistance < 0 || radius < 0) {
        Log::Error(std::string("Physics: ") + name + " needs a distance and radius of zero or more");
        return false;
    }
    unit = direction / len;
    return true;
}

}  // namespace

// Cuts the cast to the part that can meet anything, by clipping it against the bounds of the
// broadphase. This turns an unlimited reach into the finite end point that Bullet needs. False
// means nothing can be hit, and length may then be unset. pad is the sphere radius: a sphere
// touches the bounds while its center is still that far outside.
bool Physics::Impl::CastLength(const btVector3& from, const btVector3& dir, float maxDistance, float pad,
                               float& length) const {
    btVector3 lo, hi;
    broadphase.getBroadphaseAabb(lo, hi);
    lo -= btVector3(pad, pad, pad);
    hi += btVector3(pad, pad, pad);
    if (colliders.empty() && bodies.empty()) return false;
    // Starting t0 at 0 rules out bounds that lie entirely behind the start, since their exit t1 is
    // negative.
    float t0 = 0, t1 = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(dir[i]) < 1e-12f) {
            if (from[i] < lo[i] || from[i] > hi[i]) return false;
            continue;
        }
        float a = (lo[i] - from[i]) / dir[i];
        float b = (hi[i] - from[i]) / dir[i];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    if (t1 < t0) return false;
    // The small extra on t1 keeps a surface on the far edge of the bounds within reach. From x =
    // -10 towards bounds of -5 to 5, an infinite reach becomes 15.01, while a reach of 10 stays
    // shorter at 10.0001.
    length = std::min(maxDistance + Tolerance(maxDistance), t1 + 0.01f);
    return length > 0;
}

// Finds candidates by bounding box, then measures the sphere against each real shape; touching
// counts as overlap. Callers check the radius and flush pending changes first, as neither happens
// here. The candidate list is a shared member, so this must not be entered again while it runs.
void Physics::Impl::Overlap(const Vector3& center, float radius, uint32_t mask, bool triggers,
                            std::vector<Collider*>& out) {
    out.clear();
    const QueryFilter filter{mask, triggers};
    const btVector3 c = ToBt(center);
    const btVector3 r(radius, radius, radius);
    scratchObjects.clear();
    AabbCollector collect(scratchObjects);
    broadphase.aabbTest(c - r, c + r, collect);
    auto test = [&](const ColliderRec& rec) {
        const btTransform world = rec.Owner()->getWorldTransform() * rec.local;
        switch (rec.shapeBuilt.kind) {
            case ColliderShape::Sphere:
                return (c - world.getOrigin()).length() <= radius + rec.shapeBuilt.radius;
            case ColliderShape::Box: {
                const btVector3 half = static_cast<const btBoxShape&>(*rec.shape).getHalfExtentsWithMargin();
                btVector3 q = world.invXform(c);
                // How far the center lies outside the box on each axis, zero where it is within.
                // With half extents of 1 and a local center of (4, 0, 5) this is (3, 0, 4), a
                // distance of 5. A center inside gives 0 and overlaps at radius 0 too.
                btVector3 outside(std::max(std::fabs(q.x()) - half.x(), 0.0f),
                                  std::max(std::fabs(q.y()) - half.y(), 0.0f),
                                  std::max(std::fabs(q.z()) - half.z(), 0.0f));
                return outside.length() <= radius;
            }
            case ColliderShape::Capsule: {
                const btVector3 axis = world.getBasis().getColumn(rec.shapeBuilt.axis);
                const btVector3 a = world.getOrigin() - axis * rec.shapeBuilt.halfCylinder;
                const btVector3 b = world.getOrigin() + axis * rec.shapeBuilt.halfCylinder;
                // A capsule is the set of points within its radius of the inner segment, so the
                // two radii add up just as for a sphere.
                return DistanceToSegment(c, a, b) <= radius + rec.shapeBuilt.radius;
            }
            case ColliderShape::Mesh: {
                // Meshes have no closed formula here, so a temporary sphere is tested for contact
                // by Bullet. The minimum radius keeps the probe a real sphere when a query of
                // radius 0 comes in. The probe is not added to the world.
                btSphereShape probeShape(std::max(radius, 1e-4f));
                btCollisionObject probe;
                probe.setCollisionShape(&probeShape);
                probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), c));
                AnyPenetration any;
                dynamics.contactPairTest(&probe, const_cast<btCollisionObject*>(rec.Owner()), any);
                return any.found;
            }
        }
        return false;
    };
    for (const btCollisionObject* o : scratchObjects) {
        const SimHandle* h = HandleOf(o);
        if (!filter.Accept(h)) continue;
        if (h->collider) {
            if (test(*h->collider)) out.push_back(h->collider->collider);
            continue;
        }
        // Parts are reported separately, so one compound body can add several colliders.
        for (const ColliderRec* part : h->body->parts)
            if (test(*part)) out.push_back(part->collider);
    }
    // Sorting by instance id makes the order independent of the broadphase traversal.
    std::sort(out.begin(), out.end(),
              [](const Collider* a, const Collider* b) { return a->InstanceId() < b->InstanceId(); });
}

// ---------------------------------------------------------------------------------------------

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, LayerMask layerMask,
                      QueryTriggerInteraction triggers) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask layerMask,
                      QueryTriggerInteraction triggers) {
    return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
}

// Runs the full query and takes the front of the sorted list, so it agrees with RaycastAll on what
// is nearest. hit is left untouched on a miss.
bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      LayerMask layerMask, QueryTriggerInteraction triggers) {
    std::vector<RaycastHit> hits;
    RaycastAll(origin, direction, hits, maxDistance, layerMask, triggers);
    if (hits.empty()) return false;
    hit = std::move(hits.front());
    return true;
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction,
                                            float maxDistance, LayerMask layerMask,
                                            QueryTriggerInteraction triggers) {
    std::vector<RaycastHit> hits;
    RaycastAll(origin, direction, hits, maxDistance, layerMask, triggers);
    return hits;
}

// The other ray queries end up here. results is emptied before the arguments are checked, so a
// rejected query leaves no hits from an earlier call.
void Physics::RaycastAll(const Vector3& origin, const Vector3& direction, std::vector<RaycastHit>& results,
                         float maxDistance, LayerMask layerMask, QueryTriggerInteraction triggers) {
    results.clear();
    Vector3 dir;
    if (!CheckQuery("Raycast", origin, direction, maxDistance, 0, dir)) return;
    // Has to precede CastLength and the ray test, as both read the simulation state that the flush
    // may change.
    impl_->FlushPending();
    const btVector3 from = ToBt(origin);
    float length;
    if (!impl_->CastLength(from, ToBt(dir), maxDistance, 0, length)) return;
    const btVector3 to = from + ToBt(dir) * length;
    // An explicit Collide includes triggers, UseGlobal follows the world's setting, and other
    // values leave them out.
    const QueryFilter filter{
        layerMask.value, triggers == QueryTriggerInteraction::Collide ||
                             (triggers == QueryTriggerInteraction::UseGlobal && impl_->queriesHitTriggers)};
    RayCollector cb(from, ToBt(dir), length, filter, results);
    impl_->dynamics.rayTest(from, to, cb);
    const float limit = maxDistance + Tolerance(maxDistance);
    std::erase_if(results, [limit](const RaycastHit& h) { return h.distance > limit; });
    SortHits(results);
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, LayerMask layerMask, QueryTriggerInteraction triggers) {
    Vector3 dir;
    if (!CheckQuery("SphereCast", origin, direction, maxDistance, radius, dir)) return false;
    // A sphere without size is a ray, and the exact ray test takes over. dir is passed on, which
    // is already normalized.
    if (radius == 0) return Raycast(origin, dir, hit, maxDistance, layerMask, triggers);
    impl_->FlushPending();
    const bool hitTriggers = triggers == QueryTriggerInteraction::Collide ||
                             (triggers == QueryTriggerInteraction::UseGlobal && impl_->queriesHitTriggers);
    // The padded length is worked out before the overlap query, so a sweep that cannot reach
    // anything returns early. In SphereCastAll the order is reversed, because overlaps are results
    // there.
    float cast = 0;
    if (!impl_->CastLength(ToBt(origin), ToBt(dir), maxDistance, radius, cast)) return false;
    // Colliders the sphere overlaps at the start are not hits of the sweep.
    std::vector<Collider*> overlapping;
    impl_->Overlap(origin, radius, layerMask.value, hitTriggers, overlapping);
    const QueryFilter filter{layerMask.value, hitTriggers};
    btSphereShape sphere(radius);
    const btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    const btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * cast));
    // The callback keeps references to filter and overlapping, which therefore stay alive in this
    // scope until the sweep is done.
    SweepCallback cb(filter, overlapping, false, cast);
    impl_->dynamics.convexSweepTest(&sphere, from, to, cb);
    if (cb.hits.empty() || cb.hits[0].distance > maxDistance + Tolerance(maxDistance)) return false;
    hit = cb.hits[0];
    return true;
}

std::vector<RaycastHit> Physics::SphereCastAll(const Vector3& origin, float radius, const Vector3& direction,
                                               float maxDistance, LayerMask layerMask,
                                               QueryTriggerInteraction triggers) {
    std::vector<RaycastHit> hits;
    SphereCastAll(origin, radius, direction, hits, maxDistance, layerMask, triggers);
    return hits;
}

// Unlike SphereCast, colliders overlapped at the start are reported too. With radius 0 the call
// becomes a ray query, which does not report a sphere, box or capsule that it starts inside.
void Physics::SphereCastAll(const Vector3& origin, float radius, const Vector3& direction,
                            std::vector<RaycastHit>& results, float maxDistance, LayerMask layerMask,
                            QueryTriggerInteraction triggers) {
    results.clear();
    Vector3 dir;
    if (!CheckQuery("SphereCastAll", origin, direction, maxDistance, radius, dir)) return;
    if (radius == 0) {
        RaycastAll(origin, dir, results, maxDistance, layerMask, triggers);
        return;
    }
    impl_->FlushPending();
    const bool hitTriggers = triggers == QueryTriggerInteraction::Collide ||
                             (triggers == QueryTriggerInteraction::UseGlobal && impl_->queriesHitTriggers);
    std::vector<Collider*> overlapping;
    // Serves twice: these colliders become hits of their own, and the sweep below skips them so
    // that none appears two times.
    impl_->Overlap(origin, radius, layerMask.value, hitTriggers, overlapping);
    // An initial overlap has no meaningful contact point, so it gets the origin, a normal against
    // the direction and distance 0. The zero distance puts it ahead of hits farther along after
    // sorting.
    for (Collider* c : overlapping)
        results.push_back(MakeHit(*c, origin, -dir, 0, -1));
    float cast = 0;
    // With a reach of 0 nothing is swept and the overlaps are the whole answer. The same holds
    // when CastLength finds nothing ahead, which is why this does not return early.
    if (maxDistance > 0 && impl_->CastLength(ToBt(origin), ToBt(dir), maxDistance, radius, cast)) {
        const QueryFilter filter{layerMask.value, hitTriggers};
        btSphereShape sphere(radius);
        const btTransform from(btQuaternion::getIdentity(), ToBt(origin));
        const btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * cast));
        SweepCallback cb(filter, overlapping, true, cast);
        impl_->dynamics.convexSweepTest(&sphere, from, to, cb);
        const float limit = maxDistance + Tolerance(maxDistance);
        for (RaycastHit& h : cb.hits)
            if (h.distance <= limit) results.push_back(std::move(h));
    }
    SortHits(results);
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, LayerMask layerMask,
                                              QueryTriggerInteraction triggers) {
    std::vector<Collider*> out;
    OverlapSphere(center, radius, out, layerMask, triggers);
    return out;
}

// There is no direction or reach, so it makes its own argument checks instead of using CheckQuery.
// A rejected call logs an error and leaves results empty. A radius of 0 is valid and asks which
// colliders contain the point.
void Physics::OverlapSphere(const Vector3& center, float radius, std::vector<Collider*>& results,
                            LayerMask layerMask, QueryTriggerInteraction triggers) {
    results.clear();
    if (!center.IsFinite() || !std::isfinite(radius)) {
        Log::Error("Physics: OverlapSphere ignored a non-finite argument");
        return;
    }
    if (radius < 0) {
        Log::Error("Physics: OverlapSphere needs a radius of zero or more");
        return;
    }
    const bool hitTriggers = triggers == QueryTriggerInteraction::Collide ||
                             (triggers == QueryTriggerInteraction::UseGlobal && impl_->queriesHitTriggers);
    // The overlap reads broadphase boxes and world transforms, so pending changes go in first.
    impl_->FlushPending();
    impl_->Overlap(center, radius, layerMask.value, hitTriggers, results);
}

}  // namespace ironpaw
