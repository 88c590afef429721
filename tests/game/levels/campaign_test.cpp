// The campaign level manager and the level selection screen in small worlds made in code: a stage
// scene manager with two loading screens, the advertising manager on the local test networks
// (answering at once, with a banner up), and a three-level campaign whose templates carry a `Level`.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/test_networks.h"
#include "game/ads/ads_manager.h"
#include "game/levels/campaign.h"
#include "game/stage/stage_scene_manager.h"
#include "prefs/preference_store.h"
#include "runtime/runtime.h"
#include "ui/ui_system.h"

using namespace ironpaw;
using namespace KRTOOLS::LevelManagement;

namespace {

constexpr float kFrame = 1.0f / 60;

/// Keeps every message, and runs a probe when one equals `trigger`.
struct ProbingSink : CapturingLogSink {
    std::string trigger;
    std::function<void()> probe;
    // The message is stored first, then the probe runs inside the logging call. It therefore sees
    // the world exactly between the step before the message and the step after it. The match is on
    // the whole text, and an empty probe does nothing.
    void Write(LogLevel level, std::string_view message) override {
        CapturingLogSink::Write(level, message);
        if (probe && message == trigger) probe();
    }
};

// Every campaign test starts from an empty store, a visible banner and a three-level campaign.
// Member order matters: the world is destroyed before the sink guard and the sink, so it can still
// log while it goes down, and `networks` is taken from the world declared above it.
struct CampaignWorld : ::testing::Test {
    ProbingSink sink;
    Log::SinkGuard guard{sink};
    PreferenceStore store;
    World world;
    StageSceneManager* stage = nullptr;
    std::vector<Ref<SceneObject>> screens;
    ads::TestAdNetworks& networks = ads::TestAdNetworks::Of(world);
    std::shared_ptr<LevelsData> campaign;

    CampaignWorld() {
        Log::SetConsoleEnabled(false);
        store.MakeCurrent();
        world.CreateScene("Gameplay");
        ui::UiSystem::Of(world).SetScreenSize({1280, 720});
        SceneObject& services = world.CreateObject("StageSceneManager");
        // Held inactive until the screens are assigned, so the stage manager wakes with its list
        // complete. Both screens start hidden, which lets a later check tell which one was shown.
        services.SetActive(false);
        for (const char* name : {"Loading0", "Loading1"}) {
            SceneObject& screen = world.CreateObject(name, &services);
            screen.SetActive(false);
            screens.emplace_back(screen);
        }
        stage = &services.AddComponent<StageSceneManager>();
        stage->loadingScreens = screens;
        services.SetActive(true);

        // With no load delay on either network, the few frames ticked after a request or a closed
        // advert are enough for the next one to be ready.
        for (ads::TestNetworkSettings* s :
             {&networks.Primary().Settings(), &networks.Secondary().Settings()}) {
            s->loadDelaySeconds = 0;
            s->retrySeconds = -1;
        }
        SceneObject& adsObject = world.CreateObject("AdsManager");
        adsObject.SetActive(false);
        auto& adverts = adsObject.AddComponent<AdsManager>();
        adverts.primaryBannerId = "banner";
        adverts.primaryBigBannerId = "big-banner";
        adverts.primaryInterstitialId = "interstitial";
        adverts.primaryRewardedId = "rewarded";
        adverts.secondaryGameId = "game";
        adsObject.SetActive(true);
        // The banner goes up here so that tests can see it being removed; without it a count of
        // zero would prove nothing.
        adverts.RequestBanner(ads::AdSize::Banner(), ads::AdPosition::Bottom);
        Frames(5);
        campaign = MakeCampaign(3);
    }
    // The current store and the console switch are set through static calls, so they are put back
    // here. The body runs before the members are destroyed, so the store stops being current while
    // it still exists.
    ~CampaignWorld() override {
        PreferenceStore::ClearCurrent();
        Log::SetConsoleEnabled(true);
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i)
            world.Tick(kFrame);
    }
    /// Interstitials shown so far, by either network.
    int Interstitials() {
        // Either network may serve an interstitial, so both counts are added and tests need not
        // know which one answered.
        return networks.Secondary().ShowCount("video") +
               networks.Primary().ShowCount(ads::AdFormat::Interstitial);
    }
    int Banners() { return networks.Primary().VisibleBannerCount(); }
    /// Taps the open advert's close button and lets the networks load the next one.
    void CloseAdvert() {
        // The close goes through real pointer input. The first frame lets the advert's button get
        // its place on screen; a press and a release with the same pointer at its centre then make
        // a click. A failed ASSERT leaves only this helper, and the calling test goes on.
        auto& ui = ui::UiSystem::Of(world);
        Frames(1);
        ui::RectTransform* close = ui.FindElement("AdClose");
        ASSERT_NE(close, nullptr) << "no advert is open";
        const Vector2 centre = close->ScreenRect().Center();
        ui.PointerDown(100, centre);
        ui.PointerUp(100, centre);
        Frames(5);
        ASSERT_EQ(ui.FindElement("AdClose"), nullptr);
    }

    // Only position 0 is authored as open. Names count from 1 while positions and keys count from
    // 0, so position 0 is "Level 1". The template roots are detached, so they are not running
    // levels themselves.
    std::shared_ptr<LevelsData> MakeCampaign(int count) {
        auto levels = std::make_shared<LevelsData>();
        for (int i = 0; i < count; ++i) {
            auto level = std::make_shared<LevelData>();
            level->levelName = "Level " + std::to_string(i + 1);
            level->isUnlocked = i == 0;
            auto root = world.CreateDetached("Level" + std::to_string(i));
            root->AddComponent<Level>();
            level->levelTemplate = std::make_shared<Template>(std::move(root), "level.template");
            levels->levels.push_back(level);
        }
        return levels;
    }

    // Activation comes last because the manager reads stored progress then; whatever a test wants
    // loaded must be in the store before this call. With `start` false the progress is still read,
    // but no level is started.
    CampaignLevelManager& MakeManager(bool start = true) {
        SceneObject& holder = world.CreateObject("LevelManager");
        holder.SetActive(false);
        auto& manager = holder.AddComponent<CampaignLevelManager>();
        manager.levelsData = campaign;
        manager.triggerStartOnCreation = start;
        holder.SetActive(true);
        return manager;
    }

    LevelData& At(int i) { return *campaign->levels[static_cast<size_t>(i)]; }
    // A missing key gives -1 and so reads as false, the same as a stored 0; HasFlag tells the two
    // apart. Only a stored 1 passes here, although loading accepts any non-zero integer.
    bool Flag(const std::string& key) { return store.GetInt("bOOl" + key + "bOOl", -1) == 1; }
    bool HasFlag(const std::string& key) { return store.HasKey("bOOl" + key + "bOOl"); }
    // A result of -1 means that the key is absent, which keeps it distinct from a stored score of
    // 0.
    int Int(const std::string& key) { return store.GetInt("InTEgeR" + key + "InTEgeR", -1); }
    bool HasInt(const std::string& key) { return store.HasKey("InTEgeR" + key + "InTEgeR"); }
    /// The banner is gone and exactly `count` interstitials have been shown.
    void ExpectAdverts(int count) {
        // The count runs from the start of the test, so a second advert in the same test is
        // checked with 2.
        EXPECT_EQ(Banners(), 0) << "the banner is removed";
        EXPECT_EQ(Interstitials(), count);
    }
    void ExpectLoadPrepared(SceneType scene) {
        // Preparing a load sets the stage's fields and shows screen 0 but does not begin loading.
        // The screen stays visible afterwards, so a test that checks twice must hide it in between
        // or the second check passes on the old state.
        EXPECT_FALSE(stage->isFakeLoading);
        EXPECT_EQ(stage->loadSceneMode, LoadSceneMode::Single);
        EXPECT_EQ(stage->sceneToLoad, scene);
        EXPECT_EQ(stage->currentLoadingIndex, 0);
        EXPECT_TRUE(screens[0]->ActiveSelf()) << "loading screen 0 is shown";
        EXPECT_FALSE(screens[1]->ActiveSelf());
        EXPECT_FALSE(stage->IsLoading()) << "the screen's own content starts the load";
    }
};

}  // namespace

TEST(CampaignProgressKeys, PositionsAreDecimalWithoutPadding) {
    // These spellings, odd capitals included, are the keys of saved progress; changing one would
    // leave a player's stored values unread. The store adds its own text around them for each
    // value type, as the helpers above do.
    EXPECT_EQ(CampaignProgress::UnlockedKey(0), "leVEl0UNLOCked");
    EXPECT_EQ(CampaignProgress::CompletedKey(12), "leVEl12COMPLEteD");
    EXPECT_EQ(CampaignProgress::HighScoreKey(105), "leVEl105HighsCOrE");
}

TEST_F(CampaignWorld, FirstRunKeepsAuthoredValuesAndStartsTheLevelAtFullSpeed) {
    // Starts from a paused clock, as if left by a pause screen, so the expected 1 has to come from
    // starting the level.
    world.Time().timeScale = 0;
    CampaignLevelManager& manager = MakeManager();
    ASSERT_TRUE(manager.currentLevel);
    EXPECT_TRUE(At(0).IsUnlocked());
    EXPECT_FALSE(At(1).IsUnlocked());
    EXPECT_FALSE(At(0).HasCompleted());
    EXPECT_EQ(world.Time().timeScale, 1.0f) << "the campaign starts at time scale 1, not 0";
    EXPECT_FALSE(HasFlag("leVEl0UNLOCked")) << "nothing is stored before an attempt ends";
}

TEST_F(CampaignWorld, StoredProgressIsReadBeforeTheLevelIsMadeAndStrayKeysAreIgnored) {
    store.SetInt("bOOlleVEl1UNLOCkedbOOl", 5);  // any non-zero integer is a true flag
    store.SetInt("InTEgeRleVEl1HighsCOrEInTEgeR", 3);
    store.SetInt("bOOlleVEl0COMPLEteDbOOl", 1);
    // With three levels the positions run from 0 to 2, so 7 matches none and must neither fail nor
    // lengthen the list.
    store.SetInt("bOOlleVEl7UNLOCkedbOOl", 1);  // a position the campaign no longer has
    At(2).isUnlocked = true;                    // authored, with no stored key
    MakeManager(false);
    EXPECT_TRUE(At(1).IsUnlocked());
    EXPECT_EQ(At(1).HighScore(), 3);
    EXPECT_TRUE(At(0).HasCompleted());
    EXPECT_TRUE(At(2).IsUnlocked()) << "a missing key keeps the authored value";
    EXPECT_EQ(campaign->Count(), 3);
}

TEST_F(CampaignWorld, WinOnTheFirstLevelCompletesItUnlocksTheNextAndStoresEveryLevel) {
    CampaignLevelManager& manager = MakeManager();
    int finished = 0;
    // The listener runs inside FinishLevel, so reading the store here checks the order: saving has
    // to come before the event. A check after the call could not tell.
    manager.onLevelFinished.AddListener([&] {
        ++finished;
        EXPECT_TRUE(Flag("leVEl1UNLOCked")) << "progress is stored before the finish screen shows";
    });
    manager.FinishLevel();
    EXPECT_EQ(finished, 1);
    ExpectAdverts(1);
    EXPECT_TRUE(At(0).HasCompleted());
    EXPECT_TRUE(At(1).IsUnlocked());
    EXPECT_FALSE(At(2).IsUnlocked());
    EXPECT_EQ(campaign->CurrentLevelIndex(), 0) << "the index moves only with LoadNextLevel";
    // One win writes all three keys for all three levels, including level 2, which did not change:
    // its unlock flag is stored as false rather than left absent.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(HasFlag(CampaignProgress::UnlockedKey(i))) << i;
        EXPECT_TRUE(HasFlag(CampaignProgress::CompletedKey(i))) << i;
        EXPECT_TRUE(HasInt(CampaignProgress::HighScoreKey(i))) << i;
    }
    EXPECT_TRUE(Flag("leVEl0COMPLEteD"));
    EXPECT_FALSE(Flag("leVEl2UNLOCked"));
}

TEST_F(CampaignWorld, NextLevelMovesOnAndAfterTheLastLevelReturnsToTheMenu) {
    CampaignLevelManager& manager = MakeManager();
    manager.FinishLevel();
    // Closes the win's advert and lets the next one load, so that LoadNextLevel can show a second.
    CloseAdvert();
    manager.LoadNextLevel();
    EXPECT_EQ(campaign->CurrentLevelIndex(), 1);
    ExpectAdverts(2);
    ExpectLoadPrepared(SceneType::Gameplay);
    EXPECT_TRUE(At(1).IsUnlocked());
    EXPECT_FALSE(At(2).IsUnlocked()) << "moving on unlocks nothing";

    // Jumps to the last position and opens it by hand, since winning level 0 opened only level 1.
    campaign->SetCurrentLevelIndex(2);
    At(2).Unlock(true);
    manager.FinishLevel();
    EXPECT_TRUE(At(2).HasCompleted());
    EXPECT_TRUE(Flag("leVEl2COMPLEteD"));
    // Hidden again so that the next check proves this call showed it.
    screens[0]->SetActive(false);
    manager.LoadNextLevel();
    EXPECT_EQ(campaign->CurrentLevelIndex(), 2) << "the index stays on the last level";
    ExpectLoadPrepared(SceneType::MainMenu);
}

TEST_F(CampaignWorld, AnEmptyPositionAfterTheLevelEndsItsBlockAndLeadsToTheMenu) {
    // Position 1 is now null while position 2 still holds a level: moving on must stop at the gap,
    // not skip over it. `At(1)` would dereference null from here on.
    campaign->levels[1].reset();  // the rest of a mode's block of 20 holds no level
    CampaignLevelManager& manager = MakeManager();
    manager.FinishLevel();
    EXPECT_TRUE(Flag("leVEl0COMPLEteD"));
    CloseAdvert();
    manager.LoadNextLevel();
    EXPECT_EQ(campaign->CurrentLevelIndex(), 0) << "the index stays on the level just won";
    ExpectLoadPrepared(SceneType::MainMenu);
    EXPECT_FALSE(At(2).IsUnlocked()) << "nothing beyond the gap opens";
}

TEST_F(CampaignWorld, StarsRaiseTheHighScoreAndAFailureStoresIt) {
    // Stored before the manager exists, so it is loaded as the best score; the later 2 becomes the
    // score but does not lower the 3.
    store.SetInt("InTEgeRleVEl0HighsCOrEInTEgeR", 3);
    CampaignLevelManager& manager = MakeManager();
    manager.SetStar(2);
    EXPECT_EQ(At(0).Score(), 2);
    EXPECT_EQ(At(0).HighScore(), 3);
    EXPECT_EQ(Int("leVEl0HighsCOrE"), 3) << "SetStar stores nothing";

    campaign->SetCurrentLevelIndex(1);
    // Level 1 has no stored score. SetStar raises it in memory only, so the store still answers -1
    // until LevelFailed writes the 1.
    manager.SetStar(1);
    EXPECT_EQ(Int("leVEl1HighsCOrE"), -1);
    int failed = 0;
    manager.onLevelFailed.AddListener([&] { ++failed; });
    manager.LevelFailed();
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(Int("leVEl1HighsCOrE"), 1);
    EXPECT_FALSE(At(1).HasCompleted());
}

TEST_F(CampaignWorld, FailureLogsOnceBetweenBannerRemovalAndInterstitial) {
    CampaignLevelManager& manager = MakeManager();
    ASSERT_EQ(Banners(), 1);
    // Neither count can be -1, so these values remain only if the probe never ran, and the checks
    // for 0 then fail.
    int bannersAtMessage = -1, interstitialsAtMessage = -1;
    sink.trigger = "LevelFailed";
    sink.probe = [&] {
        bannersAtMessage = Banners();
        interstitialsAtMessage = Interstitials();
    };
    sink.Clear();
    manager.LevelFailed();
    int logged = 0;
    for (const auto& e : sink.Entries())
        logged += e.message == "LevelFailed" && e.level == LogLevel::Info;
    EXPECT_EQ(logged, 1);
    EXPECT_EQ(bannersAtMessage, 0) << "banner removed before the message";
    EXPECT_EQ(interstitialsAtMessage, 0) << "interstitial asked for after it";
    ExpectAdverts(1);
}

TEST_F(CampaignWorld, RestartKeepsTheIndexStoresNothingAndShowsScreenZero) {
    campaign->SetCurrentLevelIndex(1);
    At(1).Unlock(true);
    CampaignLevelManager& manager = MakeManager();
    // Each field gets a value that the restart must overwrite: the prepared load needs index 0,
    // the gameplay scene and a real load.
    stage->currentLoadingIndex = 1;
    stage->sceneToLoad = SceneType::MainMenu;
    stage->isFakeLoading = true;
    manager.RestartLevel();
    EXPECT_EQ(campaign->CurrentLevelIndex(), 1);
    EXPECT_FALSE(HasFlag("leVEl0UNLOCked"));
    ExpectAdverts(1);
    ExpectLoadPrepared(SceneType::Gameplay);
}

TEST_F(CampaignWorld, DeactivationStoresProgress) {
    CampaignLevelManager& manager = MakeManager();
    // Changed in memory only, with no win or failure, so deactivation is the one step left that
    // can store it.
    At(2).Unlock(true);
    manager.Object().SetActive(false);
    EXPECT_TRUE(Flag("leVEl2UNLOCked"));
}

TEST_F(CampaignWorld, AReportedWinWhilePausedIsHandedOverAfterTwoRealSeconds) {
    CampaignLevelManager& manager = MakeManager();
    int finished = 0;
    manager.onLevelFinished.AddListener([&] { ++finished; });
    world.Time().timeScale = 0;
    // Reported through the level rather than the manager, so the hand-over wait applies. 110
    // frames are about 1.83 s, still short of two seconds; 20 more make about 2.17 s. Time scale
    // is 0, so a wait on scaled time would never end.
    manager.currentLevel->FinishLevel();
    for (int i = 0; i < 110; ++i)
        world.Tick(1.0f / 60);
    EXPECT_EQ(finished, 0);
    for (int i = 0; i < 20; ++i)
        world.Tick(1.0f / 60);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(At(1).IsUnlocked());
}

TEST_F(CampaignWorld, OutOfRangeIndexIsAnError) {
    CampaignLevelManager& manager = MakeManager(false);
    // Position 9 is past the last one, 2. SetStar and FinishLevel both work on the current level,
    // hence at least two errors.
    campaign->CurrentLevelIndex(9);
    sink.Clear();
    manager.SetStar(2);
    manager.FinishLevel();
    EXPECT_GE(sink.Count(LogLevel::Error), 2);
    EXPECT_FALSE(HasFlag("leVEl0COMPLEteD")) << "nothing is stored for a level that is not there";
}

TEST_F(CampaignWorld, MissingAdvertisingManagerIsReportedAndTheFlowGoesOn) {
    CampaignLevelManager& manager = MakeManager();
    // Removed after the level has started, so the error comes from finishing it. The win must
    // still be stored although no advert can be shown.
    world.DestroyImmediate(*world.FindObject("AdsManager"));
    sink.Clear();
    manager.FinishLevel();
    EXPECT_TRUE(sink.Has(LogLevel::Error, "There is No Instance Available of type: AdsManager !"));
    EXPECT_TRUE(Flag("leVEl0COMPLEteD"));
}

// ---- Level selection ----

namespace {

// Adds the selection screen and its entries to the campaign world, with no level manager. An entry
// is given no pointer to the screen, so a click has to find the selection by itself.
struct SelectionWorld : CampaignWorld {
    StageLevelSelection* selection = nullptr;

    StageLevelSelection& MakeSelection(int levels) {
        // Replaces the fixture's three-level campaign, so `At` refers to the new one from here on.
        // Progress is read when the screen is activated, so stored values must be set before this
        // call.
        campaign = MakeCampaign(levels);
        SceneObject& screen = world.CreateObject("LevelSelection");
        screen.SetActive(false);
        selection = &screen.AddComponent<StageLevelSelection>();
        selection->levelsData = campaign;
        screen.SetActive(true);
        return *selection;
    }

    struct Entry {
        StageLevelUI* ui;
        ui::Button* button;
        SceneObject* number;
        SceneObject* lock;
    };
    // Activation draws the entry for the first time, after its record and parts are set. The
    // number and the lock both begin visible, so a hidden one shows that the entry did refresh.
    // The returned pointers refer to components and objects that the world owns.
    Entry MakeEntry(int index, const std::shared_ptr<LevelData>& data) {
        SceneObject& object = world.CreateObject("Entry" + std::to_string(index));
        object.SetActive(false);
        auto& button = object.AddComponent<ui::Button>();
        SceneObject& number = world.CreateObject("Number", &object);
        auto& text = number.AddComponent<ui::Text>();
        SceneObject& lock = world.CreateObject("Lock", &object);
        auto& entry = object.AddComponent<StageLevelUI>();
        entry.levelDataIndex = index;
        entry.levelData = data;
        entry.levelNoText = Ref<ui::Text>(&text);
        entry.lockedStatusObj = Ref<SceneObject>(&lock);
        object.SetActive(true);
        return {&entry, &button, &number, &lock};
    }
};

}  // namespace

// In modes 0 to 3 the position is mode times 20 plus entry: mode 2, entry 10 gives 50. The screen
// keeps 50, while the campaign, with 45 levels, gets 44. The mode must be set first, because
// picking the entry computes the position at once.
TEST_F(SelectionWorld, ModeBlocksOfTwentyDecideTheCampaignPosition) {
    struct Case {
        int levels, mode, entry, position, index;
    };
    const Case cases[] = {
        {30, 0, 4, 4, 4},     // mode 0 has no offset
        {30, 1, 4, 24, 24},   // mode 1 starts at 20
        {30, 7, 4, 4, 4},     // a mode outside 0..3 uses no offset
        {45, 2, 10, 50, 44},  // position 50 is clamped to the last of 45
        {80, 3, 19, 79, 79},
    };
    for (const Case& c : cases) {
        StageLevelSelection& s = MakeSelection(c.levels);
        s.SetCurrentModeIndex(c.mode);
        s.SetCurrentLevelIndex(c.entry);
        EXPECT_EQ(s.currentLevelIndex, c.position) << "mode " << c.mode << " entry " << c.entry;
        EXPECT_EQ(campaign->CurrentLevelIndex(), c.index) << "mode " << c.mode << " entry " << c.entry;
        // Switched off before the next case makes its own, so only one selection screen is active
        // at a time.
        s.Object().SetActive(false);
    }
}

TEST_F(SelectionWorld, PickingALevelAsksForAnAdvertAndPreparesTheGameplayLoad) {
    StageLevelSelection& s = MakeSelection(3);
    // All three values differ from what a gameplay load needs, so the pick has to set each of
    // them.
    stage->currentLoadingIndex = 1;
    stage->isFakeLoading = true;
    stage->loadSceneMode = LoadSceneMode::Additive;
    s.SetCurrentLevelIndex(1);
    ExpectAdverts(1);
    ExpectLoadPrepared(SceneType::Gameplay);
}

TEST_F(SelectionWorld, EntriesShowTheStoredLockStateAndOnlyOpenOnesReportClicks) {
    store.SetInt("bOOlleVEl1UNLOCkedbOOl", 1);
    StageLevelSelection& s = MakeSelection(3);
    ASSERT_TRUE(At(1).IsUnlocked()) << "the selection reads the store when shown";
    Entry open = MakeEntry(1, campaign->levels[1]);
    Entry locked = MakeEntry(2, campaign->levels[2]);

    EXPECT_TRUE(open.number->ActiveSelf());
    EXPECT_FALSE(open.lock->ActiveSelf());
    EXPECT_TRUE(open.button->interactable);
    EXPECT_FALSE(locked.number->ActiveSelf());
    EXPECT_TRUE(locked.lock->ActiveSelf());
    EXPECT_FALSE(locked.button->interactable);

    locked.ui->OnLevelClicked();
    EXPECT_EQ(Banners(), 1) << "a locked level does nothing";
    EXPECT_EQ(Interstitials(), 0);
    EXPECT_FALSE(screens[0]->ActiveSelf());

    // Mode 0 adds no offset, so the click on entry 1 picks position 1.
    s.SetCurrentModeIndex(0);
    open.ui->OnLevelClicked();
    EXPECT_EQ(campaign->CurrentLevelIndex(), 1);
    EXPECT_TRUE(screens[0]->ActiveSelf());
}

TEST_F(SelectionWorld, SetLevelDataDoesNotRefreshAndAnEntryWithoutItsPartsIsReported) {
    MakeSelection(2);
    Entry entry = MakeEntry(0, nullptr);
    EXPECT_TRUE(entry.lock->ActiveSelf()) << "without a record nothing is shown or hidden";
    // The new record is locked, so a refresh would hide the number; finding it still visible shows
    // that setting the record alone redraws nothing.
    entry.ui->SetLevelData(campaign->levels[1]);
    EXPECT_TRUE(entry.number->ActiveSelf()) << "the display waits for UpdateUI";
    entry.ui->UpdateUI();
    EXPECT_FALSE(entry.number->ActiveSelf());

    sink.Clear();
    entry.ui->levelNoText = nullptr;
    entry.ui->UpdateUI();
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "levelNoText"));
}

// The menu's entries follow the chosen mode: each shows the record at its place in the mode's
// block (holes and the end of the list hide it), with the stars of its best win and the result in
// words; a mode whose block is empty cannot be chosen; the chosen mode's marker shows.
TEST_F(SelectionWorld, EntriesFollowTheChosenModeWithStarsAndTheBestResult) {
    // With positions 3 to 19 emptied, mode 0 holds levels 0 to 2 and mode 1 holds 20 to 22. Mode 2
    // would begin at 40, past the end, so its block is empty.
    StageLevelSelection& s = MakeSelection(23);
    for (int i = 3; i < 20; ++i)
        campaign->levels[static_cast<size_t>(i)].reset();  // GT has 3 levels, Classic starts at 20
    At(0).Complete(true);
    At(0).highScore = 3;
    At(1).Unlock(true);
    At(1).Complete(true);
    At(1).highScore = 2;
    At(2).Unlock(true);
    At(2).highScore = 1;  // a failure records a star but wins none
    At(20).Unlock(true);

    struct Shown {
        Entry entry;
        std::vector<SceneObject*> stars;
        ui::Text* name;
        ui::Text* best;
    };
    std::vector<Shown> shown;
    std::vector<Ref<StageLevelUI>> refs;
    // Four entries for blocks of three levels: the last one falls on the hole at position 3 in
    // mode 0 and on position 23, past the end, in mode 1. Both ways of having no record are
    // covered.
    for (int i = 0; i < 4; ++i) {
        Shown e{MakeEntry(i, nullptr), {}, nullptr, nullptr};
        SceneObject& card = e.entry.ui->Object();
        for (int k = 0; k < 3; ++k) {
            e.stars.push_back(&world.CreateObject("Star", &card));
            e.entry.ui->stars.emplace_back(e.stars.back());
        }
        e.name = &world.CreateObject("Name", &card).AddComponent<ui::Text>();
        e.best = &world.CreateObject("Best", &card).AddComponent<ui::Text>();
        e.entry.ui->levelNameText = Ref<ui::Text>(e.name);
        e.entry.ui->highScoreText = Ref<ui::Text>(e.best);
        refs.emplace_back(e.entry.ui);
        shown.push_back(e);
    }
    std::vector<ui::Button*> modes;
    std::vector<SceneObject*> markers;
    for (int m = 0; m < 3; ++m) {
        modes.push_back(&world.CreateObject("Mode").AddComponent<ui::Button>());
        markers.push_back(&world.CreateObject("Marker"));
        s.modeMarkers.emplace_back(markers.back());
    }
    s.gtMode = Ref<ui::Button>(modes[0]);
    s.classicMode = Ref<ui::Button>(modes[1]);
    s.megaMode = Ref<ui::Button>(modes[2]);
    s.levelsUI = refs;
    // Makes the screen hand records to its entries, which were made without any. The entries,
    // markers and mode buttons must be connected before SetCurrentModeIndex, which fills them in.
    s.entriesFollowMode = true;

    // All three stars begin visible, so a lower count means that the refresh hid some.
    auto starsOf = [&](int i) {
        int n = 0;
        for (SceneObject* star : shown[static_cast<size_t>(i)].stars)
            n += star->ActiveSelf();
        return n;
    };
    s.SetCurrentModeIndex(0);
    EXPECT_TRUE(modes[0]->interactable);
    EXPECT_TRUE(modes[1]->interactable);
    EXPECT_FALSE(modes[2]->interactable) << "mode 2's block holds no level";
    EXPECT_TRUE(markers[0]->ActiveSelf());
    EXPECT_FALSE(markers[1]->ActiveSelf());
    EXPECT_EQ(starsOf(0), 3);
    EXPECT_EQ(shown[0].best->text, "Best: 3 stars");
    EXPECT_EQ(shown[0].name->text, "Level 1");
    EXPECT_EQ(starsOf(1), 2);
    EXPECT_EQ(starsOf(2), 0) << "no stars before the first win";
    EXPECT_EQ(shown[2].best->text, "Not won yet");
    EXPECT_FALSE(shown[3].entry.ui->Object().ActiveSelf()) << "an empty slot hides its entry";

    s.SetCurrentModeIndex(1);
    EXPECT_TRUE(markers[1]->ActiveSelf());
    EXPECT_FALSE(markers[0]->ActiveSelf());
    EXPECT_EQ(shown[0].name->text, "Level 21");
    EXPECT_TRUE(shown[0].entry.button->interactable);
    EXPECT_EQ(shown[1].best->text, "") << "a locked level shows no result";
    EXPECT_TRUE(shown[1].entry.lock->ActiveSelf());
    EXPECT_EQ(starsOf(1), 0);
    EXPECT_FALSE(shown[3].entry.ui->Object().ActiveSelf()) << "past the end of the list";
    // Entry 0 in mode 1 is position 20: the click uses the mode's offset although the entry's own
    // index is still 0.
    shown[0].entry.ui->OnLevelClicked();
    EXPECT_EQ(campaign->CurrentLevelIndex(), 20);

    // Going back must replace the records of mode 1, not keep them, and hide the fourth entry
    // again.
    s.SetCurrentModeIndex(0);
    EXPECT_TRUE(shown[3].entry.ui->Object().ActiveSelf() == false);
    EXPECT_EQ(shown[0].name->text, "Level 1") << "back to mode 0: its records again";
}
