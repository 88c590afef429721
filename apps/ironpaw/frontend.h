#pragma once
// How the executable meets the player: headless (scripted input only) or a window.

#include "app/runner.h"

namespace ironpaw {
Frontend HeadlessFrontend();
/// Falls back to the headless frontend (with a warning) while no renderer is built in.
Frontend WindowFrontend();
}  // namespace ironpaw
