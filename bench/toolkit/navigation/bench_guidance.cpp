// The player's path guidance, one frame per iteration, on a level-sized navigation mesh (80 x 80 m
// with rows of walls and pillars to go round): the route query from the body to the destination,
// the stepping into points 0.8 m apart, and the renderer's update of the line, the arrow and the
// destination marker. The body moves along a loop of 64 spots, so every frame asks a new route.
//
// Reported as microseconds per frame, with the bare route query (`NavMesh::CalculatePath` between
// the same points) beside it: the ratio after the table is the whole guidance frame over the query
// alone, i.e. what stepping and drawing add to the query the platform does anyway.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "navigation/components.h"
#include "render/components.h"
#include "runtime/log.h"
#include "runtime/world.h"
#include "support/median_ratios.h"
#include "toolkit/navigation/navigation.h"

namespace {

using namespace ironpaw;
using namespace KRTOOLS::NavigationSystem;
using KRTOOLS::UI::Indicators::Indicator;

constexpr int kSpots = 64;
const Vector3 kDestination{30, 0, 34};

NavMeshGeometry Level() {
    NavMeshGeometry g;
    g.AddPlane(Matrix4x4::Identity(), {}, {80, 0, 80}, NavMeshAreas::Walkable);
    // Three long walls with gaps at alternating ends: the route zig-zags across the level.
    for (int row = 0; row < 3; ++row) {
        const float z = -18.0f + static_cast<float>(row) * 18.0f;
        const float x = row % 2 == 0 ? -6.0f : 6.0f;
        g.AddBox(Matrix4x4::Identity(), {x, 1, z}, {64, 2, 1}, NavMeshAreas::NotWalkable);
    }
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
            g.AddBox(Matrix4x4::Identity(), {i * 10.0f + 5, 1, j * 10.0f + 4}, {1.5f, 2, 1.5f},
                     NavMeshAreas::NotWalkable);
    return g;
}

std::shared_ptr<NavMesh> SharedMesh() {
    static const std::shared_ptr<NavMesh> mesh = bench::BakeLevel(Level());
    return mesh;
}

Vector3 Spot(int i) {
    const float a = static_cast<float>(i) * 6.2831853f / kSpots;
    return {-28 + 6 * std::cos(a), 0, -32 + 4 * std::sin(a)};
}

/// A world with the mesh, a camera, the body and the guidance as the gameplay scene has them.
struct GuidanceWorld {
    World world;
    SceneObject* body = nullptr;
    NavigationSystem* navigation = nullptr;
    LineRenderer* line = nullptr;

    explicit GuidanceWorld(NavigationType type) {
        world.CreateScene("Level");
        world.GetSystem<NavMeshSystem>().SetMesh(SharedMesh());
        SceneObject& cameraObject = world.CreateObject("Main Camera");
        cameraObject.SetTag("MainCamera");
        cameraObject.SetPosition({0, 30, -60});
        cameraObject.SetRotation(Quaternion::Euler(30, 0, 0));
        cameraObject.AddComponent<Camera>();
        body = &world.CreateObject("Body");
        SceneObject& goal = world.CreateObject("Goal");
        goal.SetPosition(kDestination);
        SceneObject& display = world.CreateObject("PathDisplay");
        auto& renderer = display.AddComponent<NavigationRenderer>();
        line = &world.CreateObject("Line", &display).AddComponent<LineRenderer>();
        renderer.lineRenderer = Ref<LineRenderer>(line);
        SceneObject& arrow = world.CreateObject("Arrow", &display);
        renderer.pointer = Ref<SceneObject>(&arrow);
        renderer.pointerFollowsSource = true;
        SceneObject& marker = world.CreateObject("Marker");
        marker.AddComponent<ui::RectTransform>();
        renderer.targetIndicator = Ref<Indicator>(&marker.AddComponent<Indicator>());
        navigation = &body->AddComponent<NavigationSystem>();
        navigation->navigationType = type;
        navigation->autoUpdatePath = true;
        navigation->useStepLength = true;
        navigation->stepLength = 0.8f;
        navigation->navigationRenderer = Ref<NavigationRenderer>(&renderer);
        navigation->source = Ref<SceneObject>(body);
        navigation->target = Ref<SceneObject>(&goal);
    }
};

// Out of line, so that instruction counters can attribute one frame to one call.
[[gnu::noinline]] void RunGuidanceFrame(GuidanceWorld& w, int frame) {
    w.body->SetPosition(Spot(frame % kSpots));
    w.navigation->OnUpdate();
}

[[gnu::noinline]] bool QueryRouteBare(const NavMesh& mesh, int frame, NavMeshPath& path) {
    return mesh.CalculatePath(Spot(frame % kSpots), kDestination, NavMeshAreas::AllAreas, path);
}

void BM_GuidanceFrame(benchmark::State& state, NavigationType type, bool stepped) {
    GuidanceWorld w(type);
    w.navigation->useStepLength = stepped;
    int frame = 0;
    RunGuidanceFrame(w, frame++);
    if (!w.navigation->path || w.line->PositionCount() < 2) {
        state.SkipWithError("no route on the level");
        return;
    }
    size_t points = 0;
    for (auto _ : state) {
        RunGuidanceFrame(w, frame++);
        points += w.navigation->path ? w.navigation->path->size() : 0;
        benchmark::DoNotOptimize(w.line->positions.data());
    }
    state.counters["points"] =
        benchmark::Counter(static_cast<double>(points), benchmark::Counter::kAvgIterations);
}

void BM_BareRouteQuery(benchmark::State& state) {
    const std::shared_ptr<NavMesh> mesh = SharedMesh();
    NavMeshPath path;
    int frame = 0;
    size_t corners = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QueryRouteBare(*mesh, frame++, path));
        corners += path.corners.size();
    }
    state.counters["points"] =
        benchmark::Counter(static_cast<double>(corners), benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(BM_GuidanceFrame, MeshPathStepped, NavigationType::NavigationMeshPath, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GuidanceFrame, MeshPathCorners, NavigationType::NavigationMeshPath, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GuidanceFrame, LinearPathStepped, NavigationType::LinearPath, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareRouteQuery)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!SharedMesh()) return 1;
    // Each guidance frame against the bare query it is built on.
    bench::MedianRatioReporter reporter(
        {
            {"mesh path stepped / bare query", "BM_GuidanceFrame/MeshPathStepped", "BM_BareRouteQuery"},
            {"mesh path corners / bare query", "BM_GuidanceFrame/MeshPathCorners", "BM_BareRouteQuery"},
        },
        32);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
