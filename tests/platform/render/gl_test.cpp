// Real pictures from the GL renderer: a lit box casting a shadow with a text label, UI fills,
// clipping and texture orientation, at every quality level and in an OpenGL ES context.
// Skipped when no window can be opened at all; the test command runs them under a virtual display.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "render/gl_renderer.h"
#include "render/window.h"
#include "runtime/log.h"

// The GL driver keeps allocations until process exit; the leak checker would report them.
extern "C" const char* __asan_default_options() {
    // AddressSanitizer calls this hook by name at startup and reads the returned string as its
    // default options; in a build without it, nothing calls the function.
    return "detect_leaks=0";
}

namespace ironpaw {
namespace {

constexpr int kW = 640, kH = 360;

struct Rgb {
    int r, g, b;
    // The integer weights add up to 1000, so the result stays within 0..255: white gives 255 and
    // pure red 255 * 299 / 1000 = 76.
    int Luma() const { return (r * 299 + g * 587 + b * 114) / 1000; }
};

class GlPicture : public ::testing::Test {
protected:
    // GTEST_SKIP and ASSERT_TRUE return from this helper only, not from the test that called it,
    // so a test body needs its own IsSkipped() check before it draws. It can be called again
    // within a test once the old renderer and window are reset.
    void Open(bool gles = false) {
        WindowSettings s;
        s.width = kW;
        s.height = kH;
        s.resizable = false;
        s.gles = gles;
        auto w = Window::Create(s);
        if (!w) GTEST_SKIP() << "no window: " << w.GetError().message;
        window = std::move(w).Get();
        auto r = GlRenderer::Create(*window);
        ASSERT_TRUE(r) << r.GetError().message;
        renderer = std::move(r).Get();
    }
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        // The renderer keeps linked shader programs in the user's cache folder: tests use their own.
        cacheHome = std::filesystem::temp_directory_path() / ("ironpaw-gl-cache-" + std::to_string(getpid()));
        std::filesystem::remove_all(cacheHome);
        // Has to be set before Open(), because the renderer created there picks up its cache
        // folder from the environment. The last argument overwrites a value the user already has.
        setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    }
    void TearDown() override {
        Log::SetConsoleEnabled(true);
        std::filesystem::remove_all(cacheHome);
        // An error logged at any point in a test fails it here, even when its pictures are right.
        // Tests that provoke an error on purpose therefore clear the sink once they have dealt
        // with it.
        EXPECT_EQ(sink.Count(LogLevel::Error), 0)
            << (sink.Entries().empty() ? "" : sink.Entries()[0].message);
    }

    // The camera stands 5 up and 7 back and looks down at the ground just right of the origin.
    // Tests call this again to get the same matrices that LitBoxWithLabel() drew with, so changing
    // it moves the points they sample too.
    FrameParams Frame() const {
        FrameParams f;
        const Vector3 eye{0, 5, -7}, target{0.5f, 0, 0};
        f.view = Matrix4x4::View(eye, Quaternion::LookRotation(target - eye));
        f.projection = Matrix4x4::Perspective(50, static_cast<float>(kW) / kH, 0.1f, 100);
        f.screenWidth = kW;
        f.screenHeight = kH;
        f.clearColor = {0.1f, 0.1f, 0.15f, 1};
        return f;
    }

    // Pixel (column, row from the top) where a world point lands.
    static std::pair<int, int> Project(const FrameParams& f, Vector3 p) {
        // Dividing by w gives coordinates in -1..1, which are scaled to pixels, with y flipped
        // because image rows run downwards. The camera's target (0.5, 0, 0) lies on the view axis
        // and so lands at about (320, 180). Nothing is clamped: the point must be in front of the
        // camera and inside the picture.
        Vector4 c = (f.projection * f.view).Multiply({p.x, p.y, p.z, 1});
        float x = (c.x / c.w * 0.5f + 0.5f) * kW, y = (1 - (c.y / c.w * 0.5f + 0.5f)) * kH;
        return {static_cast<int>(x), static_cast<int>(y)};
    }
    static Rgb At(const Image& img, int x, int y) {
        const uint8_t* p = img.At(x, y);
        return {p[0], p[1], p[2]};
    }
    // A UI point given with y up from the bottom of the screen.
    static Rgb AtUi(const Image& img, float x, float y) {
        // UI height 0 is the last row, 359, and height 95 is row 264.
        return At(img, static_cast<int>(x), kH - 1 - static_cast<int>(y));
    }
    static Rgb AtWorld(const Image& img, const FrameParams& f, Vector3 p) {
        auto [x, y] = Project(f, p);
        return At(img, x, y);
    }

    // Ground 20 m wide, a red box standing on it, light travelling along +x and down: the box's
    // shadow falls on the ground between x = 0.5 and x = 1.33.
    Image LitBoxWithLabel() {
        FrameParams f = Frame();
        renderer->BeginFrame(f);
        // The light drops 1.2 for each 1 it moves along x, so the top edge of the box, 1 high at x
        // = 0.5, throws its shadow 1 / 1.2 = 0.83 further, to x = 1.33.
        renderer->SetLight({{1, -1.2f, 0}, Color::White(), 1.0f, true, 1.0f});
        renderer->Submit(renderer->Primitive(PrimitiveShape::Plane), Matrix4x4::TRS({}, {}, {20, 1, 20}),
                         {Color{0.8f, 0.8f, 0.8f}});
        // The box mesh is one unit wide and centred on its origin, so lifting it by 0.5 puts its
        // base on the ground and its top at y = 1.
        renderer->Submit(renderer->Primitive(PrimitiveShape::Box),
                         Matrix4x4::TRS({0, 0.5f, 0}, {}, {1, 1, 1}), {Color{0.9f, 0.15f, 0.1f}});
        renderer->SubmitText({.text = "SHADOW 123", .size = 32, .color = {1, 1, 0}, .rect = kLabel});
        renderer->EndFrame();
        return window->ReadPixels();
    }
    // Low blue is what separates the label from the grey ground, whose three channels rise
    // together; the green limit keeps out the red box.
    static bool Yellow(Rgb c) { return c.r > 160 && c.g > 160 && c.b < 100; }

    // In UI coordinates, y up: the label spans heights 300 to 350, which is about rows 10 to 59 of
    // the image.
    static constexpr Rect kLabel{20, kH - 60, 400, 50};
    // Members are destroyed in reverse order, so the renderer goes before the window whose context
    // it uses, and the guard before the sink it refers to.
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
    std::unique_ptr<Window> window;
    std::unique_ptr<GlRenderer> renderer;
    std::filesystem::path cacheHome;
};

TEST_F(GlPicture, LitBoxCastsAShadowUnderATextLabel) {
    Open();
    if (IsSkipped()) return;
    const FrameParams f = Frame();
    // Both points are on the ground at the same depth. x = 0.9 is inside the shadow's 0.5 to 1.33,
    // while x = -1.0 is on the side the light comes from. The box hides neither from the camera.
    const Vector3 inShadow{0.9f, 0, -0.2f}, inLight{-1.0f, 0, -0.2f};
    for (int quality : {0, 1, 2}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        renderer->SetQuality(quality);
        renderer->SetShadows(true);
        Image img = LitBoxWithLabel();
        ASSERT_EQ(img.width, kW);
        ASSERT_EQ(img.height, kH);

        std::set<uint32_t> colours;
        // Every third pixel in both directions is enough to tell a drawn scene from a plain clear,
        // which would give a single colour.
        for (int y = 0; y < kH; y += 3)
            for (int x = 0; x < kW; x += 3) {
                Rgb c = At(img, x, y);
                colours.insert(static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b));
            }
        EXPECT_GT(colours.size(), 20u) << "the picture is blank";

        // The centre of the box's top face, which the light reaches directly. Its red is six times
        // its green, so asking for twice leaves room for ambient light and tone changes.
        Rgb box = AtWorld(img, f, {0, 1, 0});
        EXPECT_GT(box.r, 2 * box.g);
        const int dark = AtWorld(img, f, inShadow).Luma(), lit = AtWorld(img, f, inLight).Luma();
        // Shadowed ground must lose more than 30% of its brightness: with lit at 200, dark has to
        // be below 140.
        EXPECT_LT(dark, lit * 7 / 10) << "no shadow beside the box";

        // Text-coloured pixels inside the label's box, none anywhere else.
        int inside = 0, outside = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                if (!Yellow(At(img, x, y))) continue;
                // The row is turned back into a height from the bottom, since the label's
                // rectangle has y up.
                const bool in = kLabel.Contains({static_cast<float>(x), static_cast<float>(kH - 1 - y)});
                (in ? inside : outside)++;
            }
        EXPECT_GT(inside, 300);
        EXPECT_EQ(outside, 0);

        // The same scene without shadows: the shadowed ground is as bright as the lit ground.
        renderer->SetShadows(false);
        Image flat = LitBoxWithLabel();
        // The reference is the lit ground of the shadowed picture, so this also shows that
        // switching shadows off changes nothing but the shadow. The margin of 3 allows for
        // rounding and small shading differences.
        EXPECT_NEAR(AtWorld(flat, f, inShadow).Luma(), lit, 3);
    }

    const std::string path =
        (std::filesystem::temp_directory_path() / ("ironpaw-gl-" + std::to_string(getpid()) + ".png"))
            .string();
    // The last pass of the loop left shadows off, so the scene is switched back and drawn again
    // before it is saved.
    renderer->SetShadows(true);
    LitBoxWithLabel();
    ASSERT_TRUE(window->SavePng(path));
    Result<Image> saved = LoadImageFile(path);
    ASSERT_TRUE(saved) << saved.GetError().message;
    EXPECT_EQ(saved.Get().width, kW);
    std::filesystem::remove(path);
    window->Swap();
}

TEST_F(GlPicture, UiFillsClipsAndTexturesLandWhereTheySay) {
    Open();
    if (IsSkipped()) return;
    // 2 x 2 texture, rows from the top: red, green / blue, white.
    const std::vector<uint8_t> px{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const TextureId corners = renderer->CreateTexture(2, 2, px);
    const TextureId missing = renderer->LoadTexture("/nonexistent/texture.png");
    sink.Clear();  // that error was expected

    FrameParams f = Frame();
    // On black, unfilled and clipped areas have a luma near 0, far from the 200 that counts as
    // white in the probes.
    f.clearColor = Color::Black();
    renderer->BeginFrame(f);
    const Color w = Color::White();
    // Origin 2 starts the sweep at the top. A quarter turn clockwise around the centre (70, 70)
    // covers the top-right quarter; the next quad turns the other way and covers the top-left.
    renderer->SubmitQuad({.rect = {20, 20, 100, 100},
                          .color = w,
                          .fill = FillMethod::Radial360,
                          .fillAmount = 0.25f,
                          .fillOrigin = 2,
                          .fillClockwise = true});
    renderer->SubmitQuad({.rect = {140, 20, 100, 100},
                          .color = w,
                          .fill = FillMethod::Radial360,
                          .fillAmount = 0.25f,
                          .fillOrigin = 2,
                          .fillClockwise = false});
    // Origin 1 fills from the right: half of 100 leaves 260 to 310 empty and paints 310 to 360.
    renderer->SubmitQuad({.rect = {260, 20, 100, 100},
                          .color = w,
                          .fill = FillMethod::Horizontal,
                          .fillAmount = 0.5f,
                          .fillOrigin = 1});
    renderer->SubmitQuad(
        {.rect = {380, 20, 100, 100}, .color = w, .clip = true, .clipRect = {380, 20, 50, 100}});
    renderer->SubmitQuad({.rect = {20, 200, 100, 100}, .texture = corners});
    renderer->SubmitQuad({.rect = {140, 200, 100, 100}, .texture = missing});
    // Turned about its centre (310, 250), the square reaches 70.7 along each axis. So (310, 315),
    // above the unrotated top edge at 300, is inside, while (263, 203), within the unrotated
    // corner, is 47 + 47 = 94 away along the axes and outside.
    renderer->SubmitQuad({.rect = {260, 200, 100, 100}, .color = w, .rotation = 45});
    renderer->EndFrame();
    Image img = window->ReadPixels();

    struct Probe {
        const char* what;
        float x, y;
        bool white;
    };
    const Probe probes[] = {
        {"clockwise from the top: top-right quarter", 95, 95, true},
        {"clockwise: top-left stays empty", 45, 95, false},
        {"clockwise: bottom-right stays empty", 95, 45, false},
        {"counter-clockwise from the top: top-left quarter", 165, 95, true},
        {"counter-clockwise: top-right stays empty", 215, 95, false},
        {"horizontal from the right: right half", 335, 70, true},
        {"horizontal from the right: left half empty", 285, 70, false},
        {"inside the clip", 400, 70, true},
        {"outside the clip", 460, 70, false},
        {"rotated 45 degrees: corner cut off", 263, 203, false},
        {"rotated 45 degrees: point of the diamond", 310, 315, true},
    };
    for (const Probe& p : probes) {
        Rgb c = AtUi(img, p.x, p.y);
        // Compares two booleans, so a bright pixel where the probe expects none fails just like a
        // missing one.
        EXPECT_EQ(c.Luma() > 200, p.white) << p.what << ": " << c.r << "," << c.g << "," << c.b;
    }
    auto near = [](Rgb c, int r, int g, int b) {
        return std::abs(c.r - r) < 40 && std::abs(c.g - g) < 40 && std::abs(c.b - b) < 40;
    };
    // Each texel covers 50 x 50 pixels of the quad. The four sample points sit 15 pixels in from
    // the quad's corners, on the far side of each texel's centre from its neighbours, so blending
    // between texels does not tint them.
    EXPECT_TRUE(near(AtUi(img, 35, 285), 255, 0, 0)) << "top-left of the texture is red";
    EXPECT_TRUE(near(AtUi(img, 105, 285), 0, 255, 0)) << "top-right is green";
    EXPECT_TRUE(near(AtUi(img, 35, 215), 0, 0, 255)) << "bottom-left is blue";
    EXPECT_TRUE(near(AtUi(img, 105, 215), 255, 255, 255)) << "bottom-right is white";
    EXPECT_TRUE(near(AtUi(img, 190, 250), 255, 0, 255)) << "a missing texture shows magenta";
}

TEST_F(GlPicture, UpdatedTexturesShowTheirNewPixelsAndReleasedOnesNone) {
    Open();
    if (IsSkipped()) return;
    auto solid = [](int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> px;
        for (int i = 0; i < w * h; ++i)
            px.insert(px.end(), {r, g, b, 255});
        return px;
    };
    // Draws a whole frame with the texture and returns the pixel at the quad's centre, so each
    // step below is judged by what reaches the screen.
    auto draw = [&](TextureId t) {
        FrameParams f = Frame();
        f.clearColor = Color::Black();
        renderer->BeginFrame(f);
        renderer->SubmitQuad({.rect = {20, 20, 100, 100}, .texture = t});
        renderer->EndFrame();
        return AtUi(window->ReadPixels(), 70, 70);
    };
    const TextureId t = renderer->CreateTexture(2, 2, solid(2, 2, 255, 0, 0));
    EXPECT_GT(draw(t).r, 200);
    ASSERT_TRUE(renderer->UpdateTexture(t, 2, 2, solid(2, 2, 0, 255, 0)));  // same size
    Rgb c = draw(t);
    EXPECT_TRUE(c.g > 200 && c.r < 50) << c.r << "," << c.g << "," << c.b;
    // The id stays valid although the storage changes from 2 x 2 to 8 x 4 texels.
    ASSERT_TRUE(renderer->UpdateTexture(t, 8, 4, solid(8, 4, 0, 0, 255)));  // resized
    c = draw(t);
    EXPECT_TRUE(c.b > 200 && c.g < 50) << c.r << "," << c.g << "," << c.b;
    renderer->ReleaseTexture(t);
    c = draw(t);
    // All three channels must be high, which rules out both the old blue and the magenta of a
    // missing texture.
    EXPECT_TRUE(c.r > 200 && c.g > 200 && c.b > 200) << "plain white once released";
}

TEST_F(GlPicture, FollowsTheWindowSize) {
    Open();
    if (IsSkipped()) return;
    window->SetSize(320, 200);
    if (window->Width() != 320) GTEST_SKIP() << "this video driver resizes asynchronously";
    FrameParams f = Frame();
    // Frame() fills in the starting size, so the real one has to replace it. The projection keeps
    // its old aspect ratio, which does not matter as only a UI quad is drawn.
    f.screenWidth = window->Width();
    f.screenHeight = window->Height();
    renderer->BeginFrame(f);
    renderer->SubmitQuad({.rect = {300, 180, 20, 20}, .color = Color::Green()});
    renderer->EndFrame();
    Image img = window->ReadPixels();
    ASSERT_EQ(img.width, 320);
    ASSERT_EQ(img.height, 200);
    // Row 10 is height 189 on a screen 200 high, inside the quad's 180 to 200. Index 1 is the
    // green channel.
    EXPECT_GT(img.At(310, 10)[1], 200);  // the top-right corner of the smaller screen
}

TEST_F(GlPicture, ARendererOutlivingItsWindowStopsDrawing) {
    Open();
    if (IsSkipped()) return;
    window.reset();
    renderer->BeginFrame(Frame());
    renderer->SubmitQuad({.rect = {0, 0, 10, 10}});
    EXPECT_EQ(renderer->EndFrame().uiQuads, 1);  // still planned and counted, not drawn
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "window of this renderer is gone"));
    // Cleared before the renderer is destroyed, so an error logged by its destructor would still
    // be caught in TearDown().
    sink.Clear();
    renderer.reset();  // and its GL objects are not released into a dead context
}

// Sizes of the cached programs, by file name.
std::map<std::string, uintmax_t> CachedPrograms(const std::filesystem::path& folder) {
    std::map<std::string, uintmax_t> out;
    // With an error code, a folder that does not exist gives an empty map instead of an exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        out[e.path().filename().string()] = e.file_size();
    return out;
}

TEST_F(GlPicture, LinkedProgramsAreCachedPrivatelyAndADamagedCacheIsRebuilt) {
    Open();
    const Image first = LitBoxWithLabel();
    const std::filesystem::path folder = cacheHome / "ironpaw" / "shaders";
    const auto cached = CachedPrograms(folder);
    ASSERT_GE(cached.size(), 2u);  // the lit and the UI programs at least
    // The mask drops special bits such as sticky, leaving the nine access bits, which must be
    // exactly read, write and enter for the owner.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // A new renderer draws the same picture from the cache; cut files are rebuilt and stored anew.
    for (const auto& [name, size] : cached)
        std::filesystem::resize_file(folder / name, size / 2);
    // The renderer goes first, while its context still exists. Opening again then makes a new one
    // read the halved files.
    renderer.reset();
    window.reset();
    Open();
    const Image again = LitBoxWithLabel();
    // Compares every byte, with no tolerance.
    EXPECT_EQ(again.rgba, first.rgba);
    // A file that was rejected but not stored again would still have half its size here.
    for (const auto& [name, size] : CachedPrograms(folder))
        if (cached.count(name)) {
            EXPECT_EQ(size, cached.at(name)) << name;
        }

    // A folder others may write to is not used at all.
    renderer.reset();
    window.reset();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Set explicitly because the process umask would normally take away write access for others
    // when the folder is created. It must happen before Open().
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    Open();
    EXPECT_EQ(LitBoxWithLabel().rgba, first.rgba);
    // The picture is still right, so the programs were built without the folder, and nothing was
    // written into it either.
    EXPECT_TRUE(CachedPrograms(folder).empty());
    EXPECT_TRUE(sink.HasContaining(LogLevel::Warning, "not a private folder"));
}

TEST_F(GlPicture, ShadersAlsoBuildForOpenGlEs) {
    WindowSettings s;
    s.width = kW;
    s.height = kH;
    s.gles = true;
    auto w = Window::Create(s);
    if (!w) GTEST_SKIP() << "no OpenGL ES context: " << w.GetError().message;
    window = std::move(w).Get();
    auto r = GlRenderer::Create(*window);
    ASSERT_TRUE(r) << r.GetError().message;
    renderer = std::move(r).Get();
    const FrameParams f = Frame();
    Image img = LitBoxWithLabel();
    // The same two ground points and 30% margin as in the desktop test. Quality and shadows are
    // left at the renderer's defaults, so this relies on shadows being on from the start.
    EXPECT_LT(AtWorld(img, f, {0.9f, 0, -0.2f}).Luma(), AtWorld(img, f, {-1.0f, 0, -0.2f}).Luma() * 7 / 10);
}

}  // namespace
}  // namespace ironpaw
