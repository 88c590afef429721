#pragma once
// A navigation bake that can run off the main thread. Its input is copied out of the scene on the
// main thread (the sources' world-space triangles and the surface's settings), so the worker never
// touches a scene object; the mesh it makes is handed back through the future.

#include <future>
#include <memory>
#include <string>

#include "navigation/nav_mesh.h"

namespace ironpaw::detail {

struct NavBakeInput {
    NavMeshGeometry geometry;
    NavMeshBuildSettings settings;
    /// Empty: bake without the cache.
    std::string cacheFolder;
};

struct NavBakeOutcome {
    /// nullptr when the bake failed (`error` says why).
    std::unique_ptr<NavMesh> mesh;
    std::string error;
    NavMeshBakeReport report;
};

/// Loads the mesh from the cache or bakes it; on whichever thread calls it.
NavBakeOutcome RunNavBake(const NavBakeInput& input);

/// Runs `RunNavBake` on a worker thread of its own at a lowered priority (on a phone it shares a
/// core with the main thread, and frames come first). The future's destructor waits for the worker.
std::future<NavBakeOutcome> StartNavBake(NavBakeInput input);

}  // namespace ironpaw::detail
