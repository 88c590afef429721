// Level load from the tap to the first playable frame, with the real content: the menu is up, the
// player taps a level, and the game loads its scene asynchronously while frames keep coming at 60
// per second (each frame sleeps out its 16.7 ms, as on a phone). Prints, for each scene asked for:
//
//   load_ms        from the tap to the end of the first frame in which the level plays
//                  (its objects created, activated and past their first-frame hooks)
//   longest_ms     the longest frame of the asynchronous part (aim: under 16 ms)
//   over_16ms      frames of the load over 16 ms
//
// as the median (and the worst) of several loads, once with the caches cold (parsed files and baked
// navigation meshes, and no save file or preferences: the first load after an install) and then
// warm, and for the cold load where and how long the navigation mesh was baked. The authored fade
// and loading screen come on top of this: they are timed by design, not by work.
//
// Usage: level_load [SCENE_INDEX ...]    (default: 1 4, the gameplay scene and the combat yard)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "audio/audio.h"
#include "game/levels/campaign.h"
#include "navigation/components.h"
#include "runtime/runtime.h"

namespace {

using namespace ironpaw;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Load {
    double loadMs = 0, longestMs = 0;
    int over = 0;
    bool ok = false;
    NavMeshBakeReport nav;  // of the level's navigation surface, when it has one
    bool hasNav = false;
};

struct Frames {
    World& world;
    Clock::time_point deadline = Clock::now();
    Clock::time_point lastEnd = deadline;
    double Tick() {
        deadline += std::chrono::microseconds(16667);
        const auto t0 = Clock::now();
        world.Tick(1.0f / 60);
        lastEnd = Clock::now();
        const double ms = Ms(lastEnd - t0);
        std::this_thread::sleep_until(deadline);
        if (Clock::now() > deadline + std::chrono::milliseconds(50)) deadline = Clock::now();
        return ms;
    }
};

Load LoadOnce(World& world, int scene) {
    Frames frames{world};
    for (int i = 0; i < 3; ++i)
        frames.Tick();  // the menu is up
    // On a first start the intro film covers the menu: the player taps it away before any level.
    if (MenuIntro* intro = world.FindFirstObjectByType<MenuIntro>(); intro && intro->IsShowing()) {
        intro->FinishIntro();
        for (int i = 0; i < 3; ++i)
            frames.Tick();
    }
    Load r;
    const auto tap = Clock::now();
    AsyncOperationPtr op = world.Scenes().LoadSceneAsync(scene);
    if (!op) return r;
    while (!op->IsDone()) {
        const double ms = frames.Tick();
        r.longestMs = std::max(r.longestMs, ms);
        r.over += ms > 16.0 ? 1 : 0;
        if (Ms(Clock::now() - tap) > 30000) return r;
    }
    // The frame after the load runs the new objects' first-frame hooks: the first playable frame.
    const double first = frames.Tick();
    r.longestMs = std::max(r.longestMs, first);
    r.over += first > 16.0 ? 1 : 0;
    r.loadMs = Ms(frames.lastEnd - tap);
    r.ok = op->Succeeded();
    if (const NavMeshSurface* surface = world.FindFirstObjectByType<NavMeshSurface>()) {
        r.nav = surface->LastReport();
        r.hasNav = true;
    }
    // Back to the menu for the next tap.
    world.Scenes().LoadScene(0);
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> scenes;
    for (int i = 1; i < argc; ++i)
        scenes.push_back(std::atoi(argv[i]));
    if (scenes.empty()) scenes = {1, 4};
    const std::filesystem::path cache =
        std::filesystem::temp_directory_path() / ("ironpaw_level_load_" + std::to_string(::getpid()));
    Log::SetConsoleEnabled(false);
    AudioSystem::SetDeviceChoice(AudioDeviceChoice::Silent);
    int failures = 0;
    for (int scene : scenes) {
        std::filesystem::remove_all(cache);
        // As after an install: no save file and no preferences either (the user's own would make
        // the figures depend on how far that user has played).
        Application::SetDataFolder((cache / "data").string());
        World world;
        world.SetAssetRoot(std::string(IRONPAW_SOURCE_DIR) + "/assets");
        world.Assets().SetCacheFolder((cache / "assets").string());
        world.GetSystem<NavMeshSystem>().SetCacheFolder((cache / "navmesh").string());
        if (!world.Scenes().LoadScene(0)) {
            std::printf("scene %d: the menu does not load\n", scene);
            return 1;
        }
        const Load cold = LoadOnce(world, scene);
        std::vector<double> load, longest;
        int over = 0;
        bool ok = cold.ok;
        for (int i = 0; i < 7; ++i) {
            const Load warm = LoadOnce(world, scene);
            ok = ok && warm.ok;
            load.push_back(warm.loadMs);
            longest.push_back(warm.longestMs);
            over += warm.over;
        }
        std::printf(
            "scene %d: cold cache load_ms=%.1f longest_ms=%.1f over_16ms=%d | warm (7 loads) load_ms "
            "median=%.1f "
            "max=%.1f longest_ms median=%.1f max=%.1f over_16ms total=%d%s\n",
            scene, cold.loadMs, cold.longestMs, cold.over, Median(load),
            *std::max_element(load.begin(), load.end()), Median(longest),
            *std::max_element(longest.begin(), longest.end()), over, ok ? "" : " (a load FAILED)");
        if (cold.hasNav)
            std::printf(
                "scene %d: cold cache navigation mesh %s in %.1f ms %s; its input gathered in %.2f ms "
                "on the main thread\n",
                scene, cold.nav.fromCache ? "loaded" : "baked", cold.nav.bakeMilliseconds,
                cold.nav.inBackground ? "on a worker" : "on the main thread", cold.nav.gatherMilliseconds);
        failures += ok ? 0 : 1;
    }
    std::filesystem::remove_all(cache);
    return failures == 0 ? 0 : 1;
}
