// Frame cost of the renderer. The null renderer's time is the CPU work every frame pays (recording,
// culling, sorting, batching); the GL figures add the driver and, on build machines, Mesa's
// software rasteriser, so they are wall-clock times of whole frames including the swap.
//
// Read together in one run:
// - Null/Objects/N: cost as the scene grows (10 to 1,000 objects); the draw-call counter stays
//   flat because same-mesh same-material draws are instanced.
// - RenderSystem/500 against Null/Objects/500: what walking the components adds.
// - Ui/N: batching of 100 and 1,000 quads (draw calls stay at one).
// - Gl/Objects/500 and Gl/Ui/1000: the same frames through OpenGL (skipped without a display).
// - Particles/2000: one frame of effects holding 2,000 live particles (a flame jet, smoke and
//   sparks): simulation, collection and planning on the CPU, through the null renderer.
// - Model/Import: reading the generator's largest model file into mesh data.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "render/components.h"
#include "render/gl_renderer.h"
#include "render/model.h"
#include "render/particles.h"
#include "render/window.h"
#include "runtime/runtime.h"

namespace {

using namespace ironpaw;

FrameParams Camera(int w = 1280, int h = 720) {
    FrameParams f;
    const Vector3 eye{0, 35, -55};
    f.view = Matrix4x4::View(eye, Quaternion::LookRotation(Vector3{0, 0, 5} - eye));
    f.projection = Matrix4x4::Perspective(60, static_cast<float>(w) / static_cast<float>(h), 0.1f, 300);
    f.screenWidth = w;
    f.screenHeight = h;
    return f;
}

// A level-like mix: boxes and spheres in a grid, capsules and cylinders, a ground plane, four
// colours, a few textured crates.
struct Scene {
    struct Draw {
        MeshId mesh;
        Matrix4x4 world;
        Material material;
    };
    std::vector<Draw> draws;

    Scene(Renderer& r, int count) {
        const MeshId shapes[4] = {r.Primitive(PrimitiveShape::Box), r.Primitive(PrimitiveShape::Sphere),
                                  r.Primitive(PrimitiveShape::Capsule, 2, 0.5f),
                                  r.Primitive(PrimitiveShape::Cylinder)};
        const Color colours[4] = {Color::Red(), Color::Green(), Color::Blue(), Color::Gray()};
        const TextureId crate = r.CreateTexture(2, 2, std::vector<uint8_t>(16, 180));
        draws.push_back(
            {r.Primitive(PrimitiveShape::Plane), Matrix4x4::TRS({}, {}, {80, 1, 80}), {Color::Gray()}});
        for (int i = 1; i < count; ++i) {
            const float x = static_cast<float>(i % 32) * 2.2f - 35,
                        z = static_cast<float>(i / 32) * 2.2f - 20;
            Material m{colours[i % 4]};
            if (i % 17 == 0) m.texture = crate;
            draws.push_back({shapes[i % 4],
                             Matrix4x4::TRS({x, 0.5f, z}, Quaternion::Euler(0, i * 7.0f, 0), {1, 1, 1}), m});
        }
    }
    void Submit(Renderer& r) const {
        r.SetLight({{0.4f, -1, 0.3f}});
        for (const Draw& d : draws)
            r.Submit(d.mesh, d.world, d.material);
    }
};

void Report(benchmark::State& state, const RenderStats& s) {
    state.counters["drawCalls"] = s.drawCalls;
    state.counters["triangles"] = static_cast<double>(s.triangles);
}

void BM_NullObjects(benchmark::State& state) {
    NullRenderer r;
    Scene scene(r, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        r.BeginFrame(Camera());
        scene.Submit(r);
        benchmark::DoNotOptimize(r.EndFrame());
    }
    Report(state, r.Stats());
}
BENCHMARK(BM_NullObjects)->Name("Null/Objects")->Arg(10)->Arg(100)->Arg(500)->Arg(1000);

void BM_RenderSystem(benchmark::State& state) {
    World world;
    world.CreateScene("bench");
    RenderSystem& system = world.GetSystem<RenderSystem>();
    FrameParams cam = Camera();
    system.SetCamera(cam.view, cam.projection);
    world.CreateObject("sun").AddComponent<DirectionalLight>().Object().SetEulerAngles({50, 20, 0});
    const PrimitiveShape shapes[4] = {PrimitiveShape::Box, PrimitiveShape::Sphere, PrimitiveShape::Capsule,
                                      PrimitiveShape::Cylinder};
    for (int i = 0; i < state.range(0); ++i) {
        SceneObject& o = world.CreateObject("object");
        o.SetPosition({static_cast<float>(i % 32) * 2.2f - 35, 0.5f, static_cast<float>(i / 32) * 2.2f - 20});
        auto& m = o.AddComponent<MeshRenderer>();
        m.mesh = shapes[i % 4];
        m.color = i % 2 ? Color::Red() : Color::Blue();
    }
    for (auto _ : state)
        system.RenderFrame();
    Report(state, system.Stats());
}
BENCHMARK(BM_RenderSystem)->Name("RenderSystem")->Arg(500);

void SubmitUi(Renderer& r, int quads) {
    for (int i = 0; i < quads; ++i) {
        const float x = static_cast<float>(i % 40) * 31, y = static_cast<float>(i / 40) * 27;
        r.SubmitQuad({.rect = {x, y, 28, 24}, .color = {1, 1, 1, 0.8f}});
    }
    r.SubmitText({.text = "Coins 1250   Level 3", .size = 24, .rect = {20, 650, 400, 40}});
}

void BM_Ui(benchmark::State& state) {
    NullRenderer r;
    for (auto _ : state) {
        r.BeginFrame(Camera());
        SubmitUi(r, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(r.EndFrame());
    }
    Report(state, r.Stats());
}
BENCHMARK(BM_Ui)->Name("Ui")->Arg(100)->Arg(1000);

void BM_Particles(benchmark::State& state) {
    World world;
    world.CreateScene("bench");
    RenderSystem& system = world.GetSystem<RenderSystem>();
    FrameParams cam = Camera();
    system.SetCamera(cam.view, cam.projection);
    const int live = static_cast<int>(state.range(0));
    // Three effects of a third each, kept full: lifetime x rate = live particles.
    std::vector<ParticleSystem*> effects;
    for (int i = 0; i < 3; ++i) {
        SceneObject& o = world.CreateObject("effect");
        o.SetActive(false);
        o.SetPosition({static_cast<float>(i) * 4 - 4, 1, 0});
        auto& p = o.AddComponent<ParticleSystem>();
        p.lifetime = 1;
        p.rate = static_cast<float>(live) / 3;
        p.maxParticles = live;
        p.speed = 4;
        p.spreadAngle = 20.0f + 30.0f * i;
        p.gravity = i == 2 ? 1.0f : -0.1f;
        p.additive = i != 1;
        o.SetActive(true);
        effects.push_back(&p);
    }
    for (int i = 0; i < 90; ++i)
        world.Tick(1.0f / 60);  // fill up
    for (auto _ : state) {
        for (ParticleSystem* p : effects)
            p->Simulate(1.0f / 60);
        system.RenderFrame();
    }
    state.counters["particles"] = system.Stats().particles;
    Report(state, system.Stats());
}
BENCHMARK(BM_Particles)->Name("Particles")->Arg(2000)->Unit(benchmark::kMicrosecond);

// The largest file the model generator writes.
std::string LargestModel() {
    namespace fs = std::filesystem;
    std::string best;
    uintmax_t size = 0;
    for (const auto& e : fs::recursive_directory_iterator(IRONPAW_SOURCE_DIR "/assets/models"))
        if (e.path().extension() == ".glb" && e.file_size() > size) {
            size = e.file_size();
            best = e.path().string();
        }
    return best;
}

void BM_ModelImport(benchmark::State& state) {
    const std::string path = LargestModel();
    size_t triangles = 0;
    for (auto _ : state) {
        Result<ModelData> m = ImportModel(path);
        if (!m) {
            state.SkipWithError(m.GetError().message.c_str());
            return;
        }
        triangles = m.Get().TriangleCount();
        benchmark::DoNotOptimize(m);
    }
    state.SetLabel(path.substr(path.rfind("models/")));
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_ModelImport)->Name("Model/Import")->Unit(benchmark::kMicrosecond);

// One window for every GL benchmark; null when none can be opened.
struct Gl {
    std::unique_ptr<Window> window;
    std::unique_ptr<GlRenderer> renderer;
    static Gl& Get() {
        static Gl gl = [] {
            Gl g;
            WindowSettings s;
            s.title = "bench_render";
            s.resizable = false;
            if (auto w = Window::Create(s)) {
                g.window = std::move(w).Get();
                if (auto r = GlRenderer::Create(*g.window)) g.renderer = std::move(r).Get();
            }
            return g;
        }();
        return gl;
    }
};

void BM_GlObjects(benchmark::State& state) {
    Gl& gl = Gl::Get();
    if (!gl.renderer) {
        state.SkipWithError("no GL window");
        return;
    }
    Renderer& r = *gl.renderer;
    Scene scene(r, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        r.BeginFrame(Camera(gl.window->Width(), gl.window->Height()));
        scene.Submit(r);
        r.EndFrame();
        gl.window->Swap();
    }
    Report(state, r.Stats());
}
BENCHMARK(BM_GlObjects)->Name("Gl/Objects")->Arg(500)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GlUi(benchmark::State& state) {
    Gl& gl = Gl::Get();
    if (!gl.renderer) {
        state.SkipWithError("no GL window");
        return;
    }
    Renderer& r = *gl.renderer;
    for (auto _ : state) {
        r.BeginFrame(Camera(gl.window->Width(), gl.window->Height()));
        SubmitUi(r, static_cast<int>(state.range(0)));
        r.EndFrame();
        gl.window->Swap();
    }
    Report(state, r.Stats());
}
BENCHMARK(BM_GlUi)->Name("Gl/Ui")->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
