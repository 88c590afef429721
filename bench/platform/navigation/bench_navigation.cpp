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

namespace {

using namespace ironpaw;

constexpr int kAgents = 100;
constexpr int kQueries = 1000;
constexpr float kFrame = 1.0f / 60.0f;
// Every agent turns round this often, so the crowd keeps walking and replanning.
constexpr int kFramesPerLeg = 240;

NavMeshGeometry Level() {
    NavMeshGeometry g;
    g.AddPlane(Matrix4x4::Identity(), {}, {60, 0, 60}, NavMeshAreas::Walkable);
    for (int x = -2; x <= 2; ++x)
        for (int z = -2; z <= 2; ++z)
            g.AddBox(Matrix4x4::Identity(), {x * 10.0f + 2.5f, 1, z * 10.0f}, {2, 2, 2},
                     NavMeshAreas::NotWalkable);
    return g;
}

const std::shared_ptr<NavMesh>& SharedMesh() {
    static const std::shared_ptr<NavMesh> mesh = [] {
        auto baked = NavMesh::Bake(Level(), {});
        if (!baked) {
            std::fprintf(stderr, "bake failed: %s\n", baked.GetError().message.c_str());
            return std::shared_ptr<NavMesh>();
        }
        return std::shared_ptr<NavMesh>(std::move(baked).Get());
    }();
    return mesh;
}

struct Legs {
    std::vector<Vector3> start, goal;
};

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

const Vector3& LegTarget(int agent, long frame) {
    return (frame / kFramesPerLeg) % 2 == 0 ? AgentLegs().goal[static_cast<size_t>(agent)]
                                            : AgentLegs().start[static_cast<size_t>(agent)];
}

void BM_CrowdThroughComponents(benchmark::State& state) {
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
    long frame = 0;
    for (auto _ : state) {
        if (frame % kFramesPerLeg == 0)
            for (int i = 0; i < kAgents; ++i)
                agents[static_cast<size_t>(i)]->SetDestination(LegTarget(i, frame));
        nav.Step(kFrame);
        ++frame;
    }
    int walking = 0;
    for (NavMeshAgent* a : agents)
        walking += a->Velocity().Magnitude() > 0.5f;
    state.counters["walking"] = walking;
    state.SetItemsProcessed(state.iterations() * kAgents);
    Log::SetConsoleEnabled(true);
}
BENCHMARK(BM_CrowdThroughComponents)->Unit(benchmark::kMicrosecond);

void BM_CrowdThroughNavMeshCrowd(benchmark::State& state) {
    NavMeshCrowd crowd(SharedMesh(), 256);
    std::vector<int> ids;
    for (int i = 0; i < kAgents; ++i)
        ids.push_back(crowd.AddAgent(AgentLegs().start[static_cast<size_t>(i)], {}));
    std::vector<Vector3> positions(kAgents);
    long frame = 0;
    for (auto _ : state) {
        if (frame % kFramesPerLeg == 0)
            for (int i = 0; i < kAgents; ++i)
                crowd.SetDestination(ids[static_cast<size_t>(i)], LegTarget(i, frame));
        crowd.Update(kFrame);
        for (int i = 0; i < kAgents; ++i)
            positions[static_cast<size_t>(i)] = crowd.State(ids[static_cast<size_t>(i)]).position;
        benchmark::DoNotOptimize(positions.data());
        ++frame;
    }
    int walking = 0;
    for (int id : ids)
        walking += crowd.State(id).velocity.Magnitude() > 0.5f;
    state.counters["walking"] = walking;
    state.SetItemsProcessed(state.iterations() * kAgents);
}
BENCHMARK(BM_CrowdThroughNavMeshCrowd)->Unit(benchmark::kMicrosecond);

void BM_CrowdBareLibrary(benchmark::State& state) {
    dtNavMesh* nav = SharedMesh()->DetourNavMesh();
    const float agentRadius = SharedMesh()->Settings().agentRadius;
    dtCrowd* crowd = dtAllocCrowd();
    crowd->init(256, std::max(agentRadius * 2.0f, 1.0f), nav);
    dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 7;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 3;
    crowd->setObstacleAvoidanceParams(0, &avoid);
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    query->init(nav, 4096);
    const float extents[3] = {1, 2, 1};

    dtCrowdAgentParams p{};
    const NavMeshAgentParams defaults;
    p.radius = defaults.radius;
    p.height = defaults.height;
    p.maxAcceleration = defaults.acceleration;
    p.maxSpeed = defaults.speed;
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
    for (auto _ : state) {
        if (frame % kFramesPerLeg == 0)
            for (int i = 0; i < kAgents; ++i) {
                dtPolyRef ref = 0;
                float target[3];
                query->findNearestPoly(&LegTarget(i, frame).x, extents, crowd->getFilter(0), &ref, target);
                crowd->requestMoveTarget(ids[static_cast<size_t>(i)], ref, target);
            }
        crowd->update(kFrame, nullptr);
        for (int i = 0; i < kAgents; ++i) {
            const float* pos = crowd->getAgent(ids[static_cast<size_t>(i)])->npos;
            positions[static_cast<size_t>(i)] = {pos[0], pos[1], pos[2]};
        }
        benchmark::DoNotOptimize(positions.data());
        ++frame;
    }
    int walking = 0;
    for (int id : ids) {
        const float* v = crowd->getAgent(id)->vel;
        walking += v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 0.25f;
    }
    state.counters["walking"] = walking;
    state.SetItemsProcessed(state.iterations() * kAgents);
    dtFreeNavMeshQuery(query);
    dtFreeCrowd(crowd);
}
BENCHMARK(BM_CrowdBareLibrary)->Unit(benchmark::kMicrosecond);

std::vector<std::pair<Vector3, Vector3>> QueryPairs() {
    Random::InitState(7);
    std::vector<std::pair<Vector3, Vector3>> pairs;
    NavMeshHit a, b;
    for (int attempt = 0; pairs.size() < kQueries && attempt < kQueries * 100; ++attempt) {
        const Vector3 p{Random::Range(-28.0f, 28.0f), 0, Random::Range(-28.0f, 28.0f)};
        const Vector3 q{Random::Range(-28.0f, 28.0f), 0, Random::Range(-28.0f, 28.0f)};
        if (SharedMesh()->SamplePosition(p, a, 0.5f, NavMeshAreas::AllAreas) &&
            SharedMesh()->SamplePosition(q, b, 0.5f, NavMeshAreas::AllAreas))
            pairs.emplace_back(a.position, b.position);
    }
    return pairs;
}

void BM_PathQueriesThroughNavMesh(benchmark::State& state) {
    const auto pairs = QueryPairs();
    NavMeshPath path;
    path.corners.reserve(256);
    for (auto _ : state) {
        for (const auto& [from, to] : pairs) {
            SharedMesh()->CalculatePath(from, to, NavMeshAreas::AllAreas, path);
            benchmark::DoNotOptimize(path.corners.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_PathQueriesThroughNavMesh)->Unit(benchmark::kMillisecond);

void BM_PathQueriesBareLibrary(benchmark::State& state) {
    const auto pairs = QueryPairs();
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    query->init(SharedMesh()->DetourNavMesh(), 4096);
    dtQueryFilter filter;
    const float extents[3] = {1, 2, 1};
    std::vector<dtPolyRef> polys(1024);
    std::vector<float> straight(256 * 3);
    std::vector<Vector3> corners;
    corners.reserve(256);
    for (auto _ : state) {
        for (const auto& [from, to] : pairs) {
            dtPolyRef startRef = 0, endRef = 0;
            float start[3], end[3];
            query->findNearestPoly(&from.x, extents, &filter, &startRef, start);
            query->findNearestPoly(&to.x, extents, &filter, &endRef, end);
            int n = 0, count = 0;
            query->findPath(startRef, endRef, start, end, &filter, polys.data(), &n, 1024);
            query->findStraightPath(start, end, polys.data(), n, straight.data(), nullptr, nullptr, &count,
                                    256);
            corners.clear();
            for (int i = 0; i < count; ++i)
                corners.push_back({straight[static_cast<size_t>(i) * 3],
                                   straight[static_cast<size_t>(i) * 3 + 1],
                                   straight[static_cast<size_t>(i) * 3 + 2]});
            benchmark::DoNotOptimize(corners.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
    dtFreeNavMeshQuery(query);
}
BENCHMARK(BM_PathQueriesBareLibrary)->Unit(benchmark::kMillisecond);

// Prints the table as usual, then our layer's CPU time over the bare library's for each pair (CPU
// time, as other builds on the machine make wall time noisy).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        Ratio("crowd, components / bare", "BM_CrowdThroughComponents", "BM_CrowdBareLibrary");
        Ratio("crowd, NavMeshCrowd / bare", "BM_CrowdThroughNavMeshCrowd", "BM_CrowdBareLibrary");
        Ratio("paths, NavMesh / bare", "BM_PathQueriesThroughNavMesh", "BM_PathQueriesBareLibrary");
    }

private:
    void Ratio(const char* label, const std::string& ours, const std::string& bare) {
        const auto a = times_.find(ours), b = times_.find(bare);
        if (a == times_.end() || b == times_.end() || b->second <= 0) return;
        std::printf("ratio %-28s %.2f\n", label, a->second / b->second);
    }
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!SharedMesh()) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
