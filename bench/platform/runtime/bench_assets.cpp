// Loading an authored scene: the cost of a synchronous load as the scene grows (10, 100, 1000
// objects), and an asynchronous load of 1000 objects, whose longest frame (counter) is what a
// player would feel; `longest_frame_vs_sync` puts it against the whole synchronous load of the
// same file, measured in the same run.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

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

/// A folder with scenes/N.scene for every size, removed at exit.
struct BenchAssets {
    std::filesystem::path root;
    BenchAssets() {
        root =
            std::filesystem::temp_directory_path() / ("ironpaw_bench_assets_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "scenes");
        for (int n : {10, 100, 1000})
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

void LoadSceneSync(benchmark::State& state) {
    World world;
    world.Assets().SetRoot(BenchAssets::Get().root.string());
    const std::string path = "scenes/" + std::to_string(state.range(0)) + ".scene";
    for (auto _ : state) {
        StagedObjects staged;
        std::vector<LoadError> errors;
        if (!world.Assets().LoadSceneObjects(path, staged, errors)) {
            state.SkipWithError(errors.empty() ? "load failed" : errors[0].ToString().c_str());
            break;
        }
        state.PauseTiming();
        staged.roots.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

/// The main thread's share of a load: the file is parsed once, outside the timing (an
/// asynchronous load parses on a worker), and only the two passes are measured.
void BuildParsedScene(benchmark::State& state) {
    World world;
    world.Assets().SetRoot(BenchAssets::Get().root.string());
    DataNode parsed;
    std::string error;
    ParseDataText(SceneText(static_cast<int>(state.range(0))), parsed, error);
    for (auto _ : state) {
        state.PauseTiming();
        DataNode copy = parsed;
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

void LoadSceneAsync1000(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    World world;
    world.Assets().SetRoot(BenchAssets::Get().root.string());
    world.Scenes().SetBuildList({"scenes/1000.scene"});
    world.Scenes().creationBudget = static_cast<int>(state.range(0));

    // The whole load in one frame, for the ratio: best of three.
    double syncMs = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        world.Scenes().LoadScene(0, LoadSceneMode::Additive);
        syncMs = std::min(syncMs, Ms(std::chrono::steady_clock::now() - t0));
        world.UnloadScene(world.SceneAt(world.SceneCount() - 1));
    }

    double longest = 0, activation = 0, frames = 0, buildFrames = 0;
    for (auto _ : state) {
        AsyncOperationPtr op = world.Scenes().LoadSceneAsync(0, LoadSceneMode::Additive);
        double worst = 0, last = 0;
        int n = 0, building = 0;
        while (!op->IsDone()) {
            const bool parsed = op->Progress() > 0;
            auto t0 = std::chrono::steady_clock::now();
            world.Tick(1.0f / 60);
            last = Ms(std::chrono::steady_clock::now() - t0);
            worst = std::max(worst, last);
            ++n;
            building += parsed || op->Progress() > 0 ? 1 : 0;
        }
        if (!op->Succeeded()) {
            state.SkipWithError("async load failed");
            break;
        }
        longest += worst;
        activation += last;
        frames += n;
        buildFrames += building;
        state.PauseTiming();
        world.UnloadScene(world.SceneAt(world.SceneCount() - 1));
        state.ResumeTiming();
    }
    const double it = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["longest_frame_ms"] = longest / it;
    state.counters["activation_frame_ms"] = activation / it;
    // Frames while the worker parses do nothing but poll; the building ones do the work.
    state.counters["frames"] = frames / it;
    state.counters["building_frames"] = buildFrames / it;
    state.counters["sync_load_ms"] = syncMs;
    state.counters["longest_frame_vs_sync"] = longest / it / syncMs;
}

}  // namespace

BENCHMARK(LoadSceneSync)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildParsedScene)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadSceneAsync1000)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
