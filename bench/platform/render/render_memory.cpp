// Prints the process's resident memory after each step of bringing up a window and drawing with
// the GL renderer, so that the window's extra memory over a headless run can be split into the
// driver's share and ours. Run: build/bin/render_memory [WIDTH HEIGHT] (needs a display).

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "render/gl_renderer.h"
#include "render/window.h"

namespace {

using namespace ironpaw;

// Resident and peak resident memory in MiB, from /proc.
void Report(const char* step) {
    std::ifstream status("/proc/self/status");
    std::string line;
    double rss = 0, peak = 0;
    while (std::getline(status, line)) {
        // The prefix is six characters long, and stod skips the padding and stops at the unit. The
        // kernel counts in kB, so 51200 prints as 50.0 MiB.
        if (line.rfind("VmRSS:", 0) == 0) rss = std::stod(line.substr(6)) / 1024;
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stod(line.substr(6)) / 1024;
    }
    // Survives between calls, so each line shows the change since the previous report. The first
    // line's change equals its whole figure.
    static double last = 0;
    std::printf("%-52s rss %7.1f MiB (%+6.1f)  peak %7.1f MiB\n", step, rss, rss - last, peak);
    last = rss;
}

// The camera looks from the eye at the origin, hence the direction -eye. The casts keep the aspect
// ratio fractional, where integer division would turn 1280 / 720 into 1.
FrameParams Frame(int w, int h) {
    FrameParams f;
    const Vector3 eye{0, 5, -8};
    f.view = Matrix4x4::View(eye, Quaternion::LookRotation(-eye));
    f.projection = Matrix4x4::Perspective(60, static_cast<float>(w) / static_cast<float>(h), 0.1f, 100);
    f.screenWidth = w;
    f.screenHeight = h;
    return f;
}

// The flags add content to a frame that otherwise holds one quad, so a caller can bring in one
// feature at a time and see its cost in the next report.
void Draw(GlRenderer& r, Window& window, bool scene, bool text) {
    // Read from the window on every frame, so the view follows its actual size rather than the
    // requested one.
    const FrameParams f = Frame(window.Width(), window.Height());
    r.BeginFrame(f);
    if (scene) {
        r.SetLight({{0.4f, -1, 0.3f}});
        r.Submit(r.Primitive(PrimitiveShape::Plane), Matrix4x4::TRS({}, {}, {20, 1, 20}), {Color::Gray()});
        r.Submit(r.Primitive(PrimitiveShape::Box), Matrix4x4::TRS({0, 0.5f, 0}, {}, {1, 1, 1}), {Color::Red()});
    }
    // Each line's top is four times its size, from 64 for size 16 to 256 for size 64.
    if (text)
        for (int size : {16, 24, 32, 48, 64})
            r.SubmitText({.text = "Ironpaw 0123456789 The quick brown fox jumps", .size = static_cast<float>(size),
                          .rect = {10, static_cast<float>(size) * 4, 1200, 80}});
    r.SubmitQuad({.rect = {10, 10, 200, 40}, .color = {0, 0, 0, 0.5f}});
    r.EndFrame();
    window.Swap();
}

}  // namespace

// The order of the steps is the measurement: each adds something to what is already loaded, and
// its report shows only that increase. Moving a step charges shared set-up to a different line.
int main(int argc, char** argv) {
    WindowSettings s;
    // Any other argument count keeps the default window settings.
    if (argc == 3) {
        s.width = std::atoi(argv[1]);
        s.height = std::atoi(argv[2]);
    }
    Report("start (the libraries mapped)");
    auto window = Window::Create(s);
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", window.GetError().message.c_str());
        return 1;
    }
    Report("window and GL context (driver set-up)");
    // Declared after the window it draws to, so it is destroyed before it on return.
    auto made = GlRenderer::Create(*window.Get());
    if (!made) {
        std::fprintf(stderr, "no renderer: %s\n", made.GetError().message.c_str());
        return 1;
    }
    GlRenderer& r = *made.Get();
    Report("renderer made (no program built yet)");
    // Starting at the lowest quality without shadows leaves those costs for the later steps.
    r.SetQuality(0);
    r.SetShadows(false);
    Draw(r, *window.Get(), false, false);
    Report("UI-only frame, quality 0 (UI program, targets)");
    Draw(r, *window.Get(), false, true);
    Report("text in five sizes (font, glyph atlas)");
    Draw(r, *window.Get(), true, true);
    Report("3D frame, quality 0, no shadows (lit program)");
    // Quality stays at 0 here, so the increase belongs to shadows alone.
    r.SetShadows(true);
    Draw(r, *window.Get(), true, true);
    Report("shadows on: 512 shadow map");
    // Multisampling and the shadow map change together, so this figure covers both.
    r.SetQuality(1);
    Draw(r, *window.Get(), true, true);
    Report("quality 1: MSAA 2, 1024 shadow map");
    r.SetQuality(2);
    Draw(r, *window.Get(), true, true);
    Report("quality 2: MSAA 4, 2048 shadow map");
    // The same frame repeated: a change near zero means memory has settled, while steady growth
    // would point to something kept per frame.
    for (int i = 0; i < 10; ++i)
        Draw(r, *window.Get(), true, true);
    Report("ten more frames (steady state)");
    return 0;
}
