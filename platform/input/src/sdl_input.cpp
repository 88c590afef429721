/*
 * Turns SDL events into calls on Input, and builds finger and application events that go into
 * SDL's own queue. Input::HandleSdlEvent passes an event with the current sizes to Translate,
 * which looks up key, button and axis codes, converts positions to screen pixels with y pointing
 * up, and calls the matching Input method. Between events the translator remembers which small
 * number each finger holds and which controllers are open. PushFingerEvent does the finger
 * conversion of Translate backwards, so the two have to change together.
 */
#include "sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "input/input.h"
#include "input_impl.h"
#include "runtime/display.h"
#include "runtime/log.h"

namespace ironpaw {

namespace input_detail {

namespace {

// The three ranges rely on both enums listing these keys in the same unbroken order:
// SDL_SCANCODE_C lies 2 after A, so it becomes KeyCode::A + 2. Scancodes name the place of a key,
// not its label, so a different keyboard layout does not change the result. Keys not listed give
// None, which Translate drops.
KeyCode FromScancode(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (s - SDL_SCANCODE_A));
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha1) + (s - SDL_SCANCODE_1));
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (s - SDL_SCANCODE_F1));
    switch (s) {
        // SDL numbers the 0 key after 9, so the range that starts at 1 does not cover it.
        case SDL_SCANCODE_0:
            return KeyCode::Alpha0;
        case SDL_SCANCODE_RETURN:
            return KeyCode::Return;
        // Both enter keys become Return, so code behind Input cannot tell them apart.
        case SDL_SCANCODE_KP_ENTER:
            return KeyCode::Return;
        case SDL_SCANCODE_ESCAPE:
            return KeyCode::Escape;
        case SDL_SCANCODE_AC_BACK:
            return KeyCode::Escape;  // the phone's back key
        case SDL_SCANCODE_BACKSPACE:
            return KeyCode::Backspace;
        case SDL_SCANCODE_TAB:
            return KeyCode::Tab;
        case SDL_SCANCODE_SPACE:
            return KeyCode::Space;
        case SDL_SCANCODE_MINUS:
            return KeyCode::Minus;
        case SDL_SCANCODE_EQUALS:
            return KeyCode::Equals;
        case SDL_SCANCODE_COMMA:
            return KeyCode::Comma;
        case SDL_SCANCODE_PERIOD:
            return KeyCode::Period;
        case SDL_SCANCODE_SLASH:
            return KeyCode::Slash;
        case SDL_SCANCODE_INSERT:
            return KeyCode::Insert;
        case SDL_SCANCODE_HOME:
            return KeyCode::Home;
        case SDL_SCANCODE_PAGEUP:
            return KeyCode::PageUp;
        case SDL_SCANCODE_DELETE:
            return KeyCode::Delete;
        case SDL_SCANCODE_END:
            return KeyCode::End;
        case SDL_SCANCODE_PAGEDOWN:
            return KeyCode::PageDown;
        case SDL_SCANCODE_RIGHT:
            return KeyCode::RightArrow;
        case SDL_SCANCODE_LEFT:
            return KeyCode::LeftArrow;
        case SDL_SCANCODE_DOWN:
            return KeyCode::DownArrow;
        case SDL_SCANCODE_UP:
            return KeyCode::UpArrow;
        case SDL_SCANCODE_LCTRL:
            return KeyCode::LeftControl;
        case SDL_SCANCODE_LSHIFT:
            return KeyCode::LeftShift;
        case SDL_SCANCODE_LALT:
            return KeyCode::LeftAlt;
        case SDL_SCANCODE_RCTRL:
            return KeyCode::RightControl;
        case SDL_SCANCODE_RSHIFT:
            return KeyCode::RightShift;
        case SDL_SCANCODE_RALT:
            return KeyCode::RightAlt;
        default:
            return KeyCode::None;
    }
}

// An axis without a counterpart gives nullopt, and Translate then ignores the event.
std::optional<GamepadAxis> FromSdlAxis(int a) {
    switch (a) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            return GamepadAxis::LeftX;
        case SDL_CONTROLLER_AXIS_LEFTY:
            return GamepadAxis::LeftY;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            return GamepadAxis::RightX;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            return GamepadAxis::RightY;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            return GamepadAxis::LeftTrigger;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            return GamepadAxis::RightTrigger;
        default:
            return std::nullopt;
    }
}

// Buttons without a counterpart, such as SDL's guide button, give nullopt and are ignored.
std::optional<GamepadButton> FromSdlButton(int b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            return GamepadButton::A;
        case SDL_CONTROLLER_BUTTON_B:
            return GamepadButton::B;
        case SDL_CONTROLLER_BUTTON_X:
            return GamepadButton::X;
        case SDL_CONTROLLER_BUTTON_Y:
            return GamepadButton::Y;
        case SDL_CONTROLLER_BUTTON_BACK:
            return GamepadButton::Back;
        case SDL_CONTROLLER_BUTTON_START:
            return GamepadButton::Start;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return GamepadButton::LeftStick;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return GamepadButton::RightStick;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return GamepadButton::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return GamepadButton::RightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return GamepadButton::DpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return GamepadButton::DpadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return GamepadButton::DpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return GamepadButton::DpadRight;
        default:
            return std::nullopt;
    }
}

// An opened game controller, closed when its handle goes. When the controller subsystem has
// already been shut down, SDL has closed every controller itself, so nothing is left to close.
struct CloseController {
    // unique_ptr calls this for non-null handles only, so no null test is needed.
    void operator()(SDL_GameController* c) const {
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_GameControllerClose(c);
    }
};
using ControllerHandle = std::unique_ptr<SDL_GameController, CloseController>;

// The order differs from SDL's, which counts left, middle, right from 1; here right is 1 and
// middle is 2. Extra buttons give -1, which the caller drops.
int MouseButtonNumber(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

}  // namespace

struct SdlTranslator::Controllers {
    std::vector<ControllerHandle> open;
};

SdlTranslator::SdlTranslator() : controllers_(std::make_unique<Controllers>()) {}
// Defaulted here and not in the class, because unique_ptr can only delete Controllers where that
// type is complete.
SdlTranslator::~SdlTranslator() = default;

// Sizes are in pixels, while SDL gives mouse positions in window points with y down and finger
// positions as fractions of the window. Each kind therefore has its own conversion, and both
// subtract the same origin.
void SdlTranslator::Translate(const SDL_Event& e, Input& input, Vector2 screen, Vector2 window,
                              float pixelsPerPoint) {
    // Zero or a negative scale counts as 1, so positions do not collapse to one point or change
    // sign.
    const float ppp = pixelsPerPoint > 0 ? pixelsPerPoint : 1.0f;
    // The screen is centred in the window (letterboxed when it is smaller); y is flipped to point up.
    if (!(window.x >= screen.x && window.y >= screen.y)) window = screen;
    // The border on each side: a 1200x800 window with a 1000x800 screen gives (100, 0). A window
    // smaller than the screen in either direction was replaced by the screen size above, so the
    // origin is not negative.
    const Vector2 origin = (window - screen) * 0.5f;
    // Points become pixels before the flip and the border are applied. With that window and 2
    // pixels per point, (300, 100) gives x = 600 - 100 = 500 and y = 800 - 200 = 600.
    auto fromWindow = [&](float x, float y) {
        return Vector2{x * ppp - origin.x, window.y - y * ppp - origin.y};
    };
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // SDL repeats the key-down event while a key is held; only the first one is a press.
            if (e.key.repeat) return;
            KeyCode k = FromScancode(e.key.keysym.scancode);
            if (k == KeyCode::None) return;
            if (e.type == SDL_KEYDOWN)
                input.PressKey(k);
            else
                input.ReleaseKey(k);
            break;
        }
        case SDL_MOUSEMOTION:
            // SDL also makes mouse events out of touches. The finger cases below handle those
            // touches, so without this test each would count twice.
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            // The movement is a difference, so it needs the scale and the sign of y but not the
            // origin: (3, 4) points at scale 2 become (6, -8) pixels.
            input.MouseMove(
                fromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)),
                {static_cast<float>(e.motion.xrel) * ppp, -static_cast<float>(e.motion.yrel) * ppp});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return;
            const int b = MouseButtonNumber(e.button.button);
            if (b < 0) return;
            // The press happens where the button went down, which may differ from the last motion.
            input.MouseMove(fromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)), {});
            input.MouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
            // With a flipped direction SDL reports both wheel values with opposite sign;
            // multiplying by -1 turns them back.
            float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            input.MouseWheel({static_cast<float>(e.wheel.x) * flip, static_cast<float>(e.wheel.y) * flip});
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // The reverse case: touches SDL makes out of the mouse are already covered by the
            // mouse events. Script fingers use another device id and pass.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
            // Fractions are scaled by the window in pixels, so pixels per point plays no part. In
            // a 1200x800 window with origin (100, 0), the point (0.5, 0.25) becomes (500, 600).
            Vector2 p{e.tfinger.x * window.x - origin.x, (1.0f - e.tfinger.y) * window.y - origin.y};
            auto it = fingers_.find(e.tfinger.fingerId);
            if (e.type == SDL_FINGERDOWN) {
                if (it == fingers_.end()) {
                    // The smallest number no finger holds, so ids stay small and stable.
                    std::set<int> used;
                    // With 0 and 2 in use the new finger gets 1. A finger keeps its number until
                    // it is lifted, even when others come and go.
                    for (auto& [finger, number] : fingers_)
                        used.insert(number);
                    int number = 0;
                    while (used.count(number))
                        ++number;
                    it = fingers_.emplace(e.tfinger.fingerId, number).first;
                }
                // A second Down for a finger already known keeps the number it has.
                input.PointerDown(it->second, p);
            } else if (it != fingers_.end()) {
                if (e.type == SDL_FINGERMOTION) {
                    input.PointerMove(it->second, p);
                } else {
                    // The number is read before the entry is erased; after that it is free for the
                    // next finger.
                    input.PointerUp(it->second, p);
                    fingers_.erase(it);
                }
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // SDL sends axis and button events only for controllers that have been opened. `which`
            // is a device index in this event, but an instance id in the removal event. If opening
            // fails, nothing is stored.
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which))
                controllers_->open.emplace_back(c);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            // The instance id is the one value the removal event shares with an open controller.
            // Erasing the handle closes it.
            std::erase_if(controllers_->open, [&](const ControllerHandle& c) {
                return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c.get())) == e.cdevice.which;
            });
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (auto axis = FromSdlAxis(e.caxis.axis)) {
                // Scales the 16-bit value to about -1..1, so 16384 becomes roughly 0.5. The range
                // has one more negative step, so -32768 lands slightly below -1.
                float v = static_cast<float>(e.caxis.value) / 32767.0f;
                // SDL's sticks point down for positive y; ours point up.
                if (*axis == GamepadAxis::LeftY || *axis == GamepadAxis::RightY) v = -v;
                input.SetGamepadAxis(*axis, v);
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // The controller that sent the event is not looked at, so several controllers act as
            // one; the same holds for the axes.
            if (auto button = FromSdlButton(e.cbutton.button))
                input.SetGamepadButton(*button, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        default:
            break;
    }
}

// Script fingers come from a touch device of their own, never SDL's mouse-made one.
constexpr SDL_TouchID kScriptTouchDevice = 0x1F1F;

// Phase 0 is down, 1 is a move, and any other value is up. Positions are in screen pixels with y
// up. Returns false, after logging, if the event did not get into the queue.
bool PushFingerEvent(int phase, int finger, Vector2 position, Vector2 previous, Vector2 screen,
                     Vector2 window) {
    SDL_Event e{};
    if (!(window.x >= screen.x && window.y >= screen.y)) window = screen;
    // The same size fallback and origin as in Translate; if they differed, a position would come
    // back shifted.
    const Vector2 origin = (window - screen) * 0.5f;
    position = position + origin;
    previous = previous + origin;
    // From here on `screen` holds the window size, since SDL's finger fractions refer to the whole
    // window.
    screen = window;
    e.type = phase == 0 ? SDL_FINGERDOWN : phase == 1 ? SDL_FINGERMOTION : SDL_FINGERUP;
    e.tfinger.timestamp = SDL_GetTicks();
    e.tfinger.touchId = kScriptTouchDevice;
    e.tfinger.fingerId = finger;
    // A side of at least 1 avoids a division by zero when there is no size yet.
    const float w = std::max(screen.x, 1.0f), h = std::max(screen.y, 1.0f);
    e.tfinger.x = position.x / w;
    // The point (500, 600) on a 1000x800 screen in a 1200x800 window becomes (0.5, 0.25), which
    // Translate turns back into (500, 600).
    e.tfinger.y = 1.0f - position.y / h;
    e.tfinger.dx = (position.x - previous.x) / w;
    // For a difference the flip of y leaves only the minus sign; the 1 cancels out.
    e.tfinger.dy = -(position.y - previous.y) / h;
    e.tfinger.pressure = phase == 2 ? 0.0f : 1.0f;
    // SDL returns 1 when the event was queued, 0 when a filter dropped it and a negative value on
    // an error; the last two both count as failure.
    if (SDL_PushEvent(&e) == 1) return true;
    Log::Error(std::string("Cannot queue a finger event: ") + SDL_GetError());
    return false;
}

// The names have to agree with those AppEventFromName accepts. One that is known there but absent
// here returns false without a log line, and StartAction does not look at the result.
bool PushAppEvent(const std::string& name) {
    SDL_Event e{};
    if (name == "will-enter-background")
        e.type = SDL_APP_WILLENTERBACKGROUND;
    else if (name == "did-enter-foreground")
        e.type = SDL_APP_DIDENTERFOREGROUND;
    else if (name == "low-memory")
        e.type = SDL_APP_LOWMEMORY;
    else if (name == "terminating")
        e.type = SDL_APP_TERMINATING;
    else
        return false;
    if (SDL_PushEvent(&e) == 1) return true;
    Log::Error(std::string("Cannot queue the app event ") + name + ": " + SDL_GetError());
    return false;
}

}  // namespace input_detail

// Sizes and scale are read for each event, so a resize takes effect with the next one.
void Input::HandleSdlEvent(const SDL_Event& event) {
    impl_->sdl.Translate(event, *this, Display::SizeOf(world_), windowSize, pixelsPerPoint);
}

}  // namespace ironpaw
