// The character manager, the spawners and the play modes in a small gameplay world made in code:
// an interface with three controls groups and a health bar, an orbit camera, a one-level campaign,
// and characters whose stand-in bodies wire their `Health` to their `Controller` as real ones do.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/camera_rig.h"
#include "game/characters/characters.h"
#include "game/levels/campaign.h"
#include "physics/colliders.h"
#include "physics/rigidbody.h"
#include "prefs/preference_store.h"
#include "runtime/runtime.h"
#include "toolkit/data/prefs.h"
#include "ui/ui_system.h"

using namespace ironpaw;
using namespace Game;
using KRTOOLS::LevelManagement::Level;
using KRTOOLS::LevelManagement::LevelsData;

namespace {

constexpr float kFrame = 1.0f / 50;

struct PlayWorld : ::testing::Test {
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
    PreferenceStore store;
    World world;
    SceneObject* ui = nullptr;
    // The index is shared by the control groups, the spawners and Shown(): 0 is the robot, 1 the
    // car, 2 the lion.
    SceneObject* groups[3] = {};
    ui::Slider* bar = nullptr;
    FreeLookCamera* rig = nullptr;
    GameplayCore* core = nullptr;
    CampaignLevelManager* campaign = nullptr;
    CharacterManager* manager = nullptr;
    CharacterSpawner* spawners[3] = {};
    // These two count the level's end events, so a test can tell one ending from a repeated one.
    int finished = 0;
    int failed = 0;

    PlayWorld() {
        Log::SetConsoleEnabled(false);
        store.MakeCurrent();
        world.SetAssetRoot(IRONPAW_TEST_FIXTURES "/assets");
        world.CreateScene("Gameplay");
        ui::UiSystem::Of(world).SetScreenSize({1280, 720});

        SceneObject& canvas = world.CreateObject("Canvas");
        canvas.AddComponent<ui::RectTransform>();
        canvas.AddComponent<ui::Canvas>();
        ui = &world.CreateObject("GameplayUI", &canvas);
        ui->AddComponent<ui::RectTransform>();
        const char* names[3] = {"RobotControls", "CarControls", "LionControls"};
        for (int i = 0; i < 3; ++i) {
            groups[i] = &world.CreateObject(names[i], ui);
            groups[i]->AddComponent<ui::RectTransform>();
        }
        SceneObject& barObject = world.CreateObject("HealthBar", ui);
        barObject.AddComponent<ui::RectTransform>();
        bar = &barObject.AddComponent<ui::Slider>();
        auto& display = barObject.AddComponent<HealthBarDisplay>();
        display.slider = bar;

        SceneObject& rigObject = world.CreateObject("OrbitCamera");
        rig = &rigObject.AddComponent<FreeLookCamera>();

        SceneObject& coreObject = world.CreateObject("GameplayCore");
        core = &coreObject.AddComponent<GameplayCore>();
        core->gameplayUI = ui;
        core->robotControls = groups[0];
        core->carControls = groups[1];
        core->lionControls = groups[2];
        core->healthBar = display;

        SceneObject& levels = world.CreateObject("LevelManager");
        // The level manager is activated only once it has its campaign data, because the current
        // level is read straight after activation, with no tick between.
        levels.SetActive(false);
        campaign = &levels.AddComponent<CampaignLevelManager>();
        campaign->levelsData = world.Assets().Load<LevelsData>("campaign.asset");
        levels.SetActive(true);
        Level* level = campaign->currentLevel.Get();
        // Fatal assertions cannot be used in a constructor, so a missing level is recorded here
        // and the null check below keeps the set-up from dereferencing it.
        EXPECT_NE(level, nullptr);
        if (level) {
            level->onLevelFinished.AddListener([this] { ++finished; });
            level->onLevelFailed.AddListener([this] { ++failed; });
        }

        SceneObject& managerObject = world.CreateObject("CharacterManager");
        // Activation also reads the saved character selection, so the roster and camera are
        // assigned beforehand.
        managerObject.SetActive(false);
        manager = &managerObject.AddComponent<CharacterManager>();
        // The order matters: the selected character index picks from this list, and index 1 is the
        // character without a car.
        manager->transfromers = {world.Assets().Load<TransformerData>("hero.asset"),
                                 world.Assets().Load<TransformerData>("cheap.asset")};
        manager->freeLook = rig;
        managerObject.SetActive(true);

        const ControllerType kinds[3] = {ControllerType::Robot, ControllerType::Car, ControllerType::Animal};
        for (int i = 0; i < 3; ++i) {
            SceneObject& s = world.CreateObject(std::string("Spawner") + names[i]);
            // The spawners stand at x = 0, 10 and 20 with yaws of 0, 45 and 90 degrees, so a body
            // placed by the wrong one shows in both position and rotation.
            s.SetPosition(Vector3(static_cast<float>(i) * 10, 0, 5));
            s.SetEulerAngles(Vector3(0, 45.0f * static_cast<float>(i), 0));
            spawners[i] = &s.AddComponent<CharacterSpawner>();
            spawners[i]->controllerType = kinds[i];
        }
    }
    ~PlayWorld() override {
        PreferenceStore::ClearCurrent();
        Log::SetConsoleEnabled(true);
    }

    void Seconds(float seconds) {
        // The slack stops rounding in the summed time from adding a frame; Seconds(0.2f) is 10
        // ticks.
        for (float t = 0; t < seconds - 1e-4f; t += kFrame)
            world.Tick(kFrame);
    }
    std::vector<Controller*> Bodies() { return world.FindObjectsByType<Controller>(true); }
    // Needs a spawned body, since the controller is dereferenced unchecked. It follows the
    // manager's current controller, so after a switch it gives the new body's health.
    Health& BodyHealth() { return *manager->controller->health; }
    int HighScore() { return campaign->CurrentLevelData()->HighScore(); }
    bool Shown(int group) { return groups[group]->ActiveSelf(); }
};

TEST_F(PlayWorld, StarsAndRewardsFollowThePlayingTime) {
    struct Case {
        float seconds;
        int stars;
        int timeReward;
        int netReward;
    };
    // Defaults: 3 stars within 60 s, 2 within 90 s; 350 per star; 300 / t rounded half to even.
    // No playing time at all pays the numerator itself (as if one second had passed).
    const Case cases[] = {{0, 3, 300, 1350}, {45, 3, 7, 1057}, {60, 3, 5, 1055},    {60.001f, 2, 5, 705},
                          {80, 2, 4, 704},   {90, 2, 3, 703},  {90.01f, 1, 3, 353}, {100, 1, 3, 353},
                          {120, 1, 2, 352},  {200, 1, 2, 352}};
    for (const Case& c : cases) {
        // The clock is set directly instead of being played through, so limits such as 60 and
        // 60.001 s can be hit closely. Both star limits are inclusive.
        manager->timeSpentPlaying = c.seconds;
        // This has to come before the reward checks, which depend on the stars it stores.
        manager->CalculateStars();
        EXPECT_EQ(manager->stars, c.stars) << c.seconds << " s";
        EXPECT_EQ(manager->Reward(), c.stars * 350) << c.seconds << " s";
        EXPECT_EQ(manager->TimeReward(), c.timeReward) << c.seconds << " s";
        // The net reward is the star reward plus the time reward. At 45 s, 3 * 350 + 7 = 1057, as
        // 300 / 45 = 6.67 rounds to 7. At 120 s, 2.5 rounds to the even 2, giving 352.
        EXPECT_EQ(manager->NetReward(), c.netReward) << c.seconds << " s";
        EXPECT_EQ(campaign->CurrentLevelData()->Score(), c.stars) << c.seconds << " s";
    }
    // The later cases score only 1 star, and the level's score follows them down, but the high
    // score keeps the best result.
    EXPECT_EQ(HighScore(), 3);
}

TEST_F(PlayWorld, TheClockRunsOnlyWhilePlaying) {
    // Nothing has been spawned yet, so a second of world time leaves the playing clock at zero.
    Seconds(1);
    EXPECT_FLOAT_EQ(manager->timeSpentPlaying, 0);
    spawners[0]->Spawn();
    EXPECT_TRUE(manager->isPlaying);
    Seconds(2);
    EXPECT_NEAR(manager->timeSpentPlaying, 2, 1e-3);
    core->EnterCutScene();
    // This second falls in a cut-scene and is not counted.
    Seconds(1);
    core->EnterGameplay();
    world.Time().timeScale = 0.5f;  // the clock counts scaled time
    Seconds(2);
    // The sum is 2 s of play, none for the cut-scene, and 2 s at half speed: 2 + 0 + 1 = 3.
    EXPECT_NEAR(manager->timeSpentPlaying, 3, 1e-3);
}

TEST_F(PlayWorld, AFailedLevelRecordsOneStarAndEndsOnce) {
    spawners[0]->Spawn();
    // Ten seconds would earn three stars for a win, so the single star below can only come from
    // the failure.
    Seconds(10);
    BodyHealth().Damage(150);  // through onDeath to Controller.Kill
    EXPECT_FALSE(manager->isPlaying);
    EXPECT_EQ(manager->stars, 1);
    EXPECT_EQ(HighScore(), 1);
    manager->FinishLevel();   // too late: the level is over
    BodyHealth().Damage(10);  // repeated death notices are ignored as well
    EXPECT_EQ(manager->stars, 1);
    // The end events are counted only after this wait, which also gives a wrongly accepted
    // FinishLevel time to show up in the finished count.
    Seconds(2.5f);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(finished, 0);
}

TEST_F(PlayWorld, AWonLevelIgnoresALaterDeath) {
    spawners[0]->Spawn();
    Seconds(30);
    manager->FinishLevel();
    EXPECT_EQ(manager->stars, 3);
    // The blow would kill a body with 100 hit points, but the level's result is already settled,
    // so neither stars nor events change.
    BodyHealth().Damage(500);
    EXPECT_EQ(manager->stars, 3);
    Seconds(2.5f);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(HighScore(), 3);
}

TEST_F(PlayWorld, SwitchingBodiesCarriesHitPointsAndLeavesOneBody) {
    spawners[0]->Spawn();
    world.Tick(kFrame);
    EXPECT_TRUE(Shown(0));
    EXPECT_FALSE(Shown(1));
    BodyHealth().Damage(60);
    EXPECT_FLOAT_EQ(manager->health, 40);
    // The bar shows a fraction of full health: 40 of 100 is 0.4.
    EXPECT_FLOAT_EQ(bar->value, 0.4f);

    spawners[1]->Spawn();
    world.Tick(kFrame);  // the robot's tree goes at the end of the frame
    const std::vector<Controller*> bodies = Bodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]->Object().Name(), "CarBody");
    EXPECT_EQ(world.FindObject("RobotBody"), nullptr);
    // The new body takes over the remaining 40 points instead of starting at full health.
    EXPECT_FLOAT_EQ(BodyHealth().hp, 40);
    EXPECT_FLOAT_EQ(bar->value, 0.4f);
    EXPECT_FALSE(Shown(0));
    EXPECT_TRUE(Shown(1));
    EXPECT_FALSE(Shown(2));
    const SceneObject& car = bodies[0]->Object();
    // The distance is squared, so 1e-8 allows an offset of 0.0001 units.
    EXPECT_LT((car.Position() - spawners[1]->Object().Position()).SqrMagnitude(), 1e-8f);
    // Equal rotations give a dot product of 1. A body left unturned would give cos(22.5°), about
    // 0.92, against this spawner's 45 degree yaw.
    EXPECT_GT(Quaternion::Dot(car.Rotation(), spawners[1]->Object().Rotation()), 0.999999f);
    // The camera must move to the new body's follow target, because the old one is destroyed with
    // the robot.
    EXPECT_EQ(rig->follow.Get(), bodies[0]->followTarget.Get());
    EXPECT_EQ(rig->lookAt.Get(), bodies[0]->followTarget.Get());

    spawners[2]->Spawn();
    world.Tick(kFrame);
    ASSERT_EQ(Bodies().size(), 1u);
    // The points survive a second switch too, so they are carried on from body to body.
    EXPECT_FLOAT_EQ(BodyHealth().hp, 40);
    EXPECT_TRUE(Shown(2));
    EXPECT_FALSE(Shown(1));
}

TEST_F(PlayWorld, EnemiesFindTheCurrentBodyAndItsHitPointsThroughTheManager) {
    CurrentPlayerBodySource* source = world.FindFirstObjectByType<CurrentPlayerBodySource>();
    ASSERT_EQ(source, manager) << "walking robots and turrets look the manager up by this interface";
    EXPECT_EQ(source->CurrentBodyObject(), nullptr) << "no body before the first spawn";
    EXPECT_EQ(source->CurrentBodyHealth(), nullptr);

    spawners[0]->Spawn();
    world.Tick(kFrame);
    // The source returns the root of the body's tree, which need not be the object holding the
    // controller.
    EXPECT_EQ(source->CurrentBodyObject(), &manager->controller->Object().Root());
    EXPECT_EQ(source->CurrentBodyHealth(), &BodyHealth());

    spawners[1]->Spawn();
    world.Tick(kFrame);
    ASSERT_EQ(Bodies().size(), 1u);
    EXPECT_EQ(source->CurrentBodyObject(), &Bodies()[0]->Object().Root()) << "after a switch: the new body";
}

TEST_F(PlayWorld, DamageOutsidePlayChangesNothing) {
    spawners[0]->Spawn();
    BodyHealth().Damage(20);
    ASSERT_FLOAT_EQ(manager->health, 80);
    core->PauseGame(true);
    // Hits taken while paused, and in the cut-scene below, are dropped, not stored up: the total
    // stays at 100 - 20 = 80.
    BodyHealth().Damage(30);
    core->PauseGame(false);
    core->EnterCutScene();
    BodyHealth().Damage(30);
    EXPECT_FLOAT_EQ(manager->health, 80);
    EXPECT_FLOAT_EQ(bar->value, 0.8f);
    spawners[1]->Spawn();
    // The new body is filled from the manager's total, so the ignored hits do not reappear after a
    // switch.
    EXPECT_FLOAT_EQ(BodyHealth().hp, 80);
    // Spawning also returns the game to play, here straight out of the cut-scene.
    EXPECT_TRUE(manager->isPlaying);
}

TEST_F(PlayWorld, SpawnOnceSpawnersIgnoreLaterCalls) {
    spawners[1]->spawnOnce = true;
    spawners[1]->Spawn();
    Controller* first = manager->controller.Get();
    spawners[1]->Spawn();
    // The second call left the same controller in place, so the body was not replaced by a fresh
    // one.
    EXPECT_EQ(manager->controller.Get(), first);
    EXPECT_TRUE(spawners[1]->hasSpawned);

    spawners[0]->Spawn();
    Controller* second = manager->controller.Get();
    spawners[0]->Spawn();
    // No frame has passed, so the replaced body still exists and its address cannot have been
    // reused; comparing pointers is therefore meaningful.
    EXPECT_NE(manager->controller.Get(), second);
    // Replaced bodies go at the end of the frame, so the count is right only after a tick.
    world.Tick(kFrame);
    EXPECT_EQ(Bodies().size(), 1u);
}

TEST_F(PlayWorld, ASpawnerCanSpawnWhenActivated) {
    SceneObject& s = world.CreateObject("StartSpawner");
    // The spawner acts on activation, so its options must be set while it is inactive.
    s.SetActive(false);
    auto& spawner = s.AddComponent<CharacterSpawner>();
    spawner.spawnOnActivation = true;
    spawner.controllerType = ControllerType::Animal;
    s.SetActive(true);
    // No tick is needed: the body exists as soon as SetActive returns.
    ASSERT_TRUE(manager->controller);
    EXPECT_EQ(manager->controller->Object().Name(), "LionBody");
    EXPECT_TRUE(Shown(2));
}

TEST_F(PlayWorld, PlayModes) {
    spawners[0]->Spawn();
    core->PauseGame(true);
    EXPECT_EQ(world.Time().timeScale, 0);
    EXPECT_FALSE(manager->isPlaying);
    EXPECT_FALSE(ui->ActiveSelf());

    // Unpausing always returns to play, even from a cut-scene before the pause.
    core->PauseGame(false);
    core->EnterCutScene();
    core->PauseGame(true);
    core->PauseGame(false);
    EXPECT_EQ(world.Time().timeScale, 1);
    EXPECT_TRUE(manager->isPlaying);
    EXPECT_TRUE(ui->ActiveSelf());

    world.Time().timeScale = 0.5f;
    core->EnterCutScene();
    // Unlike a pause, a cut-scene leaves the time scale alone, so slow motion carries on through
    // it.
    EXPECT_EQ(world.Time().timeScale, 0.5f);
    EXPECT_FALSE(manager->isPlaying);
    EXPECT_FALSE(ui->ActiveSelf());

    // Showing the interface alone changes neither the clock nor the flag.
    core->EnableControls(true);
    EXPECT_TRUE(ui->ActiveSelf());
    EXPECT_FALSE(manager->isPlaying);
    // The spawner's switch acts on the same interface object as the core's EnableControls.
    spawners[0]->SetControlsStatus(false);
    EXPECT_FALSE(ui->ActiveSelf());
}

TEST_F(PlayWorld, LevelCoreForwardsToTheScenesCore) {
    SceneObject& levelObject = world.CreateObject("LevelObject");
    // The component is given no reference to the core; it has to find the one in the scene by
    // itself.
    auto& level = levelObject.AddComponent<LevelCore>();
    spawners[0]->Spawn();
    level.PauseGame(true);
    EXPECT_EQ(world.Time().timeScale, 0);
    level.PauseGame(false);
    level.EnterCutScene();
    EXPECT_FALSE(manager->isPlaying);
    level.EnterGameplay();
    EXPECT_TRUE(manager->isPlaying);
    level.EnableControls(false);
    EXPECT_FALSE(ui->ActiveSelf());
    // Hiding the controls is not a pause: play goes on without the interface.
    EXPECT_TRUE(manager->isPlaying);
}

TEST_F(PlayWorld, CharacterStatusHidesAndShowsTheBody) {
    manager->SetCharacterStatus(false);  // no body yet: nothing happens
    spawners[0]->Spawn();
    manager->SetCharacterStatus(false);
    // The whole tree is switched at its root, so all parts of the body hide together.
    EXPECT_FALSE(manager->controller->Object().Root().ActiveSelf());
    manager->SetCharacterStatus(true);
    EXPECT_TRUE(manager->controller->Object().Root().ActiveSelf());
}

TEST_F(PlayWorld, AMissingBodyKindIsReportedAndSpawnsNothing) {
    // The selection is saved first and the manager then switched off and on, because it reads the
    // saved index on activation.
    KRTOOLS::DataManagement::KrPrefs::SaveInt(1, "selectedCharacterIndex");
    manager->Object().SetActive(false);
    manager->Object().SetActive(true);
    ASSERT_EQ(manager->selectedCharacterIndex, 1);
    spawners[1]->Spawn();  // that character has no car
    EXPECT_FALSE(manager->controller);
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "no body of kind 1"));
    // Only the car is absent for this character; its robot still spawns, so the failed attempt
    // leaves the manager usable.
    spawners[0]->Spawn();
    EXPECT_TRUE(manager->controller);
}

}  // namespace

TEST_F(PlayWorld, ALevelsLinkSetsItsStarTimeAndForwardsItsObjective) {
    SceneObject& levelObject = world.CreateObject("LevelLink");
    levelObject.SetActive(false);
    auto& link = levelObject.AddComponent<LevelCharacterEvents>();
    link.threeStarTime = 20;
    CharacterSpawner* first = spawners[0];
    // The spawn hangs on the ready event, so the body checked after the tick shows that the event
    // fired.
    link.onLevelReady.AddListener([first] { first->Spawn(); });
    levelObject.SetActive(true);
    world.Tick(kFrame);
    EXPECT_EQ(manager->threeStarTime, 20);
    ASSERT_TRUE(manager->controller);
    Seconds(25);
    link.FinishLevel();
    // At 25 s the run is past the link's 20 s limit but within 90 s, hence two stars. The default
    // limit of 60 s would have given three.
    EXPECT_EQ(manager->stars, 2);
    EXPECT_FALSE(manager->isPlaying);
}

TEST_F(PlayWorld, APadReactsToThePlayersBodyOnly) {
    int entered = 0;
    auto makePad = [&](const Vector3& at) {
        SceneObject& pad = world.CreateObject("Pad");
        pad.SetPosition(at);
        pad.AddComponent<BoxCollider>().isTrigger = true;
        pad.AddComponent<PlayerTriggerPad>().onEnter.AddListener([&entered] { ++entered; });
    };
    SceneObject& stranger = world.CreateObject("Stranger");
    stranger.SetPosition(Vector3(40, 0, 0));
    // There is no ground here, so without gravity the body stays where the pad is placed.
    stranger.AddComponent<Rigidbody>().useGravity = false;
    stranger.AddComponent<SphereCollider>();
    // The stranger overlaps this pad and has a collider and a rigidbody, but it is not the
    // player's body, so the count must stay at 0.
    makePad(Vector3(40, 0.5f, 0));
    Seconds(0.2f);
    EXPECT_EQ(entered, 0);
    makePad(spawners[0]->Object().Position() + Vector3(0, 0.5f, 0));
    spawners[0]->Spawn();
    Seconds(0.2f);
    // The body stays for about 10 frames but is counted once, on entering.
    EXPECT_EQ(entered, 1);
}

TEST_F(PlayWorld, TheBackgroundPausesOnlyALevelInPlayAndTheReturnResumesOnlyThat) {
    spawners[0]->Spawn();
    AppLifecycle& life = AppLifecycle::Of(world);
    life.Raise(AppEvent::WillEnterBackground);
    EXPECT_EQ(world.Time().timeScale, 0);
    EXPECT_FALSE(manager->isPlaying);
    // This flag marks the pause as one made by the trip to the background, which is what lets the
    // return undo it.
    EXPECT_TRUE(core->PausedForBackground());
    life.Raise(AppEvent::DidEnterForeground);
    EXPECT_EQ(world.Time().timeScale, 1);
    EXPECT_TRUE(manager->isPlaying);
    EXPECT_TRUE(ui->ActiveSelf());

    // Paused by the player before the trip away: it stays paused on the return.
    core->PauseGame(true);
    life.Raise(AppEvent::WillEnterBackground);
    life.Raise(AppEvent::DidEnterForeground);
    EXPECT_EQ(world.Time().timeScale, 0);
    EXPECT_FALSE(manager->isPlaying);
    // The level was already paused when the app left, so the background did not claim the pause
    // and the return had nothing to resume.
    EXPECT_FALSE(core->PausedForBackground());
}
