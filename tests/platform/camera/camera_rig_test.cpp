/*
 * Checks how a `CameraBrain` drives the real camera from virtual `FreeLookCamera` rigs: orbit,
 * damping, input axes, lens changes, and priorities with blends. The `RigTest` fixture sets up a
 * target, a main camera and one rig. A test changes the target, an axis or a priority, calls
 * `World::Tick`, and compares the camera object with a position worked out by `OrbitPoint` or by
 * hand. The last test does the same with a rig loaded from a scene file.
 */
#include "camera/camera_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "camera/camera.h"
#include "runtime/runtime.h"
#include "support/near.h"

namespace ironpaw {
namespace {

using test::Near;

// A player, the main camera with a brain, and a free-look rig on the player.
class RigTest : public ::testing::Test {
protected:
    RigTest() {
        cameraObject.SetTag("MainCamera");
        // A blend of one second makes ticks of 0.25 s quarters of it in the blend test.
        brain.defaultBlendTime = 1.0f;
        freeLook.SetFollow(&target);
        freeLook.SetLookAt(&target);
        // Without damping one tick brings the camera to its place, so exact positions can be
        // compared. The damping test sets its own value.
        freeLook.positionDamping = 0;
    }
    // Where the rig puts the camera for a target position, yaw and ring.
    static Vector3 OrbitPoint(const Vector3& at, float yaw, float height, float radius) {
        // The offset is turned about the vertical axis before the target position is added. At yaw
        // 0 the camera sits behind the target on -z: a height of 2.5 and a radius of 3 give (0,
        // 2.5, -3) for a target at the origin.
        return at + Quaternion::Euler(0, yaw, 0) * Vector3{0, height, -radius};
    }

    // Declared first, because the members below are created in it, in the order they are declared.
    World world;
    SceneObject& target = world.CreateObject("Player");
    SceneObject& cameraObject = world.CreateObject("Main Camera");
    Camera& camera = cameraObject.AddComponent<Camera>();
    CameraBrain& brain = cameraObject.AddComponent<CameraBrain>();
    SceneObject& rigObject = world.CreateObject("Free Look");
    FreeLookCamera& freeLook = rigObject.AddComponent<FreeLookCamera>();
};

TEST_F(RigTest, OrbitFollowsAndAimsAtAMovingTarget) {
    world.Tick(0.02f);
    EXPECT_EQ(brain.ActiveVirtualCamera(), &freeLook);
    EXPECT_TRUE(freeLook.IsLive());
    EXPECT_TRUE(Near(cameraObject.Position(), OrbitPoint({0, 0, 0}, 0, 2.5f, 3), 1e-5f))
        << "middle ring, behind";

    target.SetPosition({5, 1, 2});
    world.Tick(0.02f);
    // Works out to (5, 1 + 2.5, 2 - 3) = (5, 3.5, -1).
    const Vector3 expected = OrbitPoint({5, 1, 2}, 0, 2.5f, 3);
    EXPECT_TRUE(Near(cameraObject.Position(), expected, 1e-5f));
    EXPECT_TRUE(Near(cameraObject.Forward(), (target.Position() - expected).Normalized(), 1e-5f));
    EXPECT_EQ(Camera::Main(world)->fieldOfView, freeLook.fieldOfView) << "the brain sets the lens";
    EXPECT_TRUE(Near(rigObject.Position(), expected, 1e-5f)) << "the virtual camera's object moves along";
}

// Damping closes 99% of a gap in `positionDamping` seconds, whatever the frame rate.
TEST_F(RigTest, PositionDampingIsFrameRateIndependent) {
    freeLook.positionDamping = 0.5f;
    world.Tick(0.02f);
    // Both runs cover the 0.5 s of damping, as 5 * 0.1 and as 20 * 0.025. For the results to
    // agree, the share of the gap left by a step must be a power of its length: 0.01^(0.1 / 0.5),
    // about 0.4, for the coarse step, which leaves 1% after five.
    auto run = [&](int frames, float dt) {
        target.SetPosition({0, 0, 0});
        // Makes the next tick snap to the target at the origin. Each run then starts with a gap of
        // exactly 10 and nothing left over from the run before.
        freeLook.InvalidateState();
        world.Tick(dt);
        target.SetPosition({10, 0, 0});
        for (int i = 0; i < frames; ++i)
            world.Tick(dt);
        return cameraObject.Position();
    };
    const Vector3 coarse = run(5, 0.1f);
    const Vector3 fine = run(20, 0.025f);
    EXPECT_TRUE(Near(coarse, fine, 1e-3f));
    EXPECT_NEAR(coarse.x, 9.9f, 1e-3f);

    target.SetPosition({0, 0, 0});
    freeLook.InvalidateState();
    world.Tick(0.02f);
    EXPECT_TRUE(Near(cameraObject.Position(), OrbitPoint({0, 0, 0}, 0, 2.5f, 3), 1e-5f))
        << "invalidated: snaps";
}

TEST_F(RigTest, AxisInputFunctionDrivesYawAndRings) {
    std::map<std::string, float> axes{{"Mouse X", 1.0f}};
    std::set<std::string> asked;
    // The function holds `axes` and `asked` by reference, so assigning to `axes` later changes the
    // input without setting the function again. A name not in the map reads 0, because
    // `operator[]` inserts a zero.
    CameraRig::SetAxisInput(world, [&](const std::string& name) {
        asked.insert(name);
        return axes[name];
    });
    world.Tick(0.1f);
    EXPECT_FLOAT_EQ(freeLook.xAxis.value, 30) << "300 degrees a second at full input";
    EXPECT_TRUE(Near(cameraObject.Position(), OrbitPoint({0, 0, 0}, 30, 2.5f, 3), 1e-4f));
    EXPECT_EQ(asked, (std::set<std::string>{"Mouse X", "Mouse Y"}));

    // Pushing up lowers the camera toward the bottom ring: 0.5 - 2 * 0.1 = 0.3.
    axes = {{"Mouse Y", 1.0f}};
    world.Tick(0.1f);
    EXPECT_FLOAT_EQ(freeLook.yAxis.value, 0.3f);
    // 0.3 lies between the bottom ring at 0 and the middle ring at 0.5, and 0.3 / 0.5 = 0.6 of the
    // way up. The height is 0.4 + 2.1 * 0.6 = 1.66 and the radius 1.3 + 1.7 * 0.6 = 2.32.
    const CameraOrbitRig ring = freeLook.RigAt(0.3f);
    EXPECT_FLOAT_EQ(ring.height, 0.4f + (2.5f - 0.4f) * 0.6f);
    EXPECT_FLOAT_EQ(ring.radius, 1.3f + (3.0f - 1.3f) * 0.6f);
    EXPECT_TRUE(Near(cameraObject.Position(), OrbitPoint({0, 0, 0}, 30, ring.height, ring.radius), 1e-4f));

    // If it were added to the yaw, NaN would stay there for good, since any sum with NaN is NaN
    // again.
    axes = {{"Mouse X", std::numeric_limits<float>::quiet_NaN()}};
    world.Tick(0.1f);
    EXPECT_FLOAT_EQ(freeLook.xAxis.value, 30) << "a broken reading counts as 0";

    CameraRig::SetAxisInput(world, nullptr);
    EXPECT_FALSE(CameraRig::AxisInput(world));
    // Full input is put back in the map, so a function still in use would turn the camera by
    // another 30 degrees.
    axes = {{"Mouse X", 1.0f}};
    world.Tick(0.1f);
    EXPECT_FLOAT_EQ(freeLook.xAxis.value, 30) << "without a function every axis reads 0";
}

TEST(CameraAxisTest, WrapsOrClampsAtItsLimits) {
    World world;
    // "In" reads 1 and any other name -1. At 300 degrees a second a tick of 0.1 s moves an axis by
    // 30: 170 becomes 200, which wraps to -160 or is clamped to 180.
    CameraRig::SetAxisInput(world, [](const std::string& name) { return name == "In" ? 1.0f : -1.0f; });
    struct Case {
        const char* what;
        float value;
        const char* axis;
        bool invert;
        bool wrap;
        float expected;
    } cases[] = {
        {"yaw past 180 comes round", 170, "In", false, true, -160},
        {"yaw past -180 comes round", -170, "Out", false, true, 160},
        {"inverted input turns the other way", 10, "In", true, true, -20},
        {"clamped at the top", 170, "In", false, false, 180},
        {"clamped at the bottom", -175, "Out", false, false, -180},
        {"no axis name reads no input", 5, "", false, true, 5},
    };
    for (const Case& c : cases) {
        CameraAxis axis;
        axis.value = c.value;
        axis.inputAxisName = c.axis;
        axis.invertInput = c.invert;
        axis.wrap = c.wrap;
        axis.maxSpeed = 300;
        axis.Update(world, 0.1f);
        EXPECT_NEAR(axis.value, c.expected, 1e-4f) << c.what;
    }
}

TEST_F(RigTest, RecomposerZoomScalesTheFieldOfViewNotThePlace) {
    freeLook.fieldOfView = 40;
    CameraRecomposer& recomposer = rigObject.AddComponent<CameraRecomposer>();
    recomposer.zoomScale = 0.5f;
    world.Tick(0.02f);
    EXPECT_FLOAT_EQ(camera.fieldOfView, 20);
    EXPECT_TRUE(Near(cameraObject.Position(), OrbitPoint({0, 0, 0}, 0, 2.5f, 3), 1e-5f));

    // 40 * 100 would be 4000 degrees, hence the upper limit on the result.
    recomposer.zoomScale = 100;
    world.Tick(0.02f);
    EXPECT_FLOAT_EQ(camera.fieldOfView, 179) << "never wider than a half turn";

    recomposer.zoomScale = 1;
    recomposer.tilt = 10;
    // Two ticks, since a tilt applied on top of the last frame's result would have reached 20
    // degrees by now. The rig's object keeps the untilted direction, so the angle between the two
    // is the tilt alone.
    world.Tick(0.02f);
    world.Tick(0.02f);
    EXPECT_FLOAT_EQ(camera.fieldOfView, 40);
    EXPECT_NEAR(Vector3::Angle(cameraObject.Forward(), rigObject.Forward()), 10, 1e-2f)
        << "the tilt does not build up over frames";
    EXPECT_LT(cameraObject.Forward().y, rigObject.Forward().y) << "a positive tilt looks down";

    recomposer.SetEnabled(false);
    world.Tick(0.02f);
    EXPECT_TRUE(Near(cameraObject.Forward(), rigObject.Forward(), 1e-5f));
}

TEST_F(RigTest, BrainShowsTheHighestPriorityAndBlendsOnChange) {
    // Without targets a rig's view is the place of its own object, which gives the blend simple
    // end points: the origin and (10, 0, 0).
    freeLook.SetFollow(nullptr);
    freeLook.SetLookAt(nullptr);  // stays where its object is
    SceneObject& otherObject = world.CreateObject("Other");
    otherObject.SetPosition({10, 0, 0});
    FreeLookCamera& other = otherObject.AddComponent<FreeLookCamera>();
    other.priority = 5;
    world.Tick(0.02f);
    EXPECT_EQ(brain.ActiveVirtualCamera(), &freeLook);
    EXPECT_FALSE(brain.IsBlending()) << "the first view is a cut";

    other.SetPriority(20);
    // Half of the one-second blend. An ease that is symmetric in time is also half way in space
    // there, at x = 5.
    world.Tick(0.25f);
    world.Tick(0.25f);
    EXPECT_EQ(brain.ActiveVirtualCamera(), &other);
    EXPECT_TRUE(other.IsLive());
    EXPECT_FALSE(freeLook.IsLive());
    EXPECT_TRUE(brain.IsBlending());
    EXPECT_TRUE(Near(cameraObject.Position(), {5, 0, 0}, 1e-4f)) << "half way through an eased blend";
    world.Tick(0.25f);
    world.Tick(0.25f);
    EXPECT_FALSE(brain.IsBlending());
    EXPECT_TRUE(Near(cameraObject.Position(), {10, 0, 0}, 1e-5f));

    // Paused game time holds a blend, unless the brain runs on real time.
    otherObject.SetActive(false);
    // The active camera still changes at once under a stopped clock; only the blend towards it
    // waits.
    world.Time().timeScale = 0;
    world.Tick(0.25f);
    EXPECT_EQ(brain.ActiveVirtualCamera(), &freeLook);
    EXPECT_TRUE(Near(cameraObject.Position(), {10, 0, 0}, 1e-5f));
    brain.ignoreTimeScale = true;
    // Two real half seconds complete the blend, although the time scale is still 0.
    world.Tick(0.5f);
    world.Tick(0.5f);
    EXPECT_TRUE(Near(cameraObject.Position(), {0, 0, 0}, 1e-5f));

    // Equal priorities: the one activated last wins.
    other.SetPriority(freeLook.priority);
    otherObject.SetActive(true);
    brain.defaultBlendTime = 0;
    world.Tick(0.1f);
    EXPECT_EQ(brain.ActiveVirtualCamera(), &other);
    EXPECT_TRUE(Near(cameraObject.Position(), {10, 0, 0}, 1e-5f)) << "no blend time: a cut";

    world.Destroy(otherObject);
    world.Destroy(rigObject);
    world.Tick(0.1f);
    world.Tick(0.1f);
    EXPECT_EQ(brain.ActiveVirtualCamera(), nullptr);
    EXPECT_TRUE(Near(cameraObject.Position(), {10, 0, 0}, 1e-5f)) << "nothing to show: the camera stays";
}

TEST(RigScene, AuthoredRigLoadsAndRuns) {
    World world;
    world.SetAssetRoot(std::string(IRONPAW_TEST_FIXTURES) + "/assets");
    StagedObjects staged;
    std::vector<LoadError> errors;
    ASSERT_TRUE(world.Assets().LoadSceneObjects("scenes/rig.scene", staged, errors));
    for (const LoadError& e : errors)
        ADD_FAILURE() << e.ToString();
    Scene& scene = world.CreateScene("Rig");
    // Ownership of each root moves into the world, so `staged.roots` must not be used afterwards.
    for (auto& root : staged.roots)
        world.AdoptRoot(std::move(root), scene);

    world.Tick(0.02f);
    Camera* main = Camera::Main(world);
    ASSERT_NE(main, nullptr);
    // A yaw of 90 turns the offset (0, 1, -2) into (-2, 1, 0), so the camera ends at (2, 1, 1) for
    // a target at (4, 0, 1).
    EXPECT_TRUE(Near(main->Object().Position(), Vector3{4, 0, 1} + Vector3{-2, 1, 0}, 1e-4f))
        << "yaw 90 puts the camera on the target's -x side";
    EXPECT_FLOAT_EQ(main->fieldOfView, 20);
    EXPECT_FLOAT_EQ(main->nearClipPlane, 0.1f);
}

}  // namespace
}  // namespace ironpaw
