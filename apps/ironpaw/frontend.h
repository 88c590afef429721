#pragma once
// How the executable meets the player: headless (scripted input only) or a window.

#include "app/runner.h"

namespace ironpaw {
Frontend HeadlessFrontend();
/// A window with the GL renderer; a window that cannot open is an error (the run then ends).
Frontend WindowFrontend();
}  // namespace ironpaw
