// The test yard on the real assets: one input script drives a body across it (walk, run, jump
// onto the step, fall off its far end, crouch under the low ceiling, attack, dash); the test checks
// where the body ends up and which animator states it went through. The same script drives the
// robot and the lion.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "camera/camera_rig.h"
#include "game/player/player.h"
#include "input/input.h"
#include "physics/joints.h"
#include "runtime/runtime.h"
#include "support/scene_fixture.h"
#include "toolkit/body/body.h"

namespace {

using namespace ironpaw;

// Times are seconds of real time since start-up; the run ticks 60 frames a second.
const char* kScript = R"(
0.5  axis Vertical 1      # walk toward the step (+z)
2.0  press Run
3.4  tap-button Jump      # onto the step
4.6  release Run          # walk across it and fall off its far end
10.0 tap-button Crouch    # under the low ceiling
14.0 tap-button Crouch    # stand up again beyond it
14.5 axis Vertical 0
15.0 tap-button Attack
16.0 axis Vertical 1
16.2 tap-button Dash
17.0 axis Vertical 0
)";

class YardTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(std::getenv("YARD_TRACE") != nullptr);
        Random::InitState(7);
        ASSERT_TRUE(test::LoadRealScene(world, "scenes/test_yard.scene", "TestYard"));
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    /// Makes `name` the driven body through the yard's own switches (Use: the lion, Submit: the
    /// robot), and puts it in the yard's lane with the other one beside it.
    CharacterControl& Drive(const std::string& name) {
        Input& input = Input::Of(world);
        const char* button = name == "Lion" ? "Use" : "Submit";
        input.PressButton(button);
        world.Tick(1.0f / 60);
        input.ReleaseButton(button);
        world.Tick(1.0f / 60);
        SceneObject* body = world.FindObject(name);
        for (UserControl* c : world.FindObjectsByType<UserControl>(true))
            EXPECT_EQ(c->IsActiveAndEnabled(), &c->Object() == body) << c->Object().Name();
        EXPECT_EQ(world.FindFirstObjectByType<FreeLookCamera>()->follow.Get(), body);
        for (CharacterControl* b : world.FindObjectsByType<CharacterControl>())
            b->Object().SetPosition(&b->Object() == body ? Vector3(0, 0, 0) : Vector3(-4, 0, 0));
        return *body->GetComponent<CharacterControl>();
    }

    World world;
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
};

TEST_P(YardTest, TheScriptDrivesTheBodyAcrossTheYard) {
    CharacterControl& body = Drive(GetParam());
    const Vector3 start = body.Object().Position();
    const Status played = Input::Of(world).PlayScriptText(kScript);
    ASSERT_TRUE(played.Ok()) << played.GetError().message;
    Animator& animator = *body.animator;
    std::vector<std::string> visited;
    float highest = 0;
    bool trace = std::getenv("YARD_TRACE") != nullptr;
    for (int frame = 0; frame < 60 * 19; ++frame) {
        world.Tick(1.0f / 60);
        const std::string state = animator.GetCurrentStateInfo(0).name;
        if (visited.empty() || visited.back() != state) {
            visited.push_back(state);
            if (trace) {
                Vector3 p = body.Object().Position();
                std::printf("%6.2f %-12s (%.2f, %.2f, %.2f)\n", frame / 60.0, state.c_str(), p.x, p.y, p.z);
            }
        }
        highest = std::max(highest, body.Object().Position().y);
    }
    auto went = [&](const char* s) { return std::find(visited.begin(), visited.end(), s) != visited.end(); };
    for (const char* s : {"Idle", "Walk", "Run", "Jump", "Airborne", "Land", "CrouchWalk", "Attack1", "Dash"})
        EXPECT_TRUE(went(s)) << GetParam() << " never went through " << s;
    const Vector3 end = body.Object().Position();
    EXPECT_GT(highest, 0.45f) << "it got onto the step";
    EXPECT_GT(end.z, 28.0f) << "it got past the low ceiling";
    EXPECT_LT(end.z, 40.0f);
    EXPECT_NEAR(end.x, start.x, 0.5f) << "it kept straight";
    EXPECT_NEAR(end.y, 0.0f, 0.1f) << "it stands on the ground";
    EXPECT_TRUE(body.isAlive);
    EXPECT_FALSE(body.attack || body.dash || body.jump) << "the states used up every request";
    EXPECT_FALSE(sink.HasContaining(LogLevel::Error, ""));
}

TEST_P(YardTest, AKilledBodyFallsAsARagdollThatStaysJoined) {
    CharacterControl& body = Drive(GetParam());
    for (int frame = 0; frame < 30; ++frame)
        world.Tick(1.0f / 60);
    const std::vector<Joint*> joints = body.Object().GetComponentsInChildren<Joint>();
    ASSERT_EQ(joints.size(), 11u);
    const float pelvisStanding = body.pelvis->Position().y;
    // The yard's Cancel switch drops both bodies as ragdolls.
    Input::Of(world).PressButton("Cancel");
    world.Tick(1.0f / 60);
    Input::Of(world).ReleaseButton("Cancel");
    for (CharacterControl* b : world.FindObjectsByType<CharacterControl>()) {
        EXPECT_FALSE(b->isAlive) << b->Object().Name();
        EXPECT_FALSE(b->animator->Enabled()) << b->Object().Name() << "'s ragdoll is live";
        EXPECT_TRUE(b->rigidBody->isKinematic);
    }
    for (int frame = 0; frame < 3 * 60; ++frame)
        world.Tick(1.0f / 60);
    // The robot folds up; the lion's four straight legs may keep it standing, but nothing rises.
    if (std::string(GetParam()) == "Robot") {
        EXPECT_LT(body.pelvis->Position().y, pelvisStanding - 0.2f);
    }
    EXPECT_LT(body.pelvis->Position().y, pelvisStanding + 0.05f);
    for (Joint* joint : joints) {
        ASSERT_TRUE(joint->IsSimulated()) << joint->Object().Name();
        const Vector3 here = joint->Object().TransformPoint(joint->anchor);
        const Vector3 there = joint->connectedBody->Object().TransformPoint(joint->connectedAnchor);
        EXPECT_LT((here - there).Magnitude(), 0.05f)
            << GetParam() << ": " << joint->Object().Name() << " came apart from "
            << joint->connectedBody->Object().Name();
        EXPECT_GT(joint->Object().Position().y, -0.1f) << joint->Object().Name() << " stays above the ground";
    }
    EXPECT_FALSE(sink.HasContaining(LogLevel::Error, ""));
}

INSTANTIATE_TEST_SUITE_P(Bodies, YardTest, ::testing::Values("Robot", "Lion"));

}  // namespace
