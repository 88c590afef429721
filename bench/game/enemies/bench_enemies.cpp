// The cost of one fixed step of a fight: humanoid enemies (brains, agents, bodies, animators and
// their state actions, shooting), walking robots and turrets from the real templates, chasing the
// player's robot over a baked floor with their shots in flight. Each frame is one 50 Hz step.
//
// `Fight/E/M` has E humanoids and M robots plus M turrets, all alerted; `Calm/E/M` is the same
// yard with nobody alerted. The `per_frame_ms` counter is the mean wall time of a frame; the
// ratio of the two tells what the fight adds to a yard that merely stands there.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/enemies/enemies.h"
#include "navigation/components.h"
#include "runtime/runtime.h"

namespace {

using namespace ironpaw;

constexpr float kStep = 0.02f;

struct Yard {
    World world;
    std::string cache = (std::filesystem::temp_directory_path() / "ironpaw_bench_enemies_nav").string();

    Yard(int humanoids, int machines) {
        Log::SetConsoleEnabled(false);
        Random::InitState(3);
        world.Time().fixedDeltaTime = kStep;
        world.GetSystem<NavMeshSystem>().SetCacheFolder(cache);
        world.SetAssetRoot(std::string(IRONPAW_SOURCE_DIR) + "/assets");
        world.CreateScene("Bench");
        SceneObject& ground = world.CreateObject("Ground");
        ground.SetPosition({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>().size = {120, 1, 120};
        auto& source = ground.AddComponent<NavMeshSource>();
        source.size = {120, 1, 120};
        world.CreateObject("Surface").AddComponent<NavMeshSurface>();

        AssetDatabase& assets = world.Assets();
        auto player = assets.LoadTemplate("bodies/robot/robot.template");
        auto humanoid = assets.LoadTemplate("enemies/humanoid_enemy.template");
        auto robot = assets.LoadTemplate("enemies/walking_robot.template");
        auto turret = assets.LoadTemplate("enemies/turret.template");
        if (!player || !humanoid || !robot || !turret) return;
        world.Instantiate(*player, {0, 0, 0}, Quaternion::Identity());
        for (int i = 0; i < humanoids; ++i) {
            float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(humanoids);
            float r = 25.0f + static_cast<float>(i % 5) * 4.0f;
            world.Instantiate(*humanoid, {r * std::cos(angle), 0, r * std::sin(angle)},
                              Quaternion::Euler(0, -angle * 57.3f - 90, 0));
        }
        for (int i = 0; i < machines; ++i) {
            float angle = 6.2831853f * (static_cast<float>(i) + 0.5f) / static_cast<float>(machines);
            world.Instantiate(*robot, {40 * std::cos(angle), 0, 40 * std::sin(angle)},
                              Quaternion::Identity());
            world.Instantiate(*turret, {12 * std::cos(angle), 0, 12 * std::sin(angle)},
                              Quaternion::Euler(0, -angle * 57.3f - 90, 0));
        }
        world.Tick(kStep);  // bakes the mesh, places the agents
    }
    ~Yard() {
        Log::SetConsoleEnabled(true);
        std::filesystem::remove_all(cache);
    }
};

/// The current body for the robots and turrets: the player's robot.
class BenchCharacterManager : public Component, public CurrentPlayerBodySource {
public:
    Ref<SceneObject> body;
    SceneObject* CurrentBodyObject() override {
        if (!body)
            if (UserControl* u = GetWorld().FindFirstObjectByType<UserControl>()) body = &u->Object();
        return body.Get();
    }
    Health* CurrentBodyHealth() override {
        SceneObject* o = CurrentBodyObject();
        return o ? o->GetComponent<Health>() : nullptr;
    }
};

/// One frame of the yard, kept out of line so that instruction counts can name it:
///   bench/icount.sh build/bin/bench_enemies Fight/50 YardFrame YardFrame
[[gnu::noinline]] void YardFrame(World& world) {
    world.Tick(kStep);
}

void RunYard(benchmark::State& state, bool alerted) {
    Yard yard(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    yard.world.CreateObject("CharacterManager").AddComponent<BenchCharacterManager>();
    if (alerted) {
        for (AIControl* brain : yard.world.FindObjectsByType<AIControl>())
            brain->Alert();
        for (Game::AIRobot* r : yard.world.FindObjectsByType<Game::AIRobot>())
            r->Alert();
        for (Game::AITurret* t : yard.world.FindObjectsByType<Game::AITurret>())
            t->Alert();
    }
    // Into the fight: agents on their way, shots in the air.
    for (int i = 0; i < 100; ++i)
        yard.world.Tick(kStep);
    for (auto _ : state)
        YardFrame(yard.world);
    state.counters["per_frame_ms"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["shots"] =
        static_cast<double>(yard.world.FindObjectsByType<KRTOOLS::ProjectileSystem::Projectile>().size());
}

void Fight(benchmark::State& state) {
    RunYard(state, true);
}
void Calm(benchmark::State& state) {
    RunYard(state, false);
}

BENCHMARK(Fight)->Args({5, 2})->Args({50, 10})->Unit(benchmark::kMillisecond);
BENCHMARK(Calm)->Args({5, 2})->Args({50, 10})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
