// Humanoid bodies per fixed step: N robots from the real template, each fed by the player's input,
// its animator updated (bone clips, transitions) and its state actions run, physics included.
// One world tick of exactly one fixed step per iteration; the "per_body" counter is the time per
// body. `BM_BareCapsules` is the same number of bare capsules pushed by code on the same ground:
// the ratio of the two is what the body, its animator and its actions add to the physics alone.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "input/input.h"
#include "physics/physics.h"
#include "runtime/runtime.h"
#include "toolkit/body/body.h"

namespace {

using namespace ironpaw;

constexpr float kStep = 0.02f;

void Ground(World& world) {
    SceneObject& ground = world.CreateObject("Ground");
    ground.SetPosition({0, -0.5f, 0});
    ground.AddComponent<BoxCollider>().size = {1000, 1, 1000};
}

/// Changes the stick every 2 seconds (forward, right, back, left) and runs or jumps now and then.
void Drive(Input& input, long step) {
    static const float sticks[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    if (step % 100 == 0) {
        const auto& s = sticks[(step / 100) % 4];
        input.SetAxis("Vertical", s[0]);
        input.SetAxis("Horizontal", s[1]);
    }
    if (step % 250 == 50) input.PressButton("Run");
    if (step % 250 == 150) input.ReleaseButton("Run");
    if (step % 300 == 200) input.PressButton("Jump");
    if (step % 300 == 202) input.ReleaseButton("Jump");
}

void BM_HumanoidBodies(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Log::SetConsoleEnabled(false);
    World world;
    world.SetAssetRoot(std::string(IRONPAW_SOURCE_DIR) + "/assets");
    world.CreateScene("Bench");
    Ground(world);
    std::vector<LoadError> errors;
    auto robot = world.Assets().LoadTemplate("bodies/robot/robot.template", &errors);
    if (!robot) {
        state.SkipWithError(errors.empty() ? "the robot template does not load"
                                           : errors[0].ToString().c_str());
        return;
    }
    SceneObject* first = nullptr;
    for (int i = 0; i < count; ++i) {
        SceneObject* body =
            world.Instantiate(*robot, Vector3((i % 10) * 4.0f, 0, (i / 10) * 4.0f), Quaternion());
        if (!first) first = body;
    }
    Input& input = Input::Of(world);
    long step = 0;
    for (; step < 100; ++step) {  // settle, then time steady walking
        Drive(input, step);
        world.Tick(kStep);
    }
    const Vector3 settled = first->Position();
    for (auto _ : state) {
        Drive(input, step++);
        world.Tick(kStep);
    }
    // The bodies must really have walked: a broken controller would make this loop cheap.
    if (step > 400 && (first->Position() - settled).Magnitude() < 1)
        state.SkipWithError("the bodies did not move");
    state.counters["per_body"] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    Log::SetConsoleEnabled(true);
}
BENCHMARK(BM_HumanoidBodies)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

/// A capsule pushed forward by code each step, with the same mass and frozen tilt.
class Pusher : public Component {
public:
    Rigidbody* body = nullptr;
    void OnFixedUpdate() override {
        const Vector3 v = body->Velocity();
        body->SetVelocity(Vector3(0, v.y, 1.5f));
    }
};

void BM_BareCapsules(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Log::SetConsoleEnabled(false);
    World world;
    world.CreateScene("Bench");
    Ground(world);
    for (int i = 0; i < count; ++i) {
        SceneObject& o = world.CreateObject("Capsule");
        o.SetPosition(Vector3((i % 10) * 4.0f, 0, (i / 10) * 4.0f));
        auto& rb = o.AddComponent<Rigidbody>();
        rb.mass = 70;
        rb.constraints = RigidbodyConstraints::FreezeRotation;
        auto& capsule = o.AddComponent<CapsuleCollider>();
        capsule.center = {0, 0.9f, 0};
        capsule.radius = 0.3f;
        capsule.height = 1.8f;
        o.AddComponent<Pusher>().body = &rb;
    }
    for (int i = 0; i < 100; ++i)
        world.Tick(kStep);
    for (auto _ : state)
        world.Tick(kStep);
    state.counters["per_body"] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    Log::SetConsoleEnabled(true);
}
BENCHMARK(BM_BareCapsules)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
