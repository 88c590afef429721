// The gameplay core as the owner of the enemy marker: the homing launcher finds it by its
// interface, and the marker lands where the launcher points it.

#include <gtest/gtest.h>

#include "camera/camera.h"
#include "game/characters/characters.h"
#include "runtime/runtime.h"

using namespace ironpaw;
using KRTOOLS::UI::Indicators::Indicator;

namespace {

TEST(GameplayCoreEnemyIndicator, TheLauncherFindsTheMarkerThroughTheCoreAndPlacesIt) {
    World world;
    world.CreateScene("Gameplay");
    SceneObject& cameraObject = world.CreateObject("Main Camera");
    cameraObject.SetTag("MainCamera");
    cameraObject.AddComponent<Camera>();
    SceneObject& markerObject = world.CreateObject("EnemyIndicator");
    markerObject.AddComponent<ui::RectTransform>();
    auto& marker = markerObject.AddComponent<Indicator>();
    SceneObject& labelObject = world.CreateObject("Label", &markerObject);
    auto& label = labelObject.AddComponent<ui::Text>();
    marker.infoText = Ref<ui::Text>(&label);
    auto& core = world.CreateObject("GameplayCore").AddComponent<Game::GameplayCore>();

    EnemyIndicatorSource* source = world.FindFirstObjectByType<EnemyIndicatorSource>();
    ASSERT_EQ(source, &core);
    EXPECT_EQ(source->EnemyIndicatorObject(), nullptr) << "no marker authored yet";
    source->ShowEnemyIndicatorAtWorldPosition("Turret", {0, 0, 10});  // nothing to place: no effect

    core.enemyIndicator = Ref<Indicator>(&marker);
    EXPECT_EQ(source->EnemyIndicatorObject(), &markerObject);
    source->ShowEnemyIndicatorAtWorldPosition("Turret", {0, 0, 10});  // straight ahead: screen centre
    EXPECT_NEAR(markerObject.Position().x, 640, 0.01f);
    EXPECT_NEAR(markerObject.Position().y, 360, 0.01f);
    EXPECT_EQ(label.GetText(), "Turret");
    source->ShowEnemyIndicatorAtWorldPosition("", {50, 0, 10});  // far right: the padded edge
    EXPECT_NEAR(markerObject.Position().x, 1180, 0.01f);
}

}  // namespace
