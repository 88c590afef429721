// A real picture: a film made with the ffmpeg command plays into a RawImage drawn by the GL
// renderer, and what reaches the window changes from one video frame to the next. The test
// command runs it under a virtual display, so a window that cannot open is a failure.

#include <gtest/gtest.h>

#include "../ui_fixture.h"
#include "audio/video_player.h"
#include "media.h"
#include "render/gl_renderer.h"
#include "render/window.h"
#include "ui/ui_render.h"
#include "ui/video_image.h"

// The GL driver keeps allocations until process exit; the leak checker would report them.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace ui_test {
namespace {

TEST(VideoImageGl, PlayingClipChangesThePictureOnScreen) {
    const std::string clip = test_media::CountingFilm();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the test film";
    WindowSettings settings;
    settings.width = 320;
    settings.height = 240;
    settings.resizable = false;
    auto opened = Window::Create(settings);
    ASSERT_TRUE(opened)
        << "no window (" << opened.GetError().message
        << "): run the tests under xvfb-run -a -s \"-screen 0 1280x720x24\", as scripts/test.sh does";
    std::unique_ptr<Window> window = std::move(opened).Get();
    auto made = GlRenderer::Create(*window);
    ASSERT_TRUE(made) << made.GetError().message;
    std::unique_ptr<GlRenderer> renderer = std::move(made).Get();
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};

    World world;
    UiSystem& system = UiSystem::Of(world);
    system.SetScreenSize({320, 240});
    VideoPlayer& player = world.CreateObject("Player").AddComponent<VideoPlayer>();
    player.url = clip;
    player.Play();
    SceneObject& canvas = world.CreateObject("Canvas");
    canvas.AddComponent<RectTransform>();
    canvas.AddComponent<Canvas>();
    SceneObject& screen = world.CreateObject("Screen", &canvas);
    RectTransform& rect = screen.AddComponent<RectTransform>();
    rect.anchorMin = {0, 0};
    rect.anchorMax = {1, 1};
    rect.sizeDelta = {0, 0};
    screen.AddComponent<RawImage>();
    screen.AddComponent<VideoImage>().videoPlayer = Ref<VideoPlayer>(player);
    ui::RendererUiResources resources(*renderer, "");

    // Draws one frame of the app and reads back what the window shows.
    auto frame = [&] {
        world.Tick(0.1f);
        FrameParams f;
        f.screenWidth = 320;
        f.screenHeight = 240;
        f.clearColor = Color::Black();
        renderer->BeginFrame(f);
        ui::SubmitUiDrawList(*renderer, system.DrawList(), resources);
        renderer->EndFrame();
        return window->ReadPixels();
    };
    const ironpaw::Image first = frame();
    const long firstFrame = player.Frame();
    frame();
    const ironpaw::Image third = frame();
    ASSERT_GT(player.Frame(), firstFrame);
    ASSERT_EQ(first.width, 320);
    ASSERT_EQ(third.width, 320);

    // The test pattern fills the window with many colours, nothing like the black clear colour.
    int coloured = 0, changed = 0;
    for (int y = 0; y < 240; y += 2)
        for (int x = 0; x < 320; x += 2) {
            const uint8_t* a = first.At(x, y);
            const uint8_t* b = third.At(x, y);
            if (a[0] + a[1] + a[2] > 60) ++coloured;
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30) ++changed;
        }
    EXPECT_GT(coloured, 320 * 240 / 4 / 2) << "the video does not fill the screen";
    EXPECT_GT(changed, 50) << "two video frames apart, the picture should differ";

    // The picture sits the right way up: every window pixel is nearer the decoded pixel under it
    // than the one mirrored top to bottom (the window is the video scaled five times).
    int upright = 0, mirrored = 0;
    auto distance = [](const uint8_t* a, const uint8_t* b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    };
    const std::vector<uint8_t>& decoded = player.FramePixels();
    for (int sy = 2; sy < 48; sy += 4)
        for (int sx = 4; sx < 64; sx += 8) {  // the middle of each colour bar
            const uint8_t* shown = third.At(sx * 5 + 2, sy * 5 + 2);
            upright += distance(shown, &decoded[(static_cast<size_t>(sy) * 64 + sx) * 4]);
            mirrored += distance(shown, &decoded[(static_cast<size_t>(47 - sy) * 64 + sx) * 4]);
        }
    EXPECT_LT(upright * 4, mirrored) << "upright " << upright << ", mirrored " << mirrored;
    EXPECT_EQ(sink.Count(LogLevel::Error), 0) << (sink.Entries().empty() ? "" : sink.Entries()[0].message);
    window->Swap();
}

}  // namespace
}  // namespace ui_test
