// Joints: each kind holds its bodies within its limits, survives kinematic switches, and lets go
// of destroyed bodies; fast bodies with continuous collision do not pass through thin walls.

#include <cmath>

#include "physics_fixture.h"

namespace physics_test {
namespace {

using Joints = PhysicsTest;

/// Angle in degrees between two directions.
float AngleBetween(const Vector3& a, const Vector3& b) {
    // Both inputs are normalized first, so only direction counts, and the result is unsigned, from
    // 0 to 180.
    const float c = Vector3::Dot(a.Normalized(), b.Normalized());
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN,
    // hence the clamp. The factor turns radians into degrees.
    return std::acos(std::clamp(c, -1.0f, 1.0f)) * 57.29578f;
}

/// A kinematic post at `at` and a 1 m dynamic bar hanging off its side along +x, tied at the
/// post's centre by a joint of type J on the bar.
template <class J>
struct Pendulum {
    // The pointers are borrowed from the world that created the objects; once a test destroys one
    // of them, its pointer must not be followed.
    Rigidbody* post;
    Rigidbody* bar;
    J* joint;
};

// The joint is left with its default axis, limits and spring. Callers set those on the returned
// joint before the first step.
template <class J>
Pendulum<J> MakePendulum(World& world, const Vector3& at) {
    SceneObject& post = world.CreateObject("Post");
    post.SetPosition(at);
    post.AddComponent<SphereCollider>().radius = 0.1f;
    auto& postBody = post.AddComponent<Rigidbody>();
    postBody.isKinematic = true;
    SceneObject& bar = world.CreateObject("Bar");
    // The bar's centre sits 0.6 m out and its half length is 0.5 m, so its near end is 0.1 m from
    // the post's centre, just at the surface of the 0.1 m sphere.
    bar.SetPosition(at + Vector3{0.6f, 0, 0});
    bar.AddComponent<BoxCollider>().size = {1, 0.1f, 0.1f};
    auto& barBody = bar.AddComponent<Rigidbody>();
    auto& joint = bar.AddComponent<J>();
    joint.connectedBody = postBody;
    // The anchor is in the bar's own space: 0.6 m back along x from a centre at +0.6 lands on the
    // post's centre.
    joint.anchor = {-0.6f, 0, 0};
    return {&postBody, &barBody, &joint};
}

/// World position of the joint's anchor on its own body.
template <class J>
Vector3 AnchorOf(const J& j) {
    return j.Object().TransformPoint(j.anchor);
}

// The posts stand 5 m apart and a bar reaches 1.1 m from its post, so the three pendulums cannot
// touch each other.
TEST_F(Joints, EachKindKeepsTheAnchorsTogetherWhileGravityPulls) {
    auto hinge = MakePendulum<HingeJoint>(world, {0, 5, 0});
    hinge.joint->axis = {0, 0, 1};
    auto cone = MakePendulum<CharacterJoint>(world, {5, 5, 0});
    auto fixed = MakePendulum<FixedJoint>(world, {10, 5, 0});
    // The lowest height is tracked over the whole run because a swinging bar may be high again at
    // the last step. With a 0.6 m arm the centre can reach 4.4 at best, so the 4.5 bound below
    // asks for a swing of about 56 degrees.
    float lowest = 5;
    for (int i = 0; i < 100; ++i) {
        Step();
        lowest = std::min(lowest, hinge.bar->Object().Position().y);
    }
    EXPECT_TRUE(hinge.joint->IsSimulated());
    EXPECT_LT((AnchorOf(*hinge.joint) - Vector3{0, 5, 0}).Magnitude(), 0.02f);
    EXPECT_LT((AnchorOf(*cone.joint) - Vector3{5, 5, 0}).Magnitude(), 0.02f);
    EXPECT_LT((AnchorOf(*fixed.joint) - Vector3{10, 5, 0}).Magnitude(), 0.02f);
    // The hinge bar swings about z only; the fixed one does not swing at all.
    EXPECT_LT(lowest, 4.5f) << "it swung down";
    EXPECT_NEAR(hinge.bar->Object().Position().z, 0.0f, 0.01f);
    EXPECT_NEAR(fixed.bar->Object().Position().y, 5.0f, 0.02f);
    EXPECT_LT(AngleBetween(fixed.bar->Object().Rotation() * Vector3{1, 0, 0}, {1, 0, 0}), 2.0f);
}

TEST_F(Joints, LimitsHoldTheSwing) {
    auto hinge = MakePendulum<HingeJoint>(world, {0, 5, 0});
    hinge.joint->axis = {0, 0, 1};
    hinge.joint->useLimits = true;
    // The range is symmetric and the checks use absolute angles, so the test does not depend on
    // which way counts as positive.
    hinge.joint->limits = {-30, 30};
    auto cone = MakePendulum<CharacterJoint>(world, {5, 5, 0});
    cone.joint->limits.swing1 = 25;
    cone.joint->limits.swing2 = 25;
    float hingeMax = 0, coneMax = 0;
    for (int i = 0; i < 150; ++i) {
        Step();
        // The peak is kept rather than the final angle, so a brief overshoot still fails. Only the
        // bar's long axis is compared with its starting direction, which leaves out any twist
        // about that axis.
        hingeMax =
            std::max(hingeMax, AngleBetween(hinge.bar->Object().Rotation() * Vector3{1, 0, 0}, {1, 0, 0}));
        coneMax =
            std::max(coneMax, AngleBetween(cone.bar->Object().Rotation() * Vector3{1, 0, 0}, {1, 0, 0}));
        // Checks the angle the joint itself reports, in addition to the one measured from the
        // transform, with 3 degrees of slack over the limit.
        EXPECT_LE(std::fabs(hinge.joint->Angle()), 33.0f);
    }
    EXPECT_GT(hingeMax, 25.0f) << "gravity takes it to the limit";
    EXPECT_LT(hingeMax, 33.0f);
    EXPECT_GT(coneMax, 20.0f);
    EXPECT_LT(coneMax, 28.0f);
}

TEST_F(Joints, HingeSpringTurnsTheBarToItsTarget) {
    // Without gravity nothing pulls against the spring, so the bar can settle on the target itself
    // and not below it.
    physics.SetGravity({0, 0, 0});
    auto hinge = MakePendulum<HingeJoint>(world, {0, 5, 0});
    hinge.joint->axis = {0, 0, 1};
    hinge.joint->useSpring = true;
    hinge.joint->spring = {20, 2, 40};
    Step(250);
    EXPECT_NEAR(hinge.joint->Angle(), 40.0f, 2.0f);
    // The target changes on a joint that is already running, so the new value must take effect
    // without the joint being set up again: the bar turns back through 60 degrees.
    hinge.joint->spring.targetPosition = -20;
    Step(250);
    EXPECT_NEAR(hinge.joint->Angle(), -20.0f, 2.0f);
    EXPECT_LT((AnchorOf(*hinge.joint) - Vector3{0, 5, 0}).Magnitude(), 0.02f);
}

TEST_F(Joints, SwitchingKinematicAndBackKeepsTheJointAndItsRestPose) {
    auto fixed = MakePendulum<FixedJoint>(world, {0, 5, 0});
    // The post is already kinematic, so from here neither body can be moved by the joint; it must
    // still count as simulated.
    fixed.bar->isKinematic = true;
    Step(10);
    EXPECT_TRUE(fixed.joint->IsSimulated());
    EXPECT_NEAR(fixed.bar->Object().Position().y, 5.0f, 1e-4f);
    fixed.bar->isKinematic = false;  // a ragdoll part let go
    fixed.post->isKinematic = false;
    Step(25);
    EXPECT_TRUE(fixed.joint->IsSimulated());
    // Both fall together, in the pose they were tied in.
    const Vector3 gap = fixed.bar->Object().Position() - fixed.post->Object().Position();
    // 25 steps are 0.5 s, in which a free fall at 9.81 m/s² covers about 1.2 m, enough to bring
    // the post from 5 to below 4.
    EXPECT_LT(fixed.post->Object().Position().y, 4.0f);
    EXPECT_LT((gap - Vector3{0.6f, 0, 0}).Magnitude(), 0.02f);
    // Now only the post is switched, while both bodies are moving, which leaves a kinematic and a
    // dynamic body on the joint.
    fixed.post->isKinematic = true;
    Step(5);
    EXPECT_TRUE(fixed.joint->IsSimulated());
}

TEST_F(Joints, DestroyingEitherBodyRemovesTheConstraint) {
    struct Case {
        const char* what;
        bool destroyPost;  // else the bar's rigid body component
    };
    for (const Case c : {Case{"the connected body's object", true}, Case{"the joint's own body", false}}) {
        SCOPED_TRACE(c.what);
        // Each case gets its own world, so nothing left over from the first destruction can affect
        // the second.
        World w;
        auto p = MakePendulum<HingeJoint>(w, {0, 5, 0});
        w.Tick(kStep);
        // The joint must be running before anything is destroyed, or the later checks that it is
        // not simulated would pass for nothing.
        ASSERT_TRUE(p.joint->IsSimulated());
        // The first branch destroys a whole object, the second only the bar's Rigidbody component.
        // The bar's object and its joint therefore survive in both cases, and p.joint can still be
        // read afterwards.
        if (c.destroyPost)
            w.Destroy(p.post->Object());
        else
            w.Destroy(*p.bar);
        w.Tick(kStep);
        EXPECT_FALSE(p.joint->IsSimulated());
        for (int i = 0; i < 20; ++i)
            w.Tick(kStep);  // stepping on with the joint left behind
        EXPECT_FALSE(p.joint->IsSimulated());
        // In the other case p.bar points to the destroyed component, so the bar's height is read
        // only here.
        if (c.destroyPost) {
            EXPECT_LT(p.bar->Object().Position().y, 4.5f) << "the bar falls free";
        }
    }
}

TEST_F(Joints, ADisabledBodyLetsGoAndTheJointHoldsAgainWhenItReturns) {
    auto fixed = MakePendulum<FixedJoint>(world, {0, 5, 0});
    Step(5);
    fixed.post->Object().SetActive(false);
    // The joint's state is checked after a step, once the simulation has run with the post
    // inactive.
    Step();
    EXPECT_FALSE(fixed.joint->IsSimulated());
    // The bar was free during the last step, so it is put back at its starting place before the
    // post returns; the joint then resumes with the anchor on the post's centre.
    fixed.bar->SetPosition({0.6f, 5, 0});
    fixed.post->Object().SetActive(true);
    Step(20);
    EXPECT_TRUE(fixed.joint->IsSimulated());
    EXPECT_LT((AnchorOf(*fixed.joint) - Vector3{0, 5, 0}).Magnitude(), 0.02f);
}

TEST_F(Joints, AJointWithoutItsBodiesIsReportedOnceAndHoldsNothing) {
    CapturingLogSink sink;
    // Declared after the sink, so it is destroyed first and the sink outlives its use by the log.
    Log::SinkGuard guard(sink);
    // This object has a body but its joint gets no connected body; the one below is the reverse, a
    // connected body but no Rigidbody of its own.
    Rigidbody& bar = BodyBox("Loose", {0, 5, 0});
    auto& joint = bar.Object().AddComponent<HingeJoint>();
    SceneObject& bare = world.CreateObject("NoBody");
    auto& orphan = bare.AddComponent<FixedJoint>();
    orphan.connectedBody = bar;
    // Several steps are taken so that an error repeated on each step would show: two joints
    // reporting three times would give 6 errors, not 2.
    Step(3);
    EXPECT_FALSE(joint.IsSimulated());
    EXPECT_FALSE(orphan.IsSimulated());
    EXPECT_EQ(sink.Count(LogLevel::Error), 2);
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "HingeJoint on 'Loose': a joint needs a connected body"));
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "FixedJoint on 'NoBody': a joint needs a Rigidbody"));
}

TEST_F(Joints, AuthoredJointsLoadAndADanglingConnectedBodyIsALoadError) {
    // The first argument is spliced into the scene text as the value of connectedBody. Load errors
    // are appended to the second, one per line, so an empty string means a clean load.
    auto load = [&](const std::string& connected, std::string& errors) {
        const std::string text =
            "objects:\n"
            "  - name: Pelvis\n"
            "    components:\n"
            "      - type: ironpaw.Rigidbody\n"
            "        id: pelvis\n"
            "  - name: Thigh\n"
            "    components:\n"
            "      - type: ironpaw.Rigidbody\n"
            "      - type: ironpaw.CharacterJoint\n"
            "        connectedBody: " +
            connected +
            "\n"
            "        anchor: [0, 0.4, 0]\n"
            "        axis: [0, 1, 0]\n"
            "        swingAxis: [1, 0, 0]\n"
            "        limits: {twist: 15, swing1: 60, swing2: 20}\n";
        auto parsed = ParseDataText(text);
        EXPECT_TRUE(parsed.Ok()) << (parsed.Ok() ? "" : parsed.GetError().message);
        // A plain return is used because the ASSERT macros cannot leave a function that returns a
        // value.
        if (!parsed.Ok()) return StagedObjects{};
        auto build = world.Assets().BeginSceneBuild("scenes/ragdoll.scene", std::move(parsed).Get());
        StagedObjects staged;
        std::vector<LoadError> found;
        // The build advances over repeated calls, adding to the same staged objects and error
        // list, until it returns true.
        while (!world.Assets().ContinueSceneBuild(*build, 0, staged, found)) {
        }
        for (auto& e : found)
            errors += e.ToString() + "\n";
        return staged;
    };
    std::string errors;
    StagedObjects good = load("{ref: pelvis}", errors);
    ASSERT_EQ(errors, "");
    // Stops the test before the roots are indexed below; they are expected in file order, Pelvis
    // and then Thigh.
    ASSERT_EQ(good.roots.size(), 2u);
    auto* joint = good.roots[1]->GetComponent<CharacterJoint>();
    ASSERT_NE(joint, nullptr);
    // The reference goes by the component's id, not by the object's name, and must resolve to that
    // very component.
    EXPECT_EQ(joint->connectedBody.Get(), good.roots[0]->GetComponent<Rigidbody>());
    EXPECT_EQ(joint->limits.swing1, 60.0f);
    EXPECT_EQ(joint->swingAxis, Vector3(1, 0, 0));

    std::string bad;
    // No component has this id. The staged objects are ignored; what matters is that the error
    // names both the scene file and the field.
    load("{ref: pelvis2}", bad);
    EXPECT_NE(bad.find("scenes/ragdoll.scene"), std::string::npos) << bad;
    EXPECT_NE(bad.find("connectedBody"), std::string::npos) << bad;
}

TEST_F(Joints, NestedBonesFallTogetherAndEachTransformIsItsBodysPose) {
    // A ragdoll limb: bones nested as in a body, under a holder object that is scaled in one case
    // (the bones' poses are written back parents first either way).
    for (float holderScale : {1.0f, 2.0f}) {
        SCOPED_TRACE(holderScale);
        World w;
        SceneObject& floor = w.CreateObject("Floor");
        floor.SetPosition({0, -0.5f, 0});
        floor.AddComponent<BoxCollider>().size = {40, 1, 40};
        SceneObject& holder = w.CreateObject("Holder");
        holder.SetLocalScale({holderScale, holderScale, holderScale});
        std::vector<Rigidbody*> bones;
        SceneObject* parent = &holder;
        for (int i = 0; i < 4; ++i) {
            SceneObject& bone = w.CreateObject("Bone" + std::to_string(i));
            bone.SetParent(parent, false);
            // Set after parenting and in world space, so the bones start 0.5 m apart at height 2
            // whatever the holder's scale.
            bone.SetPositionAndRotation({0.5f * static_cast<float>(i), 2.0f, 0}, Quaternion::Euler(0, 0, 10));
            // Collider size and anchor are local values that the holder's scale multiplies.
            // Dividing by it keeps the limb the same in the world: at scale 2 a local length of
            // 0.2 is again 0.4 m.
            bone.AddComponent<BoxCollider>().size = Vector3{0.4f, 0.1f, 0.1f} / holderScale;
            bones.push_back(&bone.AddComponent<Rigidbody>());
            if (i > 0) {
                auto& j = bone.AddComponent<CharacterJoint>();
                j.connectedBody = *bones[static_cast<size_t>(i - 1)];
                j.anchor = Vector3{-0.25f, 0, 0} / holderScale;
            }
            parent = &bone;
        }
        for (int i = 0; i < 100; ++i)
            w.Tick(kStep);
        for (size_t i = 0; i < bones.size(); ++i) {
            const SceneObject& o = bones[i]->Object();
            EXPECT_LT(o.Position().y, 1.0f) << "bone " << i << " fell";
            // Were a child written before its parent, moving the parent would then carry the child
            // off its body's pose, and the gap would show here.
            EXPECT_LT((o.Position() - bones[i]->Position()).Magnitude(), 1e-3f) << "bone " << i;
            EXPECT_LT(Quaternion::Angle(o.Rotation(), bones[i]->Rotation()), 0.1f) << "bone " << i;
            if (i > 0) {
                const auto* j = o.GetComponent<CharacterJoint>();
                const Vector3 mine = o.TransformPoint(j->anchor);
                // The test never sets connectedAnchor, so this reads the joint's own value, taken
                // as a point in the previous bone's space.
                const Vector3 theirs = bones[i - 1]->Object().TransformPoint(j->connectedAnchor);
                EXPECT_LT((mine - theirs).Magnitude(), 0.03f) << "joint " << i << " holds";
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------

TEST_F(Joints, ContinuousProjectilesNeverPassThroughAThinWall) {
    // Keeps the shots level, so they all meet the wall, which spans 2 m either side of the origin
    // in y and z.
    physics.SetGravity({0, 0, 0});
    StaticBox("Wall", {5, 0, 0}, {0.1f, 4, 4});
    // Starting points spread over one step's travel (0.8 m), so every phase against the wall is met.
    std::vector<Rigidbody*> continuous, discrete;
    for (int i = 0; i < 8; ++i) {
        // At 40 m/s a 0.02 s step covers 0.8 m, and the starts run from 0 to 0.7 m in steps of
        // 0.1.
        const float x = 0.1f * static_cast<float>(i);
        for (bool ccd : {true, false}) {
            Rigidbody& ball =
                BodySphere(ccd ? "Fast" : "Plain", {x, ccd ? -1.0f : 1.0f, 0.3f * i - 1}, 0.05f);
            ball.collisionDetection =
                ccd ? CollisionDetectionMode::Continuous : CollisionDetectionMode::Discrete;
            ball.SetVelocity({40, 0, 0});
            (ccd ? continuous : discrete).push_back(&ball);
        }
    }
    // Half a second is 20 m of unhindered flight, so a shot still short of x = 5 must have been
    // stopped.
    Step(25);
    // The discrete shots are the control, showing that the setup can miss the wall. One starting
    // at x = 0 is at 4.8 after six steps and 5.6 after seven, while touching the wall needs a
    // centre between 4.9 and 5.1.
    int through = 0;
    for (Rigidbody* b : discrete)
        through += b->Object().Position().x > 5 ? 1 : 0;
    EXPECT_GT(through, 0) << "without it some shots pass (the wall is thinner than a step's travel)";
    for (Rigidbody* b : continuous)
        EXPECT_LT(b->Object().Position().x, 5.0f) << "a continuous shot passed through";
}

}  // namespace
}  // namespace physics_test
