// The player's bodies in play, on the real assets: the robot and the lion strike a humanoid enemy
// standing in front of them through the "Attack" button. Each limb that lands takes 10 to 30 of the
// enemy's own hit points; the third blow of a round is the ground smash, which takes its 20 from the
// enemy's general hit points as well. And a level's inventory, which cannot name the body it will
// spawn, shows the equipped item in that body's right hand.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/enemies/enemies.h"
#include "game/player/player.h"
#include "input/input.h"
#include "physics/physics.h"
#include "runtime/runtime.h"
#include "toolkit/body/body.h"
#include "toolkit/inventory/inventory.h"

namespace {

using namespace ironpaw;

constexpr float kFrame = 1.0f / 60;

/// Counts the limbs that begin to touch the object it sits on.
class LimbCounter : public Component {
public:
    int entered = 0;
    void OnTriggerEnter(Collider& other) override {
        entered += other.Object().GetComponent<HitBox>() ? 1 : 0;
    }
};

class BodyInPlayTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(std::getenv("BODY_TRACE") != nullptr);
        Random::InitState(5);
        world.SetAssetRoot(std::string(IRONPAW_SOURCE_DIR) + "/assets");
        world.CreateScene("Melee");
        SceneObject& ground = world.CreateObject("Ground");
        ground.SetLayer(10);
        ground.SetPosition({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>().size = {40, 1, 40};
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    SceneObject& Place(const std::string& path, const Vector3& at, float yaw) {
        auto original = world.Assets().LoadTemplate(path);
        EXPECT_TRUE(original) << path;
        SceneObject* o = world.Instantiate(*original, at, Quaternion::Euler({0, yaw, 0}));
        EXPECT_NE(o, nullptr);
        return *o;
    }
    static std::string Body() { return std::string("bodies/") + GetParam() + "/" + GetParam() + ".template"; }
    void Run(float seconds) {
        for (float t = 0; t < seconds; t += kFrame)
            world.Tick(kFrame);
    }

    World world;
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
};

TEST_P(BodyInPlayTest, TheAttackButtonStrikesTheEnemyInFront) {
    SceneObject& player = Place(Body(), {0, 0, 0}, 0);
    SceneObject& enemy = Place("enemies/humanoid_enemy.template", {0, 0, 0.95f}, 180);
    CharacterControl* body = player.GetComponent<CharacterControl>();
    CharacterControl* struck = enemy.GetComponent<CharacterControl>();
    Health* enemyHealth = enemy.GetComponent<Health>();
    ASSERT_TRUE(body && struck && enemyHealth);
    ASSERT_NE(player.GetComponent<UserControl>(), nullptr);
    // The brain stays out of it: the enemy stands still and takes the blows.
    enemy.GetComponent<AIControl>()->canControl = false;
    struck->health = 1000;  // so that every blow shows its full amount
    Run(1);

    Input& input = Input::Of(world);
    // Every limb that reaches the enemy during a blow strikes once, for 10 to 30 hit points.
    LimbCounter& limbs = enemy.AddComponent<LimbCounter>();
    int blowsLanded = 0;
    float smashed = 0;
    for (int blow = 0; blow < 3; ++blow) {
        const float hpBefore = enemyHealth->hp;
        bool landed = false;
        input.PressButton("Attack");
        for (float t = 0; t < 1.6f; t += kFrame) {
            const float before = struck->health;
            limbs.entered = 0;
            world.Tick(kFrame);
            if (t == 0) input.ReleaseButton("Attack");
            const float taken = before - struck->health;
            if (taken == 0) continue;
            landed = true;
            EXPECT_GE(limbs.entered, 1);
            EXPECT_GE(taken, 10.0f * limbs.entered);
            EXPECT_LE(taken, 30.0f * limbs.entered);
        }
        EXPECT_FALSE(body->attack) << "the request is used up when the attack ends";
        blowsLanded += landed ? 1 : 0;
        smashed += hpBefore - enemyHealth->hp;
    }
    EXPECT_GE(blowsLanded, 2) << "the punches and kicks reach an enemy at arm's length";
    EXPECT_EQ(smashed, 20.0f) << "the ground smash reaches the enemy's hit points once";
    EXPECT_TRUE(struck->isAlive);
}

TEST_P(BodyInPlayTest, AnIdleBodyTouchingTheEnemyDoesNoHarm) {
    Place(Body(), {0, 0, 0}, 0);
    SceneObject& enemy = Place("enemies/humanoid_enemy.template", {0, 0, 0.7f}, 180);
    enemy.GetComponent<AIControl>()->canControl = false;
    Run(2);
    EXPECT_EQ(enemy.GetComponent<CharacterControl>()->health, 60.0f);
}

TEST_P(BodyInPlayTest, TheLevelsInventoryShowsTheKeyInTheBodysRightHand) {
    using namespace KRTOOLS::Gameplay::InventorySystem;
    SceneObject& player = Place(Body(), {0, 0, 0}, 0);
    SceneObject& scanner = world.CreateObject("PlayerScanner");
    auto& system = scanner.AddComponent<InventorySystem>();
    system.inventory = world.Assets().Load<Inventory>("items/player_inventory.asset");
    ASSERT_TRUE(system.inventory);
    auto key = world.Assets().Load<InventoryItemData>("items/key.asset");
    ASSERT_TRUE(key);
    ASSERT_TRUE(system.AddItem(key.get(), 1));
    system.EquipInventoryItem(key.get());
    SceneObject* held = system.CurrentHeldObject();
    ASSERT_NE(held, nullptr);
    ASSERT_NE(held->Parent(), nullptr);
    EXPECT_NE(held->Parent()->GetComponent<InventoryItemHand>(), nullptr);
    EXPECT_EQ(held->Parent()->Parent(), player.GetComponent<CharacterControl>()->rightHand.Get());
    EXPECT_FALSE(sink.HasContaining(LogLevel::Warning, "there is no hand"));
}

INSTANTIATE_TEST_SUITE_P(Bodies, BodyInPlayTest, ::testing::Values("robot", "lion"));

}  // namespace
