#pragma once
// The state behind the input service, shared by its sources: the core (input.cpp), the SDL
// translation (sdl_input.cpp) and script playback (input_script.cpp).

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "input/input.h"
#include "input/input_script.h"
#include "input_events.h"
#include "sdl_input.h"
#include "ui/ui_system.h"

namespace ironpaw {

class TouchControlsGroup;

namespace input_detail {

constexpr int kKeyCount = static_cast<int>(KeyCode::Count);
constexpr int kPadAxes = static_cast<int>(GamepadAxis::Count);
constexpr int kPadButtons = static_cast<int>(GamepadButton::Count);

/// One named input and what each of its sources holds.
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

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

/// A name cut to a length that fits a log line. File paths keep up to a path's length, so the
/// file a message names can be found.
constexpr size_t kShortNameLength = 64;
constexpr size_t kShortPathLength = 4096;
std::string ShortName(std::string_view name, size_t maxLength = kShortNameLength);

}  // namespace input_detail

struct Input::Impl {
    Impl(Input& in, ui::UiSystem& u) : input(in), ui(u) {}
    Input& input;
    ui::UiSystem& ui;

    std::vector<input_detail::NamedInput> inputs;
    std::unordered_map<std::string, size_t, input_detail::StringHash, std::equal_to<>> index;
    mutable std::set<std::string, std::less<>> reported;

    bool keyHeld[input_detail::kKeyCount] = {};
    bool keyDown[input_detail::kKeyCount] = {};
    bool keyUp[input_detail::kKeyCount] = {};
    bool mouseHeld[3] = {};
    bool mouseDown[3] = {};
    bool mouseUp[3] = {};
    Vector2 mouseDelta;
    float padAxis[input_detail::kPadAxes] = {};
    bool padButton[input_detail::kPadButtons] = {};

    std::vector<input_detail::InputEvent> queue;
    /// Where each pointer id sits in `Input::touches_`.
    std::unordered_map<int, size_t> touchIndex;
    /// The frame's pointer events, handed to the UI once at the end of the input phase.
    std::vector<ui::PointerInput> uiPointers;
    std::vector<Ref<TouchControlsGroup>> groups;
    input_detail::SdlTranslator sdl;

    // Script.
    bool scriptPlaying = false;
    InputScript script;
    size_t nextAction = 0;
    std::vector<input_detail::ScriptTask> tasks;
    int nextPointerId = 100;
    /// Fingers the script's finger actions hold down.
    std::set<int> scriptFingers;
    /// Script fingers and app events go onto SDL's event queue; the fingers down there, with the
    /// point each was last sent to.
    bool scriptViaQueue = false;
    std::map<int, Vector2> queuedFingers;
    /// The UI was laid out in this script step (element lookups need no new layout).
    bool laidOutForScript = false;
    std::function<void(const std::string&)> screenshot;

    input_detail::NamedInput* Find(std::string_view name);
    const input_detail::NamedInput* Lookup(std::string_view name) const;
    input_detail::NamedInput& FindOrDefine(std::string_view name);

    bool Positive(const input_detail::NamedInput& n) const;
    bool Negative(const input_detail::NamedInput& n) const;
    float Digital(const input_detail::NamedInput& n) const;
    float Analog(const input_detail::NamedInput& n) const;
    /// Updates held / down / up of every named input from its sources.
    void Refresh();

    void BeginFrame();
    void Apply(const input_detail::InputEvent& event);
    void ApplyPointer(ui::PointerInput::Phase phase, int id, Vector2 position);
    /// The touch of a pointer that is down (not lifted in this frame), or nullptr.
    const Touch* FindTouch(int pointerId) const;

    // Script playback (input_script.cpp).
    void StepScript(double now);
    void StepTask(input_detail::ScriptTask& task, double now, std::vector<input_detail::ScriptTask>& kept);
    void StartAction(const InputAction& action, double now, std::vector<input_detail::ScriptTask>& started);
    /// A finger action put on SDL's queue / applied directly.
    void QueueFinger(const InputAction& action, const std::string& where);
    void StartFinger(const InputAction& action, const std::string& where);
    /// Lets go of whatever a script still holds (when another one replaces it).
    void ReleaseScriptHolds();
};

}  // namespace ironpaw
