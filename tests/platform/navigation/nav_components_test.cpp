// The navigation components in a running world: baking from sources, agents walking their
// objects, obstacles, the cache, scenes without navigation, and the authored form.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "nav_test_support.h"
#include "navigation/components.h"
#include "runtime/runtime.h"

using namespace ironpaw;
using namespace navtest;

namespace {

// Runs the navigation components inside a ticking World and checks what agents, the NavMeshSystem
// and the captured log report. The fixture gives each test its own world, log sink and cache
// folder. Adding a surface bakes the sources present at that moment, so tests place sources first,
// then the surface, then agents and obstacles. Later changes to sources or to an obstacle's
// position are checked after a Tick, which is also what moves the agents.
constexpr float kFrame = 1.0f / 50.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Member order matters here. The sink has to exist before the guard that installs it, and both
// before the world, so that messages from building and destroying the world land in the sink.
// Destruction runs in reverse, after TearDown has removed the cache folder.
class NavWorld : public ::testing::Test {
protected:
    // Named after the running test, so tests do not pick up each other's cached meshes. A fixture
    // is constructed while its test is current, so current_test_info() is not null here.
    std::string cache = TempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    CapturingLogSink log;
    Log::SinkGuard guard{log};
    World world;
    // Refers to a system inside `world`, so it has to be declared after it.
    NavMeshSystem& nav = world.GetSystem<NavMeshSystem>();

    void SetUp() override {
        Log::SetConsoleEnabled(false);
        // Has to come before any Surface() call, because adding a surface already bakes or loads
        // through this folder.
        nav.SetCacheFolder(cache);
    }
    void TearDown() override {
        Log::SetConsoleEnabled(true);
        std::filesystem::remove_all(cache);
    }

    // The fields are written after AddComponent, so a test that adds a source while a surface
    // already exists ticks the world before it looks at the mesh.
    NavMeshSource& Source(const char* name, NavMeshSourceShape shape, Vector3 position, Vector3 size,
                          int area = NavMeshAreas::Walkable) {
        SceneObject& o = world.CreateObject(name);
        o.SetPosition(position);
        auto& s = o.AddComponent<NavMeshSource>();
        s.shape = shape;
        s.size = size;
        s.area = area;
        return s;
    }
    // The plane is centred on its position: the default size covers -10 to 10 on x and z. The
    // baked mesh ends about an agent radius inside that edge, which is why tests expect agents to
    // halt a little short of 10.
    NavMeshSource& Floor(Vector3 position = {}, Vector3 size = {20, 0, 20}) {
        return Source("Floor", NavMeshSourceShape::Plane, position, size);
    }
    NavMeshSurface& Surface() { return world.CreateObject("Surface").AddComponent<NavMeshSurface>(); }
    // The position is set before the component is added, so the agent starts out at that place and
    // not at the origin.
    NavMeshAgent& Agent(const char* name, Vector3 position) {
        SceneObject& o = world.CreateObject(name);
        o.SetPosition(position);
        return o.AddComponent<NavMeshAgent>();
    }
    NavMeshObstacle& Pillar(Vector3 position, float radius) {
        SceneObject& o = world.CreateObject("Pillar");
        o.SetPosition(position);
        auto& ob = o.AddComponent<NavMeshObstacle>();
        ob.shape = NavMeshObstacleShape::Cylinder;
        ob.radius = radius;
        ob.height = 2;
        return ob;
    }
    // Ticks until `done` holds or the time is used up, and returns the simulated seconds. `done`
    // is asked before each tick, so a condition that already holds costs no tick, and callers also
    // use it to sample values every frame. Running out of time is not reported as a failure, so
    // the expectations after the call have to catch it.
    template <class Done>
    float RunUntil(float seconds, Done done) {
        float t = 0;
        while (t < seconds && !done()) {
            world.Tick(kFrame);
            t += kFrame;
        }
        return t;
    }
    void Run(float seconds) {
        RunUntil(seconds, [] { return false; });
    }
    // Distance on the ground plane. The mesh surface can lie slightly above or below the source
    // geometry, and that height difference should not count.
    static float Flat(const Vector3& a, const Vector3& b) {
        return Vector3::Distance({a.x, 0, a.z}, {b.x, 0, b.z});
    }
};

}  // namespace

TEST_F(NavWorld, AgentWalksItsObjectAroundAnObstacleAndStopsWithinStoppingDistance) {
    Floor();
    Surface();
    Pillar({0, 1, 0}, 1.0f);
    NavMeshAgent& agent = Agent("Walker", {0, 0, -6});
    agent.params.stoppingDistance = 1.5f;
    const Vector3 goal{0, 0, 6};
    ASSERT_TRUE(agent.SetDestination(goal));
    EXPECT_TRUE(agent.HasPath());
    // The path is planned inside SetDestination, so it can be read without a tick in between.
    EXPECT_FALSE(agent.PathPending());
    NavMeshPath path;
    ASSERT_TRUE(agent.GetPath(path));
    EXPECT_GE(path.corners.size(), 3u) << "the path bends around the pillar";

    SceneObject& walker = agent.Object();
    float closest = 100;
    // Velocity alone would end the loop at once, since the agent starts at rest. The remaining
    // distance of more than 12 keeps it going until the agent has arrived and come to a halt.
    RunUntil(20, [&] {
        closest = std::min(closest, Flat(walker.Position(), {0, 0, 0}));
        return agent.RemainingDistance() <= agent.params.stoppingDistance + 0.05f &&
               agent.Velocity().Magnitude() < 0.01f;
    });
    Run(0.5f);
    // The pillar's radius of 1 plus an agent radius of 0.5 puts the edge of the hole at about 1.5
    // from the centre. The bound of 1.3 leaves room for the coarse outline of the carved hole.
    EXPECT_GT(closest, 1.3f);
    EXPECT_LE(agent.RemainingDistance(), agent.params.stoppingDistance + 0.05f);
    EXPECT_LE(Flat(walker.Position(), goal), agent.params.stoppingDistance + 0.1f);
    // Together with the line above, this places the agent between 1.2 and 1.6 from the goal: it
    // has stopped near the stopping distance and has not walked on to the goal itself.
    EXPECT_GT(Flat(walker.Position(), goal), agent.params.stoppingDistance - 0.3f);
    EXPECT_EQ(walker.Position(), agent.NextPosition()) << "the object is where the agent is";
    EXPECT_GT(walker.Forward().z, 0.7f) << "turned toward where it walked";
    EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0);
}

TEST_F(NavWorld, OffMeshDestinationSnapsAndUnreachableOneIsPartial) {
    Floor();
    // An island from x = 27 to 33, cut off from the main floor, which ends at x = 10.
    Floor({30, 0, 0}, {6, 0, 6});
    Surface();
    NavMeshAgent& agent = Agent("Walker", {0, 0, 0});
    // A point around a target, off the mesh in the x-y plane.
    ASSERT_TRUE(agent.SetDestination({3, 4, 0}));
    EXPECT_NEAR(agent.Destination().y, 0, 0.2f);
    EXPECT_NEAR(agent.Destination().x, 3, 0.1f);
    EXPECT_EQ(agent.PathStatus(), NavMeshPathStatus::Complete);

    ASSERT_TRUE(agent.SetDestination({30, 0, 0}));
    EXPECT_EQ(agent.PathStatus(), NavMeshPathStatus::Partial);
    // On a partial path the remaining distance counts to the reachable end and not to the
    // requested point. It therefore falls to zero at the floor's edge, although the target is
    // still some 20 units away.
    RunUntil(10, [&] { return agent.RemainingDistance() < 0.05f; });
    EXPECT_GT(agent.Object().Position().x, 8.5f);
    EXPECT_LT(agent.Object().Position().x, 10.0f);
}

TEST_F(NavWorld, WorldWithoutNavigationLogsOnceAndGivesDefinedResults) {
    NavMeshAgent& agent = Agent("Walker", {1, 0, 1});
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(agent.SetDestination({0, 0, 5}));
    EXPECT_TRUE(log.HasContaining(LogLevel::Warning, "no navigation mesh is loaded"));
    // Counted here, before the direct queries below add a warning of their own.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1) << "repeated calls do not flood the log";

    NavMeshPath path;
    // A leftover corner shows that a failed query empties the caller's path and does not leave old
    // data in it.
    path.corners.push_back({});
    EXPECT_FALSE(nav.CalculatePath({0, 0, 0}, {1, 0, 1}, NavMeshAreas::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::Invalid);
    EXPECT_TRUE(path.corners.empty());
    NavMeshHit hit;
    EXPECT_FALSE(nav.SamplePosition({0, 0, 0}, hit, 10, NavMeshAreas::AllAreas));
    // Raycast answers true for a blocked way, so without a mesh it reports true where the other
    // queries report false. A caller that reads false as a free line is then not sent across
    // missing ground.
    EXPECT_TRUE(nav.Raycast({0, 0, 0}, {1, 0, 1}, hit, NavMeshAreas::AllAreas));
    EXPECT_TRUE(log.HasContaining(LogLevel::Warning, "found no navigation mesh"));

    Run(0.2f);
    EXPECT_EQ(agent.Object().Position(), Vector3(1, 0, 1));
    EXPECT_FALSE(agent.HasPath());
    EXPECT_EQ(agent.RemainingDistance(), 0.0f);
    EXPECT_EQ(agent.Velocity(), Vector3::Zero());

    // A surface with nothing to bake says so, and the world still has no mesh.
    log.Clear();
    // The log was cleared just before, so the warning found below can only come from adding this
    // surface.
    NavMeshSurface& surface = Surface();
    EXPECT_FALSE(nav.HasMesh());
    EXPECT_TRUE(log.HasContaining(LogLevel::Warning, "no NavMeshSource geometry"));
    EXPECT_FALSE(surface.LastReport().message.empty());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// NaN compares false with everything, so an ordinary range check can let it through. Each call
// gets a single bad value, on a different axis or as the search distance, and has to refuse by
// returning false.
TEST_F(NavWorld, NonFiniteInputsAreRefused) {
    Floor();
    Surface();
    NavMeshAgent& agent = Agent("Walker", {0, 0, 0});
    EXPECT_FALSE(agent.SetDestination({kNaN, 0, 0}));
    EXPECT_TRUE(log.HasContaining(LogLevel::Warning, "not finite"));
    EXPECT_FALSE(agent.Warp({0, kNaN, 0}));
    NavMeshPath path;
    EXPECT_FALSE(nav.CalculatePath({0, 0, 0}, {kNaN, 0, 0}, NavMeshAreas::AllAreas, path));
    NavMeshHit hit;
    EXPECT_FALSE(nav.SamplePosition({0, 0, 0}, hit, kNaN, NavMeshAreas::AllAreas));
    EXPECT_TRUE(agent.SetDestination({0, 0, 3})) << "refusals leave the agent usable";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(NavWorld, WithUpdatePositionOffTheAgentPlansFromWhereTheObjectIsMoved) {
    Floor();
    Surface();
    NavMeshAgent& agent = Agent("Walker", {0, 0, -5});
    agent.updatePosition = false;
    agent.updateRotation = false;
    ASSERT_TRUE(agent.SetDestination({0, 0, 5}));
    Run(1);
    SceneObject& body = agent.Object();
    EXPECT_EQ(body.Position(), Vector3(0, 0, -5)) << "the agent does not move its object";
    EXPECT_GT(agent.DesiredVelocity().z, 1.0f) << "but it still wants to go";
    EXPECT_GT(agent.NextPosition().z, -5.0f);
    // The agent starts at -5 and may run ahead of its object by less than 0.2, even after a second
    // of wanting to walk. Without the pull back it would be several units along by now.
    EXPECT_LT(agent.NextPosition().z, -4.8f) << "pulled back to the object every frame";
    const float before = agent.RemainingDistance();
    // Root motion moves the body; the agent plans from there.
    for (int i = 0; i < 50; ++i) {
        // Fifty steps of 0.05 move the body 2.5 units toward the goal, which is the drop in
        // remaining distance expected below.
        body.SetPosition(body.Position() + Vector3{0, 0, 0.05f});
        world.Tick(kFrame);
    }
    EXPECT_NEAR(agent.RemainingDistance(), before - 2.5f, 0.2f);
    EXPECT_EQ(body.Rotation(), Quaternion::Identity());
}

TEST_F(NavWorld, WarpDisableAndStop) {
    Floor();
    Surface();
    NavMeshAgent& agent = Agent("Walker", {0, 0, -5});
    ASSERT_TRUE(agent.SetDestination({0, 0, 5}));
    ASSERT_TRUE(agent.Warp({4, 0, 4}));
    EXPECT_LT(Flat(agent.Object().Position(), {4, 0, 4}), 0.05f) << "warping moves the object";
    EXPECT_TRUE(agent.HasPath()) << "and keeps the destination";
    // The floor ends at x = 10, so there is no mesh near this point and the warp is refused.
    EXPECT_FALSE(agent.Warp({100, 0, 0}));

    agent.isStopped = true;
    // The first half second gives the agent time to brake. Only the second one is measured for
    // standing still.
    Run(0.5f);
    const Vector3 held = agent.Object().Position();
    Run(0.5f);
    EXPECT_LT(Flat(agent.Object().Position(), held), 0.01f);
    EXPECT_TRUE(agent.HasPath());

    agent.SetEnabled(false);
    EXPECT_FALSE(agent.HasPath());
    EXPECT_FALSE(agent.SetDestination({0, 0, 0}));
    EXPECT_TRUE(log.HasContaining(LogLevel::Warning, "not active"));
    // Disabling dropped the path, so enabling alone does not set the agent walking again: it needs
    // a new destination, and the stop flag has to be cleared as well.
    agent.SetEnabled(true);
    agent.isStopped = false;
    ASSERT_TRUE(agent.SetDestination({-4, 0, 4}));
    RunUntil(5, [&] { return agent.RemainingDistance() < 0.05f; });
    EXPECT_LT(Flat(agent.Object().Position(), {-4, 0, 4}), 0.1f);
    agent.ResetPath();
    EXPECT_FALSE(agent.HasPath());
}

TEST_F(NavWorld, SecondWorldLoadsTheBakeFromTheCache) {
    Floor();
    // The wall covers x from -10 to 6 and leaves a gap up to x = 10, so any way across has to bend
    // around its end.
    Source("Wall", NavMeshSourceShape::Box, {-2, 1, 0}, {16, 2, 0.5f}, NavMeshAreas::NotWalkable);
    NavMeshSurface& first = Surface();
    ASSERT_TRUE(nav.HasMesh());
    EXPECT_FALSE(first.LastReport().fromCache);
    EXPECT_TRUE(log.HasContaining(LogLevel::Info, "baked"));

    World second;
    NavMeshSystem& nav2 = second.GetSystem<NavMeshSystem>();
    // The second world has its own system, which must be pointed at the same folder before its
    // surface is added.
    nav2.SetCacheFolder(cache);
    // Same sources as the first world, in the same order.
    auto& floor = second.CreateObject("Floor").AddComponent<NavMeshSource>();
    floor.shape = NavMeshSourceShape::Plane;
    floor.size = {20, 0, 20};
    SceneObject& wall = second.CreateObject("Wall");
    wall.SetPosition({-2, 1, 0});
    // The shape is left at its default, which has to be Box: the cache entry is found by its
    // input, so other geometry would lead to another file and a fresh bake.
    auto& w = wall.AddComponent<NavMeshSource>();
    w.size = {16, 2, 0.5f};
    w.area = NavMeshAreas::NotWalkable;
    NavMeshSurface& again = second.CreateObject("Surface").AddComponent<NavMeshSurface>();
    ASSERT_TRUE(nav2.HasMesh());
    EXPECT_TRUE(again.LastReport().fromCache);
    EXPECT_EQ(again.LastReport().cacheFile, first.LastReport().cacheFile);
    EXPECT_TRUE(log.HasContaining(LogLevel::Info, "loaded from"));
    NavMeshPath path;
    // Shows that the loaded mesh answers queries and still contains the wall: a straight way would
    // have only two corners.
    ASSERT_TRUE(nav2.CalculatePath({0, 0, -5}, {0, 0, 5}, NavMeshAreas::AllAreas, path));
    EXPECT_GE(path.corners.size(), 3u);
}

TEST_F(NavWorld, AddedSourcesRebakeAndWalkingAgentsCarryOn) {
    Floor();
    Floor({30, 0, 0}, {6, 0, 6});
    NavMeshSurface& surface = Surface();
    NavMeshAgent& agent = Agent("Walker", {0, 0, 0});
    ASSERT_TRUE(agent.SetDestination({30, 0, 0}));
    EXPECT_EQ(agent.PathStatus(), NavMeshPathStatus::Partial);
    const uint64_t before = nav.Mesh()->Hash();
    Run(0.5f);

    // A bridge to the island appears (a level piece is instantiated).
    Source("Bridge", NavMeshSourceShape::Plane, {18.5f, 0, 0}, {19, 0, 3});
    // The bridge covers x from 9 to 28 and so overlaps the floor and the island by one unit each.
    // This single tick has to bake the new mesh and move the agent over to it.
    world.Tick(kFrame);
    EXPECT_NE(nav.Mesh()->Hash(), before);
    EXPECT_TRUE(agent.HasPath()) << "the destination survives the new mesh";
    // Complete is only possible if the agent kept the point it was asked for. Replanning toward
    // the old partial end at the floor's edge would leave it short of the island.
    EXPECT_EQ(agent.PathStatus(), NavMeshPathStatus::Complete);
    RunUntil(20, [&] { return agent.RemainingDistance() < 0.05f; });
    EXPECT_LT(Flat(agent.Object().Position(), {30, 0, 0}), 0.1f);

    // Switching the surface off takes the mesh away; agents stand where they are.
    surface.Object().SetActive(false);
    // Checked without a tick: deactivating the surface takes effect at once.
    EXPECT_FALSE(nav.HasMesh());
    EXPECT_FALSE(agent.HasPath());
    // Ticks with an agent present but no mesh, to show that the update copes with that state.
    Run(0.1f);
}

TEST_F(NavWorld, ObstaclesCarveFollowTheirObjectAndSpareTheirOwnAgent) {
    Floor();
    Surface();
    NavMeshObstacle& pillar = Pillar({0, 1, 0}, 1.0f);
    NavMeshPath path;
    ASSERT_TRUE(nav.CalculatePath({0, 0, -6}, {0, 0, 6}, NavMeshAreas::AllAreas, path));
    EXPECT_TRUE(pillar.IsCarving());
    EXPECT_GE(path.corners.size(), 3u);

    // Moved aside: carved again where it now stands.
    pillar.Object().SetPosition({5, 1, 0});
    // A moved obstacle is carved again during the tick, so the queries below must come after it.
    world.Tick(kFrame);
    ASSERT_TRUE(nav.CalculatePath({0, 0, -6}, {0, 0, 6}, NavMeshAreas::AllAreas, path));
    EXPECT_EQ(path.corners.size(), 2u);
    ASSERT_TRUE(nav.CalculatePath({5, 0, -6}, {5, 0, 6}, NavMeshAreas::AllAreas, path));
    EXPECT_GE(path.corners.size(), 3u);

    // A box obstacle turned with its object.
    SceneObject& gate = world.CreateObject("Gate");
    gate.SetPosition({-4, 1, 0});
    gate.SetEulerAngles({0, 90, 0});
    auto& box = gate.AddComponent<NavMeshObstacle>();
    box.shape = NavMeshObstacleShape::Box;
    box.size = {0.4f, 2, 6};  // 6 long on local z, so along world x once turned
    world.Tick(kFrame);
    NavMeshHit hit;
    // Turned by 90 degrees, the box covers x from -7 to -1, so (-6, 0, 0) lies inside it and the
    // nearest mesh is more than 0.5 away. Unturned, it would end near x = -4.2 and this point
    // would be open floor.
    ASSERT_TRUE(nav.SamplePosition({-6, 0, 0}, hit, 3, NavMeshAreas::AllAreas));
    EXPECT_GT(hit.distance, 0.5f);

    // An obstacle on an object with an active agent leaves the ground under that agent.
    SceneObject& enemy = world.CreateObject("Enemy");
    enemy.SetPosition({0, 0, -6});
    auto& own = enemy.AddComponent<NavMeshObstacle>();
    auto& walker = enemy.AddComponent<NavMeshAgent>();
    world.Tick(kFrame);
    // If the obstacle carved here, its own agent would stand in the hole and could not plan a
    // path.
    EXPECT_FALSE(own.IsCarving());
    EXPECT_TRUE(walker.SetDestination({0, 0, 6}));
    walker.SetEnabled(false);  // a dead body: now it blocks
    world.Tick(kFrame);
    EXPECT_TRUE(own.IsCarving());

    pillar.Object().SetActive(false);
    EXPECT_FALSE(pillar.IsCarving());
}

TEST_F(NavWorld, AuthoredSceneSetsEveryComponent) {
    // Scene files refer to components by these registered names, so renaming one breaks authored
    // scenes even though the C++ code still compiles.
    for (const char* type : {"ironpaw.NavMeshSource", "ironpaw.NavMeshSurface", "ironpaw.NavMeshAgent",
                             "ironpaw.NavMeshObstacle"})
        EXPECT_NE(TypeRegistry::Instance().Find(type), nullptr) << type;
    const TypeInfo* agentType = TypeRegistry::Instance().Find("ironpaw.NavMeshAgent");
    ASSERT_NE(agentType, nullptr);
    for (const char* op : {"SetDestination", "ResetPath", "Warp"})
        EXPECT_NE(agentType->FindOp(op), nullptr) << op;

    const std::string root = TempFolder("authored");
    {
        // The inner scope closes the stream, so the whole text is on disk before the scene is
        // loaded.
        std::ofstream out(root + "/level.scene");
        out << R"(objects:
  - id: ground
    name: Ground
    components:
      - type: ironpaw.NavMeshSource
        shape: Mesh
        vertices: [[-10, 0, -10], [-10, 0, 10], [10, 0, 10], [10, 0, -10]]
        triangles: [0, 1, 2, 0, 2, 3]
  - id: surface
    name: Surface
    components:
      - type: ironpaw.NavMeshSurface
        settings: {agentRadius: 0.4}
        layerMask: 1
        useCache: false
  - id: rock
    name: Rock
    position: [0, 1, 0]
    components:
      - type: ironpaw.NavMeshObstacle
        shape: Box
        size: [2, 2, 2]
  - id: walker
    name: Walker
    position: [0, 0, -6]
    components:
      - type: ironpaw.NavMeshAgent
        params: {speed: 5, stoppingDistance: 0.5, avoidancePriority: 20, areaMask: 1}
        updateRotation: false
)";
    }
    world.SetAssetRoot(root);
    StagedObjects staged;
    std::vector<LoadError> errors;
    ASSERT_TRUE(world.Assets().LoadSceneObjects("level.scene", staged, errors));
    ASSERT_TRUE(errors.empty()) << errors.front().ToString();
    Scene& scene = world.CreateScene("Level");
    // Staged objects live outside the world until they are adopted. The move hands over each root,
    // so `staged` must not be used for them afterwards.
    for (auto& r : staged.roots)
        world.AdoptRoot(std::move(r), scene);

    NavMeshAgent* agent = world.FindFirstObjectByType<NavMeshAgent>();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->params.speed, 5.0f);
    EXPECT_EQ(agent->params.avoidancePriority, 20);
    EXPECT_FALSE(agent->updateRotation);
    NavMeshSurface* surface = world.FindFirstObjectByType<NavMeshSurface>();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->settings.agentRadius, 0.4f);
    EXPECT_FALSE(surface->useCache);
    // Works without a tick, so adopting the roots must already have baked the ground. The rock
    // spans -1 to 1 on x and z and sits on the straight line from the walker to this goal.
    ASSERT_TRUE(agent->SetDestination({0, 0, 6}));
    EXPECT_TRUE(world.FindFirstObjectByType<NavMeshObstacle>()->IsCarving());
    NavMeshPath path;
    ASSERT_TRUE(agent->GetPath(path));
    EXPECT_GE(path.corners.size(), 3u) << "around the rock";
    std::filesystem::remove_all(root);
}
