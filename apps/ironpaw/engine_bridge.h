#pragma once
// Joins the engine modules for a run of the game: the main camera, the engine settings and the
// display size feed the renderer, and the UI reaches the renderer as an overlay. The modules stay
// independent of each other; only the executable knows them all.

#include <memory>
#include <string>
#include <vector>

#include "render/components.h"
#include "runtime/runtime.h"
#include "ui/ui_render.h"

namespace ironpaw {

class VideoPlayer;

class EngineBridge final : public WorldSystem {
public:
    /// Points the modules' caches at the application's data folder.
    explicit EngineBridge(World& world);
    /// Last of the late systems: after the camera rig has moved the cameras and the UI has built
    /// its draw list, before rendering.
    int Order() const override { return 1000; }
    /// Hands the renderer this frame's camera, engine settings and display size.
    void OnLate() override;
    /// Hands the UI to the renderer the render system has now (call again after replacing it).
    /// Without `submitDrawList` the UI keeps its fonts and pictures for layout, but its draw list
    /// does not reach the renderer (a headless run that reports no frame counts draws nothing).
    void ConnectUi(const std::string& assetRoot, bool submitDrawList = true);

private:
    /// In the background the sound is silent and playing videos are held; the return gives back
    /// the sound and plays again only the videos the trip to the background held.
    void OnAppEvent(AppEvent event);

    World& world_;
    bool silenced_ = false;
    std::vector<Ref<VideoPlayer>> heldVideos_;
    std::shared_ptr<ui::RendererUiResources> uiResources_;
    OverlayToken uiOverlay_;
};

}  // namespace ironpaw
