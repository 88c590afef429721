// The raycast car: it drives, brakes and steers on its wheels, shows them turning, and is set
// upright when it lies stuck on its side.

#include <cmath>

#include "physics_fixture.h"

namespace physics_test {
namespace {

class Car : public PhysicsTest {
protected:
    /// An 800 kg car at `at` with four wheels (the front two steered, the rear two driven), each
    /// shown by a child object.
    RaycastVehicle& MakeCar(const Vector3& at, const Quaternion& rotation = Quaternion::Identity()) {
        SceneObject& car = world.CreateObject("Car");
        car.SetPositionAndRotation(at, rotation);
        car.AddComponent<BoxCollider>().size = {1.6f, 0.5f, 3.6f};
        auto& rb = car.AddComponent<Rigidbody>();
        rb.mass = 800;
        auto& v = car.AddComponent<RaycastVehicle>();
        for (int i = 0; i < 4; ++i) {
            const bool front = i < 2;
            SceneObject& wheel = world.CreateObject(front ? "FrontWheel" : "RearWheel");
            wheel.SetParent(&car, false);
            VehicleWheel w;
            w.visual = Ref<SceneObject>(&wheel);
            w.connectionPoint = {i % 2 == 0 ? -0.8f : 0.8f, 0, front ? 1.3f : -1.3f};
            w.steered = front;
            w.driven = !front;
            v.wheels.push_back(w);
        }
        return v;
    }
    /// Flat ground 400 m across, top at y = 0.
    void Road() { StaticBox("Road", {0, -0.5f, 0}, {400, 1, 400}); }
    SceneObject& Wheel(RaycastVehicle& v, int i) { return *v.wheels[static_cast<size_t>(i)].visual.Get(); }
    /// Seconds of steps.
    void Drive(float seconds) { Step(static_cast<int>(seconds / kStep)); }
};

TEST_F(Car, RestsOnItsSuspensionAndDrivesForward) {
    Road();
    RaycastVehicle& v = MakeCar({0, 1, 0});
    Drive(1.5f);
    ASSERT_TRUE(v.IsSimulated());
    SceneObject& car = v.Object();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(v.WheelOnGround(i)) << i;
    // The wheel centres sit one radius above the ground.
    EXPECT_NEAR(Wheel(v, 0).Position().y, 0.35f, 0.06f);
    EXPECT_NEAR(car.Position().y, 0.35f + 0.3f, 0.2f) << "held up by the springs, not the box";
    const Quaternion wheelBefore = Wheel(v, 2).LocalRotation();

    v.SetThrottle(1);
    Drive(3);
    EXPECT_GT(v.ForwardSpeed(), 5.0f);
    EXPECT_GT(car.Position().z, 6.0f);
    EXPECT_NEAR(car.Position().x, 0.0f, 0.2f) << "straight on without steering";
    EXPECT_GT(Quaternion::Angle(wheelBefore, Wheel(v, 2).LocalRotation()), 1.0f) << "the wheels roll";

    v.SetThrottle(-1);
    Drive(6);
    EXPECT_LT(v.ForwardSpeed(), -1.0f) << "negative throttle reverses";
}

TEST_F(Car, BrakingStopsTheCarMuchSoonerThanCoasting) {
    Road();
    RaycastVehicle& braked = MakeCar({0, 1, 0});
    RaycastVehicle& coasting = MakeCar({6, 1, 0});
    Drive(1);
    for (RaycastVehicle* v : {&braked, &coasting})
        v->SetThrottle(1);
    Drive(3);
    const float speed = braked.ForwardSpeed();
    EXPECT_GT(speed, 5.0f);
    for (RaycastVehicle* v : {&braked, &coasting})
        v->SetThrottle(0);
    braked.SetBrake(1);
    Drive(3);
    EXPECT_LT(std::fabs(braked.ForwardSpeed()), 0.3f);
    EXPECT_GT(coasting.ForwardSpeed(), speed * 0.7f);
}

TEST_F(Car, SteeringTurnsTheFrontWheelsAndTheCar) {
    Road();
    RaycastVehicle& v = MakeCar({0, 1, 0});
    Drive(1);
    v.SetSteering(1);
    v.SetThrottle(0.6f);
    Step();
    // Front wheels turned about the car's up axis; rear ones straight.
    const Vector3 frontForward = Wheel(v, 0).LocalRotation() * Vector3{0, 0, 1};
    const Vector3 rearForward = Wheel(v, 2).LocalRotation() * Vector3{0, 0, 1};
    EXPECT_NEAR(std::atan2(frontForward.x, frontForward.z) * 57.3f, v.maxSteerAngle, 1.0f);
    EXPECT_NEAR(std::atan2(rearForward.x, rearForward.z), 0.0f, 1e-3f);
    Drive(2);
    const Vector3 heading = v.Object().Rotation() * Vector3{0, 0, 1};
    EXPECT_GT(v.Object().Position().x, 0.5f) << "turns toward +x";
    EXPECT_GT(heading.x, 0.3f);
    v.SetSteering(5);  // clamped
    EXPECT_EQ(v.Steering(), 1.0f);
}

TEST_F(Car, IsSetUprightAfterLyingOnItsSideAndOnlyThen) {
    Road();
    // On its side, heading along +x.
    RaycastVehicle& v = MakeCar({0, 0.9f, 0}, Quaternion::Euler(0, 90, 90));
    v.resetDelay = 1;
    Drive(0.8f);
    EXPECT_EQ(v.ResetCount(), 0) << "not before the delay";
    Drive(1.0f);
    EXPECT_EQ(v.ResetCount(), 1);
    Drive(1.0f);
    const SceneObject& car = v.Object();
    const Vector3 up = car.Rotation() * Vector3{0, 1, 0};
    const Vector3 heading = car.Rotation() * Vector3{0, 0, 1};
    EXPECT_GT(up.y, 0.98f);
    EXPECT_GT(heading.x, 0.95f) << "keeps its heading";
    EXPECT_NEAR(car.Position().x, 0.0f, 0.3f) << "where it was";
    EXPECT_EQ(v.ResetCount(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(v.WheelOnGround(i));

    // The game may also ask for it (a reset button).
    v.ResetUpright();
    EXPECT_EQ(v.ResetCount(), 2);
}

TEST_F(Car, DestroyingTheBodyOrTheCarLeavesNothingBehind) {
    Road();
    RaycastVehicle& a = MakeCar({0, 1, 0});
    RaycastVehicle& b = MakeCar({6, 1, 0});
    Drive(0.5f);
    world.Destroy(*a.Object().GetComponent<Rigidbody>());
    world.Destroy(b);
    Drive(0.5f);
    EXPECT_FALSE(a.IsSimulated());
    a.SetThrottle(1);
    Drive(0.5f);  // stepping on with the car left without its body
    EXPECT_FALSE(a.IsSimulated());
}

}  // namespace
}  // namespace physics_test
