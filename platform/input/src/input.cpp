/*
 * Merges keys, mouse, gamepad, touch controls and fed values into named inputs that are read as
 * axes and buttons. Feed calls append events to a queue; OnInput drains it, and Apply turns each
 * event into held state and one-frame edges. Touch-layer calls skip the queue and change a named
 * input at once. The order in OnInput matters: old edges are cleared, queued events applied, a
 * playing script stepped, digital values smoothed, and pointers handed to the UI last. Named
 * inputs sit in a vector that grows when a feed names an unknown input, so pointers into it must
 * not be kept.
 */
#include "input/input.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "input/touch_controls.h"
#include "input_impl.h"
#include "runtime/log.h"

namespace ironpaw {

using namespace input_detail;

// ---- Key names and the default inputs -------------------------------------------------------

namespace {
// Indexed by the numeric value of KeyCode, so the entries must stand in the order of the
// enumerators.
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
// Catches a missing or extra name, but not two names that have changed places.
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == static_cast<size_t>(KeyCode::Count));

std::vector<InputSettings> DefaultInputs() {
    using K = KeyCode;
    using G = GamepadButton;
    std::vector<InputSettings> list;
    // The returned reference points into the list and dies when the next add grows it, so each
    // block below finishes with its input before adding another.
    auto add = [&](std::string name) -> InputSettings& {
        list.push_back({});
        list.back().name = std::move(name);
        return list.back();
    };
    {
        // Opposite directions go into separate lists, so Digital gives +1 for D, -1 for A and 0
        // while both are held.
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
    // Fills the positive side alone, so the digital value of these inputs is 0 or 1.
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
    button("Fire", {K::Q}, {G::RightStick});
    button("Submit", {K::Return}, {});
    button("Cancel", {K::Escape}, {});
    {
        // Mouse movement is scaled but not clamped: a delta of 30 reads as 3, while the stick
        // stays within -1..1.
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

// Picks the value with the greater magnitude and keeps its sign: 0.5 and -0.8 give -0.8. On a tie
// the first argument wins, so 1 and -1 give 1.
float Larger(float a, float b) {
    return std::fabs(b) > std::fabs(a) ? b : a;
}

}  // namespace

const char* KeyName(KeyCode key) {
    int i = static_cast<int>(key);
    return i >= 0 && i < kKeyCount ? kKeyNames[i] : "None";
}

// Exact, case-sensitive match. The search starts at 1, so "None" is not accepted as a key name.
std::optional<KeyCode> KeyFromName(std::string_view name) {
    for (int i = 1; i < kKeyCount; ++i)
        if (name == kKeyNames[i]) return static_cast<KeyCode>(i);
    return std::nullopt;
}

// The suffix comes on top of maxLength: a name of 70 characters cut at 64 becomes its first 64
// characters followed by "... (70 characters)".
std::string input_detail::ShortName(std::string_view name, size_t maxLength) {
    if (name.size() <= maxLength) return std::string(name);
    return std::string(name.substr(0, maxLength)) + "... (" + std::to_string(name.size()) + " characters)";
}

// ---- State ------------------------------------------------------------------------------------

NamedInput* Input::Impl::Find(std::string_view name) {
    // The index is searched with the string_view itself, without building a string. The result
    // points into inputs and goes stale once Define adds an input.
    auto it = index.find(name);
    return it == index.end() ? nullptr : &inputs[it->second];
}

// The lookup behind the getters. An unknown name is logged the first time and remembered in
// reported, so a getter called every frame does not flood the log.
const NamedInput* Input::Impl::Lookup(std::string_view name) const {
    auto it = index.find(name);
    if (it != index.end()) return &inputs[it->second];
    if (reported.find(name) == reported.end()) {
        reported.emplace(name);
        Log::Error("Input axis or button '" + ShortName(name) + "' is not defined");
    }
    return nullptr;
}

// The lookup for feeds and touch controls: an unknown name becomes a new input with default
// settings instead of an error. The second Find cannot fail, because Define has just indexed that
// name.
NamedInput& Input::Impl::FindOrDefine(std::string_view name) {
    if (NamedInput* n = Find(name)) return *n;
    InputSettings s;
    s.name = std::string(name);
    input.Define(std::move(s));
    return *Find(name);
}

// Feeds and touch buttons count on the positive side, so a button held by either reads as +1 in
// Digital.
bool Input::Impl::Positive(const NamedInput& n) const {
    for (KeyCode k : n.settings.positiveKeys)
        if (keyHeld[static_cast<int>(k)]) return true;
    for (GamepadButton b : n.settings.positiveButtons)
        if (padButton[static_cast<int>(b)]) return true;
    return n.feedHeld || n.touchHolders > 0;
}

bool Input::Impl::Negative(const NamedInput& n) const {
    for (KeyCode k : n.settings.negativeKeys)
        if (keyHeld[static_cast<int>(k)]) return true;
    for (GamepadButton b : n.settings.negativeButtons)
        if (padButton[static_cast<int>(b)]) return true;
    return false;
}

// Both sides held cancel to 0, although Refresh still counts the input as held.
float Input::Impl::Digital(const NamedInput& n) const {
    return (Positive(n) ? 1.0f : 0.0f) - (Negative(n) ? 1.0f : 0.0f);
}

// Sources compete by magnitude instead of adding up, so two devices pushed the same way do not
// double the value. The exceptions are the touch layer's held value and its movement of this
// frame, which are summed first.
float Input::Impl::Analog(const NamedInput& n) const {
    const InputSettings& s = n.settings;
    float v = n.feedAxis;
    v = Larger(v, n.touchAxis + n.touchDelta);
    if (s.gamepadAxis) {
        float raw = padAxis[static_cast<int>(*s.gamepadAxis)];
        float dz = Mathf::Clamp(s.deadZone, 0.0f, 0.99f);
        float mag = std::fabs(raw);
        // Rescales what lies beyond the dead zone so that the value rises from 0 without a jump:
        // with a dead zone of 0.2, a raw 0.6 gives (0.6 - 0.2) / 0.8 = 0.5. Limiting the dead zone
        // to 0.99 keeps the divisor above zero.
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
            // Wheel up and wheel down are separate inputs that each take one sign of the scroll:
            // -3 notches give 0 here and 3 times the scale for WheelDown.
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

// Compares the sources with the stored held state and sets the edges. It runs after each digital
// change rather than once a frame, so a press and release within one frame set both down and up.
// Edges belong to the whole input: going from D to A with an overlap keeps "Horizontal" held and
// gives no new down.
void Input::Impl::Refresh() {
    for (NamedInput& n : inputs) {
        bool held = Positive(n) || Negative(n);
        if (held && !n.held) n.down = true;
        if (!held && n.held) n.up = true;
        n.held = held;
    }
}

// Clears what lasts one frame; held keys, buttons and axis values stay until an event changes
// them. Must run before any event of the new frame is applied, or it would wipe that event's
// edges.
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
    // Ended touches are dropped here and not on lifting, so that readers can see the Ended phase
    // until the next input phase.
    std::erase_if(input.touches_, [](const Touch& t) { return t.phase == Touch::Phase::Ended; });
    // Erasing shifts the positions of the remaining touches, so the index is rebuilt from scratch.
    touchIndex.clear();
    for (size_t i = 0; i < input.touches_.size(); ++i) {
        Touch& t = input.touches_[i];
        t.phase = Touch::Phase::Stationary;
        t.deltaPosition = {};
        touchIndex[t.fingerId] = i;
    }
}

// Keeps the list of touches and passes the event on to the UI. A move or lift of an id that has no
// touch changes no touch but is still forwarded.
void Input::Impl::ApplyPointer(ui::PointerInput::Phase phase, int id, Vector2 position) {
    std::vector<Touch>& touches = input.touches_;
    auto found = touchIndex.find(id);
    Touch* touch = found == touchIndex.end() ? nullptr : &touches[found->second];
    switch (phase) {
        case ui::PointerInput::Phase::Down:
            // A second down for a listed id restarts its entry in place, so an id never has two
            // entries.
            if (touch) {
                *touch = {id, position, {}, Touch::Phase::Began};
            } else {
                touchIndex[id] = touches.size();
                touches.push_back({id, position, {}, Touch::Phase::Began});
            }
            break;
        case ui::PointerInput::Phase::Move:
            if (touch) {
                // Adds up all moves of the frame: going from x 100 to 104 to 110 gives a delta of
                // 10.
                touch->deltaPosition += position - touch->position;
                touch->position = position;
                // Began outlasts moves in the same frame, so a reader does not miss the start of
                // the touch.
                if (touch->phase != Touch::Phase::Began) touch->phase = Touch::Phase::Moved;
            }
            break;
        case ui::PointerInput::Phase::Up:
            if (touch) {
                touch->deltaPosition += position - touch->position;
                touch->position = position;
                touch->phase = Touch::Phase::Ended;
            }
            break;
    }
    uiPointers.push_back({phase, id, position});
}

// Visitor needs one overload for each alternative of InputEvent; a new alternative without one
// does not compile.
void Input::Impl::Apply(const InputEvent& event) {
    struct Visitor {
        Impl& impl;
        void operator()(const KeyEvent& e) {
            int k = static_cast<int>(e.key);
            if (k <= 0 || k >= kKeyCount) return;
            // Edges need a change of state, so a repeated down for a key already held does not
            // report a new press.
            if (e.down && !impl.keyHeld[k]) impl.keyDown[k] = true;
            if (!e.down && impl.keyHeld[k]) impl.keyUp[k] = true;
            impl.keyHeld[k] = e.down;
            impl.Refresh();
        }
        void operator()(const ButtonEvent& e) {
            impl.FindOrDefine(e.name).feedHeld = e.down;
            impl.Refresh();
        }
        // No Refresh is needed, since analog values play no part in held, down or up.
        void operator()(const AxisEvent& e) { impl.FindOrDefine(e.name).feedAxis = e.value; }
        void operator()(const PointerEvent& e) { impl.ApplyPointer(e.phase, e.pointerId, e.position); }
        void operator()(const MouseMoveEvent& e) {
            impl.input.mousePosition_ = e.position;
            // Looking around with the mouse needs the right button, so that moving toward a button
            // does not turn the camera.
            if (impl.mouseHeld[1]) impl.mouseDelta += e.delta;
            // The UI gets every mouse move as pointer -1, with or without a button down. The mouse
            // does not enter the list of touches.
            impl.uiPointers.push_back({ui::PointerInput::Phase::Move, -1, e.position});
        }
        void operator()(const MouseButtonEvent& e) {
            int b = e.button;
            if (b < 0 || b > 2) return;
            // The earlier state filters out repeats for both the edges and the UI pointer. The
            // event carries no position, so the click lands at the last mouse position; a move to
            // the target must be queued before the button.
            const bool was = impl.mouseHeld[b];
            if (e.down && !was) impl.mouseDown[b] = true;
            if (!e.down && was) impl.mouseUp[b] = true;
            impl.mouseHeld[b] = e.down;
            // The left button is the UI's pointer -1.
            if (b == 0 && e.down != was)
                impl.uiPointers.push_back(
                    {e.down ? ui::PointerInput::Phase::Down : ui::PointerInput::Phase::Up, -1,
                     impl.input.mousePosition_});
        }
        void operator()(const WheelEvent& e) { impl.input.scrollDelta_ += e.notches; }
        void operator()(const GamepadAxisEvent& e) {
            int a = static_cast<int>(e.axis);
            // The axis keeps this value until its next event, as BeginFrame does not reset it.
            if (a >= 0 && a < kPadAxes) impl.padAxis[a] = Mathf::Clamp(e.value, -1.0f, 1.0f);
        }
        void operator()(const GamepadButtonEvent& e) {
            int b = static_cast<int>(e.button);
            if (b >= 0 && b < kPadButtons) impl.padButton[b] = e.down;
            impl.Refresh();
        }
    };
    std::visit(Visitor{*this}, event);
}

// ---- Input ------------------------------------------------------------------------------------

Input::Input(World& world) : world_(world) {
    // Made here, not on first use: systems must not be added while the world walks them.
    impl_ = std::make_unique<Impl>(*this, world.GetSystem<ui::UiSystem>());
    // Define writes into impl_, so the defaults can go in only after it has been made.
    for (InputSettings& s : DefaultInputs())
        Define(std::move(s));
}

// Defined here because destroying impl_ needs the complete Impl type.
Input::~Input() = default;

Input* Input::Current() {
    World* w = World::Current();
    return w ? &w->GetSystem<Input>() : nullptr;
}

// Defining a known name again swaps its settings in place: its slot, its held state and its
// smoothed value carry on. A new name is appended, and the index stores its position, which stays
// valid when the vector reallocates.
void Input::Define(InputSettings settings) {
    if (NamedInput* n = impl_->Find(settings.name)) {
        n->settings = std::move(settings);
        return;
    }
    // Copied before the settings are moved away, as the index needs the name as its key.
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

// Asks the index directly, so testing for an unknown name logs nothing.
bool Input::HasInput(std::string_view name) const {
    return impl_->index.find(name) != impl_->index.end();
}

// Only the digital part is smoothed; analog sources pass through at once. With a key ramped up to
// 0.3 and a stick at -0.8 the result is -0.8. An unknown name gives 0.
float Input::GetAxis(std::string_view name) const {
    const NamedInput* n = impl_->Lookup(name);
    return n ? Larger(n->smoothed, impl_->Analog(*n)) : 0.0f;
}
// Uses the unsmoothed digital value, so a key press reads as 1 or -1 straight away.
float Input::GetAxisRaw(std::string_view name) const {
    const NamedInput* n = impl_->Lookup(name);
    return n ? Larger(impl_->Digital(*n), impl_->Analog(*n)) : 0.0f;
}
// True for either direction, so "Horizontal" counts as held with A as well as with D.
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
// The list includes touches that ended in this frame. An index out of range gives a default Touch.
Touch Input::GetTouch(int index) const {
    if (index < 0 || index >= TouchCount()) return {};
    return touches_[static_cast<size_t>(index)];
}

// Feeds.

void Input::PressKey(KeyCode key) {
    // Nothing changes until the next OnInput, so getters called right after a feed still return
    // the old state.
    impl_->queue.emplace_back(KeyEvent{.key = key, .down = true});
}
void Input::ReleaseKey(KeyCode key) {
    impl_->queue.emplace_back(KeyEvent{.key = key, .down = false});
}
void Input::PressButton(std::string_view name) {
    // The name is copied because the caller's text may be gone by the time the queue is applied.
    impl_->queue.emplace_back(ButtonEvent{.name = std::string(name), .down = true});
}
void Input::ReleaseButton(std::string_view name) {
    impl_->queue.emplace_back(ButtonEvent{.name = std::string(name), .down = false});
}
// A value that is not finite is queued as 0, which lets the axis go.
void Input::SetAxis(std::string_view name, float value) {
    impl_->queue.emplace_back(
        AxisEvent{.name = std::string(name), .value = std::isfinite(value) ? value : 0});
}
void Input::PointerDown(int id, Vector2 position) {
    impl_->queue.emplace_back(
        PointerEvent{.phase = PointerEvent::Phase::Down, .pointerId = id, .position = position});
}
void Input::PointerMove(int id, Vector2 position) {
    impl_->queue.emplace_back(
        PointerEvent{.phase = PointerEvent::Phase::Move, .pointerId = id, .position = position});
}
void Input::PointerUp(int id, Vector2 position) {
    impl_->queue.emplace_back(
        PointerEvent{.phase = PointerEvent::Phase::Up, .pointerId = id, .position = position});
}
void Input::MouseMove(Vector2 position, Vector2 delta) {
    impl_->queue.emplace_back(MouseMoveEvent{.position = position, .delta = delta});
}
void Input::MouseButton(int button, bool down) {
    impl_->queue.emplace_back(MouseButtonEvent{.button = button, .down = down});
}
void Input::MouseWheel(Vector2 notches) {
    impl_->queue.emplace_back(WheelEvent{.notches = notches});
}
void Input::SetGamepadAxis(GamepadAxis axis, float value) {
    impl_->queue.emplace_back(GamepadAxisEvent{.axis = axis, .value = value});
}
void Input::SetGamepadButton(GamepadButton button, bool down) {
    impl_->queue.emplace_back(GamepadButtonEvent{.button = button, .down = down});
}

// Touch layer.

void Input::SetTouchAxis(std::string_view name, float value) {
    impl_->FindOrDefine(name).touchAxis = std::isfinite(value) ? value : 0.0f;
}
// Adds to the movement of this frame, which the next BeginFrame resets; a delta that is not finite
// is dropped.
void Input::AddTouchAxisDelta(std::string_view name, float delta) {
    if (std::isfinite(delta)) impl_->FindOrDefine(name).touchDelta += delta;
}
// Counts holders, so with two controls on the same name the input stays held until both have let
// go.
void Input::PressTouchButton(std::string_view name) {
    ++impl_->FindOrDefine(name).touchHolders;
    impl_->Refresh();
}
void Input::ReleaseTouchButton(std::string_view name) {
    NamedInput& n = impl_->FindOrDefine(name);
    // An extra release stops at 0. A count of -1 would make the next press reach only 0 and go
    // unnoticed.
    n.touchHolders = std::max(0, n.touchHolders - 1);
    impl_->Refresh();
}

// Searches from the most recently activated group backwards and skips those gone or disabled, so
// an older group that is still active takes over by itself.
TouchControlsGroup* Input::ActiveTouchGroup() const {
    for (auto it = impl_->groups.rbegin(); it != impl_->groups.rend(); ++it)
        if (TouchControlsGroup* g = it->Get(); g && g->IsActiveAndEnabled()) return g;
    return nullptr;
}
// Removing the group first moves it to the end as the newest and keeps one entry for each group.
void Input::ActivateTouchGroup(TouchControlsGroup& group) {
    DeactivateTouchGroup(group);
    impl_->groups.emplace_back(group);
}
void Input::DeactivateTouchGroup(TouchControlsGroup& group) {
    // Also drops references whose group no longer exists.
    std::erase_if(impl_->groups, [&](const Ref<TouchControlsGroup>& r) { return !r || r.Get() == &group; });
}

// The frame.

void Input::OnInput() {
    Impl& impl = *impl_;
    // Forget last frame's one-frame states, then apply the feeds in the order they came.
    impl.BeginFrame();
    // The queue is taken out before it is walked, so a feed call made meanwhile would wait for the
    // next frame instead of growing the vector under the loop.
    std::vector<InputEvent> queue = std::move(impl.queue);
    impl.queue.clear();
    for (const InputEvent& e : queue)
        impl.Apply(e);
    // Runs before the smoothing and the UI delivery, so that state changed in this step still
    // counts in this frame.
    if (impl.scriptPlaying) impl.StepScript(world_.Time().realtimeSinceStartup);

    // Smooth the digital part of every named input toward its raw value.
    const float dt = world_.Time().unscaledDeltaTime;
    for (NamedInput& n : impl.inputs) {
        const InputSettings& s = n.settings;
        float target = impl.Digital(n);
        // With snap, a reversal starts from 0 instead of first undoing the old direction. From 0.8
        // toward -1 at a sensitivity of 3 and a frame of 0.02 s, the result is -0.06 with snap and
        // 0.74 without.
        if (s.snap && target != 0 && n.smoothed != 0 && (target > 0) != (n.smoothed > 0)) n.smoothed = 0;
        // Sensitivity is the speed toward a pressed direction, gravity the speed back to 0, both
        // in units per second.
        float rate = target != 0 ? s.sensitivity : s.gravity;
        // A negative rate counts as 0 and leaves the value where it is, instead of driving it away
        // from the target.
        n.smoothed = Mathf::MoveTowards(n.smoothed, target, std::max(0.0f, rate) * dt);
    }

    // Hand the frame's pointers to the UI once; the touch controls publish while it delivers them.
    std::vector<ui::PointerInput> pointers = std::move(impl.uiPointers);
    impl.uiPointers.clear();
    // Comes after the smoothing, so a touch button pressed during delivery shows in GetButton at
    // once but begins to move the smoothed axis in the next frame.
    impl.ui.DeliverPointerEvents(pointers);
}

}  // namespace ironpaw
