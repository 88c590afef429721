// Per-frame dispatch through the world against a bare loop of virtual calls over the same
// components, and instantiating a 100-object tree. The ratio of the first two is the cost of the
// engine's frame loop (starts, fixed steps, sequences, destruction pass) per component.

#include <benchmark/benchmark.h>

#include "runtime/runtime.h"

using namespace ironpaw;

namespace {

class Ticker : public Component {
public:
    float accumulated = 0;
    void OnUpdate() override { accumulated += 0.016f; }
};

IRONPAW_REFLECT(Ticker, "bench.Ticker").Field("accumulated", &Ticker::accumulated);

void WorldDispatch(benchmark::State& state) {
    World world;
    world.Time().fixedDeltaTime = 1000;  // no fixed step: measure the per-frame path only
    for (int i = 0; i < state.range(0); ++i)
        world.CreateObject("T").AddComponent<Ticker>();
    world.Tick(0.016f);
    for (auto _ : state)
        world.Tick(0.016f);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BareVirtualLoop(benchmark::State& state) {
    World world;
    std::vector<Component*> components;
    for (int i = 0; i < state.range(0); ++i)
        components.push_back(&world.CreateObject("T").AddComponent<Ticker>());
    for (auto _ : state) {
        for (Component* c : components)
            c->OnUpdate();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void InstantiateTemplate100(benchmark::State& state) {
    World world;
    auto& root = world.CreateObject("Root");
    root.AddComponent<Ticker>();
    for (int i = 0; i < 99; ++i)
        world.CreateObject("Part", &root).AddComponent<Ticker>();
    for (auto _ : state) {
        SceneObject* copy = world.Instantiate(root, {}, Quaternion::Identity());
        benchmark::DoNotOptimize(copy);
        world.DestroyImmediate(*copy);
    }
}

}  // namespace

BENCHMARK(WorldDispatch)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BareVirtualLoop)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(InstantiateTemplate100);
