/*
 * Builds a small world around a working StageSceneManager and records what it does, so that a test
 * can start a load, tick frames and compare. SetUp wires the screens, the bar and the listeners
 * while the manager's object is inactive, then activates it and ticks once. From then on the
 * listeners fill `events` and `loads`, which a test clears itself before a second measurement.
 * TickUntil drives the frames, and RunLoad uses it to wait for the manager's flag.
 */
#pragma once
// A boot world with the stage scene manager, two loading screens and the bar, for the stage tests.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "game/stage/fader.h"
#include "game/stage/stage_scene_manager.h"
#include "support/quiet_log.h"

namespace stage_test {

using namespace ironpaw;
using KRTOOLS::LevelManagement::SceneType;

using ironpaw::test::QuietLog;

class StageWorld : public ::testing::Test {
protected:
    void SetUp() override {
        world.SetAssetRoot(std::string(IRONPAW_TEST_FIXTURES) + "/assets");
        world.CreateScene("Boot");
        SceneObject& services = world.CreateObject("StageSceneManager");
        services.SetActive(false);
        for (const char* name : {"Screen0", "Screen1"}) {
            // Children of the manager's object, so they stay with it when a single-mode load
            // replaces Boot.
            SceneObject& screen = world.CreateObject(name, &services);
            screen.SetActive(false);
            screens.emplace_back(screen);
        }
        bar = Ref<ui::Slider>(&world.CreateObject("Bar", &services).AddComponent<ui::Slider>());
        stage = &services.AddComponent<StageSceneManager>();
        stage->loadingScreens = screens;
        stage->progressBar = bar;
        stage->onLoadingStart.AddListener([this] { events.push_back("start"); });
        stage->onLoadingFinished.AddListener([this] { events.push_back("finish"); });
        services.SetActive(true);
        world.Scenes().AddSceneLoadedListener([this](Scene&, LoadSceneMode) { ++loads; });
        // Sets the frame time that the first step of a load uses if it starts before another tick.
        world.Tick(1.0f / 60);
    }

    /// Ticks frames of `dt` until `done` holds, sleeping a little so that scene files get parsed.
    bool TickUntil(const std::function<bool()>& done, float dt = 1.0f / 60, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            world.Tick(dt);
        }
        // Catches a condition that the last tick has just met.
        return done();
    }
    bool RunLoad() {
        return TickUntil([&] { return !stage->IsLoading(); });
    }
    bool Shown(int i) const { return screens[static_cast<size_t>(i)]->ActiveSelf(); }

    QuietLog log;
    World world;
    StageSceneManager* stage = nullptr;
    std::vector<Ref<SceneObject>> screens;
    Ref<ui::Slider> bar;
    std::vector<std::string> events;
    int loads = 0;
};

}  // namespace stage_test
