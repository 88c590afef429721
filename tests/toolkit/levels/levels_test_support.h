#pragma once
// Small worlds for the level tests: quiet logs, campaigns and templates made in code, stand-ins
// for the game's campaign level manager and advertising manager, and ticking helpers.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/runtime.h"
#include "support/quiet_log.h"
#include "toolkit/levels/levels.h"
#include "toolkit/levels/scene_manager.h"
#include "ui/elements.h"

namespace levels_test {

using namespace ironpaw;
using namespace KRTOOLS::LevelManagement;

using ironpaw::test::QuietLog;

/// Stands in for the game's campaign level manager: records the hand-overs it receives.
class TestCampaign : public LevelManager, public CampaignLevelReceiver {
public:
    std::vector<std::pair<std::string, double>> handOvers;
    void OnCreate() override {}
    void FinishLevel() override { handOvers.emplace_back("finish", GetWorld().Time().realtimeSinceStartup); }
    void LevelFailed() override { handOvers.emplace_back("fail", GetWorld().Time().realtimeSinceStartup); }
};

/// Stands in for the game's advertising manager: counts banner removals.
class FakeAds : public Component, public BannerAdvertService {
public:
    int bannerRemovals = 0;
    void DestoryBanner() override { ++bannerRemovals; }
};

/// A template whose root carries a `Level`, at `position`.
inline std::shared_ptr<Template> MakeLevelTemplate(World& world, const std::string& name,
                                                   Vector3 position = Vector3()) {
    auto root = world.CreateDetached(name);
    root->SetLocalPosition(position);
    root->AddComponent<Level>();
    return std::make_shared<Template>(std::move(root), "templates/" + name + ".template");
}

/// `count` levels named "Level i", each with its own template; only level 0 is unlocked.
inline std::shared_ptr<LevelsData> MakeCampaign(World& world, int count) {
    auto campaign = std::make_shared<LevelsData>();
    for (int i = 0; i < count; ++i) {
        auto level = std::make_shared<LevelData>();
        level->levelName = "Level " + std::to_string(i);
        level->description = "About level " + std::to_string(i);
        level->icon = "sprites/level" + std::to_string(i) + ".png";
        level->isUnlocked = i == 0;
        level->levelTemplate = MakeLevelTemplate(world, "Level" + std::to_string(i), Vector3(1, 2, 3));
        campaign->levels.push_back(level);
    }
    return campaign;
}

/// Ticks frames of `dt` until `done` holds (sleeping a little so that scene files get parsed);
/// false when it did not within `maxFrames`.
inline bool TickUntil(World& world, const std::function<bool()>& done, int maxFrames = 2000,
                      float dt = 1.0f / 60) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        world.Tick(dt);
    }
    return done();
}

inline std::string FixtureRoot() {
    return std::string(IRONPAW_TEST_FIXTURES) + "/assets";
}

}  // namespace levels_test
