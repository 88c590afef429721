#pragma once
/// Scripted input for headless and recorded runs (`ironpaw --input FILE`).
///
/// ## Format
/// A text file, one timed action per line; the time is in seconds of real time since start-up;
/// `#` starts a comment; blank lines are skipped; names with spaces go in double quotes.
/// ```
/// 0.5  tap Play            # pointer down and up on the active UI element named Play
/// 1.0  axis Vertical 1     # hold an axis value until changed
/// 1.2  press Jump          # button down; "release Jump" lets it go
/// 1.4  tap-button Jump     # down, and up a frame later
/// 2.0  drag CameraPad 120 -40 0.5   # drag across a named element by (dx, dy) pixels over 0.5 s
/// 9.0  screenshot menu.png # window runs only: the app saves the picture
/// 3.0  finger-down 0 200 150        # finger 0 touches the screen at (200, 150) pixels
/// 3.2  finger-move 0 260 150        # ... slides right
/// 3.4  finger-up 0                  # ... and lifts where it is
/// 5.0  app-event will-enter-background   # the system sends the app to the background
/// ```
/// - `tap NAME`: a pointer goes down on the centre of the first active UI element whose object is
///   named NAME (else whose text is NAME) and comes up there in the next frame.
/// - `drag NAME DX DY SECONDS`: a pointer goes down on the element's centre, moves in a straight
///   line by DX pixels right and DY pixels up (screen pixels, y up) reaching the end after SECONDS,
///   and comes up there in the frame after.
/// - `axis NAME VALUE`: holds VALUE on the named input (0 lets it go).
/// - `press NAME`, `release NAME`, `tap-button NAME`: a named input held as a button, or a key
///   (`press Escape`) when no named input has that name.
/// - `screenshot FILE`: reported to the app's screenshot handler.
/// - `finger-down ID X Y`, `finger-move ID X Y`, `finger-up ID`: a finger (ID 0..99) touches,
///   moves to or lifts from the screen point (X, Y) in pixels (origin lower-left, y up). Fingers
///   reach the UI and the touch controls as real ones do, with ID as their pointer id, so that
///   several can be down at once (a stick held while another finger taps a button). A finger that
///   goes down again is lifted first; moving or lifting one that is not down logs an error.
///   In a window run (see `Input::RouteScriptThroughEventQueue`) they are SDL finger events put
///   on the window's event queue, and so take the very path a phone's touches take, a frame later.
/// - `app-event NAME`: the system's lifecycle event NAME (`will-enter-background`,
///   `did-enter-foreground`, `low-memory`, `terminating`), on the window's event queue in a window
///   run, else handed straight to the world's `AppLifecycle`.
///
/// Actions run in the first frame whose real time has reached theirs, in file order for equal
/// times, through the same paths as real input (pointers reach the UI like touches, ids from 100).
/// Parsing checks everything up front: an unknown action, a malformed or negative number, a
/// missing or extra argument, or an unknown input or key name is an error naming its line. An
/// element name is looked up when its action runs; an unknown one logs an error with the line.
/// Names and words echoed in messages are cut to 64 characters. Actions still waiting when the run
/// ends are reported by the app (see `Input::UnplayedScriptActions`).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/math.h"
#include "runtime/result.h"

namespace ironpaw {

struct InputAction {
    enum class Kind {
        Tap,
        Drag,
        Axis,
        Press,
        Release,
        TapButton,
        Screenshot,
        FingerDown,
        FingerMove,
        FingerUp,
        AppEvent
    };
    Kind kind = Kind::Tap;
    /// Seconds of real time since start-up.
    double time = 0;
    /// 1-based line in the script.
    int line = 0;
    /// Element, input, key or file name.
    std::string name;
    /// The axis value.
    float value = 0;
    /// Drag movement in pixels (y up) and its length in seconds.
    Vector2 delta;
    float duration = 0;
    /// Press, release and tap-button act on a key instead of a named input.
    bool isKey = false;
    /// Finger actions: the finger (its pointer id) and where it is, screen pixels (y up).
    int finger = 0;
    Vector2 position;
};

struct InputScript {
    /// In the order they run (by time, file order for equal times).
    std::vector<InputAction> actions;

    /// The largest script file `Load` reads (4 MiB: far more than 100,000 actions).
    static constexpr std::size_t kMaxFileBytes = std::size_t{4} << 20;
    /// The highest finger id of the finger actions.
    static constexpr int kMaxFinger = 99;

    /// Parses `text`. Button and axis names must be in `inputNames` (or be key names for the
    /// button actions). On failure: an error "line N: reason".
    static Result<InputScript> Parse(std::string_view text, const std::vector<std::string>& inputNames);
    /// Reads and parses a file. On failure: an error naming the file, for a file that does not
    /// exist, cannot be read, is no regular file (a folder, a device), is larger than
    /// `kMaxFileBytes` (checked before reading), or does not parse ("FILE: line N: reason").
    static Result<InputScript> Load(const std::string& path, const std::vector<std::string>& inputNames);
};

}  // namespace ironpaw
