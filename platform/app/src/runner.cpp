#include "app/runner.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>

#include "app/application.h"
#include "frame_stats.h"
#include "prefs/preference_store.h"
#include "runtime/runtime.h"

namespace ironpaw {

namespace {

// Limits of the numeric options. Outside them a run would be meaningless or never end (a frame
// time of 1e-30 s never reaches a stop condition, one of 1e300 s is no time at all to a float).
constexpr long long kMaxFrames = 1'000'000'000;
constexpr double kMaxSeconds = 10'000'000;  // about four months of simulated time
constexpr double kMinFrameTime = 0.0001;
constexpr double kMaxFrameTime = 1.0;
constexpr long long kMaxScene = 9999;

// A whole decimal number, nothing else around it: an optional minus sign, digits, no fraction and
// no exponent. False as well when it does not fit 64 bits (out of every range below).
bool ParseWhole(const std::string& text, unsigned long long& magnitude, bool& negative) {
    size_t i = 0;
    negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    if (i >= text.size()) return false;
    magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        unsigned digit = static_cast<unsigned>(c - '0');
        if (magnitude > (std::numeric_limits<unsigned long long>::max() - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    return true;
}

bool ParseReal(const std::string& text, double& out) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    // ERANGE: too large (inf) or too small; both are out of every range below.
    return end && *end == '\0' && std::isfinite(out) && errno != ERANGE;
}

std::string Shown(const std::string& value) {
    return value.size() > 40 ? value.substr(0, 40) + "..." : value;
}

std::string Real(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

std::string RunUsage() {
    return "usage: ironpaw [--headless] [--frames N | --seconds S] [--seed S] [--data-dir DIR]\n"
           "               [--scene INDEX] [--input FILE] [--screenshot PATH] [--assets DIR]\n"
           "               [--frame-time S] [--allow-errors] [--stats] [--gles] [--window-size WxH]\n";
}

std::optional<RunOptions> ParseRunOptions(const std::vector<std::string>& args, std::string& error) {
    RunOptions o;
    if (const char* gles = std::getenv("IRONPAW_GLES"); gles && std::string(gles) == "1") o.gles = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // A whole-number option within [0, maximum].
        auto whole = [&](unsigned long long maximum, unsigned long long& out) {
            std::string v;
            if (!value(v)) return false;
            bool negative = false;
            if (!ParseWhole(v, out, negative) || negative || out > maximum) {
                error = a + " needs a whole number from 0 to " + std::to_string(maximum) + ", not '" +
                        Shown(v) + "'";
                return false;
            }
            return true;
        };
        // A real-number option within [minimum, maximum].
        auto real = [&](double minimum, double maximum, double& out) {
            std::string v;
            if (!value(v)) return false;
            if (!ParseReal(v, out) || out < minimum || out > maximum) {
                error = a + " needs a number from " + Real(minimum) + " to " + Real(maximum) + ", not '" +
                        Shown(v) + "'";
                return false;
            }
            return true;
        };
        unsigned long long n = 0;
        double x = 0;
        bool ok = true;
        if (a == "--headless")
            o.headless = true;
        else if (a == "--allow-errors")
            o.allowErrors = true;
        else if (a == "--stats")
            o.stats = true;
        else if (a == "--gles")
            o.gles = true;
        else if (a == "--window-size") {
            std::string v;
            ok = value(v);
            const size_t by = v.find('x');
            unsigned long long w = 0, h = 0;
            bool neg = false;
            if (ok &&
                (by == std::string::npos || !ParseWhole(v.substr(0, by), w, neg) || neg ||
                 !ParseWhole(v.substr(by + 1), h, neg) || neg || w < 64 || h < 64 || w > 8192 || h > 8192)) {
                error = "--window-size needs WIDTHxHEIGHT, each a whole number from 64 to 8192, not '" +
                        Shown(v) + "'";
                ok = false;
            }
            if (ok) {
                o.windowWidth = static_cast<int>(w);
                o.windowHeight = static_cast<int>(h);
            }
        } else if (a == "--frames")
            ok = whole(kMaxFrames, n) && (o.frames = static_cast<long>(n), true);
        else if (a == "--seconds")
            ok = real(0, kMaxSeconds, x) && (o.seconds = x, true);
        else if (a == "--seed")
            ok = whole(std::numeric_limits<uint64_t>::max(), n) && (o.seed = n, true);
        else if (a == "--scene")
            ok = whole(kMaxScene, n) && (o.scene = static_cast<int>(n), true);
        else if (a == "--frame-time")
            ok = real(kMinFrameTime, kMaxFrameTime, x) &&
                 (o.frameTime = static_cast<float>(x), o.fixedFrameTime = true, true);
        else if (a == "--data-dir")
            ok = value(o.dataDir);
        else if (a == "--input")
            ok = value(o.inputScript);
        else if (a == "--screenshot")
            ok = value(o.screenshot);
        else if (a == "--assets")
            ok = value(o.assets);
        else {
            error = "unknown option " + Shown(a);
            ok = false;
        }
        if (!ok) return std::nullopt;
    }
    return o;
}

std::string RunSummary::LastLine() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "frames=%ld seconds=%.3f errors=%d warnings=%d", frames, seconds, errors,
                  warnings);
    return buf;
}

RunSummary RunGame(const RunOptions& options, Frontend frontend) {
    auto wallStart = std::chrono::steady_clock::now();
    // Counted from here: an error while setting up the data folder belongs to the run.
    Log::ResetCounts();
    Random::InitState(options.seed);
    Application::ResetQuit();
    Application::SetHeadless(options.headless);
    if (!options.dataDir.empty()) Application::SetDataFolder(options.dataDir);
    // The window keeps its CPU times for the on-screen figures; headless, only `--stats` asks.
    detail::FrameStatsCollector frameStats(options.stats || !options.headless);

    RunSummary summary;
    // The store outlives the world: components write progress while the world tears down.
    PreferenceStore store(std::filesystem::path(Application::ConfigPath()) / "prefs.db");
    store.MakeCurrent();
    int backgroundListener = Application::AddBackgroundListener([&store] { store.Save(); });
    {
        World world;
        world.SetAssetRoot(options.assets);
        // A phone may kill the app at any moment: write at every scene change.
        world.Scenes().AddSceneUnloadingListener([&store](Scene&) { store.Save(); });
        // ... and before it leaves the screen, runs short of memory or is ended.
        AppLifecycle::Of(world).AddListener([](AppEvent event) {
            if (event != AppEvent::DidEnterForeground) Application::NotifyBackground();
            if (event == AppEvent::Terminating) Application::Quit();
        });
        // A seeded headless run with a script must replay exactly, whatever the machine's speed.
        const bool fixedSteps = options.headless || options.fixedFrameTime;
        world.Scenes().waitForParse = fixedSteps;
        if (frontend.setUp) frontend.setUp(world, options);
        if (!world.Scenes().LoadScene(options.scene))
            Log::Error("Cannot load the start scene " + std::to_string(options.scene));

        while (!Application::IsQuitRequested()) {
            if (options.frames > 0 && world.Time().frameCount >= options.frames) break;
            if (options.seconds > 0 && world.Time().unscaledTime >= options.seconds - 1e-9) break;
            // The frame limiter sleeps in frameTime(), before the frame is timed.
            float dt = (!fixedSteps && frontend.frameTime) ? frontend.frameTime() : options.frameTime;
            frameStats.BeginFrame();
            if (frontend.beginFrame && !frontend.beginFrame(world)) break;
            world.Tick(dt);
            if (frontend.endFrame) frontend.endFrame(world);
            // Marks the moment the first frame is out (shown, in a window) for start-up timings.
            if (options.stats && world.Time().frameCount == 1)
                Log::Info("stats: first frame out " +
                          std::to_string(std::chrono::duration<double, std::milli>(
                                             std::chrono::steady_clock::now() - wallStart)
                                             .count()) +
                          " ms into the run");
            frameStats.EndFrame(frontend.frameCounts ? frontend.frameCounts(world) : FrameCounts{});
            if (frontend.recentStats) frontend.recentStats(world, frameStats.Recent());
            if (options.headless && options.frames == 0 && options.seconds == 0 && !frontend.beginFrame) {
                // A headless run needs a stop condition; without one it runs one simulated minute.
                if (world.Time().unscaledTime >= 60.0) break;
            }
        }
        Application::NotifyBackground();  // the store writes itself before the world goes
        if (frontend.tearDown) frontend.tearDown(world);
        summary.frames = world.Time().frameCount;
        summary.seconds = world.Time().unscaledTime;
        for (size_t i = 0; i < world.SceneCount(); ++i)
            summary.loadedScenes.push_back(world.SceneAt(i).Name());
    }
    store.Save();
    Application::RemoveBackgroundListener(backgroundListener);
    PreferenceStore::ClearCurrent();
    summary.stats = frameStats.Summary();
    summary.errors = Log::ErrorCount();
    summary.warnings = Log::WarningCount();
    summary.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return summary;
}

}  // namespace ironpaw
