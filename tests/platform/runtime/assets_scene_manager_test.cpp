// Asynchronous scene loads: slices per frame, held activation, single and additive modes.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "assets_test_types.h"

namespace assets_test {
namespace {

// Drives a real World frame by frame to check how scene loads start, progress, activate and fail.
// The tests request a load, tick until the parsed file yields its first slice, then compare the
// operation's progress with the global ProbeLog counts and events after each frame. Because that
// log is shared by all tests, it is reset before each one. Scene requests go through the manager
// owned by the fixture's world, and the sink collects the log messages that the failure cases
// search.
class AssetsSceneManager : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        ProbeLog::Reset();
        world.SetAssetRoot(std::string(IRONPAW_TEST_FIXTURES) + "/assets");
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    /// Ticks until the file has been parsed on the worker (the first slice then follows at once).
    void TickUntilStarted(const AsyncOperation& op) {
        // Parsing runs on another thread, so the number of frames it needs varies. The cap of 2000
        // keeps a stuck load from hanging the test: the loop then just returns, and the caller's
        // own expectations fail.
        for (int i = 0; i < 2000 && op.Progress() == 0 && !op.IsDone(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            TickAndCount();
        }
    }
    /// One frame; returns how many probes that frame created.
    int TickAndCount() {
        int before = ProbeLog::Constructed();
        world.Tick(1.0f / 60);
        return ProbeLog::Constructed() - before;
    }
    std::vector<std::string> SceneNames() const {
        std::vector<std::string> out;
        for (size_t i = 0; i < world.SceneCount(); ++i)
            out.push_back(world.SceneAt(i).Name());
        return out;
    }

    // Declaration order matters here: the guard refers to the sink and the scenes reference to the
    // world. Destruction runs in reverse, so the world goes first and can still log into a living
    // sink.
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
    World world;
    SceneManager& scenes = world.Scenes();
};

TEST_F(AssetsSceneManager, ReadsTheBuildList) {
    // The order of this list defines the build indices the other tests rely on: 0 is menu, 1 is
    // level.
    EXPECT_EQ(scenes.BuildList(), (std::vector<std::string>{"scenes/menu.scene", "scenes/level.scene"}));
    EXPECT_EQ(scenes.SceneCountInBuildSettings(), 2);
}

TEST_F(AssetsSceneManager, CreatesInSlicesAndHoldsActivationAtNinetyPercent) {
    // With ten probes in the level, a budget of 3 gives creation frames of 3, 3, 3 and 1.
    scenes.creationBudget = 3;
    std::vector<std::string> loaded;
    scenes.AddSceneLoadedListener([&](Scene& s, LoadSceneMode) { loaded.push_back(s.Name()); });
    AsyncOperationPtr op = scenes.LoadSceneAsync(1);
    // Must be set before the first tick, otherwise the load could run past 0.9 and activate.
    op->SetAllowActivation(false);
    EXPECT_TRUE(scenes.IsLoading());
    int completed = 0;
    op->OnCompleted([&](AsyncOperation&) { ++completed; });

    std::vector<int> perFrame;
    int first = 0;
    {
        // Counts over the whole wait, since the ticks before parsing ends create nothing and only
        // the last one delivers the first slice.
        int before = ProbeLog::Constructed();
        TickUntilStarted(*op);
        first = ProbeLog::Constructed() - before;
    }
    perFrame.push_back(first);
    float last = op->Progress();
    // The first slice is already recorded, so this adds six entries: 3, 3 and 1 probes, then three
    // frames that fill in fields.
    for (int i = 0; i < 20 && op->Progress() < 0.9f; ++i) {
        perFrame.push_back(TickAndCount());
        EXPECT_GE(op->Progress(), last);
        last = op->Progress();
    }
    // Ten objects at three per frame, then their fields: never more than three in a frame.
    EXPECT_EQ(perFrame.size(), 7u);
    EXPECT_EQ(std::vector<int>(perFrame.begin(), perFrame.begin() + 4), (std::vector<int>{3, 3, 3, 1}));
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);

    for (int i = 0; i < 5; ++i)
        TickAndCount();
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f) << "held while activation is not allowed";
    EXPECT_FALSE(op->IsDone());
    EXPECT_TRUE(ProbeLog::Events().empty()) << "nothing of the held scene is active";
    // A held scene can't be found through the world until it activates.
    EXPECT_EQ(world.SceneByName("level"), nullptr);

    // Activation is spread too: whole roots, about three objects a frame. No first-frame hook
    // runs before every creation and activation hook of the load has.
    op->SetAllowActivation(true);
    std::vector<size_t> activatedPerFrame;
    for (int i = 0; i < 10 && !op->IsDone(); ++i) {
        const size_t before = ProbeLog::Events().size();
        TickAndCount();
        // Each probe logs two events on entry, OnCreate and OnActivate, so six new events mean
        // three probes activated.
        activatedPerFrame.push_back((ProbeLog::Events().size() - before) / 2);
        EXPECT_EQ(ProbeLog::Started(), 0) << "no OnStart while roots are still entering";
    }
    EXPECT_EQ(activatedPerFrame, (std::vector<size_t>{3, 3, 3, 1}));
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(op->Succeeded());
    EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(loaded, (std::vector<std::string>{"level"}));
    EXPECT_FALSE(scenes.IsLoading());
    Scene* level = world.SceneByBuildIndex(1);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(world.ActiveScene(), level);
    EXPECT_EQ(level->Path(), "scenes/level.scene");
    // Stops the test here on a wrong count, because Root(9) below needs all ten roots.
    ASSERT_EQ(level->RootCount(), 10u);
    EXPECT_EQ(level->Root(9).LocalPosition(), Vector3(9, 0, 0));
    EXPECT_TRUE(level->Root(0).ActiveInHierarchy());
    EXPECT_EQ(ProbeLog::Events().size(), 20u) << "OnCreate and OnActivate of ten probes";
    // The load finished in the previous tick, yet OnStart runs only in this next one.
    TickAndCount();
    EXPECT_EQ(ProbeLog::Started(), 10);
    EXPECT_EQ(ProbeLog::EventsAtFirstStart(), 20u);
}

// A system that needs a few frames for the new objects (as a background bake does).
class SlowToPrepare : public WorldSystem {
public:
    explicit SlowToPrepare(World&) {}
    int framesLeft = 3;
    int asked = 0;
    bool ReadyForPlay() override {
        ++asked;
        // Counts down before comparing: from 3, the calls see 2, 1 and 0 and refuse, and the
        // fourth sees -1 and agrees.
        return --framesLeft < 0;
    }
};

TEST_F(AssetsSceneManager, ASystemNotReadyHoldsTheFirstFrameOfTheLoad) {
    SlowToPrepare& slow = world.GetSystem<SlowToPrepare>();
    AsyncOperationPtr op = scenes.LoadSceneAsync(1);
    TickUntilStarted(*op);
    // Stops in the very frame that first asks the system, so the count below must be exactly 1.
    for (int i = 0; i < 20 && slow.asked == 0; ++i)
        TickAndCount();
    ASSERT_EQ(slow.asked, 1) << "asked once every root has entered";
    EXPECT_EQ(ProbeLog::Events().size(), 20u) << "every probe created and active";
    // These three ticks make asks two, three and four. The last one succeeds, so the operation is
    // done right after the loop.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(op->IsDone());
        EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
        TickAndCount();
        EXPECT_EQ(ProbeLog::Started(), 0) << "no first-frame hook while the system prepares";
    }
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(op->Succeeded());
    EXPECT_EQ(slow.asked, 4);
    TickAndCount();
    EXPECT_EQ(ProbeLog::Started(), 10);

    // A load within the call does not wait for it.
    slow.framesLeft = 1000;
    EXPECT_TRUE(scenes.LoadScene(0));
}

TEST_F(AssetsSceneManager, SingleReplacesAdditiveAddsKeptObjectsSurvive) {
    ASSERT_TRUE(scenes.LoadScene(0));
    SceneObject& kept = world.CreateObject("Kept");
    kept.AddComponent<Probe>();
    world.KeepAcrossLoads(kept);
    // The kept object's holder is not among the scenes the world lists.
    ASSERT_EQ(SceneNames(), (std::vector<std::string>{"menu"}));
    Scene* menu = world.ActiveScene();

    AsyncOperationPtr add = scenes.LoadSceneAsync("level", LoadSceneMode::Additive);
    TickUntilStarted(*add);
    for (int i = 0; i < 10 && !add->IsDone(); ++i)
        TickAndCount();
    ASSERT_TRUE(add->Succeeded());
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{"menu", "level"}));
    EXPECT_EQ(world.ActiveScene(), menu) << "an additive load leaves the active scene";

    std::vector<std::string> unloading;
    scenes.AddSceneUnloadingListener([&](Scene& s) {
        // Still whole when the listener runs.
        unloading.push_back(s.Name() + (s.RootCount() > 0 && s.Root(0).ActiveInHierarchy() ? "+" : "-"));
    });
    // Drops earlier events so the check below sees only what the single load caused.
    ProbeLog::Events().clear();
    // Loads menu while a menu is already open: the old one is unloaded along with level, and one
    // fresh copy remains.
    AsyncOperationPtr single = scenes.LoadSceneAsync(0, LoadSceneMode::Single);
    TickUntilStarted(*single);
    for (int i = 0; i < 10 && !single->IsDone(); ++i)
        TickAndCount();
    ASSERT_TRUE(single->Succeeded());
    EXPECT_EQ(unloading, (std::vector<std::string>{"menu+", "level+"}));
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{"menu"}));
    EXPECT_EQ(world.ActiveScene()->BuildIndex(), 0);
    EXPECT_TRUE(kept.ActiveInHierarchy());
    for (const std::string& e : ProbeLog::Events())
        EXPECT_NE(e, "Kept:OnDeactivate");
    // Comparing addresses proves it is the same object, not a recreated one.
    EXPECT_EQ(world.FindObject("Kept"), &kept);
}

TEST_F(AssetsSceneManager, BadRequestsFailAtOnceAndBrokenFilesFailWithoutEnteringTheWorld) {
    AsyncOperationPtr op = scenes.LoadSceneAsync(7);
    // Done without a single tick, so a bad index is rejected inside the call itself.
    EXPECT_TRUE(op->IsDone());
    EXPECT_FALSE(op->Succeeded());
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "build index 7"));
    EXPECT_FALSE(scenes.LoadSceneAsync(-1)->Succeeded());
    AsyncOperationPtr byName = scenes.LoadSceneAsync("nowhere");
    EXPECT_TRUE(byName->IsDone());
    EXPECT_FALSE(byName->Succeeded());
    // Index 2 is one past the end of the two-entry list.
    EXPECT_FALSE(scenes.LoadScene(2));
    EXPECT_FALSE(scenes.IsLoading());

    // A build list naming a missing file, one outside the asset root and a broken one (from
    // another root): each fails without touching the loaded scene.
    ASSERT_TRUE(scenes.LoadScene(0));
    scenes.SetBuildList(
        {"scenes/missing.scene", "../broken/scenes/malformed.scene", "scenes/malformed.scene"});
    const char* expected[] = {"scenes/missing.scene: no such file", "leaves the asset root",
                              "malformed.scene:"};
    for (int index : {0, 1, 2}) {
        // Clears messages from the previous round so each expected text must come from its own
        // load.
        sink.Clear();
        // The last entry exists only under the other root, so the switch waits until the first two
        // have been tried.
        if (index == 2) world.Assets().SetRoot(std::string(IRONPAW_TEST_FIXTURES) + "/broken");
        AsyncOperationPtr bad = scenes.LoadSceneAsync(index);
        TickUntilStarted(*bad);
        EXPECT_TRUE(bad->IsDone());
        EXPECT_FALSE(bad->Succeeded());
        EXPECT_TRUE(sink.HasContaining(LogLevel::Error, expected[index])) << expected[index];
        EXPECT_EQ(SceneNames(), (std::vector<std::string>{"menu"})) << "the loaded scene stays";
    }
}

TEST_F(AssetsSceneManager, UnloadRunsListenersAtTheEndOfTheFrame) {
    ASSERT_TRUE(scenes.LoadScene(0));
    ASSERT_TRUE(scenes.LoadScene(1, LoadSceneMode::Additive));
    Scene* level = world.SceneByName("level");
    ASSERT_NE(level, nullptr);
    std::vector<std::string> unloading;
    scenes.AddSceneUnloadingListener([&](Scene& s) { unloading.push_back(s.Name()); });
    AsyncOperationPtr op = scenes.UnloadSceneAsync(*level);
    // The request only queues the unload; the scene leaves during the next tick.
    EXPECT_FALSE(op->IsDone());
    world.Tick(1.0f / 60);
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(op->Succeeded());
    EXPECT_EQ(unloading, (std::vector<std::string>{"level"}));
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{"menu"}));
    // The scene holding kept objects refuses to be unloaded.
    EXPECT_FALSE(scenes.UnloadSceneAsync(world.KeptAcrossLoads())->Succeeded());
}

TEST_F(AssetsSceneManager, AWorldGoingAwayJoinsAPendingParse) {
    // Uses its own world so it can be destroyed mid-test. It is never ticked, so the load is still
    // pending at that point.
    auto other = std::make_unique<World>();
    other->SetAssetRoot(std::string(IRONPAW_TEST_FIXTURES) + "/assets");
    AsyncOperationPtr op = other->Scenes().LoadSceneAsync(1);
    other.reset();  // must neither hang nor leave the worker running
    // The operation outlives its world, and an abandoned load stays unfinished.
    EXPECT_FALSE(op->IsDone());
}

}  // namespace
}  // namespace assets_test
