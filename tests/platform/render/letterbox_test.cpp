// A screen smaller than its window (the landscape game in a portrait window) is centred in it
// between black bars: the 3D picture, the UI and the UI's clipping all land inside the screen.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "render/gl_renderer.h"
#include "render/window.h"
#include "runtime/log.h"

namespace ironpaw {
namespace {

constexpr int kWindowW = 180, kWindowH = 320;
constexpr int kScreenW = 180, kScreenH = 101;  // 16:9 across the window's width

TEST(Letterbox, TheScreenIsCentredBetweenBlackBarsAndItsUiClipsInsideIt) {
    const auto cache =
        std::filesystem::temp_directory_path() / ("ironpaw-letterbox-" + std::to_string(getpid()));
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    Log::SetConsoleEnabled(false);
    WindowSettings s;
    s.width = kWindowW;
    s.height = kWindowH;
    s.resizable = false;
    s.hidden = true;
    auto window = Window::Create(s);
    if (!window) GTEST_SKIP() << "no window: " << window.GetError().message;
    if (window.Get()->Width() != kWindowW || window.Get()->Height() != kWindowH)
        GTEST_SKIP() << "this video driver gave another window size";
    auto renderer = GlRenderer::Create(*window.Get());
    ASSERT_TRUE(renderer) << renderer.GetError().message;

    FrameParams f;
    f.screenWidth = kScreenW;
    f.screenHeight = kScreenH;
    f.view = Matrix4x4::View({0, 2, -5}, Quaternion::LookRotation(Vector3{0, -2, 5}));
    f.projection = Matrix4x4::Perspective(50, static_cast<float>(kScreenW) / kScreenH, 0.1f, 100);
    f.clearColor = {0, 0, 1, 1};
    GlRenderer& r = *renderer.Get();
    r.BeginFrame(f);
    r.SetLight({{0.3f, -1, 0.2f}, Color::White(), 1.0f, false, 1.0f});
    // A green ground filling the view, and a red UI quad over the whole screen clipped to its left
    // half.
    r.Submit(r.Primitive(PrimitiveShape::Plane), Matrix4x4::TRS({}, {}, {50, 1, 50}), {Color{0, 0.8f, 0}});
    r.SubmitQuad({.rect = {0, 0, kScreenW, kScreenH},
                  .color = Color{1, 0, 0, 1},
                  .clip = true,
                  .clipRect = {0, 0, kScreenW / 2.0f, kScreenH}});
    r.EndFrame();
    const Image img = window.Get()->ReadPixels();
    auto at = [&](int x, int y) {  // column, row from the top
        const uint8_t* p = img.At(x, y);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const int top = (kWindowH - kScreenH) / 2;
    for (int y : {2, top - 3, top + kScreenH + 3, kWindowH - 3})
        EXPECT_EQ(at(kWindowW / 2, y), (std::array<int, 3>{0, 0, 0})) << "bar row " << y;
    const auto left = at(kScreenW / 4, top + kScreenH / 2), right = at(3 * kScreenW / 4, top + kScreenH / 2);
    EXPECT_GT(left[0], 200) << "the UI quad shows in the screen's left half";
    EXPECT_LT(left[1], 60);
    EXPECT_LT(right[0], 60) << "and is clipped at the screen's middle, not the window's";
    EXPECT_GT(right[1] + right[2], 100) << "the 3D picture shows there";
    renderer = Error{"", 0, ""};
    Log::SetConsoleEnabled(true);
    std::filesystem::remove_all(cache);
}

}  // namespace
}  // namespace ironpaw
