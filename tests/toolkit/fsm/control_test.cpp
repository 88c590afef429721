// Death, melee flags, the navigation agent's tuning and root motion from states.

#include "fsm_test_support.h"

namespace fsm_test {
namespace {

// Runs one or two actions through a hand-driven state and reads their effect from the body, its
// animator and its other components. The number given to StateRun chooses the moments that act: 1
// for entry, 2 for update, 4 for exit, added up for several. Calling a moment that the mode leaves
// out changes nothing, which some tests use to show that a flag survives until the right one.
class ControlTest : public ::testing::Test {
protected:
    QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Yard");
};

TEST_F(ControlTest, AKillWithoutFlagsResetsTheAnimatorAndLeavesThePartsAsTheyWere) {
    CharacterControl& body = MakeBody(world);
    body_test::AddDormantRagdoll(body);
    int deaths = 0;
    body.onDeath.AddListener([&] { ++deaths; });
    StateRun run(body, 1, {Make<KRTOOLS::Gameplay::FSM::Kill>()});
    run.Enter();
    EXPECT_FALSE(body.isAlive);
    EXPECT_FALSE(body.animator->GetBool("IsAlive"));
    EXPECT_EQ(deaths, 1);
    // With neither flag set, dying changes the alive state and raises the event but leaves the
    // parts alone: ragdoll collider off, animator and capsule on, body still simulated.
    EXPECT_FALSE(body.ragdollColliders[0]->Enabled());
    EXPECT_TRUE(body.animator->Enabled());
    EXPECT_TRUE(body.capsuleCollider->Enabled());
    EXPECT_FALSE(body.rigidBody->isKinematic);
}

TEST_F(ControlTest, AKillUnderAllThreeMomentsKillsEachTime) {
    CharacterControl& body = MakeBody(world);
    body_test::AddDormantRagdoll(body);
    int deaths = 0;
    body.onDeath.AddListener([&] { ++deaths; });
    auto kill = Make<KRTOOLS::Gameplay::FSM::Kill>();
    kill->enableRagdoll = kill->disableComponents = true;
    StateRun run(body, 7, {kill});
    run.Enter();
    run.Update();
    run.Exit();
    // Nothing stops a second kill: the body is already dead after Enter, yet Update and Exit each
    // raise onDeath again.
    EXPECT_EQ(deaths, 3);
    EXPECT_TRUE(body.ragdollColliders[0]->Enabled());
    EXPECT_FALSE(body.capsuleCollider->Enabled());
}

TEST_F(ControlTest, MeleeKeepsTheAttackAndHitFlagsInStep) {
    CharacterControl& body = MakeBody(world);
    auto attacking = Make<KRTOOLS::Gameplay::FSM::Melee>();
    // Mode 4 acts on exit alone, so Enter and Update leave the pending attack as it is, and Exit
    // clears both the flag and the type.
    StateRun attack(body, 4, {attacking});
    body.attack = true;
    body.attackType = 2;
    attack.Enter();
    attack.Update();
    EXPECT_TRUE(body.attack);
    attack.Exit();
    EXPECT_FALSE(body.attack);
    EXPECT_EQ(body.attackType, 0);

    auto attacked = Make<KRTOOLS::Gameplay::FSM::Melee>();
    attacked->isAttacked = true;
    StateRun reaction(body, 7, {attacked});
    body.attack = body.hit = true;
    body.attackType = 1;
    // Entry drops the attack but keeps the hit, which has to last as long as the reaction state;
    // the exit then clears it.
    reaction.Enter();
    EXPECT_FALSE(body.attack) << "a hit cancels a pending attack";
    EXPECT_TRUE(body.hit);
    reaction.Exit();
    EXPECT_FALSE(body.hit);
    EXPECT_EQ(body.attackType, 0);
}

TEST_F(ControlTest, TheAgentIsRetunedAndRootMotionSwitched) {
    CharacterControl& body = MakeBody(world);
    auto& agent = body.Object().AddComponent<NavMeshAgent>();
    body.Reset();
    auto tune = Make<SetNavigationAgentUpdateStatus>();
    tune->speed = 2;
    tune->angularSpeed = 90;
    tune->acceleration = 4;
    auto root = Make<SetRootMotionStatus>();
    root->applyRootMotion = true;
    StateRun run(body, 1, {tune, root});
    run.Enter();
    EXPECT_EQ(agent.params.speed, 2.0f);
    EXPECT_EQ(agent.angularSpeed, 90.0f);
    EXPECT_EQ(agent.params.acceleration, 4.0f);
    // The record sets neither switch here, so these two results come from its defaults.
    EXPECT_FALSE(agent.updatePosition);
    EXPECT_FALSE(agent.updateRotation);
    EXPECT_TRUE(body.animator->applyRootMotion);
}

}  // namespace
}  // namespace fsm_test
