#include "frontend.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "app/application.h"
#include "engine_bridge.h"
#include "input/input.h"
#include "input/input_script.h"
#include "render/components.h"
#include "render/gl_renderer.h"
#include "render/window.h"
#include "runtime/display.h"
#include "runtime/log.h"

namespace ironpaw {

namespace {

// What a windowed run keeps between frames. The window outlives the world (and so the renderer).
struct WindowState {
    std::unique_ptr<Window> window;
    RunOptions options;
    uint64_t lastCounter = 0;
    bool screenshotTaken = false;
    /// Pictures asked for by the input script, saved at the end of the frame.
    std::vector<std::string> pendingShots;
};

// Starts the input script of the run; a script that does not load ends the run at once.
void StartInputScript(World& world, const RunOptions& options) {
    if (options.inputScript.empty()) return;
    if (Status played = Input::Of(world).PlayScriptFile(options.inputScript); !played) {
        Log::Error(played.GetError().message);
        Application::Quit();
    }
}

// Actions timed after the end of the run never ran: say so, so that a script cut short by
// --frames or --seconds does not pass as played.
void ReportUnplayedScript(World& world) {
    std::span<const InputAction> unplayed = Input::Of(world).UnplayedScriptActions();
    if (unplayed.empty()) return;
    const InputAction& first = unplayed.front();
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", first.time);
    Log::Warning("Input script: " + std::to_string(unplayed.size()) +
                 " action(s) timed after the end of the run did not run (the first at line " +
                 std::to_string(first.line) + ", " + at + " s)");
}

bool IsLastFrame(const World& world, const RunOptions& o) {
    if (o.frames > 0) return world.Time().frameCount >= o.frames;
    if (o.seconds > 0) return world.Time().unscaledTime >= o.seconds - 1e-9;
    return false;
}

// Window and app events the frontend itself answers; false for a request to quit. The system's
// lifecycle events go to the world's `AppLifecycle`, whose listeners pause, silence and write.
bool HandleAppEvent(World& world, const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            return false;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN ||
                e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                Application::NotifyBackground();
            return true;
        case SDL_APP_WILLENTERBACKGROUND:
            AppLifecycle::Of(world).Raise(AppEvent::WillEnterBackground);
            return true;
        case SDL_APP_DIDENTERFOREGROUND:
            AppLifecycle::Of(world).Raise(AppEvent::DidEnterForeground);
            return true;
        case SDL_APP_LOWMEMORY:
            AppLifecycle::Of(world).Raise(AppEvent::LowMemory);
            return true;
        case SDL_APP_TERMINATING:
            AppLifecycle::Of(world).Raise(AppEvent::Terminating);
            return false;
        default:
            return true;
    }
}

// The game plays in landscape: a portrait window shows it letterboxed, as a 16:9 screen across
// the window's width between black bars (the renderer centres it, input maps fingers into it).
void FitScreenToWindow(World& world, const Window& window) {
    const int w = window.Width(), h = window.Height();
    const int screenH = h > w ? std::max(1, (w * 9 + 8) / 16) : h;
    Display::Of(world).SetSize(w, screenH);
    Input::Of(world).windowSize = Vector2{static_cast<float>(w), static_cast<float>(h)};
}

// Takes the frame's window events. The display size is set once, from the window as it is after
// them (a resize among them included), before input translates any: finger positions and the
// flip to y up need it.
bool PumpEvents(World& world, const Window& window) {
    std::vector<SDL_Event> events;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        events.push_back(e);
    FitScreenToWindow(world, window);
    for (const SDL_Event& event : events) {
        if (!HandleAppEvent(world, event)) return false;
        Input::Of(world).HandleSdlEvent(event);
    }
    return true;
}

}  // namespace

Frontend HeadlessFrontend() {
    Frontend f;
    f.setUp = [](World& world, const RunOptions& options) {
        // Nothing is drawn: the 3D scene and the UI's draw list only go to the renderer when the
        // frame counts are reported.
        world.GetSystem<EngineBridge>().ConnectUi(options.assets, options.stats);
        world.GetSystem<RenderSystem>().SetSceneDrawing(options.stats);
        Input::Of(world).SetScreenshotHandler([](const std::string& file) {
            Log::Info("Screenshot " + file + " skipped: no window in a headless run");
        });
        StartInputScript(world, options);
    };
    f.tearDown = [](World& world) { ReportUnplayedScript(world); };
    return f;
}

Frontend WindowFrontend() {
    auto state = std::make_shared<WindowState>();
    Frontend f;
    f.setUp = [state](World& world, const RunOptions& options) {
        state->options = options;
        // Fingers arrive as fingers only: no mouse made from touches, no touches from the mouse.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        WindowSettings settings;
        settings.gles = options.gles;
        settings.width = options.windowWidth;
        settings.height = options.windowHeight;
        auto window = Window::Create(settings);
        if (!window) {
            Log::Error("Cannot open a window: " + window.GetError().message);
            return;
        }
        state->window = std::move(window).Get();
        Log::Info("Window: " + state->window->VideoDriver() + ", " + state->window->ContextDescription());
        auto renderer = GlRenderer::Create(*state->window);
        if (!renderer) {
            Log::Error("Cannot start the renderer: " + renderer.GetError().message);
            return;
        }
        world.GetSystem<RenderSystem>().SetRenderer(std::move(renderer).Get());
        EngineBridge& bridge = world.GetSystem<EngineBridge>();
        bridge.ConnectUi(options.assets);
        FitScreenToWindow(world, *state->window);
        Input::Of(world).SetScreenshotHandler(
            [state](const std::string& file) { state->pendingShots.push_back(file); });
        // The script's fingers and app events take the window's own path, through SDL's queue.
        Input::Of(world).RouteScriptThroughEventQueue(true);
        StartInputScript(world, options);
        state->lastCounter = SDL_GetPerformanceCounter();
    };
    f.beginFrame = [state](World& world) {
        if (!state->window) return false;
        return PumpEvents(world, *state->window);
    };
    f.frameTime = [state]() {
        int target = 0;
        if (World* w = World::Current()) target = w->Time().targetFrameRate;
        uint64_t now = SDL_GetPerformanceCounter();
        double seconds = static_cast<double>(now - state->lastCounter) /
                         static_cast<double>(SDL_GetPerformanceFrequency());
        if (target > 0 && seconds < 1.0 / target) {
            std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / target - seconds));
            now = SDL_GetPerformanceCounter();
            seconds = static_cast<double>(now - state->lastCounter) /
                      static_cast<double>(SDL_GetPerformanceFrequency());
        }
        state->lastCounter = now;
        return static_cast<float>(seconds);
    };
    f.endFrame = [state](World& world) {
        if (!state->window) return;
        for (const std::string& file : state->pendingShots)
            if (!state->window->SavePng(file)) Log::Error("Cannot write the screenshot " + file);
        state->pendingShots.clear();
        if (!state->options.screenshot.empty() && !state->screenshotTaken &&
            IsLastFrame(world, state->options)) {
            state->screenshotTaken = true;
            if (!state->window->SavePng(state->options.screenshot))
                Log::Error("Cannot write the screenshot " + state->options.screenshot);
        }
        state->window->Swap();
    };
    f.tearDown = [](World& world) { ReportUnplayedScript(world); };
    return f;
}

}  // namespace ironpaw
