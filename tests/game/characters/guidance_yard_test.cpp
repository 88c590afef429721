// The guidance yard on the real assets: the level sets the destination through the character
// manager, the scene's guidance follows the spawned robot over the baked mesh round the wall, and
// the Use button sends it to the beacon off to the side, where the marker waits at the screen edge.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/characters/characters.h"
#include "input/input.h"
#include "navigation/components.h"
#include "render/components.h"
#include "runtime/runtime.h"
#include "support/scene_fixture.h"
#include "toolkit/navigation/navigation.h"

namespace {

using namespace ironpaw;
using KRTOOLS::NavigationSystem::NavigationSystem;

constexpr float kFrame = 1.0f / 60;

class GuidanceYardTest : public ::testing::Test {
protected:
    std::string cache =
        (std::filesystem::temp_directory_path() / ("ironpaw_guidance_yard_nav_" + std::to_string(::getpid())))
            .string();
    World world;

    void SetUp() override {
        Log::SetConsoleEnabled(std::getenv("GUIDANCE_TRACE") != nullptr);
        world.GetSystem<NavMeshSystem>().SetCacheFolder(cache);
        ASSERT_TRUE(test::LoadRealScene(world, "scenes/guidance_yard.scene", "GuidanceYard"));
    }
    void TearDown() override {
        Log::SetConsoleEnabled(true);
        std::filesystem::remove_all(cache);
    }
    void Run(float seconds) { test::TickFor(world, seconds, kFrame); }
};

TEST_F(GuidanceYardTest, TheRobotIsGuidedRoundTheWallAndTheMarkerGoesToTheEdgeForTheBeacon) {
    const int errorsBefore = Log::ErrorCount();
    Run(0.5f);
    Game::CharacterManager* manager = Game::CharacterManager::Instance();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->controller.Get(), nullptr) << "the level spawned the robot";
    NavigationSystem* guidance = manager->CurrentNavigationSystem();
    ASSERT_NE(guidance, nullptr);
    EXPECT_EQ(guidance->source.Get(), &manager->controller->Object());
    ASSERT_NE(guidance->target.Get(), nullptr);
    EXPECT_EQ(guidance->target->Name(), "Destination");
    ASSERT_TRUE(guidance->path.has_value()) << "a route over the baked mesh";
    // The wall runs from x = -15 to 5 at z = 4: the route rounds its open end.
    bool roundsTheEnd = false;
    for (const Vector3& p : *guidance->path)
        roundsTheEnd |= p.x > 5 && p.z > 3 && p.z < 5;
    EXPECT_TRUE(roundsTheEnd);
    auto* line = world.FindFirstObjectByType<LineRenderer>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->PositionCount(), static_cast<int>(guidance->path->size()) - 1);
    auto* renderer = world.FindFirstObjectByType<KRTOOLS::NavigationSystem::NavigationRenderer>();
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->targetIndicator.Get(), nullptr);
    SceneObject* marker = &renderer->targetIndicator->Object();
    EXPECT_TRUE(marker->ActiveInHierarchy());

    Input::Of(world).PressButton("Use");
    Run(0.2f);
    EXPECT_EQ(guidance->target->Name(), "Beacon");
    EXPECT_NEAR(marker->Position().x, 1280 - 100, 0.5f) << "the beacon is off the right of the view";
    EXPECT_EQ(Log::ErrorCount(), errorsBefore);
}

}  // namespace
