// Hit points and the melee hit boxes between humanoids.

#include "body_test_support.h"

namespace body_test {
namespace {

TEST(Health, DamageRaisesDamageThenDeathAtOrBelowZero) {
    World world;
    world.CreateScene("Yard");
    auto& health = world.CreateObject("Robot").AddComponent<Health>();
    std::vector<std::string> events;
    health.onDamage.AddListener([&] { events.push_back("damage"); });
    health.onDeath.AddListener([&] { events.push_back("death"); });
    EXPECT_FALSE(health.isAlive()) << "the default 0 hit points are not alive";
    // A zero amount on an object with 0 hit points is not skipped: 0 - 0 = 0 still raises both
    // events, damage first.
    health.Damage(0);
    EXPECT_EQ(events, (std::vector<std::string>{"damage", "death"}));
    events.clear();
    health.hp = 5;
    // Lands exactly on the boundary: 5 - 5 = 0 already counts as death.
    health.Damage(5);
    EXPECT_EQ(events, (std::vector<std::string>{"damage", "death"}));
    events.clear();
    // The amount is subtracted, so 0 - (-8) = 8. The damage event is raised for healing too, but
    // death is not, as the result is above zero.
    health.Damage(-8);
    EXPECT_EQ(health.hp, 8.0f) << "a negative amount heals";
    EXPECT_EQ(events, (std::vector<std::string>{"damage"}));
    health.Object().SetPosition({1, 2, 3});
    health.Object().SetEulerAngles({0, 90, 0});
    // Were the offset turned by the 90 degree yaw, its 0.5 along z would end up on x. The expected
    // point is the plain sum (1 + 0, 2 + 1, 3 + 0.5).
    health.targetPosOffset = {0, 1, 0.5f};
    EXPECT_EQ(health.GetTargetPos(), Vector3(1, 3, 3.5f)) << "the offset does not turn with the object";
}

class HitBoxTest : public ::testing::Test {
protected:
    // Declared before the world so that it is destroyed after it and still covers the world's
    // teardown.
    QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Yard");

    HitBox& Limb(CharacterControl& owner, bool isPlayer) {
        SceneObject& hand = world.CreateObject("Hand", &owner.Object());
        hand.SetActive(false);  // set up as authored, before it activates
        hand.AddComponent<SphereCollider>().radius = 0.1f;
        auto& box = hand.AddComponent<HitBox>();
        box.isPlayer = isPlayer;
        box.characterControl = &owner;
        hand.SetActive(true);
        return box;
    }
    // Calls the contact handler directly with a hand-filled collision, so no physics step runs and
    // the distance between the bodies plays no part.
    static void Touch(HitBox& box, Collider& other) {
        Collision c;
        c.collider = &other;
        c.thisCollider = box.Object().GetComponent<Collider>();
        box.OnContactEnter(c);
    }
};

TEST_F(HitBoxTest, WhoHurtsWhom) {
    struct Case {
        const char* what;
        bool attackerIsEnemy, attackerIsPlayer, struckIsEnemy, attacking;
        bool hurts;
    };
    for (const Case& c : {Case{"player strikes enemy", false, true, true, true, true},
                          Case{"enemy strikes player", true, false, false, true, true},
                          Case{"enemy strikes enemy", true, false, true, true, false},
                          Case{"player not attacking", false, true, true, false, false}}) {
        CharacterControl& attacker = MakeBody(world, "Attacker");
        // A FakeBrain on the body's own object is what makes it an enemy here; the player side is
        // marked on the hit box instead.
        if (c.attackerIsEnemy) attacker.Object().AddComponent<FakeBrain>();
        HitBox& box = Limb(attacker, c.attackerIsPlayer);
        attacker.attack = c.attacking;
        attacker.attackType = 2;
        CharacterControl& struck = MakeBody(world, "Struck", {0.5f, 0, 0});
        if (c.struckIsEnemy) struck.Object().AddComponent<FakeBrain>();
        Touch(box, *struck.capsuleCollider);
        // Bodies start at 100 health. Only whether health dropped is compared, so the size of the
        // damage is left open.
        EXPECT_EQ(struck.health < 100, c.hurts) << c.what;
        if (c.hurts) {
            EXPECT_EQ(struck.attackType, 2) << c.what;
        }
        // The cases share one world, so both bodies go at once, the hand along with its parent,
        // before the next case builds its own.
        world.DestroyImmediate(attacker.Object());
        world.DestroyImmediate(struck.Object());
    }
}

TEST_F(HitBoxTest, AStrikeOnTheOwnBodyOrABareLimbDoesNothing) {
    CharacterControl& attacker = MakeBody(world, "Attacker");
    HitBox& box = Limb(attacker, true);
    // Attacking as a player, so neither flag can be the reason that the two touches below do no
    // harm.
    attacker.attack = true;
    Touch(box, *attacker.capsuleCollider);
    EXPECT_EQ(attacker.health, 100.0f);
    CharacterControl& struck = MakeBody(world, "Struck", {1, 0, 0});
    SceneObject& limb = world.CreateObject("Arm", &struck.Object());
    Touch(box, limb.AddComponent<BoxCollider>());
    EXPECT_EQ(struck.health, 100.0f) << "components are looked up on the limb's own object only";
}

TEST_F(HitBoxTest, ALimbNeverTouchesItsOwnCapsule) {
    CharacterControl& owner = MakeBody(world);
    HitBox& box = Limb(owner, true);
    Physics& physics = world.GetSystem<Physics>();
    // No frame has been ticked, so the pair must already be ignored by the time Limb returns.
    EXPECT_TRUE(physics.GetIgnoreCollision(*box.Object().GetComponent<Collider>(), *owner.capsuleCollider));
}

}  // namespace
}  // namespace body_test
