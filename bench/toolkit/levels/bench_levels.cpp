// Starting a level through the level manager against instantiating the same template by hand, as
// the level grows. Read the ratio of pairs from one run: Levels/ManagerCreate/N vs
// Bare/Instantiate/N (the manager adds a record lookup, a leftover search and the screens). Run with
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=5: whichever runs second in a
// plain run pays for the allocator warming up.

#include <benchmark/benchmark.h>

#include <memory>

#include "runtime/runtime.h"
#include "toolkit/levels/levels.h"

namespace {

using namespace ironpaw;
using namespace KRTOOLS::LevelManagement;

std::shared_ptr<Template> LevelTemplate(World& world, int objects) {
    auto root = world.CreateDetached("Level");
    root->AddComponent<Level>();
    for (int i = 1; i < objects; ++i)
        root->AdoptChild(world.CreateDetached("Part" + std::to_string(i)));
    return std::make_shared<Template>(std::move(root), "templates/bench.template");
}

void BM_Levels_ManagerCreate(benchmark::State& state) {
    World world;
    world.CreateScene("Gameplay");
    auto campaign = std::make_shared<LevelsData>();
    auto level = std::make_shared<LevelData>();
    level->levelTemplate = LevelTemplate(world, static_cast<int>(state.range(0)));
    campaign->levels.push_back(level);
    for (auto _ : state) {
        SceneObject& o = world.CreateObject("Manager");
        o.SetActive(false);
        auto& manager = o.AddComponent<LevelManager>();
        manager.levelsData = campaign;
        o.SetActive(true);
        benchmark::DoNotOptimize(manager.currentLevel.Get());
        world.Destroy(manager.currentLevel->Object());
        world.Destroy(o);
        world.Tick(0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Levels_ManagerCreate)->Arg(10)->Arg(100)->Arg(1000);

void BM_Bare_Instantiate(benchmark::State& state) {
    World world;
    world.CreateScene("Gameplay");
    auto tpl = LevelTemplate(world, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SceneObject& o = world.CreateObject("Manager");
        SceneObject* copy = world.Instantiate(*tpl);
        benchmark::DoNotOptimize(copy->GetComponent<Level>());
        world.Destroy(*copy);
        world.Destroy(o);
        world.Tick(0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Bare_Instantiate)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
