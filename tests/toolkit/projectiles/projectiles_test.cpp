// Projectiles, their spawners and the homing launcher, self-destruction and targets.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "camera/camera.h"
#include "physics/physics.h"
#include "runtime/runtime.h"
#include "support/quiet_log.h"
#include "toolkit/projectiles/projectiles.h"

namespace {

using namespace ironpaw;
using KRTOOLS::Gameplay::TargetingSystem::Target;
using KRTOOLS::ProjectileSystem::Projectile;
using KRTOOLS::ProjectileSystem::ProjectileSpawner;
using KRTOOLS::ProjectileSystem::ProjectileType;

/// Marks spawned hit effects.
class HitMark : public Component {};
// The mark carries no data; Effects() finds it to count the hit effects that projectiles have
// spawned.
IRONPAW_REFLECT(HitMark, "test.HitMark");

/// The stand-in of the gameplay core: one marker object and the last text and point shown.
class FakeIndicatorOwner : public Component, public EnemyIndicatorSource {
public:
    Ref<SceneObject> marker;
    int shows = 0;
    // Starts with a text the launcher does not send, so finding "" later proves that a call was
    // made.
    std::string text = "unset";
    Vector3 where;
    // Null when no marker is assigned.
    SceneObject* EnemyIndicatorObject() override { return marker.Get(); }
    // Records the call and leaves the marker's active state alone, so a change in that state comes
    // from the launcher.
    void ShowEnemyIndicatorAtWorldPosition(const std::string& t, const Vector3& p) override {
        ++shows;
        text = t;
        where = p;
    }
};

class ProjectilesTest : public ::testing::Test {
protected:
    ironpaw::test::QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Range");

    ProjectilesTest() {
        // Frame time is capped at this value. The tests tick up to 5 s at once, and a lower cap
        // would cut such ticks short and upset the interval counts.
        world.Time().maximumDeltaTime = 10;
        // Without gravity the bodies keep to straight lines, so impact points and headings can be
        // worked out by hand.
        world.GetSystem<Physics>().SetGravity({0, 0, 0});
    }

    std::shared_ptr<Template> HitEffect() {
        auto root = world.CreateDetached("Sparks");
        root->AddComponent<HitMark>();
        return std::make_shared<Template>(std::move(root), "sparks");
    }
    /// A small fast ball with a `Projectile`.
    std::shared_ptr<Template> Shot(ProjectileType type, float speed, float rotateSpeed = 0,
                                   float damage = 10) {
        auto root = world.CreateDetached("Shot");
        // The body makes the shot move and collide; Dud leaves it out to stay put.
        root->AddComponent<Rigidbody>().useGravity = false;
        root->AddComponent<SphereCollider>().radius = 0.1f;
        auto& p = root->AddComponent<Projectile>();
        p._projectileType = type;
        p._moveSpeed = speed;
        p._rotateSpeed = rotateSpeed;
        p._damage = damage;
        // The effect is a template of its own, spawned at impact, so no HitMark exists in the
        // world before a hit.
        p._hitEffect = HitEffect();
        return std::make_shared<Template>(std::move(root), "shot");
    }
    /// A shot that stays where it was launched (no body), to count launches.
    std::shared_ptr<Template> Dud() {
        auto root = world.CreateDetached("Dud");
        root->AddComponent<Projectile>();
        return std::make_shared<Template>(std::move(root), "dud");
    }
    Projectile& Launch(const std::shared_ptr<Template>& shot, Vector3 at,
                       Quaternion facing = Quaternion::Identity()) {
        // The reference is to the component on the spawned copy and ends with it. Tests that go on
        // past an impact hold a Ref to notice that.
        return *world.Instantiate(*shot, at, facing)->GetComponent<Projectile>();
    }
    Health& Dummy(Vector3 at, float hp = 100, float size = 1) {
        SceneObject& o = world.CreateObject("Dummy");
        o.SetPosition(at);
        o.AddComponent<BoxCollider>().size = {size, size, size};
        auto& health = o.AddComponent<Health>();
        health.hp = hp;
        return health;
    }
    // Counts projectiles in the whole world, whichever spawner launched them.
    size_t Shots() const { return world.FindObjectsByType<Projectile>().size(); }
    size_t Effects() const { return world.FindObjectsByType<HitMark>().size(); }
};

TEST_F(ProjectilesTest, SpawnerKeepsItsIntervalAndAutoFiresOnItsOwn) {
    auto& spawner = world.CreateObject("Muzzle").AddComponent<ProjectileSpawner>();
    spawner._projectile = Dud();
    spawner.Fire();
    EXPECT_EQ(Shots(), 0u) << "the clock starts at 0, below the 2 s interval";
    // Brings the clock to exactly 2 s, which is enough. Firing sets it back to 0, so the second
    // call in the same frame finds it below the interval.
    world.Tick(2);
    spawner.Fire();
    spawner.Fire();
    EXPECT_EQ(Shots(), 1u) << "twice in one frame launches once";
    world.Tick(1);
    spawner.Fire();
    EXPECT_EQ(Shots(), 1u);
    world.Tick(1);
    spawner.Fire();
    EXPECT_EQ(Shots(), 2u) << "2 s later the second leaves";

    // Switched on with the clock past the interval: fires in that call; on again does nothing.
    world.Tick(2);
    spawner.SetAutoFireStatus(true);
    EXPECT_EQ(Shots(), 3u);
    // The clock is past the interval again, so a shot would leave if switching on a second time
    // were not ignored.
    spawner._timeSinceLastFire = 5;
    spawner.SetAutoFireStatus(true);
    EXPECT_EQ(Shots(), 3u) << "already on";
    // Back to a known 0, so that the frame numbers below can be predicted.
    spawner._timeSinceLastFire = 0;

    // Steady 0.5 s frames: the firing frame's time counts, so every fourth frame fires.
    std::vector<int> firingFrames;
    for (int frame = 1; frame <= 12; ++frame) {
        size_t before = Shots();
        world.Tick(0.5f);
        if (Shots() > before) firingFrames.push_back(frame);
    }
    // The clock is compared before the frame's 0.5 s is added. Frames 1 to 4 see 0, 0.5, 1 and
    // 1.5; frame 5 sees 2, fires, resets and adds its own 0.5. Frame 6 thus sees 0.5 and frame 9
    // sees 2 again.
    EXPECT_EQ(firingFrames, (std::vector<int>{5, 9}));
    spawner.SetAutoFireStatus(false);
    world.Tick(5);
    world.Tick(5);
    // The three shots from before plus the two from frames 5 and 9. The two long ticks would each
    // have passed the interval had auto-fire stayed on.
    EXPECT_EQ(Shots(), 5u) << "off: no more shots";
}

TEST_F(ProjectilesTest, ShootingSystemPassesItsSwitchAndFireToEverySpawner) {
    auto& a = world.CreateObject("Left").AddComponent<ProjectileSpawner>();
    auto& b = world.CreateObject("Right").AddComponent<ProjectileSpawner>();
    a._projectile = b._projectile = Dud();
    b._rateOfFire = 10;
    auto& guns = world.CreateObject("Guns").AddComponent<KRTOOLS::ShootingSystem::ShootingSystem>();
    guns._projectileSpawners = {&a, &b};
    // 20 is beyond the interval of either spawner, 2 for the first and 10 for the second, so one
    // call launches from both.
    a._timeSinceLastFire = b._timeSinceLastFire = 20;
    guns.Fire();
    EXPECT_EQ(Shots(), 2u);
    guns.Fire();
    EXPECT_EQ(Shots(), 2u) << "each spawner keeps its own interval";
    guns.SetFireStatus(true);
    // The switch is read after a tick, so it need not reach the spawners within the call itself.
    world.Tick(0.1f);
    EXPECT_TRUE(a._autofire && b._autofire);
    guns.SetFireStatus(false);
    world.Tick(0.1f);
    EXPECT_FALSE(a._autofire || b._autofire);
}

TEST_F(ProjectilesTest, FastShotStopsAtAThinWallWithItsEffectAndHarmsNothingThere) {
    SceneObject& wall = world.CreateObject("Wall");
    wall.SetPosition({0, 0, 5});
    // The face toward the shooter is at 5 - 0.025 = 4.975. In steps of 3 the ball would stand at 3
    // and then at 6, never touching the wall at the end of a step.
    wall.AddComponent<BoxCollider>().size = {4, 4, 0.05f};
    Health& behind = Dummy({0, 0, 8});
    // 150 units per second: 3 units per 0.02 s step, far more than the wall and the ball.
    Launch(Shot(ProjectileType::Missile, 150), {0, 0, 0});
    // 30 steps are 0.6 s, or 90 units of flight, so a shot that got through would have had time to
    // reach the dummy at 8.
    for (int i = 0; i < 30; ++i)
        world.Tick(0.02f);
    EXPECT_EQ(Shots(), 0u) << "destroyed at the wall";
    ASSERT_EQ(Effects(), 1u);
    SceneObject& effect = world.FindObjectsByType<HitMark>()[0]->Object();
    EXPECT_NEAR(effect.Position().z, 4.975f, 0.15f) << "at the point of impact";
    EXPECT_LT(effect.Forward().z, -0.9f) << "looking along the contact normal, back at the shooter";
    EXPECT_EQ(behind.hp, 100.0f) << "the wall stopped it";
}

TEST_F(ProjectilesTest, OnlyTheFirstCollisionDamages) {
    Health& first = Dummy({0, 0, 3});
    Health& second = Dummy({1, 0, 3});
    // With speed 0 the shot never reaches the dummies; both contacts are delivered by hand,
    // without a tick between them, as if they came from one physics step.
    Projectile& shot = Launch(Shot(ProjectileType::Missile, 0, 0, 25), {0, 0, 0});
    Collision a;
    a.collider = first.Object().GetComponent<Collider>();
    Collision b;
    b.collider = second.Object().GetComponent<Collider>();
    shot.OnContactEnter(a);
    // The shot has already hit but still exists, since its destruction waits for the tick below.
    // It must therefore remember that it has struck.
    shot.OnContactEnter(b);
    EXPECT_EQ(first.hp, 75.0f);
    EXPECT_EQ(second.hp, 100.0f) << "a second contact in the step of impact does nothing";
    EXPECT_EQ(Effects(), 1u);
    world.Tick(0.02f);
    EXPECT_EQ(Shots(), 0u);
}

TEST_F(ProjectilesTest, HomingMissileTurnsAtItsRateAndHitsAMovingTarget) {
    Health& dummy = Dummy({6, 0, 6}, 50, 0.8f);
    dummy.targetPosOffset = {0, 0.2f, 0};
    auto& carrier = dummy.Object().AddComponent<Rigidbody>();
    // Kinematic, so the dummy moves only by MovePosition, 2 units per second along z, and is not
    // pushed by the missile.
    carrier.isKinematic = true;
    Projectile& missile = Launch(Shot(ProjectileType::HomingMissile, 8, 90, 30), {0, 0, 0});
    missile.target = &dummy;
    // Becomes empty when the missile is destroyed. The plain reference must not be used after
    // that, hence the second check right after the tick.
    Ref<Projectile> alive(missile);
    Vector3 heading = Vector3::Forward();
    // At most 6 s of flight, so a missile that circles its target fails the test rather than
    // hanging it.
    for (int frame = 0; frame < 300 && alive; ++frame) {
        carrier.MovePosition(dummy.Object().Position() + Vector3(0, 0, 2 * 0.02f));
        world.Tick(0.02f);
        if (!alive) break;
        Vector3 now = missile.Object().Forward();
        // Rounding can lift the dot product of two unit vectors slightly above 1, where acos gives
        // NaN; the clamp prevents that. The factor turns radians into degrees.
        float turned = std::acos(std::clamp(Vector3::Dot(heading, now), -1.0f, 1.0f)) * 57.29578f;
        // 90 degrees per second over 0.02 s allows 1.8 degrees a frame, with 0.01 for rounding.
        EXPECT_LE(turned, 90 * 0.02f + 0.01f) << "frame " << frame;
        heading = now;
    }
    EXPECT_FALSE(alive) << "the missile struck";
    // One hit of 30 from 50.
    EXPECT_EQ(dummy.hp, 20.0f);
}

TEST_F(ProjectilesTest, HomingMissileFliesStraightOnceItsTargetIsDead) {
    Health& dummy = Dummy({10, 0, 0});
    Projectile& missile = Launch(Shot(ProjectileType::HomingMissile, 5, 90), {0, 0, 0});
    missile.target = &dummy;
    world.Tick(0.1f);
    Vector3 turned = missile.Object().Forward();
    // One 0.1 s frame at 90 degrees per second turns up to 9 degrees, and sin 9° is about 0.156.
    EXPECT_GT(turned.x, 0.1f) << "steering toward the living target";
    // The object stays in the world with hp at 0, so the missile has to look at its target's
    // health and not just at whether the reference is still set.
    dummy.hp = 0;
    for (int i = 0; i < 5; ++i)
        world.Tick(0.1f);
    EXPECT_NEAR(Vector3::Dot(missile.Object().Forward(), turned), 1.0f, 1e-4f);

    // It has the same turn rate and a target set to the side, so its type is the one thing that
    // keeps it straight. The height of 5 keeps it clear of the first missile.
    Projectile& plain = Launch(Shot(ProjectileType::Missile, 5, 90), {0, 5, 0});
    plain.target = &Dummy({10, 5, 0});
    world.Tick(0.1f);
    EXPECT_EQ(plain.Object().Forward(), Vector3::Forward()) << "only homing missiles steer";
}

class HomingLauncherTest : public ProjectilesTest {
protected:
    SceneObject& cameraObject = world.CreateObject("Camera");
    FakeIndicatorOwner* core = nullptr;
    SceneObject* marker = nullptr;

    HomingLauncherTest() {
        cameraObject.SetTag("MainCamera");
        cameraObject.AddComponent<Camera>();
        SceneObject& coreObject = world.CreateObject("GameplayCore");
        core = &coreObject.AddComponent<FakeIndicatorOwner>();
        marker = &world.CreateObject("EnemyIndicator");
        // Hidden at the start, so finding it active after Launcher() shows that the launcher's
        // activation did it.
        marker->SetActive(false);
        core->marker = marker;
    }
    Game::HomingMissileSpawner& Launcher() {
        SceneObject& o = world.CreateObject("Launcher");
        // The fields are set while the object is inactive, so activation already sees the complete
        // launcher.
        o.SetActive(false);
        auto& l = o.AddComponent<Game::HomingMissileSpawner>();
        // Speed 0 keeps a fired missile at the launcher, so it cannot hit and change the target
        // while the test still reads both.
        l._projectile = Shot(ProjectileType::HomingMissile, 0, 90);
        l.checkDistance = 20;
        l.radius = 1;
        l.interactableLayerMask = LayerMask::Everything();
        o.SetActive(true);
        return l;
    }
};

TEST_F(HomingLauncherTest, MarksTheFirstLivingTargetAndGivesItToTheMissile) {
    Game::HomingMissileSpawner& launcher = Launcher();
    // No test code assigns the camera; the launcher found the tagged one by itself.
    EXPECT_EQ(launcher.mainCamera.Get(), &cameraObject);
    EXPECT_TRUE(marker->ActiveSelf()) << "shown on activation";
    Dummy({0, 0, 4}, 0);  // dead, and nearer
    Health& living = Dummy({0, 0, 9});
    living.targetPosOffset = {0, 1, 0};
    // The camera sits at the origin looking along z, with both dummies on its axis and inside the
    // check distance of 20. A search that stopped at the nearest hit would end on the dead one at
    // 4.
    world.Tick(0.02f);
    EXPECT_EQ(launcher.currentTarget.Get(), &living) << "the dead one in front is passed over";
    EXPECT_EQ(core->text, "");
    // The target's position (0, 0, 9) plus its own offset of 1 in height.
    EXPECT_EQ(core->where, Vector3(0, 1, 9));
    EXPECT_TRUE(marker->ActiveSelf());

    // Sets the clock to the default 2 s interval, so the shot need not wait and the target chosen
    // above stays current.
    launcher._timeSinceLastFire = 2;
    launcher.Fire();
    auto missiles = world.FindObjectsByType<Projectile>();
    ASSERT_EQ(missiles.size(), 1u);
    EXPECT_EQ(missiles[0]->target.Get(), &living);

    // Turned round, the camera faces empty space, and the next step finds nothing.
    cameraObject.SetEulerAngles({0, 180, 0});
    world.Tick(0.02f);
    EXPECT_FALSE(launcher.currentTarget) << "chosen afresh each step";
    EXPECT_FALSE(marker->ActiveSelf()) << "hidden without a target";
    EXPECT_EQ(missiles[0]->target.Get(), &living) << "a launched missile keeps its target";
    launcher._timeSinceLastFire = 2;
    launcher.Fire();
    auto all = world.FindObjectsByType<Projectile>();
    ASSERT_EQ(all.size(), 2u);
    // Index 1 is taken to be the later missile, which relies on the search listing projectiles in
    // the order they were created.
    EXPECT_FALSE(all[1]->target) << "fired without a target: flies straight";
}

TEST_F(HomingLauncherTest, WorksWithoutAnIndicatorInTheScene) {
    // Removed before the launcher is made, so its activation has to cope without an indicator too.
    world.DestroyImmediate(core->Object());
    Game::HomingMissileSpawner& launcher = Launcher();
    Dummy({0, 0, 5});
    world.Tick(0.02f);
    // A second step shows that the missing indicator does not end the search after the first one.
    world.Tick(0.02f);
    EXPECT_TRUE(launcher.currentTarget) << "the search goes on; only the marker is missing";
}

TEST_F(ProjectilesTest, SelfDestructWaitsForItsDelay) {
    SceneObject& flash = world.CreateObject("Flash");
    // playOnActivation is read on activation, so it has to be changed before the object becomes
    // active.
    flash.SetActive(false);
    auto& timer = flash.AddComponent<SelfDestruct>();
    timer.playOnActivation = false;
    timer._delay = 1.5f;
    flash.SetActive(true);
    Ref<SceneObject> alive(flash);
    world.Tick(1);
    // 2 s have passed, more than the 1.5 s delay, so the timer has not been running unseen.
    world.Tick(1);
    ASSERT_TRUE(alive) << "stays until told";
    timer.Descruct();
    world.Tick(1);
    EXPECT_TRUE(alive);
    // The delay counts from the call: 1 s was too short, 1.6 s is enough.
    world.Tick(0.6f);
    EXPECT_FALSE(alive);

    SceneObject& puff = world.CreateObject("Puff");
    puff.SetActive(false);
    puff.AddComponent<SelfDestruct>();
    puff.SetActive(true);
    Ref<SceneObject> puffAlive(puff);
    // Nothing was set on this one, so the times around 1 s test the default delay: alive at 0.9,
    // gone at 1.1.
    world.Tick(0.9f);
    EXPECT_TRUE(puffAlive);
    world.Tick(0.2f);
    EXPECT_FALSE(puffAlive) << "on activation, after the default second";
}

TEST_F(ProjectilesTest, TargetFollowsItsTransformAndAnswersOnlyItsOwnBody) {
    SceneObject& followed = world.CreateObject("Followed");
    followed.SetPosition({3, 0, 3});
    SceneObject& markerObject = world.CreateObject("Waypoint");
    auto& marker = markerObject.AddComponent<Target>();
    marker.InitializeTarget(nullptr, {1, 0, 0});
    EXPECT_EQ(markerObject.Position(), Vector3(1, 0, 0));
    // Naming the object to follow does not move the marker; following starts with the status set
    // on the next line.
    marker.UpdateTarget(&followed);
    marker.SetConstantTargetStatus(true);
    marker.UpdatePosition({9, 9, 9});
    EXPECT_EQ(markerObject.Position(), Vector3(1, 0, 0)) << "explicit positions ignored while following";
    marker.UpdateRotation(Quaternion::Euler(0, 45, 0));
    EXPECT_NEAR(markerObject.EulerAngles().y, 45, 1e-3f) << "turns until the next frame";
    // The frame copies the whole pose of the followed object, so the 45 degrees set above are
    // replaced by its own 0.
    world.Tick(0.02f);
    EXPECT_EQ(markerObject.Position(), Vector3(3, 0, 3));
    EXPECT_NEAR(markerObject.EulerAngles().y, 0, 1e-3f);
    marker.SetConstantTargetStatus(false);
    // The followed object moves after the status is off, so a marker that still followed would end
    // at (7, 0, 7).
    followed.SetPosition({7, 0, 7});
    world.Tick(0.02f);
    EXPECT_EQ(markerObject.Position(), Vector3(3, 0, 3)) << "stays at the last pose";

    int reached = 0;
    marker.onTargetReached.AddListener([&] { ++reached; });
    // The return type is written out because a lambda would otherwise return a copy of the
    // component, not the one in the world.
    auto body = [&](const char* name) -> CharacterControl& {
        SceneObject& o = world.CreateObject(name);
        o.AddComponent<CapsuleCollider>();
        return o.AddComponent<CharacterControl>();
    };
    CharacterControl& player = body("Player");
    CharacterControl& enemy = body("Enemy");
    marker.OnTriggerEnter(*player.Object().GetComponent<Collider>());
    EXPECT_EQ(reached, 0) << "a marker without a body answers nobody";
    marker.characterControl = &player;
    // Another character's collider enters. The marker compares the character behind the collider
    // with its own, so being a character is not enough.
    marker.OnTriggerEnter(*enemy.Object().GetComponent<Collider>());
    EXPECT_EQ(reached, 0);
    marker.OnTriggerEnter(*player.Object().GetComponent<Collider>());
    EXPECT_EQ(reached, 1);
}

}  // namespace
