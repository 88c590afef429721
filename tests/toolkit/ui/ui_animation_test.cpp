// Animated UI elements: blend toward targets, completion per wrap mode, pause and resume, delays.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "toolkit/ui/ui_animation.h"

namespace {

using namespace ironpaw;
using namespace KRTOOLS::UI;

// Shared ground for the animation tests: one world, and four counters that every animation built
// by Make adds to. A test with several animations therefore reads sums, and has to zero a counter
// before measuring one animation alone.
class UIAnimationTest : public ::testing::Test {
protected:
    World world;
    Scene& scene = world.CreateScene("Menu");
    int finished = 0, paused = 0, resumed = 0, started = 0;

    // Builds the element inactive, so the animation is neither created nor started until the test
    // activates the object. That leaves time to set offsets, speeds and delays first. The parts
    // callback runs before the animation is added, so the image, slider or text it drives is
    // already there.
    template <class A>
    A& Make(const std::function<void(SceneObject&)>& parts = {}) {
        SceneObject& o = world.CreateObject("Element");
        o.SetActive(false);
        o.AddComponent<ui::RectTransform>();
        if (parts) parts(o);
        auto& a = o.AddComponent<A>();
        a.onAnimationFinished.AddListener([this] { ++finished; });
        a.onAnimationPaused.AddListener([this] { ++paused; });
        a.onAnimationResumed.AddListener([this] { ++resumed; });
        a.onAnimationStart.AddListener([this] { ++started; });
        return a;
    }
    // Ticks n frames of dt seconds each; at the default, ten frames make one second.
    void Frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i)
            world.Tick(dt);
    }
};

// The target is the starting fill plus the offset, 0.2 + 0.5 = 0.7, and a speed of 1 covers it in
// one second.
TEST_F(UIAnimationTest, FillReachesItsTargetExactlyOnceInRealTimeAndHolds) {
    ui::Image* image = nullptr;
    auto& fill = Make<KrUIFillAnimation>([&](SceneObject& o) {
        image = &o.AddComponent<ui::Image>();
        image->fillAmount = 0.2f;
    });
    fill.fillSpeed = 1;
    fill.targetfilloffSet = 0.5f;
    world.Time().timeScale = 0;  // real time by default: the pause does not stop it
    fill.Object().SetActive(true);
    Frames(1);
    EXPECT_EQ(started, 1);
    Frames(8);
    EXPECT_LT(image->fillAmount, 0.7f);
    EXPECT_EQ(finished, 0);
    Frames(2);
    EXPECT_EQ(image->fillAmount, 0.7f) << "exactly the target after one second of play";
    // Eleven frames have run. The eleventh lands on 0.7 but had measured its distance before
    // moving, so only the twelfth finds nothing left and raises the finish.
    EXPECT_EQ(finished, 0) << "a frame measures the distance before it moves";
    Frames(1);
    EXPECT_EQ(image->fillAmount, 0.7f);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(fill.isPlaying()) << "held";
    // A held animation reports that it is not playing while shouldPlay stays true; that pair tells
    // holding apart from idling.
    EXPECT_TRUE(fill.shouldPlay());
    Frames(5);
    EXPECT_EQ(finished, 1);
}

TEST_F(UIAnimationTest, FillTargetsAreClampedPerKind) {
    struct Case {
        FillType kind;
        float start, offset, target;
    };
    // An image fill stops at 1: 0.2 + 0.9 = 1.1 becomes 1. A slider stops at its own bounds: 3 - 5
    // = -2 becomes 0, while 3 + 4 = 7 fits below the maximum of 10 and is kept.
    for (const Case& c : {Case{FillType::Image, 0.2f, 0.9f, 1.0f}, Case{FillType::Slider, 3, -5, 0},
                          Case{FillType::Slider, 3, 4, 7}}) {
        auto& fill = Make<KrUIFillAnimation>([&](SceneObject& o) {
            if (c.kind == FillType::Image) {
                o.AddComponent<ui::Image>().fillAmount = c.start;
            } else {
                auto& s = o.AddComponent<ui::Slider>();
                // The range is widened before the value is set, so that a start of 3 lies inside
                // it.
                s.maxValue = 10;
                s.SetValue(c.start);
            }
        });
        fill.fillType = c.kind;
        fill.fillSpeed = 2;
        fill.targetfilloffSet = c.offset;
        fill.Object().SetActive(true);
        // At speed 2 the blend takes half a second, about five frames; eight leave a margin.
        Frames(8);
        EXPECT_FLOAT_EQ(fill.TargetFill(), c.target);
        const float shown = c.kind == FillType::Image ? fill.Object().GetComponent<ui::Image>()->fillAmount
                                                      : fill.Object().GetComponent<ui::Slider>()->Value();
        EXPECT_FLOAT_EQ(shown, c.target);
    }
}

TEST_F(UIAnimationTest, WrapModesHoldTheFinalPoseOrReturnToTheOriginalAndIdle) {
    for (auto mode : {UIAnimationWrapMode::Hold, UIAnimationWrapMode::Loop}) {
        auto& move = Make<KrUITransformAnimation>();
        move.wrapMode = mode;
        move.targetPositionOffset = {100, 50, 0};
        move.targetScaleOffset = {1, 1, 0};
        move.targetRotationOffset = {0, 0, 90};
        // Set before activation, so 10 is the original position: the offset of 100 leads to 110,
        // and looping has to come back to 10.
        move.Object().GetComponent<ui::RectTransform>()->SetAnchoredPosition({10, 0});
        move.Object().SetActive(true);
        // The counter is shared, so it restarts for each mode. The held element of the first pass
        // is still in the world during the second, and the count of 1 also shows that it stays
        // silent.
        finished = 0;
        Frames(12);
        EXPECT_EQ(finished, 1);
        const Vector2 at = move.Object().GetComponent<ui::RectTransform>()->AnchoredPosition();
        if (mode == UIAnimationWrapMode::Hold) {
            EXPECT_NEAR(at.x, 110, 1e-4f);
            EXPECT_NEAR(at.y, 50, 1e-4f);
            EXPECT_NEAR(move.Object().LocalScale().x, 2, 1e-5f);
            EXPECT_NEAR(move.Object().LocalEulerAngles().z, 90, 1e-3f);
            EXPECT_TRUE(move.shouldPlay());
        } else {
            EXPECT_NEAR(at.x, 10, 1e-4f);
            EXPECT_NEAR(move.Object().LocalScale().x, 1, 1e-5f);
            EXPECT_FALSE(move.shouldPlay()) << "looped back to idle";
        }
        EXPECT_FALSE(move.isPlaying());
    }

    // The counter has nothing to return to: with Loop it keeps playing and finishing.
    auto& count = Make<KrUITextCountingAnimation>([](SceneObject& o) { o.AddComponent<ui::Text>(); });
    count.wrapMode = UIAnimationWrapMode::Loop;
    count.countSpeed = 1;
    count.targetValue = 1000;
    count.useWholeNumbers = true;
    count.Object().SetActive(true);
    finished = 0;
    std::vector<std::string> shown;
    // Stepping one frame at a time collects every intermediate text, so the check for a decimal
    // point covers the whole count and not just its end.
    for (int i = 0; i < 14; ++i) {
        Frames(1);
        shown.push_back(count.Object().GetComponent<ui::Text>()->GetText());
    }
    for (const auto& s : shown)
        EXPECT_EQ(s.find('.'), std::string::npos) << s;
    EXPECT_EQ(shown.back(), "1000");
    EXPECT_EQ(count.currentValue, 1000.0f);
    // At speed 1 the target is reached after about a second, and each remaining frame of the
    // fourteen finds no distance left and raises the finish again.
    EXPECT_GE(finished, 3) << "raised every frame at the target";
    EXPECT_TRUE(count.isPlaying());
}

TEST_F(UIAnimationTest, PauseAndResumeContinueFromTheSameBlendAndRaiseOnceEach) {
    // Two equal animations; one is paused for five frames. Once it has played as many frames as
    // the other, both must stand at the same place: the pause kept its blend factors.
    auto& reference = Make<KrUITransformAnimation>();
    auto& held = Make<KrUITransformAnimation>();
    for (KrUITransformAnimation* a : {&reference, &held}) {
        a->targetPositionOffset = {100, 0, 0};
        // Half speed stretches the move to about two seconds, so neither animation has arrived at
        // the frames compared below.
        a->moveSpeed = 0.5f;
        a->Object().SetActive(true);
    }
    auto at = [](KrUITransformAnimation& a) {
        return a.Object().GetComponent<ui::RectTransform>()->AnchoredPosition();
    };
    Frames(4);
    held.Pause();
    const Vector2 pausedAt = at(held);
    Frames(3);
    // The reference has now played seven frames and the held one four. The held one needs three
    // more after resuming to match this position, whatever the number of paused frames in between.
    const Vector2 referenceAfterSeven = at(reference);
    Frames(2);
    EXPECT_EQ(at(held), pausedAt);
    // Pausing shows as a speed of 0, and resuming brings it back to 1. shouldPlay remains true, so
    // a paused animation is not mistaken for an idle one.
    EXPECT_FLOAT_EQ(held.speed, 0);
    EXPECT_FALSE(held.isPlaying());
    EXPECT_TRUE(held.shouldPlay());
    held.Resume();
    EXPECT_FLOAT_EQ(held.speed, 1);
    Frames(3);
    // Exact equality is expected because both took seven steps of the same length from the same
    // start.
    EXPECT_EQ(at(held), referenceAfterSeven) << "the blend factor did not move while paused";
    EXPECT_NE(at(reference), referenceAfterSeven) << "the other one went on meanwhile";
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(resumed, 1);

    // Deactivating a started animation restores the original pose.
    held.Object().SetActive(false);
    // The move began at (0, 0), so that is the pose restored, although the animation was stopped
    // midway.
    EXPECT_EQ(at(held), Vector2(0, 0));
    EXPECT_FALSE(held.shouldPlay());
}

TEST_F(UIAnimationTest, StartDelayRunsInRealTimeOrGameTimeAsChosen) {
    // With a time scale of 0 only real time advances, which separates the two delays: the first
    // uses the default, the second opts for game time.
    world.Time().timeScale = 0;
    auto& real = Make<KrUITransformAnimation>();
    real.timeToStart = 0.5f;
    auto& scaled = Make<KrUITransformAnimation>();
    scaled.timeToStart = 0.5f;
    scaled.useUnscaledTimeScale = false;
    real.Object().SetActive(true);
    scaled.Object().SetActive(true);
    Frames(4);
    // Four frames make 0.4 s, short of the 0.5 s delay; two more make 0.6 s and pass it.
    EXPECT_EQ(started, 0);
    Frames(2);
    // Both animations feed this counter, so 1 means that only the real-time one has started.
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(real.shouldPlay());
    EXPECT_FALSE(scaled.shouldPlay()) << "game time stands still";
    Frames(1);
    // With no offsets the target equals the start, so the first distance measured is already zero.
    EXPECT_EQ(finished, 1) << "zero offsets complete on the first frame of play";
}

}  // namespace
