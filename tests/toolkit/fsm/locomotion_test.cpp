// Pushes, jumps, dashes, forward motion, turning, extra gravity, the ground probe and the
// collider resize.

#include "fsm_test_support.h"

namespace fsm_test {
namespace {

// Applies movement actions to a body in the air and reads back its velocity, rotation, flags or
// capsule. Most tests call the state's moments without ticking the world, so gravity plays no part
// and a velocity can be checked as plain arithmetic; the extra-gravity test does tick, because it
// compares whole physics steps. Poses set by hand are passed on with SyncTransforms where physics
// has to see them. StateRun's number picks the moments as bits: 1 entry, 2 update, 4 exit.
class LocomotionTest : public ::testing::Test {
protected:
    QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Yard");
    Physics& physics = world.GetSystem<Physics>();

    /// A body floating in the air, already part of the simulation.
    CharacterControl& Body(const std::string& name = "Robot", Vector3 at = {0, 10, 0}) {
        CharacterControl& b = MakeBody(world, name, at);
        physics.SyncTransforms();
        return b;
    }
    std::shared_ptr<KRTOOLS::Gameplay::FSM::Jump> JumpRecord(float up) {
        auto j = Make<KRTOOLS::Gameplay::FSM::Jump>();
        // VelocityChange leaves mass out, so a force of 5 reads directly as 5 units per second.
        j->forceMode = ForceMode::VelocityChange;
        j->force = {0, up, 0};
        // A curve that is 1 throughout keeps the push at full strength whatever normalized time
        // the state is called with.
        j->forceGraph = AnimationCurve::Constant(0, 1, 1);
        return j;
    }
};

TEST_F(LocomotionTest, AJumpOnEntryPushesOnceAndOnUpdatePushesEveryTime) {
    CharacterControl& body = Body();
    {
        StateRun run(body, 1, {JumpRecord(5)});
        body.jump = true;
        run.Enter();
        EXPECT_NEAR(body.rigidBody->Velocity().y, 5, 1e-4);
        EXPECT_FALSE(body.jump);
        body.jump = true;
        run.Update();
        run.Update();
        EXPECT_NEAR(body.rigidBody->Velocity().y, 5, 1e-4);
        EXPECT_TRUE(body.jump) << "updates do not run under OnEnter";
    }
    // Clears the 5 left by the first block, so the next one counts from zero.
    body.rigidBody->SetVelocity({});
    {
        StateRun run(body, 2, {JumpRecord(5)});
        run.Enter();
        EXPECT_TRUE(body.jump);
        for (int i = 0; i < 3; ++i) {
            // Raised again before each update to show that every one of them consumes the jump,
            // not just the first.
            body.jump = true;
            run.Update();
            EXPECT_FALSE(body.jump);
        }
        // Three updates of 5 each add up; a jump on update does not check whether it has already
        // pushed.
        EXPECT_NEAR(body.rigidBody->Velocity().y, 15, 1e-4);
    }
}

TEST_F(LocomotionTest, AForceIsShapedByItsCurveOverNormalizedTimeInWorldOrBodyAxes) {
    CharacterControl& body = Body();
    // A yaw of 90° turns the body's forward from +z to +x, so world and body axes give different
    // results for the same force.
    body.Object().SetEulerAngles({0, 90, 0});
    auto push = Make<AddForce>();
    push->forceMode = ForceMode::VelocityChange;
    push->force = {0, 0, 4};
    push->forceGraph = AnimationCurve::Linear(0, 0, 1, 1);
    StateRun run(body, 7, {push});
    run.Enter(0);
    EXPECT_EQ(body.rigidBody->Velocity(), Vector3()) << "the curve is 0 at the start";
    // The curve is 0.5 at this time, so 4 becomes 2, along world z although the body faces +x.
    run.Update(0.5f);
    EXPECT_LT((body.rigidBody->Velocity() - Vector3(0, 0, 2)).Magnitude(), 1e-4f);
    body.rigidBody->SetVelocity({});
    push->relative = true;
    // The turn was made after the body last synced, so it is passed to physics before a push in
    // body axes.
    physics.SyncTransforms();
    run.Exit(1);
    EXPECT_LT((body.rigidBody->Velocity() - Vector3(4, 0, 0)).Magnitude(), 1e-4f)
        << "forward of a body facing +x";
}

TEST_F(LocomotionTest, MoveForwardReplacesTheWholeVelocityTheFallToo) {
    CharacterControl& body = Body();
    body.Object().SetEulerAngles({0, 90, 0});
    // The fall is there to be lost: the update sets all three components, so the -5 becomes 0
    // instead of being kept under the forward motion.
    body.rigidBody->SetVelocity({0, -5, 0});
    auto move = Make<MoveForward>();
    move->speedGraph = AnimationCurve::Linear(0, 0, 1, 2);
    StateRun run(body, 7, {move});
    run.Enter();
    EXPECT_EQ(body.rigidBody->Velocity(), Vector3(0, -5, 0)) << "only updates move";
    run.Update(0.5f);
    // 50 × 0.02 s × curve 1: one unit per second along the body's forward (+x).
    EXPECT_LT((body.rigidBody->Velocity() - Vector3(1, 0, 0)).Magnitude(), 1e-4f);
}

TEST_F(LocomotionTest, RotateTurnsTowardTheStickRelativeToTheCamera) {
    CharacterControl& body = Body();
    SceneObject& cam = world.CreateObject("Camera");
    // The 20° pitch must not matter; the expected angle uses the 30° yaw alone.
    cam.SetEulerAngles({20, 30, 0});
    body.mainCamera = &cam.AddComponent<Camera>();
    auto rotate = Make<KRTOOLS::Gameplay::FSM::Rotate>();
    StateRun run(body, 2, {rotate});
    const Quaternion start = Quaternion::Euler(0, 10, 0);
    body.Object().SetRotation(start);
    run.Update();
    EXPECT_TRUE(body.Object().Rotation() == start) << "no input, no turn";
    // Full right on the stick is 90°, and the camera's 30° yaw brings the target to 120°.
    body.turn = 1;
    run.Update();
    EXPECT_NEAR(rotate->turnAngle, 120, 1e-3);
    EXPECT_TRUE(body.Object().Rotation() == Quaternion::Euler(0, 120, 0)) << "the default turns at once";
    // 10 × 0.02 s = 0.2. From 20° there are 100° left to 120°, so one update turns 20° and ends at
    // 40°.
    rotate->turnSpeed = 10;  // a fifth of the remaining angle per 0.02 s step
    body.Object().SetRotation(Quaternion::Euler(0, 20, 0));
    run.Update();
    EXPECT_NEAR(body.Object().EulerAngles().y, 40, 1e-2);
}

TEST_F(LocomotionTest, AirborneConsumesTheJumpAndAddsExtraGravity) {
    CharacterControl& body = Body();
    auto air = Make<KRTOOLS::Gameplay::FSM::AirborneMovement>();
    StateRun run(body, 7, {air});
    body.jump = true;
    run.Enter();
    EXPECT_FALSE(body.jump);
    // What the world's own gravity adds to the vertical speed in one fixed step; the checks below
    // are multiples of it.
    const float g = physics.Gravity().y * world.Time().fixedDeltaTime;
    run.Update();
    world.Tick(world.Time().fixedDeltaTime);
    EXPECT_NEAR(body.rigidBody->Velocity().y, g, 1e-3) << "multiplier 1 adds nothing";
    body.rigidBody->SetVelocity({});
    air->gravityMultiplier = 2;
    // Updating before the tick lets the extra force take part in that step: multiplier 2 adds one
    // more `g` to the one the world applies anyway.
    run.Update();
    world.Tick(world.Time().fixedDeltaTime);
    EXPECT_NEAR(body.rigidBody->Velocity().y, 2 * g, 1e-3);
}

TEST_F(LocomotionTest, TheGroundProbeReachesCheckDistanceBelowItsOrigin) {
    SceneObject& ground = world.CreateObject("Ground");
    // A box one unit high, centred at -0.5, has its top at y = 0, so a probe's height is also its
    // distance from the ground.
    ground.SetPosition({0, -0.5f, 0});
    ground.AddComponent<BoxCollider>().size = {10, 1, 10};
    struct Case {
        float height, offset;
        bool grounded;
    };
    SceneObject& probe = world.CreateObject("Probe");
    probe.AddComponent<Animator>().controller = body_test::BodyController();
    auto& body = probe.AddComponent<CharacterControl>();
    auto check = Make<KRTOOLS::Gameplay::FSM::CheckGroundedStatus>();
    check->layerMask = LayerMask::Everything();  // otherwise the record's defaults
    StateRun run(body, 7, {check});
    // The default reach lies between 0.09 and 0.11. The offset raises the origin and uses up
    // reach: 0.04 + 0.05 = 0.09 still touches, 0.06 + 0.05 = 0.11 does not.
    for (const Case& c : {Case{0.05f, 0, true}, Case{0.09f, 0, true}, Case{0.11f, 0, false},
                          Case{0.04f, 0.05f, true}, Case{0.06f, 0.05f, false}}) {
        probe.SetPosition({0, c.height, 0});
        check->checkPositionOffset = {0, c.offset, 0};
        // No frame runs in this loop, so the new positions reach the physics queries through this
        // call.
        physics.SyncTransforms();
        // Starts from the opposite answer, so the check passes only if the update really writes
        // the flag.
        body.isGrounded = !c.grounded;
        run.Update();
        EXPECT_EQ(body.isGrounded, c.grounded) << "height " << c.height << ", offset " << c.offset;
        EXPECT_EQ(check->origin, Vector3(0, c.height + c.offset, 0));
    }
    check->layerMask.value = 0;
    probe.SetPosition({0, 0.05f, 0});
    run.Update();
    EXPECT_FALSE(body.isGrounded) << "the ground is not on the mask";
}

TEST_F(LocomotionTest, TheCapsuleResizesOnEntryOnlyAndADashEndsOnExit) {
    CharacterControl& body = Body();
    auto crouch = Make<KRTOOLS::Gameplay::FSM::SetCapsuleColliderScale>();
    crouch->height = 1;
    crouch->radius = 0.25f;
    crouch->center = {0, 0.5f, 0};
    StateRun run(body, 7, {crouch, Make<KRTOOLS::Gameplay::FSM::Dash>()});
    body.dash = true;
    run.Enter();
    EXPECT_EQ(body.capsuleCollider->height, 1.0f);
    EXPECT_EQ(body.capsuleCollider->radius, 0.25f);
    EXPECT_EQ(body.capsuleCollider->center, Vector3(0, 0.5f, 0));
    // A marker value: if the update or the exit resized the capsule too, it would go back to 1.
    body.capsuleCollider->height = 1.8f;
    run.Update();
    EXPECT_TRUE(body.dash);
    run.Exit();
    EXPECT_EQ(body.capsuleCollider->height, 1.8f) << "leaving does not restore";
    EXPECT_FALSE(body.dash);
}

}  // namespace
}  // namespace fsm_test
