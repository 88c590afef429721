// The toolkit scene manager, its button front end, and an authored gameplay scene that wires a
// level manager, its records, its template and its start screen.

#include "levels_test_support.h"

namespace levels_test {
namespace {

using KRTOOLS::Utils::MiniComponents::LevelManagement::SceneLoader;

// The services object carries the manager, its loading screen and its bar, and outlives
// single-mode loads. That is why the raw manager pointer stays usable through a whole test.
class SceneLoading : public ::testing::Test {
protected:
    void SetUp() override {
        world.SetAssetRoot(FixtureRoot());
        world.CreateScene("Boot");
        SceneObject& services = world.CreateObject("Services");
        // Kept inactive until the manager's references are set, so that it wakes up fully wired.
        services.SetActive(false);
        screen = Ref<SceneObject>(world.CreateObject("LoadingScreen", &services));
        // Hidden by its own flag, so activating the parent later does not show it.
        screen->SetActive(false);
        bar = Ref<ui::Image>(&world.CreateObject("Bar", &services).AddComponent<ui::Image>());
        manager = &services.AddComponent<KrSceneManager>();
        manager->loadingScreen = screen;
        manager->progressBar = bar;
        services.SetActive(true);
        // Counts scene loads from whichever caller, including those a test requests from the world
        // directly.
        world.Scenes().AddSceneLoadedListener([this](Scene&, LoadSceneMode) { ++loads; });
        world.Tick(1.0f / 60);
    }
    // Returns true at once when the manager is already idle, so a true result proves a load only
    // if one was known to be running. It gives false after 2000 frames without an end.
    bool RunLoad() {
        return TickUntil(world, [&] { return !manager->IsLoading(); });
    }

    QuietLog log;
    World world;
    KrSceneManager* manager = nullptr;
    Ref<SceneObject> screen;
    Ref<ui::Image> bar;
    int loads = 0;
};

TEST_F(SceneLoading, LoadsOnceBehindTheScreenAndTheAuthoredLevelManagerStartsLevelZero) {
    manager->useConsistentLoadingSpeed = true;
    manager->LoadScene(1);
    // The single load counted below and the final scene index of 1 both show that this request was
    // dropped, not queued.
    manager->LoadScene(0);  // ignored while loading
    EXPECT_TRUE(manager->IsLoading());
    EXPECT_TRUE(screen->ActiveSelf());
    ASSERT_TRUE(RunLoad());
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(screen->ActiveSelf());
    // With smoothing the scene is let in once the fill passes the threshold, so the bar may end
    // short of full and no exact value is expected.
    EXPECT_GT(manager->Fill(), KrSceneManager::kActivationFill);
    EXPECT_FLOAT_EQ(bar->fillAmount, manager->Fill());
    EXPECT_EQ(manager->GetCurrentSceneIndex(), 1);
    EXPECT_EQ(KrSceneManager::Instance(), manager) << "the service survived the single-mode load";
    EXPECT_EQ(world.SceneByName("Boot"), nullptr);

    // The authored content: records, template and screen found by their registered names.
    auto* levelManager = world.FindFirstObjectByType<LevelManager>();
    ASSERT_NE(levelManager, nullptr);
    ASSERT_NE(levelManager->currentLevel.Get(), nullptr);
    SceneObject& level = levelManager->currentLevel->Object();
    EXPECT_EQ(level.Name(), "Level0");
    EXPECT_EQ(level.Position(), Vector3(1, 2, 3));
    EXPECT_EQ(level.GetScene(), world.SceneByBuildIndex(1));
    // The child is the visible trace of the start: something the level's start event switches on
    // in the authored scene.
    EXPECT_TRUE(level.FindChild("Started")->ActiveSelf()) << "triggerStartOnCreation started the level";
    EXPECT_FLOAT_EQ(world.Time().timeScale, 0.0f);
    SceneObject* start = world.FindObject("StartScreen");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->FindChild("Name")->GetComponent<ui::Text>()->GetText(), "Docks");
    EXPECT_EQ(start->FindChild("Description")->GetComponent<ui::Text>()->GetText(),
              "Find the way off the docks.");
    EXPECT_FALSE(start->FindChild("Lock")->ActiveSelf()) << "level 0 is authored unlocked";
    // A fresh ModeManager holds Story, so Endless proves that the authored value was applied.
    EXPECT_EQ(world.FindFirstObjectByType<ModeManager>()->currentMode, ModeType::Endless);
    EXPECT_EQ(levelManager->levelsData->levels[1]->LevelName(), "Foundry");
    EXPECT_EQ(log.sink.Count(LogLevel::Error), 0);
}

TEST_F(SceneLoading, TheSmoothedBarHoldsTheSceneBackAndStillFillsWhilePaused) {
    manager->useConsistentLoadingSpeed = true;
    manager->consistentLoadingSpeed = 0.5f;  // slow enough that the file is read long before
    // The fill has to advance on unscaled time, or a load begun from a paused game would hang
    // behind its screen.
    world.Time().timeScale = 0;
    manager->LoadScene(0);
    float last = manager->Fill();
    int heldFrames = 0;
    ASSERT_TRUE(TickUntil(world, [&] {
        EXPECT_GE(manager->Fill(), last);
        last = manager->Fill();
        if (manager->Fill() < KrSceneManager::kActivationFill) {
            // Until the fill reaches the threshold the scene must not exist in the world, even
            // though its file has long been read.
            EXPECT_EQ(world.SceneByBuildIndex(0), nullptr) << "held below the threshold";
            ++heldFrames;
        }
        return !manager->IsLoading();
    }));
    // Guards against an empty proof: had the load finished in a few frames, the check inside the
    // loop would hardly have run.
    EXPECT_GT(heldFrames, 30);
    EXPECT_EQ(manager->GetCurrentSceneIndex(), 0);
}

TEST_F(SceneLoading, TheLoadsOwnProgressDrivesTheBarWithoutSmoothing) {
    std::vector<float> fills;
    manager->LoadScene(0);
    ASSERT_TRUE(TickUntil(world, [&] {
        // Sampled before the loading check, so the last entry is taken after the load has ended
        // and must be exactly full.
        fills.push_back(manager->Fill());
        return !manager->IsLoading();
    }));
    EXPECT_TRUE(std::is_sorted(fills.begin(), fills.end()));
    EXPECT_FLOAT_EQ(fills.back(), 1.0f);
    EXPECT_EQ(manager->GetCurrentSceneIndex(), 0);
}

TEST_F(SceneLoading, ALoadThatCannotFinishEndsAtOnceInBothBarModes) {
    for (bool smooth : {false, true}) {
        // Cleared in each round, so the warning found below belongs to the current bar mode and
        // not to the previous one.
        log.sink.Clear();
        manager->useConsistentLoadingSpeed = smooth;
        manager->LoadScene(7);
        // No frame has run since the request: the failure must be noticed within the call, with
        // the screen hidden again.
        EXPECT_FALSE(manager->IsLoading()) << "smooth " << smooth;
        EXPECT_FALSE(screen->ActiveSelf());
        EXPECT_TRUE(log.sink.Has(LogLevel::Warning,
                                 "KrSceneManager: the scene with build index 7 could not be loaded; the "
                                 "current scene stays"));
        EXPECT_EQ(world.ActiveScene()->Name(), "Boot");
    }
    manager->LoadScene("Boot");  // loaded, but made in code: no build index
    EXPECT_FALSE(manager->IsLoading());
    manager->LoadScene("Nowhere");
    EXPECT_TRUE(
        log.sink.Has(LogLevel::Error, "Cannot load the scene 'Nowhere': no loaded scene has that name"));
    // After the refused requests a valid one must still be accepted, which fails if any of them
    // left the loading state set.
    manager->LoadScene(0);
    ASSERT_TRUE(RunLoad()) << "not left loading";
    EXPECT_EQ(manager->GetCurrentSceneIndex(), 0);
}

TEST_F(SceneLoading, DeactivationDuringALoadLeavesTheManagerIdle) {
    manager->LoadScene(0);
    ASSERT_TRUE(manager->IsLoading());
    // Deactivation cuts off the manager's own progress, which would otherwise release the scene at
    // the threshold. The engine's load therefore has to be let go at this point, or it would stay
    // pending.
    manager->Object().SetActive(false);
    EXPECT_FALSE(manager->IsLoading());
    ASSERT_TRUE(TickUntil(world, [&] { return !world.Scenes().IsLoading(); }))
        << "the engine's load is not held";
    // Reactivated only once the engine is idle, so the next request meets no load still in
    // progress.
    manager->Object().SetActive(true);
    manager->LoadScene(1);
    EXPECT_TRUE(manager->IsLoading());
}

TEST_F(SceneLoading, LevelManagerRestartsTheActiveSceneAndMovesOnFromTheLastLevelToTheMenu) {
    // Loaded through the world, not the manager, and finished when the call returns. It counts as
    // the first of the two loads expected below.
    ASSERT_TRUE(world.Scenes().LoadScene(1));  // the gameplay scene, its manager on level 0
    auto* levelManager = world.FindFirstObjectByType<LevelManager>();
    ASSERT_NE(levelManager, nullptr);
    levelManager->RestartLevel();
    ASSERT_TRUE(RunLoad());
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(manager->GetCurrentSceneIndex(), 1);

    // Looked up again because the restart replaced the scene and its objects; the earlier pointer
    // is no longer valid.
    levelManager = world.FindFirstObjectByType<LevelManager>();
    // Shared ownership keeps the records alive when the gameplay scene gives way to the menu.
    std::shared_ptr<LevelsData> campaign = levelManager->levelsData;
    campaign->SetCurrentLevelIndex(1);
    // Locked first so that the unlock done by LoadNextLevel can be seen.
    campaign->levels[1]->Unlock(false);
    // With no further level the index stays at 1 instead of running past the list, and the scene
    // with build index 0 is loaded.
    levelManager->LoadNextLevel();  // already on the last level
    EXPECT_EQ(campaign->CurrentLevelIndex(), 1);
    EXPECT_TRUE(campaign->levels[1]->IsUnlocked()) << "the last level is unlocked again";
    ASSERT_TRUE(RunLoad());
    EXPECT_EQ(manager->GetCurrentSceneIndex(), 0);
}

TEST_F(SceneLoading, TheButtonFrontEndRemovesTheBannerEvenWhenNoSecondLoadStarts) {
    SceneObject& services = manager->Object();
    auto& loader = world.CreateObject("Button", &services).AddComponent<SceneLoader>();
    loader.LoadScene(0);
    EXPECT_TRUE(log.sink.Has(LogLevel::Error, "There is No Instance Available of type: AdsManager !"));
    EXPECT_TRUE(manager->IsLoading()) << "the load goes ahead without an advertising manager";
    ASSERT_TRUE(RunLoad());

    auto& ads = world.CreateObject("Ads", &services).AddComponent<FakeAds>();
    // Scene 0 is current, so the next one is 1. The restart that follows is refused while this
    // load runs, leaving two removals, two loads in all and scene 1 at the end.
    loader.LoadNextScene();
    loader.RestartScene();  // while loading: banner removed, no second load
    EXPECT_EQ(ads.bannerRemovals, 2);
    ASSERT_TRUE(RunLoad());
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(manager->GetCurrentSceneIndex(), 1);
}

}  // namespace
}  // namespace levels_test
