#pragma once
// What the feeds of the input service queue for the next input phase, and what a scripted action
// leaves running over later frames. One plain struct per kind, so that a call says what it does.

#include <string>
#include <variant>

#include "input/input.h"
#include "runtime/math.h"
#include "ui/ui_system.h"

namespace ironpaw::input_detail {

struct KeyEvent {
    KeyCode key = KeyCode::None;
    bool down = false;
};

/// A named input held as a button by a feed (tests, scripts).
struct ButtonEvent {
    std::string name;
    bool down = false;
};

/// An analog value held on a named input until changed.
struct AxisEvent {
    std::string name;
    float value = 0;
};

/// A finger or scripted pointer (the mouse has its own events).
using PointerEvent = ui::PointerInput;

struct MouseMoveEvent {
    Vector2 position;
    Vector2 delta;
};

struct MouseButtonEvent {
    /// 0: left, 1: right, 2: middle.
    int button = 0;
    bool down = false;
};

struct WheelEvent {
    Vector2 notches;
};

struct GamepadAxisEvent {
    GamepadAxis axis = GamepadAxis::LeftX;
    float value = 0;
};

struct GamepadButtonEvent {
    GamepadButton button = GamepadButton::A;
    bool down = false;
};

using InputEvent = std::variant<KeyEvent, ButtonEvent, AxisEvent, PointerEvent, MouseMoveEvent,
                                MouseButtonEvent, WheelEvent, GamepadAxisEvent, GamepadButtonEvent>;

// ---- Scripted actions that last more than one frame ----

/// A tap's pointer comes up where it went down, in the next frame.
struct PointerRelease {
    int pointerId = 0;
    Vector2 position;
};

/// A pointer moving in a straight line from `start` by `delta` over `duration` seconds, then up
/// in the frame after it arrived.
struct PointerDrag {
    int pointerId = 0;
    Vector2 start;
    Vector2 delta;
    double startTime = 0;
    float duration = 0;
    bool arrived = false;
};

/// A `tap-button` lets go of its named input in the next frame.
struct ButtonRelease {
    std::string name;
};

/// A `tap-button` on a key lets go of it in the next frame.
struct KeyRelease {
    KeyCode key = KeyCode::None;
};

using ScriptTask = std::variant<PointerRelease, PointerDrag, ButtonRelease, KeyRelease>;

}  // namespace ironpaw::input_detail
