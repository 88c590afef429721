// Textures, images and fonts from files: good files load, missing and damaged ones log an error
// naming the file and fall back, and nothing is loaded twice.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "render/image.h"
#include "render/model.h"
#include "render/renderer.h"
#include "runtime/log.h"

namespace ironpaw {
namespace {

namespace fs = std::filesystem;

// Feeds good, damaged, oversized and invalid images, fonts, models and meshes to the loaders and
// to a NullRenderer, then checks the ids returned, the counters and the logged errors. Files are
// written to a temporary folder named after the process and removed after each test. Errors go to
// a capturing sink instead of the console, and tests clear it before a step whose messages they
// count. The renderer is declared after the sink's guard, so it is built while logging is already
// captured.
class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ironpaw-render-" + std::to_string(getpid()));
        fs::create_directories(dir);
        Log::SetConsoleEnabled(false);
    }
    void TearDown() override {
        Log::SetConsoleEnabled(true);
        fs::remove_all(dir);
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Each pixel differs in red, green and alpha, and blue alternates, so swapped channels,
    // mixed-up rows or lost alpha all show. The unequal sides expose exchanged width and height.
    // The largest product, 5 * 40 = 200, still fits a byte.
    static Image Checker() {
        Image img;
        img.width = 3;
        img.height = 2;
        for (int i = 0; i < 6; ++i)
            img.rgba.insert(img.rgba.end(), {uint8_t(i * 40), uint8_t(255 - i * 40), uint8_t(i & 1 ? 255 : 0),
                                             uint8_t(100 + i)});
        return img;
    }

    fs::path dir;
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
    NullRenderer r;
};

TEST_F(Resources, PngRoundTripsAndLoadsOncePerPath) {
    const std::string path = (dir / "checker.png").string();
    std::string error;
    ASSERT_TRUE(SavePngFile(path, Checker(), error)) << error;
    Result<Image> loaded = LoadImageFile(path);
    ASSERT_TRUE(loaded) << loaded.GetError().message;
    const Image& back = loaded.Get();
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    // PNG is lossless, so the bytes must match exactly, alpha included.
    EXPECT_EQ(back.rgba, Checker().rgba);

    TextureId t = r.LoadTexture(path);
    EXPECT_TRUE(t.Valid());
    EXPECT_NE(t, r.FallbackTexture());
    EXPECT_EQ(r.TextureSize(t), Vector2(3, 2));
    // The same path must give the same id, not merely an equal picture.
    EXPECT_EQ(r.LoadTexture(path), t);
    EXPECT_EQ(sink.Count(LogLevel::Error), 0);
}

TEST_F(Resources, BadTextureFilesFallBackToMagentaWithOneError) {
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
    };
    const std::string png = "\x89PNG\r\n\x1a\n";
    // The files are written while this table is built, so they exist before the loop starts. The
    // truncated one has the PNG signature and the start of a header; its length is given as 10
    // because the literal contains zeros that would otherwise end it early.
    const Case cases[] = {
        {"missing", (dir / "nope.png").string(), "cannot open"},
        {"empty", Write("empty.png", ""), "empty"},
        {"garbage", Write("garbage.png", "this is not an image at all"), "not a readable image"},
        {"truncated", Write("cut.png", png + std::string("\0\0\0\rIHDR\0\0", 10)), "not a readable image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.Clear();
        EXPECT_EQ(r.LoadTexture(c.path), r.FallbackTexture());
        EXPECT_EQ(r.LoadTexture(c.path), r.FallbackTexture());
        ASSERT_EQ(sink.Count(LogLevel::Error), 1);  // once per path, not once per use
        EXPECT_NE(sink.Entries()[0].message.find(c.path), std::string::npos);
        EXPECT_NE(sink.Entries()[0].message.find(c.reason), std::string::npos) << sink.Entries()[0].message;
    }
    // Checks the fallback picture itself, since the loop above compares only ids.
    Image magenta = FallbackImage();
    ASSERT_FALSE(magenta.Empty());
    EXPECT_EQ(magenta.At(1, 1)[0], 255);
    EXPECT_EQ(magenta.At(1, 1)[1], 0);
    EXPECT_EQ(magenta.At(1, 1)[2], 255);
}

TEST_F(Resources, MediaFilesOverTheirCapAreRefusedByNameBeforeTheyAreRead) {
    struct Case {
        const char* name;
        uint64_t cap;
        // Reduces loaders with different result types to one signature, so a single loop can check
        // them all.
        std::function<std::string(const std::string&)> load;  // the error, "" when it loaded
    };
    const Case cases[] = {
        {"huge.png", kMaxImageFileBytes,
         [](const std::string& p) {
             auto r = LoadImageFile(p);
             return r ? "" : r.GetError().message;
         }},
        {"huge.ttf", Font::kMaxFontFileBytes,
         [](const std::string& p) {
             auto r = Font::Load(p);
             return r ? "" : r.GetError().message;
         }},
        {"huge.glb", kMaxModelFileBytes,
         [](const std::string& p) {
             auto r = ImportModel(p);
             return r ? "" : r.GetError().message;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        std::ofstream(path).close();
        // One byte over the cap is the smallest size to be refused. Extending an empty file gives
        // it that size without writing content.
        fs::resize_file(path, c.cap + 1);  // sparse: costs no disk
        const std::string error = c.load(path.string());
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        // Shifting right by 20 turns bytes into MiB, so 67108864 becomes 64. The expected text
        // follows the constant if a cap is changed.
        EXPECT_NE(error.find("at most " + std::to_string(c.cap >> 20) + " MiB"), std::string::npos) << error;
        fs::remove(path);
    }
}

TEST_F(Resources, ImagesWiderOrTallerThanTheTextureLimitAreRefusedBeforeDecoding) {
    struct Case {
        int width, height;
        bool loads;
    };
    // Tests the limit itself and one past it on each side. The other side is 1 pixel, so the
    // 8193-pixel image holds only 32772 bytes and must be refused for its length, not its total
    // size.
    const Case cases[] = {{8192, 1, true}, {8193, 1, false}, {1, 8193, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Image img;
        img.width = c.width;
        img.height = c.height;
        img.rgba.assign(static_cast<size_t>(c.width) * c.height * 4, 7);
        const std::string path =
            (dir / ("big-" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png")).string();
        std::string error;
        ASSERT_TRUE(SavePngFile(path, img, error)) << error;
        Result<Image> loaded = LoadImageFile(path);
        EXPECT_EQ(loaded.Ok(), c.loads) << (loaded ? "" : loaded.GetError().message);
        const Image back = loaded ? loaded.Get() : Image{};
        // Only what LoadTexture() logs should count below, not anything logged while the image was
        // saved or loaded directly.
        sink.Clear();
        const TextureId t = r.LoadTexture(path);
        if (c.loads) {
            EXPECT_EQ(back.width, c.width);
            EXPECT_NE(t, r.FallbackTexture());
            EXPECT_EQ(sink.Count(LogLevel::Error), 0);
        } else {
            ASSERT_FALSE(loaded);
            EXPECT_NE(loaded.GetError().message.find("at most 8192"), std::string::npos);
            EXPECT_EQ(t, r.FallbackTexture());
            ASSERT_EQ(sink.Count(LogLevel::Error), 1);
            EXPECT_NE(sink.Entries()[0].message.find(path), std::string::npos);
        }
    }
    // A header claiming a vast picture with no pixel data behind it is refused the same way.
    const std::string png = "\x89PNG\r\n\x1a\n";
    // The width and height bytes 0x2328 mean 9000 each, which would need 324 million bytes once
    // decoded. The length 21 is explicit because of the zeros in the literal, and four zero bytes
    // fill the place of the checksum.
    const std::string header =
        png + std::string("\0\0\0\rIHDR\0\0\x23\x28\0\0\x23\x28\x08\x06\0\0\0", 21) + std::string(4, '\0');
    Result<Image> huge = DecodeImage(reinterpret_cast<const uint8_t*>(header.data()), header.size());
    ASSERT_FALSE(huge);
    // Finding the size in the message shows that the header was read and the picture refused for
    // its dimensions, not for its missing data.
    EXPECT_NE(huge.GetError().message.find("9000 x 9000"), std::string::npos) << huge.GetError().message;
}

TEST_F(Resources, TexturesFromMemoryCheckTheirSize) {
    const std::vector<uint8_t> pixels(2 * 2 * 4, 255);
    TextureId ok = r.CreateTexture(2, 2, pixels);
    EXPECT_NE(ok, r.FallbackTexture());
    // 3 x 2 pixels need 24 bytes, but only 16 are given.
    EXPECT_EQ(r.CreateTexture(3, 2, pixels), r.FallbackTexture());
    EXPECT_EQ(r.CreateTexture(0, 0, {}), r.FallbackTexture());
    // Here -2 * -2 * 4 is 16, exactly the size of the data, so comparing the product alone would
    // accept it. The sign of each side has to be checked as well.
    EXPECT_EQ(r.CreateTexture(-2, -2, pixels), r.FallbackTexture());
    EXPECT_EQ(sink.Count(LogLevel::Error), 3);
}

TEST_F(Resources, UpdatedTexturesTakeNewPixelsAndSizes) {
    // Both sets are 16 bytes long, so the change from 2 x 2 to 4 x 1 cannot be noticed from the
    // byte count alone.
    const std::vector<uint8_t> small(2 * 2 * 4, 10), wide(4 * 1 * 4, 20);
    const TextureId t = r.CreateTexture(2, 2, small);
    const uint64_t uploads = r.TextureUploads();
    EXPECT_TRUE(r.UpdateTexture(t, 2, 2, small));
    EXPECT_TRUE(r.UpdateTexture(t, 4, 1, wide));
    EXPECT_EQ(r.TextureSize(t), Vector2(4, 1));
    // Each accepted update counts as an upload, even the first, which brings the same pixels
    // again.
    EXPECT_EQ(r.TextureUploads(), uploads + 2);
    EXPECT_EQ(sink.Count(LogLevel::Error), 0);

    // Refusals keep the old pixels and count no upload.
    struct Case {
        const char* what;
        TextureId id;
        int w, h;
        const std::vector<uint8_t>& px;
        const char* reason;
    };
    // Each case must fail for its own reason: 3 x 3 needs 36 bytes and gets 16, two ids name no
    // texture, and the fallback is shared by every failed load, so changing it would alter them
    // all.
    const Case cases[] = {
        {"size does not match", t, 3, 3, wide, "needs 36 bytes"},
        {"unknown id", TextureId{999}, 4, 1, wide, "does not exist"},
        {"no id", TextureId{}, 4, 1, wide, "does not exist"},
        {"the shared fallback", r.FallbackTexture(), 4, 1, wide, "fallback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.Clear();
        EXPECT_FALSE(r.UpdateTexture(c.id, c.w, c.h, c.px));
        EXPECT_TRUE(sink.HasContaining(LogLevel::Error, c.reason));
    }
    // Read after all the refusals, to show that none of them altered the size, the fallback or the
    // upload count.
    EXPECT_EQ(r.TextureSize(t), Vector2(4, 1));
    EXPECT_EQ(r.TextureSize(r.FallbackTexture()), Vector2(2, 2));
    EXPECT_EQ(r.TextureUploads(), uploads + 2);
}

TEST_F(Resources, ReleasedTexturesAreGoneForGood) {
    const std::string path = (dir / "checker.png").string();
    std::string error;
    ASSERT_TRUE(SavePngFile(path, Checker(), error)) << error;
    // The renderer may hold textures of its own, so counts are compared with this starting value.
    const size_t before = r.TextureCount();
    const TextureId made = r.CreateTexture(2, 2, std::vector<uint8_t>(16, 1));
    const TextureId loaded = r.LoadTexture(path);
    EXPECT_EQ(r.TextureCount(), before + 2);

    r.ReleaseTexture(made);
    r.ReleaseTexture(made);  // twice is harmless
    r.ReleaseTexture(loaded);
    // Back to the start despite three release calls, so the repeated one must not lower the count
    // again.
    EXPECT_EQ(r.TextureCount(), before);
    EXPECT_EQ(r.TextureSize(made), Vector2(0, 0));
    EXPECT_FALSE(r.UpdateTexture(made, 2, 2, std::vector<uint8_t>(16, 1)));
    // Ids are not recycled: a stale id must not show somebody else's picture.
    const TextureId next = r.CreateTexture(2, 2, std::vector<uint8_t>(16, 1));
    EXPECT_NE(next, made);
    EXPECT_NE(next, loaded);
    // A released file is read again on its next load.
    const TextureId reloaded = r.LoadTexture(path);
    // A new id shows that releasing also removed the path from what LoadTexture() remembers.
    // Otherwise the load would return the dead id.
    EXPECT_NE(reloaded, loaded);
    EXPECT_EQ(r.TextureSize(reloaded), Vector2(3, 2));

    // Drawing with a released id draws plain colour; the fallback itself cannot be released.
    sink.Clear();
    r.ReleaseTexture(r.FallbackTexture());
    EXPECT_TRUE(sink.HasContaining(LogLevel::Warning, "fallback"));
    EXPECT_EQ(r.TextureSize(r.FallbackTexture()), Vector2(2, 2));
    r.BeginFrame({});
    r.SubmitQuad({.rect = {0, 0, 10, 10}, .texture = made});
    r.SubmitQuad({.rect = {0, 0, 10, 10}, .texture = next});
    // Both quads are counted, so a quad whose texture is gone is still drawn and not skipped.
    EXPECT_EQ(r.EndFrame().uiQuads, 2);
}

TEST_F(Resources, MeshesAndFontsThatCannotBeUsedAreRefused) {
    MeshData broken = Primitives::Quad();
    // The quad has far fewer than 41 vertices, so index 40 points past them. The other indices
    // stay valid, which means that all of them must be checked.
    broken.indices.back() = 40;
    EXPECT_FALSE(r.CreateMesh(broken).Valid());
    EXPECT_FALSE(r.CreateMesh({}).Valid());
    // Equal shape and dimensions must share one mesh, while a different height needs its own. The
    // error count below also shows that these requests log nothing.
    EXPECT_EQ(r.Primitive(PrimitiveShape::Capsule, 3, 0.5f), r.Primitive(PrimitiveShape::Capsule, 3, 0.5f));
    EXPECT_NE(r.Primitive(PrimitiveShape::Capsule, 3, 0.5f), r.Primitive(PrimitiveShape::Capsule, 2, 0.5f));
    EXPECT_EQ(sink.Count(LogLevel::Error), 2);

    sink.Clear();
    FontId font = r.LoadFont(Write("bad.ttf", "definitely not a font file"));
    EXPECT_EQ(font, FontId{});  // the default font
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "bad.ttf"));
    // Text must stay measurable with the id returned after a failed load, so callers need no
    // special case for a bad font.
    EXPECT_GT(r.MeasureText("still measurable", 16, font).x, 0.0f);
}

TEST_F(Resources, ScreenshotOfNothingIsAnError) {
    std::string error;
    EXPECT_FALSE(SavePngFile((dir / "x.png").string(), Image{}, error));
    // Saving does not create missing folders. The check below reads the text left by this second
    // call, which reuses the same error string.
    EXPECT_FALSE(SavePngFile((dir / "no-such-dir" / "x.png").string(), Checker(), error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace ironpaw
