#pragma once
/// Engine settings the game changes at run time (the settings screen): the graphics quality preset,
/// the shadows switch and the master audio volume. The renderer and the audio device read them
/// every frame, so a change shows in the next frame.

namespace ironpaw {

struct EngineSettings {
    /// Graphics quality preset 0 (fastest) to 2 (best).
    int qualityLevel = 2;
    /// All shadows on, or none.
    bool shadows = true;
    /// Master audio volume 0..1.
    float masterVolume = 1.0f;
};

}  // namespace ironpaw
