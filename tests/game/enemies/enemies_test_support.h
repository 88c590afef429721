#pragma once
// A small combat yard made in code: a baked floor, the player's humanoid body, enemy humanoids with
// a brain, an agent and one gun, and a stand-in for the character manager.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>

#include "game/enemies/enemies.h"
#include "support/quiet_log.h"

namespace enemies_test {

using namespace ironpaw;
using KRTOOLS::ProjectileSystem::Projectile;
using KRTOOLS::ProjectileSystem::ProjectileSpawner;
using KRTOOLS::ShootingSystem::ShootingSystem;

/// The character manager's part the robot and turret use: the body the player drives now.
class FakeCharacterManager : public Component, public CurrentPlayerBodySource {
public:
    Ref<SceneObject> body;
    SceneObject* CurrentBodyObject() override { return body.Get(); }
    Health* CurrentBodyHealth() override { return body ? body->GetComponent<Health>() : nullptr; }
};

/// The character manager's body component, on every player body.
class FakeController : public Component, public PlayerBodyTag {};

class CombatYard : public ::testing::Test {
protected:
    std::string cache =
        (std::filesystem::temp_directory_path() /
         ("ironpaw_enemies_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
          "_" + std::to_string(::getpid())))
            .string();
    ironpaw::test::QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Yard");

    CombatYard() {
        world.Time().maximumDeltaTime = 10;
        world.GetSystem<NavMeshSystem>().SetCacheFolder(cache);
        Random::InitState(7);
    }
    ~CombatYard() override { std::filesystem::remove_all(cache); }

    void Floor(Vector3 size = {40, 0, 40}) {
        SceneObject& o = world.CreateObject("Floor");
        auto& s = o.AddComponent<NavMeshSource>();
        s.shape = NavMeshSourceShape::Plane;
        s.size = size;
        world.CreateObject("Surface").AddComponent<NavMeshSurface>();
    }
    /// A wall the mesh goes around: x from `fromX` to `toX`, across z = `z`.
    void Wall(float fromX, float toX, float z) {
        SceneObject& o = world.CreateObject("Wall");
        o.SetPosition({(fromX + toX) / 2, 1, z});
        auto& s = o.AddComponent<NavMeshSource>();
        s.size = {toX - fromX, 2, 0.5f};
        s.area = NavMeshAreas::NotWalkable;
    }
    /// The player's humanoid body with its input and hit points.
    CharacterControl& Player(Vector3 at, const char* name = "Player") {
        SceneObject& o = world.CreateObject(name);
        o.SetPosition(at);
        auto& body = o.AddComponent<CharacterControl>();
        o.AddComponent<UserControl>().characterControl = &body;
        o.AddComponent<FakeController>();
        o.AddComponent<Health>().hp = 100;
        return body;
    }
    /// A bare shot: no rigid body, so it just sits where it was launched and can be counted.
    std::shared_ptr<Template> Shot() {
        auto root = world.CreateDetached("Shot");
        root->AddComponent<Projectile>();
        return std::make_shared<Template>(std::move(root), "shot");
    }
    /// An enemy humanoid on the floor: agent, body, brain, one gun that fires on every request.
    AIControl& Enemy(Vector3 at, float attackRange = 6, const char* name = "Enemy") {
        SceneObject& o = world.CreateObject(name);
        o.SetPosition(at);
        o.AddComponent<CapsuleCollider>();
        o.AddComponent<NavMeshAgent>().params.speed = 5;
        auto& body = o.AddComponent<CharacterControl>();
        SceneObject& muzzle = world.CreateObject("Muzzle", &o);
        auto& gun = muzzle.AddComponent<ProjectileSpawner>();
        gun._projectile = Shot();
        gun._rateOfFire = 0;
        auto& guns = o.AddComponent<ShootingSystem>();
        guns._projectileSpawners = {&gun};
        auto& brain = o.AddComponent<AIControl>();
        brain.canControl = true;
        brain.followTarget = true;
        brain.attackRange = attackRange;
        brain.characterControl = &body;
        brain.shootingSystem = &guns;
        return brain;
    }
    size_t Shots() const { return world.FindObjectsByType<Projectile>().size(); }
    void Step(int frames = 1, float dt = 0.02f) {
        for (int i = 0; i < frames; ++i)
            world.Tick(dt);
    }
};

}  // namespace enemies_test
