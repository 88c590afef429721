/*
 * Keeps a screen size with a version that rises when SetSize changes it, and offers a default size
 * for worlds without a Display.
 */
#include "runtime/display.h"

#include <string>

#include "runtime/log.h"

namespace ironpaw {

Vector2 Display::SizeOf(const World& world) {
    const Display* d = world.FindSystem<Display>();
    return d ? d->Size() : Vector2{static_cast<float>(kDefaultWidth), static_cast<float>(kDefaultHeight)};
}

bool Display::SetSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        Log::Warning("Screen size " + std::to_string(width) + "x" + std::to_string(height) +
                     " refused: both sides must be positive");
        return false;
    }
    // Setting the same size again succeeds but leaves the version alone.
    if (width == width_ && height == height_) return true;
    width_ = width;
    height_ = height;
    ++version_;
    return true;
}

}  // namespace ironpaw
