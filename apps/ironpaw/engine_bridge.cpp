#include "engine_bridge.h"

#include "audio/audio.h"
#include "camera/camera.h"
#include "render/components.h"

namespace ironpaw {

void EngineBridge::SetScreenSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    width_ = width;
    height_ = height;
    ironpaw::SetScreenSize(world_, width, height);
    world_.GetSystem<RenderSystem>().SetScreenSize(width, height);
}

void EngineBridge::OnLate() {
    RenderSystem& render = world_.GetSystem<RenderSystem>();
    const EngineSettings& settings = world_.Settings();
    if (render.Quality() != settings.qualityLevel) render.SetQuality(settings.qualityLevel);
    if (render.Shadows() != settings.shadows) render.SetShadows(settings.shadows);
    AudioListener::SetVolume(settings.masterVolume);
    if (Camera* camera = Camera::Main(world_)) {
        render.SetCamera(camera->ViewMatrix(), camera->ProjectionMatrix());
        render.SetClearColor(camera->backgroundColor);
    } else {
        render.ClearCamera();
    }
}

}  // namespace ironpaw
