// The game executable: a window when a display exists, otherwise (or with --headless) a run
// without window or GPU that prints a summary.

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/runner.h"
#include "audio/audio.h"
#include "frontend.h"
#include "stats_overlay.h"

namespace {

// The C allocator's default raises its mmap threshold to the size of each large block freed (up
// to 32 MiB), after which blocks of that size come from the heap, and it keeps up to twice that
// free at the heap's top. A level load frees large buffers (files read, decoded pictures and
// sounds, the driver's shader binaries) on the loader thread and the main one in an order that
// varies, so the heap kept after a load varied from run to run by up to 8 MiB of free memory.
// Fixed thresholds end that: blocks of 256 KiB and more are mapped on their own and returned when
// freed, and free memory at the heap's top beyond 1 MiB is returned. Per-frame buffers are far
// smaller, so no frame pays for a mapping.
void SetAllocatorThresholds() {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

// Without `--assets` the game reads `assets` in the working folder. Started from anywhere else
// (a desktop launcher, another shell folder), it finds the asset folder beside its executable
// instead: in the build tree that is two folders up from `build/bin`.
std::string DefaultAssetFolder(const std::string& given) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(fs::path(given) / "build.yaml", ec)) return given;
    fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (int up = 0; !ec && up < 3 && !dir.empty(); ++up, dir = dir.parent_path()) {
        if (fs::exists(dir / "assets" / "build.yaml", ec)) return (dir / "assets").string();
    }
    return given;
}

bool AssetsGiven(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a == "--assets") return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    SetAllocatorThresholds();
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(ironpaw::RunUsage().c_str(), stdout);
            return 0;
        }
    }
    std::string error;
    auto options = ironpaw::ParseRunOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "ironpaw: %s\n%s", error.c_str(), ironpaw::RunUsage().c_str());
        return 2;
    }
    if (!AssetsGiven(args)) options->assets = DefaultAssetFolder(options->assets);
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!options->headless && !(display && *display) && !(wayland && *wayland)) {
        std::puts(
            "No display found: running headless (no window, fixed frame time; 5 simulated seconds unless "
            "told otherwise).");
        options->headless = true;
        if (options->frames == 0 && options->seconds == 0) options->seconds = 5;
    }
    // A headless run makes no sound: it neither opens nor probes an audio device.
    if (options->headless) ironpaw::AudioSystem::SetDeviceChoice(ironpaw::AudioDeviceChoice::Silent);
    ironpaw::Frontend frontend = options->headless ? ironpaw::HeadlessFrontend() : ironpaw::WindowFrontend();
    frontend.frameCounts = ironpaw::RenderCounts;
    if (!options->headless) ironpaw::AddStatsOverlay(frontend);
    ironpaw::RunSummary summary = ironpaw::RunGame(*options, frontend);
    std::printf("ironpaw %s run\n", options->headless ? "headless" : "window");
    std::printf("scenes: ");
    for (size_t i = 0; i < summary.loadedScenes.size(); ++i)
        std::printf("%s%s", i ? ", " : "", summary.loadedScenes[i].c_str());
    std::printf("\nwall time: %.3f s (%.1f simulated seconds per wall second)\n", summary.wallSeconds,
                summary.wallSeconds > 0 ? summary.seconds / summary.wallSeconds : 0.0);
    if (options->stats) std::printf("%s\n", summary.stats.Line().c_str());
    std::printf("%s\n", summary.LastLine().c_str());
    return (summary.errors > 0 && !options->allowErrors) ? 1 : 0;
}
