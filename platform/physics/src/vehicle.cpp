// The raycast car: built over the library's vehicle on its object's rigid body, fed the input
// before each step, its wheels placed and its tilt watched after.

#include <algorithm>
#include <cmath>

#include "internal.h"
#include "runtime/field_codecs.h"
#include "runtime/log.h"
#include "runtime/reflection.h"
#include "runtime/scene_object.h"
#include "runtime/world.h"

namespace ironpaw {

using namespace physics_detail;

namespace {

// Multiplying by this turns degrees into radians; dividing by it, as the yaw, tilt and wheel
// angles do, turns radians into degrees.
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
/// The car's axes as the library takes them: right, up and forward are x, y and z. The axle
/// points along -x so that the library's forward (up × axle) is +z.
const btVector3 kWheelDown(0, -1, 0);
const btVector3 kWheelAxle(-1, 0, 0);

// The finite test comes first because `std::clamp` hands a NaN straight back. Infinity also gives
// 0, not 1, so broken input means no input.
float Clamp01(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}
float ClampSigned(float v) {
    return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
}
// NaN and both infinities fall back to the lower bound: with `lo` at 0.01, infinity gives 0.01 and
// 5 stays 5. Authored settings pass through here before they reach the library.
float AtLeast(float v, float lo) {
    return std::isfinite(v) ? std::max(v, lo) : lo;
}

/// The closest solid hit that is not part of the chassis' body and whose layer meets the car's.
struct WheelRayCallback final : btCollisionWorld::ClosestRayResultCallback {
    WheelRayCallback(const btVector3& from, const btVector3& to, const uint32_t* layers,
                     const BodyRec& chassis)
        : ClosestRayResultCallback(from, to), layers_(layers), chassis_(chassis) {}
    // Takes the place of Bullet's own group and mask test, and runs for each candidate before its
    // shape is tested. Objects without a handle, triggers and anything not solid are passed over.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const SimHandle* h = HandleOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (!h || h->trigger || !h->solid) return false;
        // The rays start at the chassis, so without this a wheel could find its own car as the
        // ground.
        if (h->attached == &chassis_) return false;
        // The mask keeps both the table index and the shift within 0 to 31. For a car on layer 3
        // and an object on layer 5, bit 5 of entry 3 decides.
        const int a = chassis_.handle.layer & 31, b = h->layer & 31;
        return (layers_[a] >> b) & 1u;
    }

private:
    const uint32_t* layers_;
    const BodyRec& chassis_;
};

}  // namespace

// The library calls this for each wheel. On a miss it returns null and leaves `result` untouched,
// which the library takes as a wheel in the air.
void* WheelRaycaster::castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) {
    WheelRayCallback hit(from, to, layerCollides_, chassis_);
    world_.rayTest(from, to, hit);
    if (!hit.hasHit()) return nullptr;
    result.m_hitPointInWorld = hit.m_hitPointWorld;
    result.m_hitNormalInWorld = hit.m_hitNormalWorld.normalized();
    // The fraction runs from 0 at `from` to 1 at `to`; the library works out the suspension length
    // from it.
    result.m_distFraction = hit.m_closestHitFraction;
    // The library only asks whether something was hit; it treats the ground as fixed.
    return const_cast<btCollisionObject*>(hit.m_collisionObject);
}

// ---------------------------------------------------------------------------------------------
// The component.

RaycastVehicle::~RaycastVehicle() {
    if (rec_ && system_) Access::Impl(*system_).Unregister(*this);
}

// Only registers the component. The library's car is built later, by SyncVehicles, once the rigid
// body is ready.
void RaycastVehicle::OnActivate() {
    Physics& physics = GetWorld().GetSystem<Physics>();
    system_ = &physics;
    Access::Impl(physics).Register(*this);
}

void RaycastVehicle::OnDeactivate() {
    if (rec_ && system_) Access::Impl(*system_).Unregister(*this);
}

// The input is held until the next call and read at each SyncVehicles, so a caller need not repeat
// it every step.
void RaycastVehicle::SetThrottle(float throttle) {
    throttle_ = ClampSigned(throttle);
}
void RaycastVehicle::SetSteering(float steering) {
    steering_ = ClampSigned(steering);
}
void RaycastVehicle::SetBrake(float brake) {
    brake_ = Clamp01(brake);
}

// A registered vehicle can have a record but no car, for instance while its body is out of the
// world.
bool RaycastVehicle::IsSimulated() const {
    return rec_ && rec_->car;
}

float RaycastVehicle::ForwardSpeed() const {
    if (!rec_ || !rec_->car) return 0;
    const btRigidBody& body = *rec_->body->body;
    // Column 2 of the basis is the car's z axis in world space, so the result is negative when
    // reversing, and sideways sliding does not count.
    const btVector3 forward = body.getWorldTransform().getBasis().getColumn(2);
    return body.getLinearVelocity().dot(forward);
}

bool RaycastVehicle::WheelOnGround(int i) const {
    if (!rec_ || !rec_->car || i < 0 || i >= rec_->car->getNumWheels()) return false;
    return rec_->car->getWheelInfo(i).m_raycastInfo.m_isInContact;
}

// Stands the car up on its present heading, lifted and at rest. Without a Rigidbody it does
// nothing, and the reset is not counted.
void RaycastVehicle::ResetUpright() {
    Rigidbody* rb = Object().GetComponent<Rigidbody>();
    if (!rb) return;
    Vector3 forward = rb->Rotation() * Vector3{0, 0, 1};
    forward.y = 0;
    // Nose straight up or down: the heading is where the roof faced.
    if (forward.SqrMagnitude() < 1e-6f) {
        forward = rb->Rotation() * Vector3{0, -1, 0};
        forward.y = 0;
    }
    // Measured from +z towards +x: a forward of (1, 0, 0) gives 90 degrees and (0, 0, 1) gives 0.
    const float yaw = forward.SqrMagnitude() < 1e-6f ? 0.0f : std::atan2(forward.x, forward.z) / kDegToRad;
    // The pose goes through the rigid body's setters, which move the object and the Bullet body
    // together and drop pending move targets.
    rb->SetPosition(rb->Position() + Vector3{0, std::isfinite(resetLift) ? resetLift : 0.0f, 0});
    rb->SetRotation(Quaternion::Euler(0, yaw, 0));
    rb->SetVelocity(Vector3::Zero());
    rb->SetAngularVelocity(Vector3::Zero());
    if (rec_) {
        rec_->tiltedFor = 0;
        // Puts the wheels back to rest length, so compression from before the reset does not push
        // the car afterwards.
        if (rec_->car) rec_->car->resetSuspension();
    }
    ++resets_;
}

// ---------------------------------------------------------------------------------------------
// Registration.

void Physics::Impl::Register(RaycastVehicle& v) {
    ++structureVersion;
    // A second call keeps the existing record, though the version has already gone up.
    if (Access::Rec(v)) return;
    auto owned = std::make_unique<VehicleRec>();
    owned->vehicle = &v;
    owned->index = vehicles.size();
    // The component holds a plain pointer while the list owns the record. Each record has its own
    // allocation, so the pointer stays good when the list grows or is reordered.
    Access::Rec(v) = owned.get();
    vehicles.push_back(std::move(owned));
}

void Physics::Impl::Unregister(RaycastVehicle& v) {
    ++structureVersion;
    VehicleRec* rec = Access::Rec(v);
    if (!rec) return;
    // The car has to go before its record is freed, because the world still holds a plain pointer
    // to it as an action.
    DropVehicle(*rec);
    const size_t i = rec->index;
    // The last record fills the gap, so nothing else shifts: removing index 0 of three moves
    // record 2 to 0 and corrects its `index`. The record to remove is then last and is freed by
    // the pop.
    if (i + 1 != vehicles.size()) {
        std::swap(vehicles[i], vehicles.back());
        vehicles[i]->index = i;
    }
    vehicles.pop_back();
    Access::Rec(v) = nullptr;
}

void Physics::Impl::DropVehicle(VehicleRec& rec) {
    if (!rec.car) return;
    // The order matters: the world lets go of the car first, and the car goes before the raycaster
    // it points to.
    dynamics.removeAction(rec.car.get());
    rec.car.reset();
    rec.raycaster.reset();
    // The forced call is needed because Bullet's plain setter does not leave DISABLE_DEACTIVATION.
    // From here the body may fall asleep again.
    if (rec.body) rec.body->body->forceActivationState(ACTIVE_TAG);
    rec.body = nullptr;
}

// Meant to run while the body is still alive, since a car points at its Bullet body. The vehicles
// stay registered, and SyncVehicles can build their cars again.
void Physics::Impl::DropVehiclesOf(const BodyRec& body) {
    for (auto& v : vehicles)
        if (v->body == &body) DropVehicle(*v);
}

// ---------------------------------------------------------------------------------------------
// Stepping.

void Physics::Impl::BuildVehicle(VehicleRec& rec, BodyRec& body) {
    RaycastVehicle& v = *rec.vehicle;
    // Made before the car, which keeps only a plain pointer to it; the record owns both.
    rec.raycaster = std::make_unique<WheelRaycaster>(dynamics, layerCollides, body);
    rec.car = std::make_unique<btRaycastVehicle>(rec.tuning, body.body.get(), rec.raycaster.get());
    rec.car->setCoordinateSystem(0, 1, 2);
    // The visuals' unturned poses are taken once: a car built again (its body came back) keeps them.
    const bool takeRest = rec.visualRest.size() != v.wheels.size();
    if (takeRest) rec.visualRest.clear();
    for (const VehicleWheel& w : v.wheels) {
        const float radius = AtLeast(w.radius, 0.01f);
        const Vector3 at = w.connectionPoint.IsFinite() ? w.connectionPoint : Vector3::Zero();
        // The library measures from the centre of mass, the authored point from the object's
        // origin. A wheel at (1, 0, 2) with `com` at (0, -0.5, 0) is added at (1, 0.5, 2).
        rec.car->addWheel(ToBt(at - body.com), kWheelDown, kWheelAxle, AtLeast(v.suspensionRestLength, 0.01f),
                          radius, rec.tuning, w.steered);
        SceneObject* visual = w.visual.Get();
        // A wheel without a visual still gets an entry, so that the list keeps the same indices as
        // the wheels.
        if (takeRest) rec.visualRest.push_back(visual ? visual->LocalRotation() : Quaternion::Identity());
    }
    dynamics.addAction(rec.car.get());
    // The car's own action needs its body awake: a sleeping chassis would gather the
    // suspension's impulses without moving.
    body.body->setActivationState(DISABLE_DEACTIVATION);
    rec.body = &body;
    rec.tiltedFor = 0;
}

// Runs before the step: drops cars that no longer fit, builds those that can run, then hands every
// car its input and settings.
void Physics::Impl::SyncVehicles() {
    for (auto& owned : vehicles) {
        VehicleRec& rec = *owned;
        RaycastVehicle& v = *rec.vehicle;
        if (v.IsDestroying()) {
            DropVehicle(rec);
            continue;
        }
        Rigidbody* rb = v.Object().GetComponent<Rigidbody>();
        BodyRec* body = rb ? Access::Rec(*rb) : nullptr;
        const bool ready = body && body->inWorld && !body->suspended && !body->pending;
        // The flag keeps the error to one per record instead of one per step.
        if (!rb && !rec.reported) {
            rec.reported = true;
            Log::Error(Describe(v) + ": a car needs a Rigidbody on its object; it does not drive");
        }
        // A changed wheel count also drops the car, so the wheel loop below can index `v.wheels`
        // with the car's own indices. If the body is ready, the car is built again in this same
        // pass.
        if (rec.car &&
            (!ready || rec.body != body || static_cast<size_t>(rec.car->getNumWheels()) != v.wheels.size()))
            DropVehicle(rec);
        if (!ready) continue;
        if (!rec.car) BuildVehicle(rec, *body);
        btRaycastVehicle& car = *rec.car;
        const float engine = v.Throttle() * AtLeast(v.maxEngineForce, 0);
        // The library's brake is the most rolling impulse a wheel may take in one step.
        const float brake = v.Brake() * AtLeast(v.maxBrakeForce, 0) * stepSeconds;
        // The limit is held to 0 to 60 degrees before scaling: steering of 0.5 with a limit of 40
        // gives 20 degrees, about 0.349 radians.
        const float steer = v.Steering() * std::clamp(AtLeast(v.maxSteerAngle, 0), 0.0f, 60.0f) * kDegToRad;
        for (int i = 0; i < car.getNumWheels(); ++i) {
            const VehicleWheel& w = v.wheels[static_cast<size_t>(i)];
            btWheelInfo& info = car.getWheelInfo(i);
            // Settings are written again on each pass, so a changed field takes effect without
            // rebuilding the car. Connection points are handed over only when it is built.
            info.m_suspensionRestLength1 = AtLeast(v.suspensionRestLength, 0.01f);
            info.m_suspensionStiffness = AtLeast(v.suspensionStiffness, 0.01f);
            info.m_wheelsDampingCompression = AtLeast(v.dampingCompression, 0);
            info.m_wheelsDampingRelaxation = AtLeast(v.dampingRelaxation, 0);
            // The library takes the travel in centimetres: 0.3 becomes 30.
            info.m_maxSuspensionTravelCm = AtLeast(v.maxSuspensionTravel, 0.001f) * 100;
            info.m_maxSuspensionForce = AtLeast(v.maxSuspensionForce, 0.01f);
            info.m_frictionSlip = AtLeast(v.frictionSlip, 0.01f);
            info.m_rollInfluence = std::clamp(AtLeast(v.rollInfluence, 0), 0.0f, 1.0f);
            info.m_wheelsRadius = AtLeast(w.radius, 0.01f);
            car.applyEngineForce(w.driven ? engine : 0, i);
            car.setBrake(brake, i);
            car.setSteeringValue(w.steered ? steer : 0, i);
        }
    }
}

// Runs after the step, when the wheel results are fresh, and skips vehicles without a car.
void Physics::Impl::AfterStepVehicles() {
    for (auto& owned : vehicles) {
        VehicleRec& rec = *owned;
        if (!rec.car) continue;
        RaycastVehicle& v = *rec.vehicle;
        btRaycastVehicle& car = *rec.car;
        SceneObject& o = v.Object();
        for (int i = 0; i < car.getNumWheels(); ++i) {
            SceneObject* visual = v.wheels[static_cast<size_t>(i)].visual.Get();
            if (!visual) continue;
            const btWheelInfo& info = car.getWheelInfo(i);
            // The wheel hangs straight below its connection point in the car's axes: a point at
            // height 0.5 with a suspension length of 0.3 puts the centre at 0.2.
            const Vector3 local = v.wheels[static_cast<size_t>(i)].connectionPoint +
                                  Vector3{0, -info.m_raycastInfo.m_suspensionLength, 0};
            // Read from right to left: the rest pose, then the roll about x, then the steering
            // about y. With the two turns swapped, the axle would not follow the steering.
            const Quaternion turn = Quaternion::AngleAxis(info.m_steering / kDegToRad, {0, 1, 0}) *
                                    Quaternion::AngleAxis(info.m_rotation / kDegToRad, {1, 0, 0}) *
                                    rec.visualRest[static_cast<size_t>(i)];
            // A direct child takes the pose as it is; a visual parented elsewhere needs it in
            // world space.
            if (visual->Parent() == &o) {
                visual->SetLocalPosition(local);
                visual->SetLocalRotation(turn);
            } else {
                visual->SetPositionAndRotation(o.TransformPoint(local), o.Rotation() * turn);
            }
        }
        // Reset upright.
        const btRigidBody& body = *rec.body->body;
        const btVector3 up = body.getWorldTransform().getBasis().getColumn(1);
        // The height of the car's up axis is the cosine of the tilt: 1 gives 0 degrees, 0 gives 90
        // and -1 gives 180. The clamp is there because rounding just past 1 would make `acos`
        // return NaN.
        const float tilt = std::acos(std::clamp(static_cast<float>(up.y()), -1.0f, 1.0f)) / kDegToRad;
        const bool stuck =
            tilt > v.resetTiltAngle && body.getLinearVelocity().length() < AtLeast(v.resetMaxSpeed, 0);
        // The time must be unbroken, as one step below the angle or above the speed starts it
        // again. With a delay of 2 and steps of 0.02, the reset comes after about 100 steps.
        rec.tiltedFor = stuck ? rec.tiltedFor + stepSeconds : 0.0f;
        if (stuck && rec.tiltedFor >= AtLeast(v.resetDelay, 0)) v.ResetUpright();
    }
}

// ---------------------------------------------------------------------------------------------
// Authored form.

IRONPAW_REFLECT(VehicleWheel, "ironpaw.VehicleWheel")
    .Field("visual", &VehicleWheel::visual)
    .Field("connectionPoint", &VehicleWheel::connectionPoint)
    .Field("radius", &VehicleWheel::radius)
    .Field("steered", &VehicleWheel::steered)
    .Field("driven", &VehicleWheel::driven);

// Throttle, steering and brake are offered as operations, not fields, so they are not part of the
// authored form.
IRONPAW_REFLECT(RaycastVehicle, "ironpaw.RaycastVehicle")
    .Field("wheels", &RaycastVehicle::wheels)
    .Field("suspensionRestLength", &RaycastVehicle::suspensionRestLength)
    .Field("suspensionStiffness", &RaycastVehicle::suspensionStiffness)
    .Field("dampingCompression", &RaycastVehicle::dampingCompression)
    .Field("dampingRelaxation", &RaycastVehicle::dampingRelaxation)
    .Field("maxSuspensionTravel", &RaycastVehicle::maxSuspensionTravel)
    .Field("maxSuspensionForce", &RaycastVehicle::maxSuspensionForce)
    .Field("frictionSlip", &RaycastVehicle::frictionSlip)
    .Field("rollInfluence", &RaycastVehicle::rollInfluence)
    .Field("maxEngineForce", &RaycastVehicle::maxEngineForce)
    .Field("maxBrakeForce", &RaycastVehicle::maxBrakeForce)
    .Field("maxSteerAngle", &RaycastVehicle::maxSteerAngle)
    .Field("resetTiltAngle", &RaycastVehicle::resetTiltAngle)
    .Field("resetDelay", &RaycastVehicle::resetDelay)
    .Field("resetMaxSpeed", &RaycastVehicle::resetMaxSpeed)
    .Field("resetLift", &RaycastVehicle::resetLift)
    .Op("SetThrottle", &RaycastVehicle::SetThrottle)
    .Op("SetSteering", &RaycastVehicle::SetSteering)
    .Op("SetBrake", &RaycastVehicle::SetBrake)
    .Op("ResetUpright", &RaycastVehicle::ResetUpright);

}  // namespace ironpaw
