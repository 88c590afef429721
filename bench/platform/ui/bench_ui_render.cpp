// What a picture made by code costs per frame on its way to the renderer: a 640 x 360 RawImage
// (a video frame's size on a phone) among 100 ordinary images.
//
// Read together in one run:
// - Null/Still against Null/NoPicture: what an unchanged picture adds to a frame (a version
//   check; no copy). The target is under 10 %.
// - Null/NewPicture against Null/Still: the copy a new picture costs, paid only when it changes.
// - Gl/Still and Gl/NewPicture: the same through OpenGL, upload included (skipped without a display).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "render/gl_renderer.h"
#include "render/window.h"
#include "runtime/runtime.h"
#include "ui/ui.h"
#include "ui/ui_render.h"

namespace {

using namespace ironpaw;

enum class Picture { None, Still, New };

struct Screen {
    explicit Screen(Renderer& r) : renderer(r), resources(r, "") {
        system.SetScreenSize({1280, 720});
        SceneObject& canvas = world.CreateObject("Canvas");
        canvas.AddComponent<ui::RectTransform>();
        canvas.AddComponent<ui::Canvas>();
        for (int i = 0; i < 100; ++i) {
            SceneObject& o = world.CreateObject("Image", &canvas);
            auto& rt = o.AddComponent<ui::RectTransform>();
            rt.anchoredPosition = {static_cast<float>(i % 10) * 60 - 300,
                                   static_cast<float>(i / 10) * 40 - 200};
            rt.sizeDelta = {50, 30};
            o.AddComponent<ui::Image>().color = Color{0.2f, 0.4f, 0.8f, 1};
        }
        SceneObject& video = world.CreateObject("Video", &canvas);
        video.AddComponent<ui::RectTransform>().sizeDelta = {640, 360};
        raw = &video.AddComponent<ui::RawImage>();
        frames[0].assign(640 * 360 * 4, 40);
        frames[1].assign(640 * 360 * 4, 200);
        buffer->SetPixels(640, 360, frames[0]);
    }

    void Frame(Picture picture) {
        raw->SetSource(picture == Picture::None ? nullptr : buffer);
        if (picture == Picture::New) buffer->SetPixels(640, 360, frames[++count % 2]);
        world.Tick(1.0f / 60);
        renderer.BeginFrame({});
        ui::SubmitUiDrawList(renderer, system.DrawList(), resources);
        benchmark::DoNotOptimize(renderer.EndFrame());
    }

    World world;
    ui::UiSystem& system = ui::UiSystem::Of(world);
    Renderer& renderer;
    ui::RendererUiResources resources;
    ui::RawImage* raw = nullptr;
    std::shared_ptr<ui::PixelBuffer> buffer = std::make_shared<ui::PixelBuffer>();
    std::vector<uint8_t> frames[2];
    int count = 0;
};

void Run(benchmark::State& state, Renderer& renderer, Picture picture) {
    Screen screen(renderer);
    screen.Frame(picture);
    const uint64_t uploads = renderer.TextureUploads();
    for (auto _ : state)
        screen.Frame(picture);
    state.counters["uploads/frame"] = static_cast<double>(renderer.TextureUploads() - uploads) /
                                      static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

void BM_Null(benchmark::State& state, Picture picture) {
    NullRenderer renderer;
    Run(state, renderer, picture);
}

void BM_Gl(benchmark::State& state, Picture picture, bool swap) {
    WindowSettings s;
    s.width = 1280;
    s.height = 720;
    auto opened = Window::Create(s);
    if (!opened) {
        state.SkipWithError(("no window: " + opened.GetError().message).c_str());
        for (auto _ : state) {
        }
        return;
    }
    auto window = std::move(opened).Get();
    auto made = GlRenderer::Create(*window);
    if (!made) {
        state.SkipWithError(made.GetError().message.c_str());
        for (auto _ : state) {
        }
        return;
    }
    auto renderer = std::move(made).Get();
    Run(state, *renderer, picture);
    if (swap) window->Swap();
}

BENCHMARK_CAPTURE(BM_Null, NoPicture, Picture::None);
BENCHMARK_CAPTURE(BM_Null, Still, Picture::Still);
BENCHMARK_CAPTURE(BM_Null, NewPicture, Picture::New);
BENCHMARK_CAPTURE(BM_Gl, Still, Picture::Still, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Gl, NewPicture, Picture::New, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
