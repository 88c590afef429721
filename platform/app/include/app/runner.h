#pragma once
/// The main loop driver shared by the game executable: options, the world, the frame loop, and the
/// summary a run prints.
///
/// `ironpaw [--headless] [--frames N | --seconds S] [--seed S] [--data-dir DIR] [--scene INDEX]
///          [--input FILE] [--screenshot PATH] [--assets DIR] [--frame-time S] [--stats] [--gles]
///          [--window-size WxH]`
///
/// Numbers are checked before use, and a value out of its range is refused:
/// `--frames` a whole number 0 to 10^9, `--seed` a whole number 0 to 2^64-1, `--scene` a whole
/// number 0 to 9999, `--seconds` 0 to 10^7, `--frame-time` 0.0001 to 1 (seconds).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ironpaw {

class World;

struct RunOptions {
    bool headless = false;
    /// Stop after this many frames / simulated seconds (0: run until quit).
    long frames = 0;
    double seconds = 0;
    uint64_t seed = 1;
    std::string dataDir;
    int scene = 0;
    std::string inputScript;
    std::string screenshot;
    std::string assets = "assets";
    /// Fixed frame time of headless runs (seconds).
    float frameTime = 1.0f / 60.0f;
    /// Set by `--frame-time`: a window run then also advances by `frameTime` each frame and waits for
    /// scene parses, so a scripted window run shows the same frames however busy the machine is.
    bool fixedFrameTime = false;
    /// Exit 0 even when errors were logged.
    bool allowErrors = false;
    /// Print frame statistics (CPU time per frame, draw calls, triangles, peak memory) in the summary.
    bool stats = false;
    /// Render through an OpenGL ES 3.0 context (the phone's graphics) instead of desktop OpenGL 3.3
    /// core. Set by `--gles`, or by the environment variable `IRONPAW_GLES=1`.
    bool gles = false;
    /// Window runs: the window's size in pixels (`--window-size 720x1280`; each 64 to 8192). A
    /// portrait window shows the game letterboxed.
    int windowWidth = 1280;
    int windowHeight = 720;
};

/// Parses command-line arguments; on a mistake returns nothing and sets `error`.
std::optional<RunOptions> ParseRunOptions(const std::vector<std::string>& args, std::string& error);
std::string RunUsage();

/// Per-frame figures: CPU time of the main thread per frame (the frame loop, rendering and
/// presenting; a frame limiter's sleep is not CPU time), the renderer's draw calls and triangles,
/// and the process's peak resident memory.
struct FrameStats {
    int64_t frames = 0;
    /// Median, 99th percentile (nearest rank) and maximum, in milliseconds.
    double cpuMedianMs = 0, cpuP99Ms = 0, cpuMaxMs = 0;
    double drawCallsMean = 0;
    int drawCallsMax = 0;
    double trianglesMean = 0;
    int64_t trianglesMax = 0;
    double peakMemoryMiB = 0;
    /// `stats: frames=N cpu_ms median=.. p99=.. max=.. draw_calls mean=.. max=.. triangles mean=..
    /// max=.. peak_memory_mib=..`
    std::string Line() const;
};

/// The renderer's counts of one frame, handed to the runner by the executable.
struct FrameCounts {
    int drawCalls = 0;
    int64_t triangles = 0;
};

/// What a run did.
struct RunSummary {
    long frames = 0;
    double seconds = 0;
    int errors = 0;
    int warnings = 0;
    double wallSeconds = 0;
    std::vector<std::string> loadedScenes;
    /// Every frame of the run (`--stats` prints `stats.Line()`).
    FrameStats stats;
    /// `frames=N seconds=S errors=E warnings=W`
    std::string LastLine() const;
};

/// Hooks the executable uses to bring in the window, renderer, input and so on. Every hook is
/// optional: with none, a run is headless.
struct Frontend {
    /// Called once after the world exists and before the first scene loads.
    std::function<void(World&, const RunOptions&)> setUp;
    /// Called at the start of each frame; returns false to stop (window closed).
    std::function<bool(World&)> beginFrame;
    /// Called after each frame (present, screenshots).
    std::function<void(World&)> endFrame;
    /// Measured real frame time for windowed runs; headless runs use the fixed frame time.
    std::function<float()> frameTime;
    std::function<void(World&)> tearDown;
    /// The renderer's counts of the frame just ended (for the frame statistics).
    std::function<FrameCounts(World&)> frameCounts;
    /// Called after each frame with the figures of the last frames (an on-screen display).
    std::function<void(World&, const FrameStats&)> recentStats;
};

/// Runs the game: seeds the random generator, sets the data folder, makes the world, loads the
/// start scene, runs frames until a stop condition, and returns the summary.
RunSummary RunGame(const RunOptions& options, Frontend frontend = {});

}  // namespace ironpaw
