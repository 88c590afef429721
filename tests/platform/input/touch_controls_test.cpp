// The on-screen controls: a stick and buttons publishing named inputs, and the groups that decide
// which of them may.

#include "input/touch_controls.h"

#include <SDL.h>

#include "input/input.h"
#include "ui_fixture.h"

namespace input_test {
namespace {

using namespace ironpaw;
using ui_test::Box;
using ui_test::RectNear;
using ui_test::UiFixture;

// Feeds pointer positions or SDL finger events into the input service, advances the world, and
// checks the axes, buttons and touches that the on-screen controls publish. Events handed over
// before Frame() take effect in that tick, so the tests queue them, tick once and then read. The
// helpers build the controls at fixed places on an 800 x 600 screen with y pointing up, which
// makes the expected values simple fractions of pixel distances. Tests that switch an object off
// read the result without a tick, because the release must be immediate.
class TouchFixture : public UiFixture {
protected:
    /// A 200 x 200 stick in the lower-left corner (centre 100, 100) with a 40 x 40 knob.
    TouchStick& Stick(SceneObject* parent = nullptr) {
        SceneObject& o = ImageAt("Stick", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {200, 200}}, parent).Object();
        auto& stick = o.AddComponent<TouchStick>();
        // The knob is a child anchored to the stick's middle, so at rest it covers {80, 80, 40,
        // 40}. The tests find the stick's own rectangle again through the knob's parent.
        stick.handle = Ref<ui::RectTransform>(RectOf(
            ImageAt("Knob", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 40}}, &o).Object()));
        return stick;
    }
    TouchButton& JumpButton(SceneObject* parent = nullptr) {
        // Anchored and pivoted at the lower-right corner, so it covers x 700 to 800 and y 0 to
        // 100, and a press at (750, 50) hits its middle. No input name is set, so the tests rely
        // on the default being "Jump".
        SceneObject& o = ImageAt("JumpButton", {{1, 0}, {1, 0}, {1, 0}, {0, 0}, {100, 100}}, parent).Object();
        return o.AddComponent<TouchButton>();
    }
    SceneObject& Group(const std::string& name) {
        // Stretched over its whole parent, so a control placed inside lands on the same pixels as
        // one without a group. The order of creation matters, because the group added last becomes
        // the active one.
        SceneObject& g = Element(name, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
        g.AddComponent<TouchControlsGroup>();
        return g;
    }
    // The step of 0.1 s matches the times in the scripted test, where each tick reaches the next
    // tenth.
    void Frame() { world.Tick(0.1f); }
    // The base class is constructed first, so its world already exists when this reference is
    // bound.
    Input& input = Input::Of(world);
};

TEST_F(TouchFixture, StickPublishesItsDeflectionWhileHeld) {
    TouchStick& stick = Stick();
    input.PointerDown(0, {150, 100});
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.5f) << "half the radius of 100";
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 0);
    // The finger is 300 pixels above the centre, three times the radius. The value stops at 1 and
    // the knob's centre at (100, 200), which gives the rectangle {80, 180, 40, 40}.
    input.PointerMove(0, {100, 400});
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Vertical"), 1) << "clamped to a full deflection";
    EXPECT_NEAR(input.GetAxis("Horizontal"), 0, 1e-6);
    EXPECT_TRUE(RectNear(RectOf(*stick.handle->Object().Parent()).ScreenRect(), {0, 0, 200, 200}));
    EXPECT_TRUE(RectNear(stick.handle->ScreenRect(), {80, 180, 40, 40})) << "the knob follows, at the rim";
    input.PointerUp(0, {100, 400});
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Vertical"), 0);
    EXPECT_FALSE(stick.IsHeld());
    EXPECT_TRUE(RectNear(stick.handle->ScreenRect(), {80, 80, 40, 40}));

    // A dead zone swallows small deflections and rescales the rest.
    stick.deadZone = 0.5f;
    // 40 pixels of 100 is 0.4, inside the dead zone of 0.5, and gives 0. The later 75 pixels give
    // (0.75 - 0.5) / (1 - 0.5) = 0.5.
    input.PointerDown(4, {140, 100});
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0);
    input.PointerMove(4, {175, 100});
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.5f);
    // Taken away while held: it lets go.
    stick.Object().SetActive(false);
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0);
}

TEST_F(TouchFixture, TouchpadPublishesMovementForOneFrame) {
    TouchStick& pad = Stick();
    pad.mode = TouchStickMode::Touchpad;
    pad.horizontalAxis = "Mouse X";
    pad.verticalAxis = "Mouse Y";
    input.PointerDown(0, {100, 100});
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 0);
    // The pad reports the movement since the last frame, not the distance from its centre. 30
    // pixels right and 20 down come out as 3 and -2, a tenth of a unit per pixel.
    input.PointerMove(0, {130, 80});
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 3);
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse Y"), -2);
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 0) << "a finger at rest turns nothing";
}

TEST_F(TouchFixture, ButtonPressesShowInTheFrameTheyHappen) {
    TouchButton& button = JumpButton();
    input.PointerDown(0, {750, 50});
    Frame();
    EXPECT_TRUE(input.GetButtonDown("Jump"));
    EXPECT_TRUE(input.GetButton("Jump"));
    Frame();
    EXPECT_FALSE(input.GetButtonDown("Jump"));
    EXPECT_TRUE(input.GetButton("Jump"));
    input.PointerUp(0, {10, 10});  // slid off before lifting: still a release
    Frame();
    EXPECT_TRUE(input.GetButtonUp("Jump"));
    EXPECT_FALSE(button.IsHeld());

    // A tap inside one frame is a press and a release of that frame.
    input.PointerDown(1, {750, 50});
    // Both events arrive before the tick. Were only the final state looked at, the tap would be
    // lost, so both edges must show while the button itself reads as up.
    input.PointerUp(1, {750, 50});
    Frame();
    EXPECT_TRUE(input.GetButtonDown("Jump"));
    EXPECT_TRUE(input.GetButtonUp("Jump"));
    EXPECT_FALSE(input.GetButton("Jump"));

    input.PointerDown(2, {750, 50});
    Frame();
    button.Object().SetActive(false);
    EXPECT_FALSE(input.GetButton("Jump")) << "a control taken away lets go";
}

TEST_F(TouchFixture, OnlyTheActiveGroupPublishes) {
    SceneObject& robot = Group("RobotControls");
    SceneObject& car = Group("CarControls");
    Stick(&robot);
    JumpButton(&car);
    // The car group came last, so it is the active one; the robot's stick stays silent.
    input.PointerDown(0, {150, 100});
    input.PointerDown(1, {750, 50});
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0);
    EXPECT_TRUE(input.GetButtonDown("Jump"));
    // Both fingers are lifted before the switch, so the robot's stick is later taken by a new
    // press and not by one that began under the car group.
    input.PointerUp(0, {150, 100});
    input.PointerUp(1, {750, 50});
    Frame();
    // Switching bodies shows the other group.
    car.SetActive(false);
    EXPECT_EQ(input.ActiveTouchGroup(), robot.GetComponent<TouchControlsGroup>());
    input.PointerDown(0, {150, 100});
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.5f);
}

// ---- Several fingers at once ------------------------------------------------------------------

/// A stick lower left, Jump lower right and a camera pad over the top half of the 800 x 600 screen.
class MultiTouch : public TouchFixture {
protected:
    // The pad covers y 300 to 600, clear of the stick (up to 200) and the button (up to 100), so a
    // finger lands on one control only. Its own axis names keep its movement out of the stick's
    // values.
    MultiTouch() {
        stick = &Stick();
        jump = &JumpButton();
        SceneObject& area = ImageAt("CameraPad", {{0, 0.5f}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}).Object();
        pad = &area.AddComponent<TouchStick>();
        pad->mode = TouchStickMode::Touchpad;
        pad->horizontalAxis = "Mouse X";
        pad->verticalAxis = "Mouse Y";
    }
    /// A real finger event as SDL reports it (fractions of the window, y down).
    void Finger(Uint32 type, SDL_FingerID finger, Vector2 pixels) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        e.tfinger.x = pixels.x / 800;
        // Turns y over as well as scaling it: pixel (150, 100) is sent as x 0.1875 and y 0.8333.
        e.tfinger.y = 1 - pixels.y / 600;
        input.HandleSdlEvent(e);
    }
    TouchStick* stick = nullptr;
    TouchButton* jump = nullptr;
    TouchStick* pad = nullptr;
};

TEST_F(MultiTouch, StickHeldWhileAnotherFingerTapsAndAThirdDrags) {
    Finger(SDL_FINGERDOWN, 501, {150, 100});  // the thumb on the stick
    Frame();
    Finger(SDL_FINGERDOWN, 502, {750, 50});   // another finger on Jump
    Finger(SDL_FINGERDOWN, 503, {400, 450});  // a third on the camera pad
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.5f);
    EXPECT_TRUE(input.GetButtonDown("Jump"));
    // The pad's finger moves by (30, -10), giving 3 and -1. The stick's finger moves to 50 pixels
    // above the centre, giving 0.5. Pixels pass through fractions and back, hence the tolerance on
    // the pad's axes.
    Finger(SDL_FINGERMOTION, 503, {430, 440});
    Finger(SDL_FINGERMOTION, 501, {100, 150});
    Frame();
    EXPECT_NEAR(input.GetAxis("Mouse X"), 3, 1e-4);
    EXPECT_NEAR(input.GetAxis("Mouse Y"), -1, 1e-4);
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Vertical"), 0.5f) << "the stick follows its own finger";
    EXPECT_TRUE(input.GetButton("Jump"));
    Finger(SDL_FINGERUP, 502, {750, 50});
    Frame();
    EXPECT_TRUE(input.GetButtonUp("Jump"));
    EXPECT_TRUE(stick->IsHeld()) << "lifting one finger leaves the others";
    EXPECT_TRUE(pad->IsHeld());
    Finger(SDL_FINGERUP, 501, {100, 150});
    Finger(SDL_FINGERUP, 503, {430, 440});
    Frame();
    EXPECT_FALSE(stick->IsHeld());
    EXPECT_FALSE(pad->IsHeld());
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Vertical"), 0);
    // An ended touch still counts in the frame it ends. The Jump finger was lifted a frame earlier
    // and is no longer among them.
    EXPECT_EQ(input.TouchCount(), 2) << "the two lifted in this frame, ended";
}

TEST_F(MultiTouch, ScriptedFingersPlayTheSame) {
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    Log::SetConsoleEnabled(false);
    ASSERT_TRUE(input
                    .PlayScriptText("0.1 finger-down 0 150 100\n"
                                    "0.2 finger-down 1 750 50\n"
                                    "0.2 finger-down 2 400 450\n"
                                    "0.3 finger-move 2 430 440\n"
                                    "0.3 finger-up 1\n"
                                    "0.4 finger-up 0\n"
                                    "0.4 finger-move 1 10 10\n")
                    .Ok());
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.5f);
    Frame();
    EXPECT_TRUE(input.GetButtonDown("Jump"));
    EXPECT_TRUE(stick->IsHeld());
    Frame();
    EXPECT_NEAR(input.GetAxis("Mouse X"), 3, 1e-4);
    EXPECT_TRUE(input.GetButtonUp("Jump"));
    Frame();
    EXPECT_FALSE(stick->IsHeld());
    EXPECT_TRUE(pad->IsHeld()) << "finger 2 is still down";
    EXPECT_TRUE(sink.Has(LogLevel::Error, "input script line 7: finger 1 is not down"));
    Log::SetConsoleEnabled(true);
}

}  // namespace
}  // namespace input_test
