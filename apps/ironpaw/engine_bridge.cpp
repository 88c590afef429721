#include "engine_bridge.h"

#include "app/application.h"
#include "audio/audio.h"
#include "camera/camera.h"
#include "navigation/components.h"
#include "render/components.h"
#include "ui/ui_render.h"

namespace ironpaw {

EngineBridge::EngineBridge(World& world) : world_(world) {
    world.GetSystem<NavMeshSystem>().SetCacheFolder(Application::PersistentDataPath() + "/navmesh-cache");
}

void EngineBridge::SetScreenSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    width_ = width;
    height_ = height;
    ironpaw::SetScreenSize(world_, width, height);
    world_.GetSystem<RenderSystem>().SetScreenSize(width, height);
    ui::UiSystem::Of(world_).SetScreenSize({static_cast<float>(width), static_cast<float>(height)});
}

void EngineBridge::ConnectUi(const std::string& assetRoot) {
    uiOverlay_.reset();
    Renderer& renderer = world_.GetSystem<RenderSystem>().GetRenderer();
    auto resources = std::make_shared<ui::RendererUiResources>(renderer, assetRoot);
    ui::UiSystem::Of(world_).SetResources(resources);
    uiResources_ = resources;
    uiOverlay_ = world_.GetSystem<RenderSystem>().AddOverlay(
        [this, resources](Renderer& r) {
            ui::SubmitUiDrawList(r, ui::UiSystem::Of(world_).DrawList(), *resources);
        },
        100);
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
