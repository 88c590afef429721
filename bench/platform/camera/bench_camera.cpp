// The camera's conversions against the bare matrix arithmetic they stand for, and a frame of the
// rig against the same frame without it, as the number of virtual cameras grows. Read the ratios
// of pairs from one run: Camera/WorldToScreen vs Bare/WorldToScreen, Rig/Frame/N vs Bare/Frame/N.

#include <benchmark/benchmark.h>

#include <vector>

#include "camera/camera.h"
#include "camera/camera_rig.h"
#include "runtime/runtime.h"

namespace {

using namespace ironpaw;

constexpr int kPoints = 1000;

std::vector<Vector3> Points() {
    std::vector<Vector3> p;
    for (int i = 0; i < kPoints; ++i)
        p.push_back({static_cast<float>(i % 37) - 18.0f, static_cast<float>(i % 11) - 5.0f,
                     5.0f + static_cast<float>(i % 53)});
    return p;
}

void BM_Camera_WorldToScreen(benchmark::State& state) {
    World world;
    SceneObject& o = world.CreateObject("Camera");
    o.SetPositionAndRotation({1, 2, -10}, Quaternion::Euler(10, 30, 0));
    Camera& camera = o.AddComponent<Camera>();
    const std::vector<Vector3> points = Points();
    for (auto _ : state)
        for (const Vector3& p : points)
            benchmark::DoNotOptimize(camera.WorldToScreenPoint(p));
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Camera_WorldToScreen);

// What a caller would write by hand with the matrices computed once per frame.
void BM_Bare_WorldToScreen(benchmark::State& state) {
    const Matrix4x4 viewProjection = Matrix4x4::Perspective(60, 1280.0f / 720.0f, 0.3f, 1000) *
                                     Matrix4x4::View({1, 2, -10}, Quaternion::Euler(10, 30, 0));
    const std::vector<Vector3> points = Points();
    for (auto _ : state)
        for (const Vector3& p : points) {
            const Vector4 c = viewProjection.Multiply({p.x, p.y, p.z, 1});
            benchmark::DoNotOptimize(
                Vector3{(c.x / c.w * 0.5f + 0.5f) * 1280.0f, (c.y / c.w * 0.5f + 0.5f) * 720.0f, c.w});
        }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Bare_WorldToScreen);

// N moving targets, each with a free-look camera; one brain shows the best of them.
void Frame(benchmark::State& state, bool withRig) {
    const int n = static_cast<int>(state.range(0));
    World world;
    std::vector<SceneObject*> targets;
    for (int i = 0; i < n; ++i) {
        SceneObject& t = world.CreateObject("Target");
        targets.push_back(&t);
        if (withRig) {
            FreeLookCamera& rig = world.CreateObject("Rig").AddComponent<FreeLookCamera>();
            rig.SetFollow(&t);
            rig.SetLookAt(&t);
            rig.priority = i;
        }
    }
    SceneObject& cameraObject = world.CreateObject("Main Camera");
    cameraObject.AddComponent<Camera>();
    if (withRig) cameraObject.AddComponent<CameraBrain>();
    CameraRig::SetAxisInput(world, [](const std::string&) { return 0.1f; });
    float x = 0;
    for (auto _ : state) {
        x += 0.01f;
        for (SceneObject* t : targets)
            t->SetPosition({x, 0, 0});
        world.Tick(1.0f / 60.0f);
    }
    state.SetComplexityN(n);
}
void BM_Rig_Frame(benchmark::State& state) {
    Frame(state, true);
}
void BM_Bare_Frame(benchmark::State& state) {
    Frame(state, false);
}
BENCHMARK(BM_Rig_Frame)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_Bare_Frame)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
