// The combat test level through the game's level flow, on a fresh preference store in a file: the
// robot walks into the alert zone, the group of five chases it and shoots, and its homing missiles
// bring them down; the fight quest completes and the level is won. A second run lets the robot die
// to their shots: the level fails with 1 star. Both outcomes are read back from the store file with
// the sqlite3 command-line tool.

#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/characters/characters.h"
#include "game/enemies/enemies.h"
#include "input/input.h"
#include "navigation/components.h"
#include "prefs/preference_store.h"
#include "runtime/runtime.h"
#include "support/scene_fixture.h"

namespace {

using namespace ironpaw;
namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60;

class CombatLevelTest : public ::testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() /
                      ("ironpaw_combat_level_" +
                       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                       std::to_string(::getpid()));

    void SetUp() override {
        Log::SetConsoleEnabled(std::getenv("COMBAT_TRACE") != nullptr);
        fs::remove_all(folder);
        fs::create_directories(folder);
        store = std::make_unique<PreferenceStore>(folder / "prefs.db");
        store->MakeCurrent();
        Random::InitState(17);
        world.GetSystem<NavMeshSystem>().SetCacheFolder((folder / "nav").string());
        ASSERT_TRUE(test::LoadRealScene(world, "scenes/combat_level.scene", "Gameplay"));
        Run(0.5f);
        manager = Game::CharacterManager::Instance();
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(manager->controller.Get(), nullptr) << "the level spawned the robot";
        body = &manager->controller->Object();
    }
    void TearDown() override {
        PreferenceStore::ClearCurrent();
        store.reset();
        Log::SetConsoleEnabled(true);
        fs::remove_all(folder);
    }

    void Run(float seconds) { test::TickFor(world, seconds, kFrame); }
    std::vector<AIControl*> Enemies() const { return world.FindObjectsByType<AIControl>(); }
    int Living() const {
        int n = 0;
        for (AIControl* e : Enemies())
            n += e->characterControl->isAlive ? 1 : 0;
        return n;
    }
    /// Walks the robot forward until the group is alerted.
    void WalkIntoTheZone() {
        Input::Of(world).SetAxis("Vertical", 1);
        for (int i = 0; i < 10 * 60 && !Enemies()[0]->isAlerted; ++i)
            world.Tick(kFrame);
        Input::Of(world).SetAxis("Vertical", 0);
        for (AIControl* e : Enemies())
            ASSERT_TRUE(e->isAlerted);
    }
    /// An integer preference as the sqlite3 tool reads it from the saved file ("" when absent).
    std::string Stored(const std::string& key) {
        EXPECT_TRUE(store->Save());
        const std::string command = "sqlite3 '" + (folder / "prefs.db").string() +
                                    "' \"SELECT value FROM prefs WHERE key LIKE '%" + key + "%';\"";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            std::array<char, 128> buffer{};
            while (fgets(buffer.data(), buffer.size(), pipe))
                out += buffer.data();
            pclose(pipe);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
    bool HaveSqlite() const { return std::system("command -v sqlite3 >/dev/null 2>&1") == 0; }

    std::unique_ptr<PreferenceStore> store;
    World world;
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
    Game::CharacterManager* manager = nullptr;
    SceneObject* body = nullptr;
};

TEST_F(CombatLevelTest, KillingTheGroupWinsTheLevel) {
    ASSERT_TRUE(HaveSqlite()) << "sqlite3 is not installed (scripts/setup.sh installs it)";
    ASSERT_EQ(Enemies().size(), 5u);
    WalkIntoTheZone();
    Run(4);  // they come round the wall and shoot
    EXPECT_LT(body->GetComponent<Health>()->hp, 100.0f);

    // Missiles at whatever the camera looks at: the robot turns to the next living enemy.
    Input& input = Input::Of(world);
    for (int round = 0; round < 150 && Living() > 0; ++round) {
        for (AIControl* e : Enemies())
            if (e->characterControl->isAlive) {
                const Vector3 to = e->Object().Position() - body->Position();
                body->SetRotation(Quaternion::LookRotation({to.x, 0, to.z}));
                break;
            }
        input.PressButton("Fire");
        world.Tick(kFrame);
        input.ReleaseButton("Fire");
        Run(0.6f);
    }
    ASSERT_EQ(Living(), 0) << "the group is down";
    EXPECT_FALSE(manager->isPlaying) << "the fight quest finished the level";
    EXPECT_EQ(manager->stars, 3) << manager->timeSpentPlaying << " s";
    Run(2.5f);  // the level's wait before the campaign stores the result
    EXPECT_EQ(Stored("leVEl0COMPLEteD"), "1");
    EXPECT_EQ(Stored("leVEl0HighsCOrE"), "3");
    EXPECT_FALSE(sink.HasContaining(LogLevel::Error, ""));
}

TEST_F(CombatLevelTest, DyingToTheirShotsFailsTheLevelWithOneStar) {
    ASSERT_TRUE(HaveSqlite()) << "sqlite3 is not installed (scripts/setup.sh installs it)";
    WalkIntoTheZone();
    Health* health = body->GetComponent<Health>();
    for (int i = 0; i < 180 * 60 && health->hp > 0; ++i)
        world.Tick(kFrame);
    ASSERT_LE(health->hp, 0.0f) << "the robot outlived the shooting";
    EXPECT_FALSE(manager->isPlaying);
    EXPECT_EQ(manager->stars, 1);
    Run(3);
    for (AIControl* e : Enemies())
        EXPECT_FALSE(e->isAlerted) << "they stand down once the robot is dead";
    EXPECT_EQ(Stored("leVEl0COMPLEteD"), "0");
    EXPECT_EQ(Stored("leVEl0HighsCOrE"), "1");
    EXPECT_FALSE(sink.HasContaining(LogLevel::Error, ""));
}

}  // namespace
