// Input scripts: parsing a script (text or file) and playing it against the world's real-time
// clock through the same paths as real input.

#include "input/input_script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <unordered_set>

#include "input/input.h"
#include "input_impl.h"
#include "runtime/app_lifecycle.h"
#include "runtime/display.h"
#include "runtime/log.h"

namespace ironpaw {

using namespace input_detail;

// ---- Parsing ----------------------------------------------------------------------------------

namespace {

// Tries each listed event and compares with the text AppEventName gives, so the spelling lives in
// one place. An event left out of this list cannot be named in a script. Both the parser and
// StartAction call this.
std::optional<AppEvent> AppEventFromName(std::string_view name) {
    for (AppEvent e : {AppEvent::WillEnterBackground, AppEvent::DidEnterForeground, AppEvent::LowMemory,
                       AppEvent::Terminating})
        if (name == AppEventName(e)) return e;
    return std::nullopt;
}

/// Splits a line into words; double quotes keep spaces; `#` at the start of a word ends the line.
bool Tokenize(std::string_view line, std::vector<std::string>& out, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // A carriage return counts as a blank, so lines ending in CR LF split the same way as
        // lines ending in LF.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Only reached at the start of a word, so `a#b` stays one word while `a #b` yields just
        // `a`.
        if (c == '#') break;
        if (c == '"') {
            // There is no escape for a quote: the next one closes the name, whatever stands before
            // it.
            size_t end = line.find('"', i + 1);
            if (end == std::string_view::npos) {
                error = "unterminated quoted name";
                return false;
            }
            // The quotes themselves are dropped, and `""` adds an empty word. The next word may
            // follow at once, so `"a"b` gives two words.
            out.emplace_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // A quote in the middle of a bare word is an ordinary character: `a"b c"` splits into
        // `a"b` and `c"`.
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
            ++end;
        out.emplace_back(line.substr(i, end - i));
        i = end;
    }
    return true;
}

// Accepts a word only if all of it is one finite number. The end pointer rejects trailing text
// such as `1.5s`, errno rejects overflow such as `1e999`, and isfinite rejects `inf` and `nan`,
// which strtod itself takes. `out` may be overwritten even when the result is false.
bool ParseNumber(const std::string& word, double& out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtod(word.c_str(), &end);
    return errno == 0 && end == word.c_str() + word.size() && std::isfinite(out);
}

/// `'word'`, cut to a length that fits a log line.
std::string Quoted(std::string_view word) {
    return "'" + ShortName(word) + "'";
}

/// Reads the words of one action after its time and verb into `a`; an empty result means success.
class ActionParser {
public:
    // Keeps references only, so both arguments must outlive the parser; InputScript::Parse uses it
    // as a temporary within one statement.
    ActionParser(const std::vector<std::string>& words, const std::unordered_set<std::string_view>& names)
        : w_(words), names_(names) {}

    // Needs at least a time and a verb in the words, since w_[1] is read unchecked. Each branch
    // checks the argument count before it reads any argument. On failure `a` may be half filled,
    // so the caller has to drop it.
    std::string Parse(InputAction& a) {
        const std::string& verb = w_[1];
        if (verb == "tap") {
            a.kind = InputAction::Kind::Tap;
            if (!Expect(1)) return Takes(verb, "an element name");
            a.name = w_[2];
        } else if (verb == "drag") {
            a.kind = InputAction::Kind::Drag;
            if (!Expect(4)) return Takes(verb, "an element name, dx, dy and seconds");
            a.name = w_[2];
            double dx, dy, seconds;
            if (!ParseNumber(w_[3], dx)) return "malformed number " + Quoted(w_[3]);
            if (!ParseNumber(w_[4], dy)) return "malformed number " + Quoted(w_[4]);
            // Zero seconds is allowed: StepTask then moves the pointer to the far end in one go.
            if (!ParseNumber(w_[5], seconds) || seconds < 0) return "malformed duration " + Quoted(w_[5]);
            a.delta = {static_cast<float>(dx), static_cast<float>(dy)};
            a.duration = static_cast<float>(seconds);
        } else if (verb == "axis") {
            a.kind = InputAction::Kind::Axis;
            if (!Expect(2)) return Takes(verb, "an axis name and a value");
            a.name = w_[2];
            // Axes must be in the given names; unlike buttons, they have no fallback to key names.
            if (!names_.count(a.name)) return "unknown axis " + Quoted(a.name);
            double v;
            if (!ParseNumber(w_[3], v)) return "malformed number " + Quoted(w_[3]);
            a.value = static_cast<float>(v);
        } else if (verb == "press" || verb == "release" || verb == "tap-button") {
            a.kind = verb == "press"     ? InputAction::Kind::Press
                     : verb == "release" ? InputAction::Kind::Release
                                         : InputAction::Kind::TapButton;
            if (!Expect(1)) return Takes(verb, "a button or key name");
            a.name = w_[2];
            // The given names win over key names, so a word that is both acts as the named button.
            // isKey records the outcome, and StartAction relies on it to choose between a key
            // event and a button event.
            if (!names_.count(a.name)) {
                if (!KeyFromName(a.name)) return "unknown button or key " + Quoted(a.name);
                a.isKey = true;
            }
        } else if (verb == "screenshot") {
            a.kind = InputAction::Kind::Screenshot;
            if (!Expect(1)) return Takes(verb, "a file name");
            a.name = w_[2];
        } else if (verb == "finger-down" || verb == "finger-move") {
            a.kind = verb == "finger-down" ? InputAction::Kind::FingerDown : InputAction::Kind::FingerMove;
            if (!Expect(3)) return Takes(verb, "a finger id, x and y");
            if (std::string e = Finger(w_[2], a.finger); !e.empty()) return e;
            double x, y;
            if (!ParseNumber(w_[3], x)) return "malformed number " + Quoted(w_[3]);
            if (!ParseNumber(w_[4], y)) return "malformed number " + Quoted(w_[4]);
            a.position = {static_cast<float>(x), static_cast<float>(y)};
        } else if (verb == "finger-up") {
            a.kind = InputAction::Kind::FingerUp;
            if (!Expect(1)) return Takes(verb, "a finger id");
            if (std::string e = Finger(w_[2], a.finger); !e.empty()) return e;
        } else if (verb == "app-event") {
            a.kind = InputAction::Kind::AppEvent;
            if (!Expect(1)) return Takes(verb, "an event name");
            a.name = w_[2];
            // Checked here so that a misspelt event fails the whole parse instead of turning up
            // during play. Only the name is stored; it is looked up again when the action runs.
            if (!AppEventFromName(a.name)) return "unknown app event " + Quoted(a.name);
        } else {
            return "unknown action " + Quoted(verb);
        }
        return {};
    }

private:
    // The time and the verb are not arguments: `2 drag Knob 10 0 0.5` has six words, hence four
    // arguments. With fewer than two words the unsigned subtraction would wrap, which the caller's
    // size check rules out.
    bool Expect(size_t arguments) const { return w_.size() - 2 == arguments; }
    static std::string Takes(const std::string& verb, const char* what) {
        return Quoted(verb) + " takes " + what;
    }
    static std::string Finger(const std::string& word, int& out) {
        double v;
        // The range is tested on the double, before the cast, so the cast to int cannot overflow.
        // `2.0` passes as 2, while `1.5` and `-1` fail.
        if (!ParseNumber(word, v) || v != std::floor(v) || v < 0 || v > InputScript::kMaxFinger)
            return "malformed finger id " + Quoted(word) + " (0.." + std::to_string(InputScript::kMaxFinger) +
                   ")";
        out = static_cast<int>(v);
        return {};
    }

    const std::vector<std::string>& w_;
    const std::unordered_set<std::string_view>& names_;
};

Error ScriptError(std::string message) {
    Error e;
    e.message = std::move(message);
    return e;
}

}  // namespace

// All or nothing: the first bad line ends the parse with an error that carries its number, and no
// partial script is returned.
Result<InputScript> InputScript::Parse(std::string_view text, const std::vector<std::string>& inputNames) {
    try {
        // The set holds views into the strings of inputNames, not copies, so it must not outlive
        // this call.
        const std::unordered_set<std::string_view> names(inputNames.begin(), inputNames.end());
        InputScript out;
        int lineNo = 0;
        size_t start = 0;
        std::vector<std::string> words;
        // The `<=` lets empty text, and the empty piece after a final newline, count as one more
        // line. For `0 tap A` plus a newline, 8 characters, start becomes 8 and substr(8) is still
        // valid.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            ++lineNo;
            start = end + 1;
            // Captures lineNo by reference after it has been raised, so the message names the line
            // being read, counted from 1.
            auto fail = [&](const std::string& reason) {
                return ScriptError("line " + std::to_string(lineNo) + ": " + reason);
            };

            words.clear();
            std::string why;
            if (!Tokenize(line, words, why)) return fail(why);
            // Blank and comment-only lines add no action but have been counted, which keeps line
            // numbers equal to those in an editor.
            if (words.empty()) {
                if (end == text.size()) break;
                continue;
            }
            InputAction a;
            a.line = lineNo;
            if (!ParseNumber(words[0], a.time) || a.time < 0)
                return fail("malformed time " + Quoted(words[0]));
            if (words.size() < 2) return fail("missing action after the time");
            if (std::string e = ActionParser(words, names).Parse(a); !e.empty()) return fail(e);
            out.actions.push_back(std::move(a));
            if (end == text.size()) break;
        }
        // StepScript walks the actions with one index and stops at the first that lies in the
        // future, so they must be in time order. The sort is stable so that actions with equal
        // times keep their written order: times 2, 1, 1 play as second, third, first line. A press
        // and release at the same time depend on this.
        std::stable_sort(out.actions.begin(), out.actions.end(),
                         [](const InputAction& x, const InputAction& y) { return x.time < y.time; });
        return out;
    } catch (const std::bad_alloc&) {
        return ScriptError("out of memory while reading the input script");
    }
}

// Tests the path step by step before opening it, so that each failure gets its own message, then
// hands the text to Parse.
Result<InputScript> InputScript::Load(const std::string& path, const std::vector<std::string>& inputNames) {
    namespace fs = std::filesystem;
    const std::string name = "input script '" + ShortName(path, kShortPathLength) + "'";
    std::error_code ec;
    // A missing file may set ec as well, so not_found is tested before ec to give the plainer
    // message.
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found)
        return ScriptError("cannot read " + name + ": no such file");
    if (ec) return ScriptError("cannot read " + name + ": " + ec.message());
    if (!fs::is_regular_file(status))
        return ScriptError("cannot read " + name + ": " +
                           (fs::is_directory(status) ? "it is a folder" : "it is not a regular file"));
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return ScriptError("cannot read " + name + ": " + ec.message());
    // Checked before the buffer is allocated, so an oversized file costs no memory. A file of
    // exactly the limit is accepted.
    if (size > kMaxFileBytes)
        return ScriptError(name + " is " + std::to_string(size) + " bytes, over the limit of " +
                           std::to_string(kMaxFileBytes) + " bytes");

    // Binary mode keeps the byte count in line with file_size on platforms that would otherwise
    // translate line ends.
    std::ifstream file(path, std::ios::binary);
    if (!file) return ScriptError("cannot read " + name);
    std::string text;
    try {
        text.resize(static_cast<size_t>(size));
        // A short read sets the fail and eof flags but not bad, so a file that has shrunk still
        // goes on with the bytes counted by gcount; only a real read error ends in the bad()
        // check.
        file.read(text.data(), static_cast<std::streamsize>(size));
        // A file that changed since: what was read, and no more than the limit.
        text.resize(static_cast<size_t>(file.gcount()));
        if (file.bad()) return ScriptError("cannot read " + name);
    } catch (const std::bad_alloc&) {
        return ScriptError("out of memory while reading " + name);
    }
    Result<InputScript> script = Parse(text, inputNames);
    if (!script) return ScriptError(ShortName(path, kShortPathLength) + ": " + script.GetError().message);
    return script;
}

// ---- Playing ----------------------------------------------------------------------------------

void Input::PlayScript(InputScript script) {
    Impl& impl = *impl_;
    // Lifts the pointers and fingers the previous script still holds, so the new one does not
    // start with touches it never made. This needs the old tasks and finger records, which it also
    // empties.
    impl.ReleaseScriptHolds();
    impl.script = std::move(script);
    impl.nextAction = 0;
    impl.scriptPlaying = true;
}

// The text is parsed in full before PlayScript is called, so on an error the script already
// playing goes on undisturbed.
Status Input::PlayScriptText(std::string_view text) {
    Result<InputScript> script = InputScript::Parse(text, Names());
    if (!script) return script.GetError();
    PlayScript(std::move(script).Get());
    return {};
}

// As with text, a file that cannot be read or parsed leaves the current script in place.
Status Input::PlayScriptFile(const std::string& path) {
    Result<InputScript> script = InputScript::Load(path, Names());
    if (!script) return script.GetError();
    PlayScript(std::move(script).Get());
    return {};
}

// True as well when no script was ever started. Having begun the last action is not enough: a
// final tap still has its release waiting in tasks, so the script finishes one step later.
bool Input::ScriptFinished() const {
    return !impl_->scriptPlaying ||
           (impl_->nextAction >= impl_->script.actions.size() && impl_->tasks.empty());
}

// The span looks into the stored script, so it must not be kept across a PlayScript call, which
// replaces that vector. It starts at the first action not yet begun; actions whose tasks are still
// running are not in it.
std::span<const InputAction> Input::UnplayedScriptActions() const {
    if (!impl_->scriptPlaying) return {};
    const std::vector<InputAction>& actions = impl_->script.actions;
    return std::span<const InputAction>(actions).subspan(std::min(impl_->nextAction, actions.size()));
}

// An empty function is allowed and turns screenshot actions into a log line.
void Input::SetScreenshotHandler(std::function<void(const std::string&)> handler) {
    impl_->screenshot = std::move(handler);
}

void Input::Impl::ReleaseScriptHolds() {
    for (const ScriptTask& task : tasks) {
        if (const auto* tap = std::get_if<PointerRelease>(&task))
            ApplyPointer(PointerEvent::Phase::Up, tap->pointerId, tap->position);
        else if (const auto* drag = std::get_if<PointerDrag>(&task))
            ApplyPointer(PointerEvent::Phase::Up, drag->pointerId, drag->start);
    }
    tasks.clear();
    // FindTouch gives null for a touch that has already ended, so a finger lifted by other means
    // does not get a second Up.
    for (int finger : scriptFingers)
        if (const Touch* t = FindTouch(finger)) ApplyPointer(PointerEvent::Phase::Up, finger, t->position);
    scriptFingers.clear();
    const Vector2 screen = Display::SizeOf(input.world_);
    // Fingers that went down through the SDL queue are lifted through it too, so that the
    // translator also forgets their numbers. Passing the same point twice makes the movement zero.
    for (const auto& [finger, at] : queuedFingers)
        PushFingerEvent(2, finger, at, at, screen, input.windowSize);
    queuedFingers.clear();
}

// Gives the touch only while it is down: an entry in phase Ended may still be listed but counts as
// absent. The pointer leads into touches_, so use it before that container changes.
const Touch* Input::Impl::FindTouch(int pointerId) const {
    auto it = touchIndex.find(pointerId);
    if (it == touchIndex.end()) return nullptr;
    const Touch& t = input.touches_[it->second];
    return t.phase == Touch::Phase::Ended ? nullptr : &t;
}

void Input::Impl::StepScript(double now) {
    // Tasks started in earlier frames go first, then the actions whose time has come.
    std::vector<ScriptTask> running = std::move(tasks);
    tasks.clear();
    std::vector<ScriptTask> kept;
    for (ScriptTask& task : running)
        StepTask(task, now, kept);
    // Kept apart from the running tasks so that nothing started now is stepped now. The Down of a
    // tap and its Up therefore fall in different steps, and readers of the input see the press.
    std::vector<ScriptTask> started;
    // One layout serves every element lookup of this step: nothing the actions do reaches the UI
    // before the pointers are handed over at the end of the input phase.
    laidOutForScript = false;
    // A tiny tolerance so that "1.0" runs in the frame whose summed frame times land a hair below.
    while (nextAction < script.actions.size() && script.actions[nextAction].time <= now + 1e-6) {
        // After a long frame several actions can be due at once; they all run in this step, in
        // time order.
        StartAction(script.actions[nextAction], now, started);
        ++nextAction;
    }
    // Older tasks stay ahead of new ones, so the next step handles them in the order they began.
    tasks = std::move(kept);
    tasks.insert(tasks.end(), std::make_move_iterator(started.begin()),
                 std::make_move_iterator(started.end()));
}

// Carries one task a step further. A task lives on only if it is put into `kept`: the three
// release kinds act once and vanish, while a drag returns until its pointer has been lifted.
void Input::Impl::StepTask(ScriptTask& task, double now, std::vector<ScriptTask>& kept) {
    if (auto* tap = std::get_if<PointerRelease>(&task)) {
        ApplyPointer(PointerEvent::Phase::Up, tap->pointerId, tap->position);
    } else if (auto* button = std::get_if<ButtonRelease>(&task)) {
        Apply(ButtonEvent{.name = std::move(button->name), .down = false});
    } else if (auto* key = std::get_if<KeyRelease>(&task)) {
        Apply(KeyEvent{.key = key->key, .down = false});
    } else if (auto* drag = std::get_if<PointerDrag>(&task)) {
        // Up in the frame after the pointer arrived; until then along the line, by elapsed time.
        if (drag->arrived) {
            ApplyPointer(PointerEvent::Phase::Up, drag->pointerId, drag->start + drag->delta);
            return;
        }
        // The position is worked out from the start point each time, so uneven frames add no
        // drift. With start time 2.0, duration 0.5 and now 2.2, f is 0.4, and a delta of (100, 0)
        // puts the pointer 40 to the right. Zero duration skips the division and goes straight to
        // 1.
        const float f = drag->duration > 0
                            ? Mathf::Clamp01(static_cast<float>((now - drag->startTime) / drag->duration))
                            : 1.0f;
        ApplyPointer(PointerEvent::Phase::Move, drag->pointerId, drag->start + drag->delta * f);
        // The Up waits for the next step, so the pointer is seen at its end point before it is
        // lifted. Even a drag of zero seconds takes three steps: Down, Move, Up.
        if (f >= 1) drag->arrived = true;
        // Must come last, because `drag` points into the task being moved away.
        kept.push_back(std::move(task));
    }
}

// Runs one action now and leaves any later half, such as a release, in `started`. An action that
// cannot be carried out is logged with its script line and skipped; the script goes on.
void Input::Impl::StartAction(const InputAction& a, double now, std::vector<ScriptTask>& started) {
    const std::string where = "input script line " + std::to_string(a.line) + ": ";
    switch (a.kind) {
        case InputAction::Kind::Tap:
        case InputAction::Kind::Drag: {
            if (!laidOutForScript) ui.Layout();
            laidOutForScript = true;
            ui::RectTransform* rect = ui.FindElement(a.name, false);
            if (!rect) {
                Log::Error(where + "no active UI element named '" + ShortName(a.name) + "'");
                return;
            }
            // Read once: the release, or the line of the drag, stays tied to this point even if
            // the element moves afterwards.
            const Vector2 centre = rect->ScreenRect().Center();
            // A fresh id for each tap or drag lets several overlap without sharing a pointer.
            const int id = nextPointerId++;
            ApplyPointer(PointerEvent::Phase::Down, id, centre);
            if (a.kind == InputAction::Kind::Tap)
                started.emplace_back(PointerRelease{.pointerId = id, .position = centre});
            else
                started.emplace_back(PointerDrag{.pointerId = id,
                                                 .start = centre,
                                                 .delta = a.delta,
                                                 .startTime = now,
                                                 .duration = a.duration,
                                                 .arrived = false});
            break;
        }
        case InputAction::Kind::Axis:
            Apply(AxisEvent{.name = a.name, .value = a.value});
            break;
        case InputAction::Kind::Press:
        case InputAction::Kind::Release:
        case InputAction::Kind::TapButton: {
            // A button tap counts as a press here; its release is queued below for the next step.
            const bool down = a.kind != InputAction::Kind::Release;
            const bool tap = a.kind == InputAction::Kind::TapButton;
            if (a.isKey) {
                // The parser sets isKey only for names KeyFromName knows, so the fallback to None
                // matters just for scripts built in code and given to PlayScript.
                const KeyCode key = KeyFromName(a.name).value_or(KeyCode::None);
                Apply(KeyEvent{.key = key, .down = down});
                if (tap) started.emplace_back(KeyRelease{.key = key});
            } else {
                Apply(ButtonEvent{.name = a.name, .down = down});
                if (tap) started.emplace_back(ButtonRelease{.name = a.name});
            }
            break;
        }
        case InputAction::Kind::Screenshot:
            if (screenshot)
                screenshot(a.name);
            else
                Log::Info(where + "screenshot " + ShortName(a.name) + " skipped (no window)");
            break;
        case InputAction::Kind::AppEvent:
            if (scriptViaQueue)
                PushAppEvent(a.name);
            else if (std::optional<AppEvent> event = AppEventFromName(a.name))
                AppLifecycle::Of(input.world_).Raise(*event);
            break;
        case InputAction::Kind::FingerDown:
        case InputAction::Kind::FingerMove:
        case InputAction::Kind::FingerUp:
            if (scriptViaQueue) {
                QueueFinger(a, where);
                break;
            }
            StartFinger(a, where);
            break;
    }
}

// Queued events reach the touches only when they are handled later, so FindTouch cannot tell here
// what is down. queuedFingers fills that gap: it holds each finger that is down, with the last
// position sent.
void Input::Impl::QueueFinger(const InputAction& a, const std::string& where) {
    const Vector2 screen = Display::SizeOf(input.world_);
    auto it = queuedFingers.find(a.finger);
    if (a.kind == InputAction::Kind::FingerDown) {
        // A second Down without an Up lifts the finger first, so that the translator starts a new
        // touch instead of meeting a finger it already knows.
        if (it != queuedFingers.end())
            PushFingerEvent(2, a.finger, it->second, it->second, screen, input.windowSize);
        PushFingerEvent(0, a.finger, a.position, a.position, screen, input.windowSize);
        queuedFingers[a.finger] = a.position;
        return;
    }
    if (it == queuedFingers.end()) {
        Log::Error(where + "finger " + std::to_string(a.finger) + " is not down");
        return;
    }
    if (a.kind == InputAction::Kind::FingerMove) {
        // The old position supplies the movement, so the event is pushed before the record is
        // updated. Going from (100, 50) to (130, 50) reports 30 pixels to the right, as a share of
        // the width.
        PushFingerEvent(1, a.finger, a.position, it->second, screen, input.windowSize);
        it->second = a.position;
    } else {
        // finger-up has no coordinates in a script, so the finger leaves where it last was; the
        // record is erased only after being read.
        PushFingerEvent(2, a.finger, it->second, it->second, screen, input.windowSize);
        queuedFingers.erase(it);
    }
}

// The direct way: the finger number from the script serves as the pointer id itself, and the
// current touches show whether it is down.
void Input::Impl::StartFinger(const InputAction& a, const std::string& where) {
    switch (a.kind) {
        case InputAction::Kind::FingerDown:
            if (const Touch* t = FindTouch(a.finger))
                ApplyPointer(PointerEvent::Phase::Up, a.finger, t->position);
            ApplyPointer(PointerEvent::Phase::Down, a.finger, a.position);
            // Remembered so that ReleaseScriptHolds can lift the finger if another script takes
            // over before its finger-up.
            scriptFingers.insert(a.finger);
            break;
        case InputAction::Kind::FingerMove:
        case InputAction::Kind::FingerUp: {
            const Touch* t = FindTouch(a.finger);
            if (!t) {
                Log::Error(where + "finger " + std::to_string(a.finger) + " is not down");
                return;
            }
            if (a.kind == InputAction::Kind::FingerMove) {
                ApplyPointer(PointerEvent::Phase::Move, a.finger, a.position);
            } else {
                ApplyPointer(PointerEvent::Phase::Up, a.finger, t->position);
                scriptFingers.erase(a.finger);
            }
            break;
        }
        default:
            break;
    }
}

// Affects finger actions and app events only; taps, drags, axes, buttons and keys are applied
// directly either way. The two ways keep separate finger records, so a finger put down directly
// counts as not down for QueueFinger after a switch.
void Input::RouteScriptThroughEventQueue(bool on) {
    impl_->scriptViaQueue = on;
}

}  // namespace ironpaw
