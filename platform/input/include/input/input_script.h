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
///
/// Actions run in the first frame whose real time has reached theirs, in file order for equal
/// times, through the same paths as real input (pointers reach the UI like touches, ids from 100).
/// Parsing checks everything up front: an unknown action, a malformed or negative number, a
/// missing or extra argument, or an unknown input or key name is an error naming its line. An
/// element name is looked up when its action runs; an unknown one logs an error with the line.

#include <string>
#include <string_view>
#include <vector>

#include "runtime/math.h"

namespace ironpaw {

struct InputAction {
    enum class Kind { Tap, Drag, Axis, Press, Release, TapButton, Screenshot };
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
};

struct InputScript {
    /// In the order they run (by time, file order for equal times).
    std::vector<InputAction> actions;

    /// Parses `text`. Button and axis names must be in `inputNames` (or be key names for the
    /// button actions). On failure returns false with `error` = "line N: reason".
    static bool Parse(std::string_view text, const std::vector<std::string>& inputNames, InputScript& out,
                      std::string& error);
    /// Reads and parses a file; a file that cannot be read is an error naming it.
    static bool Load(const std::string& path, const std::vector<std::string>& inputNames, InputScript& out,
                     std::string& error);
};

}  // namespace ironpaw
