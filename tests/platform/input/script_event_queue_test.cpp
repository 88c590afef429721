// In a window run the script's fingers and app events go onto SDL's event queue, and come back
// through the very path a touch screen's events take: polled, handed to the input service,
// renumbered, turned into touches.

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "input/input.h"
#include "runtime/display.h"
#include "runtime/runtime.h"

namespace {

using namespace ironpaw;

struct ScriptThroughQueue : ::testing::Test {
    void SetUp() override {
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) GTEST_SKIP() << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        Input::Of(world).RouteScriptThroughEventQueue(true);
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }
    /// One frame of a window run: poll the queue, hand every event over, tick.
    std::vector<SDL_Event> Frame() {
        std::vector<SDL_Event> polled;
        SDL_Event e;
        while (SDL_PollEvent(&e))
            polled.push_back(e);
        for (const SDL_Event& event : polled)
            Input::Of(world).HandleSdlEvent(event);
        world.Tick(1.0f / 60);
        return polled;
    }
    World world;
};

TEST_F(ScriptThroughQueue, FingersArriveAsSdlFingerEventsAFrameLaterAndBecomeTouches) {
    ASSERT_TRUE(
        Input::Of(world)
            .PlayScriptText("0 finger-down 0 320 180\n0 finger-down 1 960 540\n0.03 finger-move 0 400 180\n"
                            "0.06 finger-up 0\n0.06 finger-up 1\n0.06 app-event low-memory\n")
            .Ok());
    Input& input = Input::Of(world);
    world.Tick(1.0f / 60);  // the script's first actions run: onto the queue, no touch yet
    EXPECT_EQ(input.TouchCount(), 0);
    std::vector<SDL_Event> first = Frame();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].type, SDL_FINGERDOWN);
    EXPECT_NE(first[0].tfinger.touchId, SDL_MOUSE_TOUCHID);
    EXPECT_NEAR(first[0].tfinger.x, 0.25f, 1e-6f);
    EXPECT_NEAR(first[0].tfinger.y, 0.75f, 1e-6f) << "y points down in SDL";
    ASSERT_EQ(input.TouchCount(), 2);
    EXPECT_NEAR(input.GetTouch(0).position.x, 320, 0.01f);
    EXPECT_NEAR(input.GetTouch(1).position.y, 540, 0.01f);

    int lowMemory = 0;
    AppLifecycle::Of(world).AddListener([&](AppEvent e) { lowMemory += e == AppEvent::LowMemory; });
    bool sawMotion = false, sawUp = false, sawApp = false;
    for (int i = 0; i < 6; ++i)
        for (const SDL_Event& e : Frame()) {
            sawMotion |= e.type == SDL_FINGERMOTION && e.tfinger.dx > 0;
            sawUp |= e.type == SDL_FINGERUP;
            sawApp |= e.type == SDL_APP_LOWMEMORY;
        }
    EXPECT_TRUE(sawMotion && sawUp && sawApp);
    // The app's own event loop turns the app event into the lifecycle's; the queue alone does not.
    EXPECT_EQ(lowMemory, 0);
    EXPECT_EQ(input.TouchCount(), 0) << "both fingers lifted";
}

TEST_F(ScriptThroughQueue, ALetterboxedScreenTakesFingersFromItsPartOfTheWindow) {
    // The landscape screen, 16:9 across a portrait window's width, centred between bars.
    Display::Of(world).SetSize(180, 101);
    Input& input = Input::Of(world);
    input.windowSize = {180, 320};
    ASSERT_TRUE(input.PlayScriptText("0 finger-down 0 90 20\n").Ok());
    world.Tick(1.0f / 60);
    std::vector<SDL_Event> queued = Frame();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_NEAR(queued[0].tfinger.y, 1 - (20 + 109.5f) / 320, 1e-5f) << "sent in the window's own fractions";
    ASSERT_EQ(input.TouchCount(), 1);
    EXPECT_NEAR(input.GetTouch(0).position.y, 20, 0.01f) << "and taken back into the screen's pixels";

    // A touch screen's finger on the lower bar lies below the screen (y < 0), where no control is.
    SDL_Event bar{};
    bar.type = SDL_FINGERDOWN;
    bar.tfinger.touchId = 9;
    bar.tfinger.fingerId = 77;
    bar.tfinger.x = 0.5f;
    bar.tfinger.y = 0.95f;
    input.HandleSdlEvent(bar);
    world.Tick(1.0f / 60);
    ASSERT_EQ(input.TouchCount(), 2);
    EXPECT_LT(input.GetTouch(1).position.y, 0);
}

}  // namespace
