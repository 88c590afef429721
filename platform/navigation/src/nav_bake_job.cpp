// The bake run on a worker thread for surfaces that enter with a scene load.

#include "nav_bake_job.h"

#include <utility>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace ironpaw::detail {

NavBakeOutcome RunNavBake(const NavBakeInput& input) {
    NavBakeOutcome out;
    Result<std::unique_ptr<NavMesh>> baked =
        NavMesh::LoadOrBake(input.geometry, input.settings, input.cacheFolder, &out.report);
    if (baked)
        out.mesh = std::move(baked).Get();
    else
        out.error = baked.GetError().message;
    return out;
}

std::future<NavBakeOutcome> StartNavBake(NavBakeInput input) {
    return std::async(std::launch::async, [input = std::move(input)] {
#ifdef __linux__
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
#endif
        return RunNavBake(input);
    });
}

}  // namespace ironpaw::detail
