// The character manager's navigation switches: the destination and the path display reach the
// guidance of whichever body is in play, and carry over when the body is replaced.

#include <gtest/gtest.h>

#include "game/characters/characters.h"
#include "prefs/preference_store.h"
#include "render/components.h"
#include "runtime/runtime.h"
#include "toolkit/navigation/navigation.h"

using namespace ironpaw;
using namespace Game;
using KRTOOLS::NavigationSystem::NavigationRenderer;
using KRTOOLS::NavigationSystem::NavigationSystem;

namespace {

// Each test starts from a scene with guidance, a path display and a manager but no body, then
// spawns bodies through the manager and reads what arrived at the guidance. The switches are also
// thrown before the first spawn, so the manager has to remember them and apply them to whichever
// body comes next. Members are destroyed in reverse order, so the world goes before the store and
// the log guard before the sink it refers to.
struct NavigationForwarding : ::testing::Test {
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
    PreferenceStore store;
    World world;
    CharacterManager* manager = nullptr;
    NavigationSystem* sceneGuidance = nullptr;
    NavigationRenderer* sceneRenderer = nullptr;
    SceneObject* goal = nullptr;

    NavigationForwarding() {
        Log::SetConsoleEnabled(false);
        store.MakeCurrent();
        world.SetAssetRoot(IRONPAW_TEST_FIXTURES "/assets");
        world.CreateScene("Gameplay");
        goal = &world.CreateObject("Goal");
        goal->SetPosition({0, 0, 20});

        SceneObject& guidance = world.CreateObject("PlayerGuidance");
        sceneGuidance = &guidance.AddComponent<NavigationSystem>();
        // Lets the guidance work out its path during a tick; the first test needs this, since it
        // reads the path after ticking and never asks for one.
        sceneGuidance->autoUpdatePath = true;
        sceneGuidance->navigationType = KRTOOLS::NavigationSystem::NavigationType::LinearPath;
        // The display has an object of its own under the guidance, so its active flag can be
        // switched and checked apart from the guidance.
        SceneObject& display = world.CreateObject("PathDisplay", &guidance);
        sceneRenderer = &display.AddComponent<NavigationRenderer>();
        sceneRenderer->lineRenderer = Ref<LineRenderer>(&display.AddComponent<LineRenderer>());
        sceneGuidance->navigationRenderer = Ref<NavigationRenderer>(sceneRenderer);

        SceneObject& managerObject = world.CreateObject("CharacterManager");
        // The object stays inactive until the character list and the guidance are assigned, so
        // activation finds both in place.
        managerObject.SetActive(false);
        manager = &managerObject.AddComponent<CharacterManager>();
        manager->transfromers = {world.Assets().Load<TransformerData>("hero.asset")};
        manager->navigationSystem = Ref<NavigationSystem>(sceneGuidance);
        managerObject.SetActive(true);
    }
    ~NavigationForwarding() override {
        PreferenceStore::ClearCurrent();
        Log::SetConsoleEnabled(true);
    }
    // Looks the body up afresh on each call, because a spawn replaces the controller. Null until
    // the first spawn.
    SceneObject* Body() { return manager->controller ? &manager->controller->Object() : nullptr; }
};

TEST_F(NavigationForwarding, TheDestinationReachesEveryBodyAndTheSourceFollowsTheReplacement) {
    manager->UpdateCharacterNavigationSystemTarget(goal);  // the level sets it before the first spawn
    EXPECT_EQ(sceneGuidance->target.Get(), nullptr) << "no body yet: nothing is guided";
    manager->SpawnController(ControllerType::Robot);
    ASSERT_NE(Body(), nullptr);
    EXPECT_EQ(sceneGuidance->source.Get(), Body());
    EXPECT_EQ(sceneGuidance->target.Get(), goal);
    // Source and target are set by the spawn itself, but the path needs a tick.
    world.Tick(0.02f);
    ASSERT_TRUE(sceneGuidance->path.has_value());
    EXPECT_EQ(sceneGuidance->path->back(), goal->Position());

    manager->SpawnController(ControllerType::Car);
    world.Tick(0.02f);
    ASSERT_EQ(world.FindObjectsByType<Controller>(true).size(), 1u);
    EXPECT_EQ(sceneGuidance->source.Get(), Body()) << "the new body is the source";
    EXPECT_EQ(sceneGuidance->target.Get(), goal);

    // A change of goal with a body in play shows at once, without a spawn or a tick, and null
    // clears it.
    SceneObject& nextGoal = world.CreateObject("NextGoal");
    manager->UpdateCharacterNavigationSystemTarget(&nextGoal);
    EXPECT_EQ(sceneGuidance->target.Get(), &nextGoal);
    manager->UpdateCharacterNavigationSystemTarget(nullptr);
    EXPECT_EQ(sceneGuidance->target.Get(), nullptr);
}

TEST_F(NavigationForwarding, ThePathDisplaySwitchHoldsAcrossSpawns) {
    manager->SetNavigationSystemStatus(false);  // no body yet: kept for the first
    manager->SpawnController(ControllerType::Robot);
    EXPECT_FALSE(sceneRenderer->Object().ActiveSelf());
    manager->SetNavigationSystemStatus(true);
    EXPECT_TRUE(sceneRenderer->Object().ActiveSelf());
    manager->SetNavigationSystemStatus(false);
    manager->SpawnController(ControllerType::Animal);
    EXPECT_FALSE(sceneRenderer->Object().ActiveSelf());
}

TEST_F(NavigationForwarding, ABodyWithItsOwnGuidanceIsGuidedDirectly) {
    manager->SpawnController(ControllerType::Robot);
    ASSERT_NE(Body(), nullptr);
    // Added after the spawn, so the manager has to look on the current body when the target is
    // set; a choice remembered from the spawn would still be the scene's guidance.
    auto& own = Body()->AddComponent<NavigationSystem>();
    own.source = Ref<SceneObject>(Body());
    manager->UpdateCharacterNavigationSystemTarget(goal);
    EXPECT_EQ(own.target.Get(), goal);
    EXPECT_EQ(sceneGuidance->target.Get(), nullptr) << "the scene's guidance is left alone";
    EXPECT_EQ(manager->CurrentNavigationSystem(), &own);
}

}  // namespace
