// Our navigation layer against the bare library on the same baked mesh, in one run:
// - 100 crowd agents walking back and forth across a level with pillars, one frame per iteration:
//   through NavMeshAgent components and NavMeshSystem::Step, through NavMeshCrowd alone, and
//   through a bare dtCrowd with the same agent settings (copying positions out, as a game must);
// - 1,000 path queries between fixed pairs of points: NavMesh::CalculatePath against
//   findNearestPoly + findPath + findStraightPath on a bare query object.
// The ratios of each pair are printed after the table.

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "navigation/components.h"
#include "navigation/nav_crowd.h"
#include "navigation/nav_mesh.h"
#include "runtime/log.h"
#include "runtime/random.h"
#include "runtime/world.h"
#include "support/median_ratios.h"

namespace {

using namespace ironpaw;

// Three crowd benchmarks and two path benchmarks run over one shared mesh, so the sides of a pair
// differ in the layer they go through and not in the work. The crowds take their agents from one
// table of start and goal points and turn round on one frame schedule; the path benchmarks draw
// identical pairs of points from a reseeded generator. Each benchmark builds its own state before
// its timed loop and hands the loop body to a function kept out of line. main bakes the mesh
// before anything is timed, then matches results by benchmark name.
constexpr int kAgents = 100;
constexpr int kQueries = 1000;
constexpr float kFrame = 1.0f / 60.0f;
// Every agent turns round this often, so the crowd keeps walking and replanning.
constexpr int kFramesPerLeg = 240;

// Twenty-five boxes stand in a grid on the plane, with x from -17.5 to 22.5 and z from -20 to 20
// in steps of 10. They are marked not walkable, so routes have to bend round them.
NavMeshGeometry Level() {
    NavMeshGeometry g;
    g.AddPlane(Matrix4x4::Identity(), {}, {60, 0, 60}, NavMeshAreas::Walkable);
    for (int x = -2; x <= 2; ++x)
        for (int z = -2; z <= 2; ++z)
            g.AddBox(Matrix4x4::Identity(), {x * 10.0f + 2.5f, 1, z * 10.0f}, {2, 2, 2},
                     NavMeshAreas::NotWalkable);
    return g;
}

// The function-local static bakes on the first call and hands the same mesh to later ones. The
// pointer can be null, which main tests before it runs a benchmark.
const std::shared_ptr<NavMesh>& SharedMesh() {
    static const std::shared_ptr<NavMesh> mesh = bench::BakeLevel(Level());
    return mesh;
}

struct Legs {
    std::vector<Vector3> start, goal;
};

// Agents start in ten columns 5 apart and ten rows 1.2 apart, and each goal is the start mirrored
// through the origin, so the whole crowd crosses the level and meets in the middle. Agent 23 is in
// column 3, row 2: it starts at (-9, 0, -21.6) and heads for (9, 0, 21.6).
const Legs& AgentLegs() {
    static const Legs legs = [] {
        Legs l;
        for (int i = 0; i < kAgents; ++i) {
            const float x = -24.0f + static_cast<float>(i % 10) * 5.0f;
            const float z = -24.0f + static_cast<float>(i / 10) * 1.2f;
            l.start.push_back({x, 0, z});
            l.goal.push_back({-x, 0, 24.0f - static_cast<float>(i / 10) * 1.2f});
        }
        return l;
    }();
    return legs;
}

// Frames 0 to 239 give the goal, 240 to 479 the start, and so on in turn; at 60 frames a second a
// leg lasts four seconds. The reference points into the static table, so callers may keep the
// address of its x after the call.
const Vector3& LegTarget(int agent, long frame) {
    return (frame / kFramesPerLeg) % 2 == 0 ? AgentLegs().goal[static_cast<size_t>(agent)]
                                            : AgentLegs().start[static_cast<size_t>(agent)];
}

// One frame of each side, kept out of line so that an instruction count can name it
// (bench/icount.sh; see bench/README.md).
[[gnu::noinline]] void FrameThroughComponents(NavMeshSystem& nav, const std::vector<NavMeshAgent*>& agents,
                                              long frame) {
    // Destinations change only on frames 0, 240, 480 and so on, so the cost of replanning is
    // spread over the average frame.
    if (frame % kFramesPerLeg == 0)
        for (int i = 0; i < kAgents; ++i)
            agents[static_cast<size_t>(i)]->SetDestination(LegTarget(i, frame));
    // Steps the navigation system directly instead of ticking the world, which keeps the other
    // work of a frame out of the comparison.
    nav.Step(kFrame);
}

void BM_CrowdThroughComponents(benchmark::State& state) {
    // The switch is static and outlives this function, so it has to be turned back on at the end
    // for whatever runs next.
    Log::SetConsoleEnabled(false);
    World world;
    NavMeshSystem& nav = world.GetSystem<NavMeshSystem>();
    nav.SetMesh(SharedMesh());
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < kAgents; ++i) {
        SceneObject& o = world.CreateObject("Agent");
        o.SetPosition(AgentLegs().start[static_cast<size_t>(i)]);
        agents.push_back(&o.AddComponent<NavMeshAgent>());
    }
    // The benchmark library may call this function several times while it settles on an iteration
    // count. World, agents and frame number are rebuilt each time, so every run begins with the
    // first leg.
    long frame = 0;
    for (auto _ : state)
        FrameThroughComponents(nav, agents, frame++);
    // Counts agents faster than 0.5 after the last frame, as a check that the crowd really moved.
    // It is a snapshot: agents standing still at that moment are left out, so it depends on where
    // in a leg the run ended.
    int walking = 0;
    for (NavMeshAgent* a : agents)
        walking += a->Velocity().Magnitude() > 0.5f;
    state.counters["walking"] = walking;
    state.SetItemsProcessed(state.iterations() * kAgents);
    Log::SetConsoleEnabled(true);
}
BENCHMARK(BM_CrowdThroughComponents)->Unit(benchmark::kMicrosecond);

// positions is written by index, so it must already hold kAgents elements.
[[gnu::noinline]] void FrameThroughNavMeshCrowd(NavMeshCrowd& crowd, const std::vector<int>& ids,
                                                std::vector<Vector3>& positions, long frame) {
    if (frame % kFramesPerLeg == 0)
        for (int i = 0; i < kAgents; ++i)
            crowd.SetDestination(ids[static_cast<size_t>(i)], LegTarget(i, frame));
    crowd.Update(kFrame);
    for (int i = 0; i < kAgents; ++i)
        positions[static_cast<size_t>(i)] = crowd.State(ids[static_cast<size_t>(i)]).position;
    benchmark::DoNotOptimize(positions.data());
}

void BM_CrowdThroughNavMeshCrowd(benchmark::State& state) {
    // The same 256 is given to the bare crowd below; keep the two equal.
    NavMeshCrowd crowd(SharedMesh(), 256);
    std::vector<int> ids;
    for (int i = 0; i < kAgents; ++i)
        ids.push_back(crowd.AddAgent(AgentLegs().start[static_cast<size_t>(i)], {}));
    std::vector<Vector3> positions(kAgents);
    long frame = 0;
    for (auto _ : state)
        FrameThroughNavMeshCrowd(crowd, ids, positions, frame++);
    int walking = 0;
    for (int id : ids)
        walking += crowd.State(id).velocity.Magnitude() > 0.5f;
    state.counters["walking"] = walking;
    state.SetItemsProcessed(state.iterations() * kAgents);
}
BENCHMARK(BM_CrowdThroughNavMeshCrowd)->Unit(benchmark::kMicrosecond);

[[gnu::noinline]] void FrameBareLibrary(dtCrowd* crowd, dtNavMeshQuery* query, const std::vector<int>& ids,
                                        std::vector<Vector3>& positions, long frame) {
    // Half-sizes of the box searched around a target, so polygons up to 1 away in x and z and 2 in
    // y are considered.
    const float extents[3] = {1, 2, 1};
    if (frame % kFramesPerLeg == 0)
        for (int i = 0; i < kAgents; ++i) {
            dtPolyRef ref = 0;
            float target[3];
            // Detour wants three consecutive floats, so passing the address of x relies on Vector3
            // storing x, y and z side by side. Filter 0 is the one the agents use too, since their
            // parameters leave the filter type at zero.
            query->findNearestPoly(&LegTarget(i, frame).x, extents, crowd->getFilter(0), &ref, target);
            crowd->requestMoveTarget(ids[static_cast<size_t>(i)], ref, target);
        }
    crowd->update(kFrame, nullptr);
    for (int i = 0; i < kAgents; ++i) {
        const float* pos = crowd->getAgent(ids[static_cast<size_t>(i)])->npos;
        positions[static_cast<size_t>(i)] = {pos[0], pos[1], pos[2]};
    }
    benchmark::DoNotOptimize(positions.data());
}

void BM_CrowdBareLibrary(benchmark::State& state) {
    // The mesh is borrowed from SharedMesh, so it must not be freed here.
    dtNavMesh* nav = SharedMesh()->DetourNavMesh();
    const float agentRadius = SharedMesh()->Settings().agentRadius;
    dtCrowd* crowd = dtAllocCrowd();
    // The second argument is the largest agent radius the crowd has to allow for: twice the baked
    // radius, but at least 1. A baked radius of 0.4 gives 1, one of 0.7 gives 1.4.
    crowd->init(256, std::max(agentRadius * 2.0f, 1.0f), nav);
    // init fills the avoidance presets with the library's defaults, so this must come after it.
    // Preset 0 is copied, four values are replaced and the rest stay as they were.
    dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 7;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 3;
    crowd->setObstacleAvoidanceParams(0, &avoid);
    // The crowd plans with a query of its own; this one only snaps new targets onto the mesh.
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    query->init(nav, 4096);

    // Zeroing matters: it selects avoidance preset 0, the one adjusted above, and query filter 0.
    dtCrowdAgentParams p{};
    const NavMeshAgentParams defaults;
    p.radius = defaults.radius;
    p.height = defaults.height;
    p.maxAcceleration = defaults.acceleration;
    p.maxSpeed = defaults.speed;
    // Both ranges grow with the agent: a radius of 0.5 gives 6 here and 15 for path optimisation.
    p.collisionQueryRange = p.radius * 12.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                    DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    std::vector<int> ids;
    for (int i = 0; i < kAgents; ++i)
        ids.push_back(crowd->addAgent(&AgentLegs().start[static_cast<size_t>(i)].x, &p));
    std::vector<Vector3> positions(kAgents);
    long frame = 0;
    for (auto _ : state)
        FrameBareLibrary(crowd, query, ids, positions, frame++);
    int walking = 0;
    for (int id : ids) {
        const float* v = crowd->getAgent(id)->vel;
        // Compares squared speed with 0.25, which is 0.5 squared, so the threshold equals that of
        // the other two crowds.
        walking += v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 0.25f;
    }
    state.counters["walking"] = walking;
    state.SetItemsProcessed(state.iterations() * kAgents);
    dtFreeNavMeshQuery(query);
    dtFreeCrowd(crowd);
}
BENCHMARK(BM_CrowdBareLibrary)->Unit(benchmark::kMicrosecond);

// Reseeding on every call makes both path benchmarks answer the same questions. Attempts stop at
// 100,000, so a mesh with little walkable ground cannot keep the loop going for ever.
std::vector<std::pair<Vector3, Vector3>> QueryPairs() {
    Random::InitState(7);
    std::vector<std::pair<Vector3, Vector3>> pairs;
    NavMeshHit a, b;
    for (int attempt = 0; pairs.size() < kQueries && attempt < kQueries * 100; ++attempt) {
        const Vector3 p{Random::Range(-28.0f, 28.0f), 0, Random::Range(-28.0f, 28.0f)};
        const Vector3 q{Random::Range(-28.0f, 28.0f), 0, Random::Range(-28.0f, 28.0f)};
        // A pair counts only if both points lie within 0.5 of the mesh, and the snapped positions
        // are stored, so the queries start and end on walkable ground.
        if (SharedMesh()->SamplePosition(p, a, 0.5f, NavMeshAreas::AllAreas) &&
            SharedMesh()->SamplePosition(q, b, 0.5f, NavMeshAreas::AllAreas))
            pairs.emplace_back(a.position, b.position);
    }
    return pairs;
}

[[gnu::noinline]] void QueriesThroughNavMesh(const std::vector<std::pair<Vector3, Vector3>>& pairs,
                                             NavMeshPath& path) {
    for (const auto& [from, to] : pairs) {
        SharedMesh()->CalculatePath(from, to, NavMeshAreas::AllAreas, path);
        benchmark::DoNotOptimize(path.corners.data());
    }
}

void BM_PathQueriesThroughNavMesh(benchmark::State& state) {
    const auto pairs = QueryPairs();
    NavMeshPath path;
    // One path object serves all the queries, and room for its corners is reserved up front, as on
    // the bare side.
    path.corners.reserve(256);
    for (auto _ : state)
        QueriesThroughNavMesh(pairs, path);
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_PathQueriesThroughNavMesh)->Unit(benchmark::kMillisecond);

/// What a path query needs of the bare library, set up once.
struct BareQuery {
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    dtQueryFilter filter;
    // The sizes here must match the limits passed to findPath (1024 polygons) and findStraightPath
    // (256 corners of three floats); raising a limit alone would let Detour write past the end.
    std::vector<dtPolyRef> polys = std::vector<dtPolyRef>(1024);
    std::vector<float> straight = std::vector<float>(256 * 3);
    std::vector<Vector3> corners;
    BareQuery() {
        query->init(SharedMesh()->DetourNavMesh(), 4096);
        corners.reserve(256);
    }
    ~BareQuery() { dtFreeNavMeshQuery(query); }
};

// Both ends are snapped to polygons, findPath links them by a corridor of polygons, and
// findStraightPath pulls that corridor tight into corners. If no corridor is found, n and count
// stay 0 and corners ends up empty.
[[gnu::noinline]] void QueriesBareLibrary(const std::vector<std::pair<Vector3, Vector3>>& pairs,
                                          BareQuery& q) {
    const float extents[3] = {1, 2, 1};
    for (const auto& [from, to] : pairs) {
        dtPolyRef startRef = 0, endRef = 0;
        float start[3], end[3];
        q.query->findNearestPoly(&from.x, extents, &q.filter, &startRef, start);
        q.query->findNearestPoly(&to.x, extents, &q.filter, &endRef, end);
        int n = 0, count = 0;
        q.query->findPath(startRef, endRef, start, end, &q.filter, q.polys.data(), &n, 1024);
        q.query->findStraightPath(start, end, q.polys.data(), n, q.straight.data(), nullptr, nullptr, &count,
                                  256);
        // clear keeps the capacity, so later queries reuse the memory.
        q.corners.clear();
        for (int i = 0; i < count; ++i)
            q.corners.push_back({q.straight[static_cast<size_t>(i) * 3],
                                 q.straight[static_cast<size_t>(i) * 3 + 1],
                                 q.straight[static_cast<size_t>(i) * 3 + 2]});
        benchmark::DoNotOptimize(q.corners.data());
    }
}

void BM_PathQueriesBareLibrary(benchmark::State& state) {
    const auto pairs = QueryPairs();
    BareQuery q;
    for (auto _ : state)
        QueriesBareLibrary(pairs, q);
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_PathQueriesBareLibrary)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // This first call does the baking, which keeps it out of the first benchmark's time.
    if (!SharedMesh()) return 1;
    // Our layer against the bare library, pair by pair.
    bench::MedianRatioReporter reporter(
        {
            {"crowd, components / bare", "BM_CrowdThroughComponents", "BM_CrowdBareLibrary"},
            {"crowd, NavMeshCrowd / bare", "BM_CrowdThroughNavMeshCrowd", "BM_CrowdBareLibrary"},
            {"paths, NavMesh / bare", "BM_PathQueriesThroughNavMesh", "BM_PathQueriesBareLibrary"},
        },
        28);
    // The reporter is given benchmark names as strings, so renaming a benchmark function means
    // changing its pair above as well.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
