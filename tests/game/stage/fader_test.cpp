// The fader: alpha from source to target on real time, input blocked while it fades.

#include "stage_test_support.h"

namespace stage_test {
namespace {

// Each test starts a fade on a canvas group and ticks the world, watching alpha, the fading flag
// and input blocking. The fader is set up on an inactive object, so its group and speed are in
// place when it becomes active. Time scale is zero throughout, so a fade driven by scaled time
// would never advance.
class FaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.CreateScene("Boot");
        SceneObject& o = world.CreateObject("Fader");
        o.SetActive(false);
        group = Ref<ui::CanvasGroup>(&o.AddComponent<ui::CanvasGroup>());
        // Starts released, so blocking seen later is the fader's doing.
        group->blocksRaycasts = false;
        fader = &o.AddComponent<Fader>();
        fader->fadeSpeed = 1;
        o.SetActive(true);
        world.Time().timeScale = 0;  // fades run on real time
    }
    QuietLog log;
    World world;
    Ref<ui::CanvasGroup> group;
    Fader* fader = nullptr;
};

TEST_F(FaderTest, FadeInGoesFromOpaqueToTransparentAndThenReleasesInput) {
    EXPECT_EQ(fader->canvasGroup.Get(), group.Get());
    fader->FadeIn();
    EXPECT_TRUE(group->blocksRaycasts);
    EXPECT_TRUE(fader->isFading);
    EXPECT_FLOAT_EQ(group->alpha, 1.0f);
    float last = 1;
    int frames = 0;
    // The frame cap turns a fade that never ends into a failed check instead of a hang.
    while (fader->isFading && frames < 200) {
        world.Tick(0.05f);
        ++frames;
        EXPECT_LE(group->alpha, last);
        last = group->alpha;
    }
    EXPECT_FALSE(fader->isFading);
    EXPECT_FALSE(group->blocksRaycasts);
    EXPECT_EQ(group->alpha, 0.0f) << "ends exactly at the target";
    EXPECT_GT(frames, 5);
    // Twenty frames of 0.05 s make the full second that a constant speed of 1 would need.
    EXPECT_LT(frames, 20) << "faster than 1 s at speed 1: the rate grows while fading";
    EXPECT_GT(fader->fadeSpeed, 1.0f);
}

TEST_F(FaderTest, AFadeStartedDuringAnotherRestartsFromTheNewSource) {
    fader->FadeIn();
    world.Tick(0.2f);
    ASSERT_LT(group->alpha, 1.0f);
    // Alpha jumps to the new source, 0, instead of carrying on from its half-faded value.
    fader->FadeOut();
    EXPECT_EQ(group->alpha, 0.0f);
    EXPECT_EQ(fader->FadeProgress(), 0.0f);
    while (fader->isFading)
        world.Tick(0.05f);
    EXPECT_EQ(group->alpha, 1.0f);
}

TEST_F(FaderTest, FadeInOutFadesOutTheGivenRealSecondsLater) {
    fader->FadeInOut(1.5f);
    EXPECT_TRUE(group->blocksRaycasts) << "blocked at once";
    EXPECT_EQ(fader->sourceAlpha, 1.0f);
    EXPECT_EQ(fader->targetAlpha, 0.0f);
    for (int i = 0; i < 14; ++i)
        world.Tick(0.1f);
    EXPECT_EQ(fader->targetAlpha, 0.0f) << "1.4 s: still the first fade";
    // The fifteenth tick of 0.1 s reaches 1.5 s, counted from the call and not from the end of the
    // first fade.
    world.Tick(0.1f);
    EXPECT_EQ(fader->sourceAlpha, 0.0f);
    EXPECT_EQ(fader->targetAlpha, 1.0f);
    EXPECT_TRUE(fader->isFading);
    EXPECT_TRUE(group->blocksRaycasts);
}

TEST_F(FaderTest, ANonPositiveSpeedEndsTheFadeInItsFirstFrame) {
    // With no speed the fade cannot progress, so it jumps to its target and releases input.
    fader->fadeSpeed = 0;
    fader->FadeOut();
    world.Tick(0.05f);
    EXPECT_FALSE(fader->isFading);
    EXPECT_EQ(group->alpha, 1.0f);
    EXPECT_FALSE(group->blocksRaycasts);
}

TEST(FaderAlone, AFaderWithoutACanvasGroupReportsItAndItsFadesStillEnd) {
    QuietLog log;
    World world;
    world.CreateScene("Boot");
    auto& fader = world.CreateObject("Fader").AddComponent<Fader>();
    EXPECT_TRUE(log.sink.Has(LogLevel::Error, "Fader 'Fader' needs a CanvasGroup on its own object"));
    fader.FadeIn();
    for (int i = 0; i < 100 && fader.isFading; ++i)
        world.Tick(0.05f);
    EXPECT_FALSE(fader.isFading);
}

}  // namespace
}  // namespace stage_test
