// The authored car body (a character's car from the real assets) spawned by the character manager
// onto flat ground and driven through the named inputs.

#include <gtest/gtest.h>

#include <memory>

#include "game/characters/characters.h"
#include "input/input.h"
#include "physics/colliders.h"
#include "physics/rigidbody.h"
#include "physics/vehicle.h"
#include "prefs/preference_store.h"
#include "runtime/runtime.h"

using namespace ironpaw;
using namespace Game;

namespace {

// A frame is 0.02 s, so a simulated second is 50 ticks.
constexpr float kFrame = 1.0f / 50;

// Members are destroyed in reverse order, so the world goes before the store and the log guard
// that were set up ahead of it. The destructor body runs earlier still, while the world is alive.
struct CarWorld : ::testing::Test {
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
    PreferenceStore store;
    World world;
    CharacterManager* manager = nullptr;

    CarWorld() {
        Log::SetConsoleEnabled(false);
        store.MakeCurrent();
        world.SetAssetRoot(IRONPAW_ASSETS);
        world.CreateScene("Gameplay");
        SceneObject& ground = world.CreateObject("Ground");
        // The box is 1 thick, so a centre at -0.5 puts its top at y = 0, the height the settling
        // test measures from.
        ground.SetPosition(Vector3(0, -0.5f, 0));
        ground.AddComponent<BoxCollider>().size = Vector3(400, 1, 400);
        auto record = std::make_shared<TransformerData>();
        record->car = world.Assets().LoadTemplate("characters/bolt/car.template");
        SceneObject& m = world.CreateObject("CharacterManager");
        // The object stays inactive until its roster and health are filled in, so activation finds
        // the manager configured.
        m.SetActive(false);
        manager = &m.AddComponent<CharacterManager>();
        manager->transfromers = {record};
        manager->health = 100;
        m.SetActive(true);
        manager->SpawnController(ControllerType::Car);
        // This world has no gameplay core and no spawner to start play, so the flag is set by
        // hand.
        manager->isPlaying = true;
    }
    ~CarWorld() override {
        PreferenceStore::ClearCurrent();
        Log::SetConsoleEnabled(true);
    }
    void Seconds(float s) {
        // Adding 0.02 repeatedly gathers rounding error; the 1e-4 slack keeps a sum just short of
        // s from costing an extra tick.
        for (float t = 0; t < s - 1e-4f; t += kFrame)
            world.Tick(kFrame);
    }
    SceneObject& Car() { return manager->controller->Object(); }
    RaycastVehicle& Vehicle() { return *Car().GetComponent<RaycastVehicle>(); }
    Input& In() { return Input::Of(world); }
};

TEST_F(CarWorld, TheCarSettlesOnItsWheelsAndReportsItsDamage) {
    ASSERT_TRUE(manager->controller);
    Seconds(1.5f);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Vehicle().WheelOnGround(i)) << i;
    EXPECT_NEAR(Car().Position().y, 0, 0.25f);
    // An up vector with y above 0.99 allows a tilt of about 8 degrees at most.
    EXPECT_GT(Car().Up().y, 0.99f);
    // The hit goes to the body's own health, yet the total is read from the manager: 100 - 25 =
    // 75.
    manager->controller->health->Damage(25);
    EXPECT_FLOAT_EQ(manager->health, 75);
    EXPECT_FALSE(sink.HasContaining(LogLevel::Error, ""));
}

TEST_F(CarWorld, AFirePitUnderTheCarSparesItAndBurnsACrate) {
    world.Time().fixedDeltaTime = kFrame;
    SceneObject& pit = world.CreateObject("FirePit");
    auto& volume = pit.AddComponent<BoxCollider>();
    volume.size = Vector3(8, 4, 8);
    volume.isTrigger = true;
    pit.AddComponent<DamageTrigger>().damage = 1;
    SceneObject& crate = world.CreateObject("Crate");
    crate.SetPosition(Vector3(2.5f, 0.5f, 0));
    // Kinematic keeps the crate in place inside the volume, which reaches 4 to either side of the
    // origin; the crate spans x = 2 to 3.
    crate.AddComponent<Rigidbody>().isKinematic = true;
    crate.AddComponent<BoxCollider>().size = Vector3(1, 1, 1);
    crate.AddComponent<Health>().hp = 100;
    Seconds(1);
    // Falling below 60 takes more than 40 points in about 50 fixed steps, so a single hit of 1 is
    // not enough: the damage must repeat.
    EXPECT_LT(crate.GetComponent<Health>()->hp, 60.0f);
    EXPECT_FLOAT_EQ(manager->health, 100) << "the player's car is spared";
}

TEST_F(CarWorld, ThrottleSteeringAndBrakeDriveTheCar) {
    Seconds(1);
    In().SetAxis("Vertical", 1);
    Seconds(3);
    const float speed = Vehicle().ForwardSpeed();
    EXPECT_GT(speed, 3);
    EXPECT_GT(Car().Position().z, 3);
    EXPECT_NEAR(Car().Position().x, 0, 0.3f);

    In().SetAxis("Horizontal", 1);  // toward +x
    Seconds(1.5f);
    EXPECT_GT(Car().Position().x, 0.5f);
    // A forward x of 0.2 is a heading change of about 11 degrees, so the car has turned and not
    // merely slid sideways.
    EXPECT_GT(Car().Forward().x, 0.2f);

    // Both axes are released first, so the throttle does not work against the brake.
    In().SetAxis("Horizontal", 0);
    In().SetAxis("Vertical", 0);
    In().PressButton("Jump");  // the brake
    Seconds(3);
    EXPECT_LT(std::abs(Vehicle().ForwardSpeed()), 0.5f);
}

TEST_F(CarWorld, WithoutControlTheCarGetsNoInput) {
    Car().GetComponent<CarUserControl>()->canControl = false;
    Seconds(1);
    In().SetAxis("Vertical", 1);
    Seconds(2);
    EXPECT_LT(std::abs(Vehicle().ForwardSpeed()), 0.2f);
    // Zero throttle shows that the input never reached the vehicle; low speed alone could also
    // mean a car that is stuck.
    EXPECT_FLOAT_EQ(Vehicle().Throttle(), 0);
}

}  // namespace
