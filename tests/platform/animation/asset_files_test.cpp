// Clips and controllers authored as files: the documented forms load and play; mistakes are load
// errors that name their line.

#include <gtest/gtest.h>

#include "test_support.h"

using namespace anim_test;

namespace {

// Loads controller and clip fixtures through a World's asset store and checks the result from both
// sides. The good controller is inspected as data, then attached to a Body's Animator and stepped
// with Update, so parsed values are also seen as poses and journal entries. The bad files must
// yield a null result plus a list of errors, which Joined flattens into one text to search. The
// journal lives outside the fixture, so the constructor clears it before each test.
class AssetFilesTest : public ::testing::Test {
protected:
    AssetFilesTest() {
        Journal().clear();
        world.Assets().SetRoot(IRONPAW_TEST_FIXTURES);
    }
    static std::string Joined(const std::vector<LoadError>& errors) {
        std::string out;
        for (const auto& e : errors)
            out += e.ToString() + "\n";
        return out;
    }
    World world;
};

TEST_F(AssetFilesTest, AuthoredControllerPlays) {
    std::vector<LoadError> errors;
    auto ctrl = world.Assets().Load<AnimatorController>("humanoid.asset", &errors);
    ASSERT_TRUE(ctrl) << Joined(errors);
    ASSERT_EQ(ctrl->layers.size(), 1u);
    ASSERT_EQ(ctrl->layers[0].states.size(), 3u);
    EXPECT_EQ(ctrl->layers[0].states[0].clip->Name(), "Walk");
    EXPECT_EQ(ctrl->layers[0].states[0].behaviours.prototypes.size(), 1u);
    // Compares the clip handles, not their contents: two states naming the same clip must get one
    // object.
    EXPECT_EQ(ctrl->layers[0].states[2].clip, ctrl->layers[0].states[0].clip) << "records are shared";

    CapturingLogSink log;
    // Installed after loading, so the final count covers playing. The guard is declared after the
    // sink and so is destroyed before it.
    Log::SinkGuard guard(log);
    Body body(world);
    Animator& a = *body.animator;
    a.controller = ctrl;
    // A zero-length step enters the default state without advancing time.
    a.Update(0);
    EXPECT_TRUE(a.GetCurrentStateInfo(0).IsName("Idle")) << "the authored default state";
    EXPECT_TRUE(a.GetCurrentStateInfo(0).IsTag("Calm"));
    EXPECT_EQ(a.GetFloat("Speed"), 1.5f);

    a.SetBool("Move", true);
    a.Update(0.1f);
    EXPECT_TRUE(a.GetCurrentStateInfo(0).IsName("Walk"));
    EXPECT_EQ(JournalText(), "footsteps.enter");
    a.Update(0.125f);  // state speed 2: a quarter through the clip
    const Vector3 pelvis = body.pelvis->LocalPosition();
    EXPECT_NEAR(pelvis.y, 1.0625f, 1e-5f) << "smooth automatic tangents between the keys";
    EXPECT_NEAR(pelvis.z, 0.375f, 1e-5f) << "root motion shown on the root bone";
    EXPECT_TRUE(body.head->LocalRotation() == Quaternion::Euler(0, 22.5f, 0));

    a.SetInteger("AttackType", 2);
    a.SetTrigger("Hit");
    a.Update(0.1f);
    EXPECT_TRUE(a.GetCurrentStateInfo(0).IsName("Attack"));
    EXPECT_FALSE(a.GetCurrentStateInfo(0).loop) << "the state's loop setting overrides the clip's";
    EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0);
}

TEST_F(AssetFilesTest, MistakesAreLoadErrorsWithTheirLine) {
    std::vector<LoadError> errors;
    // One load has to yield all the messages below, so the loader must carry on after the first
    // mistake.
    EXPECT_FALSE(world.Assets().Load<AnimatorController>("broken.asset", &errors));
    const std::string all = Joined(errors);
    const char* expected[] = {
        "broken.asset:3:",  // type: Boolean
        "broken.asset:4:",  // default: fast
        "a parameter needs a name",
        "missing.asset",
        "broken.asset:11:",  // loop: sometimes
        "unknown type 'test.anim.Nope'",
        "a behaviour needs a type",
        "type 'ironpaw.AnimationClip' is not a state behaviour",
        "type 'test.anim.RecordingBehaviour' has no field 'volume'",
        "condition 'Speed >> 1': unknown comparison '>>'",
        "condition 'A B': expected 'Name'",
        "condition 'Speed > quick': 'quick' is not a number",
    };
    for (const char* e : expected)
        EXPECT_NE(all.find(e), std::string::npos) << e << "\nin:\n" << all;

    // Without this, text left from the controller could satisfy the clip searches.
    errors.clear();
    EXPECT_FALSE(world.Assets().Load<AnimationClip>("broken_clip.asset", &errors));
    const std::string clipErrors = Joined(errors);
    for (const char* e :
         {"broken_clip.asset:4:", "broken_clip.asset:5:", "must not be zero", "unknown axis 'q'"})
        EXPECT_NE(clipErrors.find(e), std::string::npos) << e << "\nin:\n" << clipErrors;
}

}  // namespace
