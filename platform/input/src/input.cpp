#include "input/input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "input/input_script.h"
#include "input/touch_controls.h"
#include "runtime/log.h"
#include "ui/ui_system.h"

namespace ironpaw {

// ---- Key names --------------------------------------------------------------------------------

namespace {
constexpr const char* kKeyNames[] = {
    "None",
    "Backspace",
    "Tab",
    "Return",
    "Escape",
    "Space",
    "Delete",
    "Insert",
    "Home",
    "End",
    "PageUp",
    "PageDown",
    "Minus",
    "Equals",
    "Comma",
    "Period",
    "Slash",
    "Alpha0",
    "Alpha1",
    "Alpha2",
    "Alpha3",
    "Alpha4",
    "Alpha5",
    "Alpha6",
    "Alpha7",
    "Alpha8",
    "Alpha9",
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",
    "X",
    "Y",
    "Z",
    "UpArrow",
    "DownArrow",
    "RightArrow",
    "LeftArrow",
    "LeftShift",
    "RightShift",
    "LeftControl",
    "RightControl",
    "LeftAlt",
    "RightAlt",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == static_cast<size_t>(KeyCode::Count));

constexpr int kKeyCount = static_cast<int>(KeyCode::Count);
constexpr int kPadAxes = static_cast<int>(GamepadAxis::Count);
constexpr int kPadButtons = static_cast<int>(GamepadButton::Count);

KeyCode FromScancode(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (s - SDL_SCANCODE_A));
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha1) + (s - SDL_SCANCODE_1));
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (s - SDL_SCANCODE_F1));
    switch (s) {
        case SDL_SCANCODE_0:
            return KeyCode::Alpha0;
        case SDL_SCANCODE_RETURN:
            return KeyCode::Return;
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

std::vector<InputSettings> DefaultInputs() {
    using K = KeyCode;
    using G = GamepadButton;
    std::vector<InputSettings> list;
    auto add = [&](std::string name) -> InputSettings& {
        list.push_back({});
        list.back().name = std::move(name);
        return list.back();
    };
    {
        auto& s = add("Horizontal");
        s.positiveKeys = {K::D, K::RightArrow};
        s.negativeKeys = {K::A, K::LeftArrow};
        s.positiveButtons = {G::DpadRight};
        s.negativeButtons = {G::DpadLeft};
        s.gamepadAxis = GamepadAxis::LeftX;
    }
    {
        auto& s = add("Vertical");
        s.positiveKeys = {K::W, K::UpArrow};
        s.negativeKeys = {K::S, K::DownArrow};
        s.positiveButtons = {G::DpadUp};
        s.negativeButtons = {G::DpadDown};
        s.gamepadAxis = GamepadAxis::LeftY;
    }
    auto button = [&](std::string name, std::vector<KeyCode> keys, std::vector<GamepadButton> pad) {
        auto& s = add(std::move(name));
        s.positiveKeys = std::move(keys);
        s.positiveButtons = std::move(pad);
    };
    button("Run", {K::LeftShift, K::RightShift}, {G::LeftShoulder});
    button("Jump", {K::Space}, {G::A});
    button("Attack", {K::J, K::F}, {G::X});
    button("Dash", {K::K, K::LeftAlt}, {G::B});
    button("Crouch", {K::C, K::LeftControl}, {G::RightShoulder});
    button("Use", {K::E}, {G::Y});
    button("Submit", {K::Return}, {});
    button("Cancel", {K::Escape}, {});
    {
        auto& s = add("Mouse X");
        s.gamepadAxis = GamepadAxis::RightX;
        s.analog = InputAnalogSource::MouseX;
        s.analogScale = 0.1f;
    }
    {
        auto& s = add("Mouse Y");
        s.gamepadAxis = GamepadAxis::RightY;
        s.analog = InputAnalogSource::MouseY;
        s.analogScale = 0.1f;
    }
    {
        auto& s = add("Mouse ScrollWheel");
        s.gamepadAxis = GamepadAxis::RightTrigger;
        s.analog = InputAnalogSource::WheelUp;
    }
    {
        auto& s = add("Mouse ScrollWheel Secondary");
        s.gamepadAxis = GamepadAxis::LeftTrigger;
        s.analog = InputAnalogSource::WheelDown;
    }
    return list;
}

float Larger(float a, float b) {
    return std::fabs(b) > std::fabs(a) ? b : a;
}

}  // namespace

const char* KeyName(KeyCode key) {
    int i = static_cast<int>(key);
    return i >= 0 && i < kKeyCount ? kKeyNames[i] : "None";
}

std::optional<KeyCode> KeyFromName(std::string_view name) {
    for (int i = 1; i < kKeyCount; ++i)
        if (name == kKeyNames[i]) return static_cast<KeyCode>(i);
    return std::nullopt;
}

// ---- State ------------------------------------------------------------------------------------

namespace {

struct NamedInput {
    InputSettings settings;
    bool feedHeld = false;
    float feedAxis = 0;
    int touchHolders = 0;
    float touchAxis = 0;
    float touchDelta = 0;
    bool held = false;
    bool down = false;
    bool up = false;
    float smoothed = 0;
};

// An opened game controller, closed when its handle goes. When the controller subsystem has
// already been shut down, SDL has closed every controller itself, so nothing is left to close.
struct CloseController {
    void operator()(SDL_GameController* c) const {
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_GameControllerClose(c);
    }
};
using ControllerHandle = std::unique_ptr<SDL_GameController, CloseController>;

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Event {
    enum class Type {
        Key,
        Button,
        Axis,
        PointerDown,
        PointerMove,
        PointerUp,
        MouseMove,
        MouseButton,
        Wheel,
        PadAxis,
        PadButton,
    };
    Type type = Type::Key;
    int code = 0;
    bool flag = false;
    float value = 0;
    Vector2 a, b;
    std::string name;
};

Event MakeEvent(Event::Type type, int code = 0, bool flag = false, float value = 0, Vector2 a = {},
                Vector2 b = {}, std::string name = {}) {
    Event e;
    e.type = type;
    e.code = code;
    e.flag = flag;
    e.value = value;
    e.a = a;
    e.b = b;
    e.name = std::move(name);
    return e;
}

/// A scripted action that lasts more than one frame.
struct Task {
    enum class Kind { PointerUp, Drag, ButtonRelease, KeyRelease };
    Kind kind = Kind::PointerUp;
    int pointerId = 0;
    Vector2 start, delta;
    double t0 = 0;
    float duration = 0;
    bool reachedEnd = false;
    std::string name;
    KeyCode key = KeyCode::None;
};

Task MakeTask(Task::Kind kind, int pointerId = 0, Vector2 start = {}, Vector2 delta = {}, double t0 = 0,
              float duration = 0, bool reachedEnd = false, std::string name = {},
              KeyCode key = KeyCode::None) {
    Task t;
    t.kind = kind;
    t.pointerId = pointerId;
    t.start = start;
    t.delta = delta;
    t.t0 = t0;
    t.duration = duration;
    t.reachedEnd = reachedEnd;
    t.name = std::move(name);
    t.key = key;
    return t;
}

}  // namespace

struct Input::Impl {
    Impl(Input& in, ui::UiSystem& u) : input(in), ui(u) {}
    Input& input;
    ui::UiSystem& ui;

    std::vector<NamedInput> inputs;
    std::unordered_map<std::string, size_t, StringHash, std::equal_to<>> index;
    mutable std::set<std::string, std::less<>> reported;

    bool keyHeld[kKeyCount] = {};
    bool keyDown[kKeyCount] = {};
    bool keyUp[kKeyCount] = {};
    bool mouseHeld[3] = {};
    bool mouseDown[3] = {};
    bool mouseUp[3] = {};
    Vector2 mouseDelta;
    float padAxis[kPadAxes] = {};
    bool padButton[kPadButtons] = {};

    std::vector<Event> queue;
    std::map<int64_t, int> fingers;
    std::vector<Ref<TouchControlsGroup>> groups;
    std::vector<ControllerHandle> controllers;

    // Script.
    bool scriptPlaying = false;
    InputScript script;
    size_t nextAction = 0;
    std::vector<Task> tasks;
    int nextPointerId = 100;
    std::function<void(const std::string&)> screenshot;

    NamedInput* Find(std::string_view name) {
        auto it = index.find(name);
        return it == index.end() ? nullptr : &inputs[it->second];
    }
    const NamedInput* Lookup(std::string_view name) const {
        auto it = index.find(name);
        if (it != index.end()) return &inputs[it->second];
        if (reported.find(name) == reported.end()) {
            reported.emplace(name);
            Log::Error("Input axis or button '" + std::string(name) + "' is not defined");
        }
        return nullptr;
    }
    NamedInput& FindOrDefine(std::string_view name) {
        if (NamedInput* n = Find(name)) return *n;
        InputSettings s;
        s.name = std::string(name);
        input.Define(std::move(s));
        return *Find(name);
    }

    bool Positive(const NamedInput& n) const {
        for (KeyCode k : n.settings.positiveKeys)
            if (keyHeld[static_cast<int>(k)]) return true;
        for (GamepadButton b : n.settings.positiveButtons)
            if (padButton[static_cast<int>(b)]) return true;
        return n.feedHeld || n.touchHolders > 0;
    }
    bool Negative(const NamedInput& n) const {
        for (KeyCode k : n.settings.negativeKeys)
            if (keyHeld[static_cast<int>(k)]) return true;
        for (GamepadButton b : n.settings.negativeButtons)
            if (padButton[static_cast<int>(b)]) return true;
        return false;
    }
    float Digital(const NamedInput& n) const {
        return (Positive(n) ? 1.0f : 0.0f) - (Negative(n) ? 1.0f : 0.0f);
    }
    float Analog(const NamedInput& n) const {
        const InputSettings& s = n.settings;
        float v = n.feedAxis;
        v = Larger(v, n.touchAxis + n.touchDelta);
        if (s.gamepadAxis) {
            float raw = padAxis[static_cast<int>(*s.gamepadAxis)];
            float dz = Mathf::Clamp(s.deadZone, 0.0f, 0.99f);
            float mag = std::fabs(raw);
            float pad = mag <= dz ? 0.0f : std::copysign((mag - dz) / (1 - dz), raw);
            v = Larger(v, pad);
        }
        switch (s.analog) {
            case InputAnalogSource::MouseX:
                v = Larger(v, mouseDelta.x * s.analogScale);
                break;
            case InputAnalogSource::MouseY:
                v = Larger(v, mouseDelta.y * s.analogScale);
                break;
            case InputAnalogSource::WheelUp:
                v = Larger(v, std::max(0.0f, input.scrollDelta_.y) * s.analogScale);
                break;
            case InputAnalogSource::WheelDown:
                v = Larger(v, std::max(0.0f, -input.scrollDelta_.y) * s.analogScale);
                break;
            case InputAnalogSource::None:
                break;
        }
        return v;
    }
    /// Updates held / down / up of every named input from its sources.
    void Refresh() {
        for (NamedInput& n : inputs) {
            bool held = Positive(n) || Negative(n);
            if (held && !n.held) n.down = true;
            if (!held && n.held) n.up = true;
            n.held = held;
        }
    }

    void BeginFrame();
    void Apply(const Event& e);
    void ApplyPointer(Event::Type type, int id, Vector2 position);
    void StepScript(double now);
    void StartAction(const InputAction& a, double now, std::vector<Task>& started);
};

void Input::Impl::BeginFrame() {
    for (NamedInput& n : inputs) {
        n.down = n.up = false;
        n.touchDelta = 0;
    }
    std::fill(std::begin(keyDown), std::end(keyDown), false);
    std::fill(std::begin(keyUp), std::end(keyUp), false);
    std::fill(std::begin(mouseDown), std::end(mouseDown), false);
    std::fill(std::begin(mouseUp), std::end(mouseUp), false);
    mouseDelta = {};
    input.scrollDelta_ = {};
    std::erase_if(input.touches_, [](const Touch& t) { return t.phase == Touch::Phase::Ended; });
    for (Touch& t : input.touches_) {
        t.phase = Touch::Phase::Stationary;
        t.deltaPosition = {};
    }
}

void Input::Impl::ApplyPointer(Event::Type type, int id, Vector2 position) {
    auto it = std::find_if(input.touches_.begin(), input.touches_.end(),
                           [id](const Touch& t) { return t.fingerId == id; });
    switch (type) {
        case Event::Type::PointerDown:
            if (it == input.touches_.end()) {
                input.touches_.push_back({id, position, {}, Touch::Phase::Began});
            } else {
                *it = {id, position, {}, Touch::Phase::Began};
            }
            ui.PointerDown(id, position);
            break;
        case Event::Type::PointerMove:
            if (it != input.touches_.end()) {
                it->deltaPosition += position - it->position;
                it->position = position;
                if (it->phase != Touch::Phase::Began) it->phase = Touch::Phase::Moved;
            }
            ui.PointerMove(id, position);
            break;
        default:
            if (it != input.touches_.end()) {
                it->deltaPosition += position - it->position;
                it->position = position;
                it->phase = Touch::Phase::Ended;
            }
            ui.PointerUp(id, position);
            break;
    }
}

void Input::Impl::Apply(const Event& e) {
    switch (e.type) {
        case Event::Type::Key: {
            int k = e.code;
            if (k <= 0 || k >= kKeyCount) return;
            if (e.flag && !keyHeld[k]) keyDown[k] = true;
            if (!e.flag && keyHeld[k]) keyUp[k] = true;
            keyHeld[k] = e.flag;
            Refresh();
            break;
        }
        case Event::Type::Button:
            FindOrDefine(e.name).feedHeld = e.flag;
            Refresh();
            break;
        case Event::Type::Axis:
            FindOrDefine(e.name).feedAxis = e.value;
            break;
        case Event::Type::PointerDown:
        case Event::Type::PointerMove:
        case Event::Type::PointerUp:
            ApplyPointer(e.type, e.code, e.a);
            break;
        case Event::Type::MouseMove:
            input.mousePosition_ = e.a;
            // Looking around with the mouse needs the right button, so that moving toward a button
            // does not turn the camera.
            if (mouseHeld[1]) mouseDelta += e.b;
            ui.PointerMove(-1, e.a);
            break;
        case Event::Type::MouseButton: {
            int b = e.code;
            if (b < 0 || b > 2) return;
            if (e.flag && !mouseHeld[b]) mouseDown[b] = true;
            if (!e.flag && mouseHeld[b]) mouseUp[b] = true;
            bool was = mouseHeld[b];
            mouseHeld[b] = e.flag;
            if (b == 0 && e.flag != was) {
                if (e.flag)
                    ui.PointerDown(-1, input.mousePosition_);
                else
                    ui.PointerUp(-1, input.mousePosition_);
            }
            break;
        }
        case Event::Type::Wheel:
            input.scrollDelta_ += e.a;
            break;
        case Event::Type::PadAxis:
            if (e.code >= 0 && e.code < kPadAxes) padAxis[e.code] = Mathf::Clamp(e.value, -1.0f, 1.0f);
            break;
        case Event::Type::PadButton:
            if (e.code >= 0 && e.code < kPadButtons) padButton[e.code] = e.flag;
            Refresh();
            break;
    }
}

// ---- Input ------------------------------------------------------------------------------------

Input::Input(World& world) : world_(world) {
    // Made here, not on first use: systems must not be added while the world walks them.
    impl_ = std::make_unique<Impl>(*this, world.GetSystem<ui::UiSystem>());
    for (InputSettings& s : DefaultInputs())
        Define(std::move(s));
}

Input::~Input() = default;

Input* Input::Current() {
    World* w = World::Current();
    return w ? &w->GetSystem<Input>() : nullptr;
}

void Input::Define(InputSettings settings) {
    if (NamedInput* n = impl_->Find(settings.name)) {
        n->settings = std::move(settings);
        return;
    }
    std::string name = settings.name;
    impl_->inputs.push_back({});
    impl_->inputs.back().settings = std::move(settings);
    impl_->index.emplace(std::move(name), impl_->inputs.size() - 1);
}

std::vector<std::string> Input::Names() const {
    std::vector<std::string> out;
    for (const NamedInput& n : impl_->inputs)
        out.push_back(n.settings.name);
    return out;
}

bool Input::HasInput(std::string_view name) const {
    return impl_->index.find(name) != impl_->index.end();
}

float Input::GetAxis(std::string_view name) const {
    const NamedInput* n = impl_->Lookup(name);
    return n ? Larger(n->smoothed, impl_->Analog(*n)) : 0.0f;
}
float Input::GetAxisRaw(std::string_view name) const {
    const NamedInput* n = impl_->Lookup(name);
    return n ? Larger(impl_->Digital(*n), impl_->Analog(*n)) : 0.0f;
}
bool Input::GetButton(std::string_view name) const {
    const NamedInput* n = impl_->Lookup(name);
    return n && n->held;
}
bool Input::GetButtonDown(std::string_view name) const {
    const NamedInput* n = impl_->Lookup(name);
    return n && n->down;
}
bool Input::GetButtonUp(std::string_view name) const {
    const NamedInput* n = impl_->Lookup(name);
    return n && n->up;
}

bool Input::GetKey(KeyCode key) const {
    int k = static_cast<int>(key);
    return k > 0 && k < kKeyCount && impl_->keyHeld[k];
}
bool Input::GetKeyDown(KeyCode key) const {
    int k = static_cast<int>(key);
    return k > 0 && k < kKeyCount && impl_->keyDown[k];
}
bool Input::GetKeyUp(KeyCode key) const {
    int k = static_cast<int>(key);
    return k > 0 && k < kKeyCount && impl_->keyUp[k];
}
bool Input::GetMouseButton(int button) const {
    return button >= 0 && button < 3 && impl_->mouseHeld[button];
}
bool Input::GetMouseButtonDown(int button) const {
    return button >= 0 && button < 3 && impl_->mouseDown[button];
}
bool Input::GetMouseButtonUp(int button) const {
    return button >= 0 && button < 3 && impl_->mouseUp[button];
}
Touch Input::GetTouch(int index) const {
    if (index < 0 || index >= TouchCount()) return {};
    return touches_[static_cast<size_t>(index)];
}

// Feeds.

void Input::PressKey(KeyCode key) {
    impl_->queue.push_back(MakeEvent(Event::Type::Key, static_cast<int>(key), true));
}
void Input::ReleaseKey(KeyCode key) {
    impl_->queue.push_back(MakeEvent(Event::Type::Key, static_cast<int>(key)));
}
void Input::PressButton(std::string_view name) {
    impl_->queue.push_back(MakeEvent(Event::Type::Button, 0, true, 0, {}, {}, std::string(name)));
}
void Input::ReleaseButton(std::string_view name) {
    impl_->queue.push_back(MakeEvent(Event::Type::Button, 0, false, 0, {}, {}, std::string(name)));
}
void Input::SetAxis(std::string_view name, float value) {
    if (!std::isfinite(value)) value = 0;
    impl_->queue.push_back(MakeEvent(Event::Type::Axis, 0, false, value, {}, {}, std::string(name)));
}
void Input::PointerDown(int id, Vector2 position) {
    impl_->queue.push_back(MakeEvent(Event::Type::PointerDown, id, false, 0, position));
}
void Input::PointerMove(int id, Vector2 position) {
    impl_->queue.push_back(MakeEvent(Event::Type::PointerMove, id, false, 0, position));
}
void Input::PointerUp(int id, Vector2 position) {
    impl_->queue.push_back(MakeEvent(Event::Type::PointerUp, id, false, 0, position));
}
void Input::MouseMove(Vector2 position, Vector2 delta) {
    impl_->queue.push_back(MakeEvent(Event::Type::MouseMove, 0, false, 0, position, delta));
}
void Input::MouseButton(int button, bool down) {
    impl_->queue.push_back(MakeEvent(Event::Type::MouseButton, button, down));
}
void Input::MouseWheel(Vector2 notches) {
    impl_->queue.push_back(MakeEvent(Event::Type::Wheel, 0, false, 0, notches));
}
void Input::SetGamepadAxis(GamepadAxis axis, float value) {
    impl_->queue.push_back(MakeEvent(Event::Type::PadAxis, static_cast<int>(axis), false, value));
}
void Input::SetGamepadButton(GamepadButton button, bool down) {
    impl_->queue.push_back(MakeEvent(Event::Type::PadButton, static_cast<int>(button), down));
}

void Input::HandleSdlEvent(const SDL_Event& e) {
    const float ppp = pixelsPerPoint > 0 ? pixelsPerPoint : 1.0f;
    const Vector2 screen = impl_->ui.ScreenSize();
    auto fromWindow = [&](float x, float y) { return Vector2{x * ppp, screen.y - y * ppp}; };
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) return;
            KeyCode k = FromScancode(e.key.keysym.scancode);
            if (k == KeyCode::None) return;
            if (e.type == SDL_KEYDOWN)
                PressKey(k);
            else
                ReleaseKey(k);
            break;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            MouseMove(fromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)),
                      {static_cast<float>(e.motion.xrel) * ppp, -static_cast<float>(e.motion.yrel) * ppp});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return;
            int b = e.button.button == SDL_BUTTON_LEFT     ? 0
                    : e.button.button == SDL_BUTTON_RIGHT  ? 1
                    : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                           : -1;
            if (b < 0) return;
            // The press happens where the button went down, which may differ from the last motion.
            MouseMove(fromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)), {});
            MouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
            float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            MouseWheel({static_cast<float>(e.wheel.x) * flip, static_cast<float>(e.wheel.y) * flip});
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
            Vector2 p{e.tfinger.x * screen.x, (1.0f - e.tfinger.y) * screen.y};
            auto& fingers = impl_->fingers;
            auto it = fingers.find(e.tfinger.fingerId);
            if (e.type == SDL_FINGERDOWN) {
                if (it == fingers.end()) {
                    // The smallest number no finger holds, so ids stay small and stable.
                    int id = 0;
                    std::set<int> used;
                    for (auto& [f, i] : fingers)
                        used.insert(i);
                    while (used.count(id))
                        ++id;
                    it = fingers.emplace(e.tfinger.fingerId, id).first;
                }
                PointerDown(it->second, p);
            } else if (it != fingers.end()) {
                if (e.type == SDL_FINGERMOTION) {
                    PointerMove(it->second, p);
                } else {
                    PointerUp(it->second, p);
                    fingers.erase(it);
                }
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which))
                impl_->controllers.emplace_back(c);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            std::erase_if(impl_->controllers, [&](const ControllerHandle& c) {
                return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c.get())) == e.cdevice.which;
            });
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (auto axis = FromSdlAxis(e.caxis.axis)) {
                float v = static_cast<float>(e.caxis.value) / 32767.0f;
                // SDL's sticks point down for positive y; ours point up.
                if (*axis == GamepadAxis::LeftY || *axis == GamepadAxis::RightY) v = -v;
                SetGamepadAxis(*axis, v);
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (auto button = FromSdlButton(e.cbutton.button))
                SetGamepadButton(*button, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_WINDOWEVENT:
            // At once: the pointer events after it in this batch are in the new size's pixels.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                impl_->ui.SetScreenSize(
                    {static_cast<float>(e.window.data1) * ppp, static_cast<float>(e.window.data2) * ppp});
            break;
        default:
            break;
    }
}

// Touch layer.

void Input::SetTouchAxis(std::string_view name, float value) {
    impl_->FindOrDefine(name).touchAxis = std::isfinite(value) ? value : 0.0f;
}
void Input::AddTouchAxisDelta(std::string_view name, float delta) {
    if (std::isfinite(delta)) impl_->FindOrDefine(name).touchDelta += delta;
}
void Input::PressTouchButton(std::string_view name) {
    ++impl_->FindOrDefine(name).touchHolders;
    impl_->Refresh();
}
void Input::ReleaseTouchButton(std::string_view name) {
    NamedInput& n = impl_->FindOrDefine(name);
    n.touchHolders = std::max(0, n.touchHolders - 1);
    impl_->Refresh();
}

TouchControlsGroup* Input::ActiveTouchGroup() const {
    for (auto it = impl_->groups.rbegin(); it != impl_->groups.rend(); ++it)
        if (TouchControlsGroup* g = it->Get(); g && g->IsActiveAndEnabled()) return g;
    return nullptr;
}
void Input::ActivateTouchGroup(TouchControlsGroup& group) {
    DeactivateTouchGroup(group);
    impl_->groups.emplace_back(group);
}
void Input::DeactivateTouchGroup(TouchControlsGroup& group) {
    std::erase_if(impl_->groups, [&](const Ref<TouchControlsGroup>& r) { return !r || r.Get() == &group; });
}

// The frame.

void Input::OnInput() {
    Impl& impl = *impl_;
    impl.BeginFrame();
    std::vector<Event> queue = std::move(impl.queue);
    impl.queue.clear();
    for (const Event& e : queue)
        impl.Apply(e);
    if (impl.scriptPlaying) impl.StepScript(world_.Time().realtimeSinceStartup);

    const float dt = world_.Time().unscaledDeltaTime;
    for (NamedInput& n : impl.inputs) {
        const InputSettings& s = n.settings;
        float target = impl.Digital(n);
        if (s.snap && target != 0 && n.smoothed != 0 && (target > 0) != (n.smoothed > 0)) n.smoothed = 0;
        float rate = target != 0 ? s.sensitivity : s.gravity;
        n.smoothed = Mathf::MoveTowards(n.smoothed, target, std::max(0.0f, rate) * dt);
    }
}

// ---- Scripts ----------------------------------------------------------------------------------

void Input::PlayScript(InputScript script) {
    Impl& impl = *impl_;
    // Let go of whatever the previous script still holds.
    for (const Task& t : impl.tasks) {
        if (t.kind == Task::Kind::PointerUp || t.kind == Task::Kind::Drag)
            impl.ApplyPointer(Event::Type::PointerUp, t.pointerId, t.start);
    }
    impl.tasks.clear();
    impl.script = std::move(script);
    impl.nextAction = 0;
    impl.scriptPlaying = true;
}

bool Input::PlayScriptText(std::string_view text, std::string& error) {
    InputScript script;
    if (!InputScript::Parse(text, Names(), script, error)) return false;
    PlayScript(std::move(script));
    return true;
}

bool Input::PlayScriptFile(const std::string& path, std::string& error) {
    InputScript script;
    if (!InputScript::Load(path, Names(), script, error)) return false;
    PlayScript(std::move(script));
    return true;
}

bool Input::ScriptFinished() const {
    return !impl_->scriptPlaying ||
           (impl_->nextAction >= impl_->script.actions.size() && impl_->tasks.empty());
}

void Input::SetScreenshotHandler(std::function<void(const std::string&)> handler) {
    impl_->screenshot = std::move(handler);
}

void Input::Impl::StepScript(double now) {
    std::vector<Task> running = std::move(tasks);
    tasks.clear();
    std::vector<Task> kept;
    for (Task& t : running) {
        switch (t.kind) {
            case Task::Kind::PointerUp:
                ApplyPointer(Event::Type::PointerUp, t.pointerId, t.start);
                break;
            case Task::Kind::ButtonRelease:
                Apply(MakeEvent(Event::Type::Button, 0, false, 0, {}, {}, t.name));
                break;
            case Task::Kind::KeyRelease:
                Apply(MakeEvent(Event::Type::Key, static_cast<int>(t.key)));
                break;
            case Task::Kind::Drag: {
                if (t.reachedEnd) {
                    ApplyPointer(Event::Type::PointerUp, t.pointerId, t.start + t.delta);
                    break;
                }
                float f =
                    t.duration > 0 ? Mathf::Clamp01(static_cast<float>((now - t.t0) / t.duration)) : 1.0f;
                ApplyPointer(Event::Type::PointerMove, t.pointerId, t.start + t.delta * f);
                if (f >= 1) t.reachedEnd = true;
                kept.push_back(t);
                break;
            }
        }
    }
    std::vector<Task> started;
    // A tiny tolerance so that "1.0" runs in the frame whose summed frame times land a hair below.
    while (nextAction < script.actions.size() && script.actions[nextAction].time <= now + 1e-6) {
        StartAction(script.actions[nextAction], now, started);
        ++nextAction;
    }
    tasks = std::move(kept);
    tasks.insert(tasks.end(), started.begin(), started.end());
}

void Input::Impl::StartAction(const InputAction& a, double now, std::vector<Task>& started) {
    const std::string where = "input script line " + std::to_string(a.line) + ": ";
    switch (a.kind) {
        case InputAction::Kind::Tap:
        case InputAction::Kind::Drag: {
            ui::RectTransform* rect = ui.FindElement(a.name);
            if (!rect) {
                Log::Error(where + "no active UI element named '" + a.name + "'");
                return;
            }
            Vector2 centre = rect->ScreenRect().Center();
            int id = nextPointerId++;
            ApplyPointer(Event::Type::PointerDown, id, centre);
            Task t;
            t.kind = a.kind == InputAction::Kind::Tap ? Task::Kind::PointerUp : Task::Kind::Drag;
            t.pointerId = id;
            t.start = centre;
            t.delta = a.delta;
            t.t0 = now;
            t.duration = a.duration;
            started.push_back(t);
            break;
        }
        case InputAction::Kind::Axis:
            Apply(MakeEvent(Event::Type::Axis, 0, false, a.value, {}, {}, a.name));
            break;
        case InputAction::Kind::Press:
        case InputAction::Kind::Release:
        case InputAction::Kind::TapButton: {
            const bool down = a.kind != InputAction::Kind::Release;
            if (a.isKey) {
                KeyCode key = KeyFromName(a.name).value_or(KeyCode::None);
                Apply(MakeEvent(Event::Type::Key, static_cast<int>(key), down));
                if (a.kind == InputAction::Kind::TapButton)
                    started.push_back(MakeTask(Task::Kind::KeyRelease, 0, {}, {}, 0, 0, false, {}, key));
            } else {
                Apply(MakeEvent(Event::Type::Button, 0, down, 0, {}, {}, a.name));
                if (a.kind == InputAction::Kind::TapButton)
                    started.push_back(MakeTask(Task::Kind::ButtonRelease, 0, {}, {}, 0, 0, false, a.name));
            }
            break;
        }
        case InputAction::Kind::Screenshot:
            if (screenshot)
                screenshot(a.name);
            else
                Log::Info(where + "screenshot " + a.name + " skipped (no window)");
            break;
    }
}

}  // namespace ironpaw
