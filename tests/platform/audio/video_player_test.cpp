/*
 * Plays short generated films through `VideoPlayer` and checks pictures, timing, events, errors
 * and the loading of the decoder library. The `VideoTest` fixture builds players in one `World`
 * and logs each notification with its frame number, so tests can state exactly in which tick
 * something happened. Many tests take the bytes of the ten-picture film, change header or frame
 * fields in a copy, write it back and play the result. Tests of background opening use
 * `TickUntil`, since the number of ticks the worker needs is not fixed, and one of them also runs
 * pinned to a single processor by `OneCore`.
 */
#include "audio/video_player.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <array>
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
    return test_media::CountingFilm();
}

// Quadrants red, white (top), blue, black (bottom): shows the channel order, which row comes first
// and the colour range (the encoder writes Y' 16 to 235: full white and black must come out).
std::string FourColourClip() {
    // The source paints everything red and three boxes cover the other quadrants. Each quadrant is
    // 16 pixels wide, which leaves its middle clear of the colour bleeding that halved chroma
    // resolution causes at the edges.
    return test_media::Make("four-colour.ivf",
                            "-f lavfi -i color=c=red:size=32x32:rate=5 -t 1 "
                            "-vf drawbox=x=16:y=0:w=16:h=16:color=white:t=fill,"
                            "drawbox=x=0:y=16:w=16:h=16:color=blue:t=fill,"
                            "drawbox=x=16:y=16:w=16:h=16:color=black:t=fill "
                            "-c:v libvpx -crf 4 -b:v 2M -auto-alt-ref 0 -threads 1 -pix_fmt yuv420p -f ivf");
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    // Little-endian. Each byte is widened to `uint32_t` before its shift, because a plain byte
    // would become a signed int and a top byte of 0x80 or more would not fit after `<< 24`. The
    // caller makes sure that four bytes exist at `at`.
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Only the low 16 bits of `v` are stored, low byte first.
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Low half first, so the whole value is little-endian: 1000 (0x3E8) is stored as E8 03 00 00.
    Put16(b, at, v & 0xffff);
    Put16(b, at + 2, v >> 16);
}

// Where each frame header of an IVF film starts.
std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& film) {
    std::vector<size_t> offsets;
    // The first frame header follows the 32-byte file header. A frame header is 12 bytes, a 32-bit
    // payload size and then a 64-bit timestamp, so the step to the next is 12 plus that size. The
    // loop condition guarantees that the size can be read, but not that the payload is there in
    // full, so this is meant for an undamaged film.
    for (size_t at = 32; at + 12 <= film.size(); at += 12 + Get32(film, at))
        offsets.push_back(at);
    return offsets;
}

// Records every notification with the frame it came in.
class VideoTest : public ::testing::Test {
protected:
    VideoPlayer& Player(const std::string& url, bool playOnAwake = false, bool inBackground = false) {
        SceneObject& o = world.CreateObject("Screen");
        // The object stays inactive until the fields and listeners are set. With `playOnAwake` the
        // film opens as soon as the object is activated at the end of this function, and it must
        // find its url and its listeners in place by then.
        o.SetActive(false);
        VideoPlayer& p = o.AddComponent<VideoPlayer>();
        p.url = url;
        p.playOnAwake = playOnAwake;
        p.prepareInBackground = inBackground;
        // Builds one listener per event. `what` is copied into the inner lambda, so it outlives
        // the call to `record`, and the string literals it points to last for the whole run.
        auto record = [this](const char* what) {
            return [this, what](VideoPlayer* const& player) {
                EXPECT_NE(player, nullptr);
                events.push_back(std::string(what) + "@" + std::to_string(world.Time().frameCount));
            };
        };
        p.prepareCompleted.AddListener(record("prepared"));
        p.started.AddListener(record("started"));
        // Logged as "end" because it also comes when a film that does not loop runs out, not only
        // at the start of another pass.
        p.loopPointReached.AddListener(record("end"));
        p.errorReceived.AddListener(record("error"));
        o.SetActive(true);
        return p;
    }

    World world;
    // Entries such as "end@11", in order of arrival and from all players of the test together.
    // Tests that run several cases clear it before each one.
    std::vector<std::string> events;
};

TEST_F(VideoTest, DecodesAFileEndToEndAtItsFrameRate) {
    const std::string clip = CountingClip();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the test film";
    VideoPlayer& p = Player(clip, true);
    EXPECT_TRUE(p.IsPrepared()) << "opened at once";
    EXPECT_TRUE(events.empty()) << "but nothing is raised inside the call";
    EXPECT_EQ(p.Width(), 64);
    EXPECT_EQ(p.Height(), 48);
    EXPECT_DOUBLE_EQ(p.FrameRate(), 10);
    EXPECT_NEAR(p.Length(), 1.0, 0.01);
    ASSERT_EQ(p.FramePixels().size(), 64u * 48u * 4u);
    EXPECT_EQ(p.Frame(), 0);

    // The first tick raises the events and leaves the clock at 0, so tick n shows the picture for
    // (n - 1) * 0.1 s. Tick 10 shows picture 9, tick 11 reaches 1.0 s and raises the end, and the
    // last two ticks show that the picture then stays.
    std::vector<long> frames;
    std::set<std::vector<uint8_t>> pictures;
    // Taken after the film has opened, so the first picture is already counted: ten pictures make
    // nine changes. The three ticks that hold the last picture must not raise the version, or a
    // user of it would upload the same pixels again.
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
    // Starts at 3 and steps by 4 to visit only the alpha bytes.
    for (size_t i = 3; i < p.FramePixels().size(); i += 4)
        ASSERT_EQ(p.FramePixels()[i], 255) << "opaque";

    p.Play();  // played to the end: from the start again
    world.Tick(0.1f);
    EXPECT_EQ(p.Frame(), 0);
    EXPECT_EQ(events.back(), "started@14");
}

// Whether the video library is mapped into this process (the test itself does not link it).
bool VideoLibrariesLoaded() {
    // With `RTLD_NOLOAD` the call succeeds only if the library is already mapped, so asking does
    // not load it. A successful call still adds a reference, which `dlclose` must give back, or
    // the check itself would keep the library in the process.
    void* lib = dlopen(IRONPAW_VPX_SONAME, RTLD_NOW | RTLD_NOLOAD);
    if (lib) dlclose(lib);
    return lib != nullptr;
}

TEST_F(VideoTest, TheLibrariesAreUnloadedWhenTheLastVideoClosesAndLoadAgainForTheNext) {
    const std::string clip = CountingClip();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the test film";
    // Two films are open at the same time, so the library must outlast the first `Stop` and go
    // with the second. A plain "unload on stop" would fail the check between them.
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
    // The prefix is put straight before the path, without slashes. Other schemes, such as `http`
    // and `pipe`, are refused in BadFilesReportAnErrorAndNeverPlay.
    VideoPlayer& p = Player("file:" + clip);
    p.Prepare();
    EXPECT_TRUE(p.IsPrepared()) << p.ErrorMessage();
    EXPECT_EQ(p.Width(), 64);
}

TEST_F(VideoTest, PixelsAreRgbaTopRowFirstInFullRange) {
    const std::string clip = FourColourClip();
    ASSERT_FALSE(clip.empty());
    VideoPlayer& p = Player(clip);
    // `Prepare` alone already supplies the first picture; no tick is needed.
    p.Prepare();
    ASSERT_EQ(p.FramePixels().size(), 32u * 32u * 4u);
    struct Case {
        int x, y;
        std::array<int, 4> rgba;
    } cases[] = {
        {8, 8, {255, 0, 0, 255}},       // red, top left
        {24, 8, {255, 255, 255, 255}},  // white, top right
        {8, 24, {0, 0, 255, 255}},      // blue, bottom left
        {24, 24, {0, 0, 0, 255}},       // black, bottom right
    };
    for (const Case& c : cases) {
        // Rows of 32 pixels, 4 bytes each, without padding: pixel 24,8 starts at (8 * 32 + 24) * 4
        // = 1120. A flipped picture would swap red with blue, and a BGRA buffer would do the same
        // within one quadrant.
        const uint8_t* px = &p.FramePixels()[(static_cast<size_t>(c.y) * 32 + static_cast<size_t>(c.x)) * 4];
        // The tolerance of 6 allows for lossy compression and the rounding of the colour
        // conversion. It is still too tight for unexpanded video range, where black would come out
        // near 16 and white near 235.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(px[i], c.rgba[i], 6) << "pixel " << c.x << "," << c.y << " channel " << i;
    }
}

TEST_F(VideoTest, LoopsPausesAndStops) {
    const std::string clip = CountingClip();
    ASSERT_FALSE(clip.empty());
    VideoPlayer& p = Player(clip);
    p.isLooping = true;
    p.Play();
    // Picture 0 shows at ticks 1, 11 and 21, so tick 23 shows picture 2. Going round again raises
    // "end" each time, but neither "prepared" nor "started".
    for (int i = 0; i < 23; ++i)
        world.Tick(0.1f);
    EXPECT_THAT(events, ElementsAre("prepared@1", "started@1", "end@11", "end@21"));
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_EQ(p.Frame(), 2) << "round again: ten pictures a pass";

    // The two ticks spent paused must not be made up for later: after `Play`, one tick moves on by
    // a single picture, from 2 to 3.
    p.Pause();
    world.Tick(0.1f);
    world.Tick(0.1f);
    EXPECT_TRUE(p.IsPaused());
    EXPECT_EQ(p.Frame(), 2) << "the clock holds";
    p.Play();
    world.Tick(0.1f);
    EXPECT_EQ(p.Frame(), 3) << "resumed where it was";

    // Unlike running out, which keeps the film open on its last picture, `Stop` drops the pictures
    // and sets the frame to -1.
    p.Stop();
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_FALSE(p.IsPrepared());
    EXPECT_TRUE(p.FramePixels().empty());
    EXPECT_EQ(p.Frame(), -1);
}

TEST_F(VideoTest, BadFilesReportAnErrorAndNeverPlay) {
    world.Assets().SetRoot("");  // urls reach the decoder as written
    const std::string folder = test_media::Folder();
    const std::string film = CountingClip();
    ASSERT_FALSE(film.empty());
    const std::vector<uint8_t> good = test_media::ReadFile(film);
    const std::vector<size_t> frames = FrameOffsets(good);
    // The edits below use fixed offsets and rely on this layout: the first frame header at byte 32
    // and its payload at byte 44.
    ASSERT_EQ(frames.size(), 10u);
    const uint32_t firstSize = Get32(good, 32);
    // The film with a change made to a copy of its bytes.
    auto damaged = [&](const char* name, auto change) {
        // Each call starts from a fresh copy, so a file carries just its own damage.
        std::vector<uint8_t> bytes = good;
        change(bytes);
        return test_media::Write(name, bytes);
    };
    // A well-formed file of another kind. Together with the garbage it shows that the signature
    // decides, not the file name.
    const std::string wav = test_media::Write("not-a-video.wav", test_media::Wav16({1, 2, 3, 4}, 1, 8000));
    const std::string garbage = test_media::Write("garbage.ivf", std::vector<uint8_t>(4096, 0x5a));
    const std::string huge = folder + "/huge.ivf";  // sparse: no disk is used
    std::ofstream(huge).close();
    // One byte over the limit. The `ull` matters, since 2 << 30 does not fit a 32-bit int.
    std::filesystem::resize_file(huge, (2ull << 30) + 1);
    // A first frame stating more than any picture needs, in a file that holds that much.
    const std::string bigFrame = damaged("big-frame.ivf", [](auto& b) { Put32(b, 32, 0x7000000); });
    // The file must be long enough, or the frame would be reported as cut off before its size is
    // judged. Headers and payload need 44 + 0x7000000 bytes, which leaves 20 to spare.
    std::filesystem::resize_file(bigFrame, 0x7000000 + 64);
    // Offsets used in the file header: 4 version, 6 header length, 8 codec tag (so byte 10 turns
    // VP80 into VP90), 12 width, 14 height, 16 time base. Cutting at 40 bytes leaves 8 of the 12
    // in the frame header, and cutting at 54 leaves 54 - 44 = 10 bytes of payload. In a VP8
    // payload, bit 0 of the first byte is clear for a key frame, and the width follows a 3-byte
    // tag and a 3-byte start code, hence 44 + 6.
    struct Case {
        std::string url;
        // Only a part of the error text, so the wording around it may change.
        std::string message;
    } cases[] = {
        {folder + "/missing.ivf", "cannot play '" + folder + "/missing.ivf': No such file"},
        {folder, "not a file"},
        {garbage, "not an IVF film (no DKIF signature)"},
        {wav, "not an IVF film (no DKIF signature)"},
        {huge, "at most 2 GiB is played"},
        {"", "no video url set"},
        // Only local files: no network and no pseudo-protocols, whatever the capitals.
        {"http://127.0.0.1:9/clip.ivf", "only local files can be played, not 'http' sources"},
        {"HTTPS://127.0.0.1:9/clip.ivf", "not 'https' sources"},
        {"concat:" + garbage + "|" + wav, "not 'concat' sources"},
        {"subfile,,start,0,end,0,,:" + garbage, "not 'subfile' sources"},
        {"pipe:0", "not 'pipe' sources"},
        // The file header.
        {damaged("short.ivf", [](auto& b) { b.resize(20); }), "20 bytes, shorter than its header"},
        {damaged("version.ivf", [](auto& b) { Put16(b, 4, 1); }), "IVF version 1 is not played"},
        {damaged("header-small.ivf", [](auto& b) { Put16(b, 6, 8); }), "it states 8 header bytes"},
        {damaged("header-past-end.ivf", [](auto& b) { Put16(b, 6, 0xffff); }),
         "it states 65535 header bytes"},
        {damaged("vp9.ivf", [](auto& b) { b[10] = '9'; }), "pictures are 'VP90'; only VP8 ('VP80')"},
        {damaged("no-width.ivf", [](auto& b) { Put16(b, 12, 0); }), "the picture is 0 x 48 pixels"},
        {damaged("no-height.ivf", [](auto& b) { Put16(b, 14, 0); }), "the picture is 64 x 0 pixels"},
        {damaged("wide.ivf", [](auto& b) { Put16(b, 12, 8193); }),
         "8193 x 48 pixels; at least 1 and at most 8192"},
        {damaged("no-rate.ivf", [](auto& b) { Put32(b, 16, 0); }), "its time base is 1/0"},
        // The first frame.
        {damaged("no-frames.ivf", [](auto& b) { b.resize(32); }), "the film holds no picture"},
        {damaged("cut-frame-header.ivf", [](auto& b) { b.resize(40); }),
         "the frame header at byte 32 is cut off"},
        {damaged("cut-frame.ivf", [](auto& b) { b.resize(54); }),
         "the frame at byte 32 is cut off: it states " + std::to_string(firstSize) + " bytes, 10 follow"},
        {damaged("frame-past-end.ivf", [](auto& b) { Put32(b, 32, 1 << 20); }),
         "the frame at byte 32 is cut off: it states 1048576 bytes"},
        {bigFrame, "states 117440512 bytes; at most 100663296 are read"},
        {damaged("not-key.ivf", [](auto& b) { b[44] |= 1; }), "its first picture cannot be decoded"},
        // The picture's own size, stated in its key frame, over the limit.
        {damaged("wide-key.ivf", [](auto& b) { Put16(b, 44 + 6, 9000); }),
         "(the picture is 9000 x 48 pixels; at most 8192 a side is played)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A new sink for each case keeps the count of errors to that case. It is declared before
        // the guard and therefore destroyed after it.
        CapturingLogSink sink;
        Log::SinkGuard guard(sink);
        Log::SetConsoleEnabled(false);
        events.clear();
        VideoPlayer& p = Player(c.url);
        // The open happens inside this call, so the state, the message and the log entry can be
        // checked right after it. Only the event waits for a tick.
        p.Play();
        Log::SetConsoleEnabled(true);
        EXPECT_FALSE(p.IsPrepared());
        EXPECT_FALSE(p.IsPlaying());
        EXPECT_THAT(p.ErrorMessage(), HasSubstr(c.message));
        EXPECT_EQ(sink.Count(LogLevel::Error), 1);
        EXPECT_TRUE(sink.Has(LogLevel::Error, p.ErrorMessage()));
        // The second tick would reveal an error event that is raised again in each update.
        world.Tick(0.1f);
        world.Tick(0.1f);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_THAT(events[0], HasSubstr("error@"));
        EXPECT_TRUE(p.FramePixels().empty());
        // The world is shared by the cases, so the player has to go before the next one is
        // created.
        world.DestroyImmediate(p.Object());
    }
}

TEST_F(VideoTest, DamagePartWayEndsTheFilmWhereItsReadablePartEnds) {
    const std::string film = CountingClip();
    ASSERT_FALSE(film.empty());
    const std::vector<uint8_t> good = test_media::ReadFile(film);
    const std::vector<size_t> frames = FrameOffsets(good);
    ASSERT_EQ(frames.size(), 10u);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // Counted from 0, like `Frame`: a film cut inside frame 6 ends on picture 5.
        long lastFrame;
        // The first cut leaves 20 - 12 = 8 bytes of payload, the second 3 bytes of a frame header.
        // The third file is whole but states a size of 0xffffffff, which is a trap for 32-bit
        // sums: adding the 12 header bytes would wrap round to 11.
        std::string warning;
    } cases[] = {
        {"cut.ivf",
         {good.begin(), good.begin() + static_cast<long>(frames[6] + 20)},
         5,
         "the frame at byte " + std::to_string(frames[6]) + " is cut off"},
        {"cut-header.ivf",
         {good.begin(), good.begin() + static_cast<long>(frames[4] + 3)},
         3,
         "the frame header at byte " + std::to_string(frames[4]) + " is cut off"},
        {"oversized.ivf", good, 2,
         "the frame at byte " + std::to_string(frames[3]) + " states 4294967295 bytes"},
    };
    Put32(cases[2].bytes, frames[3], 0xffffffff);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturingLogSink sink;
        Log::SinkGuard guard(sink);
        Log::SetConsoleEnabled(false);
        events.clear();
        // The frame count runs on from case to case, so the expected frames are relative to it.
        // With `before` = 0 and a last picture of 5, the film starts at tick 1, shows picture 5 at
        // tick 6 and ends at tick 7, which is 0 + 5 + 2.
        const long before = static_cast<long>(world.Time().frameCount);
        VideoPlayer& p = Player(test_media::Write(c.name, c.bytes), true);
        Log::SetConsoleEnabled(true);
        ASSERT_TRUE(p.IsPrepared()) << p.ErrorMessage();
        // The warning is already there after opening, before any tick: the damage is found when
        // the film is opened, not when playback gets to it.
        EXPECT_TRUE(sink.HasContaining(LogLevel::Warning, "ends early: " + c.warning));
        // The length covers the readable pictures only: with a last picture of 5 it is 6 * 0.1 =
        // 0.6 s.
        EXPECT_NEAR(p.Length(), 0.1 * static_cast<double>(c.lastFrame + 1), 1e-9);
        // Stops at the third event. The limit of 15 ticks, more than a whole film takes, ends the
        // loop if one never comes.
        for (int i = 0; i < 15 && events.size() < 3; ++i)
            world.Tick(0.1f);
        const std::string first = std::to_string(before + 1);
        EXPECT_THAT(events, ElementsAre("prepared@" + first, "started@" + first,
                                        "end@" + std::to_string(before + c.lastFrame + 2)));
        EXPECT_EQ(p.Frame(), c.lastFrame) << "the missing pictures are not invented";
        EXPECT_EQ(sink.Count(LogLevel::Error), 0);
        world.DestroyImmediate(p.Object());
    }
}

TEST_F(VideoTest, TimingFollowsTheTimestampsInTheFilmsTimeBase) {
    const std::string film = CountingClip();
    ASSERT_FALSE(film.empty());
    std::vector<uint8_t> bytes = test_media::ReadFile(film);
    // Milliseconds instead of tenths; the third frame late and the fourth early (dropped frames and
    // a stamp that goes back are both found in the wild).
    Put32(bytes, 16, 1000);
    const uint32_t stamps[] = {0, 100, 250, 240, 400, 500, 600, 700, 800, 900};
    const std::vector<size_t> frames = FrameOffsets(bytes);
    ASSERT_EQ(frames.size(), 10u);
    for (size_t i = 0; i < frames.size(); ++i) {
        // A timestamp has 64 bits. The stamps here fit the low half, and the high half is cleared
        // below.
        Put32(bytes, frames[i] + 4, stamps[i]);
        Put32(bytes, frames[i] + 8, 0);
    }
    VideoPlayer& p = Player(test_media::Write("count-ms.ivf", bytes), true);
    ASSERT_TRUE(p.IsPrepared()) << p.ErrorMessage();
    EXPECT_DOUBLE_EQ(p.FrameRate(), 10) << "nine steps over 0.9 s";
    // The last stamp, 0.9 s, plus one frame length of 0.1 s.
    EXPECT_NEAR(p.Length(), 1.0, 1e-9);
    std::vector<long> shown;
    // Tick n shows the picture for (n - 1) * 0.05 s, so an evenly timed picture lasts two ticks.
    // The fifth is back on its own stamp at 0.40 s, so the correction of the fourth does not push
    // the later ones back.
    for (int i = 0; i < 12; ++i) {
        world.Tick(0.05f);
        shown.push_back(p.Frame());
    }
    // Ticks of 0.05 s from 0: the third picture waits until 0.25 s; the fourth, stamped before
    // it, follows it a frame's length later (0.35 s).
    EXPECT_EQ(shown, (std::vector<long>{0, 0, 1, 1, 1, 2, 2, 3, 4, 4, 5, 5}));
}

TEST_F(VideoTest, DamagedBytesAnywhereNeverCrash) {
    // Each pass damages a run of bytes at a pseudo-random place and plays the film for longer
    // than it lasts: whatever happens must be an error, an early end, odd pictures or a picture
    // held for a timestamp far ahead, never a crash (the sanitizer build runs this too).
    const std::string film = CountingClip();
    ASSERT_FALSE(film.empty());
    const std::vector<uint8_t> good = test_media::ReadFile(film);
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    Log::SetConsoleEnabled(false);
    // A fixed seed makes the damage the same in each run, so a failing pass number can be
    // repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        // A linear congruential generator that relies on unsigned arithmetic wrapping at 32 bits.
        // The shift drops the lowest bits, which repeat after short periods in such a generator.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int pass = 0; pass < 150; ++pass) {
        std::vector<uint8_t> bytes = good;
        const size_t at = next() % bytes.size();
        const size_t run = 1 + next() % 8;
        // A run has 1 to 8 bytes and is clipped at the end of the film.
        for (size_t i = at; i < std::min(bytes.size(), at + run); ++i)
            bytes[i] = static_cast<uint8_t>(next());
        VideoPlayer& p = Player(test_media::Write("damaged.ivf", bytes), true);
        // An undamaged film ends at tick 11, so 14 ticks go past the end. A film that failed to
        // open, or has ended, leaves the loop at once.
        for (int i = 0; i < 14 && p.IsPlaying(); ++i)
            world.Tick(0.1f);
        // A film that opened, even if it has ended since, must have a buffer that fits the size it
        // reports, also when the damage hit the size fields. One that is not open must say why.
        if (p.IsPrepared()) {
            EXPECT_EQ(p.FramePixels().size(), static_cast<size_t>(p.Width()) * p.Height() * 4)
                << "pass " << pass;
        } else {
            EXPECT_FALSE(p.ErrorMessage().empty());
        }
        world.DestroyImmediate(p.Object());
    }
    Log::SetConsoleEnabled(true);
}

// Runs the calling thread (the main thread of the player) on one processor while it lives, as on a
// single-core phone.
class OneCore {
public:
    OneCore() {
        // Process id 0 means the calling thread.
        sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t one;
        CPU_ZERO(&one);
        // Takes the first processor this thread is allowed to use. A fixed number could be outside
        // that set, for example in a container, and the pinning would fail.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &one);
                break;
            }
        // On Linux a thread inherits the mask of the thread that creates it, so a worker started
        // from here while pinned competes for the same processor.
        sched_setaffinity(0, sizeof one, &one);
    }
    // Must run on the thread that ran the constructor, since the mask is set for the caller.
    ~OneCore() { sched_setaffinity(0, sizeof saved_, &saved_); }

private:
    cpu_set_t saved_;
};

// Ticks until `done` holds, with pauses for the worker; false after five seconds.
template <class Done>
bool TickUntil(World& world, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Checked before each tick, so the loop stops right after the tick that made `done` true.
    // Callers rely on this when they compare events with the current frame count.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        world.Tick(0.1f);
    }
    return true;
}

TEST_F(VideoTest, InTheBackgroundTheFirstPictureAndItsEventsComeInTheUpdateThatFindsItReady) {
    const std::string clip = CountingClip();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the test film";
    // Opened at once, to get a reference picture that the background path must match byte for
    // byte.
    VideoPlayer& opened = Player(clip);
    opened.Prepare();
    const std::vector<uint8_t> firstPicture = opened.FramePixels();
    ASSERT_FALSE(firstPicture.empty());
    // Closes the reference film. The check below that no library is loaded before the worker
    // starts would otherwise find this one's.
    world.DestroyImmediate(opened.Object());
    ASSERT_FALSE(VideoLibrariesLoaded());

    for (bool oneCore : {false, true}) {
        SCOPED_TRACE(oneCore ? "one core" : "all cores");
        // Pins for one round only: the destructor restores the mask at the end of the loop body.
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
        // Gives a worker that was started too early the time to load the library, so that the next
        // check would notice it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(VideoLibrariesLoaded()) << "the frame of the request is drawn before the worker starts";
        ASSERT_TRUE(TickUntil(world, [&] { return p.IsPrepared(); })) << p.ErrorMessage();
        // Still the frame in which the film became ready, so both events must carry this number.
        const std::string frame = std::to_string(world.Time().frameCount);
        EXPECT_THAT(events, ElementsAre("prepared@" + frame, "started@" + frame));
        EXPECT_FALSE(p.IsPreparing());
        EXPECT_EQ(p.Frame(), 0);
        EXPECT_EQ(p.Time(), 0) << "the clock starts with the next update";
        EXPECT_EQ(p.FramePixels(), firstPicture);
        EXPECT_EQ(p.Width(), 64);
        world.Tick(0.1f);
        EXPECT_EQ(p.Frame(), 1);
        // Closes the film, so the second round also begins without the library loaded.
        world.DestroyImmediate(p.Object());
    }
}

TEST_F(VideoTest, AFilmStoppedOrDestroyedWhileOpeningRaisesNothingAndLetsTheLibrariesGo) {
    const std::string clip = CountingClip();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the test film";
    VideoPlayer& stopped = Player(clip, true, true);
    VideoPlayer& destroyed = Player(clip, true, true);
    // No tick has passed since both films were requested, so each is given up while still opening:
    // one by `Stop`, the other by its destruction.
    stopped.Stop();
    stopped.Object().SetActive(false);  // as an intro screen tapped away: no more updates
    world.DestroyImmediate(destroyed.Object());
    EXPECT_FALSE(stopped.IsPreparing());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool loaded = true;
    // Waits without calling `Tick`: letting go of the library must not depend on further updates,
    // since a player that was switched off gets none.
    while (loaded && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        loaded = VideoLibrariesLoaded();
    }
    EXPECT_FALSE(loaded) << "an unwanted opening closes what it opened";
    // Active again, the player gets updates, and a late result of the abandoned opening would show
    // here as an event or a picture.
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
    const std::string missing = test_media::Folder() + "/missing.ivf";
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    Log::SetConsoleEnabled(false);
    VideoPlayer& p = Player(missing, true, true);
    // Nothing is reported inside the call that requested the film, unlike the immediate path.
    EXPECT_EQ(sink.Count(LogLevel::Error), 0);
    const bool reported = TickUntil(world, [&] { return !events.empty(); });
    // Switched back on before the assertion, which would leave the test and keep the console
    // silent for the tests after it.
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
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the test film";
    // Set before the player is created, because the film opens during its activation. It overrides
    // `prepareInBackground`, while the events still wait for the first tick.
    world.Scenes().waitForParse = true;
    VideoPlayer& p = Player(clip, true, true);
    EXPECT_TRUE(p.IsPrepared());
    EXPECT_FALSE(p.IsPreparing());
    world.Tick(0.1f);
    EXPECT_THAT(events, ElementsAre("prepared@1", "started@1"));
}

}  // namespace
}  // namespace ironpaw
