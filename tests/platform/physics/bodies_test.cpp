// Rigid bodies: resting, force modes, kinematic motion, constraints, and refused input.

#include <cmath>
#include <string>
#include <vector>

#include "physics_fixture.h"

namespace physics_test {
namespace {

using Bodies = PhysicsTest;

TEST_F(Bodies, DroppedUprightCapsuleComesToRestOnTheGroundAndSleeps) {
    Ground(0);
    SceneObject& o = world.CreateObject("Hero");
    o.SetPosition({0, 3, 0});
    auto& capsule = o.AddComponent<CapsuleCollider>();
    // Half of the 1.8 height lies below the centre at 0.9, so the capsule's bottom sits at the
    // object's origin and a body at rest has y = 0.
    capsule.center = {0, 0.9f, 0};
    capsule.height = 1.8f;
    capsule.radius = 0.3f;
    auto& rb = o.AddComponent<Rigidbody>();
    rb.constraints = RigidbodyConstraints::FreezeRotation;

    Step(150);  // 3 s
    EXPECT_NEAR(o.Position().y, 0.0f, 0.02f) << "the capsule's bottom rests on the ground";
    EXPECT_NEAR(o.Position().x, 0.0f, 1e-3f);
    EXPECT_LT(rb.Velocity().Magnitude(), 0.05f);
    EXPECT_EQ(o.Rotation(), Quaternion::Identity()) << "frozen rotation keeps it upright";
    // Another 3 s of lying still give the body time to fall asleep. The position is checked again
    // to show that it did not sink meanwhile.
    Step(150);
    EXPECT_TRUE(rb.IsSleeping());
    EXPECT_NEAR(o.Position().y, 0.0f, 0.02f);
}

// One row of the table: a push of 4 along x, or a torque of 1 about y when torque is set, in the
// given mode.
struct ModeCase {
    ForceMode mode;
    bool torque;
    float expected;  // change of velocity along the axis after one step
};

class ForceModes : public PhysicsTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ForceModes, ChangeVelocityAsDefined) {
    const ModeCase c = GetParam();
    Rigidbody& rb = BodySphere("Ball", {0, 0, 0}, 0.5f);  // inertia 2/5 m r^2 = 0.2 for m = 2
    rb.mass = 2;
    rb.useGravity = false;
    rb.angularDrag = 0;
    // Mass, gravity and drag were set after the body was made; this step lets them take hold
    // before anything is measured.
    Step();  // settle the authored values
    if (c.torque)
        rb.AddTorque({0, 1, 0}, c.mode);
    else
        rb.AddForce({4, 0, 0}, c.mode);
    Step();
    const float got = c.torque ? rb.AngularVelocity().y : rb.Velocity().x;
    // The tolerance grows with the expected value but not below 1e-3: an expected 5 allows 0.005,
    // an expected 0.04 still allows 0.001.
    EXPECT_NEAR(got, c.expected, 1e-3f * std::max(1.0f, c.expected));
    Step();
    const float after = c.torque ? rb.AngularVelocity().y : rb.Velocity().x;
    EXPECT_NEAR(after, got, 1e-4f * std::max(1.0f, got))
        << "a force lasts one step; nothing keeps accelerating";
}

// With mass 2, inertia 0.2 and a step of 0.02 s, Force gives 4 / 2 * 0.02 = 0.04 and Impulse 4 / 2
// = 2. Acceleration and VelocityChange leave the mass out: 0.08 and 4. The torque rows do the same
// with the inertia: 0.1, 0.02, 5 and 1.
INSTANTIATE_TEST_SUITE_P(Table, ForceModes,
                         ::testing::Values(ModeCase{ForceMode::Force, false, 4.0f / 2 * kStep},
                                           ModeCase{ForceMode::Acceleration, false, 4.0f * kStep},
                                           ModeCase{ForceMode::Impulse, false, 4.0f / 2},
                                           ModeCase{ForceMode::VelocityChange, false, 4.0f},
                                           ModeCase{ForceMode::Force, true, 1.0f / 0.2f * kStep},
                                           ModeCase{ForceMode::Acceleration, true, 1.0f * kStep},
                                           ModeCase{ForceMode::Impulse, true, 1.0f / 0.2f},
                                           ModeCase{ForceMode::VelocityChange, true, 1.0f}));

TEST_F(Bodies, LikeCollidersStayApartWhenOneIsResized) {
    // Colliders of one kind and size may share their shape; resizing one (a static box and a
    // body's box, then a sphere) changes that one alone.
    SceneObject& wallA = StaticBox("WallA", {-5, 0, 0});
    SceneObject& wallB = StaticBox("WallB", {5, 0, 0});
    Rigidbody& crate = BodyBox("Crate", {0, 5, 0});
    crate.useGravity = false;
    SceneObject& ballA = world.CreateObject("BallA");
    ballA.SetPosition({0, 0, 5});
    ballA.AddComponent<SphereCollider>().radius = 0.5f;
    SceneObject& ballB = world.CreateObject("BallB");
    ballB.SetPosition({0, 0, -5});
    ballB.AddComponent<SphereCollider>().radius = 0.5f;
    // The colliders go through one step at their first size, so the edits below change shapes
    // already in use.
    Step(1);
    wallA.GetComponent<BoxCollider>()->size = {3, 3, 3};
    crate.Object().GetComponent<BoxCollider>()->size = {2, 2, 2};
    ballB.GetComponent<SphereCollider>()->radius = 2;
    Step(1);
    // Extents are half sizes: a box of size 3 reports 1.5, and the untouched WallB of size 1
    // reports 0.5.
    EXPECT_NEAR(wallA.GetComponent<BoxCollider>()->GetBounds().extents.x, 1.5f, 0.05f);
    EXPECT_NEAR(wallB.GetComponent<BoxCollider>()->GetBounds().extents.x, 0.5f, 0.05f);
    EXPECT_NEAR(crate.Object().GetComponent<BoxCollider>()->GetBounds().extents.x, 1.0f, 0.05f);
    EXPECT_NEAR(ballA.GetComponent<SphereCollider>()->GetBounds().extents.x, 0.5f, 0.05f);
    EXPECT_NEAR(ballB.GetComponent<SphereCollider>()->GetBounds().extents.x, 2.0f, 0.05f);
    // BallA's near side is at z = 4.5 and the ray ends at 4.4, so any growth beyond 0.1 would be
    // hit. BallB's side moved from -4.5 to -3, and the second ray, ending at -4, reaches it only
    // at the new size.
    EXPECT_FALSE(physics.Raycast({0, 0, 2}, {0, 0, 1}, 2.4f)) << "BallA kept its size";
    EXPECT_TRUE(physics.Raycast({0, 0, -2}, {0, 0, -1}, 2.0f)) << "BallB grew";
}

TEST_F(Bodies, RelativeForceUsesTheBodysAxesAndImpulsesActAtOnce) {
    Rigidbody& rb = BodySphere("Ball", {0, 0, 0});
    rb.useGravity = false;
    rb.Object().SetRotation(Quaternion::Euler(0, 90, 0));  // local forward is world +x
    Step();
    rb.AddRelativeForce({0, 0, 3}, ForceMode::VelocityChange);
    EXPECT_EQ(rb.Velocity(), Vector3(3, 0, 0)) << "velocity changes before the next step";
    Step();
    EXPECT_NEAR(rb.Object().Position().x, 3 * kStep, 1e-4f);
}

TEST_F(Bodies, DragFollowsItsDefinitionAtTheFixedStep) {
    Rigidbody& rb = BodySphere("Ball", {0, 0, 0});
    rb.useGravity = false;
    rb.drag = 5;
    rb.SetVelocity({10, 0, 0});
    Step();
    // The velocity is divided by 1 + drag * step: 10 / 1.1 = 9.091. Multiplying by 1 - drag * step
    // would give 9.0, far outside the tolerance.
    EXPECT_NEAR(rb.Velocity().x, 10 / (1 + 5 * kStep), 1e-3f);
}

TEST_F(Bodies, FrozenAxesStayPut) {
    Rigidbody& rb = BodyBox("Crate", {0, 5, 0});
    rb.constraints = RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation;
    // The push along z, a free axis, shows that the constraints hold back the frozen axes alone.
    rb.AddForce({0, 0, 100}, ForceMode::Force);
    Step();
    rb.AddTorque({50, 50, 50}, ForceMode::Impulse);
    // This also sets the z velocity to 0, so the z > 0 check below rests on the distance covered
    // in the single step after AddForce. Left unfrozen, the 7 along y would lift the crate about a
    // metre in ten steps.
    rb.SetVelocity({1, 7, 0});
    Step(10);
    EXPECT_NEAR(rb.Object().Position().y, 5, 1e-5f) << "neither gravity nor the velocity move a frozen axis";
    EXPECT_GT(rb.Object().Position().z, 0.0f);
    EXPECT_EQ(rb.Object().Rotation(), Quaternion::Identity());
}

TEST_F(Bodies, KinematicBodyFollowsMovesPushesAndIsNotPushed) {
    Ground(0);
    Rigidbody& pusher = BodyBox("Pusher", {-2, 0.5f, 0});
    pusher.isKinematic = true;
    Rigidbody& crate = BodyBox("Crate", {0, 0.5f, 0});
    Step(10);
    EXPECT_NEAR(pusher.Object().Position().y, 0.5f, 1e-6f) << "gravity does not move a kinematic body";
    for (int i = 1; i <= 50; ++i) {
        // Moves 0.04 m per 0.02 s step and ends at x = 0 when i is 50. The pusher's front is then
        // at 0.5, so a crate of size 1 must have its centre near 1 or beyond.
        pusher.MovePosition({-2 + i * 0.04f, 0.5f, 0});  // 2 m/s
        Step();
    }
    EXPECT_NEAR(pusher.Object().Position().x, 0, 1e-5f) << "it went exactly where it was moved";
    EXPECT_GT(crate.Object().Position().x, 0.9f) << "and pushed the crate out of the way";

    // The object's own transform drives a kinematic body too.
    pusher.Object().SetPosition({10, 0.5f, 0});
    Step();
    EXPECT_NEAR(pusher.Position().x, 10, 1e-5f);

    pusher.isKinematic = false;  // released: it falls onto the ground and stays
    // Lifts the released body to y = 3, so that coming to rest at half its size, 0.5, proves that
    // gravity acts on it again.
    pusher.Object().SetPosition({10, 3, 0});
    Step(100);
    EXPECT_NEAR(pusher.Object().Position().y, 0.5f, 0.02f);
}

TEST_F(Bodies, TeleportingAnObjectMovesItsBodyAndKeepsItsVelocity) {
    Rigidbody& rb = BodySphere("Ball", {0, 0, 0});
    rb.useGravity = false;
    rb.SetVelocity({1, 0, 0});
    Step();
    // Puts x back to 0 after the first step. One more step at 1 m/s therefore ends at a single
    // kStep, which shows that the velocity outlived the move.
    rb.Object().SetPosition({0, 10, 0});
    Step();
    EXPECT_NEAR(rb.Object().Position().y, 10, 1e-5f);
    EXPECT_NEAR(rb.Object().Position().x, kStep, 1e-5f);
    EXPECT_NEAR(rb.Velocity().x, 1, 1e-5f);
}

TEST_F(Bodies, NonFiniteInputIsRefusedAndNeverSpreads) {
    CapturingLogSink sink;
    // Declared after the sink and so destroyed before it; the guard is gone by the time the sink's
    // lifetime ends.
    Log::SinkGuard guard(sink);
    Rigidbody& rb = BodySphere("Ball", {0, 1, 0});
    rb.useGravity = false;
    Step();
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    rb.AddForce({nan, 0, 0});
    rb.AddForce({0, inf, 0}, ForceMode::Impulse);
    rb.AddTorque({0, 0, nan});
    rb.SetVelocity({inf, 0, 0});
    rb.SetPosition({nan, 0, 0});
    rb.MovePosition({0, inf, 0});
    rb.MoveRotation({nan, 0, 0, 1});
    Step(3);
    // Seven calls were given a bad value and each is logged once. The three steps in between add
    // no errors of their own, as they would if a bad value had got through.
    EXPECT_EQ(sink.Count(LogLevel::Error), 7);
    EXPECT_TRUE(
        sink.HasContaining(LogLevel::Error, "ironpaw.Rigidbody on 'Ball': ignored a non-finite force"));
    EXPECT_EQ(rb.Object().Position(), Vector3(0, 1, 0));
    EXPECT_EQ(rb.Velocity(), Vector3::Zero());
    EXPECT_TRUE(rb.Object().Rotation().IsFinite());

    // A bad mass is replaced (with a warning) rather than poisoning the body.
    rb.mass = nan;
    // With gravity back on, the falling velocity checked below shows that the body is still
    // simulated with the replacement mass.
    rb.useGravity = true;
    Step();
    EXPECT_TRUE(sink.HasContaining(LogLevel::Warning, "mass must be positive and finite; using 1"));
    EXPECT_TRUE(rb.Object().Position().IsFinite());
    EXPECT_LT(rb.Velocity().y, 0.0f);
}

// Finite input that overflows in the simulation (two forces past the float range add up to
// infinity) spoils a position, a rotation or both: the body is put back where it was and stopped.
TEST_F(Bodies, ASimulationThatOverflowsPutsTheBodyBackAndStopsIt) {
    struct Case {
        const char* name;
        Vector3 force, torque;
    };
    // Just below the largest float, about 3.4e38: one push is finite and passes the input check,
    // but two add up to 6e38 and overflow.
    const float big = 3e38f;
    const Case cases[] = {
        {"force along x", {big, 0, 0}, {}},
        {"force along z", {0, 0, -big}, {}},
        {"torque", {}, {0, big, 0}},
        {"both", {0, big, 0}, {big, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sink for each case, so that an error logged by one case cannot satisfy the check
        // of the next.
        CapturingLogSink sink;
        Log::SinkGuard guard(sink);
        Rigidbody& rb = BodySphere(c.name, {1, 2, 3});
        rb.useGravity = false;
        Step();
        for (int i = 0; i < 2; ++i) {
            rb.AddForce(c.force);
            rb.AddTorque(c.torque);
        }
        Step();
        EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "the simulation produced a non-finite pose"));
        EXPECT_EQ(rb.Object().Position(), Vector3(1, 2, 3));
        EXPECT_TRUE(rb.Object().Rotation().IsFinite());
        EXPECT_EQ(rb.Velocity(), Vector3::Zero());
        EXPECT_EQ(rb.AngularVelocity(), Vector3::Zero());
        // The cases share one starting point, so each body has to go before the next one is made
        // there.
        world.DestroyImmediate(rb.Object());
    }
}

TEST_F(Bodies, VelocitySurvivesLeavingAndRejoiningTheSimulation) {
    Rigidbody& rb = BodySphere("Ball", {0, 0, 0});
    rb.useGravity = false;
    rb.SetVelocity({0, 0, 2});
    // The body leaves before any step has run with the new velocity, so the value must be kept
    // outside the simulation and handed back on return.
    rb.Object().SetActive(false);
    EXPECT_FALSE(rb.IsSimulated());
    EXPECT_EQ(rb.Velocity(), Vector3(0, 0, 2));
    rb.Object().SetActive(true);
    Step();
    EXPECT_NEAR(rb.Object().Position().z, 2 * kStep, 1e-5f);
}

TEST_F(Bodies, ABodyAddedOrRemovedLaterTakesOverOrReleasesItsObjectsColliders) {
    Ground(0);
    SceneObject& crate = StaticBox("Crate", {0, 3, 0});
    Step();
    EXPECT_NEAR(crate.Position().y, 3, 1e-6f) << "static while it has no body";
    auto& rb = crate.AddComponent<Rigidbody>();
    RaycastHit hit;
    // No step runs between adding the body and this ray, so the collider has to change hands
    // inside AddComponent.
    ASSERT_TRUE(physics.Raycast({0, 10, 0}, Vector3::Down(), hit));
    EXPECT_EQ(hit.rigidbody.Get(), &rb) << "the collider belongs to the new body at once";
    Step(100);
    EXPECT_NEAR(crate.Position().y, 0.5f, 0.02f);

    // Destroys the Rigidbody component and not its object: the box collider stays behind and
    // becomes static again.
    world.DestroyImmediate(rb);
    crate.SetPosition({0, 3, 0});
    Step(20);
    EXPECT_NEAR(crate.Position().y, 3, 1e-6f) << "static again";
    ASSERT_TRUE(physics.Raycast({0, 10, 0}, Vector3::Down(), hit));
    EXPECT_EQ(hit.Object(), &crate);
    EXPECT_FALSE(hit.rigidbody);
}

// Bodies made after many others went (their memory free to be reused) must take fresh state, and
// the survivors keep theirs.
TEST_F(Bodies, BodiesMadeWhereOthersWentStartFreshAndTheSurvivorsAreUntouched) {
    Ground(0);
    // Crates on a grid 2 m apart; the balls come down between them.
    auto spot = [](int i) { return Vector3{(i % 15) * 2.0f - 14, 0, (i / 15) * 2.0f - 9}; };
    std::vector<Rigidbody*> crates;
    for (int i = 0; i < 150; ++i) {
        crates.push_back(&BodyBox("Crate" + std::to_string(i), spot(i) + Vector3{0, 0.5f, 0}));
        // Only the odd crates are recorded: they are the survivors, since the loop below destroys
        // the even ones.
        if (i % 2 == 1) Record(crates.back()->Object(), "old" + std::to_string(i));
    }
    Step(5);
    for (int i = 0; i < 150; i += 2)
        world.DestroyImmediate(crates[static_cast<size_t>(i)]->Object());
    // Drops the crates' first contacts, so that from here on a survivor should log nothing but
    // contact-stay.
    journal.clear();
    std::vector<Rigidbody*> fresh;
    for (int i = 0; i < 75; ++i) {
        // The offset of 1 in x and z puts each ball midway between four crates, about 0.7 from
        // their nearest corners and so clear of them at radius 0.5.
        Rigidbody& rb = BodySphere("Ball" + std::to_string(i), spot(i) + Vector3{1, 3, 1});
        rb.useGravity = false;
        // Without gravity, the 2.5 m down to resting height take 1.25 s, about 63 of the 80 steps.
        // A velocity left over from a destroyed body would upset this.
        rb.SetVelocity({0, -2, 0});
        Record(rb.Object(), "new" + std::to_string(i));
        fresh.push_back(&rb);
    }
    Step(80);
    for (size_t i = 0; i < fresh.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(fresh[i]->Object().Position().y, 0.5f, 0.05f) << "fell onto the ground at its own speed";
        const std::vector<std::string> heard = Compressed("new" + std::to_string(i));
        ASSERT_FALSE(heard.empty());
        // The first thing heard must be an enter; a stay would mean that the ball had inherited
        // the contact of a destroyed crate.
        EXPECT_EQ(heard.front(), "new" + std::to_string(i) + ":contact-enter:Ground");
    }
    for (int i = 1; i < 150; i += 2) {
        SCOPED_TRACE(i);
        const Rigidbody& rb = *crates[static_cast<size_t>(i)];
        EXPECT_NEAR(rb.Object().Position().x, spot(i).x, 1e-3f);
        EXPECT_NEAR(rb.Object().Position().y, 0.5f, 0.02f);
        EXPECT_EQ(Compressed("old" + std::to_string(i)),
                  std::vector<std::string>{"old" + std::to_string(i) + ":contact-stay:Ground"});
    }
}

TEST_F(Bodies, TurningABodysColliderIntoATriggerLetsItFallThrough) {
    Ground(0);
    Rigidbody& item = BodyBox("Item", {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
    Step(20);
    EXPECT_NEAR(item.Object().Position().y, 0.25f, 0.02f);
    auto* collider = item.Object().GetComponent<BoxCollider>();
    collider->isTrigger = true;
    Step(20);
    EXPECT_LT(item.Object().Position().y, 0.0f) << "a trigger holds nothing up";
    collider->isTrigger = false;
    // By now the box has sunk into the ground. It is lifted out and its falling speed cleared
    // before the next step runs with a solid collider.
    item.SetPosition({0, 1, 0});
    item.SetVelocity(Vector3::Zero());
    Step(50);
    EXPECT_NEAR(item.Object().Position().y, 0.25f, 0.02f);
}

TEST_F(Bodies, AMovedStaticColliderWakesAndPushesASleepingBody) {
    Ground(0);
    Rigidbody& crate = BodyBox("Crate", {0, 0.5f, 0});
    SceneObject& door = StaticBox("Door", {-3, 0.5f, 0}, {1, 1, 3});
    Step(200);
    // The test means nothing unless the crate really sleeps, so it stops here if 4 s of rest were
    // not enough.
    ASSERT_TRUE(crate.IsSleeping());
    for (int i = 1; i <= 40; ++i) {
        door.SetPosition({-3 + i * 0.08f, 0.5f, 0});  // its front ends up 0.7 past the crate's back
        Step();
    }
    EXPECT_FALSE(crate.IsSleeping());
    EXPECT_GT(crate.Object().Position().x, 0.5f) << "pushed ahead of the door";
    Step(10);  // a moved static collider has no velocity: the overlap is pushed out over a few steps
    // The door's centre ends at 0.2 and its front at 0.7, so a crate pushed fully clear has its
    // centre at 1.2; the check leaves 0.1 of overlap.
    EXPECT_GT(crate.Object().Position().x, 1.1f);
}

TEST_F(Bodies, ABodyLandsOnATriangleMeshAndRaysNameTheTriangle) {
    SceneObject& floor = world.CreateObject("Floor");
    // A 10 m square split along the line x = z. Triangle 0 is the half with x above z, where the
    // ball lands; triangle 1 is the other half, where the ray at x = -2, z = 2 comes down.
    floor.AddComponent<MeshCollider>().SetMesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}},
                                               {0, 2, 1, 0, 3, 2});
    Rigidbody& ball = BodySphere("Ball", {1, 2, -2}, 0.5f);
    Step(100);
    EXPECT_NEAR(ball.Object().Position().y, 0.5f, 0.02f);
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({-2, 3, 2}, Vector3::Down(), hit));
    EXPECT_EQ(hit.Object(), &floor);
    EXPECT_EQ(hit.triangleIndex, 1);
    EXPECT_NEAR(hit.distance, 3, 1e-4f);
    // The absolute value accepts a normal on either side of the flat mesh; what counts is that it
    // is vertical.
    EXPECT_GT(std::fabs(hit.normal.y), 0.999f);
}

}  // namespace
}  // namespace physics_test
