// Level records, the level object's end of level, and the base level manager's flow.

#include "levels_test_support.h"

namespace levels_test {
namespace {

TEST(LevelsData, SetCurrentLevelIndexClampsToTheList) {
    QuietLog log;
    struct Case {
        int levels;
        int index;
        int expected;
    };
    // The expected values fix the order of the two bounds. A negative index becomes 0 whatever the
    // count, otherwise the index is capped at count minus 1. So with 5 levels 99 gives 4, and with
    // an empty list 0 and 7 give -1 while -3 still gives 0.
    for (const Case& c : {Case{5, -3, 0}, Case{5, 99, 4}, Case{5, 2, 2}, Case{5, 4, 4}, Case{0, 0, -1},
                          Case{0, 7, -1}, Case{0, -3, 0}}) {
        LevelsData campaign;
        for (int i = 0; i < c.levels; ++i)
            campaign.levels.push_back(std::make_shared<LevelData>());
        campaign.SetCurrentLevelIndex(c.index);
        EXPECT_EQ(campaign.CurrentLevelIndex(), c.expected) << c.levels << " levels, index " << c.index;
    }
}

TEST(LevelsData, CurrentLevelOutsideTheListIsAnOutOfRangeError) {
    QuietLog log;
    LevelsData campaign;
    campaign.SetName("Campaign");
    EXPECT_EQ(campaign.CurrentLevel(), nullptr) << "an empty list has no current level";
    campaign.levels.push_back(std::make_shared<LevelData>());
    campaign.levels.push_back(std::make_shared<LevelData>());
    // The index is stored as given, so the range check happens when the level is looked up: 5
    // against 2 levels yields null and an error that carries the list's name and size.
    campaign.CurrentLevelIndex(5);  // the property setter does not clamp
    EXPECT_EQ(campaign.CurrentLevelIndex(), 5);
    EXPECT_EQ(campaign.CurrentLevel(), nullptr);
    EXPECT_TRUE(log.sink.Has(LogLevel::Error,
                             "Level index 5 is out of range: the level list 'Campaign' has 2 levels"));
    campaign.CurrentLevelIndex(1);
    EXPECT_EQ(campaign.CurrentLevel(), campaign.levels[1].get());
}

TEST(LevelData, ScoresKeepTheBestAndTheHighScoreCanBeSetDirectly) {
    LevelData level;
    level.SetScore(3);
    // A lower second score replaces the current score but leaves the high score at 3, the larger
    // of the two.
    level.SetScore(2);
    EXPECT_EQ(level.Score(), 2);
    EXPECT_EQ(level.HighScore(), 3);
    level.SetHighScore(1);
    EXPECT_EQ(level.HighScore(), 1) << "set as given, even below the current score";
    level.Unlock(true);
    level.Complete(true);
    EXPECT_TRUE(level.IsUnlocked());
    EXPECT_TRUE(level.HasCompleted());
}

// Members are built in declaration order and destroyed in reverse, so the log is in place before
// the world exists and goes away after it. The scene reference needs the world to be built first.
class LevelFlow : public ::testing::Test {
protected:
    QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Gameplay");
};

/// A level UI screen with its name text.
LevelUI& MakeScreen(World& world, const std::string& name) {
    SceneObject& o = world.CreateObject(name);
    auto& ui = o.AddComponent<LevelUI>();
    // The text sits on a child object, and the screen's other references stay unset, so filling in
    // a level must cope with a screen that has a name text alone.
    ui.levelName = Ref<ui::Text>(&world.CreateObject("Name", &o).AddComponent<ui::Text>());
    return ui;
}

TEST_F(LevelFlow, CreationReplacesLeftoverLevelsAndInstantiatesTheCurrentOne) {
    auto campaign = MakeCampaign(world, 3);
    campaign->SetCurrentLevelIndex(1);
    SceneObject& managerObject = world.CreateObject("Manager");
    // The manager's object stays inactive while its fields are filled in. Creation runs on
    // activation further down, by which time the records and screens are wired; adding the
    // component to an active object would run it too early.
    managerObject.SetActive(false);
    Ref<SceneObject> leftover(world.CreateObject("Leftover", &managerObject));
    leftover->AddComponent<Level>();
    SceneObject& hidden = world.CreateObject("Hidden", &managerObject);
    hidden.AddComponent<Level>();
    // Switched off on its own account, so it stays inactive when the manager's object is
    // activated.
    hidden.SetActive(false);
    LevelUI& startScreen = MakeScreen(world, "Start");
    LevelUI& finishScreen = MakeScreen(world, "Finish");

    auto& manager = managerObject.AddComponent<LevelManager>();
    manager.levelsData = campaign;
    manager.levelStartUI = Ref<LevelUI>(startScreen);
    manager.levelFinishedUI = Ref<LevelUI>(finishScreen);  // no failure screen: skipped
    std::vector<std::string> events;
    // Registered before activation, so a start raised during creation would be recorded and the
    // later check for an empty list means something.
    manager.onLevelStart.AddListener([&] { events.push_back("manager"); });
    managerObject.SetActive(true);

    Level* level = manager.currentLevel.Get();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->Object().Name(), "Level1");
    EXPECT_EQ(level->Object().Parent(), nullptr) << "at the scene root, not under the manager";
    EXPECT_EQ(level->Object().GetScene(), &scene);
    // MakeCampaign places each template root at (1, 2, 3), so a pose reset on instantiation would
    // show here.
    EXPECT_EQ(level->Object().Position(), Vector3(1, 2, 3)) << "the template's own pose";
    EXPECT_EQ(startScreen.levelData.Get(), campaign->levels[1].get());
    EXPECT_EQ(startScreen.levelName->GetText(), "Level 1");
    EXPECT_EQ(finishScreen.levelName->GetText(), "Level 1");
    EXPECT_TRUE(events.empty()) << "triggerStartOnCreation is off";
    EXPECT_FLOAT_EQ(world.Time().timeScale, 1.0f);

    // The leftover is checked after a frame has run, when its destruction has taken effect and the
    // reference reads as empty.
    world.Tick(0.01f);
    EXPECT_FALSE(leftover) << "a level left under the manager is destroyed";
    EXPECT_FALSE(hidden.IsDestroying()) << "inactive descendants are not searched";

    // The level object exists only after creation, so its listener can't be added earlier. The
    // expected order shows that the manager's own list is raised before the level's.
    level->onLevelStart.AddListener([&] { events.push_back("level"); });
    manager.StartLevel();
    EXPECT_EQ(events, (std::vector<std::string>{"manager", "level"}));
    EXPECT_FLOAT_EQ(world.Time().timeScale, 0.0f) << "the base start leaves the game paused";
}

TEST_F(LevelFlow, TheLevelEntersTheManagersSceneEvenWhenAnotherSceneIsActive) {
    // As in an additive load, whose objects wake up before their scene becomes the active one.
    auto campaign = MakeCampaign(world, 1);
    Scene& added = world.CreateScene("Added");
    // A new object goes into the active scene, so Added is made active just while the manager is
    // created. Switching back before activation leaves the manager in one scene and the active
    // scene another, which tells the two possible targets apart.
    world.SetActiveScene(added);
    SceneObject& o = world.CreateObject("Manager");
    o.SetActive(false);
    world.SetActiveScene(scene);
    auto& manager = o.AddComponent<LevelManager>();
    manager.levelsData = campaign;
    o.SetActive(true);
    ASSERT_NE(manager.currentLevel.Get(), nullptr);
    SceneObject& level = manager.currentLevel->Object();
    EXPECT_EQ(level.GetScene(), &added);
    EXPECT_EQ(level.Parent(), nullptr);
    EXPECT_EQ(level.Position(), Vector3(1, 2, 3));
}

TEST_F(LevelFlow, CreationWithoutALevelToShowReportsAndStops) {
    SceneObject& o = world.CreateObject("Manager");
    o.SetActive(false);
    auto& manager = o.AddComponent<LevelManager>();
    manager.levelsData = std::make_shared<LevelsData>();
    // Starting on creation is switched on so that the unchanged time scale at the end proves
    // creation stopped before the start, which would have set it to 0.
    manager.triggerStartOnCreation = true;
    o.SetActive(true);
    EXPECT_FALSE(manager.currentLevel);
    EXPECT_TRUE(log.sink.HasContaining(LogLevel::Error, "Level index 0 is out of range"));
    EXPECT_FLOAT_EQ(world.Time().timeScale, 1.0f) << "nothing was started";
}

TEST_F(LevelFlow, AReportedResultIsHandedOverAfterTwoRealSecondsEvenWhilePaused) {
    // TestCampaign overrides OnCreate with an empty body, so it needs no records or screens here.
    auto& campaign = world.CreateObject("Campaign").AddComponent<TestCampaign>();
    auto& level = world.CreateObject("Level").AddComponent<Level>();
    std::vector<std::string> own;
    level.onLevelFinished.AddListener([&] { own.push_back("finished"); });
    level.onLevelFailed.AddListener([&] { own.push_back("failed"); });
    world.Tick(0.1f);
    // With scaled time stopped, a wait counted in game time would not end; the hand-over has to
    // follow the real-time clock.
    world.Time().timeScale = 0;
    const double start = world.Time().realtimeSinceStartup;

    // Timeline from here in frames of 0.1 s: finish reported at 0, failure at 0.5, nothing raised
    // up to 1.9, finish handed over at 2.0 and failure at 2.5. Each report keeps its own
    // two-second wait, so the second neither cancels nor delays the first.
    level.FinishLevel();
    for (int i = 0; i < 5; ++i)
        world.Tick(0.1f);
    level.LevelFailed();  // a second report, 0.5 s later, makes its own hand-over
    for (int i = 0; i < 14; ++i)
        world.Tick(0.1f);
    EXPECT_TRUE(own.empty()) << "1.9 s: still waiting";
    world.Tick(0.1f);
    EXPECT_EQ(own, (std::vector<std::string>{"finished"}));
    ASSERT_EQ(campaign.handOvers.size(), 1u);
    EXPECT_EQ(campaign.handOvers[0].first, "finish");
    // The tolerance absorbs the rounding of 0.1f, which isn't exactly a tenth and is added up over
    // twenty frames.
    EXPECT_NEAR(campaign.handOvers[0].second - start, 2.0, 1e-4);
    for (int i = 0; i < 5; ++i)
        world.Tick(0.1f);
    EXPECT_EQ(own, (std::vector<std::string>{"finished", "failed"}));
    ASSERT_EQ(campaign.handOvers.size(), 2u);
    EXPECT_EQ(campaign.handOvers[1].first, "fail");
    EXPECT_NEAR(campaign.handOvers[1].second - start, 2.5, 1e-4);
}

TEST_F(LevelFlow, WithoutACampaignManagerOnlyTheOwnListIsRaisedAndADestroyedLevelRaisesNothing) {
    auto& level = world.CreateObject("Level").AddComponent<Level>();
    // This manager does not implement CampaignLevelReceiver, so the hand-over must pass it by and
    // leave its own finished list silent.
    auto& plain = world.CreateObject("Plain").AddComponent<LevelManager>();  // not a campaign manager
    int finished = 0, plainFinished = 0;
    level.onLevelFinished.AddListener([&] { ++finished; });
    plain.onLevelFinished.AddListener([&] { ++plainFinished; });
    level.LevelWin(true);
    // 25 frames of 0.1 s make 2.5 s, comfortably past the two-second wait.
    for (int i = 0; i < 25; ++i)
        world.Tick(0.1f);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(plainFinished, 0);

    auto& doomed = world.CreateObject("Doomed").AddComponent<Level>();
    int doomedFinished = 0;
    doomed.onLevelFinished.AddListener([&] { ++doomedFinished; });
    doomed.FinishLevel();
    // Destroyed while its wait is still pending. The listener captures a local counter, so a late
    // call would be counted below.
    world.Destroy(doomed.Object());
    for (int i = 0; i < 25; ++i)
        world.Tick(0.1f);
    EXPECT_EQ(doomedFinished, 0);
}

TEST(ModeManager, StoresTheModeAlsoFromAnAuthoredNumber) {
    World world;
    world.CreateScene("Menu");
    auto& modes = world.CreateObject("Modes").AddComponent<ModeManager>();
    EXPECT_EQ(modes.currentMode, ModeType::Story);
    // The operation is looked up by its registered name, the way authored data refers to it,
    // instead of calling the method directly.
    const OpInfo* op = TypeRegistry::Instance().Of<ModeManager>()->FindOp("SetCurrentMode");
    ASSERT_NE(op, nullptr);
    // Asserted before the call because the value passed next is an integer and must match the
    // declared argument kind.
    ASSERT_EQ(op->arg, ArgKind::Int);
    // The number 1 maps to Endless. The default is Story, so the change is visible.
    op->invoke(modes, Value{1});
    EXPECT_EQ(modes.currentMode, ModeType::Endless);
}

}  // namespace
}  // namespace levels_test
