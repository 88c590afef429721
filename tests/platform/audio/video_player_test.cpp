#include "audio/video_player.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "media.h"
#include "runtime/runtime.h"

namespace ironpaw {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Ten pictures, 64 x 48, at 10 a second: one second of video.
std::string CountingClip() {
    return test_media::Make("count.mp4",
                            "-f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mpeg4 -pix_fmt yuv420p");
}

// Top half red, bottom half blue: shows the channel order and which row comes first.
std::string TwoColourClip() {
    return test_media::Make(
        "two-colour.mp4",
        "-f lavfi -i color=c=red:size=32x32:rate=5 -t 1 "
        "-vf drawbox=x=0:y=16:w=32:h=16:color=blue:t=fill -c:v mpeg4 -q:v 2 -pix_fmt yuv420p");
}

// Records every notification with the frame it came in.
class VideoTest : public ::testing::Test {
protected:
    VideoPlayer& Player(const std::string& url, bool playOnAwake = false, bool inBackground = false) {
        SceneObject& o = world.CreateObject("Screen");
        o.SetActive(false);
        VideoPlayer& p = o.AddComponent<VideoPlayer>();
        p.url = url;
        p.playOnAwake = playOnAwake;
        p.prepareInBackground = inBackground;
        auto record = [this](const char* what) {
            return [this, what](VideoPlayer* const& player) {
                EXPECT_NE(player, nullptr);
                events.push_back(std::string(what) + "@" + std::to_string(world.Time().frameCount));
            };
        };
        p.prepareCompleted.AddListener(record("prepared"));
        p.started.AddListener(record("started"));
        p.loopPointReached.AddListener(record("end"));
        p.errorReceived.AddListener(record("error"));
        o.SetActive(true);
        return p;
    }

    World world;
    std::vector<std::string> events;
};

TEST_F(VideoTest, DecodesAFileEndToEndAtItsFrameRate) {
    const std::string clip = CountingClip();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the test clip";
    VideoPlayer& p = Player(clip, true);
    EXPECT_TRUE(p.IsPrepared()) << "opened at once";
    EXPECT_TRUE(events.empty()) << "but nothing is raised inside the call";
    EXPECT_EQ(p.Width(), 64);
    EXPECT_EQ(p.Height(), 48);
    EXPECT_DOUBLE_EQ(p.FrameRate(), 10);
    EXPECT_NEAR(p.Length(), 1.0, 0.01);
    ASSERT_EQ(p.FramePixels().size(), 64u * 48u * 4u);
    EXPECT_EQ(p.Frame(), 0);

    std::vector<long> frames;
    std::set<std::vector<uint8_t>> pictures;
    uint64_t version = p.FrameVersion();
    int versionChanges = 0;
    for (int i = 0; i < 13; ++i) {
        world.Tick(0.1f);
        frames.push_back(p.Frame());
        pictures.insert(p.FramePixels());
        if (p.FrameVersion() != version) ++versionChanges;
        version = p.FrameVersion();
    }
    EXPECT_THAT(events, ElementsAre("prepared@1", "started@1", "end@11"));
    EXPECT_EQ(frames, (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9}));
    EXPECT_EQ(pictures.size(), 10u) << "every picture differs from the others";
    EXPECT_EQ(versionChanges, 9);
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_TRUE(p.IsPrepared()) << "stopped on its last picture";
    for (size_t i = 3; i < p.FramePixels().size(); i += 4)
        ASSERT_EQ(p.FramePixels()[i], 255) << "opaque";

    p.Play();  // played to the end: from the start again
    world.Tick(0.1f);
    EXPECT_EQ(p.Frame(), 0);
    EXPECT_EQ(events.back(), "started@14");
}

// Whether the video libraries are mapped into this process (the test itself links none of them).
bool VideoLibrariesLoaded() {
    for (const char* name : {"libavformat.so.59", "libavformat.so.60", "libavformat.so.61"})
        if (void* lib = dlopen(name, RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(lib);
            return true;
        }
    return false;
}

TEST_F(VideoTest, TheLibrariesAreUnloadedWhenTheLastVideoClosesAndLoadAgainForTheNext) {
    const std::string clip = CountingClip();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the test clip";
    VideoPlayer& first = Player(clip, true);
    VideoPlayer& second = Player(clip, true);
    ASSERT_TRUE(first.IsPrepared() && second.IsPrepared());
    EXPECT_TRUE(VideoLibrariesLoaded());
    first.Stop();
    EXPECT_TRUE(VideoLibrariesLoaded()) << "the second video still plays";
    world.Tick(0.1f);
    EXPECT_TRUE(second.IsPlaying());
    second.Stop();
    EXPECT_FALSE(VideoLibrariesLoaded()) << "no video is open: a level carries no decoder code";

    first.Play();  // loaded again, and plays from the start
    world.Tick(0.1f);
    EXPECT_TRUE(first.IsPlaying());
    EXPECT_TRUE(VideoLibrariesLoaded());
    EXPECT_EQ(first.Frame(), 0);
}

TEST_F(VideoTest, AFileUrlIsALocalFileToo) {
    world.Assets().SetRoot("");
    const std::string clip = CountingClip();
    ASSERT_FALSE(clip.empty());
    VideoPlayer& p = Player("file:" + clip);
    p.Prepare();
    EXPECT_TRUE(p.IsPrepared()) << p.ErrorMessage();
    EXPECT_EQ(p.Width(), 64);
}

TEST_F(VideoTest, PixelsAreRgbaTopRowFirst) {
    const std::string clip = TwoColourClip();
    ASSERT_FALSE(clip.empty());
    VideoPlayer& p = Player(clip);
    p.Prepare();
    ASSERT_EQ(p.FramePixels().size(), 32u * 32u * 4u);
    auto pixel = [&](int x, int y) {
        const uint8_t* px = &p.FramePixels()[(static_cast<size_t>(y) * 32 + static_cast<size_t>(x)) * 4];
        return std::vector<int>{px[0], px[1], px[2], px[3]};
    };
    auto near = [](std::vector<int> got, std::vector<int> want) {
        for (size_t i = 0; i < 4; ++i)
            if (std::abs(got[i] - want[i]) > 40) return false;
        return true;
    };
    EXPECT_TRUE(near(pixel(16, 4), {255, 0, 0, 255}));
    EXPECT_TRUE(near(pixel(16, 28), {0, 0, 255, 255}));
}

TEST_F(VideoTest, LoopsPausesAndStops) {
    const std::string clip = CountingClip();
    ASSERT_FALSE(clip.empty());
    VideoPlayer& p = Player(clip);
    p.isLooping = true;
    p.Play();
    for (int i = 0; i < 23; ++i)
        world.Tick(0.1f);
    EXPECT_THAT(events, ElementsAre("prepared@1", "started@1", "end@11", "end@21"));
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_EQ(p.Frame(), 2) << "round again: ten pictures a pass";

    p.Pause();
    world.Tick(0.1f);
    world.Tick(0.1f);
    EXPECT_TRUE(p.IsPaused());
    EXPECT_EQ(p.Frame(), 2) << "the clock holds";
    p.Play();
    world.Tick(0.1f);
    EXPECT_EQ(p.Frame(), 3) << "resumed where it was";

    p.Stop();
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_FALSE(p.IsPrepared());
    EXPECT_TRUE(p.FramePixels().empty());
    EXPECT_EQ(p.Frame(), -1);
}

TEST_F(VideoTest, BadFilesReportAnErrorAndNeverPlay) {
    world.Assets().SetRoot("");  // urls reach the decoder as written
    const std::string folder = test_media::Folder();
    const std::string wav = test_media::Write("not-a-video.wav", test_media::Wav16({1, 2, 3, 4}, 1, 8000));
    const std::string garbage = test_media::Write("garbage.mp4", std::vector<uint8_t>(4096, 0x5a));
    const std::string huge = folder + "/huge.mp4";  // sparse: no disk is used
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, (2ull << 30) + 1);
    struct Case {
        std::string url;
        std::string message;
    } cases[] = {
        {folder + "/missing.mp4", "cannot play '" + folder + "/missing.mp4'"},
        {garbage, "cannot play '" + garbage + "'"},
        {wav, "no video stream"},
        {huge, "at most 2 GiB is played"},
        {"", "no video url set"},
        // Only local files: no network and no pseudo-protocols, whatever the capitals.
        {"http://127.0.0.1:9/clip.mp4", "only local files can be played, not 'http' sources"},
        {"HTTPS://127.0.0.1:9/clip.mp4", "not 'https' sources"},
        {"concat:" + garbage + "|" + wav, "not 'concat' sources"},
        {"subfile,,start,0,end,0,,:" + garbage, "not 'subfile' sources"},
        {"pipe:0", "not 'pipe' sources"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CapturingLogSink sink;
        Log::SinkGuard guard(sink);
        Log::SetConsoleEnabled(false);
        events.clear();
        VideoPlayer& p = Player(c.url);
        p.Play();
        Log::SetConsoleEnabled(true);
        EXPECT_FALSE(p.IsPrepared());
        EXPECT_FALSE(p.IsPlaying());
        EXPECT_THAT(p.ErrorMessage(), HasSubstr(c.message));
        EXPECT_EQ(sink.Count(LogLevel::Error), 1);
        EXPECT_TRUE(sink.Has(LogLevel::Error, p.ErrorMessage()));
        world.Tick(0.1f);
        world.Tick(0.1f);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_THAT(events[0], HasSubstr("error@"));
        EXPECT_TRUE(p.FramePixels().empty());
        world.DestroyImmediate(p.Object());
    }
}

TEST_F(VideoTest, ATruncatedFileEndsWhereItsReadablePartEnds) {
    const std::string whole = test_media::Make(
        "count-faststart.mp4",
        "-f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mpeg4 -pix_fmt yuv420p -movflags +faststart");
    ASSERT_FALSE(whole.empty());
    std::vector<uint8_t> bytes = test_media::ReadFile(whole);
    bytes.resize(bytes.size() * 6 / 10);
    VideoPlayer& p = Player(test_media::Write("count-cut.mp4", bytes), true);
    ASSERT_TRUE(p.IsPrepared()) << p.ErrorMessage();
    for (int i = 0; i < 15 && events.size() < 3; ++i)
        world.Tick(0.1f);
    EXPECT_THAT(events, ElementsAre("prepared@1", "started@1", ::testing::StartsWith("end@")));
    EXPECT_GT(p.Frame(), 0);
    EXPECT_LT(p.Frame(), 9) << "the missing pictures are not invented";
}

// Runs the calling thread (the main thread of the player) on one processor while it lives, as on a
// single-core phone.
class OneCore {
public:
    OneCore() {
        sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCore() { sched_setaffinity(0, sizeof saved_, &saved_); }

private:
    cpu_set_t saved_;
};

// Ticks until `done` holds, with pauses for the worker; false after five seconds.
template <class Done>
bool TickUntil(World& world, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        world.Tick(0.1f);
    }
    return true;
}

TEST_F(VideoTest, InTheBackgroundTheFirstPictureAndItsEventsComeInTheUpdateThatFindsItReady) {
    const std::string clip = CountingClip();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the test clip";
    VideoPlayer& opened = Player(clip);
    opened.Prepare();
    const std::vector<uint8_t> firstPicture = opened.FramePixels();
    ASSERT_FALSE(firstPicture.empty());
    world.DestroyImmediate(opened.Object());
    ASSERT_FALSE(VideoLibrariesLoaded());

    for (bool oneCore : {false, true}) {
        SCOPED_TRACE(oneCore ? "one core" : "all cores");
        std::optional<OneCore> pinned;
        if (oneCore) pinned.emplace();
        events.clear();
        VideoPlayer& p = Player(clip, false, true);
        p.Play();
        EXPECT_TRUE(p.IsPreparing());
        EXPECT_FALSE(p.IsPrepared());
        EXPECT_TRUE(p.IsPlaying()) << "playing as soon as the picture is there";
        EXPECT_TRUE(p.FramePixels().empty());
        world.Tick(0.1f);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(VideoLibrariesLoaded()) << "the frame of the request is drawn before the worker starts";
        ASSERT_TRUE(TickUntil(world, [&] { return p.IsPrepared(); })) << p.ErrorMessage();
        const std::string frame = std::to_string(world.Time().frameCount);
        EXPECT_THAT(events, ElementsAre("prepared@" + frame, "started@" + frame));
        EXPECT_FALSE(p.IsPreparing());
        EXPECT_EQ(p.Frame(), 0);
        EXPECT_EQ(p.Time(), 0) << "the clock starts with the next update";
        EXPECT_EQ(p.FramePixels(), firstPicture);
        EXPECT_EQ(p.Width(), 64);
        world.Tick(0.1f);
        EXPECT_EQ(p.Frame(), 1);
        world.DestroyImmediate(p.Object());
    }
}

TEST_F(VideoTest, AFilmStoppedOrDestroyedWhileOpeningRaisesNothingAndLetsTheLibrariesGo) {
    const std::string clip = CountingClip();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the test clip";
    VideoPlayer& stopped = Player(clip, true, true);
    VideoPlayer& destroyed = Player(clip, true, true);
    stopped.Stop();
    stopped.Object().SetActive(false);  // as an intro screen tapped away: no more updates
    world.DestroyImmediate(destroyed.Object());
    EXPECT_FALSE(stopped.IsPreparing());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool loaded = true;
    while (loaded && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        loaded = VideoLibrariesLoaded();
    }
    EXPECT_FALSE(loaded) << "an unwanted opening closes what it opened";
    stopped.Object().SetActive(true);
    world.Tick(0.1f);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(stopped.IsPrepared());
    EXPECT_TRUE(stopped.FramePixels().empty());

    stopped.Play();  // and it opens afresh
    ASSERT_TRUE(TickUntil(world, [&] { return stopped.IsPrepared(); }));
    EXPECT_EQ(stopped.Frame(), 0);
}

TEST_F(VideoTest, InTheBackgroundABadFileGivesTheSameErrorFromAnUpdate) {
    world.Assets().SetRoot("");
    const std::string missing = test_media::Folder() + "/missing.mp4";
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    Log::SetConsoleEnabled(false);
    VideoPlayer& p = Player(missing, true, true);
    EXPECT_EQ(sink.Count(LogLevel::Error), 0);
    const bool reported = TickUntil(world, [&] { return !events.empty(); });
    Log::SetConsoleEnabled(true);
    ASSERT_TRUE(reported);
    EXPECT_THAT(events, ElementsAre(::testing::StartsWith("error@")));
    EXPECT_THAT(p.ErrorMessage(), HasSubstr("cannot play '" + missing + "'"));
    EXPECT_TRUE(sink.Has(LogLevel::Error, p.ErrorMessage()));
    EXPECT_FALSE(p.IsPlaying() || p.IsPrepared() || p.IsPreparing());
    world.Tick(0.1f);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(VideoTest, WhereFramesMustReplayTheOpenStaysImmediate) {
    const std::string clip = CountingClip();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the test clip";
    world.Scenes().waitForParse = true;
    VideoPlayer& p = Player(clip, true, true);
    EXPECT_TRUE(p.IsPrepared());
    EXPECT_FALSE(p.IsPreparing());
    world.Tick(0.1f);
    EXPECT_THAT(events, ElementsAre("prepared@1", "started@1"));
}

}  // namespace
}  // namespace ironpaw
