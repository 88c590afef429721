/*
 * Puts a rigid body component on top of a Bullet body. Activation registers the component with the
 * physics system, and from then on `rec_`, the record holding the Bullet body, decides the path of
 * nearly every method. Without a record, velocities are held in the component's own fields and
 * poses go to the scene object; with one, calls act on the Bullet body and wake it where its
 * motion changes. Non-finite input is refused before either path. The rest loads the constraint
 * mask from authored data and lists the fields and operations open to reflection.
 */
#include "physics/rigidbody.h"

#include "internal.h"
#include "runtime/field_codecs.h"
#include "runtime/log.h"
#include "runtime/reflection.h"
#include "runtime/scene_object.h"
#include "runtime/world.h"

namespace ironpaw {

using namespace physics_detail;

namespace {

// Returns true when the caller must stop. A single NaN let through to Bullet would spread into
// velocities and poses, so the value is logged and dropped, and the old state stays.
bool Refuse(const Rigidbody& r, const char* what, bool finite) {
    if (finite) return false;
    Log::Error(Describe(r) + ": ignored a non-finite " + what);
    return true;
}

/// World inertia tensor, from Bullet's inverse one (frozen axes give zero).
btMatrix3x3 WorldInertia(const btRigidBody& b) {
    const btVector3 inv = b.getInvInertiaDiagLocal();
    // An inverse of 0.5 becomes an inertia of 2; an inverse of 0 stays 0 instead of becoming
    // infinite.
    btVector3 diag(inv.x() != 0 ? 1 / inv.x() : 0, inv.y() != 0 ? 1 / inv.y() : 0,
                   inv.z() != 0 ? 1 / inv.z() : 0);
    const btMatrix3x3& rot = b.getWorldTransform().getBasis();
    // `scaled` multiplies the columns, so this is R * D * transpose(R): the diagonal tensor of the
    // body's own axes turned into world axes.
    return rot.scaled(diag) * rot.transpose();
}

}  // namespace

Rigidbody::~Rigidbody() {
    if (rec_ && system_) Access::Impl(*system_).Unregister(*this);
}

void Rigidbody::OnActivate() {
    Physics& physics = GetWorld().GetSystem<Physics>();
    // Kept because Teleport, OnDeactivate and the destructor reach the physics implementation
    // through this pointer, without asking the world again.
    system_ = &physics;
    Access::Impl(physics).Register(*this);
}

void Rigidbody::OnDeactivate() {
    if (rec_ && system_) Access::Impl(*system_).Unregister(*this);
}

Vector3 Rigidbody::Velocity() const {
    return rec_ ? FromBt(rec_->body->getLinearVelocity()) : velocity_;
}

void Rigidbody::SetVelocity(const Vector3& velocity) {
    if (Refuse(*this, "velocity", velocity.IsFinite())) return;
    // With no Bullet body yet, the value waits in the component, where Velocity() reads it back.
    if (!rec_) {
        velocity_ = velocity;
        return;
    }
    if (isKinematic) return;
    btRigidBody& b = *rec_->body;
    // Bullet stores a velocity as given, so the per-axis factor is applied here: (3, 2, 1) with a
    // factor of (1, 0, 1) becomes (3, 0, 1), and a frozen axis stays still.
    b.setLinearVelocity(ToBt(velocity) * b.getLinearFactor());
    // Setting a velocity does not wake a body in Bullet, and a sleeping one would not move.
    b.activate(true);
}

Vector3 Rigidbody::AngularVelocity() const {
    return rec_ ? FromBt(rec_->body->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(const Vector3& velocity) {
    if (Refuse(*this, "angular velocity", velocity.IsFinite())) return;
    if (!rec_) {
        angularVelocity_ = velocity;
        return;
    }
    if (isKinematic) return;
    btRigidBody& b = *rec_->body;
    b.setAngularVelocity(ToBt(velocity) * b.getAngularFactor());
    b.activate(true);
}

Vector3 Rigidbody::Position() const {
    if (!rec_ || !rec_->inWorld) return Object().Position();
    const btTransform& t = rec_->body->getWorldTransform();
    // Bullet's origin is the centre of mass, so the turned offset is taken off to get the object's
    // origin. Unrotated, with `com` at (0, 0.5, 0) and the body at height 2, the object is at
    // height 1.5.
    return FromBt(t.getOrigin()) - FromBt(t.getRotation()) * rec_->com;
}

Quaternion Rigidbody::Rotation() const {
    if (!rec_ || !rec_->inWorld) return Object().Rotation();
    return FromBt(rec_->body->getWorldTransform().getRotation());
}

// Brings the Bullet body to the object's pose. It needs a record, and callers must write the
// object's pose first.
void Rigidbody::Teleport() {
    auto& impl = Access::Impl(*system_);
    btTransform t = impl.BodyPose(*rec_);
    rec_->body->setWorldTransform(t);
    // Bullet derives its interpolated pose from this second transform; left alone, it would still
    // start from the old place.
    rec_->body->setInterpolationWorldTransform(t);
    rec_->body->activate(true);
    // The broadphase box is refreshed at once, so a ray test made before the next step finds the
    // body where it now is.
    if (rec_->inWorld) impl.dynamics.updateSingleAabb(rec_->body.get());
    rec_->poseVersion = Object().PoseVersion();
}

void Rigidbody::SetPosition(const Vector3& position) {
    if (Refuse(*this, "position", position.IsFinite())) return;
    Object().SetPosition(position);
    if (!rec_) return;
    Teleport();
    // A target left by an earlier MovePosition is dropped, as it belongs to the pose just
    // replaced. A pending rotation target is kept.
    rec_->hasMovePosition = false;
}

void Rigidbody::SetRotation(const Quaternion& rotation) {
    if (Refuse(*this, "rotation", rotation.IsFinite())) return;
    Object().SetRotation(rotation);
    if (!rec_) return;
    Teleport();
    rec_->hasMoveRotation = false;
}

void Rigidbody::MovePosition(const Vector3& position) {
    if (Refuse(*this, "position", position.IsFinite())) return;
    if (!rec_) {
        Object().SetPosition(position);
        return;
    }
    // Only the target is stored here, so the pose does not change yet, and a second call replaces
    // the first target.
    rec_->hasMovePosition = true;
    rec_->movePosition = position;
}

void Rigidbody::MoveRotation(const Quaternion& rotation) {
    if (Refuse(*this, "rotation", rotation.IsFinite())) return;
    if (!rec_) {
        Object().SetRotation(rotation);
        return;
    }
    rec_->hasMoveRotation = true;
    // Passing the finite check does not make a quaternion unit length, so the target is normalized
    // before it is kept.
    rec_->moveRotation = rotation.Normalized();
}

Vector3 Rigidbody::WorldCenterOfMass() const {
    if (!rec_ || !rec_->inWorld) return Object().TransformPoint(Vector3::Zero());
    return FromBt(rec_->body->getWorldTransform().getOrigin());
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    if (Refuse(*this, "force", force.IsFinite())) return;
    // Unlike a velocity, a force given without a record is dropped, not held. Both kinematic flags
    // must be clear, so nothing is pushed while the field and the record differ.
    if (!rec_ || isKinematic || rec_->appliedKinematic) return;
    btRigidBody& b = *rec_->body;
    const btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force:
            b.applyCentralForce(f);
            break;
        case ForceMode::Acceleration:
            // Bullet divides by the mass, so multiplying first cancels it: an acceleration of 3 on
            // a mass of 4 is a force of 12, which gives 3 again.
            b.applyCentralForce(f * rec_->massUsed);
            break;
        case ForceMode::Impulse:
            b.applyCentralImpulse(f);
            break;
        case ForceMode::VelocityChange:
            // Mass plays no part here. The force and impulse calls apply the linear factor
            // themselves, but the velocity setter does not.
            b.setLinearVelocity(b.getLinearVelocity() + f * b.getLinearFactor());
            break;
    }
    b.activate(true);
}

void Rigidbody::AddRelativeForce(const Vector3& force, ForceMode mode) {
    if (Refuse(*this, "force", force.IsFinite())) return;
    // The force is given in the body's axes and turned into world axes: on a body yawed by 90
    // degrees, (0, 0, 1) pushes along (1, 0, 0).
    AddForce(Rotation() * force, mode);
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    if (Refuse(*this, "torque", torque.IsFinite())) return;
    if (!rec_ || isKinematic || rec_->appliedKinematic) return;
    btRigidBody& b = *rec_->body;
    const btVector3 t = ToBt(torque);
    switch (mode) {
        case ForceMode::Force:
            b.applyTorque(t);
            break;
        case ForceMode::Acceleration:
            // The angular counterpart of multiplying by mass: Bullet's inverse inertia cancels
            // this tensor, leaving `t` as the angular acceleration on the free axes.
            b.applyTorque(WorldInertia(b) * t);
            break;
        case ForceMode::Impulse:
            b.applyTorqueImpulse(t);
            break;
        case ForceMode::VelocityChange:
            b.setAngularVelocity(b.getAngularVelocity() + t * b.getAngularFactor());
            break;
    }
    b.activate(true);
}

void Rigidbody::AddRelativeTorque(const Vector3& torque, ForceMode mode) {
    if (Refuse(*this, "torque", torque.IsFinite())) return;
    AddTorque(Rotation() * torque, mode);
}

bool Rigidbody::IsSleeping() const {
    return rec_ && rec_->body->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::Sleep() {
    if (!rec_) return;
    btRigidBody& b = *rec_->body;
    b.setLinearVelocity(btVector3(0, 0, 0));
    b.setAngularVelocity(btVector3(0, 0, 0));
    b.clearForces();
    // Bullet ignores this call on a body set to DISABLE_DEACTIVATION, as a car's chassis is; such
    // a body loses its motion but stays awake.
    b.setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
    if (rec_) rec_->body->activate(true);
}

// ---------------------------------------------------------------------------------------------
// Authored form of the constraints: an integer mask, a name, or a list of names.

namespace {
const std::pair<const char*, RigidbodyConstraints> kConstraintNames[] = {
    {"None", RigidbodyConstraints::None},
    {"FreezePositionX", RigidbodyConstraints::FreezePositionX},
    {"FreezePositionY", RigidbodyConstraints::FreezePositionY},
    {"FreezePositionZ", RigidbodyConstraints::FreezePositionZ},
    {"FreezeRotationX", RigidbodyConstraints::FreezeRotationX},
    {"FreezeRotationY", RigidbodyConstraints::FreezeRotationY},
    {"FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ},
    {"FreezePosition", RigidbodyConstraints::FreezePosition},
    {"FreezeRotation", RigidbodyConstraints::FreezeRotation},
    {"FreezeAll", RigidbodyConstraints::FreezeAll},
};

// Adds the bits to `out` instead of replacing them, so a list can gather several names. An unknown
// name logs an error and leaves `out` as it was.
bool ConstraintByName(const DataNode& n, uint32_t& out, LoadContext& ctx) {
    for (const auto& [name, value] : kConstraintNames)
        if (n.scalar == name) {
            out |= static_cast<uint32_t>(value);
            return true;
        }
    ctx.Error(n, "unknown rigid body constraint '" + n.scalar + "'");
    return false;
}
}  // namespace

// `out` is written only once the whole value has been accepted, so after an error it keeps what it
// held.
void FieldCodec<RigidbodyConstraints, void>::Load(const DataNode& n, RigidbodyConstraints& out,
                                                  LoadContext& ctx) {
    uint32_t value = 0;
    // A quoted number is looked up as a name, and so refused. An unquoted word that is no integer
    // falls through to the name lookup.
    if (n.IsScalar() && !n.quoted) {
        if (auto number = n.AsInteger()) {
            const uint32_t all = static_cast<uint32_t>(RigidbodyConstraints::FreezeAll);
            // 126 covers bits 1 to 6, so 2 passes and 1 is refused. The test is made in 64 bits
            // because 4294967298 cut to 32 bits would pass as 2.
            if (*number < 0 || (static_cast<uint64_t>(*number) & ~static_cast<uint64_t>(all)) != 0) {
                ctx.Error(n, "rigid body constraints take the bits of FreezeAll (126) only");
                return;
            }
            out = static_cast<RigidbodyConstraints>(*number);
            return;
        }
    }
    if (n.IsScalar()) {
        if (ConstraintByName(n, value, ctx)) out = static_cast<RigidbodyConstraints>(value);
        return;
    }
    if (n.IsSequence()) {
        // The names are combined, so order and repeats do not matter. An empty list gives 0, and
        // the first bad item abandons the whole list.
        for (const DataNode& item : n.items) {
            if (!item.IsScalar()) {
                ctx.Error(item, "expected a constraint name");
                return;
            }
            if (!ConstraintByName(item, value, ctx)) return;
        }
        out = static_cast<RigidbodyConstraints>(value);
        return;
    }
    ctx.Error(n, "expected a constraint name, a list of names or an integer mask");
}

void FieldCodec<RigidbodyConstraints, void>::Copy(RigidbodyConstraints& dst, const RigidbodyConstraints& src,
                                                  const CopyContext&) {
    dst = src;
}

IRONPAW_REFLECT_ENUM(ForceMode, "ironpaw.ForceMode",
                     {{"Force", ForceMode::Force},
                      {"Acceleration", ForceMode::Acceleration},
                      {"Impulse", ForceMode::Impulse},
                      {"VelocityChange", ForceMode::VelocityChange}});

IRONPAW_REFLECT_ENUM(CollisionDetectionMode, "ironpaw.CollisionDetectionMode",
                     {{"Discrete", CollisionDetectionMode::Discrete},
                      {"Continuous", CollisionDetectionMode::Continuous}});

IRONPAW_REFLECT(Rigidbody, "ironpaw.Rigidbody")
    .Field("mass", &Rigidbody::mass)
    .Field("drag", &Rigidbody::drag)
    .Field("angularDrag", &Rigidbody::angularDrag)
    .Field("useGravity", &Rigidbody::useGravity)
    .Field("isKinematic", &Rigidbody::isKinematic)
    .Field("constraints", &Rigidbody::constraints)
    .Field("collisionDetection", &Rigidbody::collisionDetection)
    .Op("WakeUp", &Rigidbody::WakeUp)
    .Op("Sleep", &Rigidbody::Sleep);

}  // namespace ironpaw
