// Joints: the constraints that tie two rigid bodies, kept in step with the bodies they tie.

#include <algorithm>
#include <cmath>

#include "internal.h"
#include "runtime/log.h"
#include "runtime/reflection.h"
#include "runtime/scene_object.h"
#include "runtime/world.h"

namespace ironpaw {

using namespace physics_detail;

namespace {

// Multiply by this to turn degrees into radians, divide to go back. Authored limits and spring
// targets are in degrees, Bullet works in radians.
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Exact comparison with no tolerance, so even the smallest edit to a vector counts as a change and
// leads to a rebuilt constraint.
bool Same(const Vector3& a, const Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

/// A right-handed basis whose x is `primary` and whose y is `secondary` made perpendicular to it
/// (or any perpendicular when they are parallel), as a rotation.
btMatrix3x3 Basis(const Vector3& primary, const Vector3& secondary) {
    btVector3 x = ToBt(primary);
    // The test is written as "not greater" so that a NaN length also falls through to the default
    // x axis, before normalize() could divide by zero.
    if (!(x.length2() > 1e-12f) || !IsFinite(x)) x = btVector3(1, 0, 0);
    x.normalize();
    btVector3 y = ToBt(secondary);
    if (!IsFinite(y)) y = btVector3(0, 1, 0);
    // Takes away the part of y that lies along x. With x (1,0,0) and secondary (1,1,0) the dot is
    // 1 and y becomes (0,1,0).
    y -= x * x.dot(y);
    // Nearly nothing is left when the two axes are parallel or the secondary is zero, so
    // btPlaneSpace1 supplies a perpendicular y. Its z is dropped and worked out again below.
    if (y.length2() < 1e-8f) {
        btVector3 z;
        btPlaneSpace1(x, y, z);
    }
    y.normalize();
    const btVector3 z = x.cross(y);
    // The constructor takes its elements row by row, so this order puts x, y and z into the
    // columns.
    return btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
}

/// The joint frame's axes in the joint's object: the twist axis of a character joint is the
/// frame's x; a hinge turns about the frame's z.
btMatrix3x3 JointAxes(const Joint& j) {
    switch (j.Kind()) {
        case JointKind::Character: {
            const auto& c = static_cast<const CharacterJoint&>(j);
            return Basis(c.axis, c.swingAxis);
        }
        case JointKind::Hinge: {
            // The second axis only fixes where the hinge's zero direction lies. A hinge about
            // (0,1,0) is parallel to it and takes the fallback in Basis.
            const btMatrix3x3 m = Basis(static_cast<const HingeJoint&>(j).axis, {0, 1, 0});
            // Columns (y, z, x): the same handedness, with the hinge axis last.
            return btMatrix3x3(m[0][1], m[0][2], m[0][0], m[1][1], m[1][2], m[1][0], m[2][1], m[2][2],
                               m[2][0]);
        }
        // A fixed joint has no special axis, so the identity will do; BuildJoint turns the other
        // body's frame to match.
        case JointKind::Fixed:
            break;
    }
    return btMatrix3x3::getIdentity();
}

/// The body's object's world scale, as its shape was last built with (read afresh without one).
Vector3 WorldScale(const BodyRec& body) {
    return body.parts.empty() ? body.rb->Object().LossyScale() : body.parts[0]->applied.scale;
}

float ClampDegrees(float v, float lo, float hi) {
    // A non-finite value becomes 0 rather than lo or hi; 0 lies inside the ranges the callers
    // pass.
    return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f;
}

}  // namespace

// Decides in SyncJoint whether a standing constraint still fits. Whatever is baked in when the
// constraint is built belongs here; the hinge spring is absent because it is applied afresh on
// each sync.
bool JointParams::operator==(const JointParams& o) const {
    return Same(anchor, o.anchor) && Same(connectedAnchor, o.connectedAnchor) && Same(axis, o.axis) &&
           Same(swingAxis, o.swingAxis) && Same(scaleA, o.scaleA) && Same(scaleB, o.scaleB) &&
           Same(comA, o.comA) && Same(comB, o.comB) && cone.twist == o.cone.twist &&
           cone.swing1 == o.cone.swing1 && cone.swing2 == o.cone.swing2 && limits.min == o.limits.min &&
           limits.max == o.limits.max && useLimits == o.useLimits && enableCollision == o.enableCollision;
}

// ---------------------------------------------------------------------------------------------
// The components.

Joint::~Joint() {
    // Unregister clears the joint's record, so this does nothing when OnDeactivate has already
    // run.
    if (rec_ && system_) Access::Impl(*system_).Unregister(*this);
}

void Joint::OnActivate() {
    Physics& physics = GetWorld().GetSystem<Physics>();
    system_ = &physics;
    Access::Impl(physics).Register(*this);
}

void Joint::OnDeactivate() {
    if (rec_ && system_) Access::Impl(*system_).Unregister(*this);
}

// Being registered is not enough: the constraint exists only while both bodies are ready for it.
bool Joint::IsSimulated() const {
    return rec_ && rec_->constraint;
}

float HingeJoint::Angle() const {
    const JointRec* rec = Access::Rec(*this);
    if (!rec || !rec->constraint) return 0;
    // The cast holds because BuildJoint makes a btHingeConstraint for this kind. The result is in
    // degrees: 1.5708 radians gives about 90.
    return static_cast<btHingeConstraint&>(*rec->constraint).getHingeAngle() / kDegToRad;
}

// ---------------------------------------------------------------------------------------------
// Registration.

void Physics::Impl::Register(Joint& j) {
    // Counted before the early return, so a repeated registration raises it too.
    ++structureVersion;
    if (Access::Rec(j)) return;
    // The record lives on the heap, so the joint's raw pointer to it stays good when the vector
    // grows or its entries are swapped.
    auto owned = std::make_unique<JointRec>();
    owned->joint = &j;
    owned->index = joints.size();
    Access::Rec(j) = owned.get();
    joints.push_back(std::move(owned));
}

void Physics::Impl::Unregister(Joint& j) {
    ++structureVersion;
    JointRec* rec = Access::Rec(j);
    if (!rec) return;
    // Must come before the record is destroyed, because the dynamics world holds a plain pointer
    // to the constraint.
    DropConstraint(*rec);
    const size_t i = rec->index;
    // Fills the gap with the last record instead of shifting the rest. Removing index 1 of 4 moves
    // record 3 to slot 1 and corrects its index; the order of joints is not kept.
    if (i + 1 != joints.size()) {
        std::swap(joints[i], joints.back());
        joints[i]->index = i;
    }
    joints.pop_back();
    Access::Rec(j) = nullptr;
}

void Physics::Impl::DropConstraint(JointRec& rec) {
    if (!rec.constraint) return;
    // The world has to let go of the constraint before reset() frees it.
    dynamics.removeConstraint(rec.constraint.get());
    rec.constraint.reset();
    // The bodies may sleep in a pose the constraint no longer holds.
    if (rec.a && rec.a->inWorld) rec.a->body->activate(true);
    if (rec.b && rec.b->inWorld) rec.b->body->activate(true);
    // Both pointers are set only while a constraint stands. The rest pose is left in the record,
    // so a later rebuild restores the same shape.
    rec.a = rec.b = nullptr;
}

// Call this while the body's record is still alive, since DropConstraint reads it. The joint
// records stay in the list, and SyncJoint rebuilds the constraints once both bodies are ready.
void Physics::Impl::DropConstraintsOf(const BodyRec& body) {
    for (auto& j : joints)
        if (j->a == &body || j->b == &body) DropConstraint(*j);
}

// ---------------------------------------------------------------------------------------------
// Keeping constraints in step.

void Physics::Impl::SyncJoints() {
    for (size_t i = 0; i < joints.size(); ++i)
        SyncJoint(*joints[i]);
}

// Finds the two bodies, gathers the values the constraint should have, and compares them with
// those it was built from. A difference drops and rebuilds it within the same call.
void Physics::Impl::SyncJoint(JointRec& rec) {
    Joint& j = *rec.joint;
    // The joint can still be registered here; only its constraint goes, and the record waits for
    // Unregister.
    if (j.IsDestroying()) {
        DropConstraint(rec);
        return;
    }
    auto ready = [](const BodyRec* r) { return r && r->inWorld && !r->suspended && !r->pending; };
    Rigidbody* other = j.connectedBody.Get();
    // While the constraint stands its bodies are alive (a leaving body drops it), so only the
    // connected body can have changed.
    const bool standing = rec.constraint && other == rec.b->rb && ready(rec.a) && ready(rec.b);
    // A standing constraint already knows its own body, which saves the component lookup.
    Rigidbody* own = standing ? rec.a->rb : j.Object().GetComponent<Rigidbody>();
    // Reported once per record, and not at all if the joint has held before: losing a body later
    // is not treated as a setup mistake.
    if ((!own || !other || own == other) && !rec.reported && !rec.hasRest) {
        rec.reported = true;
        Log::Error(Describe(j) +
                   (!own     ? ": a joint needs a Rigidbody on its object"
                    : !other ? ": a joint needs a connected body"
                             : ": a joint cannot connect a body to itself") +
                   "; it holds nothing");
    }
    BodyRec* a = own ? Access::Rec(*own) : nullptr;
    // A joint to its own body gets null here, so it fails the ready test below and holds nothing.
    BodyRec* b = other && other != own ? Access::Rec(*other) : nullptr;
    if (!ready(a) || !ready(b)) {
        DropConstraint(rec);
        return;
    }
    // Fields that a kind does not use keep their defaults here and in the built copy, so they
    // never cause a rebuild.
    JointParams want;
    want.anchor = j.anchor;
    want.connectedAnchor = j.connectedAnchor;
    want.scaleA = WorldScale(*a);
    want.scaleB = WorldScale(*b);
    // The joint frames are measured from the centres of mass, so a shifted centre makes the old
    // frames wrong.
    want.comA = a->com;
    want.comB = b->com;
    want.enableCollision = j.enableCollision;
    if (j.Kind() == JointKind::Character) {
        const auto& c = static_cast<const CharacterJoint&>(j);
        want.axis = c.axis;
        want.swingAxis = c.swingAxis;
        want.cone = c.limits;
    } else if (j.Kind() == JointKind::Hinge) {
        const auto& h = static_cast<const HingeJoint&>(j);
        want.axis = h.axis;
        want.useLimits = h.useLimits;
        want.limits = h.limits;
    }
    if (rec.constraint && (rec.a != a || rec.b != b || !(rec.built == want))) DropConstraint(rec);
    if (!rec.constraint) BuildJoint(rec, *a, *b, want);
    if (rec.constraint && j.Kind() == JointKind::Hinge) ApplyHingeSpring(rec);
}

void Physics::Impl::BuildJoint(JointRec& rec, BodyRec& a, BodyRec& b, const JointParams& params) {
    Joint& j = *rec.joint;
    const SceneObject& oa = a.rb->Object();
    const SceneObject& ob = b.rb->Object();
    const Quaternion qa = oa.Rotation().Normalized();
    const Quaternion qb = ob.Rotation().Normalized();
    // The rest pose is taken once per connected body: rebuilding later (after a body rejoined, or
    // an edit) keeps the shape the joint was authored in.
    if (!rec.hasRest || rec.restConnectedId != b.rb->InstanceId()) {
        rec.hasRest = true;
        rec.restConnectedId = b.rb->InstanceId();
        // The connected body's rotation as seen from this one. Its inverse later carries the joint
        // axes over into the connected body's frame.
        rec.restRelative = Quaternion::Inverse(qa) * qb;
        if (j.autoConfigureConnectedAnchor)
            j.connectedAnchor = ob.InverseTransformPoint(oa.TransformPoint(j.anchor));
    }
    // params was filled before the connected anchor may have been rewritten above. Without this
    // refresh the stored values would differ from the next sync's and force a needless rebuild.
    JointParams used = params;
    used.connectedAnchor = j.connectedAnchor;

    // An anchor is in unscaled object space, while Bullet's frame starts at the centre of mass.
    // Anchor (0,1,0) with scale 2 and centre (0,0.5,0) gives (0,1.5,0).
    const btMatrix3x3 axes = JointAxes(j);
    btTransform frameA(axes, ToBt(Vector3::Scale(j.anchor, used.scaleA) - a.com));
    // In the rest pose both frames coincide in the world: qa·axes = qb·axesB.
    const btMatrix3x3 axesB = btMatrix3x3(ToBt(Quaternion::Inverse(rec.restRelative))) * axes;
    btTransform frameB(axesB, ToBt(Vector3::Scale(used.connectedAnchor, used.scaleB) - b.com));

    btRigidBody& ba = *a.body;
    btRigidBody& bb = *b.body;
    switch (j.Kind()) {
        case JointKind::Character: {
            const auto& c = static_cast<const CharacterJoint&>(j);
            auto cone = std::make_unique<btConeTwistConstraint>(ba, bb, frameA, frameB);
            // Bullet takes the two swings first and the twist last. A limit of 200 degrees is cut
            // to 180, and a negative one becomes 0.
            cone->setLimit(ClampDegrees(c.limits.swing1, 0, 180) * kDegToRad,
                           ClampDegrees(c.limits.swing2, 0, 180) * kDegToRad,
                           ClampDegrees(c.limits.twist, 0, 180) * kDegToRad);
            rec.constraint = std::move(cone);
            break;
        }
        case JointKind::Hinge: {
            const auto& h = static_cast<const HingeJoint&>(j);
            auto hinge = std::make_unique<btHingeConstraint>(ba, bb, frameA, frameB);
            // The clamps keep 0, the angle of the rest pose, within the limits: a min of 30
            // becomes 0. Without useLimits no limit is set and the hinge turns freely.
            if (h.useLimits)
                hinge->setLimit(ClampDegrees(h.limits.min, -180, 0) * kDegToRad,
                                ClampDegrees(h.limits.max, 0, 180) * kDegToRad);
            rec.constraint = std::move(hinge);
            break;
        }
        case JointKind::Fixed:
            rec.constraint = std::make_unique<btFixedConstraint>(ba, bb, frameA, frameB);
            break;
    }
    // The second argument turns collisions between the two bodies off. It is fixed when the
    // constraint is added, which is why enableCollision takes part in the comparison.
    dynamics.addConstraint(rec.constraint.get(), !j.enableCollision);
    rec.a = &a;
    rec.b = &b;
    rec.built = used;
    // A sleeping body would not respond to the new constraint until something else woke it.
    ba.activate(true);
    bb.activate(true);
}

// Needs a standing hinge constraint, which SyncJoint checks before calling.
void Physics::Impl::ApplyHingeSpring(JointRec& rec) {
    const auto& h = static_cast<const HingeJoint&>(*rec.joint);
    if (!h.useSpring) return;
    // Negative or non-finite strengths count as 0, so the spring cannot push away from its target
    // or feed NaN into the bodies.
    const float k = std::isfinite(h.spring.spring) ? std::max(h.spring.spring, 0.0f) : 0.0f;
    const float d = std::isfinite(h.spring.damper) ? std::max(h.spring.damper, 0.0f) : 0.0f;
    if (k == 0 && d == 0) return;
    auto& hinge = static_cast<btHingeConstraint&>(*rec.constraint);
    btRigidBody& ba = *rec.a->body;
    btRigidBody& bb = *rec.b->body;
    // The hinge angle grows as the connected body turns against the axis as seen from this body.
    const btVector3 axis =
        ba.getWorldTransform().getBasis() * hinge.getFrameOffsetA().getBasis().getColumn(2);
    const float target =
        (std::isfinite(h.spring.targetPosition) ? h.spring.targetPosition : 0.0f) * kDegToRad;
    const float angle = hinge.getHingeAngle();
    // The minus sign matches the angle's direction, so a positive rate means a growing angle and
    // the damper works against it.
    const float rate = -(bb.getAngularVelocity() - ba.getAngularVelocity()).dot(axis);
    // The angle is in radians here. With k 10, target 90 degrees, angle 0 and no motion the torque
    // is about 15.7, which turns the connected body against the axis and raises the angle.
    const float torque = k * (target - angle) - d * rate;
    // Returns before the activate calls, so a spring with nothing to do lets the bodies sleep.
    if (torque == 0) return;
    // Equal and opposite: the spring turns the bodies against each other.
    if (!rec.b->appliedKinematic) bb.applyTorque(-axis * torque);
    if (!rec.a->appliedKinematic) ba.applyTorque(axis * torque);
    ba.activate(true);
    bb.activate(true);
}

// ---------------------------------------------------------------------------------------------
// Authored form.

IRONPAW_REFLECT(CharacterJointLimits, "ironpaw.CharacterJointLimits")
    .Field("twist", &CharacterJointLimits::twist)
    .Field("swing1", &CharacterJointLimits::swing1)
    .Field("swing2", &CharacterJointLimits::swing2);

// Both are in degrees. BuildJoint cuts min to -180..0 and max to 0..180.
IRONPAW_REFLECT(JointLimits, "ironpaw.JointLimits")
    .Field("min", &JointLimits::min)
    .Field("max", &JointLimits::max);

// targetPosition is in degrees, but spring acts per radian and damper per radian per second.
IRONPAW_REFLECT(JointSpring, "ironpaw.JointSpring")
    .Field("spring", &JointSpring::spring)
    .Field("damper", &JointSpring::damper)
    .Field("targetPosition", &JointSpring::targetPosition);

// The rest rotation is not among these fields: it lives in the joint's record and is taken anew
// after each registration.
IRONPAW_REFLECT(Joint, "ironpaw.Joint")
    .Field("connectedBody", &Joint::connectedBody)
    .Field("anchor", &Joint::anchor)
    .Field("autoConfigureConnectedAnchor", &Joint::autoConfigureConnectedAnchor)
    .Field("connectedAnchor", &Joint::connectedAnchor)
    .Field("enableCollision", &Joint::enableCollision);

// The axes need not be unit length or perpendicular, as Basis corrects both.
IRONPAW_REFLECT(CharacterJoint, "ironpaw.CharacterJoint")
    .Base<Joint>()
    .Field("axis", &CharacterJoint::axis)
    .Field("swingAxis", &CharacterJoint::swingAxis)
    .Field("limits", &CharacterJoint::limits);

// Changing the axis or limits rebuilds the constraint; changing the spring takes effect at the
// next sync without a rebuild.
IRONPAW_REFLECT(HingeJoint, "ironpaw.HingeJoint")
    .Base<Joint>()
    .Field("axis", &HingeJoint::axis)
    .Field("useLimits", &HingeJoint::useLimits)
    .Field("limits", &HingeJoint::limits)
    .Field("useSpring", &HingeJoint::useSpring)
    .Field("spring", &HingeJoint::spring);

// Adds no fields of its own: what it holds is the rest pose and the anchors from Joint.
IRONPAW_REFLECT(FixedJoint, "ironpaw.FixedJoint").Base<Joint>();

}  // namespace ironpaw
