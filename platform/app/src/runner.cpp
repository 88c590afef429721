#include "app/runner.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "app/application.h"
#include "prefs/preference_store.h"
#include "runtime/runtime.h"

namespace ironpaw {

namespace {
bool ParseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && !text.empty() && std::isfinite(out);
}
}  // namespace

std::string RunUsage() {
    return "usage: ironpaw [--headless] [--frames N | --seconds S] [--seed S] [--data-dir DIR]\n"
           "               [--scene INDEX] [--input FILE] [--screenshot PATH] [--assets DIR]\n"
           "               [--frame-time S] [--allow-errors]\n";
}

std::optional<RunOptions> ParseRunOptions(const std::vector<std::string>& args, std::string& error) {
    RunOptions o;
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
        // A number option; `minimum` and `strict` bound it from below.
        auto number = [&](double& out, double minimum, bool strict) {
            std::string v;
            if (!value(v)) return false;
            if (!ParseNumber(v, out) || out < minimum || (strict && out == minimum)) {
                error = a + " needs a number " + (strict ? "above " : "of at least ") +
                        std::to_string(static_cast<long long>(minimum)) + ", not '" + v + "'";
                return false;
            }
            return true;
        };
        double n = 0;
        bool ok = true;
        if (a == "--headless")
            o.headless = true;
        else if (a == "--allow-errors")
            o.allowErrors = true;
        else if (a == "--frames")
            ok = number(n, 0, false) && (o.frames = static_cast<long>(n), true);
        else if (a == "--seconds")
            ok = number(n, 0, false) && (o.seconds = n, true);
        else if (a == "--seed")
            ok = number(n, 0, false) && (o.seed = static_cast<uint64_t>(n), true);
        else if (a == "--scene")
            ok = number(n, 0, false) && (o.scene = static_cast<int>(n), true);
        else if (a == "--frame-time")
            ok = number(n, 0, true) && (o.frameTime = static_cast<float>(n), true);
        else if (a == "--data-dir")
            ok = value(o.dataDir);
        else if (a == "--input")
            ok = value(o.inputScript);
        else if (a == "--screenshot")
            ok = value(o.screenshot);
        else if (a == "--assets")
            ok = value(o.assets);
        else {
            error = "unknown option " + a;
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
    Random::InitState(options.seed);
    Application::ResetQuit();
    Application::SetHeadless(options.headless);
    if (!options.dataDir.empty()) Application::SetDataFolder(options.dataDir);
    Log::ResetCounts();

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
        // A seeded headless run with a script must replay exactly, whatever the machine's speed.
        world.Scenes().waitForParse = options.headless;
        if (frontend.setUp) frontend.setUp(world, options);
        if (!world.Scenes().LoadScene(options.scene))
            Log::Error("Cannot load the start scene " + std::to_string(options.scene));

        while (!Application::IsQuitRequested()) {
            if (options.frames > 0 && world.Time().frameCount >= options.frames) break;
            if (options.seconds > 0 && world.Time().unscaledTime >= options.seconds - 1e-9) break;
            if (frontend.beginFrame && !frontend.beginFrame(world)) break;
            float dt = (!options.headless && frontend.frameTime) ? frontend.frameTime() : options.frameTime;
            world.Tick(dt);
            if (frontend.endFrame) frontend.endFrame(world);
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
    summary.errors = Log::ErrorCount();
    summary.warnings = Log::WarningCount();
    summary.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return summary;
}

}  // namespace ironpaw
