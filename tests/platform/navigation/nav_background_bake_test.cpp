// A surface that enters with an asynchronous scene load: baked on a worker while the load holds its
// first frame, safe when the scene goes away mid-bake, and baked in the frame (replaying exactly)
// when the run must replay.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "nav_test_support.h"
#include "navigation/components.h"
#include "runtime/runtime.h"

using namespace ironpaw;
using namespace navtest;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

/// A floor with a wall across it, its surface and one agent south of the wall. `cellSize` sets how
/// long the bake takes (the voxels grow with its inverse square).
std::string LevelText(const char* prefix, float floorSize, float cellSize) {
    return std::string("objects:\n") + "  - id: ground\n    name: " + prefix + "Ground\n" +
           "    components:\n      - type: ironpaw.NavMeshSource\n        shape: Plane\n" +
           "        size: [" + std::to_string(floorSize) + ", 0, " + std::to_string(floorSize) + "]\n" +
           "  - id: wall\n    name: " + prefix + "Wall\n    position: [-2, 1, 0]\n" +
           "    components:\n      - type: ironpaw.NavMeshSource\n        size: [16, 2, 0.5]\n" +
           "        area: 1\n" + "  - id: surface\n    name: " + prefix + "Surface\n" +
           "    components:\n      - type: ironpaw.NavMeshSurface\n" +
           "        settings: {agentRadius: 0.4, cellSize: " + std::to_string(cellSize) + "}\n" +
           "        useCache: false\n" + "  - id: walker\n    name: " + prefix + "Walker\n" +
           "    position: [0, 0, -6]\n    components:\n      - type: ironpaw.NavMeshAgent\n" +
           "        params: {speed: 4}\n";
}

/// An asset root with two levels: "quick" (build index 0) and "slow" (1), whose bake takes a good
/// part of a second, so that a test can act while it runs.
class AssetRoot {
public:
    AssetRoot() : path_(TempFolder("background-bake")) {
        std::filesystem::create_directories(path_ + "/scenes");
        std::ofstream(path_ + "/build.yaml") << "scenes: [scenes/quick.scene, scenes/slow.scene]\n";
        std::ofstream(path_ + "/scenes/quick.scene") << LevelText("", 20, 0);
        std::ofstream(path_ + "/scenes/slow.scene") << LevelText("Slow", 80, 0.05f);
    }
    ~AssetRoot() { std::filesystem::remove_all(path_); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

class NavBackgroundBake : public ::testing::Test {
protected:
    AssetRoot assets;
    CapturingLogSink log;
    Log::SinkGuard guard{log};
    World world;
    NavMeshSystem& nav = world.GetSystem<NavMeshSystem>();

    void SetUp() override {
        Log::SetConsoleEnabled(false);
        world.SetAssetRoot(assets.Path());
        nav.SetCacheFolder("");
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    /// One frame, with a pause so that the parse and bake workers get on.
    void Frame() {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        world.Tick(kFrame);
    }
    template <class Done>
    bool FramesUntil(Done done, int limit = 3000) {
        for (int i = 0; i < limit && !done(); ++i)
            Frame();
        return done();
    }
};

}  // namespace

TEST_F(NavBackgroundBake, LoadWaitsForTheWorkerThenAgentsPath) {
    AsyncOperationPtr op = world.Scenes().LoadSceneAsync(0);
    bool heldWithoutMesh = false;
    for (int i = 0; i < 3000 && !op->IsDone(); ++i) {
        Frame();
        NavMeshAgent* walker = world.FindFirstObjectByType<NavMeshAgent>();
        if (walker && !op->IsDone()) {
            EXPECT_EQ(nav.Crowd(), nullptr) << "the mesh comes in only as the load finishes";
            heldWithoutMesh = heldWithoutMesh || nav.IsBakingInBackground();
        }
    }
    ASSERT_TRUE(op->IsDone());
    ASSERT_TRUE(op->Succeeded());
    EXPECT_TRUE(heldWithoutMesh) << "the objects were in while the mesh was baked";
    NavMeshSurface* surface = world.FindFirstObjectByType<NavMeshSurface>();
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->LastReport().inBackground);
    EXPECT_GT(surface->LastReport().bakeMilliseconds, 0);

    // The mesh is in by the first playable frame: agents stand on it and walk around the wall.
    NavMeshAgent& walker = *world.FindFirstObjectByType<NavMeshAgent>();
    EXPECT_TRUE(walker.IsOnNavMesh());
    ASSERT_TRUE(walker.SetDestination({0, 0, 6}));
    EXPECT_EQ(walker.PathStatus(), NavMeshPathStatus::Complete);
    ASSERT_TRUE(FramesUntil([&] { return walker.RemainingDistance() < 0.05f; }, 900));
    EXPECT_LT(Vector3::Distance(walker.Object().Position(), {0, 0, 6}), 0.2f);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(NavBackgroundBake, SceneUnloadedMidBakeDropsItsMesh) {
    AsyncOperationPtr slow = world.Scenes().LoadSceneAsync(1);
    ASSERT_TRUE(FramesUntil([&] { return nav.IsBakingInBackground() || slow->IsDone(); }));
    ASSERT_FALSE(slow->IsDone());

    world.Scenes().UnloadSceneAsync(*world.SceneByName("slow"));
    ASSERT_TRUE(FramesUntil([&] { return slow->IsDone(); }));
    EXPECT_FALSE(slow->Succeeded()) << "its scene went away before it could play";
    EXPECT_FALSE(nav.IsBakingInBackground());
    EXPECT_EQ(nav.Crowd(), nullptr);

    // The next level gets its own mesh; the dropped one never lands, even once its worker is done.
    AsyncOperationPtr quick = world.Scenes().LoadSceneAsync(0);
    ASSERT_TRUE(FramesUntil([&] { return quick->IsDone(); }));
    ASSERT_TRUE(quick->Succeeded());
    NavMeshAgent* walker = world.FindFirstObjectByType<NavMeshAgent>();
    ASSERT_NE(walker, nullptr);
    EXPECT_TRUE(walker->IsOnNavMesh());
    const uint64_t quickMesh = nav.Mesh()->Hash();
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_EQ(nav.Mesh()->Hash(), quickMesh);
    EXPECT_FALSE(log.HasContaining(LogLevel::Info, "'SlowSurface': navigation mesh baked"));
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

TEST_F(NavBackgroundBake, AQueryDuringTheBakeWaitsForIt) {
    AsyncOperationPtr op = world.Scenes().LoadSceneAsync(1);
    ASSERT_TRUE(FramesUntil([&] { return nav.IsBakingInBackground() || op->IsDone(); }));
    ASSERT_FALSE(op->IsDone());
    NavMeshPath path;
    EXPECT_TRUE(nav.CalculatePath({0, 0, -6}, {0, 0, 6}, NavMeshAreas::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::Complete);
    EXPECT_FALSE(nav.IsBakingInBackground());
    Frame();
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(op->Succeeded());
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

TEST_F(NavBackgroundBake, ReplayableRunBakesInItsFrameAndReplaysExactly) {
    struct Trace {
        int loadFrames = 0;
        bool inBackground = false;
        std::vector<Vector3> walk;
    };
    auto run = [&] {
        Trace t;
        World replay;
        replay.SetAssetRoot(assets.Path());
        replay.GetSystem<NavMeshSystem>().SetCacheFolder("");
        replay.Scenes().waitForParse = true;
        AsyncOperationPtr op = replay.Scenes().LoadSceneAsync(0);
        while (!op->IsDone() && t.loadFrames < 100) {
            replay.Tick(kFrame);
            ++t.loadFrames;
            t.inBackground = t.inBackground || replay.GetSystem<NavMeshSystem>().IsBakingInBackground();
        }
        NavMeshAgent* walker = replay.FindFirstObjectByType<NavMeshAgent>();
        if (!walker || !walker->SetDestination({0, 0, 6})) return t;
        for (int i = 0; i < 120; ++i) {
            replay.Tick(kFrame);
            t.walk.push_back(walker->Object().Position());
        }
        return t;
    };
    const Trace first = run();
    const Trace second = run();
    EXPECT_FALSE(first.inBackground);
    ASSERT_EQ(first.walk.size(), 120u);
    EXPECT_EQ(first.loadFrames, second.loadFrames);
    EXPECT_EQ(first.walk, second.walk);
}
