// The combat yard on the real assets: the player crosses the alert zone, the group of five
// humanoid enemies chases it over the navigation mesh around the wall and shoots; the player's
// homing missiles, launched with the Use button, home in on the enemy in front of the camera and
// kill the group.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "game/characters/characters.h"
#include "game/enemies/enemies.h"
#include "input/input.h"
#include "navigation/components.h"
#include "runtime/runtime.h"
#include "support/scene_fixture.h"

namespace {

using namespace ironpaw;
using KRTOOLS::ProjectileSystem::Projectile;
using KRTOOLS::ProjectileSystem::ProjectileType;

constexpr float kFrame = 1.0f / 60;

class CombatYardTest : public ::testing::Test {
protected:
    std::string cache =
        (std::filesystem::temp_directory_path() / ("ironpaw_combat_yard_nav_" + std::to_string(::getpid())))
            .string();

    void SetUp() override {
        Log::SetConsoleEnabled(std::getenv("COMBAT_TRACE") != nullptr);
        Random::InitState(11);
        world.GetSystem<NavMeshSystem>().SetCacheFolder(cache);
        ASSERT_TRUE(test::LoadRealScene(world, "scenes/combat_yard.scene", "CombatYard"));
    }
    void TearDown() override {
        Log::SetConsoleEnabled(true);
        std::filesystem::remove_all(cache);
    }

    void Run(float seconds) { test::TickFor(world, seconds, kFrame); }
    std::vector<AIControl*> Enemies() const { return world.FindObjectsByType<AIControl>(); }
    int Living() const {
        int n = 0;
        for (AIControl* e : Enemies())
            n += e->characterControl->isAlive ? 1 : 0;
        return n;
    }
    size_t InFlight(ProjectileType type) const {
        size_t n = 0;
        for (Projectile* p : world.FindObjectsByType<Projectile>())
            n += p->_projectileType == type ? 1 : 0;
        return n;
    }

    World world;
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
};

TEST_F(CombatYardTest, TheGroupIsAlertedChasesAroundTheWallShootsAndFallsToMissiles) {
    ASSERT_EQ(Enemies().size(), 5u);
    Run(1);
    for (AIControl* e : Enemies())
        EXPECT_FALSE(e->isAlerted) << "calm until the zone is crossed";
    EXPECT_EQ(InFlight(ProjectileType::Missile), 0u);

    // The player walks into the zone; its trigger asks the detector to alert the group, and alerts
    // the robot and the turret.
    SceneObject* player = world.FindObject("Robot");
    ASSERT_NE(player, nullptr);
    auto* walker = world.FindFirstObjectByType<Game::AIRobot>();
    auto* turret = world.FindFirstObjectByType<Game::AITurret>();
    ASSERT_TRUE(walker && turret);
    Input::Of(world).SetAxis("Vertical", 1);
    for (int i = 0; i < 10 * 60 && !Enemies()[0]->isAlerted; ++i)
        world.Tick(kFrame);
    Input::Of(world).SetAxis("Vertical", 0);
    EXPECT_GT(player->Position().z, 5.0f);
    EXPECT_LT(player->Position().z, 8.0f) << "alerted on entering the zone";
    for (AIControl* e : Enemies()) {
        EXPECT_TRUE(e->isAlerted);
        EXPECT_EQ(e->target.Get(), player);
    }
    EXPECT_TRUE(walker->IsAlerted());
    EXPECT_TRUE(turret->IsAlerted());
    const Vector3 walkerStart = walker->Object().Position();

    // They come round the wall (it spans x -7..7 at z 12) rather than through it, and shoot.
    bool roundTheWall = false, shot = false;
    for (int i = 0; i < 8 * 60; ++i) {
        world.Tick(kFrame);
        for (AIControl* e : Enemies()) {
            Vector3 p = e->Object().Position();
            if (p.z < 11.5f) roundTheWall = roundTheWall || std::abs(p.x) > 6.5f || p.z < 10;
            EXPECT_FALSE(std::abs(p.x) < 6.8f && std::abs(p.z - 12) < 0.5f) << "inside the wall at " << p.x;
        }
        shot = shot || InFlight(ProjectileType::Missile) > 0;
    }
    EXPECT_TRUE(roundTheWall);
    EXPECT_TRUE(shot);
    EXPECT_LT(Vector3::Distance(walker->Object().Position(), player->Position()),
              Vector3::Distance(walkerStart, player->Position()) - 3)
        << "the robot walks up to the player";
    EXPECT_LT(player->GetComponent<Health>()->hp, 100.0f) << "the enemies' shots strike home";

    // The player launches missiles at whatever the camera looks at, turning to face each enemy.
    Input& input = Input::Of(world);
    auto* launcher = world.FindFirstObjectByType<Game::HomingMissileSpawner>();
    SceneObject* marker = world.FindFirstObjectByType<Game::GameplayCore>()->EnemyIndicatorObject();
    ASSERT_TRUE(launcher && marker);
    bool homing = false;
    int marked = 0;
    for (int round = 0; round < 120 && Living() > 0; ++round) {
        for (AIControl* e : Enemies())
            if (e->characterControl->isAlive) {
                Vector3 to = e->Object().Position() - player->Position();
                player->SetRotation(Quaternion::LookRotation({to.x, 0, to.z}));
                break;
            }
        input.PressButton("Use");
        world.Tick(kFrame);
        input.ReleaseButton("Use");
        for (int i = 0; i < 36; ++i) {
            world.Tick(kFrame);
            for (Projectile* p : world.FindObjectsByType<Projectile>())
                homing = homing || (p->_projectileType == ProjectileType::HomingMissile && p->target);
            // While the launcher has a target, the gameplay core's marker sits on it on screen.
            if (Health* aimedAt = launcher->currentTarget.Get()) {
                ++marked;
                const Vector3 onScreen = Camera::Main(world)->WorldToScreenPoint(aimedAt->GetTargetPos());
                EXPECT_TRUE(marker->ActiveInHierarchy());
                if (onScreen.z > 0 && onScreen.x > 100 && onScreen.x < 1180 && onScreen.y > 100 &&
                    onScreen.y < 620) {
                    const Vector2 at(marker->Position().x, marker->Position().y);
                    EXPECT_LT((at - Vector2(onScreen.x, onScreen.y)).Magnitude(), 2.0f);
                }
            } else {
                EXPECT_FALSE(marker->ActiveSelf()) << "no target, no marker";
            }
        }
    }
    EXPECT_TRUE(homing) << "missiles left with a target";
    EXPECT_GT(marked, 0) << "the launcher had a target at some point";
    EXPECT_EQ(Living(), 0) << "the group is down";
}

}  // namespace
