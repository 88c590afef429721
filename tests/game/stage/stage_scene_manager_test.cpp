// The stage scene manager: object-group loads, scene loads with held activation, and the ways a
// load is kept from running for good.

#include "stage_test_support.h"

namespace stage_test {
namespace {

using StageSceneManagerTest = StageWorld;

TEST_F(StageSceneManagerTest, ObjectGroupLoadSwitchesTheListsAroundTheBarAndChangesNoScene) {
    SceneObject& before = world.CreateObject("Before");
    SceneObject& after = world.CreateObject("After");
    after.SetActive(false);
    stage->SetObjsToDeload({Ref<SceneObject>(before)});
    stage->SetObjsToLoad({Ref<SceneObject>(after)});
    stage->currentLoadingIndex = 1;

    // The call itself does the first step: the flag, the screen, the "start" event and the
    // switching off are checked before any further tick.
    stage->LoadObjects();
    EXPECT_TRUE(stage->IsLoading());
    EXPECT_TRUE(Shown(1));
    EXPECT_FALSE(before.ActiveSelf()) << "switched off at the start";
    EXPECT_FALSE(after.ActiveSelf());
    EXPECT_EQ(events, (std::vector<std::string>{"start"}));
    // SetUp's last tick was 1/60 s, and five times that is the 1/12 expected here.
    EXPECT_NEAR(bar->Value(), 1.0f / 12, 1e-5) << "the first step runs in the same frame";

    // The wait is for the object and not for IsLoading: the flag drops one frame before the lists
    // are switched, so a wait on the flag would look at `after` too early.
    ASSERT_TRUE(TickUntil([&] { return after.ActiveSelf(); }));
    EXPECT_FALSE(stage->IsLoading());
    EXPECT_FALSE(Shown(1));
    EXPECT_GT(bar->Value(), StageSceneManager::kActivationBar);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(world.ActiveScene()->Name(), "Boot");
}

TEST_F(StageSceneManagerTest, ObjectGroupBarPassesTheThresholdInTheEighthStepAtSixtyAndFifthAtThirty) {
    struct Case {
        float dt;
        int steps;
    };
    // Both cases run on one manager, so the second also shows that a new load sets the bar back:
    // the first leaves it above the threshold, and the loop below wants it at or under the
    // threshold from its first pass.
    for (const Case& c : {Case{1.0f / 60, 8}, Case{1.0f / 30, 5}}) {
        world.Tick(c.dt);      // the first step uses the frame time of the frame it starts in
        stage->LoadObjects();  // empty lists
        // Starts at 1 because LoadObjects has already taken a step; at 1/60 s, seven ticks then
        // make eight.
        int steps = 1;
        // The cap of 100 turns a load that does not end into a wrong count instead of a hang.
        while (stage->IsLoading() && steps < 100) {
            EXPECT_LE(bar->Value(), StageSceneManager::kActivationBar);
            world.Tick(c.dt);
            ++steps;
        }
        EXPECT_EQ(steps, c.steps) << "frame time " << c.dt;
        EXPECT_GT(bar->Value(), StageSceneManager::kActivationBar);
        EXPECT_LT(bar->Value(), 0.99f);
        world.Tick(c.dt);  // the lists are switched at the end of the next frame
        EXPECT_EQ(events.back(), "finish");
    }
    EXPECT_EQ(events, (std::vector<std::string>{"start", "finish", "start", "finish"}));
}

TEST_F(StageSceneManagerTest, SmoothedSceneLoadHoldsTheSceneUntilTheBarIsFullAndEndsAtTimeScaleOne) {
    ASSERT_TRUE(world.Scenes().LoadScene(2, LoadSceneMode::Additive));
    // Loading scene 2 beside Boot was preparation, to give the load something to unload, so it
    // must not count.
    loads = 0;
    stage->unloadableScenes = {2, 0};  // 0 is not loaded: skipped
    stage->useConsistentLoadingSpeed = true;
    stage->consistentLoadingSpeed = 0.5f;  // slow: the tiny file is ready long before the bar
    stage->currentLoadingIndex = 1;
    stage->sceneToLoad = SceneType::Gameplay;
    // At time scale 0 a bar driven by scaled time would stand still, and the 1 expected at the end
    // cannot be a leftover from before.
    world.Time().timeScale = 0;

    stage->LoadScene();
    EXPECT_TRUE(Shown(1));
    EXPECT_FALSE(Shown(0));
    EXPECT_EQ(events, (std::vector<std::string>{"start"}));
    world.Tick(1.0f / 60);
    EXPECT_EQ(world.SceneByBuildIndex(2), nullptr) << "unloaded at the start of the load";

    int held = 0;
    float last = bar->Value();
    // TickUntil calls this before each tick, so the checks run once a frame. While the bar is
    // below the threshold, the target scene must not be in the world.
    ASSERT_TRUE(TickUntil([&] {
        EXPECT_GE(bar->Value(), last) << "the bar advances on real time while paused";
        last = bar->Value();
        if (bar->Value() < StageSceneManager::kActivationBar) {
            EXPECT_EQ(world.SceneByBuildIndex(1), nullptr);
            ++held;
        }
        return !stage->IsLoading();
    }));
    // Keeps the check on the held scene from passing for lack of frames: a load that ended at once
    // would leave `held` near 0.
    EXPECT_GT(held, 10);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(stage->GetCurrentSceneIndex(), 1);
    EXPECT_FLOAT_EQ(world.Time().timeScale, 1.0f);
    EXPECT_FALSE(Shown(1));
    EXPECT_EQ(events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(StageSceneManager::Instance(), stage) << "the service survived the single-mode load";
}

TEST_F(StageSceneManagerTest, UnsmoothedSceneLoadFollowsTheProgressAndAnAdditiveLoadBecomesActive) {
    stage->loadSceneMode = LoadSceneMode::Additive;
    std::vector<float> values;
    stage->LoadScene(2);
    stage->LoadScene(1);  // same frame: ignored
    ASSERT_TRUE(TickUntil([&] {
        // Stored before the flag is tested, so the last entry is the bar as it stands when the
        // load has ended.
        values.push_back(bar->Value());
        return !stage->IsLoading();
    }));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_FLOAT_EQ(values.back(), 1.0f);
    EXPECT_EQ(loads, 1);
    EXPECT_NE(world.SceneByName("Boot"), nullptr) << "an additive load keeps the loaded scenes";
    EXPECT_EQ(stage->GetCurrentSceneIndex(), 2) << "and makes its own scene the active one";
}

TEST_F(StageSceneManagerTest, LoadsDoNotOverlap) {
    // An object-group load runs: a scene load is ignored.
    stage->LoadObjects();
    stage->LoadScene(1);
    ASSERT_TRUE(RunLoad());
    // The lists of an object group are switched in the frame after the flag drops. This tick lets
    // that happen, so the first load does not run on into the second half, and it gives a wrongly
    // queued scene load a chance to show.
    world.Tick(1.0f / 60);
    EXPECT_EQ(loads, 0);

    // A scene load runs: an object-group load waits for it, and the flag stays up throughout.
    events.clear();
    // A child of the manager's object, so that it outlives the Boot scene, which the single-mode
    // load below replaces.
    SceneObject& after = world.CreateObject("After", &stage->Object());
    after.SetActive(false);
    stage->SetObjsToLoad({Ref<SceneObject>(after)});
    stage->LoadScene(1);
    stage->LoadObjects();
    bool sawGap = false;
    ASSERT_TRUE(TickUntil([&] {
        // Fewer than three events means that the object group has not sent its "start" yet, so a
        // lowered flag here is a real gap between the two loads. Without that bound the test would
        // fail wrongly, as the flag also drops one frame before `after` is switched on.
        if (!after.ActiveSelf() && !stage->IsLoading() && events.size() < 3) sawGap = true;
        return after.ActiveSelf();
    }));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "finish", "start", "finish"}));
    EXPECT_FALSE(sawGap) << "the waiting object-group load starts as soon as the scene load ends";
}

TEST_F(StageSceneManagerTest, ALoadThatCannotStartEndsAtOnceAndLeavesTheScenesAsTheyAre) {
    world.Time().timeScale = 0;
    for (bool smooth : {false, true}) {
        events.clear();
        // Cleared each round, so the smoothed round has to log its own warning and cannot pass on
        // the first one's.
        log.sink.Clear();
        stage->useConsistentLoadingSpeed = smooth;
        stage->LoadScene(9);
        // No tick runs between LoadScene and these checks, so the load must give up within the
        // call. It still sends "finish" after "start", which keeps the pair balanced for
        // listeners.
        EXPECT_FALSE(stage->IsLoading()) << "smooth " << smooth;
        EXPECT_FALSE(Shown(0));
        EXPECT_EQ(events, (std::vector<std::string>{"start", "finish"}));
        EXPECT_TRUE(log.sink.Has(LogLevel::Warning,
                                 "StageSceneManager: the scene with build index 9 could not be loaded; the "
                                 "current scenes stay"));
        EXPECT_EQ(world.ActiveScene()->Name(), "Boot");
        EXPECT_FLOAT_EQ(world.Time().timeScale, 0.0f) << "no scene change, no time scale change";
    }
    // A valid load after two refused ones shows that the manager is not stuck. It runs with the
    // smoothed setting left by the last round, and still at time scale 0.
    stage->LoadScene(0);
    ASSERT_TRUE(RunLoad());
    EXPECT_EQ(stage->GetCurrentSceneIndex(), 0);
}

TEST_F(StageSceneManagerTest, ShowLoadingScreenShowsTheSelectedOneWhateverTheArgument) {
    stage->currentLoadingIndex = 0;
    stage->ShowLoadingScreen(true);
    stage->currentLoadingIndex = 1;
    // Index 1 with the argument false must still switch screen 1 on, and switch off screen 0,
    // which the call before had shown.
    stage->ShowLoadingScreen(false);
    EXPECT_FALSE(Shown(0));
    EXPECT_TRUE(Shown(1));

    // With two screens the valid indexes are 0 and 1, so 2 is the first past the end: both screens
    // go off and an error is logged.
    stage->currentLoadingIndex = 2;
    stage->ShowLoadingScreen(true);
    EXPECT_FALSE(Shown(0));
    EXPECT_FALSE(Shown(1));
    EXPECT_TRUE(log.sink.Has(LogLevel::Error,
                             "StageSceneManager.ShowLoadingScreen: loading screen index 2 is out of range "
                             "(there are 2 loading screens)"));

    // The authoring error does not stop a load: it runs without a screen.
    stage->LoadScene(0);
    ASSERT_TRUE(RunLoad());
    EXPECT_EQ(stage->GetCurrentSceneIndex(), 0);
}

TEST_F(StageSceneManagerTest, DeactivationDuringALoadLeavesTheManagerIdle) {
    stage->LoadScene(1);
    ASSERT_TRUE(stage->IsLoading());
    stage->Object().SetActive(false);
    EXPECT_FALSE(stage->IsLoading());
    // The manager's flag drops at once, but the load already handed to the scene system goes on.
    // If its activation stayed held, this wait would run out after 3000 frames.
    ASSERT_TRUE(TickUntil([&] { return !world.Scenes().IsLoading(); })) << "the engine's load is not held";
    stage->Object().SetActive(true);
    stage->LoadObjects();
    EXPECT_TRUE(stage->IsLoading());
}

TEST_F(StageSceneManagerTest, ActivationAppliesTheStartUpSettingsOfTheSurvivingInstanceOnly) {
    EXPECT_EQ(world.Time().targetFrameRate, 60);
    SceneObject& copy = world.CreateObject("Copy");
    // Inactive while the fields are set, because the settings are applied on activation: the
    // duplicate must carry its differing values by then, or the test would prove nothing.
    copy.SetActive(false);
    auto& duplicate = copy.AddComponent<StageSceneManager>();
    duplicate.loggingEnabled = false;
    duplicate.targetFPS = 30;
    copy.SetActive(true);
    EXPECT_TRUE(Log::Enabled()) << "a duplicate changes nothing on its way out";
    EXPECT_EQ(world.Time().targetFrameRate, 60);

    stage->loggingEnabled = false;
    stage->targetFPS = 30;
    // Switching the object off and on is a fresh activation, which brings the new values in.
    stage->Object().SetActive(false);
    stage->Object().SetActive(true);
    EXPECT_FALSE(Log::Enabled());
    EXPECT_EQ(world.Time().targetFrameRate, 30);
    // The log switch is static and outlives this world, so it is put back for the tests that
    // follow.
    Log::SetEnabled(true);
}

}  // namespace
}  // namespace stage_test
