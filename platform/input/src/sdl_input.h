#pragma once
// Turns SDL's window events into the input service's engine-neutral feeds. The only part of the
// input module that knows SDL.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "runtime/math.h"

union SDL_Event;

namespace ironpaw {
class Input;
}

namespace ironpaw::input_detail {

/// Puts a finger event on SDL's event queue, as a touch screen would: `finger` is its SDL finger
/// id, `position` screen pixels (y up) of a `screen`-sized display, `phase` 0 down, 1 motion, 2 up.
/// False (SDL's reason logged) when the queue refuses it.
/// `window`: the window's drawable size, in which the screen is centred (see `Input::windowSize`).
bool PushFingerEvent(int phase, int finger, Vector2 position, Vector2 previous, Vector2 screen,
                     Vector2 window);
/// Puts the SDL event of a lifecycle event ("will-enter-background", ...) on the queue; false for
/// an unknown name or a refused event.
bool PushAppEvent(const std::string& name);

class SdlTranslator {
public:
    SdlTranslator();
    ~SdlTranslator();
    SdlTranslator(const SdlTranslator&) = delete;
    SdlTranslator& operator=(const SdlTranslator&) = delete;

    /// Feeds `input` what `event` means. `screen` is the display size in pixels, centred in the
    /// window's drawable of `window` pixels (fingers come in fractions of the window, and y is
    /// flipped to point up); window coordinates times `pixelsPerPoint` give pixels.
    void Translate(const SDL_Event& event, Input& input, Vector2 screen, Vector2 window,
                   float pixelsPerPoint);

private:
    /// Game controllers opened as they were plugged in.
    struct Controllers;
    std::unique_ptr<Controllers> controllers_;
    /// SDL's finger ids to our finger numbers (0, 1, ... in the order fingers went down).
    std::map<int64_t, int> fingers_;
};

}  // namespace ironpaw::input_detail
