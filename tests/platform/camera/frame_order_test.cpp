// The rig moves the camera before the UI lays out and builds its draw list, so that UI placed
// over world points (indicators, name tags) shows where the point is in this frame's view.

#include <gtest/gtest.h>

#include <variant>

#include "camera/camera.h"
#include "camera/camera_rig.h"
#include "runtime/runtime.h"
#include "ui/ui.h"

namespace ironpaw {
namespace {

/// Walks its object along x every frame, as a player does.
class Walker : public Component {
public:
    void OnUpdate() override { Object().SetPosition(Object().Position() + Vector3{1, 0, 0}); }
};

/// A full-screen parent that places its marker child over a world point at each layout.
class WorldMarker : public ui::UiBehaviour {
public:
    WorldMarker() : UiBehaviour(ui::detail::kPreLayout) {}
    Vector3 worldPoint;
    ui::RectTransform* marker = nullptr;
    void OnPreLayout() override {
        const Vector3 screen = Camera::Main(GetWorld())->WorldToScreenPoint(worldPoint);
        marker->anchoredPosition = {screen.x, screen.y};
    }
};

TEST(FrameOrder, WorldAnchoredUiFollowsThisFramesCamera) {
    World world;
    SceneObject& player = world.CreateObject("Player");
    player.AddComponent<Walker>();
    SceneObject& cameraObject = world.CreateObject("Main Camera");
    cameraObject.SetTag("MainCamera");
    Camera& camera = cameraObject.AddComponent<Camera>();
    cameraObject.AddComponent<CameraBrain>();
    FreeLookCamera& rig = world.CreateObject("Rig").AddComponent<FreeLookCamera>();
    rig.SetFollow(&player);
    rig.SetLookAt(&player);
    rig.positionDamping = 0;

    SceneObject& canvas = world.CreateObject("Canvas");
    canvas.AddComponent<ui::RectTransform>();
    canvas.AddComponent<ui::Canvas>();
    SceneObject& layer = world.CreateObject("Markers", &canvas);
    ui::RectTransform& layerRect = layer.AddComponent<ui::RectTransform>();
    layerRect.anchorMin = {0, 0};
    layerRect.anchorMax = {1, 1};
    layerRect.sizeDelta = {0, 0};
    WorldMarker& markers = layer.AddComponent<WorldMarker>();
    SceneObject& tag = world.CreateObject("Tag", &layer);
    ui::RectTransform& tagRect = tag.AddComponent<ui::RectTransform>();
    tagRect.anchorMin = tagRect.anchorMax = {0, 0};
    tagRect.sizeDelta = {20, 20};
    tag.AddComponent<ui::Image>();
    markers.marker = &tagRect;
    markers.worldPoint = {2, 1, 4};

    for (int frame = 0; frame < 4; ++frame) {
        world.Tick(0.02f);
        const Vector3 expected = camera.WorldToScreenPoint(markers.worldPoint);
        const ui::UiDrawQuad* quad = nullptr;
        for (const auto& item : ui::UiSystem::Of(world).DrawList().items)
            if (const auto* q = std::get_if<ui::UiDrawQuad>(&item); q && q->objectId == tag.InstanceId())
                quad = q;
        ASSERT_NE(quad, nullptr);
        EXPECT_NEAR(quad->rect.Center().x, expected.x, 1e-2f) << "frame " << frame;
        EXPECT_NEAR(quad->rect.Center().y, expected.y, 1e-2f) << "frame " << frame;
    }
}

}  // namespace
}  // namespace ironpaw
