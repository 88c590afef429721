// Camera control: the orbit's goal angles, easing and fall-back, the drag area that feeds it, the
// bridge from the input's axes to the camera rig, and the billboard.

#include <gtest/gtest.h>

#include "camera/camera.h"
#include "camera/camera_rig.h"
#include "input/input.h"
#include "support/quiet_log.h"
#include "toolkit/camera/camera_control.h"
#include "ui_fixture.h"

namespace {

using namespace ironpaw;
using KRTOOLS::Gameplay::Control::CameraSystem::CameraOrbit;
using KRTOOLS::Gameplay::Control::InputSystem::Mobile::UIDragEvent;

// A frame time that adds up exactly, so "2 seconds" is a whole number of frames.
constexpr float kFrame = 1.0f / 64;

// Holds a pivot whose orbit follows a target at (1, 2, 3). The world is declared first because the
// initialisers of both objects use it, and the constructor body then wires up the finished
// members.
class CameraOrbitTest : public ::testing::Test {
protected:
    CameraOrbitTest() {
        // The easing factor depends on this step: the 20% a frame expected below holds for 0.02 s,
        // whatever frame time is ticked.
        world.Time().fixedDeltaTime = 0.02f;
        target.SetPosition({1, 2, 3});
        // The orbit needs its target at activation and logs an error without one, so the pivot
        // stays inactive until the target is set.
        pivot.SetActive(false);
        orbit = &pivot.AddComponent<CameraOrbit>();
        orbit->target = Ref<SceneObject>(&target);
        pivot.SetActive(true);
    }
    static ui::PointerEventData Drag(float dx, float dy) {
        ui::PointerEventData e;
        e.delta = {dx, dy};
        return e;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            world.Tick(kFrame);
    }
    // Measures the rotation actually shown, which lags behind the goal angles that OrbitX and
    // OrbitY report.
    float DegreesFrom(float pitch, float yaw) const {
        return Quaternion::Angle(pivot.Rotation(), Quaternion::Euler(pitch, yaw, 0));
    }

    World world;
    SceneObject& target = world.CreateObject("Target");
    SceneObject& pivot = world.CreateObject("Pivot");
    CameraOrbit* orbit = nullptr;
};

TEST_F(CameraOrbitTest, DragsTurnTheGoalByTheGainAndThePitchStaysInItsLimits) {
    // 200 pixels x 50 / 1000 = 10 degrees.
    orbit->UpdateOrbitXYInput(Drag(200, 0));
    EXPECT_FLOAT_EQ(orbit->OrbitX(), 10) << "50 degrees per 1000 pixels";
    orbit->UpdateOrbitXYInput(Drag(0, 200));
    EXPECT_FLOAT_EQ(orbit->OrbitY(), -10) << "an upward drag lowers the pitch";
    // Asks for 20 degrees more, which would take the pitch from -10 to -30; the limit holds it at
    // -20.
    orbit->UpdateOrbitXYInput(Drag(0, 400));
    Frames(1);
    EXPECT_FLOAT_EQ(orbit->OrbitY(), -20) << "never below the lowest pitch";
    EXPECT_LT(DegreesFrom(-20, 10), 1e-3f) << "the first blend lands on the goal";

    // Yaw wraps once a step.
    struct Case {
        float drag, yaw;
    };
    // 7400 pixels x 0.05 = 370 degrees. The goal reads 370 right after the drag and 10 only after
    // a frame, so the wrap belongs to the step and not to the input. The negative case mirrors it:
    // -370 becomes -10.
    for (Case c : {Case{7400, 10}, Case{-7400, -10}}) {
        orbit->SetAutoOrbit(false);
        // 200 frames are 3.125 s, longer than the 2 s wait, so each case starts from a yaw of 0.
        Frames(200);  // back to 0
        orbit->UpdateOrbitXYInput(Drag(c.drag, 0));
        EXPECT_FLOAT_EQ(orbit->OrbitX(), c.yaw * 37);
        Frames(1);
        EXPECT_NEAR(orbit->OrbitX(), c.yaw, 1e-4f) << c.drag;
    }
}

TEST_F(CameraOrbitTest, ThePivotEasesTowardTheGoal) {
    // Uses up the first blend, which lands on the goal at once; without this frame the drag below
    // would show no easing.
    Frames(1);
    orbit->UpdateOrbitXYInput(Drag(600, 0));  // 30 degrees of yaw
    Frames(1);
    // Each frame closes orbitSmooth x fixed step = 20% of the gap (a normalised blend, so about).
    EXPECT_NEAR(DegreesFrom(0, 30), 24, 0.5f);
    // The gap shrinks by a fifth each frame: 30 x 0.8 = 24, then 24 x 0.8 = 19.2. The 60 frames
    // that follow close the rest and still end before the fall-back at frame 128.
    Frames(1);
    EXPECT_NEAR(DegreesFrom(0, 30), 19.2f, 0.5f);
    Frames(60);
    EXPECT_LT(DegreesFrom(0, 30), 0.01f);
}

TEST_F(CameraOrbitTest, TheViewFallsBackExactlyTwoSecondsAfterTheLastChange) {
    // Sets yaw to 10 and pitch to +10, as a downward drag raises the pitch. The second drag adds
    // 10 of yaw and leaves the pitch alone.
    orbit->UpdateOrbitXYInput(Drag(200, -200));
    Frames(64);
    orbit->UpdateOrbitXYInput(Drag(200, 0));  // a second drag after 1 s starts the 2 s again
    // 127 frames are one short of 2 s. Had the second drag not restarted the wait, the view would
    // have fallen back after 64 of them.
    Frames(127);
    EXPECT_FLOAT_EQ(orbit->OrbitX(), 20) << "held for 127 frames";
    EXPECT_FLOAT_EQ(orbit->OrbitY(), 10);
    EXPECT_GT(orbit->OrbitResetTimer(), 0);
    Frames(1);
    EXPECT_EQ(orbit->OrbitX(), 0) << "falls back at frame 128 = 2 s";
    EXPECT_EQ(orbit->OrbitY(), 0);
    EXPECT_GT(DegreesFrom(0, 0), 10) << "the rotation eases back over the next frames";
    Frames(200);
    EXPECT_LT(DegreesFrom(0, 0), 0.01f);

    // A drag event without movement lets the fall-back happen at the next step.
    orbit->UpdateOrbitXYInput(Drag(200, 0));
    Frames(10);
    // Only 10 frames have passed since the last movement, so the return to 0 cannot come from the
    // 2 s running out.
    orbit->UpdateOrbitXYInput(Drag(0, 0));
    Frames(1);
    EXPECT_EQ(orbit->OrbitX(), 0);
}

TEST_F(CameraOrbitTest, AutoOrbitTurnsEveryFrameAndNeverFallsBack) {
    orbit->SetAutoOrbit(true);
    Frames(1);
    EXPECT_FLOAT_EQ(orbit->OrbitX(), 0.05f);
    EXPECT_FLOAT_EQ(orbit->OrbitY(), 0.05f);
    // 2000 frames x 0.05 = 100 degrees on both axes, but the pitch is held at 80. The yaw gets a
    // tolerance because the small additions build up rounding error.
    Frames(1999);  // 31 s: far past the 2 s fall-back
    EXPECT_NEAR(orbit->OrbitX(), 100, 0.05f) << "0.05 degrees a frame";
    EXPECT_FLOAT_EQ(orbit->OrbitY(), 80) << "the pitch stops at its highest";
    orbit->SetAutoOrbit(false);
    // The fall-back comes on the 127th frame here, not the 128th as after a drag: the last
    // automatic turn was made inside a frame, and that frame already counts toward the 2 s.
    Frames(126);
    EXPECT_GT(orbit->OrbitX(), 99) << "the fall-back waits 2 s after the last automatic turn";
    Frames(1);
    EXPECT_EQ(orbit->OrbitX(), 0);
}

TEST_F(CameraOrbitTest, ActivationPlacesThePivotOnTheTargetInItsOwnAxes) {
    // The placement happens on activation, so the pivot is switched off while its rotation and
    // offsets change.
    pivot.SetActive(false);
    pivot.SetRotation(Quaternion::Euler(0, 90, 0));
    orbit->positionOffSet = {0, 1, 2};
    orbit->rotationOffSet = {10, 0, 0};
    pivot.SetActive(true);
    // With a yaw of 90 the offset (0, 1, 2) becomes (2, 1, 0) in the world, and (1, 2, 3) + (2, 1,
    // 0) = (3, 3, 3).
    const Vector3 at = pivot.Position();
    EXPECT_NEAR(at.x, 3, 1e-4f) << "+z of the pivot points along world +x";
    EXPECT_NEAR(at.y, 3, 1e-4f);
    EXPECT_NEAR(at.z, 3, 1e-4f);
    EXPECT_LT(Quaternion::Angle(pivot.LocalRotation(), Quaternion::Euler(10, 90, 0)), 1e-3f);

    pivot.SetActive(false);
    orbit->target = {};
    ironpaw::test::QuietLog quiet;
    pivot.SetActive(true);
    EXPECT_EQ(quiet.sink.Count(LogLevel::Error), 1) << "the target is required";
}

class DragAreaTest : public ui_test::UiFixture {};

TEST_F(DragAreaTest, DragsOnTheAreaReachTheOrbitWithTheirMovement) {
    auto& area = ImageAt("CameraPad", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}).Object();
    auto& drag = area.AddComponent<UIDragEvent>();
    SceneObject& pivot = world.CreateObject("Pivot");
    pivot.SetActive(false);
    auto& orbit = pivot.AddComponent<CameraOrbit>();
    // Any object will do as the required target, since only the yaw goal is checked; the pivot
    // serves as its own.
    orbit.target = Ref<SceneObject>(&pivot);
    pivot.SetActive(true);
    int starts = 0, ends = 0;
    drag.onDragStart.AddListener([&](const ui::PointerEventData&) { ++starts; });
    drag.onDrag.AddListener([&](const ui::PointerEventData& e) { orbit.UpdateOrbitXYInput(e); });
    drag.onDragEnd.AddListener([&](const ui::PointerEventData&) { ++ends; });

    Input& input = Input::Of(world);
    input.PointerDown(0, {400, 300});
    // Lets the press be handled in a frame of its own before the pointer moves.
    world.Tick(0.02f);
    // Four moves of 50 pixels, one a frame, add up to 200 x 0.05 = 10 degrees. The total shows
    // that the movement which starts the drag is passed on as well.
    for (int i = 1; i <= 4; ++i) {
        input.PointerMove(0, {400.0f + 50 * i, 300});
        world.Tick(0.02f);
    }
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(drag.IsPressing());
    EXPECT_NEAR(orbit.OrbitX(), 10, 1e-4f) << "200 pixels to the right";
    input.PointerUp(0, {600, 300});
    world.Tick(0.02f);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(drag.IsPressing());
}

class TouchInputAddOnTest : public ::testing::Test {
protected:
    TouchInputAddOnTest() {
        // Both components are added and their pointers stored before the view activates, so the
        // add-on finds the recomposer beside it.
        view.SetActive(false);
        recomposer = &view.AddComponent<CameraRecomposer>();
        addOn = &view.AddComponent<CameraTouchInputAddOn>();
        view.SetActive(true);
    }
    World world;
    Input& input = Input::Of(world);
    SceneObject& view = world.CreateObject("View");
    CameraRecomposer* recomposer = nullptr;
    CameraTouchInputAddOn* addOn = nullptr;
};

TEST_F(TouchInputAddOnTest, TheScrollAxesSetTheZoomGoalAndTheZoomEasesToIt) {
    struct Step {
        float wheel;  // notches: up feeds "Mouse ScrollWheel", down "Mouse ScrollWheel Secondary"
        float goal;
    };
    // The goal switches between two values and does not add up: two notches up give 0.6 just as
    // one does. A frame without wheel movement keeps the last goal.
    for (Step s : {Step{0, 1}, Step{1, 0.6f}, Step{0, 0.6f}, Step{-1, 1}, Step{0, 1}, Step{2, 0.6f}}) {
        if (s.wheel != 0) input.MouseWheel({0, s.wheel});
        world.Tick(0.1f);
        EXPECT_FLOAT_EQ(addOn->targetZoomScale, s.goal) << "wheel " << s.wheel;
    }
    // 0.6 reached by blending with the frame time as the factor.
    recomposer->zoomScale = 1;
    // The zoom was put back to 1 because the steps above had already moved it. One frame gives 1 +
    // (0.6 - 1) x 0.1 = 0.96.
    world.Tick(0.1f);
    EXPECT_FLOAT_EQ(recomposer->zoomScale, 0.96f);
    for (int i = 0; i < 200; ++i)
        world.Tick(0.1f);
    EXPECT_NEAR(recomposer->zoomScale, 0.6f, 1e-4f);
}

TEST_F(TouchInputAddOnTest, ItAnswersTheRigsAxisQueriesWhileActive) {
    // In a window: the mouse moving with its right button held.
    input.MouseButton(1, true);
    input.MouseMove({300, 200}, {5, -2});
    world.Tick(0.1f);
    EXPECT_FLOAT_EQ(CameraRig::ReadAxis(world, "Mouse X"), 0.5f) << "0.1 per pixel";
    EXPECT_FLOAT_EQ(CameraRig::ReadAxis(world, "Mouse Y"), -0.2f);
    // A value set on the axis itself comes back as it is, without the 0.1 gain applied to mouse
    // pixels.
    input.SetAxis("Mouse X", 0.75f);
    world.Tick(0.1f);
    EXPECT_FLOAT_EQ(CameraRig::ReadAxis(world, "Mouse X"), 0.75f);
    {
        // Scoped to this one query, so the count covers its warning alone. An unknown axis name
        // reads as 0.
        ironpaw::test::QuietLog quiet;
        EXPECT_EQ(CameraRig::ReadAxis(world, "Horizontal"), 0);
        EXPECT_EQ(quiet.sink.Count(LogLevel::Warning), 1);
        EXPECT_TRUE(quiet.sink.HasContaining(LogLevel::Warning, "Input <Horizontal> not recognized."));
    }
    // Deactivation must empty the world's axis function; a query with none installed reads 0.
    view.SetActive(false);
    EXPECT_FALSE(static_cast<bool>(CameraRig::AxisInput(world))) << "no axis function left behind";
    EXPECT_EQ(CameraRig::ReadAxis(world, "Mouse X"), 0);
}

TEST(BillBoardTest, FacesTheWayTheMainCameraFaces) {
    World world;
    SceneObject& cam = world.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>();
    cam.SetRotation(Quaternion::Euler(20, 135, 0));
    SceneObject& sign = world.CreateObject("Sign");
    sign.AddComponent<BillBoard>();
    world.Tick(0.1f);
    // Compares directions, not positions: the sign takes over the camera's forward vector rather
    // than turning to look at the camera.
    const Vector3 a = sign.Forward(), b = cam.Forward();
    EXPECT_LT((a - b).SqrMagnitude(), 1e-8f);
}

}  // namespace
