// The shared random generator, rounding, rotations and delayed calls by name.

#include <gtest/gtest.h>

#include "runtime/runtime.h"

using namespace ironpaw;

namespace {
// Checks the runtime's small services through their public calls: seeded random ranges, rounding,
// the order of Euler rotations and calls delayed by name. The first three need no world. The
// delayed call needs a component with a reflected operation and a World whose ticks supply the
// time.
class Alarm : public Component {
public:
    int rings = 0;
    void Ring() { ++rings; }
};
// Invoke finds the method by this registered string, so the name here and the one passed to Invoke
// must match.
IRONPAW_REFLECT(Alarm, "tests.Alarm").Op("Ring", &Alarm::Ring);
}  // namespace

TEST(Random, IntegerRangeExcludesItsUpperBoundRealRangeIncludesBoth) {
    Random::InitState(3);
    bool sawLow = false, sawHigh = false;
    // The fixed seed makes the draws repeatable, and 2000 of them over three values are ample to
    // meet both 0 and 2.
    for (int i = 0; i < 2000; ++i) {
        int v = Random::Range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        sawLow |= v == 0;
        sawHigh |= v == 2;
    }
    EXPECT_TRUE(sawLow && sawHigh);
    EXPECT_EQ(Random::Range(5, 5), 5) << "an empty range gives its lower bound";
    for (int i = 0; i < 2000; ++i) {
        float f = Random::Range(1.0f, 2.0f);
        ASSERT_GE(f, 1.0f);
        ASSERT_LE(f, 2.0f);
    }
    Random::InitState(9);
    int first = Random::Range(0, 1000);
    Random::InitState(9);
    EXPECT_EQ(Random::Range(0, 1000), first) << "a seed replays";
}

TEST(Mathf, RoundsHalfToEven) {
    // The .5 inputs are exact in binary, so they are true ties: 1.5 and 2.5 both go to 2.
    const std::pair<float, int> cases[] = {{0.5f, 0},   {1.5f, 2}, {2.5f, 2}, {-0.5f, 0},
                                           {-1.5f, -2}, {2.4f, 2}, {2.6f, 3}};
    for (auto [in, out] : cases)
        EXPECT_EQ(Mathf::RoundToInt(in), out) << in;
}

TEST(Quaternion, EulerAppliesZThenXThenY) {
    Quaternion yaw = Quaternion::Euler(0, 90, 0);
    EXPECT_EQ(yaw * Vector3::Forward(), Vector3::Right()) << "positive yaw turns +z toward +x";
    Quaternion q = Quaternion::Euler(30, 45, 60);
    // The rightmost factor acts on a vector first, so this product turns about z, then x, then y.
    Quaternion composed = Quaternion::AngleAxis(45, Vector3::Up()) *
                          Quaternion::AngleAxis(30, Vector3::Right()) *
                          Quaternion::AngleAxis(60, Vector3::Forward());
    EXPECT_EQ(q, composed);
    EXPECT_EQ(Quaternion::Euler(q.EulerAngles()), q) << "Euler angles read back";
}

TEST(World, InvokeCallsAnOperationByNameAfterScaledTime) {
    World world;
    auto& alarm = world.CreateObject("Alarm").AddComponent<Alarm>();
    alarm.Invoke("Ring", 0.1f);
    world.Time().timeScale = 0;
    for (int i = 0; i < 10; ++i)
        world.Tick(0.05f);
    EXPECT_EQ(alarm.rings, 0) << "scaled time stands still";
    world.Time().timeScale = 1;
    // Only 0.05 s of the 0.1 s delay has passed here; the next tick brings it to 0.11 s and rings
    // once.
    world.Tick(0.05f);
    EXPECT_EQ(alarm.rings, 0);
    world.Tick(0.06f);
    EXPECT_EQ(alarm.rings, 1);
    alarm.Invoke("Ring", 0.1f);
    world.Destroy(alarm);
    world.Tick(0.2f);  // destroyed first: nothing to call, nothing logged
}
