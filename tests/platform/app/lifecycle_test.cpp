// The system's lifecycle events in a run: the preference store is on disk before the app leaves the
// screen (it may be killed there), the return resumes nothing it did not hold, and "terminating"
// ends the run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "app/runner.h"
#include "prefs/preference_store.h"
#include "runtime/runtime.h"
#include "support/quiet_log.h"

using namespace ironpaw;
namespace fs = std::filesystem;

namespace {

struct LifecycleRun : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("ironpaw-lifecycle-" + std::to_string(getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    RunOptions Options() const {
        RunOptions o;
        o.headless = true;
        o.frames = 20;
        o.dataDir = dir.string();
        o.scene = 9999;  // no such scene: the run goes on with an empty world
        o.allowErrors = true;
        return o;
    }
};

TEST_F(LifecycleRun, EachEventThatMayEndTheAppWritesThePreferenceStoreFirst) {
    test::QuietLog quiet;
    for (AppEvent event : {AppEvent::WillEnterBackground, AppEvent::LowMemory, AppEvent::Terminating}) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        int onDisk = -1;
        long frames = 0;
        Frontend f;
        f.beginFrame = [&](World& world) {
            if (++frames == 3) {
                PreferenceStore::Current().SetInt("leVEl0UNLOCked", 1);
                AppLifecycle::Of(world).Raise(event);
                // What another process would find if this one were killed now.
                PreferenceStore reader(dir / "prefs.db");
                onDisk = reader.GetInt("leVEl0UNLOCked", 0);
            }
            return true;
        };
        RunSummary summary = RunGame(Options(), f);
        EXPECT_EQ(onDisk, 1) << AppEventName(event);
        // Only the system's end of the app ends the run early.
        EXPECT_EQ(summary.frames, event == AppEvent::Terminating ? 3 : 20) << AppEventName(event);
    }
}

TEST(AppLifecycleTest, ListenersSeeEachChangeOnceAndTheReturnOnlyAfterATripAway) {
    World world;
    std::vector<AppEvent> seen;
    int id = AppLifecycle::Of(world).AddListener([&](AppEvent e) { seen.push_back(e); });
    AppLifecycle& life = AppLifecycle::Of(world);
    life.Raise(AppEvent::DidEnterForeground);  // already on the screen: nothing to resume
    life.Raise(AppEvent::WillEnterBackground);
    life.Raise(AppEvent::WillEnterBackground);  // a second notice while away
    EXPECT_TRUE(life.InBackground());
    life.Raise(AppEvent::LowMemory);
    life.Raise(AppEvent::DidEnterForeground);
    life.RemoveListener(id);
    life.Raise(AppEvent::WillEnterBackground);
    EXPECT_EQ(seen, (std::vector<AppEvent>{AppEvent::WillEnterBackground, AppEvent::LowMemory,
                                           AppEvent::DidEnterForeground}));
}

}  // namespace
