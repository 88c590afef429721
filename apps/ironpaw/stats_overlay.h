#pragma once
// The frame statistics on screen in a window run: F3 shows and hides them.

#include "app/runner.h"

namespace ironpaw {

/// Adds the overlay to a window frontend: made hidden when the run sets up, toggled by F3, and
/// refreshed from the runner's figures of the last frames while shown.
void AddStatsOverlay(Frontend& frontend);

/// The renderer's counts of the frame just drawn.
FrameCounts RenderCounts(World& world);

}  // namespace ironpaw
