#pragma once
/// The input service of a world: named axes and buttons, keys, the mouse and touches.
///
/// `Input::Of(world)` (or `Input::Current()` for the current world) makes it; it also makes the
/// UI system, to which it hands every pointer. Sources are fed between frames and take effect in
/// the next frame's input phase, in the order they came:
/// - SDL events through `HandleSdlEvent` (the app reads them from the event queue);
/// - engine-neutral calls for tests and scripts (`PressKey`, `PressButton`, `SetAxis`,
///   `PointerDown`, ...);
/// - an input script (input_script.h), played against the world's real-time clock;
/// - the touch controls (touch_controls.h), which publish while the UI delivers their pointers,
///   later in the same input phase.
///
/// The screen size (finger positions, the flip to y up) is the world's display
/// (runtime/display.h), which the app sets once per frame before handing over the window's events.
/// At the end of its input phase the service hands the frame's pointer events to the UI, once.
///
/// ## Named inputs
/// Every named input is both a button (held while any of its sources holds it) and an axis
/// (-1..1 for most). Its raw axis value is the larger in magnitude of the digital value (+1 for a
/// held positive key or button, -1 for a held negative key, 0 for both or none) and the analog value
/// (gamepad stick, touch stick, `SetAxis`, mouse movement in this frame). The smoothed value
/// (`GetAxis`) moves the digital part toward its raw value at `sensitivity` units per second and
/// back to 0 at `gravity` units per second (real time), jumping to 0 first when the direction
/// reverses (`snap`); the analog part is not smoothed.
///
/// | Name | Keyboard | Gamepad | Other |
/// |---|---|---|---|
/// | Horizontal | A / D, Left / Right | left stick x, d-pad | touch stick |
/// | Vertical | S / W, Down / Up | left stick y, d-pad | touch stick |
/// | Run | Left Shift, Right Shift | left shoulder | touch button |
/// | Jump | Space | A | touch button |
/// | Attack | J, F | X | touch button |
/// | Dash | K, Left Alt | B | touch button |
/// | Crouch | C, Left Control | right shoulder | touch button |
/// | Use | E | Y | touch button |
/// | Fire | Q | right stick press | touch button |
/// | Submit | Return | | |
/// | Cancel | Escape | | |
/// | Mouse X | | right stick x | mouse movement while the right button is held (0.1 per pixel), touch pad |
/// | Mouse Y | | right stick y | as Mouse X, upward positive |
/// | Mouse ScrollWheel | | right trigger | wheel notches up in this frame |
/// | Mouse ScrollWheel Secondary | | left trigger | wheel notches down in this frame |
///
/// The left mouse button acts as a touch (pointer id -1) for the UI; fingers count 0, 1, ...
/// Screen positions are pixels with the origin at the lower-left corner, y up.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/math.h"
#include "runtime/result.h"
#include "runtime/world.h"

union SDL_Event;

namespace ironpaw {

class TouchControlsGroup;
struct InputAction;
struct InputScript;

/// Physical keys (by position, so WASD stays put on other keyboard layouts).
enum class KeyCode : int32_t {
    None,
    Backspace,
    Tab,
    Return,
    Escape,
    Space,
    Delete,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    Minus,
    Equals,
    Comma,
    Period,
    Slash,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    UpArrow,
    DownArrow,
    RightArrow,
    LeftArrow,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count
};
/// "Escape", "Space", "A", "Alpha1", "LeftShift", ...; nullptr-free ("None" for out-of-range).
const char* KeyName(KeyCode key);
std::optional<KeyCode> KeyFromName(std::string_view name);

enum class GamepadAxis : int32_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };
enum class GamepadButton : int32_t {
    A,
    B,
    X,
    Y,
    Back,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Count
};

/// Where a named input's analog value comes from besides the gamepad and the touch layer.
enum class InputAnalogSource : int32_t { None, MouseX, MouseY, WheelUp, WheelDown };

/// How one named input is read.
struct InputSettings {
    std::string name;
    std::vector<KeyCode> positiveKeys;
    std::vector<KeyCode> negativeKeys;
    std::vector<GamepadButton> positiveButtons;
    std::vector<GamepadButton> negativeButtons;
    /// A gamepad axis feeding the analog value (upward and rightward positive).
    std::optional<GamepadAxis> gamepadAxis;
    InputAnalogSource analog = InputAnalogSource::None;
    /// Units per second toward 0 when no digital source holds it. [Limit: >= 0]
    float gravity = 3;
    /// Units per second toward the digital value. [Limit: >= 0]
    float sensitivity = 3;
    /// Gamepad values below this magnitude count as 0; the rest is rescaled to 0..1. [Limit: 0..1)
    float deadZone = 0.2f;
    /// Jump to 0 when the digital value reverses.
    bool snap = true;
    /// Analog value per unit of mouse movement or wheel notch.
    float analogScale = 1;
};

/// One finger (or scripted pointer) on the screen.
struct Touch {
    enum class Phase { Began, Moved, Stationary, Ended };
    int fingerId = 0;
    Vector2 position;
    /// Movement in this frame, pixels.
    Vector2 deltaPosition;
    Phase phase = Phase::Began;
};

class Input final : public WorldSystem {
public:
    explicit Input(World& world);
    ~Input() override;

    static Input& Of(World& world) { return world.GetSystem<Input>(); }
    /// The input service of `World::Current()`, or nullptr when there is no world.
    static Input* Current();

    // Named inputs. An unknown name logs one error (per name) and reads as 0 / false.
    float GetAxis(std::string_view name) const;
    float GetAxisRaw(std::string_view name) const;
    bool GetButton(std::string_view name) const;
    /// Went down in this frame (also when it went up again in the same frame).
    bool GetButtonDown(std::string_view name) const;
    bool GetButtonUp(std::string_view name) const;
    bool HasInput(std::string_view name) const;
    /// Adds a named input or replaces the settings of one.
    void Define(InputSettings settings);
    /// Every defined name, in definition order.
    std::vector<std::string> Names() const;

    // Keys.
    bool GetKey(KeyCode key) const;
    bool GetKeyDown(KeyCode key) const;
    bool GetKeyUp(KeyCode key) const;

    // Mouse and touches.
    Vector2 MousePosition() const { return mousePosition_; }
    /// 0: left, 1: right, 2: middle.
    bool GetMouseButton(int button) const;
    bool GetMouseButtonDown(int button) const;
    bool GetMouseButtonUp(int button) const;
    /// Wheel notches in this frame (y up).
    Vector2 MouseScrollDelta() const { return scrollDelta_; }
    /// Fingers and scripted pointers down in this frame (and those lifted in it, phase Ended).
    int TouchCount() const { return static_cast<int>(touches_.size()); }
    Touch GetTouch(int index) const;

    // Feeds, applied in the next input phase.
    /// An SDL event from the app's event queue (keyboard, mouse, fingers, game controllers).
    /// Mouse events SDL makes from touches, and touches it makes from the mouse, are
    /// ignored so that nothing counts twice.
    void HandleSdlEvent(const SDL_Event& event);
    /// Window coordinates times this give pixels (for high-density displays). [Limit: > 0]
    float pixelsPerPoint = 1;
    /// The window's drawable size in pixels when it is larger than the display (a letterboxed
    /// screen, centred in the window); zero, or anything smaller, means the display fills it.
    Vector2 windowSize;
    void PressKey(KeyCode key);
    void ReleaseKey(KeyCode key);
    /// Holds a named input as a button until `ReleaseButton`.
    void PressButton(std::string_view name);
    void ReleaseButton(std::string_view name);
    /// Holds an analog value on a named input until changed (0 lets it go).
    void SetAxis(std::string_view name, float value);
    /// A finger or scripted pointer (id >= 0), in screen pixels.
    void PointerDown(int id, Vector2 position);
    void PointerMove(int id, Vector2 position);
    void PointerUp(int id, Vector2 position);
    /// The mouse, in screen pixels; `delta` is its movement.
    void MouseMove(Vector2 position, Vector2 delta);
    void MouseButton(int button, bool down);
    void MouseWheel(Vector2 notches);
    void SetGamepadAxis(GamepadAxis axis, float value);
    void SetGamepadButton(GamepadButton button, bool down);

    // The touch layer (immediate: called by touch controls while the UI delivers pointers).
    /// Sets the touch value of a named input (defining the name if needed).
    void SetTouchAxis(std::string_view name, float value);
    /// Adds to a touch value that lasts for this frame only (touch pads).
    void AddTouchAxisDelta(std::string_view name, float delta);
    /// One more / one fewer touch control holding a named input.
    void PressTouchButton(std::string_view name);
    void ReleaseTouchButton(std::string_view name);
    /// The group whose controls publish: the most recently activated one still active (nullptr:
    /// none, and controls outside any group always publish).
    TouchControlsGroup* ActiveTouchGroup() const;
    void ActivateTouchGroup(TouchControlsGroup& group);
    void DeactivateTouchGroup(TouchControlsGroup& group);

    // Input scripts (input_script.h).
    /// Plays a parsed script from now on; replaces any script still playing.
    void PlayScript(InputScript script);
    /// Parses (names checked against `Names()` and key names) and plays. On failure: the error of
    /// `InputScript::Parse` / `InputScript::Load`, and the playing script (if any) goes on.
    Status PlayScriptText(std::string_view text);
    Status PlayScriptFile(const std::string& path);
    /// True when no script is playing or every action of it has run to its end.
    bool ScriptFinished() const;
    /// The actions of the playing script that have not started yet, in the order they would run
    /// (empty when none is playing). At the end of a run these are the ones timed after it.
    std::span<const InputAction> UnplayedScriptActions() const;
    /// On: the script's finger and app-event actions become SDL events on the window's event queue,
    /// which the app polls and hands back (`HandleSdlEvent`) like any other, so a script plays by
    /// the window's own path. Off (default, headless runs): they are applied directly.
    void RouteScriptThroughEventQueue(bool on);
    /// Receives the file name of each `screenshot` action (the window app saves the picture).
    /// Without a handler the action is logged and skipped.
    void SetScreenshotHandler(std::function<void(const std::string& file)> handler);

    void OnInput() override;
    int Order() const override { return -100; }

private:
    struct Impl;
    World& world_;
    Vector2 mousePosition_;
    Vector2 scrollDelta_;
    std::vector<Touch> touches_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ironpaw
