// The walking robot, the turret and the damage volumes.

#include "animation/animation.h"
#include "enemies_test_support.h"

namespace enemies_test {
namespace {

class RobotsAndTurrets : public CombatYard {
protected:
    FakeCharacterManager& manager =
        world.CreateObject("CharacterManager").AddComponent<FakeCharacterManager>();

    // The layer has one state and no transitions, so nothing consumes a "Hit" trigger and it stays
    // readable until reset. "IsAlive" starts at 1, so a false reading can only come from the kill.
    static std::shared_ptr<AnimatorController> RobotController() {
        auto c = std::make_shared<AnimatorController>();
        c->AddParameter("Move", AnimatorParameterType::Bool);
        c->AddParameter("IsAlive", AnimatorParameterType::Bool, 1);
        c->AddParameter("Hit", AnimatorParameterType::Trigger);
        c->AddLayer("Base").AddState("Idle");
        return c;
    }
    // The object stays inactive until its components and fields are set, so the robot starts up
    // with its controller, agent, attack range and target in place. The target is a separate
    // object, which an alerted robot moves onto the current body.
    Game::AIRobot& Robot(Vector3 at, float attackRange = 3) {
        SceneObject& o = world.CreateObject("Robot");
        o.SetPosition(at);
        o.SetActive(false);
        o.AddComponent<Animator>().controller = RobotController();
        o.AddComponent<NavMeshAgent>().params.speed = 4;
        o.AddComponent<CapsuleCollider>();
        auto& robot = o.AddComponent<Game::AIRobot>();
        robot.attackRange = attackRange;
        robot.target = &world.CreateObject("RobotTarget");
        o.SetActive(true);
        return robot;
    }
    // Distance on the ground plane; leaving height out keeps small differences between agent and
    // body heights from counting.
    static float Flat(const Vector3& a, const Vector3& b) {
        return Vector3::Distance({a.x, 0, a.z}, {b.x, 0, b.z});
    }
};

TEST_F(RobotsAndTurrets, RobotStandsUntilAlertedThenWalksToTheCurrentBody) {
    Floor();
    CharacterControl& robotBody = Player({0, 0, 10}, "PlayerRobot");
    manager.body = &robotBody.Object();
    Game::AIRobot& robot = Robot({0, 0, -10});
    EXPECT_FLOAT_EQ(robot.navigationAgent->params.stoppingDistance, 2.0f) << "attack range - 1";
    // 50 frames of 0.02 s are one second; at speed 4 a walking robot would be far beyond the 0.01
    // allowed here.
    Step(50);
    EXPECT_FALSE(robot.animator->GetBool("Move"));
    EXPECT_LT(Flat(robot.Object().Position(), {0, 0, -10}), 0.01f);

    robot.Alert();
    Step(30);
    EXPECT_TRUE(robot.animator->GetBool("Move"));
    EXPECT_EQ(robot.target->Position(), robotBody.Object().Position());

    // The player switches to another body elsewhere: the robot turns to it.
    SceneObject& lion = world.CreateObject("PlayerLion");
    lion.SetPosition({12, 0, -8});
    // The new body is named before the old one is destroyed, so the manager does not offer a
    // destroyed body. The lion has no Health, so the chase has to work from its position alone.
    manager.body = &lion;
    world.DestroyImmediate(robotBody.Object());
    // The lion is about 12 units away; 400 frames are 8 s, enough for up to 32 units at speed 4.
    // The loop ends early once the robot is in range.
    for (int i = 0; i < 400 && Flat(robot.Object().Position(), lion.Position()) > 3; ++i)
        Step();
    EXPECT_LE(Flat(robot.Object().Position(), lion.Position()), 3.05f);
    Step();
    EXPECT_TRUE(robot.navigationAgent->isStopped) << "within range it stops";
    Step(30);
    EXPECT_FALSE(robot.animator->GetBool("Move"));
}

TEST_F(RobotsAndTurrets, KilledRobotStopsAtOnceAndTakesNoMoreHits) {
    Floor();
    manager.body = &Player({0, 0, 10}).Object();
    Game::AIRobot& robot = Robot({0, 0, -10});
    robot.Damage();
    EXPECT_TRUE(robot.animator->GetTrigger("Hit"));
    // Cleared by hand, or the last check would read this first hit instead of one taken after
    // death.
    robot.animator->ResetTrigger("Hit");
    robot.Alert();
    Step(20);
    robot.Kill();
    robot.Kill();  // a dead robot's Health repeats its death notice
    EXPECT_FALSE(robot.animator->GetBool("IsAlive"));
    EXPECT_FALSE(robot.navigationAgent->Enabled());
    EXPECT_FALSE(robot.Object().GetComponent<Collider>()->Enabled());
    // Taken after the kill: a robot still walking would cover 1.6 units in the next 0.4 s.
    Vector3 where = robot.Object().Position();
    Step(20);
    EXPECT_LT(Flat(robot.Object().Position(), where), 0.01f);
    robot.Damage();
    EXPECT_FALSE(robot.animator->GetTrigger("Hit"));
}

// The aim point is 1 above the player, level with the turret, so their distance is exactly 10.
// Moving the player to z -0.5 makes it 10.5, out of range, and z 4 makes it 6, back in range.
TEST_F(RobotsAndTurrets, TurretSwitchesItsSpawnersByRange) {
    CharacterControl& player = Player({0, 0, 0});
    manager.body = &player.Object();
    player.Object().GetComponent<Health>()->targetPosOffset = {0, 1, 0};
    SceneObject& turretObject = world.CreateObject("Turret");
    turretObject.SetPosition({0, 1, 10});
    auto& turret = turretObject.AddComponent<Game::AITurret>();
    turret.target = &world.CreateObject("TurretTarget");
    for (int i = 0; i < 2; ++i) {
        auto& gun = world.CreateObject("Gun", &turretObject).AddComponent<ProjectileSpawner>();
        gun._projectile = Shot();
        // The guns start as if idle for 5 s, so the first frame in range can fire them without
        // waiting.
        gun._timeSinceLastFire = 5;
        turret.projectileSpawners.push_back(&gun);
    }
    Step();
    EXPECT_EQ(Shots(), 0u) << "idle until alerted";
    turret.Alert();
    Step();
    EXPECT_EQ(turret.target->Position(), Vector3(0, 1, 0)) << "on the player's aim point";
    EXPECT_EQ(Shots(), 2u) << "exactly at range: both guns fire at once";
    player.Object().SetPosition({0, 0, -0.5f});
    Step();
    EXPECT_FALSE(turret.projectileSpawners[0]->_autofire) << "out of range in that frame";
    EXPECT_FALSE(turret.projectileSpawners[1]->_autofire);
    player.Object().SetPosition({0, 0, 4});
    Step();
    EXPECT_TRUE(turret.projectileSpawners[0]->_autofire) << "back in range";
}

TEST_F(RobotsAndTurrets, DamageTriggerWearsDownEverythingButThePlayersBodies) {
    // One physics step for each 0.02 s frame: 50 frames take 50 points off 100. The tolerance
    // allows for one step more or less.
    world.Time().fixedDeltaTime = 0.02f;
    SceneObject& pit = world.CreateObject("FirePit");
    auto& volume = pit.AddComponent<BoxCollider>();
    volume.size = {6, 2, 6};
    volume.isTrigger = true;
    pit.AddComponent<Game::DamageTrigger>().damage = 1;
    auto inside = [&](const char* name, Vector3 at) -> SceneObject& {
        SceneObject& o = world.CreateObject(name);
        o.SetPosition(at);
        // Kinematic bodies do not fall out of the volume. At x -1, 0 and 1 with radius 0.3 they
        // lie inside its -3 to 3 without touching each other.
        o.AddComponent<Rigidbody>().isKinematic = true;
        o.AddComponent<SphereCollider>().radius = 0.3f;
        o.AddComponent<Health>().hp = 100;
        return o;
    };
    SceneObject& crate = inside("Crate", {0, 0, 0});
    SceneObject& car = inside("PlayerCar", {1, 0, 0});
    // The two exempt bodies are marked in different ways: the car by the player body tag, the
    // humanoid by its UserControl. Each mark has to be enough by itself.
    car.AddComponent<FakeController>();
    SceneObject& humanoid = inside("PlayerRobot", {-1, 0, 0});
    humanoid.AddComponent<UserControl>();
    SceneObject& outside = inside("Outside", {10, 0, 0});
    Step(50, 0.02f);
    EXPECT_NEAR(crate.GetComponent<Health>()->hp, 50, 1.01f) << "damage 1 per 0.02 s step: 50 a second";
    EXPECT_EQ(car.GetComponent<Health>()->hp, 100.0f);
    EXPECT_EQ(humanoid.GetComponent<Health>()->hp, 100.0f);
    EXPECT_EQ(outside.GetComponent<Health>()->hp, 100.0f);
}

}  // namespace
}  // namespace enemies_test
