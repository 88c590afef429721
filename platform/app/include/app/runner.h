#pragma once
/// The main loop driver shared by the game executable: options, the world, the frame loop, and the
/// summary a run prints.
///
/// `ironpaw [--headless] [--frames N | --seconds S] [--seed S] [--data-dir DIR] [--scene INDEX]
///          [--input FILE] [--screenshot PATH] [--assets DIR] [--frame-time S]`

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
    /// Exit 0 even when errors were logged.
    bool allowErrors = false;
};

/// Parses command-line arguments; on a mistake returns nothing and sets `error`.
std::optional<RunOptions> ParseRunOptions(const std::vector<std::string>& args, std::string& error);
std::string RunUsage();

/// What a run did.
struct RunSummary {
    long frames = 0;
    double seconds = 0;
    int errors = 0;
    int warnings = 0;
    double wallSeconds = 0;
    std::vector<std::string> loadedScenes;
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
};

/// Runs the game: seeds the random generator, sets the data folder, makes the world, loads the
/// start scene, runs frames until a stop condition, and returns the summary.
RunSummary RunGame(const RunOptions& options, Frontend frontend = {});

}  // namespace ironpaw
