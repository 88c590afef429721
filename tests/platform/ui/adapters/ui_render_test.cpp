// Pictures made by code through the renderer adapter: one texture per source, sent again only for
// a new version, freed once the source is gone; sources that lie about their size are refused.

#include <gtest/gtest.h>

#include "../ui_fixture.h"
#include "render/renderer.h"
#include "ui/ui_render.h"

namespace ui_test {
namespace {

std::vector<uint8_t> Solid(int w, int h, uint8_t v) {
    return std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, v);
}

// A source whose pixels need not match its size: damaged input from some producer.
class LyingSource final : public PixelSource {
public:
    int Width() const override { return 4; }
    int Height() const override { return 4; }
    std::span<const uint8_t> Pixels() const override { return bytes; }
    uint64_t Version() const override { return version; }
    std::vector<uint8_t> bytes = std::vector<uint8_t>(10, 1);
    uint64_t version = 1;
};

class RawImages : public UiFixture {
protected:
    RawImages() { Log::SetConsoleEnabled(false); }
    ~RawImages() override { Log::SetConsoleEnabled(true); }

    // One frame: build the list, submit it, report the quads the renderer took.
    int Frame() {
        renderer.BeginFrame({});
        ui::SubmitUiDrawList(renderer, system.BuildDrawList(), *resources);
        return renderer.EndFrame().uiQuads;
    }
    RawImage& Raw(const std::string& name, std::shared_ptr<PixelSource> source) {
        RawImage& raw = Element(name).AddComponent<RawImage>();
        raw.SetSource(std::move(source));
        return raw;
    }

    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
    NullRenderer renderer;
    std::unique_ptr<ui::RendererUiResources> resources =
        std::make_unique<ui::RendererUiResources>(renderer, "");
};

TEST_F(RawImages, UploadOnlyWhenTheVersionChanges) {
    auto buffer = std::make_shared<PixelBuffer>();
    ASSERT_TRUE(buffer->SetPixels(2, 2, Solid(2, 2, 10)));
    Raw("A", buffer);
    Raw("B", buffer);  // a second image of the same picture shares its texture
    const size_t textures = renderer.TextureCount();
    const uint64_t uploads = renderer.TextureUploads();

    EXPECT_EQ(Frame(), 2);
    EXPECT_EQ(renderer.TextureUploads(), uploads + 1);
    EXPECT_EQ(renderer.TextureCount(), textures + 1);
    Frame();
    Frame();
    EXPECT_EQ(renderer.TextureUploads(), uploads + 1) << "an unchanged picture was sent again";

    ASSERT_TRUE(buffer->SetPixels(6, 3, Solid(6, 3, 20)));  // new picture, new size
    Frame();
    Frame();
    EXPECT_EQ(renderer.TextureUploads(), uploads + 2);
    EXPECT_EQ(renderer.TextureCount(), textures + 1) << "an update must not make a second texture";
    EXPECT_EQ(resources->PixelTextureCount(), 1u);
    const auto quads = QuadsOf(*canvasObject->FindChild("A"));
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(renderer.TextureSize(resources->PixelTexture(quads[0])), Vector2(6, 3));
    EXPECT_EQ(sink.Count(LogLevel::Error), 0);
}

TEST_F(RawImages, TexturesAreFreedWhenTheSourceGoes) {
    const size_t textures = renderer.TextureCount();
    auto buffer = std::make_shared<PixelBuffer>();
    buffer->SetPixels(2, 2, Solid(2, 2, 10));
    RawImage& kept = Raw("Kept", buffer);
    RawImage& dropped = Raw("Dropped", std::make_shared<PixelBuffer>());
    static_cast<PixelBuffer&>(*dropped.Source()).SetPixels(1, 1, Solid(1, 1, 5));
    Frame();
    EXPECT_EQ(renderer.TextureCount(), textures + 2);

    dropped.SetSource(nullptr);  // its last owner
    EXPECT_EQ(Frame(), 2) << "without a source the image is a plain colour";
    EXPECT_EQ(renderer.TextureCount(), textures + 1);

    // Destroying the image frees the picture only once the code holding it lets go too.
    world.Destroy(kept.Object());
    world.Tick(0.02f);
    Frame();
    EXPECT_EQ(renderer.TextureCount(), textures + 1);
    buffer.reset();
    Frame();
    EXPECT_EQ(renderer.TextureCount(), textures);
    EXPECT_EQ(resources->PixelTextureCount(), 0u);

    // And the resources object frees what it still holds when it goes.
    auto last = std::make_shared<PixelBuffer>();
    last->SetPixels(1, 1, Solid(1, 1, 5));
    Raw("Last", last);
    Frame();
    EXPECT_EQ(renderer.TextureCount(), textures + 1);
    resources.reset();
    EXPECT_EQ(renderer.TextureCount(), textures);

    // A world's systems go in no fixed order: resources outliving their renderer let go quietly.
    auto early = std::make_unique<NullRenderer>();
    auto orphan = std::make_unique<ui::RendererUiResources>(*early, "");
    Raw("Orphan", last);
    early->BeginFrame({});
    ui::SubmitUiDrawList(*early, system.BuildDrawList(), *orphan);
    early->EndFrame();
    EXPECT_EQ(orphan->PixelTextureCount(), 1u);
    early.reset();
    orphan.reset();  // must not touch the renderer that is gone (the sanitizer build sees it)
}

TEST_F(RawImages, PicturesNotReadyOrDamagedAreHandled) {
    // Nothing to show yet: no quad at all, rather than a white flash.
    Raw("Empty", std::make_shared<PixelBuffer>());
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(resources->PixelTextureCount(), 0u);

    // Pixels that do not match the size: one error per version, the quad shows the fallback.
    auto liar = std::make_shared<LyingSource>();
    Raw("Liar", liar);
    EXPECT_EQ(Frame(), 1);
    Frame();
    EXPECT_EQ(sink.Count(LogLevel::Error), 1);
    const auto quads = QuadsOf(*canvasObject->FindChild("Liar"));
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(resources->PixelTexture(quads[0]), renderer.FallbackTexture());

    // A good picture later gets its own texture; a bad one after it keeps the last good picture.
    liar->bytes = Solid(4, 4, 9);
    ++liar->version;
    Frame();
    const TextureId good = resources->PixelTexture(QuadsOf(*canvasObject->FindChild("Liar"))[0]);
    EXPECT_NE(good, renderer.FallbackTexture());
    liar->bytes.resize(3);
    ++liar->version;
    sink.Clear();
    Frame();
    EXPECT_EQ(sink.Count(LogLevel::Error), 1);
    EXPECT_EQ(resources->PixelTexture(QuadsOf(*canvasObject->FindChild("Liar"))[0]), good);
    EXPECT_EQ(renderer.TextureSize(good), Vector2(4, 4));

    EXPECT_FALSE(PixelBuffer().SetPixels(2, 2, Solid(1, 1, 0)));
}

TEST_F(RawImages, KeepsTheSourceProportionsAndPassesItsUvRect) {
    auto buffer = std::make_shared<PixelBuffer>();
    buffer->SetPixels(4, 2, Solid(4, 2, 10));
    SceneObject& o = Element("Wide");  // 100 x 100, centred
    RawImage& raw = o.AddComponent<RawImage>();
    raw.SetSource(buffer);
    raw.uvRect = {0, 1, 1, -1};  // upside down
    ASSERT_EQ(QuadsOf(o).size(), 1u);
    EXPECT_TRUE(RectNear(QuadsOf(o)[0].rect, {350, 250, 100, 100}));
    raw.preserveAspect = true;
    const auto quads = QuadsOf(o);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_TRUE(RectNear(quads[0].rect, {350, 275, 100, 50}));
    EXPECT_TRUE(RectNear(quads[0].uv, {0, 1, 1, -1}));
    EXPECT_EQ(quads[0].pixelsVersion, buffer->Version());
}

}  // namespace
}  // namespace ui_test
