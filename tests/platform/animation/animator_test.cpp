// The animator's state machine: transitions, triggers, exit times, any-state transitions, the
// behaviour call order, normalized time, bone poses, layers, and bad input.

#include <gtest/gtest.h>

#include <stdexcept>

#include "test_support.h"

#if defined(__clang__)
// The expected messages below are long literals split over several lines on purpose.
#pragma clang diagnostic ignored "-Wstring-concatenation"
#endif

using namespace anim_test;

namespace {

using P = AnimatorParameterType;
using M = AnimatorConditionMode;

// The journal is shared by all tests in the process, so the constructor empties it. `guard` takes
// a reference to `log` and must be declared after it: members are destroyed in reverse, and the
// sink has to be still alive when the guard goes.
class AnimatorTest : public ::testing::Test {
protected:
    AnimatorTest() { Journal().clear(); }

    std::shared_ptr<AnimatorController> NewController(const std::string& name = "Test") {
        auto c = std::make_shared<AnimatorController>();
        c->SetName(name);
        return c;
    }
    // Makes a prototype to put on a state. Animators run copies of it, so counters have to be read
    // from what GetBehaviours returns, not from the object handed out here.
    static std::shared_ptr<RecordingBehaviour> Recorder(const std::string& label = "") {
        auto b = std::make_shared<RecordingBehaviour>();
        b->label = label;
        return b;
    }
    // Looks at the current state, which during a cross-fade is the one being left. For a
    // transition with a duration this turns true for the target only when the fade has ended.
    static bool In(const Animator& a, const char* state, int layer = 0) {
        return a.GetCurrentStateInfo(layer).IsName(state);
    }

    World world;
    CapturingLogSink log;
    Log::SinkGuard guard{log};
};

// ---------------------------------------------------------------------------------------------
// Transitions.

struct ConditionCase {
    // `value` is a float for all the parameter types: for a Bool non-zero means true, for a
    // Trigger non-zero means set, and for an Int it is cast.
    P type;
    M mode;
    float threshold;
    float value;
    bool fires;
};

// Greater and Less are strict, so 0.5 against a threshold of 0.5 does not fire. The Float case for
// Equals uses 0.25, which a float holds exactly. The controller is rebuilt for each case because
// the type of P changes with it.
TEST_F(AnimatorTest, ConditionsOnEachKindOfParameter) {
    const ConditionCase cases[] = {
        {P::Bool, M::If, 0, 1, true},
        {P::Bool, M::If, 0, 0, false},
        {P::Bool, M::IfNot, 0, 0, true},
        {P::Bool, M::IfNot, 0, 1, false},
        {P::Trigger, M::If, 0, 1, true},
        {P::Trigger, M::If, 0, 0, false},
        {P::Float, M::Greater, 0.5f, 0.6f, true},
        {P::Float, M::Greater, 0.5f, 0.5f, false},
        {P::Float, M::Less, 0.5f, 0.4f, true},
        {P::Float, M::Less, 0.5f, 0.5f, false},
        {P::Int, M::Greater, 1, 2, true},
        {P::Int, M::Less, 1, 1, false},
        {P::Int, M::Equals, 2, 2, true},
        {P::Int, M::Equals, 2, 3, false},
        {P::Int, M::NotEqual, 2, 3, true},
        {P::Int, M::NotEqual, 2, 2, false},
        {P::Float, M::Equals, 0.25f, 0.25f, true},
    };
    int i = 0;
    for (const ConditionCase& c : cases) {
        auto ctrl = NewController();
        ctrl->AddParameter("P", c.type);
        auto& layer = ctrl->AddLayer("Base");
        layer.AddState("A", SlideClip(0, 1)).AddTransition("B").When(c.mode, "P", c.threshold);
        layer.AddState("B", SlideClip(0, 1));
        Body body(world, "Body" + std::to_string(i++));
        Animator& a = *body.animator;
        a.controller = ctrl;
        switch (c.type) {
            case P::Bool:
                a.SetBool("P", c.value != 0);
                break;
            case P::Float:
                a.SetFloat("P", c.value);
                break;
            case P::Int:
                a.SetInteger("P", static_cast<int>(c.value));
                break;
            case P::Trigger:
                // A trigger has no value to write, so the case that must not fire leaves it
                // untouched.
                if (c.value != 0) a.SetTrigger("P");
                break;
        }
        // The first update enters the default state and tests no transition, even when the
        // condition already holds. The second one takes the transition, and since it was given no
        // duration, B is the current state within that same update.
        a.Update(0.1f);  // enters A
        EXPECT_TRUE(In(a, "A"));
        a.Update(0.1f);
        EXPECT_EQ(In(a, "B"), c.fires) << "case " << i - 1;
    }
    EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0);
}

// Hit lasts 0.5 s and does not loop; its way back is an exit time of 1, the end of the clip. The
// any-state transition is the one that uses the trigger, and it is not allowed to re-enter Hit,
// which gives the test a stretch in which a set trigger has nowhere to go.
TEST_F(AnimatorTest, TriggersAreConsumedOnceAndWaitUntilUsed) {
    auto ctrl = NewController();
    ctrl->AddParameter("Hit", P::Trigger);
    auto& layer = ctrl->AddLayer("Base");
    layer.AddState("Idle", SlideClip(0, 1));
    auto& hit = layer.AddState("Hit", SlideClip(0, 1, 0.5f, false));
    hit.AddBehaviour(Recorder());
    hit.AddTransition("Idle").exitTime = 1;
    layer.AddAnyStateTransition("Hit").When(M::If, "Hit");
    Body body(world);
    Animator& a = *body.animator;
    a.controller = ctrl;
    a.Update(0);
    a.SetTrigger("Hit");
    a.Update(0.1f);
    EXPECT_TRUE(In(a, "Hit"));
    EXPECT_FALSE(a.GetTrigger("Hit")) << "consumed by the transition";
    a.Update(0.1f);
    EXPECT_TRUE(In(a, "Hit"));

    // Set again while no transition can use it (the any-state one does not go to itself): it waits.
    a.SetTrigger("Hit");
    a.Update(0.1f);
    EXPECT_TRUE(a.GetTrigger("Hit"));
    // Time in Hit has run 0.1 + 0.1 + 0.3 = 0.5 s, which is normalized time 1. One update takes
    // one transition, so the trigger that is still set does not send the animator straight on from
    // Idle; that happens in the next update.
    a.Update(0.3f);  // Hit reaches its end: back to Idle by exit time
    EXPECT_TRUE(In(a, "Idle"));
    EXPECT_TRUE(a.GetTrigger("Hit"));
    a.Update(0.1f);
    EXPECT_TRUE(In(a, "Hit")) << "the waiting trigger fires once a transition can use it";
    EXPECT_FALSE(a.GetTrigger("Hit"));
    EXPECT_EQ(a.GetBehaviours<RecordingBehaviour>()[0]->enters, 2);

    a.Update(0.5f);  // back to Idle
    a.SetTrigger("Hit");
    a.ResetTrigger("Hit");
    a.Update(0.1f);
    EXPECT_TRUE(In(a, "Idle")) << "a reset trigger fires nothing";
}

// Exit times are in normalized time, and because these clips last 1 s the numbers equal seconds.
// Attack has no condition, so the exit time alone lets it go: 0.85 stays, 0.95 leaves.
TEST_F(AnimatorTest, ExitTimes) {
    auto ctrl = NewController();
    ctrl->AddParameter("Stop", P::Bool);
    auto& layer = ctrl->AddLayer("Base");
    layer.AddState("Attack", SlideClip(0, 1, 1, false)).AddTransition("Idle").exitTime = 0.9f;
    layer.AddState("Idle", SlideClip(0, 1));
    auto& walk = layer.AddState("Walk", SlideClip(0, 1, 1, true));
    auto& stop = walk.AddTransition("Idle");
    stop.exitTime = 0.5f;
    stop.When(M::If, "Stop");
    layer.AddState("Long", SlideClip(0, 1, 1, true)).AddTransition("Idle").exitTime = 2;

    Body body(world);
    Animator& a = *body.animator;
    a.controller = ctrl;
    a.Update(0);
    a.Update(0.85f);
    EXPECT_TRUE(In(a, "Attack")) << "0.85 < 0.9";
    a.Update(0.1f);
    EXPECT_TRUE(In(a, "Idle")) << "a state that does not loop leaves once past its exit time";

    // A looping state with exit time 0.5 may leave only as its time passes 0.5, 1.5, ...
    a.Play("Walk");
    // Play takes effect at the next update, so an update of zero seconds enters the state first.
    // Without it the following step would be spent on entering and the times noted below would be
    // off.
    a.Update(0);
    a.Update(0.7f);  // passes 0.5 while Stop is clear
    a.SetBool("Stop", true);
    a.Update(0.2f);  // 0.9
    EXPECT_TRUE(In(a, "Walk"));
    a.Update(0.5f);  // 1.4
    EXPECT_TRUE(In(a, "Walk"));
    // Passing the exit point and the condition must come together in one update. Stop was set at
    // 0.7, after 0.5 had gone by, so neither 0.9 nor 1.4 lets the state go; the step from 1.4 to
    // 1.6 crosses 1.5 while Stop is set.
    a.Update(0.2f);  // 1.6: passed 1.5
    EXPECT_TRUE(In(a, "Idle"));

    // Exit time 2 on a looping state: after two whole loops.
    a.Play("Long");
    a.Update(0);
    a.Update(1.9f);
    EXPECT_TRUE(In(a, "Long"));
    a.Update(0.2f);
    EXPECT_TRUE(In(a, "Idle"));
}

TEST_F(AnimatorTest, AnyStateTransitions) {
    auto ctrl = NewController();
    // IsAlive starts at 1, since Dead is entered whenever it is false. With a default of 0 the
    // any-state transition would pull the animator into Dead before the rest of the test could
    // run.
    ctrl->AddParameter("IsAlive", P::Bool, 1).AddParameter("Go", P::Bool).AddParameter("Hit", P::Trigger);
    auto& layer = ctrl->AddLayer("Base");
    layer.AddState("A", SlideClip(0, 1)).AddTransition("B").When(M::If, "Go");
    layer.AddState("B", SlideClip(0, 1));
    layer.AddState("C", SlideClip(0, 1));
    layer.AddState("Dead", SlideClip(0, 1)).AddBehaviour(Recorder());
    layer.AddState("Hurt", SlideClip(0, 1)).AddBehaviour(Recorder());
    layer.AddAnyStateTransition("Dead").When(M::IfNot, "IsAlive");
    layer.AddAnyStateTransition("C").When(M::If, "Go");
    auto& hurt = layer.AddAnyStateTransition("Hurt");
    hurt.When(M::If, "Hit");
    hurt.canTransitionToSelf = true;

    Body body(world);
    Animator& a = *body.animator;
    a.controller = ctrl;
    a.Update(0);
    a.SetBool("Go", true);
    a.Update(0.1f);
    EXPECT_TRUE(In(a, "C")) << "any-state transitions are tested before the state's own";
    // Go has to be cleared before the hit. Left true, the any-state transition to C would take the
    // animator out of Hurt again, as it applies in other states than C itself.
    a.SetBool("Go", false);

    a.SetTrigger("Hit");
    a.Update(0.1f);
    EXPECT_TRUE(In(a, "Hurt"));
    Journal().clear();
    a.SetTrigger("Hit");
    a.Update(0.1f);
    // A state that transitions to itself gets the full set of calls, with enter before exit as in
    // other transitions of zero duration. A behaviour that sets something up in enter and undoes
    // it in exit ends up undone here.
    EXPECT_EQ(JournalText(), "Hurt.update Hurt.enter Hurt.exit") << "to itself when allowed";

    a.SetBool("IsAlive", false);
    // The condition for Dead stays true through all five updates. One enter shows that an
    // any-state transition skips its own target unless canTransitionToSelf is set. Index 0 is the
    // recorder on Dead, whose state was added before Hurt.
    for (int i = 0; i < 5; ++i)
        a.Update(0.1f);
    EXPECT_TRUE(In(a, "Dead"));
    EXPECT_EQ(a.GetBehaviours<RecordingBehaviour>()[0]->enters, 1)
        << "not re-entered while its condition holds";
}

// ---------------------------------------------------------------------------------------------
// Behaviours.

TEST_F(AnimatorTest, BehaviourCallOrderThroughCrossFadesAndJumps) {
    // The fade lasts 0.25 s and a step is 0.125 s, both exact in binary, so it ends on a step
    // boundary. It starts in one step, is half way after the next and is over after the one
    // following that.
    auto ctrl = NewController();
    ctrl->AddParameter("Go", P::Bool);
    auto& layer = ctrl->AddLayer("Base");
    auto& stateA = layer.AddState("A", SlideClip(0, 1));
    stateA.AddBehaviour(Recorder());
    stateA.AddTransition("B", 0.25f).When(M::If, "Go");
    auto& stateB = layer.AddState("B", SlideClip(0, 1));
    stateB.AddBehaviour(Recorder());
    stateB.AddTransition("A", 0).When(M::IfNot, "Go");

    Body body(world);
    Animator& a = *body.animator;
    a.controller = ctrl;
    // Empties the journal before updating, so each expectation lists the calls of a single update.
    auto step = [&] {
        Journal().clear();
        a.Update(0.125f);
        return JournalText();
    };
    EXPECT_EQ(step(), "A.enter") << "the first update enters the default state";
    EXPECT_EQ(step(), "A.update");
    a.SetBool("Go", true);
    EXPECT_EQ(step(), "A.update B.enter") << "the next state is entered when the cross-fade starts";
    EXPECT_TRUE(a.IsInTransition(0));
    EXPECT_TRUE(In(a, "A")) << "during a cross-fade the current state is the one being left";
    EXPECT_TRUE(a.GetNextStateInfo(0).IsName("B"));
    EXPECT_EQ(step(), "A.update B.update");
    EXPECT_EQ(step(), "A.exit B.update") << "the previous state exits when the cross-fade ends";
    EXPECT_FALSE(a.IsInTransition(0));
    EXPECT_TRUE(In(a, "B"));
    EXPECT_EQ(a.GetNextStateInfo(0).nameHash, 0);
    EXPECT_EQ(step(), "B.update");

    a.SetBool("Go", false);
    EXPECT_EQ(step(), "B.update A.enter B.exit") << "zero duration: enter, then exit, in one update";

    a.Play("B");
    EXPECT_TRUE(In(a, "A")) << "Play acts at the next update";
    // A jump made by Play gives the state being left no update in that step, just its exit after
    // the new state's enter. Go is still false here, so the step after it takes B's own transition
    // straight back to A.
    EXPECT_EQ(step(), "B.enter A.exit");
    EXPECT_EQ(step(), "B.update A.enter B.exit");
}

// Both layers enter their default states in the first update and run in the second, one after the
// other within each update. The weight of 0.5 affects the pose, not the callbacks. A state can
// also be asked for with its layer's name in front, as in "Upper.Aim".
TEST_F(AnimatorTest, LayersRunTheirOwnMachines) {
    auto ctrl = NewController();
    auto& base = ctrl->AddLayer("Base");
    base.AddState("Run", SlideClip(0, 1)).AddBehaviour(Recorder());
    auto& upper = ctrl->AddLayer("Upper", 0.5f);
    upper.AddState("Aim", SlideClip(0, 1)).AddBehaviour(Recorder());
    Body body(world);
    Animator& a = *body.animator;
    a.controller = ctrl;
    a.Update(0.1f);
    a.Update(0.1f);
    EXPECT_EQ(JournalText(), "Run.enter Aim.enter@1 Run.update Aim.update@1")
        << "layer order, with the layer index";
    EXPECT_EQ(a.LayerCount(), 2);
    EXPECT_EQ(a.GetLayerIndex("Upper"), 1);
    EXPECT_EQ(a.GetLayerWeight(1), 0.5f);
    EXPECT_TRUE(a.GetCurrentStateInfo(1).IsName("Upper.Aim"));
}

TEST_F(AnimatorTest, EachBodyHasItsOwnBehaviourInstances) {
    auto ctrl = NewController();
    auto proto = Recorder("walk");
    ctrl->AddLayer("Base").AddState("Walk", SlideClip(0, 1)).AddBehaviour(proto);
    Body one(world, "One"), two(world, "Two");
    one.animator->controller = two.animator->controller = ctrl;
    // The first of the four updates enters the state and the other three update it, so the count
    // is 3. The second body has only entered, so its count is 0; an instance shared between bodies
    // would show numbers from both.
    for (int i = 0; i < 4; ++i)
        one.animator->Update(0.1f);
    two.animator->Update(0.1f);
    auto b1 = one.animator->GetBehaviours<RecordingBehaviour>();
    auto b2 = two.animator->GetBehaviours<RecordingBehaviour>();
    ASSERT_EQ(b1.size(), 1u);
    ASSERT_EQ(b2.size(), 1u);
    EXPECT_NE(b1[0], b2[0]);
    EXPECT_NE(b1[0], proto);
    EXPECT_EQ(b1[0]->label, "walk") << "authored fields are copied";
    EXPECT_EQ(b1[0]->updates, 3);
    EXPECT_EQ(b2[0]->updates, 0);
    EXPECT_EQ(proto->enters, 0) << "the prototype itself is never called";
}

class ThrowingBehaviour : public StateBehaviour {
public:
    void OnStateEnter(Animator&, const AnimatorStateInfo&, int) override { throw std::runtime_error("boom"); }
};
// Registration lets the animator copy the prototype. This type needs it to get as far as its
// throwing OnStateEnter; the next one goes without and so fails earlier, at the copy.
IRONPAW_REFLECT(ThrowingBehaviour, "test.anim.ThrowingBehaviour").Base<StateBehaviour>();

class UnregisteredBehaviour : public StateBehaviour {};

// The recorder comes last, behind both failing behaviours, so its enter proves that neither
// stopped the loop. The first update enters at time 0 even though 0.5 s are passed in, hence a
// pelvis at 0; the second moves it to 0.5.
TEST_F(AnimatorTest, FailingBehavioursAreContained) {
    auto ctrl = NewController();
    auto& s = ctrl->AddLayer("Base").AddState("S", SlideClip(0, 1));
    s.AddBehaviour(std::make_shared<ThrowingBehaviour>());
    s.AddBehaviour(std::make_shared<UnregisteredBehaviour>());
    s.AddBehaviour(Recorder());
    Body body(world);
    body.animator->controller = ctrl;
    body.animator->Update(0.5f);
    EXPECT_TRUE(log.HasContaining(LogLevel::Error, "threw: boom"));
    EXPECT_TRUE(log.HasContaining(LogLevel::Error, "cannot be copied"));
    EXPECT_EQ(JournalText(), "S.enter") << "later behaviours still run";
    EXPECT_NEAR(body.pelvis->LocalPosition().x, 0.0f, 1e-6f);
    body.animator->Update(0.5f);
    EXPECT_NEAR(body.pelvis->LocalPosition().x, 0.5f, 1e-6f) << "the animator keeps playing";
}

// ---------------------------------------------------------------------------------------------
// Time and poses.

TEST_F(AnimatorTest, NormalizedTimeCountsLoops) {
    // Animator speed and state speed multiply: 5 s x 0.5 x 2 gives 5 s of clip time, and over a 2
    // s clip that is 2.5. The clip moves the pelvis from 0 to 2, so half way through a loop it
    // stands at 1.
    auto ctrl = NewController();
    auto& layer = ctrl->AddLayer("Base");
    auto& walk = layer.AddState("Walk", SlideClip(0, 2, 2, true));
    walk.speed = 2;
    walk.tag = "Moving";
    auto& once = layer.AddState("Once", SlideClip(0, 1, 1, true));
    once.loop.value = 0;  // the state overrides its clip's loop flag
    Body body(world);
    Animator& a = *body.animator;
    a.controller = ctrl;
    a.speed = 0.5f;
    a.Update(0);
    a.Update(5);  // 5 s x 0.5 x 2 over a 2 s clip
    AnimatorStateInfo info = a.GetCurrentStateInfo(0);
    EXPECT_NEAR(info.normalizedTime, 2.5f, 1e-5f);
    EXPECT_EQ(static_cast<int>(info.normalizedTime), 2) << "whole part: completed loops";
    EXPECT_EQ(info.length, 2.0f);
    EXPECT_TRUE(info.loop);
    EXPECT_TRUE(info.IsName("Walk"));
    EXPECT_TRUE(info.IsName("Base.Walk"));
    EXPECT_FALSE(info.IsName("Once"));
    EXPECT_TRUE(info.IsTag("Moving"));
    EXPECT_EQ(info.nameHash, Animator::StringToHash("Walk"));
    EXPECT_NEAR(body.pelvis->LocalPosition().x, 1.0f, 1e-5f) << "half way through the third loop";

    a.speed = 1;
    a.Play("Once");
    a.Update(0);
    a.Update(3);
    info = a.GetCurrentStateInfo(0);
    EXPECT_FALSE(info.loop);
    EXPECT_NEAR(info.normalizedTime, 3.0f, 1e-5f) << "keeps counting past the end";
    // At a normalized time of exactly 3 a looping state would be back at the start with x at 0.
    // Holding 1 shows that the flag set on the state wins over the looping clip.
    EXPECT_NEAR(body.pelvis->LocalPosition().x, 1.0f, 1e-5f) << "holds the last pose";
}

TEST_F(AnimatorTest, BonePosesFromAClip) {
    // Half way through this clip the pelvis has x 0.5, the spine is turned 45 of 90 degrees, the
    // head has scale 2 between 1 and 3, and its z angle is 30 of 60. The head is listed twice on
    // purpose: channels from both tracks must reach the same bone.
    auto clip = std::make_shared<AnimationClip>();
    clip->SetName("Pose");
    clip->length = 1;
    clip->AddTrack("Pelvis").position.x = AnimationCurve::Linear(0, 0, 1, 1);
    auto& spine = clip->AddTrack("Pelvis/Spine");
    spine.rotation.keys = {{0, Quaternion::Identity()}, {1, Quaternion::Euler(0, 90, 0)}};
    clip->AddTrack("Pelvis/Spine/Head").scale.y = AnimationCurve::Linear(0, 1, 1, 3);
    auto& euler = clip->AddTrack("Pelvis/Spine/Head");  // a second track on the same bone
    euler.eulerRotation.z = AnimationCurve::Linear(0, 0, 1, 60);
    clip->AddTrack("Pelvis/Tail").position.y = AnimationCurve::Constant(0, 1, 5);
    auto ctrl = NewController();
    ctrl->AddLayer("Base").AddState("Pose", clip);

    Body body(world);
    // Set before the first update, because the rest pose is taken when the animator binds. The
    // clip animates the z angle alone, so the 10 degrees about x have to come from that rest pose.
    body.head->SetLocalRotation(Quaternion::Euler(10, 0, 0));
    Animator& a = *body.animator;
    a.controller = ctrl;
    a.Update(0);
    a.Update(0.5f);
    EXPECT_EQ(body.pelvis->LocalPosition(), (Vector3{0.5f, 1, 0})) << "unanimated axes keep the rest pose";
    EXPECT_TRUE(body.spine->LocalRotation() == Quaternion::Euler(0, 45, 0));
    EXPECT_EQ(body.head->LocalScale(), (Vector3{1, 2, 1}));
    EXPECT_TRUE(body.head->LocalRotation() == Quaternion::Euler(10, 0, 30))
        << "euler axes over the rest angles";
    EXPECT_EQ(body.head->LocalPosition(), (Vector3{0, 0.4f, 0}))
        << "a channel no clip animates is left alone";
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    // Bones are looked up by path when the animator binds, so a missing one is reported there and
    // then skipped instead of being searched for in later updates. The other tracks of the clip
    // still play.
    EXPECT_TRUE(
        log.HasContaining(LogLevel::Warning, "bone 'Pelvis/Tail' (animated by clip 'Pose') does not exist"));
    a.Update(0.1f);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1) << "once per bind";

    // A bone added later is found after Rebind.
    world.CreateObject("Tail", body.pelvis);
    a.Rebind();
    // An update of zero seconds still applies the pose, and the constant curve gives 5 at any
    // time.
    a.Update(0);
    EXPECT_EQ(body.pelvis->FindChild("Tail")->LocalPosition().y, 5.0f);
}

// The clips animate different bones so that blending with the rest pose can be told apart from
// blending between clips. The upper layer turns the spine by 90 degrees at weight 0.5, which gives
// 45.
TEST_F(AnimatorTest, CrossFadesAndLayersBlend) {
    auto pelvisAt2 = std::make_shared<AnimationClip>();
    pelvisAt2->AddTrack("Pelvis").position.x = AnimationCurve::Constant(0, 1, 2);
    auto headOnly = std::make_shared<AnimationClip>();
    headOnly->AddTrack("Pelvis/Spine/Head").position.x = AnimationCurve::Constant(0, 1, 4);
    auto spineTurn = std::make_shared<AnimationClip>();
    spineTurn->AddTrack("Pelvis/Spine").rotation.keys = {{0, Quaternion::Euler(0, 90, 0)}};

    auto ctrl = NewController();
    ctrl->AddParameter("Go", P::Bool);
    auto& base = ctrl->AddLayer("Base");
    base.AddState("A", pelvisAt2).AddTransition("B", 1).When(M::If, "Go");
    base.AddState("B", headOnly);
    ctrl->AddLayer("Upper", 0.5f).AddState("Aim", spineTurn);

    Body body(world);
    Animator& a = *body.animator;
    a.controller = ctrl;
    a.Update(0);
    EXPECT_EQ(body.pelvis->LocalPosition().x, 2.0f);
    EXPECT_TRUE(body.spine->LocalRotation() == Quaternion::Euler(0, 45, 0)) << "half-weight override layer";
    a.SetBool("Go", true);
    a.Update(0);  // the cross-fade starts
    a.Update(0.5f);
    // Each channel is blended by the share of the clips that animate it; the rest is the rest pose.
    EXPECT_NEAR(body.pelvis->LocalPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(body.head->LocalPosition().x, 2.0f, 1e-5f);
    a.Update(0.5f);
    EXPECT_EQ(body.pelvis->LocalPosition().x, 0.0f);
    EXPECT_EQ(body.head->LocalPosition().x, 4.0f);

    a.SetLayerWeight(1, 0);
    // The base layer has nothing beneath it to blend with, so a weight of 0.25 is stored and read
    // back but has no effect on the pose. For other layers the stored value is kept as given and
    // limited when applied: 7 reads back as 7 and works as 1.
    a.SetLayerWeight(0, 0.25f);
    a.Update(0);
    EXPECT_TRUE(body.spine->LocalRotation() == Quaternion::Identity());
    EXPECT_EQ(body.head->LocalPosition().x, 4.0f) << "the first layer always plays fully";
    EXPECT_EQ(a.GetLayerWeight(0), 0.25f) << "weights read back as set";
    a.SetLayerWeight(1, 7);
    a.Update(0);
    EXPECT_EQ(a.GetLayerWeight(1), 7.0f);
    EXPECT_TRUE(body.spine->LocalRotation() == Quaternion::Euler(0, 90, 0)) << "applied clamped to 1";
}

// ---------------------------------------------------------------------------------------------
// Bad input.

TEST_F(AnimatorTest, MisusedParametersWarnOnceAndDoNothing) {
    // Parameter calls come before the first update, so they have to work on the controller without
    // waiting for one.
    auto ctrl = NewController("Humanoid");
    ctrl->AddParameter("Move", P::Bool).AddParameter("Speed", P::Float, 2);
    ctrl->AddLayer("Base").AddState("Idle", SlideClip(0, 1));
    Body body(world, "Robot");
    Animator& a = *body.animator;
    a.controller = ctrl;
    a.SetFloat("Move", 1);
    a.SetFloat("Move", 1);
    EXPECT_FALSE(a.GetBool("Move"));
    EXPECT_TRUE(
        log.Has(LogLevel::Warning,
                "Animator on 'Robot': parameter 'Move' is a Bool, not a Float; the call does nothing"));
    a.SetBool("Jmp", true);
    EXPECT_FALSE(a.GetBool("Jmp"));
    EXPECT_TRUE(log.Has(LogLevel::Warning,
                        "Animator on 'Robot': controller 'Humanoid' has no parameter 'Jmp'; "
                        "calls with that name do nothing"));
    EXPECT_EQ(a.GetFloat("Speed"), 2.0f) << "default value";
    EXPECT_EQ(a.GetInteger("Speed"), 0);
    // The three are Move written as a Float, the unknown Jmp, and Speed read as an Int. Repeating
    // SetFloat adds nothing, and the read of Jmp shares the warning of the write before it.
    EXPECT_EQ(log.Count(LogLevel::Warning), 3) << "once per name and kind of misuse";

    a.Play("Nowhere");
    // Setting and reading the weight of layer 3 share one warning, and asking for its state info
    // returns an empty result without another. With the one for Play the total is five; the body
    // without a controller adds a single one for both of its calls, which makes six.
    a.SetLayerWeight(3, 1);
    EXPECT_EQ(a.GetLayerWeight(3), 0.0f);
    EXPECT_TRUE(log.HasContaining(LogLevel::Warning, "Play('Nowhere'): no such state"));
    EXPECT_TRUE(log.HasContaining(LogLevel::Warning, "there is no layer 3"));
    EXPECT_FALSE(a.GetCurrentStateInfo(3).IsName("Idle"));

    Body bare(world, "Bare");
    bare.animator->SetBool("Move", true);
    bare.animator->SetTrigger("Hit");
    bare.animator->Update(0.1f);
    EXPECT_EQ(log.Count(LogLevel::Warning), 6);
    EXPECT_TRUE(
        log.Has(LogLevel::Warning, "Animator on 'Bare' has no controller; parameter calls do nothing"));
    EXPECT_EQ(bare.animator->GetCurrentStateInfo(0).nameHash, 0);
    EXPECT_EQ(bare.animator->LayerCount(), 0);
}

// An id is the hash of the name and can be worked out without a controller or an animator. Values
// written by id are read back by name and the other way round, so both kinds of call reach the
// same parameter.
TEST_F(AnimatorTest, ParametersByIdAreTheNamedOnes) {
    auto ctrl = NewController("Humanoid");
    ctrl->AddParameter("Move", P::Bool).AddParameter("Speed", P::Float, 2).AddParameter("Mode", P::Int);
    ctrl->AddLayer("Base").AddState("Idle", SlideClip(0, 1));
    Body body(world, "Robot");
    Animator& a = *body.animator;
    a.controller = ctrl;
    const int move = Animator::StringToHash("Move"), speed = Animator::StringToHash("Speed");
    EXPECT_EQ(a.GetFloat(speed), 2.0f) << "default value";
    a.SetBool(move, true);
    a.SetFloat(speed, 5);
    a.SetInteger(Animator::StringToHash("Mode"), 3);
    EXPECT_TRUE(a.GetBool("Move"));
    EXPECT_EQ(a.GetFloat("Speed"), 5.0f);
    EXPECT_EQ(a.GetInteger("Mode"), 3);
    a.SetBool("Move", false);
    EXPECT_FALSE(a.GetBool(move));
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);

    // Misuse by id: nothing changes, one warning per id and kind.
    a.SetBool(speed, true);
    a.SetBool(speed, true);
    EXPECT_EQ(a.GetFloat("Speed"), 5.0f);
    EXPECT_TRUE(
        log.Has(LogLevel::Warning,
                "Animator on 'Robot': parameter 'Speed' is a Float, not a Bool; the call does nothing"));
    // A known parameter is reported by its name even when it was addressed by id. For an unknown
    // id there is no name to look up, so the message carries the number.
    const int missing = Animator::StringToHash("Jmp");
    a.SetBool(missing, true);
    EXPECT_FALSE(a.GetBool(missing));
    EXPECT_TRUE(
        log.Has(LogLevel::Warning, "Animator on 'Robot': controller 'Humanoid' has no parameter with id " +
                                       std::to_string(missing) + "; calls with that id do nothing"));
    EXPECT_EQ(log.Count(LogLevel::Warning), 2);
}

// Each mistake sits in a part of its own, so the count of errors shows that one does not set off
// another. Of the two parameters named Go the first, a Bool, is kept, which is why the condition
// on it causes no extra message.
TEST_F(AnimatorTest, ControllerMistakesAreReportedOnceAndLeftOut) {
    auto ctrl = NewController("Broken");
    ctrl->AddParameter("Speed", P::Float).AddParameter("Go", P::Bool).AddParameter("Go", P::Int);
    auto& layer = ctrl->AddLayer("Base");
    layer.defaultState = "Missing";
    auto& idle = layer.AddState("Idle", SlideClip(0, 1));
    idle.AddTransition("Nowhere").When(M::If, "Go");
    idle.AddTransition("Run").When(M::If, "Sped");
    idle.AddTransition("Run").When(M::If, "Speed");
    idle.AddTransition("Run");
    idle.AddTransition("Run").When(M::Greater, "Speed", 0.5f);  // the one that works
    layer.AddState("Run");
    layer.AddState("Idle");

    Body body(world);
    Animator& a = *body.animator;
    a.controller = ctrl;
    a.Update(0);
    const char* expected[] = {
        "AnimatorController 'Broken': parameter 'Go' is declared twice; the second is left out",
        "AnimatorController 'Broken': layer 'Base': state 'Idle' is declared twice; the second is left out",
        "AnimatorController 'Broken': layer 'Base', state 'Idle', transition to 'Nowhere': no such state; "
        "the "
        "transition is left out",
        "AnimatorController 'Broken': layer 'Base', state 'Idle', transition to 'Run': parameter 'Sped' does "
        "not "
        "exist; the transition is left out",
        "AnimatorController 'Broken': layer 'Base', state 'Idle', transition to 'Run': a condition of this "
        "mode "
        "cannot test Float parameter 'Speed'; the transition is left out",
        "AnimatorController 'Broken': layer 'Base', state 'Idle', transition to 'Run': it has neither "
        "conditions "
        "nor an exit time; the transition is left out",
        "AnimatorController 'Broken': layer 'Base': default state 'Missing' does not exist; the first state "
        "is used",
    };
    for (const char* e : expected)
        EXPECT_TRUE(log.Has(LogLevel::Error, e)) << e;
    // Seven stands for two double declarations, four transitions left out and the missing default
    // state. A state without a clip is a warning, as it still works.
    EXPECT_EQ(log.Count(LogLevel::Error), 7);
    EXPECT_TRUE(
        log.Has(LogLevel::Warning,
                "AnimatorController 'Broken': layer 'Base': state 'Run' has no clip; it holds the pose and "
                "lasts 1 second"));

    // What remains after the mistakes must still play. Idle is the first state and replaces the
    // missing default; Speed above 0.5 then fires the one valid transition. Run starts at time 0
    // in that update, so 0.5 s later its normalized time over the assumed length of 1 s is 0.5.
    EXPECT_TRUE(In(a, "Idle"));
    a.SetFloat("Speed", 1);
    a.Update(0.1f);
    EXPECT_TRUE(In(a, "Run"));
    EXPECT_EQ(a.GetCurrentStateInfo(0).length, 1.0f);
    a.Update(0.5f);
    EXPECT_NEAR(a.GetCurrentStateInfo(0).normalizedTime, 0.5f, 1e-6f);

    // A second animator on the same controller must not repeat the messages, so the result of the
    // check belongs to the controller and not to the animator.
    Body other(world, "Other");
    other.animator->controller = ctrl;
    other.animator->Update(0);
    EXPECT_EQ(log.Count(LogLevel::Error), 7) << "checked once per controller";
}

TEST_F(AnimatorTest, ChangingTheControllerRestarts) {
    auto first = NewController("First");
    first->AddParameter("X", P::Int, 3);
    first->AddLayer("Base").AddState("One", SlideClip(0, 1));
    auto second = NewController("Second");
    second->AddLayer("Base").AddState("Two", SlideClip(5, 6));
    Body body(world);
    Animator& a = *body.animator;
    a.controller = first;
    a.Update(0);
    a.Update(0.5f);
    EXPECT_NEAR(body.pelvis->LocalPosition().x, 0.5f, 1e-6f);
    // Assigning the field is enough: the next update notices the new controller, enters its
    // default state and drops the old parameters. The pelvis gets x from the new clip, and y,
    // which that clip does not animate, from the rest pose.
    a.controller = second;
    a.Update(0);
    EXPECT_TRUE(In(a, "Two"));
    EXPECT_EQ(body.pelvis->LocalPosition(), (Vector3{5, 1, 0})) << "rest pose kept from the first binding";
    EXPECT_FALSE(a.HasParameter("X"));

    // Edits to a controller in code reach running animators after MarkChanged.
    second->layers[0].AddState("Three", SlideClip(7, 7));
    second->layers[0].defaultState = "Three";
    // The layers are edited in place, so the animator still points at the same controller and
    // cannot tell from the pointer that anything changed. MarkChanged makes the next update start
    // over in the new default state instead of staying in Two.
    second->MarkChanged();
    a.Update(0);
    EXPECT_TRUE(In(a, "Three"));
}

// ---------------------------------------------------------------------------------------------
// The animation system.

class DisableOwnAnimator : public StateBehaviour {
public:
    // Disables the animator from inside its own update, while the system is still going through
    // its animators. This is what makes the list change in the middle of a pass.
    void OnStateEnter(Animator& animator, const AnimatorStateInfo&, int) override {
        animator.SetEnabled(false);
    }
};
IRONPAW_REFLECT(DisableOwnAnimator, "test.anim.DisableOwnAnimator").Base<StateBehaviour>();

// The Walk clip covers 10 units in 10 s, so the x of the pelvis equals the seconds played. The
// animator disabled before the first tick is not counted, which leaves three of four.
TEST_F(AnimatorTest, SystemUpdatesActiveAnimatorsEachFrame) {
    auto ctrl = NewController();
    ctrl->AddParameter("Stop", P::Bool);
    auto& layer = ctrl->AddLayer("Base");
    layer.AddState("Walk", SlideClip(0, 10, 10, false)).AddTransition("Halt", 0).When(M::If, "Stop");
    layer.AddState("Halt").AddBehaviour(std::make_shared<DisableOwnAnimator>());

    Body normal(world, "Normal"), physics(world, "Physics"), unscaled(world, "Unscaled"), off(world, "Off");
    for (Body* b : {&normal, &physics, &unscaled, &off})
        b->animator->controller = ctrl;
    physics.animator->updateMode = AnimatorUpdateMode::AnimatePhysics;
    unscaled.animator->updateMode = AnimatorUpdateMode::UnscaledTime;
    off.animator->SetEnabled(false);
    auto& system = world.GetSystem<AnimationSystem>();
    EXPECT_EQ(system.AnimatorCount(), 3u);

    world.Time().fixedDeltaTime = 0.02f;
    world.Tick(0.04f);  // enters the default states; the physics one also takes its second step
    world.Tick(0.04f);
    EXPECT_NEAR(normal.pelvis->LocalPosition().x, 0.04f, 1e-5f);
    // A tick of 0.04 s holds two fixed steps of 0.02 s. The first step of all enters Walk, so
    // after two ticks three steps have moved the pelvis: 0.06. The normal animator spent its whole
    // first tick on entering and stands at 0.04.
    EXPECT_NEAR(physics.pelvis->LocalPosition().x, 0.06f, 1e-5f)
        << "three fixed steps of 0.02 s after entering";
    EXPECT_NEAR(unscaled.pelvis->LocalPosition().x, 0.04f, 1e-5f);
    EXPECT_EQ(off.pelvis->LocalPosition().x, 0.0f) << "a disabled animator does not run";

    world.Time().timeScale = 0;
    world.Tick(0.04f);
    EXPECT_NEAR(normal.pelvis->LocalPosition().x, 0.04f, 1e-5f);
    EXPECT_NEAR(physics.pelvis->LocalPosition().x, 0.06f, 1e-5f);
    EXPECT_NEAR(unscaled.pelvis->LocalPosition().x, 0.08f, 1e-5f) << "real time runs while paused";
    world.Time().timeScale = 1;

    // A behaviour that disables its own animator mid-pass (as a ragdoll does) leaves the others be.
    normal.animator->SetBool("Stop", true);
    unscaled.animator->SetBool("Stop", true);
    // The transition has no duration, so Halt is entered and the animator disabled in this same
    // tick. Two of the three leave the system during the pass, and the third must not be skipped
    // or run twice because of it.
    world.Tick(0.04f);
    EXPECT_EQ(system.AnimatorCount(), 1u);
    EXPECT_FALSE(normal.animator->Enabled());
    EXPECT_FALSE(unscaled.animator->Enabled());
    world.Tick(0.04f);
    // The physics animator went from 0.06 to 0.10 in the tick in which the others dropped out and
    // to 0.14 in this one, two fixed steps each time. A lost step would show here as 0.12.
    EXPECT_NEAR(physics.pelvis->LocalPosition().x, 0.14f, 1e-5f);
    EXPECT_TRUE(normal.animator->GetCurrentStateInfo(0).IsName("Halt")) << "paused where it was";

    off.animator->SetEnabled(true);
    EXPECT_EQ(system.AnimatorCount(), 2u);
    // Destroying the object must take its animator off the system's list as disabling does, or the
    // next tick would reach a component that no longer exists.
    world.DestroyImmediate(*off.root);
    EXPECT_EQ(system.AnimatorCount(), 1u);
}

}  // namespace
