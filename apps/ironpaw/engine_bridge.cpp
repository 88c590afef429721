#include "engine_bridge.h"

#include "app/application.h"
#include "audio/audio.h"
#include "audio/video_player.h"
#include "camera/camera.h"
#include "navigation/components.h"
#include "runtime/display.h"
#include "runtime/log.h"
#include "runtime/user_folders.h"

namespace ironpaw {

EngineBridge::EngineBridge(World& world) : world_(world) {
    Display::Of(world);  // made now: systems are not made while the world walks them
    world.GetSystem<NavMeshSystem>().SetCacheFolder(Application::PersistentDataPath() + "/navmesh-cache");
    AppLifecycle::Of(world).AddListener([this](AppEvent event) { OnAppEvent(event); });
    // Parsed copies of the authored files, so that a level loads without parsing its text again.
    const std::string assetCache = user_folders::CacheFolder("assets");
    if (const std::string why = user_folders::PreparePrivateFolder(assetCache); why.empty())
        world.Assets().SetCacheFolder(assetCache);
    else
        Log::Warning("The asset cache folder '" + assetCache + "' cannot be used (" + why +
                     "); files are parsed every run");
}

void EngineBridge::OnAppEvent(AppEvent event) {
    if (event == AppEvent::WillEnterBackground) {
        silenced_ = true;
        AudioListener::SetVolume(0);
        for (VideoPlayer* video : world_.FindObjectsByType<VideoPlayer>())
            if (video->IsPlaying()) {
                video->Pause();
                heldVideos_.emplace_back(*video);
            }
    } else if (event == AppEvent::DidEnterForeground) {
        silenced_ = false;
        AudioListener::SetVolume(world_.Settings().masterVolume);
        for (const Ref<VideoPlayer>& held : heldVideos_)
            if (VideoPlayer* video = held.Get(); video && video->IsPaused()) video->Play();
        heldVideos_.clear();
    }
}

void EngineBridge::ConnectUi(const std::string& assetRoot, bool submitDrawList) {
    uiOverlay_.reset();
    Renderer& renderer = world_.GetSystem<RenderSystem>().GetRenderer();
    uiResources_ = std::make_shared<ui::RendererUiResources>(renderer, assetRoot);
    ui::UiSystem::Of(world_).SetResources(uiResources_);
    // Without a renderer to take it, nobody reads the draw list: the UI lays itself out when
    // asked (pointers, queries) and skips building it.
    ui::UiSystem::Of(world_).buildDrawListEachFrame = submitDrawList;
    if (!submitDrawList) return;
    uiOverlay_ = world_.GetSystem<RenderSystem>().AddOverlay(
        [this, resources = uiResources_](Renderer& r) {
            ui::SubmitUiDrawList(r, ui::UiSystem::Of(world_).DrawList(), *resources);
        },
        100);
}

void EngineBridge::OnLate() {
    RenderSystem& render = world_.GetSystem<RenderSystem>();
    const Display& display = Display::Of(world_);
    render.SetScreenSize(display.Width(), display.Height());
    const EngineSettings& settings = world_.Settings();
    if (render.Quality() != settings.qualityLevel) render.SetQuality(settings.qualityLevel);
    if (render.Shadows() != settings.shadows) render.SetShadows(settings.shadows);
    AudioListener::SetVolume(silenced_ ? 0.0f : settings.masterVolume);
    if (Camera* camera = Camera::Main(world_)) {
        render.SetCamera(camera->ViewMatrix(), camera->ProjectionMatrix());
        render.SetClearColor(camera->backgroundColor);
    } else {
        render.ClearCamera();
    }
}

}  // namespace ironpaw
