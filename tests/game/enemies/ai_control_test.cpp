// The enemy humanoid's brain and the detector that alerts a group.

#include <ostream>
#include <string>

#include "enemies_test_support.h"

namespace enemies_test {
namespace {

using AIControlTest = CombatYard;

// The tests place enemies and a player on a floor, alert the enemies, step the world, and judge
// the outcome by shots, paths and the brain's own fields. An alert makes a brain look for the
// player's body; from then on it steers its navigation agent and fires when the remaining path is
// within range. Since an agent without a path reports a remaining distance of 0, a first step can
// already fire, and the tests with walls take their shot counts after it. The last test sends real
// projectiles at bodies of different heights.
TEST_F(AIControlTest, DoesNothingWithoutControlOrWithADeadBody) {
    Floor();
    Player({0, 0, 5});
    AIControl& off = Enemy({-5, 0, 0});
    off.canControl = false;
    AIControl& dead = Enemy({5, 0, 0});
    dead.characterControl->isAlive = false;
    // Both are alerted, so it is the control flag and the dead body that hold them back, not the
    // lack of an alert.
    for (AIControl* brain : {&off, &dead})
        brain->Alert();
    Step(10);
    EXPECT_EQ(Shots(), 0u);
    for (AIControl* brain : {&off, &dead}) {
        EXPECT_FALSE(brain->characterControl->navigationAgent->HasPath()) << brain->Object().Name();
        // The attack timer has to stand still as well, not just the firing.
        EXPECT_EQ(brain->timeSinceLastAttack, 0.0f);
    }
}

TEST_F(AIControlTest, AlertedByPlainHitsByDetectorAndByAuthoredCalls) {
    Floor();
    CharacterControl& player = Player({0, 0, 8});
    // Attack kinds 0 and 1 alert the enemy and give it the player as target, while kind 2 does
    // neither. Each enemy is destroyed before the next, so an earlier alert cannot show up in a
    // later round.
    for (int kind : {0, 1, 2}) {
        AIControl& brain = Enemy({0, 0, 0});
        brain.characterControl->Damage(kind);
        EXPECT_EQ(brain.isAlerted, kind != 2) << "attack kind " << kind;
        EXPECT_EQ(brain.target.Get(), kind != 2 ? &player.Object() : nullptr);
        world.DestroyImmediate(brain.Object());
    }

    // The detector: only enemy colliders on its layers, within its sphere.
    const int enemyLayer = 9;
    // With a range of 5 around the origin, Near at 3 is inside and Far at 12 is outside.
    // OtherLayer is also 3 away but keeps its own layer, so the mask alone has to exclude it.
    AIControl& near = Enemy({3, 0, 0}, 6, "Near");
    AIControl& far = Enemy({12, 0, 0}, 6, "Far");
    AIControl& otherLayer = Enemy({-3, 0, 0}, 6, "OtherLayer");
    near.Object().SetLayer(enemyLayer);
    far.Object().SetLayer(enemyLayer);
    SceneObject& zone = world.CreateObject("Zone");
    auto& detector = zone.AddComponent<PlayerDetector>();
    detector.alertRange = 5;
    detector.enemiesLayerMask = LayerMask::Only(enemyLayer);
    // The enemies were placed without a step in between, so the physics side has to be given their
    // positions before the detector queries it.
    world.GetSystem<Physics>().SyncTransforms();
    detector.AlertEnemies();
    EXPECT_FALSE(near.isAlerted) << "cannot detect until switched on";
    detector.canDetect = true;
    detector.AlertEnemies();
    EXPECT_TRUE(near.isAlerted);
    EXPECT_FALSE(far.isAlerted);
    EXPECT_FALSE(otherLayer.isAlerted);
    // Clears the first alert, so the alert with range 0 can be seen.
    near.Neutralize();
    detector.alertRange = 0;
    zone.SetPosition({3, 1, 0});  // inside Near's capsule
    world.GetSystem<Physics>().SyncTransforms();
    detector.AlertEnemies();
    EXPECT_TRUE(near.isAlerted) << "range 0 alerts the colliders holding the detector's position";

    // Authored event lists reach the same operations by name.
    const TypeInfo* brainType = TypeRegistry::Instance().Of<AIControl>();
    ASSERT_NE(brainType, nullptr);
    brainType->FindOp("Alert")->invoke(far, Value{});
    EXPECT_TRUE(far.isAlerted);
    // Set by hand so that the check below shows Neutralize clearing it, along with the alert and
    // the target.
    far.characterControl->attack = true;
    brainType->FindOp("Neutralize")->invoke(far, Value{});
    EXPECT_FALSE(far.isAlerted);
    EXPECT_FALSE(far.target);
    EXPECT_FALSE(far.characterControl->attack);
    const TypeInfo* detectorType = TypeRegistry::Instance().Of<PlayerDetector>();
    ASSERT_NE(detectorType, nullptr);
    EXPECT_NE(detectorType->FindOp("AlertEnemies"), nullptr);
}

TEST_F(AIControlTest, FiresOnlyWhenThePathNotTheStraightLineIsWithinRange) {
    Floor();
    Wall(-15, 15, 0);
    Player({0, 0, 3});
    // Both 6 from the player as the crow flies, range 8; one has the wall to go around.
    AIControl& behindWall = Enemy({0, 0, -3}, 8, "BehindWall");
    AIControl& sameSide = Enemy({6, 0, 3}, 8, "SameSide");
    behindWall.Alert();
    sameSide.Alert();
    Step();  // before its first path an agent's remaining distance is 0
    // Counts the projectiles now in the world on one side of the wall, by the sign of z; one at
    // exactly 0 goes with the positive side. A shot's side tells which enemy fired it.
    auto shotsBy = [&](float z) {
        size_t n = 0;
        for (Projectile* p : world.FindObjectsByType<Projectile>())
            if ((p->Object().Position().z < 0) == (z < 0)) ++n;
        return n;
    };
    // Taken after the first step, so shots fired while the remaining distance was still 0 are not
    // counted.
    size_t behindBefore = shotsBy(-1), sameBefore = shotsBy(1);
    Step(50);
    EXPECT_EQ(shotsBy(-1), behindBefore) << "the way round is far longer than the range";
    EXPECT_GT(shotsBy(1), sameBefore + 10) << "fires on the steps its path is within range";
    EXPECT_GT(behindWall.characterControl->navigationAgent->RemainingDistance(), 8.0f);
    EXPECT_GT(behindWall.characterControl->forward, 0.0f) << "walking round the wall";
    // The agent is told to stop at the attack range, so a follower halts where it can fire and
    // does not walk into the player.
    EXPECT_FLOAT_EQ(behindWall.characterControl->navigationAgent->params.stoppingDistance, 8.0f);
}

TEST_F(AIControlTest, ChasesAroundTheWallAndThenFires) {
    Floor();
    Wall(-6, 6, 0);
    Player({0, 0, 4});
    AIControl& brain = Enemy({0, 0, -4}, 3);
    brain.Alert();
    Step();
    size_t before = Shots();
    bool fired = false;
    // Stops at the first shot after the baseline. To be within 3 of a player at z = 4 the enemy
    // has to stand at z = 1 or beyond, hence the check on its side of the wall.
    for (int i = 0; i < 300 && !fired; ++i) {
        Step();
        fired = Shots() > before;
    }
    EXPECT_TRUE(fired) << "reached range along the mesh";
    EXPECT_GT(brain.Object().Position().z, 0.0f) << "came round to the player's side";
}

TEST_F(AIControlTest, KeepsItsPlaceWithoutFollowingButStillFires) {
    Floor();
    Player({0, 0, 20});
    AIControl& brain = Enemy({0, 0, 0}, 2);
    brain.followTarget = false;
    // Faces directly away from the player, so the turn has the full 180 degrees to cover.
    brain.Object().SetEulerAngles({0, 180, 0});
    brain.Alert();
    Step(10);
    NavMeshAgent& agent = *brain.characterControl->navigationAgent;
    EXPECT_TRUE(agent.isStopped);
    EXPECT_FALSE(agent.HasPath());
    EXPECT_EQ(Shots(), 10u) << "without a path the remaining distance is 0";
    Vector3 at = brain.Object().Position();
    // Height is left out of the comparison; only movement across the floor counts as leaving its
    // place.
    EXPECT_LT(Vector3::Distance({at.x, 0, at.z}, {0, 0, 0}), 0.01f);
    // The turn takes 180 / 120 = 1.5 s, and the ten steps above already count towards it.
    Step(80);  // 180 degrees at the agent's 120 a second
    EXPECT_GT(brain.Object().Forward().z, 0.99f) << "it turned to the player it fires at";
}

TEST_F(AIControlTest, StandsDownWhenThePlayersBodyDies) {
    Floor();
    CharacterControl& player = Player({0, 0, 6});
    AIControl& brain = Enemy({0, 0, 0}, 3);
    AIControl& blind = Enemy({4, 0, 0}, 3, "CannotAttack");
    blind.canAttack = false;
    brain.Alert();
    blind.Alert();
    Step(5);
    // Raised by hand so that standing down can be seen to lower it.
    brain.characterControl->attack = true;
    player.isAlive = false;
    size_t before = Shots();
    Step();
    EXPECT_FALSE(brain.isAlerted);
    EXPECT_FALSE(brain.target);
    EXPECT_FALSE(brain.characterControl->attack);
    EXPECT_EQ(Shots(), before);
    // The alert and target are dropped in the step that notices the death; the agent is checked
    // after one more step.
    Step();
    EXPECT_TRUE(brain.characterControl->navigationAgent->isStopped);
    EXPECT_FALSE(brain.characterControl->navigationAgent->HasPath());
    EXPECT_TRUE(blind.isAlerted) << "an enemy that cannot attack never notices";
    EXPECT_TRUE(blind.characterControl->navigationAgent->HasPath());
    EXPECT_EQ(Shots(), before) << "and never fires";
}

TEST_F(AIControlTest, FindsThePlayersNewBodyAndWaitsWhileThereIsNone) {
    Floor();
    AIControl& brain = Enemy({0, 0, 0}, 3);
    // An alert without a player still counts: the brain stays alerted with an empty target and
    // looks again as it steps, so no second alert is needed once a body appears.
    brain.Alert();
    EXPECT_TRUE(brain.isAlerted);
    EXPECT_FALSE(brain.target);
    Step(3);
    EXPECT_EQ(Shots(), 0u) << "no player: no fire";
    EXPECT_TRUE(brain.characterControl->navigationAgent->isStopped);
    CharacterControl& robot = Player({0, 0, 8}, "Robot");
    Step();
    EXPECT_EQ(brain.target.Get(), &robot.Object());
    // Destroyed at once, as when the player changes form, so the next step finds the old target
    // gone and has to search again.
    world.DestroyImmediate(robot.Object());
    CharacterControl& lion = Player({5, 0, 8}, "Lion");
    Step();
    EXPECT_EQ(brain.target.Get(), &lion.Object()) << "the replaced body is found again";
}

TEST_F(AIControlTest, PicksIndependentPointsAtExactlyTheRangeAroundTheTarget) {
    Floor();
    AIControl& a = Enemy({0, 0, 0}, 4, "A");
    AIControl& b = Enemy({2, 0, 0}, 4, "B");
    const Vector3 centre{1, 2, 3};
    for (int i = 0; i < 20; ++i) {
        Vector3 p = a.GetRandomizedPositionAroundPoint(centre, 4);
        EXPECT_NEAR(Vector3::Distance(p, centre), 4.0f, 1e-4f);
        EXPECT_EQ(p.z, centre.z) << "the offset lies in the x-y plane";
    }
    // With a radius of 0 the offset vanishes and the result is the centre itself, exactly.
    EXPECT_EQ(a.GetRandomizedPositionAroundPoint(centre, 0), centre);
    Player({0, 0, 10});
    a.Alert();
    b.Alert();
    Step();
    // Both enemies have the same target and the same range, so only separate random draws keep
    // them from heading for the same point.
    EXPECT_NE(a.targetPosition, b.targetPosition);
    a.attackRange = 0;
    a.SetDestination({3, 0, 9}, true);
    EXPECT_EQ(a.targetPosition, Vector3(3, 0, 9)) << "range 0: the target's own position";
}

// The enemy humanoid's muzzle sits at chest height; its straight shots must still strike a body
// lower than the muzzle (the lion lies along the ground), aiming down at its middle, as well as
// one of the robot's height, which level shots strike.
struct BodyBuild {
    const char* name;
    Vector3 center;
    float radius, height;
    int direction;
    bool aimsDown;
};

class ShotsAtBodies : public CombatYard, public ::testing::WithParamInterface<BodyBuild> {};

// GoogleTest finds this through the parameter's namespace and prints the name in failure messages;
// without it the struct would appear as raw bytes.
void PrintTo(const BodyBuild& build, std::ostream* out) {
    *out << build.name;
}

// Supplies the suffix of each test's name, so the build names have to be unique and made of
// letters, digits or underscores.
std::string BuildName(const ::testing::TestParamInfo<BodyBuild>& build) {
    return build.param.name;
}

TEST_P(ShotsAtBodies, ShotsFromChestHeightStrikeTheBody) {
    const BodyBuild& build = GetParam();
    Floor();
    CharacterControl& player = Player({0, 0, 8}, build.name);
    auto& shape = player.Object().AddComponent<CapsuleCollider>();
    shape.center = build.center;
    shape.radius = build.radius;
    shape.height = build.height;
    shape.direction = build.direction;
    Health& health = *player.Object().GetComponent<Health>();

    AIControl& brain = Enemy({0, 0, 0}, 12);
    // The enemy stays where it is. The player at 8 is within its range of 12, so it can fire
    // without moving.
    brain.followTarget = false;
    ProjectileSpawner& gun = *brain.shootingSystem->_projectileSpawners[0];
    gun.Object().SetLocalPosition({0.25f, 1.35f, 0.6f});
    gun._rateOfFire = 0.5f;
    auto bullet = world.CreateDetached("Bullet");
    auto& flight = bullet->AddComponent<Rigidbody>();
    // Without gravity the shot flies straight, so striking the low body has to come from the aim
    // and not from the bullet dropping.
    flight.useGravity = false;
    flight.mass = 0.1f;
    bullet->AddComponent<SphereCollider>().radius = 0.08f;
    auto& shot = bullet->AddComponent<Projectile>();
    shot._moveSpeed = 18;
    shot._damage = 5;
    // The template takes over the bullet, and `bullet` is empty afterwards; its components
    // therefore have to be set up before this line.
    gun._projectile = std::make_shared<Template>(std::move(bullet), "bullet");

    brain.Alert();
    Step(60);
    EXPECT_LT(health.hp, 100.0f) << "the shots reached the body";
    // From the muzzle at height 1.35 and z = 0.6 to the lion's middle at 0.42 and z = 8, the aim
    // falls 0.93 over 7.4, a forward y of about -0.125 and well past the -0.05 limit.
    if (build.aimsDown)
        EXPECT_LT(gun.Object().Forward().y, -0.05f) << "aimed down from the chest";
    else
        EXPECT_NEAR(gun.Object().Forward().y, 0.0f, 1e-4f) << "level";
}

// The lion's capsule lies along z and reaches up to 0.42 + 0.42 = 0.84, below the muzzle at 1.35.
// The robot's stands from 0 to 1.8, so a level shot strikes it.
INSTANTIATE_TEST_SUITE_P(LionAndRobot, ShotsAtBodies,
                         ::testing::Values(BodyBuild{"Lion", {0, 0.42f, 0}, 0.42f, 1.9f, 2, true},
                                           BodyBuild{"Robot", {0, 0.9f, 0}, 0.35f, 1.8f, 1, false}),
                         BuildName);

}  // namespace
}  // namespace enemies_test
