// Root motion: moved to the body when applied, shown on the root bone when not, and handed to a
// receiver component when one is present.

#include <gtest/gtest.h>

#include "test_support.h"

using namespace anim_test;

namespace {

// Walks forward 2 m per 1 s loop; optionally turns 90 degrees per loop.
std::shared_ptr<AnimatorController> Walker(bool turn, const std::string& rootBone = "") {
    auto clip = std::make_shared<AnimationClip>();
    clip->SetName("Walk");
    clip->length = 1;
    clip->loop = true;
    clip->rootBone = rootBone;
    // Only one of the two root curves is filled, so a turning walker stays on the spot and each
    // test sees a single kind of motion.
    if (turn) {
        clip->rootRotation.y = AnimationCurve::Linear(0, 0, 1, 90);
    } else {
        clip->rootPosition.z = AnimationCurve::Linear(0, 0, 1, 2);
    }
    // An ordinary bone track, used to check that normal playback continues beside root motion.
    clip->AddTrack("Pelvis/Spine").position.x = AnimationCurve::Linear(0, 0, 1, 1);
    auto ctrl = std::make_shared<AnimatorController>();
    ctrl->AddLayer("Base").AddState("Walk", clip);
    return ctrl;
}

class RootMotionTest : public ::testing::Test {
protected:
    World world;
};

TEST_F(RootMotionTest, AppliedRootMotionMovesTheBodyAcrossLoops) {
    Body body(world);
    body.root->SetPosition({10, 0, 0});
    body.root->SetRotation(Quaternion::Euler(0, 90, 0));  // facing +x
    Animator& a = *body.animator;
    a.controller = Walker(false, "Pelvis");
    a.applyRootMotion = true;
    // Starts the controller with no time passed, so the next step is measured from clip time 0.
    a.Update(0);
    a.Update(0.5f);
    // Half a second at 2 m/s is 1 m along the clip's z, which the body's 90 degree turn maps to
    // world +x: 10 + 1 = 11. DeltaPosition is in world axes too.
    EXPECT_EQ(body.root->Position(), (Vector3{11, 0, 0})) << "forward in the body's own axes";
    EXPECT_EQ(a.DeltaPosition(), (Vector3{1, 0, 0}));
    a.Update(0.75f);  // 1.25 s in: across the loop boundary, no jump back
    // The step runs from 0.5 to 1.25 s: 1 m to the loop's end plus 0.5 m after it, 1.5 m in all.
    // Subtracting the raw curve samples would give 0.5 - 1 = -0.5 and pull the body back.
    EXPECT_NEAR(body.root->Position().x, 12.5f, 1e-4f);
    EXPECT_EQ(body.pelvis->LocalPosition(), (Vector3{0, 1, 0})) << "the root bone stays where it is";
    EXPECT_NEAR(body.spine->LocalPosition().x, 0.25f, 1e-5f) << "other tracks play as usual";
}

TEST_F(RootMotionTest, RootRotationTurnsTheBody) {
    Body body(world);
    Animator& a = *body.animator;
    a.controller = Walker(true);
    a.applyRootMotion = true;
    a.Update(0);
    a.Update(0.5f);
    EXPECT_TRUE(body.root->Rotation() == Quaternion::Euler(0, 45, 0));
    EXPECT_TRUE(a.DeltaRotation() == Quaternion::Euler(0, 45, 0));
    a.Update(1.0f);
    // This step starts and ends at clip time 0.5, so comparing the two samples would show no turn.
    // The motion must be summed through the loop's end: 45 + 45 degrees, on top of the earlier 45.
    EXPECT_TRUE(body.root->Rotation() == Quaternion::Euler(0, 135, 0))
        << "a whole loop turns by the whole curve";
}

TEST_F(RootMotionTest, WithoutApplyingItPlaysOnTheRootBone) {
    Body body(world);
    Animator& a = *body.animator;
    a.controller = Walker(false, "Pelvis");
    a.Update(0);
    a.Update(0.5f);
    EXPECT_EQ(body.root->Position(), Vector3::Zero());
    // The root curve's 1 m along z is added to the pelvis's own position of (0, 1, 0).
    EXPECT_EQ(body.pelvis->LocalPosition(), (Vector3{0, 1, 1}));
    EXPECT_EQ(a.DeltaPosition(), (Vector3{0, 0, 1})) << "still reported";

    Body plain(world, "Plain");
    plain.animator->controller = Walker(false);  // no root bone: the motion is not shown at all
    plain.animator->Update(0);
    plain.animator->Update(0.5f);
    EXPECT_EQ(plain.pelvis->LocalPosition(), (Vector3{0, 1, 0}));
    EXPECT_EQ(plain.root->Position(), Vector3::Zero());
}

// Stands in for a game's own mover: it adds up the reported motion and never touches the
// transform, so any movement of the body would have to come from the Animator.
class MoveRecorder : public Component, public RootMotionReceiver {
public:
    Vector3 total;
    int calls = 0;
    void OnAnimatorMove(Animator& animator) override {
        ++calls;
        total += animator.DeltaPosition();
    }
};

TEST_F(RootMotionTest, AReceiverTakesTheMotionInsteadOfTheTransform) {
    Body body(world);
    auto& receiver = body.root->AddComponent<MoveRecorder>();
    Animator& a = *body.animator;
    a.controller = Walker(false);
    a.applyRootMotion = true;
    a.Update(0);
    a.Update(0.25f);
    a.Update(0.25f);
    // The zero-length Update counts as well: the receiver is called once per Update, even when
    // there is no motion to report.
    EXPECT_EQ(receiver.calls, 3);
    // Two steps of 0.25 s at 2 m/s make 0.5 m each.
    EXPECT_EQ(receiver.total, (Vector3{0, 0, 1}));
    EXPECT_EQ(body.root->Position(), Vector3::Zero());
    a.applyRootMotion = false;
    a.Update(0.25f);
    EXPECT_EQ(receiver.calls, 3) << "only while root motion is applied";
}

TEST_F(RootMotionTest, CrossFadeBlendsRootMotion) {
    auto slow = std::make_shared<AnimationClip>();
    slow->length = 1;
    slow->loop = true;
    slow->rootPosition.z = AnimationCurve::Linear(0, 0, 1, 1);
    auto fast = std::make_shared<AnimationClip>();
    fast->length = 1;
    fast->loop = true;
    fast->rootPosition.z = AnimationCurve::Linear(0, 0, 1, 3);
    auto ctrl = std::make_shared<AnimatorController>();
    ctrl->AddParameter("Run", AnimatorParameterType::Bool);
    auto& layer = ctrl->AddLayer("Base");
    // The transition names its target before that state is added on the next line, so the name
    // cannot be resolved at this point. "Run" is both a state and a parameter: AddTransition takes
    // the state, When the parameter.
    layer.AddState("Walk", slow).AddTransition("Run", 10).When(AnimatorConditionMode::If, "Run");
    layer.AddState("Run", fast);
    Body body(world);
    Animator& a = *body.animator;
    a.controller = ctrl;
    a.applyRootMotion = true;
    a.Update(0);
    a.SetBool("Run", true);
    // Starts the 10 s fade without using up any of it, so the 5 s step below ends exactly half
    // way.
    a.Update(0);
    a.Update(5);  // half way through the cross-fade: between 1 and 3 m/s
    // Over 5 s the clips travel 5 m and 15 m, whole loops included, and equal weights give 10 m.
    // The weight at the end of the step applies to the whole step; averaging the fade over it
    // would give 7.5 m.
    EXPECT_NEAR(a.DeltaPosition().z, 10.0f, 1e-3f);
}

}  // namespace
