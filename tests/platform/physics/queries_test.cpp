// Queries: rays, sphere sweeps and overlaps, with their layer and trigger filters.

#include <algorithm>

#include "physics_fixture.h"

namespace physics_test {
namespace {

using Queries = PhysicsTest;

// Keeps the order of the hits, so comparing the result with a list checks sorting as well as which
// objects were found.
std::vector<std::string> Names(const std::vector<RaycastHit>& hits) {
    std::vector<std::string> out;
    for (auto& h : hits)
        out.push_back(h.Object()->Name());
    return out;
}

// Casts a probe of length 0.1 straight down from several heights above a ground at y = 0. The end
// of the reach counts as a hit: height 0.1 is grounded, while 0.1002 falls 0.0002 short and is
// not.
TEST_F(Queries, GroundProbeOfATenthReportsGroundedExactlyWithinReach) {
    Ground(0);
    struct Case {
        float height;
        bool grounded;
    };
    for (Case c : {Case{0.0f, false},  // starting on the surface, going out of it
                   Case{0.05f, true}, Case{0.0999f, true}, Case{0.1f, true}, Case{0.1002f, false},
                   Case{0.5f, false}}) {
        RaycastHit hit;
        bool got = physics.Raycast({1, c.height, 2}, Vector3::Down(), hit, 0.1f);
        EXPECT_EQ(got, c.grounded) << "probe at height " << c.height;
        // The fields of the hit are checked after a success alone. The direction has length 1, so
        // the distance must equal the starting height.
        if (got) {
            EXPECT_NEAR(hit.distance, c.height, 1e-5f);
            EXPECT_EQ(hit.normal, Vector3::Up());
            EXPECT_EQ(hit.Object()->Name(), "Ground");
        }
    }
}

TEST_F(Queries, RaycastReportsTheClosestHitWithItsBody) {
    // The farther box is created first, so results handed back in creation order would fail the
    // RaycastAll check below.
    StaticBox("Far", {0, 0, 10});
    Rigidbody& near = BodyBox("Near", {0, 0, 5});
    near.isKinematic = true;
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 2}, hit));  // the direction need not be unit length
    EXPECT_EQ(hit.collider.Get(), near.Object().GetComponent<Collider>());
    EXPECT_EQ(hit.rigidbody.Get(), &near);
    // The box is centred at z = 5 and its front face lies at 4.5. The direction passed in has
    // length 2, so a distance counted in multiples of it would come out as 2.25.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    EXPECT_EQ(hit.point, Vector3(0, 0, 4.5f));
    EXPECT_EQ(hit.normal, Vector3::Back());
    // A reach of 4.4 ends 0.1 before the face at 4.5.
    EXPECT_FALSE(physics.Raycast({0, 0, 0}, Vector3::Forward(), 4.4f));

    auto all = physics.RaycastAll({0, 0, 0}, Vector3::Forward());
    EXPECT_EQ(Names(all), (std::vector<std::string>{"Near", "Far"}));
    EXPECT_FALSE(all[1].rigidbody) << "a static collider has no body";
}

TEST_F(Queries, LayerMaskAndTriggerInteractionFilterHits) {
    SceneObject& wall = StaticBox("Wall", {0, 0, 5});
    wall.SetLayer(8);
    // The zone stands in front of the wall on the same ray, so the name of the first hit shows
    // whether triggers were counted.
    SceneObject& zone = StaticBox("Zone", {0, 0, 3});
    zone.GetComponent<BoxCollider>()->isTrigger = true;
    // The layer and the trigger flag were changed after the boxes were made; the sync comes before
    // the first query so that both are in force.
    physics.SyncTransforms();

    // The mask clears bits 8 and 0. Bit 8 is the wall's layer, so the ray misses it although it is
    // well within 100.
    EXPECT_FALSE(physics.Raycast({0, 0, 0}, Vector3::Forward(), 100, LayerMask{~(1u << 8) & ~1u}));
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({0, 0, 0}, Vector3::Forward(), hit, 100, LayerMask::Only(8)));
    EXPECT_EQ(hit.Object(), &wall);

    struct Case {
        bool global;
        QueryTriggerInteraction mode;
        const char* first;
    };
    // UseGlobal follows the global switch, giving Zone when on and Wall when off. Ignore and
    // Collide are each paired with the opposite global value, which proves that the mode given
    // with the query wins.
    for (Case c : {Case{true, QueryTriggerInteraction::UseGlobal, "Zone"},
                   Case{false, QueryTriggerInteraction::UseGlobal, "Wall"},
                   Case{true, QueryTriggerInteraction::Ignore, "Wall"},
                   Case{false, QueryTriggerInteraction::Collide, "Zone"}}) {
        physics.SetQueriesHitTriggers(c.global);
        ASSERT_TRUE(
            physics.Raycast({0, 0, 0}, Vector3::Forward(), hit, 100, LayerMask::Everything(), c.mode));
        EXPECT_EQ(hit.Object()->Name(), c.first)
            << "global " << c.global << ", mode " << static_cast<int>(c.mode);
    }
}

// The sphere has radius 1 and travels 20 along z. The expected names are ordered by how far its
// centre moves before contact, which differs from the order of the objects' z positions in general
// because sideways offsets delay contact.
TEST_F(Queries, SphereSweepReturnsEveryHitIncludingThoseOverlappedAtTheStart) {
    StaticSphere("Start", {0.3f, 0, 0}, 0.5f);   // overlaps the sphere at its origin
    StaticBox("BoxAhead", {0, 0, 3});            // front face at z = 2.5
    StaticSphere("Grazed", {1.4f, 0, 6}, 0.5f);  // 1.4 to the side: within 0.5 + 1.0
    StaticBox("Behind", {0, 0, 9});              // behind a box, still swept
    StaticSphere("Aside", {3, 0, 5}, 0.5f);      // out of reach
    StaticBox("TooFar", {0, 0, 30});
    // The offset of 0.8 against a radius sum of 1.5 gives contact at 12 - sqrt(2.25 - 0.64), about
    // 10.73, which makes it the last hit.
    Rigidbody& body = BodySphere("Body", {-0.8f, 0, 12}, 0.5f);
    body.isKinematic = true;
    physics.SyncTransforms();

    auto hits = physics.SphereCastAll({0, 0, 0}, 1.0f, Vector3::Forward(), 20);
    // The distances are 0, 1.5, about 5.46, 7.5 and about 10.73. Aside is 3 off the path with a
    // radius sum of 1.5, and TooFar would need 28.5 of travel.
    ASSERT_EQ(Names(hits), (std::vector<std::string>{"Start", "BoxAhead", "Grazed", "Behind", "Body"}));
    EXPECT_EQ(hits[0].distance, 0.0f);
    EXPECT_EQ(hits[0].point, Vector3::Zero()) << "an overlap at the start reports the origin";
    // With no contact direction from a sweep, the normal of a start overlap is the reverse of the
    // cast direction.
    EXPECT_EQ(hits[0].normal, Vector3::Back());
    // The distance is the travel of the sphere's centre, 2.5 - 1.0 = 1.5, while the point lies on
    // the box's face at 2.5.
    EXPECT_NEAR(hits[1].distance, 1.5f, 1e-3f);
    EXPECT_NEAR(hits[1].point.z, 2.5f, 1e-3f);
    EXPECT_EQ(hits[1].normal, Vector3::Back());
    EXPECT_NEAR(hits[3].distance, 7.5f, 1e-3f);
    EXPECT_EQ(hits[4].rigidbody.Get(), &body);

    // The closest-hit sweep leaves out what it starts in.
    RaycastHit first;
    ASSERT_TRUE(physics.SphereCast({0, 0, 0}, 1.0f, Vector3::Forward(), first, 20));
    EXPECT_EQ(first.Object()->Name(), "BoxAhead");
    // Reach is respected, and the storage of a kept list is reused.
    physics.SphereCastAll({0, 0, 0}, 1.0f, Vector3::Forward(), hits, 1.4f);
    // BoxAhead needs 1.5 of travel and 1.4 is allowed. The list held five hits before, so one name
    // also shows that old entries are dropped.
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"Start"}));
}

TEST_F(Queries, OverlapSphereFindsTouchingCollidersOfEveryShape) {
    StaticBox("Box", {0, 0, 0}, {2, 2, 2});
    SceneObject& cap = world.CreateObject("Capsule");
    cap.SetPosition({5, 0, 0});
    // Unrotated, the capsule would stand along y. Turned, it covers x from 3.5 to 6.5 and only 0.5
    // to each side, which the probes below depend on.
    cap.SetRotation(Quaternion::Euler(0, 0, 90));  // lying along x
    auto& capsule = cap.AddComponent<CapsuleCollider>();
    capsule.radius = 0.5f;
    capsule.height = 3;
    StaticSphere("Ball", {0, 0, 5}, 1).SetLayer(4);
    SceneObject& mesh = world.CreateObject("Floor");
    mesh.SetPosition({0, -10, 0});
    mesh.AddComponent<MeshCollider>().SetMesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}},
                                              {0, 1, 2, 0, 2, 3});
    physics.SyncTransforms();

    // Each probe is placed to meet one shape at most, so the order in which overlaps are returned
    // does not matter.
    auto names = [&](const Vector3& c, float r, LayerMask m = LayerMask::Everything()) {
        std::vector<std::string> out;
        for (Collider* col : physics.OverlapSphere(c, r, m))
            out.push_back(col->Object().Name());
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names({0.9f, 0.9f, 0.9f}, 0), V{"Box"}) << "radius 0: the point lies inside";
    EXPECT_EQ(names({1.05f, 0, 0}, 0), V{}) << "just outside";
    // The face is at x = 1, a gap of 0.05, which a radius of 0.1 bridges.
    EXPECT_EQ(names({1.05f, 0, 0}, 0.1f), V{"Box"});
    EXPECT_EQ(names({6.4f, 0, 0}, 0), V{"Capsule"}) << "the capsule follows its object's rotation";
    // The probe reaches down to y = 1.1. An upright capsule would extend to 1.5 and be touched;
    // the lying one ends at 0.5.
    EXPECT_EQ(names({5, 1.6f, 0}, 0.5f), V{});
    // The ball's surface is at z = 4, so the gap is 0.5 against a radius of 0.6. The next line
    // repeats the probe with a mask that lacks the ball's layer 4.
    EXPECT_EQ(names({0, 0, 3.5f}, 0.6f), V{"Ball"});
    EXPECT_EQ(names({0, 0, 3.5f}, 0.6f, LayerMask::Only(0)), V{});
    // The mesh is a flat square at y = -10. The probe is 0.1 above it and touches with radius 0.2;
    // at -9.7 the gap is 0.3 and it does not.
    EXPECT_EQ(names({2, -9.9f, 2}, 0.2f), V{"Floor"});
    EXPECT_EQ(names({2, -9.7f, 2}, 0.2f), V{});
}

TEST_F(Queries, SyncTransformsMakesAMoveVisibleAtOnce) {
    SceneObject& door = StaticBox("Door", {0, 0, 5});
    physics.SyncTransforms();
    // Moving the object alone does not move its collider in the simulation: the next ray still
    // meets the old face at 4.5, and after a sync the new one at 49.5.
    door.SetPosition({0, 0, 50});
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({0, 0, 0}, Vector3::Forward(), hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f) << "queries see the simulation as of the last sync";
    physics.SyncTransforms();
    ASSERT_TRUE(physics.Raycast({0, 0, 0}, Vector3::Forward(), hit));
    EXPECT_NEAR(hit.distance, 49.5f, 1e-3f);
}

TEST_F(Queries, HitsNameTheColliderOfABodyWithSeveralShapes) {
    SceneObject& o = world.CreateObject("Dumbbell");
    auto& left = o.AddComponent<SphereCollider>();
    left.center = {-2, 0, 0};
    auto& right = o.AddComponent<BoxCollider>();
    right.center = {2, 0, 0};
    auto& rb = o.AddComponent<Rigidbody>();
    rb.useGravity = false;
    // The step brings the body and its two shapes into the simulation; with gravity off the object
    // stays where the rays expect it.
    Step();
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({2, 5, 0}, Vector3::Down(), hit));
    EXPECT_EQ(hit.collider.Get(), &right);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    ASSERT_TRUE(physics.Raycast({-2, 5, 0}, Vector3::Down(), hit));
    EXPECT_EQ(hit.collider.Get(), &left);
    EXPECT_EQ(hit.rigidbody.Get(), &rb);
    // A sphere of radius 0.5 has volume 0.5236 and the unit box 1, so the centre lies at about x =
    // 0.625, nearer the box.
    EXPECT_NEAR(rb.WorldCenterOfMass().x, (-2 * 0.5236f + 2 * 1.0f) / 1.5236f, 1e-3f)
        << "volume-weighted centre";
}

TEST_F(Queries, BadArgumentsFindNothingAndSaySo) {
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    // The box sits where the downward rays and the overlap would find it, so an empty result comes
    // from the bad argument and not from an empty scene.
    StaticBox("Box", {0, 0, 0});
    physics.SyncTransforms();
    const float nan = std::nanf("");
    EXPECT_FALSE(physics.Raycast({0, 5, 0}, Vector3::Zero()));
    EXPECT_FALSE(physics.Raycast({nan, 5, 0}, Vector3::Down()));
    EXPECT_FALSE(physics.Raycast({0, 5, 0}, Vector3::Down(), -1.0f));
    EXPECT_TRUE(physics.SphereCastAll({0, 5, 0}, -1, Vector3::Down()).empty());
    EXPECT_TRUE(physics.OverlapSphere({0, 0, 0}, nan).empty());
    // Five bad calls, one error each: zero direction, NaN origin, negative reach, negative sweep
    // radius and NaN overlap radius.
    EXPECT_EQ(sink.Count(LogLevel::Error), 5);
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "Raycast needs a direction that is not zero"));
}

}  // namespace
}  // namespace physics_test
