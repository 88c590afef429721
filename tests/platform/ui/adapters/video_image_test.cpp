// A video player feeding a RawImage through the null renderer: authored by reference, uploads
// only when the player shows a new picture, freed when the VideoImage goes.

#include <gtest/gtest.h>

#include "../ui_fixture.h"
#include "audio/video_player.h"
#include "media.h"
#include "render/renderer.h"
#include "ui/ui_render.h"
#include "ui/video_image.h"

namespace ui_test {
namespace {

// Ten pictures, 64 x 48, at 10 a second.
std::string CountingClip() {
    return test_media::CountingFilm();
}

class VideoImages : public UiFixture {
protected:
    VideoImages() { Log::SetConsoleEnabled(false); }
    ~VideoImages() override { Log::SetConsoleEnabled(true); }

    // One frame of the app: tick the world, hand its UI to the renderer.
    void Frame(float dt = 1.0f / 30) {
        world.Tick(dt);
        renderer.BeginFrame({});
        ui::SubmitUiDrawList(renderer, system.DrawList(), resources);
        renderer.EndFrame();
    }
    // The screen as authored in a scene file: the player on one object, the image on another.
    SceneObject& LoadScreen(const std::string& clip) {
        const std::string text = R"(
objects:
  - id: player
    name: Player
    components:
      - type: ironpaw.VideoPlayer
        id: video
        url: ")" + clip + R"("
        playOnAwake: true
  - name: Canvas
    components:
      - type: ironpaw.RectTransform
      - type: ironpaw.Canvas
    children:
      - name: Screen
        components:
          - type: ironpaw.RectTransform
            sizeDelta: [320, 240]
          - type: ironpaw.RawImage
            preserveAspect: true
          - type: ironpaw.VideoImage
            videoPlayer: {ref: video}
)";
        auto parsed = ParseDataText(text);
        EXPECT_TRUE(parsed.Ok()) << parsed.GetError().message;
        auto build = world.Assets().BeginSceneBuild("scenes/video.scene",
                                                    parsed.Ok() ? std::move(parsed).Get() : DataNode{});
        StagedObjects staged;
        std::vector<LoadError> errors;
        while (!world.Assets().ContinueSceneBuild(*build, 0, staged, errors)) {
        }
        for (auto& e : errors)
            ADD_FAILURE() << e.ToString();
        EXPECT_EQ(staged.roots.size(), 2u);
        for (auto& root : staged.roots)
            world.AdoptRoot(std::move(root), *world.ActiveScene());
        return *system.FindElement("Screen")->Object().Parent();
    }

    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
    NullRenderer renderer;
    ui::RendererUiResources resources{renderer, ""};
};

TEST_F(VideoImages, AuthoredScreenUploadsEachNewPictureOnce) {
    const std::string clip = CountingClip();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the test film";
    canvasObject->SetActive(false);  // only the authored canvas takes part
    SceneObject& canvasRoot = LoadScreen(clip);
    SceneObject& screen = *canvasRoot.FindChild("Screen");
    VideoImage& video = *screen.GetComponent<VideoImage>();
    ASSERT_TRUE(video.videoPlayer);
    const VideoPlayer& player = *video.videoPlayer;
    ASSERT_EQ(screen.GetComponent<RawImage>()->Source()->Width(), 64);

    const size_t textures = renderer.TextureCount();
    const uint64_t uploads = renderer.TextureUploads();
    int pictures = 0;
    uint64_t version = 0;
    for (int i = 0; i < 30; ++i) {  // a second at 30 frames per second: ten pictures
        Frame();
        if (player.FrameVersion() != version) ++pictures;
        version = player.FrameVersion();
    }
    EXPECT_GE(pictures, 9);
    EXPECT_EQ(renderer.TextureUploads() - uploads, static_cast<uint64_t>(pictures));
    EXPECT_EQ(renderer.TextureCount(), textures + 1);
    // 64 x 48 kept in proportion inside 320 x 240.
    const auto quads = QuadsOf(screen);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_TRUE(RectNear(quads[0].rect, {240, 180, 320, 240}));
    EXPECT_EQ(renderer.TextureSize(resources.PixelTexture(quads[0])), Vector2(64, 48));

    // Destroying the feed frees the texture at the next frame; the image falls back to its colour.
    world.Destroy(video);
    Frame();
    EXPECT_EQ(renderer.TextureCount(), textures);
    EXPECT_EQ(screen.GetComponent<RawImage>()->Source(), nullptr);
    EXPECT_EQ(sink.Count(LogLevel::Error), 0);
}

TEST_F(VideoImages, SwappingPausingAndStoppingThePlayer) {
    const std::string clip = CountingClip();
    ASSERT_FALSE(clip.empty());
    auto player = [&](const char* name) -> VideoPlayer& {
        VideoPlayer& p = world.CreateObject(name).AddComponent<VideoPlayer>();
        p.url = clip;
        p.Prepare();
        return p;
    };
    VideoPlayer& first = player("First");
    VideoPlayer& second = player("Second");
    ASSERT_EQ(first.FrameVersion(), second.FrameVersion()) << "the swap below relies on equal versions";
    SceneObject& screen = Element("Screen");
    screen.AddComponent<RawImage>();
    VideoImage& video = screen.AddComponent<VideoImage>();
    video.videoPlayer = Ref<VideoPlayer>(first);
    Frame();
    const uint64_t uploads = renderer.TextureUploads();
    Frame();
    EXPECT_EQ(renderer.TextureUploads(), uploads) << "a prepared, unplayed video holds its picture";

    video.videoPlayer = Ref<VideoPlayer>(second);
    Frame();
    EXPECT_EQ(renderer.TextureUploads(), uploads + 1) << "another player is another picture";

    second.Play();
    Frame(0.1f);
    second.Pause();
    const uint64_t paused = renderer.TextureUploads();
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ(renderer.TextureUploads(), paused);

    second.Stop();  // no picture: nothing drawn, the texture kept for the next one
    Frame();
    EXPECT_TRUE(QuadsOf(screen).empty());

    // Switched off, the feed lets go of its image and texture; switched on, it comes back.
    const size_t textures = renderer.TextureCount();
    video.SetEnabled(false);
    Frame();
    EXPECT_EQ(screen.GetComponent<RawImage>()->Source(), nullptr);
    EXPECT_EQ(renderer.TextureCount(), textures - 1);
    video.videoPlayer = Ref<VideoPlayer>(first);
    video.SetEnabled(true);
    Frame();
    EXPECT_EQ(renderer.TextureCount(), textures);
    EXPECT_EQ(sink.Count(LogLevel::Error), 0);
}

TEST_F(VideoImages, WithoutARawImageItWarnsAndDrawsNothing) {
    SceneObject& o = Element("Bare");
    o.AddComponent<VideoImage>();
    EXPECT_TRUE(sink.HasContaining(LogLevel::Warning, "'Bare' has no RawImage"));
    Frame();
    EXPECT_TRUE(QuadsOf(o).empty());
}

}  // namespace
}  // namespace ui_test
