// Named inputs from every source: keyboard smoothing, one-frame presses, gamepad and analog
// feeds, the mouse, and SDL events as the window delivers them.

#include <SDL.h>

#include "input/input.h"
#include "runtime/display.h"
#include "ui_fixture.h"

namespace input_test {
namespace {

using namespace ironpaw;
using ui_test::UiFixture;

class InputFixture : public UiFixture {
protected:
    Input& input = Input::Of(world);
    // Tests feed input first, then call this, then read. The 0.1 s step turns a rate of 3 per
    // second into 0.3 per frame.
    void Frame() { world.Tick(0.1f); }
};

TEST_F(InputFixture, KeysSmoothTowardTheirValueAndSnapOnReverse) {
    input.PressKey(KeyCode::W);
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Vertical"), 1);
    EXPECT_NEAR(input.GetAxis("Vertical"), 0.3f, 1e-5);  // sensitivity 3 per second
    // 0.3 grows to 0.6, 0.9 and then 1.2, which is held at 1.
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 1);
    // Without the snap, the axis would only have come down from 1 to 0.7 by the next frame. It
    // drops to 0 first and then moves 0.3 the other way.
    input.ReleaseKey(KeyCode::W);
    input.PressKey(KeyCode::DownArrow);
    Frame();
    EXPECT_NEAR(input.GetAxis("Vertical"), -0.3f, 1e-5) << "reversing jumps through 0";
    input.ReleaseKey(KeyCode::DownArrow);
    Frame();
    EXPECT_NEAR(input.GetAxis("Vertical"), 0, 1e-5) << "gravity 3 per second back to 0";
    // The keys add up to -1 + 1 = 0, yet the axis still counts as a held button.
    input.PressKey(KeyCode::A);
    input.PressKey(KeyCode::D);
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Horizontal"), 0) << "both directions cancel";
    EXPECT_TRUE(input.GetButton("Horizontal"));
}

// A tap shorter than a frame must not get lost: down and up both read true for that one frame,
// while the held state is already false.
TEST_F(InputFixture, PressAndReleaseWithinOneFrameShowBoth) {
    input.PressButton("Jump");
    input.ReleaseButton("Jump");
    input.PressKey(KeyCode::Escape);
    input.ReleaseKey(KeyCode::Escape);
    Frame();
    EXPECT_TRUE(input.GetButtonDown("Jump"));
    EXPECT_TRUE(input.GetButtonUp("Jump"));
    EXPECT_FALSE(input.GetButton("Jump"));
    EXPECT_TRUE(input.GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(input.GetKeyUp(KeyCode::Escape));
    EXPECT_TRUE(input.GetButtonDown("Cancel")) << "Escape is the cancel button";
    Frame();
    EXPECT_FALSE(input.GetButtonDown("Jump"));
    EXPECT_FALSE(input.GetButtonUp("Jump"));
    EXPECT_FALSE(input.GetKeyDown(KeyCode::Escape));

    // Two sources holding one button: it goes up when the last lets go.
    input.PressKey(KeyCode::LeftShift);
    input.PressButton("Run");
    Frame();
    // The key lets go but PressButton still holds Run, so there is no up event until ReleaseButton
    // below.
    input.ReleaseKey(KeyCode::LeftShift);
    Frame();
    EXPECT_TRUE(input.GetButton("Run"));
    EXPECT_FALSE(input.GetButtonUp("Run"));
    input.ReleaseButton("Run");
    Frame();
    EXPECT_TRUE(input.GetButtonUp("Run"));
}

TEST_F(InputFixture, AnalogSourcesAreUnsmoothedAndTheLargerWins) {
    input.SetGamepadAxis(GamepadAxis::LeftX, 0.1f);
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0) << "inside the dead zone";
    // (0.6 - 0.2) / (1 - 0.2) = 0.5, so the output starts from 0 at the edge of the dead zone
    // instead of jumping to 0.2.
    input.SetGamepadAxis(GamepadAxis::LeftX, 0.6f);
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.5f) << "rescaled past the dead zone of 0.2";
    input.PressKey(KeyCode::D);
    // The axis now has three sources: the key, the stick at 0.5 and this value. The size decides
    // and the sign is kept, so -0.7 beats 0.5 and the smoothed 0.3. Read raw, the key counts in
    // full and its 1 wins.
    input.SetAxis("Horizontal", -0.7f);
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Horizontal"), 1);
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), -0.7f) << "the smoothed key (0.3) is smaller";
    input.ReleaseKey(KeyCode::D);
    input.SetAxis("Horizontal", 0);
    input.SetGamepadAxis(GamepadAxis::LeftX, 0);
    // The key's smoothed 0.3 needs one frame to fall back to 0, so the axis has settled after two.
    for (int i = 0; i < 2; ++i)
        Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0);
}

TEST_F(InputFixture, MouseLooksWithTheRightButtonAndTheWheelCountsPerFrame) {
    // The first pair is the pointer's position, the second its movement since the last event.
    input.MouseMove({100, 100}, {50, 20});
    input.MouseWheel({0, 2});
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 0) << "moving to a button does not turn the view";
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Mouse ScrollWheel"), 2);
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Mouse ScrollWheel Secondary"), 0);
    input.MouseButton(1, true);
    input.MouseMove({150, 80}, {50, -20});
    // A step of -1 shows up as +1 on the secondary wheel axis and leaves the first at 0.
    input.MouseWheel({0, -1});
    Frame();
    // Movement is scaled by a tenth: 50 becomes 5, and -20 becomes -2.
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 5);
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse Y"), -2);
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Mouse ScrollWheel"), 0);
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Mouse ScrollWheel Secondary"), 1);
    EXPECT_TRUE(input.GetMouseButtonDown(1));
    EXPECT_EQ(input.MousePosition(), (Vector2{150, 80}));
    // Movement and wheel steps belong to one frame, so a tick without new events brings them back
    // to 0.
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 0);
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Mouse ScrollWheel Secondary"), 0);
}

TEST_F(InputFixture, UnknownNamesReadAsNothingAndAreReportedOnce) {
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    // Keeps the expected error off the console; the sink still receives it.
    Log::SetConsoleEnabled(false);
    EXPECT_FLOAT_EQ(input.GetAxis("Sideways"), 0);
    EXPECT_FALSE(input.GetButtonDown("Sideways"));
    Log::SetConsoleEnabled(true);
    // Two reads through different calls share the unknown name, and only the first of them logs.
    EXPECT_EQ(sink.Count(LogLevel::Error), 1);
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "'Sideways' is not defined"));
    // Feeding a new name defines it.
    input.PressButton("Pause");
    Frame();
    EXPECT_TRUE(input.GetButtonDown("Pause"));
}

// ---- SDL events -------------------------------------------------------------------------------

SDL_Event Key(Uint32 type, SDL_Scancode code, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}
// The default device is an ordinary mouse; SDL_TOUCH_MOUSEID marks mouse events that SDL makes up
// from touches.
SDL_Event MouseButtonEvent(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}
// SDL gives finger positions as fractions of the window from 0 to 1, with y running down.
// SDL_MOUSE_TOUCHID as the device marks touches made up from the mouse.
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y, SDL_TouchID device = 1) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

/// Notes where pointers go down, per pointer id.
class PressLog : public Component, public ui::IPointerDownHandler {
public:
    std::vector<std::pair<int, Vector2>> presses;
    void OnPointerDown(ui::PointerEventData& e) override { presses.emplace_back(e.pointerId, e.position); }
};

TEST_F(InputFixture, SdlEventsDriveKeysPointersAndTheScreen) {
    // Covers the whole screen, so every press lands on it wherever it falls.
    auto& log = ImageAt("Everything", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}})
                    .Object()
                    .AddComponent<PressLog>();
    input.HandleSdlEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_W));
    input.HandleSdlEvent(Key(SDL_KEYUP, SDL_SCANCODE_W));
    input.HandleSdlEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_W, true));  // a repeat is no new press
    // Window coordinates run down from the top; ours up from the bottom.
    input.HandleSdlEvent(MouseButtonEvent(SDL_MOUSEBUTTONDOWN, 100, 50));
    // SDL's mouse copy of a touch. Taking it as well would report one finger as two presses, and
    // the same holds for the touch copy of the mouse further down.
    input.HandleSdlEvent(MouseButtonEvent(SDL_MOUSEBUTTONDOWN, 300, 300, SDL_TOUCH_MOUSEID));
    input.HandleSdlEvent(Finger(SDL_FINGERDOWN, 77, 0.25f, 0.75f));
    input.HandleSdlEvent(Finger(SDL_FINGERDOWN, 78, 0.5f, 0.5f));
    input.HandleSdlEvent(Finger(SDL_FINGERDOWN, 79, 0.5f, 0.5f, SDL_MOUSE_TOUCHID));
    Frame();
    EXPECT_TRUE(input.GetButtonDown("Vertical"));
    EXPECT_FALSE(input.GetKey(KeyCode::W));
    EXPECT_TRUE(input.GetMouseButton(0));
    // The mouse is pointer -1, and fingers are numbered from 0 whatever ids SDL gives them. On
    // this 800 by 600 screen the click at y 50 becomes 600 - 50 = 550, and the finger at (0.25,
    // 0.75) becomes (200, 150).
    EXPECT_EQ(log.presses,
              (std::vector<std::pair<int, Vector2>>{{-1, {100, 550}}, {0, {200, 150}}, {1, {400, 300}}}));
    EXPECT_EQ(input.TouchCount(), 2);

    // A lifted finger frees its number for the next one.
    input.HandleSdlEvent(Finger(SDL_FINGERUP, 77, 0.25f, 0.75f));
    Frame();
    // The lifted finger can still be read for this frame, in its Ended phase, before its number is
    // reused.
    EXPECT_EQ(input.GetTouch(0).phase, Touch::Phase::Ended);
    input.HandleSdlEvent(Finger(SDL_FINGERDOWN, 90, 0.1f, 0.1f));
    Frame();
    EXPECT_EQ(log.presses.back(), (std::pair<int, Vector2>{0, {80, 540}}));
    EXPECT_EQ(input.TouchCount(), 2);

    SDL_Event axis{};
    axis.type = SDL_CONTROLLERAXISMOTION;
    axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    // SDL counts stick y downward, so fully up is -32767 and must read as +1 on the axis.
    axis.caxis.value = -32767;  // pushed up
    input.HandleSdlEvent(axis);
    // Fingers land on the display as the app last sized it.
    Display::Of(world).SetSize(1024, 768);
    // 0.5 * 1024 = 512 and (1 - 0.25) * 768 = 576. Numbers 0 and 1 are still held, so this finger
    // gets 2.
    input.HandleSdlEvent(Finger(SDL_FINGERDOWN, 91, 0.5f, 0.25f));
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 1);
    EXPECT_EQ(log.presses.back(), (std::pair<int, Vector2>{2, {512, 576}}));
}

}  // namespace
}  // namespace input_test
