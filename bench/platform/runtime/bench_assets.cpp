// Loading an authored scene as it grows (10 to 10,000 objects):
// - ParseSceneText: the text parse alone (what a load costs without a cached copy);
// - LoadSceneSync / LoadSceneSyncCached: a whole synchronous load, without and with the cache of
//   parsed files;
// - BuildParsedScene: the main thread's two passes over an already parsed file;
// - LoadSceneAsync: an asynchronous load in real frames at a fixed frame time (60 Hz: each frame
//   ticks the world, then sleeps to its deadline, so the parse worker runs in the gaps as in the
//   game). `longest_frame_ms` is the longest tick of the load: what a player would feel. Run it
//   under `taskset -c 0` to put the worker and the main thread on one core, as on a small phone.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "runtime/runtime.h"

using namespace ironpaw;

namespace {

class Mover : public Component {
public:
    float speed = 1;
    Vector3 axis;
    Color tint;
    Ref<SceneObject> target;
    EventList<> onArrived;
    void Arrive() {}
};

IRONPAW_REFLECT(Mover, "bench.Mover")
    .Field("speed", &Mover::speed)
    .Field("axis", &Mover::axis)
    .Field("tint", &Mover::tint)
    .Field("target", &Mover::target)
    .Field("onArrived", &Mover::onArrived)
    .Op("Arrive", &Mover::Arrive);

/// A scene of `count` objects: roots of ten, each child pointing at its root and calling it.
std::string SceneText(int count) {
    std::string s = "objects:\n";
    for (int i = 0; i < count; ++i) {
        const int root = i - i % 10;
        const std::string id = "o" + std::to_string(i);
        s += "  - id: " + id + "\n    name: Object" + std::to_string(i) + "\n";
        if (i != root) s += "    parent: o" + std::to_string(root) + "\n";
        s += "    position: [" + std::to_string(i % 7) + ", 0, " + std::to_string(i % 13) + "]\n";
        s += "    rotation: [0, " + std::to_string(i % 360) + ", 0]\n";
        s += "    components:\n      - type: bench.Mover\n        id: m" + std::to_string(i) + "\n";
        s += "        speed: 2.5\n        axis: [0, 1, 0]\n        tint: \"#80FF20\"\n";
        s += "        target: {ref: o" + std::to_string(root) + "}\n";
        s += "        onArrived: [{target: m" + std::to_string(root) + ", op: Arrive}]\n";
    }
    return s;
}

/// A folder with scenes/N.scene for every size and a cache folder, removed at exit.
struct BenchAssets {
    std::filesystem::path root;
    std::filesystem::path cache;
    BenchAssets() {
        root =
            std::filesystem::temp_directory_path() / ("ironpaw_bench_assets_" + std::to_string(::getpid()));
        cache = root / "cache";
        std::filesystem::create_directories(root / "scenes");
        for (int n : {10, 100, 1000, 10000})
            std::ofstream(root / "scenes" / (std::to_string(n) + ".scene")) << SceneText(n);
    }
    ~BenchAssets() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    static BenchAssets& Get() {
        static BenchAssets assets;
        return assets;
    }
};

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string ScenePath(const benchmark::State& state) {
    return "scenes/" + std::to_string(state.range(0)) + ".scene";
}

void ParseSceneText(benchmark::State& state) {
    const std::string text = SceneText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto parsed = ParseDataText(text);
        if (!parsed) {
            state.SkipWithError(parsed.GetError().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void LoadSync(benchmark::State& state, bool cached) {
    World world;
    world.Assets().SetRoot(BenchAssets::Get().root.string());
    if (cached) {
        world.Assets().SetCacheFolder(BenchAssets::Get().cache.string());
        StagedObjects warm;
        std::vector<LoadError> errors;
        if (!world.Assets().LoadSceneObjects(ScenePath(state), warm, errors)) {
            state.SkipWithError("load failed");
            return;
        }
    }
    for (auto _ : state) {
        StagedObjects staged;
        std::vector<LoadError> errors;
        if (!world.Assets().LoadSceneObjects(ScenePath(state), staged, errors)) {
            state.SkipWithError(errors.empty() ? "load failed" : errors[0].ToString().c_str());
            break;
        }
        state.PauseTiming();
        staged.roots.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void LoadSceneSync(benchmark::State& state) {
    LoadSync(state, false);
}

void LoadSceneSyncCached(benchmark::State& state) {
    LoadSync(state, true);
}

/// The main thread's share of a load: the file is parsed once, outside the timing (an
/// asynchronous load parses on a worker), and only the two passes are measured.
void BuildParsedScene(benchmark::State& state) {
    World world;
    world.Assets().SetRoot(BenchAssets::Get().root.string());
    auto parsed = ParseDataText(SceneText(static_cast<int>(state.range(0))));
    if (!parsed) {
        state.SkipWithError(parsed.GetError().message.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        DataNode copy = parsed.Get();
        state.ResumeTiming();
        auto build = world.Assets().BeginSceneBuild("scenes/bench.scene", std::move(copy));
        StagedObjects staged;
        std::vector<LoadError> errors;
        while (!world.Assets().ContinueSceneBuild(*build, 0, staged, errors)) {
        }
        state.PauseTiming();
        staged.roots.clear();
        build.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

/// Args: objects, creation budget, cached (1: the cache of parsed files is warm).
void LoadSceneAsync(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Log::SetConsoleEnabled(false);
    World world;
    world.Assets().SetRoot(BenchAssets::Get().root.string());
    if (state.range(2)) world.Assets().SetCacheFolder(BenchAssets::Get().cache.string());
    world.Scenes().SetBuildList({ScenePath(state)});
    world.Scenes().creationBudget = static_cast<int>(state.range(1));
    const auto frame = std::chrono::microseconds(16667);

    // The whole load in one frame, for the ratio: best of three (this also warms the cache).
    double syncMs = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto t0 = Clock::now();
        world.Scenes().LoadScene(0, LoadSceneMode::Additive);
        syncMs = std::min(syncMs, Ms(Clock::now() - t0));
        world.UnloadScene(world.SceneAt(world.SceneCount() - 1));
    }

    double longest = 0, frames = 0, overruns = 0, loadMs = 0;
    for (auto _ : state) {
        AsyncOperationPtr op = world.Scenes().LoadSceneAsync(0, LoadSceneMode::Additive);
        double worst = 0;
        int n = 0, late = 0;
        const auto start = Clock::now();
        auto deadline = start;
        while (!op->IsDone()) {
            deadline += frame;
            auto t0 = Clock::now();
            world.Tick(1.0f / 60);
            const double ms = Ms(Clock::now() - t0);
            worst = std::max(worst, ms);
            late += ms > 16.0 ? 1 : 0;
            ++n;
            std::this_thread::sleep_until(deadline);
        }
        if (!op->Succeeded()) {
            state.SkipWithError("async load failed");
            break;
        }
        // The first frames after the load run every first-frame hook of the new objects.
        for (int i = 0; i < 2; ++i) {
            deadline += frame;
            auto t0 = Clock::now();
            world.Tick(1.0f / 60);
            worst = std::max(worst, Ms(Clock::now() - t0));
            std::this_thread::sleep_until(deadline);
        }
        loadMs += Ms(Clock::now() - start);
        longest += worst;
        frames += n;
        overruns += late;
        state.PauseTiming();
        world.UnloadScene(world.SceneAt(world.SceneCount() - 1));
        state.ResumeTiming();
    }
    const double it = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["longest_frame_ms"] = longest / it;
    state.counters["frames_over_16ms"] = overruns / it;
    state.counters["frames"] = frames / it;
    state.counters["load_ms"] = loadMs / it;
    state.counters["sync_load_ms"] = syncMs;
    state.counters["longest_frame_vs_sync"] = longest / it / syncMs;
}

}  // namespace

BENCHMARK(ParseSceneText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadSceneSync)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadSceneSyncCached)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildParsedScene)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadSceneAsync)
    ->Args({1000, 200, 0})
    ->Args({10000, 200, 0})
    ->Args({10000, 200, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
