// The humanoid body: the animator feed, damage and death, the ragdoll switch, bone lookups and
// the layer-weight blend.

#include "body_test_support.h"

namespace body_test {
namespace {

// `log` comes first, so it is built before the world and destroyed after it, and also captures
// messages from the world's setup and teardown.
class BodyTest : public ::testing::Test {
protected:
    QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Yard");
};

// `MakeBody` adds the control last, when its sibling components are already there to be found.
TEST_F(BodyTest, CreationTakesTheBodysPartsFromItsOwnObject) {
    CharacterControl& body = MakeBody(world);
    EXPECT_EQ(body.animator.Get(), body.Object().GetComponent<Animator>());
    EXPECT_EQ(body.rigidBody.Get(), body.Object().GetComponent<Rigidbody>());
    EXPECT_EQ(body.capsuleCollider.Get(), body.Object().GetComponent<CapsuleCollider>());
    EXPECT_FALSE(body.navigationAgent) << "a player body has no agent";
}

TEST_F(BodyTest, MoveFollowsTheStickOnlyForwardUnlessCameraRelative) {
    // The rows spell out the rule: relative to the camera, any stick movement counts; otherwise
    // only a positive `forward` does. So a turn of 0.3 moves the body in the first row and not in
    // the second.
    struct Case {
        bool cameraRelative;
        float forward, turn;
        bool move;
    };
    // One body serves all rows, so `Move` also has to fall back to false after a row that set it.
    CharacterControl& body = MakeBody(world);
    Animator& animator = *body.animator;
    for (const Case& c :
         {Case{true, 0, 0.3f, true}, Case{false, 0, 0.3f, false}, Case{false, -0.5f, 0, false},
          Case{true, -0.5f, 0, true}, Case{true, 0, 0, false}, Case{false, 0.2f, 0, true}}) {
        body.cameraRelative = c.cameraRelative;
        body.forward = c.forward;
        body.turn = c.turn;
        // A frame as long as one fixed step, so that the fixed update that feeds the animator gets
        // to run.
        world.Tick(world.Time().fixedDeltaTime);
        EXPECT_EQ(animator.GetBool("Move"), c.move)
            << "cameraRelative " << c.cameraRelative << ", forward " << c.forward << ", turn " << c.turn;
    }
}

TEST_F(BodyTest, EveryFixedStepCopiesTheFlagsIntoTheAnimator) {
    CharacterControl& body = MakeBody(world);
    body.jump = body.hit = body.dash = body.isGrounded = true;
    body.attackType = 2;
    body.run = body.attack = body.crouch = true;  // not fed while alive
    world.Tick(world.Time().fixedDeltaTime);
    Animator& a = *body.animator;
    EXPECT_TRUE(a.GetBool("Jump") && a.GetBool("Hit") && a.GetBool("Dash") && a.GetBool("IsGrounded"));
    EXPECT_EQ(a.GetFloat("AttackType"), 2.0f);
    EXPECT_FALSE(a.GetBool("Run") || a.GetBool("Attack") || a.GetBool("IsCrouched"));
}

// A hit takes a random 10 to 30 points. Three take at most 90 of 100 and leave 10; ten take at
// least 100. Seeding the generator in each round makes a failure repeatable from the seed it
// prints.
TEST_F(BodyTest, ThreeHitsNeverKillAndTenAlwaysDo) {
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        Random::InitState(seed);
        CharacterControl& body = MakeBody(world);
        for (int i = 0; i < 3; ++i)
            body.Damage(0);
        EXPECT_TRUE(body.isAlive) << "seed " << seed;
        EXPECT_GE(body.health, 10.0f) << "at most 90 taken, seed " << seed;
        EXPECT_TRUE(body.hit);
        // Goes on from the three hits above to ten in all. Some of these usually land on a body
        // that is already dead, and its health must still read exactly 0.
        for (int i = 3; i < 10; ++i)
            body.Damage(0);
        EXPECT_FALSE(body.isAlive) << "seed " << seed;
        EXPECT_EQ(body.health, 0.0f);
        // Removes the body at once, so that 200 of them do not pile up in the same place.
        world.DestroyImmediate(body.Object());
    }
}

// Pins the limit from both sides: 0 is dead, 0.001 is alive. Health is set directly, so the check
// has to be called by hand.
TEST_F(BodyTest, ZeroHitPointsLeftIsDeath) {
    CharacterControl& body = MakeBody(world);
    body.health = 0;
    body.KillIfHealthIsLow();
    EXPECT_FALSE(body.isAlive);
    CharacterControl& other = MakeBody(world, "Other");
    other.health = 0.001f;
    other.KillIfHealthIsLow();
    EXPECT_TRUE(other.isAlive);
}

TEST_F(BodyTest, PlainAttacksAlertTheEnemyBrainAndOthersOnlyHurt) {
    CharacterControl& enemy = MakeBody(world, "Enemy");
    auto& brain = enemy.Object().AddComponent<FakeBrain>();
    for (int kind : {0, 1, 2, 3}) {
        const int alertsBefore = brain.alerts;
        // Health is put back to 100 for each kind. Four hits of up to 30 could add up to 120 and
        // kill the enemy halfway through.
        const float healthBefore = enemy.health = 100;
        enemy.Damage(kind);
        // Kinds 0 and 1 alert the brain once per hit; 2 and 3 take health without an alert.
        EXPECT_EQ(brain.alerts - alertsBefore, kind <= 1 ? 1 : 0) << "kind " << kind;
        EXPECT_EQ(enemy.attackType, kind);
        EXPECT_GE(healthBefore - enemy.health, 10.0f);
        EXPECT_LE(healthBefore - enemy.health, 30.0f);
    }
}

TEST_F(BodyTest, KillResetsTheAnimatorRaisesOnDeathOnceAndStopsTheFeed) {
    CharacterControl& body = MakeBody(world);
    int deaths = 0;
    body.onDeath.AddListener([&] { ++deaths; });
    // `Move` has to be true before the kill, or finding it false afterwards would prove nothing.
    body.forward = 1;
    world.Tick(world.Time().fixedDeltaTime);
    Animator& a = *body.animator;
    ASSERT_TRUE(a.GetBool("Move"));
    // With both arguments false the body dies in place: the animator is reset, but the rigid body
    // stays dynamic, as the last check confirms.
    body.Kill(false, false);
    EXPECT_FALSE(body.isAlive);
    EXPECT_EQ(body.health, 0.0f);
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(a.GetBool("IsAlive") || a.GetBool("Move") || a.GetBool("Jump") || a.GetBool("Hit"));
    EXPECT_TRUE(a.GetBool("IsGrounded"));
    EXPECT_EQ(a.GetFloat("FallVelocity"), 0.0f);
    // `forward` is still 1 and `jump` is now set, so a feed that was still running would turn both
    // flags on in the next step.
    body.jump = true;
    world.Tick(world.Time().fixedDeltaTime);
    EXPECT_FALSE(a.GetBool("Move") || a.GetBool("Jump")) << "a dead body's animator is no longer fed";
    EXPECT_FALSE(body.rigidBody->isKinematic) << "parts stay as they were without disableComponents";
}

TEST_F(BodyTest, ThePlayerFallsAsALiveRagdollAndAnEnemyWithItsRagdollDormant) {
    CharacterControl& player = MakeBody(world, "Player");
    player.Object().AddComponent<PlayerMarker>();
    AddDormantRagdoll(player);
    CharacterControl& enemy = MakeBody(world, "Enemy", {3, 0, 0});
    auto& agent = enemy.Object().AddComponent<NavMeshAgent>();
    auto& obstacle = enemy.Object().AddComponent<NavMeshObstacle>();
    // The agent and the obstacle were added after the control had looked for its parts, so `Reset`
    // makes it look again. Without that it would not know of them when it dies.
    enemy.Reset();
    AddDormantRagdoll(enemy);
    for (CharacterControl* body : {&player, &enemy}) {
        // Damage is at least 10, so 5 points of health make a single hit deadly whatever the
        // random number.
        body->health = 5;
        body->Damage(2);
        ASSERT_FALSE(body->isAlive);
        EXPECT_TRUE(body->rigidBody->isKinematic);
        EXPECT_FALSE(body->capsuleCollider->Enabled());
    }
    ASSERT_EQ(player.ragdollColliders.size(), 2u);
    // Index 0 is the pelvis and 1 the thigh. The player's parts become enabled solid colliders on
    // dynamic bodies, while the enemy's stay as `AddDormantRagdoll` left them.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(player.ragdollColliders[i]->Enabled() && !player.ragdollColliders[i]->isTrigger);
        EXPECT_FALSE(player.radollRigidBodies[i]->isKinematic);
        EXPECT_FALSE(enemy.ragdollColliders[i]->Enabled());
        EXPECT_TRUE(enemy.ragdollColliders[i]->isTrigger);
        EXPECT_TRUE(enemy.radollRigidBodies[i]->isKinematic);
    }
    EXPECT_FALSE(player.animator->Enabled());
    EXPECT_TRUE(enemy.animator->Enabled());
    EXPECT_FALSE(agent.Enabled());
    EXPECT_FALSE(obstacle.Enabled());

    // Makes the parts kinematic triggers again and gives the pose back to the animator; it does
    // not bring the body back to life.
    player.DisableRagdoll();
    EXPECT_TRUE(player.animator->Enabled());
    EXPECT_TRUE(player.radollRigidBodies[0]->isKinematic);
    EXPECT_TRUE(player.ragdollColliders[0]->isTrigger);
}

// No ragdoll parts are registered here, so `EnableRagdoll` has nothing to switch on and must leave
// the animator and the agent running. Otherwise the body would freeze with nothing to take over
// its pose.
TEST_F(BodyTest, ARagdollWithoutCollidersChangesNothingNotEvenTheAnimator) {
    CharacterControl& body = MakeBody(world);
    auto& agent = body.Object().AddComponent<NavMeshAgent>();
    body.Reset();
    body.EnableRagdoll(true);
    EXPECT_TRUE(body.animator->Enabled());
    EXPECT_TRUE(agent.Enabled());
}

TEST_F(BodyTest, RagdollPartsAreCollectedDepthFirstCollidersThenBodies) {
    CharacterControl& body = MakeBody(world);
    SceneObject& pelvis = world.CreateObject("Pelvis", &body.Object());
    SceneObject& spine = world.CreateObject("Spine", &pelvis);
    SceneObject& head = world.CreateObject("Head", &spine);
    SceneObject& leg = world.CreateObject("Leg", &pelvis);
    SceneObject& hidden = world.CreateObject("Hidden", &pelvis);
    // The hidden part gets the same components as the rest, so its inactive state is the one
    // reason for it to be left out.
    for (SceneObject* o : {&pelvis, &spine, &head, &leg, &hidden}) {
        o->AddComponent<Rigidbody>().isKinematic = true;
        o->AddComponent<SphereCollider>();
    }
    hidden.SetActive(false);
    body.pelvis = &pelvis;
    body.RegisterRagdollParts();
    std::vector<std::string> order;
    for (auto& c : body.ragdollColliders)
        order.push_back(c->Object().Name());
    // Head comes before Leg because the branch under Spine is finished before the pelvis's next
    // child. The body's own capsule is absent, since the search starts at the pelvis.
    EXPECT_EQ(order, (std::vector<std::string>{"Pelvis", "Spine", "Head", "Leg"}));
    EXPECT_EQ(body.radollRigidBodies.size(), 4u);
    // Both lists have the same order here, so index 2 is the head in either of them.
    EXPECT_EQ(body.radollRigidBodies[2]->Object().Name(), "Head");
}

// Bones are matched by a part of their name in any letter case, so "leftfoot" is found. Three
// names contain "spine"; the one nearest the pelvis becomes the chest.
TEST_F(BodyTest, BonesAreFoundByNameAndTheOutermostSpineIsTheChest) {
    CharacterControl& body = MakeBody(world);
    SceneObject& pelvis = world.CreateObject("Hips", &body.Object());
    SceneObject& spine = world.CreateObject("Spine", &pelvis);
    SceneObject& spine1 = world.CreateObject("mixSPINE1", &spine);
    SceneObject& spine2 = world.CreateObject("spine_2", &spine1);
    SceneObject& head = world.CreateObject("Head", &spine2);
    SceneObject& leftHand = world.CreateObject("LeftHand", &spine2);
    SceneObject& rightHand = world.CreateObject("Right_Hand", &spine2);
    SceneObject& leftFoot = world.CreateObject("leftfoot", &pelvis);
    SceneObject& hiddenFoot = world.CreateObject("RightFoot", &pelvis);
    hiddenFoot.SetActive(false);
    body.pelvis = &pelvis;
    body.AutoReferenceRequiredBones();
    EXPECT_EQ(body.chest.Get(), &spine);
    EXPECT_EQ(body.head.Get(), &head);
    EXPECT_EQ(body.leftHand.Get(), &leftHand);
    EXPECT_FALSE(body.rightHand) << "\"righthand\" is not in \"right_hand\"";
    EXPECT_EQ(body.leftFoot.Get(), &leftFoot);
    EXPECT_FALSE(body.rightFoot) << "inactive bones are not searched";
    // The path starts below the pelvis, so "Hips" is not part of it.
    EXPECT_EQ(body.GetBone("Spine/mixSPINE1/spine_2/Right_Hand", true), &rightHand);
    EXPECT_EQ(body.GetBone("spine", true), nullptr) << "an exact match keeps the letter case";
    // The pelvis is the root of the search; without it a lookup gives null, even for a bone that
    // exists.
    body.pelvis.Reset();
    EXPECT_EQ(body.GetBone("head", false), nullptr);
}

TEST_F(BodyTest, HitBoxesAreMadeTheBodysTriggers) {
    CharacterControl& body = MakeBody(world);
    SceneObject& hand = world.CreateObject("Hand", &body.Object());
    auto& box = hand.AddComponent<SphereCollider>();
    // The collider starts disabled and is not set up as a trigger, so both checks at the end
    // depend on `EnableHitBoxes`.
    box.SetEnabled(false);
    auto& hitBox = hand.AddComponent<HitBox>();
    body.EnableHitBoxes();
    EXPECT_EQ(hitBox.characterControl.Get(), &body);
    EXPECT_TRUE(box.Enabled());
    EXPECT_TRUE(box.isTrigger);
}

// At speed 2 the blend advances by 2/60 a frame and needs 30 frames, half a second, to take layer
// 1 from weight 0 to 1.
TEST_F(BodyTest, ALayerBlendWithSpeedTwoArrivesInHalfASecondAndStops) {
    CharacterControl& body = MakeBody(world);
    Animator& a = *body.animator;
    const float dt = 1.0f / 60;
    world.Tick(dt);
    body.LerpAnimatorLayerWeight(1, 1, 2);
    int frames = 0;
    float atQuarter = -1;
    // The limit of 120 frames, two seconds, keeps a blend that never arrives from hanging the
    // test.
    while (a.GetLayerWeight(1) != 1.0f && frames < 120) {
        world.Tick(dt);
        ++frames;
        if (frames == 15) atQuarter = a.GetLayerWeight(1);
    }
    // Exactly when t reaches 1, or a few frames earlier when the float weight rounds to the target.
    EXPECT_GT(frames * dt, 0.35f);
    // The slack of one and a half frames allows 31 frames, about 0.517 s, but not 32.
    EXPECT_LE(frames * dt, 0.5f + 1.5f * dt);
    EXPECT_GT(atQuarter, 0.0f);
    EXPECT_LT(atQuarter, 1.0f);
    world.Tick(dt);  // the blend sees its target reached and ends
    // A blend that was still alive would pull this weight away from 0.25 during the ten ticks that
    // follow.
    a.SetLayerWeight(1, 0.25f);
    for (int i = 0; i < 10; ++i)
        world.Tick(dt);
    EXPECT_EQ(a.GetLayerWeight(1), 0.25f) << "the blend has ended";
}

TEST_F(BodyTest, StealthBodyIsABody) {
    SceneObject& o = world.CreateObject("Stealth");
    o.AddComponent<Animator>().controller = BodyController();
    auto& body = o.AddComponent<StealthCharacterControl>();
    // Asking for the base type must return the derived component itself, since other code looks
    // bodies up as `CharacterControl`.
    EXPECT_EQ(o.GetComponent<CharacterControl>(), &body);
    const TypeInfo* type = TypeRegistry::Instance().Find("StealthCharacterControl");
    // Stops the test here if the type is not registered, because the next line dereferences the
    // pointer.
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->IsA(*TypeRegistry::Instance().Find("CharacterControl")));
}

}  // namespace
}  // namespace body_test
