// Curve evaluation, wrap modes and the authored curve forms.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_support.h"

using namespace anim_test;

namespace {

// Checks curves at two levels: the evaluator, on curves built in code, and the codecs, on short
// texts parsed by LoadText. The wrap table runs one ramp through many times and mode pairs, and
// further tests cover tangents, degenerate keys and key order. Codec tests mostly evaluate the
// parsed curve, so parsing and sampling are checked together. Parse errors collect in a
// TestLoadContext, which keeps them from one LoadText call to the next, so a test that expects
// errors must know what the context already holds.
struct WrapCase {
    CurveWrapMode pre, post;
    float time;
    float expected;
};

class CurveWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(CurveWrap, MapsTimesOutsideTheKeys) {
    // A ramp from (1, 0) to (3, 2): the key range does not start at 0, so a wrap that ignored the
    // first key's time would show.
    AnimationCurve c = AnimationCurve::Linear(1, 0, 3, 2);
    // On this ramp the value is time - 1 and the range is 2 long. Loop at 7.25 is 6.25 past the
    // first key, which leaves 0.25 after three loops. Before the keys the remainder must come out
    // positive: -2.5 is -3.5 from the first key, which wraps to 0.5. PingPong repeats every 4: 3.5
    // is 2.5 in, so it reads 4 - 2.5 = 1.5.
    c.preWrapMode = GetParam().pre;
    c.postWrapMode = GetParam().post;
    EXPECT_NEAR(c.Evaluate(GetParam().time), GetParam().expected, 1e-5f);
}

using W = CurveWrapMode;
INSTANTIATE_TEST_SUITE_P(Table, CurveWrap,
                         ::testing::Values(WrapCase{W::Clamp, W::Clamp, 0.0f, 0.0f},  // before: first value
                                           WrapCase{W::Clamp, W::Clamp, 9.0f, 2.0f},  // after: last value
                                           WrapCase{W::Clamp, W::Clamp, 2.5f, 1.5f},  // inside
                                           WrapCase{W::Clamp, W::Clamp, 3.0f, 2.0f},  // exactly the end
                                           WrapCase{W::Clamp, W::Loop, 3.5f, 0.5f},
                                           WrapCase{W::Clamp, W::Loop, 7.25f, 0.25f},  // several loops on
                                           WrapCase{W::Loop, W::Clamp, 0.5f, 1.5f},
                                           WrapCase{W::Loop, W::Clamp, -2.5f, 0.5f},
                                           WrapCase{W::Clamp, W::PingPong, 3.5f, 1.5f},  // coming back
                                           WrapCase{W::Clamp, W::PingPong, 5.5f, 0.5f},  // forward again
                                           WrapCase{W::PingPong, W::Clamp, 0.5f, 0.5f},
                                           WrapCase{W::PingPong, W::Clamp, -1.5f, 1.5f},
                                           // Each side uses its own mode.
                                           WrapCase{W::Loop, W::Clamp, 4.0f, 2.0f},
                                           WrapCase{W::Clamp, W::Loop, 0.0f, 0.0f}));

TEST(AnimationCurve, ShapesAndDegenerateCurves) {
    AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 10);
    EXPECT_NEAR(ease.Evaluate(0.5f), 5.0f, 1e-5f);
    EXPECT_NEAR(ease.Evaluate(0.1f), 0.28f, 1e-4f) << "eases in: 10 * (3 t^2 - 2 t^3)";
    EXPECT_NEAR(ease.Evaluate(0.9f), 9.72f, 1e-4f);
    // Arguments run start time, start value, end time, end value: the slope is (5 - 1) / 2 = 2, so
    // 0.5 gives 1 + 1 = 2.
    EXPECT_NEAR(AnimationCurve::Linear(0, 1, 2, 5).Evaluate(0.5f), 2.0f, 1e-5f);
    EXPECT_EQ(AnimationCurve::Constant(0, 1, 3).Evaluate(0.4f), 3.0f);

    EXPECT_EQ(AnimationCurve().Evaluate(1), 0.0f) << "no keys";
    AnimationCurve one;
    one.AddKey(5, 7);
    EXPECT_EQ(one.Evaluate(-100), 7.0f) << "one key holds everywhere";
    EXPECT_EQ(one.Evaluate(100), 7.0f);

    // Hermite tangents: a hump between two zero keys with outgoing slope 4 and incoming -4.
    AnimationCurve hump({{0, 0, 0, 4}, {1, 0, -4, 0}});
    // Key fields are time, value, in tangent, out tangent. Half way, the Hermite weights of the
    // two tangents are 0.125 and -0.125, so 4 * 0.125 + -4 * -0.125 = 1.
    EXPECT_NEAR(hump.Evaluate(0.5f), 1.0f, 1e-5f);

    // An infinite tangent holds the key until the next one.
    const float inf = std::numeric_limits<float>::infinity();
    AnimationCurve step({{0, 1, 0, inf}, {1, 2, inf, 0}});
    // The hold covers the whole segment but not its end: at exactly 1 the second key's value
    // applies.
    EXPECT_EQ(step.Evaluate(0.99f), 1.0f);
    EXPECT_EQ(step.Evaluate(1.0f), 2.0f);

    // Two keys at the same time make a jump, not a division by zero.
    AnimationCurve jump({{0, 0, 0, 0}, {1, 1, 0, 0}, {1, 5, 0, 0}, {2, 5, 0, 0}});
    EXPECT_EQ(jump.Evaluate(1.5f), 5.0f);
    // At the shared time itself just a finite result is required; which of the values 1 and 5 wins
    // is left open.
    EXPECT_TRUE(std::isfinite(jump.Evaluate(1.0f)));

    EXPECT_EQ(AnimationCurve::Linear(0, 3, 1, 4).Evaluate(std::nanf("")), 3.0f) << "NaN time: first key";
    AnimationCurve looped = AnimationCurve::Linear(0, 0, 1, 1);
    looped.postWrapMode = CurveWrapMode::Loop;
    // A remainder of infinity is NaN, so Loop has to fall back to the last key's value here.
    EXPECT_EQ(looped.Evaluate(inf), 1.0f) << "an infinite time cannot be wrapped: clamped";
}

TEST(AnimationCurve, AddKeyKeepsTimeOrder) {
    AnimationCurve c;
    c.AddKey(2, 20);
    c.AddKey(0, 0);
    // AddKey returns the index at which the key was inserted, here between the keys at 0 and 2.
    EXPECT_EQ(c.AddKey(1, 10), 1);
    ASSERT_EQ(c.Length(), 3);
    EXPECT_EQ(c.keys[0].time, 0);
    EXPECT_EQ(c.keys[2].time, 2);
    EXPECT_EQ(c.Duration(), 2.0f);
}

TEST(AnimationCurveCodec, AuthoredForms) {
    TestLoadContext ctx;
    // Unsorted keys without tangents: sorted, then given smooth automatic tangents.
    auto c =
        LoadText<AnimationCurve>("{keys: [[2, 0], [0, 0], [1, 2]], postWrap: Loop, preWrap: PingPong}", ctx);
    ASSERT_TRUE(ctx.errors.empty()) << ctx.errors[0];
    ASSERT_EQ(c.Length(), 3);
    EXPECT_EQ(c.keys[1].time, 1);
    // (0 - 0) / (2 - 0) = 0 from the outer keys; the first key's slope below is (2 - 0) / (1 - 0)
    // = 2. Both depend on sorting before the tangents are computed.
    EXPECT_EQ(c.keys[1].inTangent, 0.0f) << "middle key: slope between its neighbours";
    EXPECT_EQ(c.keys[0].outTangent, 2.0f) << "end key: one-sided slope";
    EXPECT_EQ(c.postWrapMode, CurveWrapMode::Loop);
    EXPECT_EQ(c.preWrapMode, CurveWrapMode::PingPong);
    // The range is 2 long, so Loop maps time 3 back to 1.
    EXPECT_NEAR(c.Evaluate(3), c.Evaluate(1), 1e-5f);

    auto ramp = LoadText<AnimationCurve>("[[0, 0], [1, 1]]", ctx);
    EXPECT_NEAR(ramp.Evaluate(0.25f), 0.25f, 1e-5f) << "two automatic keys make a straight line";
    auto explicitTangents = LoadText<AnimationCurve>("[[0, 0, 0, 0], [1, 1, 0, 0]]", ctx);
    // Written tangents replace the automatic ones: with zero slopes, 3 * 0.0625 - 2 * 0.015625 =
    // 0.15625 instead of the straight line's 0.25.
    EXPECT_NEAR(explicitTangents.Evaluate(0.25f), 0.15625f, 1e-5f);
    // A bare number is accepted as a curve that holds that value at any time.
    auto constant = LoadText<AnimationCurve>("0.5", ctx);
    EXPECT_EQ(constant.Evaluate(123), 0.5f);
    EXPECT_TRUE(ctx.errors.empty());
}

TEST(AnimationCurveCodec, BadInputIsReportedWithItsPlace) {
    struct Case {
        const char* text;
        const char* expectedPart;
    };
    const Case cases[] = {
        {"[[0, 1, 2]]", "keys[0]"},                  // three numbers
        {"{keys: [[0, 1]], postWrap: Bounce}", ""},  // unknown wrap name
        {"{kees: [[0, 1]]}", "unknown curve entry 'kees'"},
        {"{keys: 3}", "expected a list of keys"},
        {"[[0, .nan]]", "expected a number"},
    };
    for (const Case& c : cases) {
        // A fresh context per case, so that errors[0] belongs to this text.
        TestLoadContext ctx;
        LoadText<AnimationCurve>(c.text, ctx);
        // ASSERT, because errors[0] is read next and must exist; a failure here also ends the
        // remaining cases.
        ASSERT_FALSE(ctx.errors.empty()) << c.text;
        EXPECT_NE(ctx.errors[0].find(c.expectedPart), std::string::npos) << c.text << " -> " << ctx.errors[0];
    }
}

TEST(Vector3CurveCodec, KeyListAndPerAxisMaps) {
    TestLoadContext ctx;
    auto keys = LoadText<Vector3Curve>("[[0, 1, 2, 3], [1, 3, 2, 1]]", ctx);
    // Each key is a time followed by x, y and z. Half way, x is between 1 and 3, y stays 2 and z
    // is between 3 and 1.
    EXPECT_EQ(keys.Evaluate(0.5f, {}), (Vector3{2, 2, 2}));
    auto axes = LoadText<Vector3Curve>("{y: [[0, 0], [2, 4]]}", ctx);
    // The second argument supplies the axes that have no curve: x and z come from it, while its y
    // of 0 gives way to the curve's 2.
    EXPECT_EQ(axes.Evaluate(1, {7, 0, 9}), (Vector3{7, 2, 9})) << "axes without keys keep the fallback";
    EXPECT_TRUE(ctx.errors.empty());
    LoadText<Vector3Curve>("{w: [[0, 0]]}", ctx);
    ASSERT_EQ(ctx.errors.size(), 1u);
    EXPECT_NE(ctx.errors[0].find("unknown axis 'w'"), std::string::npos);
}

TEST(QuaternionCurveCodec, EulerAndQuaternionKeys) {
    TestLoadContext ctx;
    // The number count selects the form: four are a time and Euler angles in degrees, five are a
    // time and a quaternion as x, y, z, w. The second key is therefore the identity at time 0.
    auto c = LoadText<QuaternionCurve>("[[1, 0, 90, 0], [0, 0, 0, 0, 1]]", ctx);
    ASSERT_TRUE(ctx.errors.empty());
    ASSERT_EQ(c.keys.size(), 2u);
    EXPECT_EQ(c.keys[0].time, 0) << "sorted";
    EXPECT_TRUE(c.Evaluate(0.5f) == Quaternion::Euler(0, 45, 0));
    EXPECT_TRUE(c.Evaluate(5) == Quaternion::Euler(0, 90, 0)) << "clamped after the last key";
    // An all-zero quaternion has no length to normalise and describes no rotation, so it is
    // rejected at load.
    LoadText<QuaternionCurve>("[[0, 0, 0, 0, 0]]", ctx);
    ASSERT_EQ(ctx.errors.size(), 1u);
    EXPECT_NE(ctx.errors[0].find("zero"), std::string::npos);
}

}  // namespace
