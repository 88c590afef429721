#pragma once
/// The size of the screen a world draws to, kept in one place.
///
/// The app sets it once per frame from the window's drawable size, before it hands the frame's
/// window events to input; a world without a window keeps 1280 x 720. Every module reads it from
/// here: the camera (aspect and screen points), the UI (canvas scale, layout), input (finger
/// positions, the flip to y up) and, through the app, the renderer.
///
/// Main thread only.

#include <cstdint>

#include "runtime/math.h"
#include "runtime/world.h"

namespace ironpaw {

class Display final : public WorldSystem {
public:
    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 720;

    explicit Display(World&) {}

    /// The display of `world`, made on first use.
    static Display& Of(World& world) { return world.GetSystem<Display>(); }
    /// The size of `world`'s display in pixels; the default size when none was made.
    static Vector2 SizeOf(const World& world);

    int Width() const { return width_; }
    int Height() const { return height_; }
    /// Width and height in pixels.
    Vector2 Size() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }
    /// Sets the size in pixels. [Limit: both > 0; other values are refused with a warning, and
    /// false is returned]
    bool SetSize(int width, int height);
    /// Changes whenever the size does, so that readers can tell a new size from the one they
    /// last laid out for.
    uint64_t Version() const { return version_; }

private:
    int width_ = kDefaultWidth;
    int height_ = kDefaultHeight;
    uint64_t version_ = 1;
};

}  // namespace ironpaw
