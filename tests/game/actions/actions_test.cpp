// The game's state actions: the ground smash, animator flags and the in-game interface switch.

#include "game/actions/actions.h"
#include "fsm_test_support.h"
#include "game/player/player.h"

namespace {

using namespace fsm_test;

/// Stands in for the gameplay mode switch.
class FakeGameplay : public Component, public Game::GameplayInterfaceOwner {
public:
    Ref<SceneObject> ui;
    SceneObject* GameplayUI() override { return ui.Get(); }
};

class GameActionsTest : public ::testing::Test {
protected:
    // The log is built before the world and, since members are destroyed in reverse order,
    // outlives it. The scene and physics references need the world to exist first, so this order
    // must stay.
    QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Yard");
    Physics& physics = world.GetSystem<Physics>();

    // All colliders sit on the object that carries the one Health, so damage dealt per collider
    // adds up on the same hp.
    Health& Target(const std::string& name, Vector3 at, int colliders = 1) {
        SceneObject& o = world.CreateObject(name);
        o.SetPosition(at);
        for (int i = 0; i < colliders; ++i)
            o.AddComponent<SphereCollider>().radius = 0.5f;
        auto& h = o.AddComponent<Health>();
        h.hp = 100;
        return h;
    }
};

TEST_F(GameActionsTest, TheGroundSmashHurtsEveryColliderInReachAndShowsItsEffect) {
    CharacterControl& body = MakeBody(world);
    body.Object().SetLayer(8);
    SceneObject& effect = world.CreateObject("Smash", &body.Object());
    effect.SetActive(false);
    body.Object().AddComponent<ControllerHelper>().groundSmasher = &effect;
    Health& near = Target("Near", {2, 0, 0});
    Health& twice = Target("Twice", {0, 0, -2}, 2);
    Health& far = Target("Far", {9, 0, 0});
    // The targets have just been placed and no frame is run before the smash, so their positions
    // are passed to physics by hand here.
    physics.SyncTransforms();
    struct Case {
        float radius;
        uint32_t mask;
        float near, twice;
    };
    // A zero radius or an empty mask hurts nobody. The last mask takes in every layer but 8, the
    // one the body is on: Near loses 10 and ends at 90, Twice loses 10 for each of its two
    // colliders and ends at 80. Far, at x = 9, is beyond the radius of 3 in each case.
    for (const Case& c : {Case{0, ~0u, 100, 100}, Case{3, 0u, 100, 100}, Case{3, ~(1u << 8), 90, 80}}) {
        // Health and effect are put back for each case. Otherwise the effect switched on by the
        // first case would satisfy the check in the later ones.
        near.hp = twice.hp = 100;
        effect.SetActive(false);
        auto smash = Make<Game::LandForce>();
        smash->damage = 10;
        smash->damageRadius = c.radius;
        smash->layerMask.value = c.mask;
        StateRun run(body, 1, {smash});
        run.Enter();
        EXPECT_EQ(near.hp, c.near) << "radius " << c.radius << ", mask " << c.mask;
        EXPECT_EQ(twice.hp, c.twice) << "once per collider";
        EXPECT_EQ(far.hp, 100.0f);
        EXPECT_TRUE(effect.ActiveSelf()) << "the effect shows whatever was hit";
    }
}

TEST_F(GameActionsTest, AnAnimatorBoolIsSetOnlyWhenTheAnimatorHasIt) {
    CharacterControl& body = MakeBody(world);
    auto flag = Make<Game::SetAnimatorBool>();
    flag->key = "IsCrouched";
    flag->value = true;
    auto unknown = Make<Game::SetAnimatorBool>();
    unknown->key = "Swim";
    unknown->value = true;
    // Both actions share one state, so the unknown key is also shown not to disturb the known one.
    // It is skipped without adding a parameter or logging a warning.
    StateRun run(body, 1, {flag, unknown});
    run.Enter();
    EXPECT_TRUE(body.animator->GetBool("IsCrouched"));
    EXPECT_FALSE(body.animator->HasParameter("Swim"));
    EXPECT_FALSE(log.sink.HasContaining(LogLevel::Warning, "Swim"));
}

TEST_F(GameActionsTest, TheInGameInterfaceIsShownAndHidden) {
    CharacterControl& body = MakeBody(world);
    auto hide = Make<Game::SetControlsStatus>();
    StateRun run(body, 1, {hide});
    run.Enter();  // no gameplay mode switch in the scene: nothing happens
    SceneObject& ui = world.CreateObject("GameplayUI");
    // The run was built before this switch existed, yet the next entry finds it, so the action
    // looks for the switch when it runs and not when it is made.
    world.CreateObject("Gameplay").AddComponent<FakeGameplay>().ui = &ui;
    run.Enter();
    EXPECT_FALSE(ui.ActiveSelf());
    // The value changes before Update, so an action that also ran on update would show the
    // interface and fail the next check.
    hide->enableControls = true;
    run.Update();
    EXPECT_FALSE(ui.ActiveSelf()) << "mode 1 runs only on entry";
    run.Enter();
    EXPECT_TRUE(ui.ActiveSelf());
}

}  // namespace
