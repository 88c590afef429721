#pragma once
// Joins the engine modules for a run of the game: the main camera feeds the renderer, the
// engine settings reach the renderer, and the window's size reaches every module that needs it.
// The modules stay independent of each other; only the executable knows them all.

#include <memory>

#include "render/components.h"
#include "runtime/runtime.h"

namespace ironpaw {

class EngineBridge final : public WorldSystem {
public:
    /// Points the modules' caches at the application's data folder.
    explicit EngineBridge(World& world);
    /// Late in the frame (after the camera rig) and before rendering.
    int Order() const override { return 1000; }
    void OnLate() override;
    void SetScreenSize(int width, int height);
    /// Hands the UI to the renderer the render system has now (call again after replacing it).
    void ConnectUi(const std::string& assetRoot);

private:
    World& world_;
    std::shared_ptr<void> uiResources_;
    OverlayToken uiOverlay_;
    int width_ = 1280;
    int height_ = 720;
};

}  // namespace ironpaw
