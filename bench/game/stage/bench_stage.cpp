// An object-group load of the stage scene manager against the same frames and switches written by
// hand, as the lists grow. Read the ratio of pairs from one run: Stage/ObjectGroupLoad/N vs
// Bare/ObjectGroupToggle/N (both switch N objects off and N on over the nine frames the bar takes
// at 60 frames per second). Run with --benchmark_enable_random_interleaving=true
// --benchmark_repetitions=5 for steady medians.

#include <benchmark/benchmark.h>

#include <vector>

#include "game/stage/stage_scene_manager.h"

namespace {

using namespace ironpaw;

constexpr float kFrame = 1.0f / 60;
constexpr int kFrames = 9;  // the bar passes 0.98 in its eighth step; the lists switch the frame after

struct Lists {
    std::vector<Ref<SceneObject>> off, on;
};

Lists MakeLists(World& world, int n) {
    Lists lists;
    for (int i = 0; i < n; ++i) {
        lists.off.emplace_back(world.CreateObject("Off" + std::to_string(i)));
        SceneObject& on = world.CreateObject("On" + std::to_string(i));
        on.SetActive(false);
        lists.on.emplace_back(on);
    }
    return lists;
}

void BM_Stage_ObjectGroupLoad(benchmark::State& state) {
    World world;
    world.CreateScene("Boot");
    SceneObject& o = world.CreateObject("StageSceneManager");
    SceneObject& screen = world.CreateObject("Screen", &o);
    screen.SetActive(false);
    auto& stage = o.AddComponent<StageSceneManager>();
    stage.loadingScreens = {Ref<SceneObject>(screen)};
    Lists lists = MakeLists(world, static_cast<int>(state.range(0)));
    world.Tick(kFrame);
    bool forward = true;
    for (auto _ : state) {
        stage.SetObjsToDeload(forward ? lists.off : lists.on);
        stage.SetObjsToLoad(forward ? lists.on : lists.off);
        stage.LoadObjects();
        for (int f = 0; f < kFrames; ++f)
            world.Tick(kFrame);
        if (stage.IsLoading()) state.SkipWithError("the load did not end in time");
        forward = !forward;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_Stage_ObjectGroupLoad)->Arg(10)->Arg(100)->Arg(1000);

void BM_Bare_ObjectGroupToggle(benchmark::State& state) {
    World world;
    world.CreateScene("Boot");
    SceneObject& screen = world.CreateObject("Screen");
    screen.SetActive(false);
    Lists lists = MakeLists(world, static_cast<int>(state.range(0)));
    world.Tick(kFrame);
    bool forward = true;
    for (auto _ : state) {
        screen.SetActive(true);
        for (auto& r : forward ? lists.off : lists.on)
            r->SetActive(false);
        for (int f = 0; f < kFrames; ++f)
            world.Tick(kFrame);
        for (auto& r : forward ? lists.on : lists.off)
            r->SetActive(true);
        screen.SetActive(false);
        forward = !forward;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_Bare_ObjectGroupToggle)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
