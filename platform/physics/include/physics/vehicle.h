#pragma once
/// `RaycastVehicle`: a car on the rigid body of its object. Each wheel is a ray cast down from its
/// connection point; the suspension pushes the body up, and the wheels' friction drives, brakes
/// and steers it.
///
/// Axes are the car object's: +y up, +z forward, wheels turn about x. The body's colliders make
/// the chassis (wheels have no colliders of their own: their rays are the contact). Wheel rays hit
/// every solid collider but the car's own.
///
/// Input is set by the game each frame (`SetThrottle`, `SetSteering`, `SetBrake`) and held until
/// changed. Each physics step the wheels' visual objects (usually children of the car) are placed
/// where the suspension holds them, turned by the steering and spun by their rolling.
///
/// ## Reset upright
/// A car that stays tilted more than `resetTiltAngle` degrees from upright (on its side, on its
/// roof, or driven up a wall) while slower than `resetMaxSpeed` for `resetDelay` seconds is set
/// upright where it is: lifted by `resetLift` metres, turned to its heading with no roll or pitch,
/// and stopped. `ResetUpright()` does the same at once.

#include <vector>

#include "runtime/component.h"
#include "runtime/math.h"
#include "runtime/object.h"

namespace ironpaw {

class Physics;
class SceneObject;
namespace physics_detail {
struct VehicleRec;
struct Access;
}  // namespace physics_detail

/// One wheel of a `RaycastVehicle`.
struct VehicleWheel {
    /// The object shown as the wheel (a child of the car); it is moved each step. Optional.
    Ref<SceneObject> visual;
    /// Top of the suspension, in the car object's local space (metres).
    Vector3 connectionPoint;
    /// Metres. [Limit: > 0]
    float radius = 0.35f;
    /// Turned by the steering (front wheels).
    bool steered = false;
    /// Driven by the engine.
    bool driven = false;
};

class RaycastVehicle final : public Component {
public:
    ~RaycastVehicle() override;

    /// The wheels; read when the car is built (at the next step after it joins).
    std::vector<VehicleWheel> wheels;

    // Suspension (the library scales stiffness and damping by the body's mass).
    /// Length of the unloaded suspension below the connection point, metres. [Limit: > 0]
    float suspensionRestLength = 0.3f;
    /// Spring per kilogram of car: newtons per metre per kilogram. [Limit: > 0]
    float suspensionStiffness = 20;
    /// Damping while the spring is compressed, and while it extends (per kilogram). [Limit: >= 0]
    float dampingCompression = 2.7f;
    float dampingRelaxation = 4.5f;
    /// Furthest the spring compresses, metres. [Limit: > 0]
    float maxSuspensionTravel = 0.25f;
    /// Largest force one spring can push with, newtons. [Limit: > 0]
    float maxSuspensionForce = 20000;
    /// Tyre grip: the wheel's friction impulse is limited to this times its load. [Limit: > 0]
    float frictionSlip = 1.5f;
    /// How much the sideways grip rolls the car: 0 none, 1 fully. [Limit: 0..1]
    float rollInfluence = 0.1f;

    // Drive.
    /// Force of each driven wheel at full throttle, newtons. [Limit: >= 0]
    float maxEngineForce = 2000;
    /// Braking force of each wheel at full brake, newtons. [Limit: >= 0]
    float maxBrakeForce = 4000;
    /// Angle of the steered wheels at full steering, degrees. [Limit: 0..60]
    float maxSteerAngle = 30;

    // Reset upright (see the header comment).
    /// Degrees from upright. [Limit: 0..180]
    float resetTiltAngle = 60;
    /// Seconds. [Limit: >= 0]
    float resetDelay = 2;
    /// Metres per second. [Limit: >= 0]
    float resetMaxSpeed = 2;
    /// Metres lifted when set upright.
    float resetLift = 0.5f;

    /// Throttle from -1 (full reverse) to 1 (full forward); clamped.
    void SetThrottle(float throttle);
    /// Steering from -1 to 1; positive turns toward the car's +x. Clamped.
    void SetSteering(float steering);
    /// Brake from 0 to 1; clamped.
    void SetBrake(float brake);
    float Throttle() const { return throttle_; }
    float Steering() const { return steering_; }
    float Brake() const { return brake_; }

    /// Speed along the car's forward axis, metres per second (negative while reversing).
    float ForwardSpeed() const;
    /// Whether wheel `i` touched the ground in the last step.
    bool WheelOnGround(int i) const;
    /// Sets the car upright now (see the header comment).
    void ResetUpright();
    /// How many times the car was set upright.
    int ResetCount() const { return resets_; }
    /// True while the car is part of the simulation.
    bool IsSimulated() const;

    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend struct physics_detail::Access;
    physics_detail::VehicleRec* rec_ = nullptr;
    Physics* system_ = nullptr;
    float throttle_ = 0;
    float steering_ = 0;
    float brake_ = 0;
    int resets_ = 0;
};

}  // namespace ironpaw
