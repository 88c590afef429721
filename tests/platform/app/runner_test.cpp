// The runner's command line and summary.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/runner.h"
#include "runtime/runtime.h"

using namespace ironpaw;
namespace fs = std::filesystem;

// Each row is one option with its value. Counts accept plain digits only, so a fraction, an
// exponent, a sign or a leading space is refused even where the number would be whole, as in 1e3.
// Rows sit on both sides of a limit: 1000000000 frames pass and one more fails, and the largest
// seed is the largest unsigned 64-bit number.
TEST(RunOptions, NumbersAreWholeWhereCountedAndWithinTheirRanges) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {{"--frames", "120"}, true},
        {{"--frames", "0"}, true},
        {{"--frames", "1000000000"}, true},
        {{"--frames", "1000000001"}, false},
        {{"--frames", "2.7"}, false},
        {{"--frames", "1e30"}, false},
        {{"--frames", "1e3"}, false},
        {{"--frames", "-1"}, false},
        {{"--frames", "+5"}, false},
        {{"--frames", " 5"}, false},
        {{"--frames", ""}, false},
        {{"--frames", "99999999999999999999999"}, false},
        {{"--seed", "18446744073709551615"}, true},
        {{"--seed", "18446744073709551616"}, false},
        {{"--seed", "1e30"}, false},
        {{"--scene", "2"}, true},
        {{"--window-size", "720x1280"}, true},
        {{"--window-size", "63x1280"}, false},
        {{"--window-size", "720"}, false},
        {{"--window-size", "720x-5"}, false},
        {{"--window-size", "9000x720"}, false},
        {{"--scene", "1e10"}, false},
        {{"--scene", "10000"}, false},
        {{"--frame-time", "0.002"}, true},
        {{"--frame-time", "1"}, true},
        {{"--frame-time", "1e300"}, false},
        {{"--frame-time", "1e-30"}, false},
        {{"--frame-time", "1e-300"}, false},
        {{"--frame-time", "0"}, false},
        {{"--frame-time", "inf"}, false},
        {{"--seconds", "2.5"}, true},
        {{"--seconds", "nan"}, false},
        {{"--seconds", "1e400"}, false},
        {{"--seconds", "-1"}, false},
        {{"--seconds", "4x"}, false},
        {{"--frames"}, false},
    };
    for (const Case& c : cases) {
        std::string error;
        auto options = ParseRunOptions(c.args, error);
        // The last row has an option with no value, so args[1] may be read only after the size
        // check.
        std::string shown = c.args[0] + (c.args.size() > 1 ? " '" + c.args[1] + "'" : "");
        EXPECT_EQ(options.has_value(), c.ok) << shown << ": " << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.args[0]), std::string::npos) << "the message names the option";
        }
    }
    // Several options in one command line must not disturb each other, and --stats takes no value.
    std::string error;
    auto o = ParseRunOptions({"--frames", "7", "--seed", "18446744073709551615", "--scene", "1",
                              "--frame-time", "0.25", "--stats"},
                             error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->frames, 7);
    EXPECT_EQ(o->seed, 18446744073709551615ull);
    EXPECT_EQ(o->scene, 1);
    // 0.25 has an exact binary form, so plain equality is enough for the float.
    EXPECT_EQ(o->frameTime, 0.25f);
    EXPECT_TRUE(o->stats);
}

// Runs the game twice with the same empty asset folder, first with a usable data folder and then
// with one that cannot be created. The difference shows that errors logged before the first frame
// reach the summary.
TEST(RunGame, CountsErrorsLoggedWhileSettingUpTheDataFolder) {
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    Log::SetConsoleEnabled(false);
    fs::path dir = fs::temp_directory_path() / ("ironpaw-runner-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "assets");
    // A regular file at this path makes it impossible to create a folder below it, whatever the
    // user's permissions.
    std::ofstream(dir / "file") << "a file, not a folder";

    RunOptions o;
    o.headless = true;
    o.frames = 2;
    o.assets = (dir / "assets").string();
    o.dataDir = (dir / "good").string();
    int baseline = RunGame(o).errors;  // no scene in an empty asset folder
    // Drops the first run's messages, so that the sink's count can be compared with the second
    // summary alone.
    sink.Clear();
    o.dataDir = (dir / "file" / "data").string();  // cannot be made
    RunSummary summary = RunGame(o);
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "Cannot create the folder")) << "logged while setting up";
    EXPECT_EQ(summary.errors, sink.Count(LogLevel::Error)) << "every logged error counts";
    // The empty asset folder may log errors by itself, so the count has to exceed that of the
    // first run, not just zero.
    EXPECT_GT(summary.errors, baseline);
    EXPECT_EQ(summary.stats.frames, 2);
    Log::SetConsoleEnabled(true);
    fs::remove_all(dir);
}

TEST(RunGame, StatisticsCoverEveryFrame) {
    Log::SetConsoleEnabled(false);
    fs::path dir = fs::temp_directory_path() / ("ironpaw-runner-stats-" + std::to_string(::getpid()));
    fs::create_directories(dir / "assets");
    RunOptions o;
    o.headless = true;
    o.stats = true;
    o.frames = 10;
    o.assets = (dir / "assets").string();
    o.dataDir = (dir / "data").string();
    Frontend f;
    int frame = 0;
    // Frames 1..10 draw 1..10 calls of 100 triangles each.
    f.frameCounts = [&](World&) {
        // Runs once per frame, so the calls are 1 to 10: their mean is 55 / 10 = 5.5 and their
        // maximum 10. The triangles are a hundred times that, with mean 550 and maximum 1000.
        ++frame;
        return FrameCounts{frame, 100 * static_cast<int64_t>(frame)};
    };
    int recentCalls = 0;
    f.recentStats = [&](World&, const FrameStats& recent) {
        ++recentCalls;
        // Holds only if the frame is added to the window before this callback runs: the first call
        // must already see one frame.
        EXPECT_EQ(recent.frames, recentCalls) << "the recent window grows with the run";
    };
    FrameStats s = RunGame(o, f).stats;
    EXPECT_EQ(s.frames, 10);
    EXPECT_EQ(recentCalls, 10);
    EXPECT_DOUBLE_EQ(s.drawCallsMean, 5.5);
    EXPECT_EQ(s.drawCallsMax, 10);
    EXPECT_DOUBLE_EQ(s.trianglesMean, 550);
    EXPECT_EQ(s.trianglesMax, 1000);
    EXPECT_LE(s.cpuMedianMs, s.cpuP99Ms);
    // The slack lets a p99 read from a histogram bucket land slightly above the maximum, which is
    // kept exactly.
    EXPECT_LE(s.cpuP99Ms, s.cpuMaxMs + 0.001);
    EXPECT_GT(s.peakMemoryMiB, 1.0);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the measured times open.
    EXPECT_EQ(s.Line().rfind("stats: frames=10 cpu_ms median=", 0), 0u) << s.Line();
    Log::SetConsoleEnabled(true);
    fs::remove_all(dir);
}
