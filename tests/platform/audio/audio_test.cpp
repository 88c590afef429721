/*
 * Tests the audio system from mixing to authored clips. Most playback tests use a silent device,
 * where nothing plays by itself: a test moves sound forward either by rendering frames, which also
 * exposes the mixed samples, or by ticking the world, which only moves time. Two tests swap in the
 * default device through an environment variable to cover a missing driver and a real device
 * thread. The clip tests write or generate small media files and check decoding, size and length
 * caps, error texts and loading from a scene. The device choice and master volume are global, so
 * tests put them back.
 */
#include "audio/audio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "media.h"
#include "runtime/runtime.h"

namespace ironpaw {
namespace {

using ::testing::HasSubstr;

// Builds interleaved stereo in which every frame is the same, so a mixed value does not depend on
// the playback position. A quarter of a second at 48000 Hz is 12000 frames, or 24000 samples.
std::shared_ptr<AudioClip> Constant(float left, float right, float seconds, int rate = 48000) {
    const size_t frames = static_cast<size_t>(seconds * static_cast<float>(rate));
    std::vector<float> s;
    for (size_t i = 0; i < frames; ++i) {
        s.push_back(left);
        s.push_back(right);
    }
    return AudioClip::FromSamples(std::move(s), 2, rate, "constant");
}

// Chooses the silent device for the fixture's world; declared before it, so it comes first.
struct SilentDevice {
    SilentDevice() { AudioSystem::SetDeviceChoice(AudioDeviceChoice::Silent); }
    // Members are destroyed in reverse order, so this runs after the world is gone and the next
    // test starts with the default device and full volume.
    ~SilentDevice() {
        AudioSystem::SetDeviceChoice(AudioDeviceChoice::Default);
        AudioListener::SetVolume(1);
    }
};

class AudioTest : public ::testing::Test {
protected:
    // The component is added to an active object while it still has no clip, so activation starts
    // nothing and the explicit Play is what begins the sound, with volume and loop already set.
    AudioSource& Source(std::shared_ptr<AudioClip> clip, float volume = 1, bool loop = false) {
        SceneObject& o = world.CreateObject("Speaker");
        AudioSource& s = o.AddComponent<AudioSource>();
        s.clip = std::move(clip);
        s.volume = volume;
        s.loop = loop;
        s.Play();
        return s;
    }
    // One rendered frame of the silent device.
    std::pair<float, float> RenderOne() {
        // 9 lies outside the clamped range of -1 to 1, so a sample that Render failed to write
        // would show up in the comparison.
        float out[2] = {9, 9};
        EXPECT_TRUE(system.Render(out, 1));
        return {out[0], out[1]};
    }

    SilentDevice silent;
    World world;
    // Must stay below world, since members are initialised in declaration order and this reference
    // is taken from it.
    AudioSystem& system = world.GetSystem<AudioSystem>();
};

TEST_F(AudioTest, MixAddsSourcesScaledByVolumeAndMasterAndClamps) {
    EXPECT_FALSE(system.HasDevice());
    EXPECT_EQ(system.SampleRate(), 48000);
    // Both clips last a full second and each case renders a single frame, so neither source runs
    // out before the table ends.
    AudioSource& mono = Source(AudioClip::FromSamples(std::vector<float>(48000, 0.5f), 1, 48000), 0.5f);
    AudioSource& stereo = Source(Constant(0.2f, -0.4f, 1));

    // The master scales the finished sum: (0.25 + 0.2) x 0.5 = 0.225 on the left. Out-of-range
    // volumes clamp first, so 3 and -2 act as 1 and 0 and leave the mono clip's 0.5 on both sides.
    struct Case {
        float monoVolume, stereoVolume, master;
        float left, right;
    } cases[] = {
        {0.5f, 1, 1, 0.45f, -0.15f},  // 0.5 x 0.5 + 0.2, 0.5 x 0.5 - 0.4
        {0.5f, 1, 0.5f, 0.225f, -0.075f},
        {0, 1, 1, 0.2f, -0.4f},
        {1, 0, 0, 0, 0},
        {3, -2, 1, 0.5f, 0.5f},  // volumes clamp to 0..1
        {1, 1, 7, 0.7f, 0.1f},   // so does the master volume
        // A non-finite source volume is silence, not NaN (or full volume) on the device.
        {std::numeric_limits<float>::quiet_NaN(), 1, 1, 0.2f, -0.4f},
        {std::numeric_limits<float>::infinity(), 1, 1, 0.2f, -0.4f},
        {1, -std::numeric_limits<float>::infinity(), 1, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        mono.volume = c.monoVolume;  // fields reach the mixer without a call
        stereo.volume = c.stereoVolume;
        AudioListener::SetVolume(c.master);
        auto [l, r] = RenderOne();
        EXPECT_NEAR(l, c.left, 1e-6f) << c.monoVolume << " " << c.stereoVolume << " " << c.master;
        EXPECT_NEAR(r, c.right, 1e-6f) << c.monoVolume << " " << c.stereoVolume << " " << c.master;
    }
    // The last case set the master to 1, and that value has to survive the bad one.
    AudioListener::SetVolume(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(AudioListener::Volume(), 1) << "a non-finite master volume is ignored";

    // The last case left the mono source at full volume and the stereo one silent, so the sums are
    // 0.5 + 3 x 0.9 = 3.2 and 0.5 - 2.7 = -2.2, well past both limits.
    for (int i = 0; i < 3; ++i)
        Source(Constant(0.9f, -0.9f, 1));
    auto [l, r] = RenderOne();
    EXPECT_EQ(l, 1) << "the sum is clamped";
    EXPECT_EQ(r, -1);
}

TEST_F(AudioTest, SlowerClipsAreResampledAndLastTheirOwnLength) {
    // 4 frames at 24 kHz: a ramp. At 48 kHz each clip frame lasts two output frames.
    AudioSource& s = Source(AudioClip::FromSamples({0.0f, 0.2f, 0.4f, 0.6f}, 1, 24000));
    float out[16];
    ASSERT_TRUE(system.Render(out, 7));
    // Each output frame advances half a clip frame, and the odd ones are interpolated: halfway
    // between 0 and 0.2 is 0.1.
    const float expected[] = {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(out[2 * i], expected[i], 1e-6f) << i;
        EXPECT_NEAR(out[2 * i + 1], expected[i], 1e-6f) << "mono goes to both sides";
    }
    EXPECT_TRUE(s.IsPlaying()) << "7 of 8 output frames";
    // Time is counted in clip frames at the clip's own rate: 7 output frames x 24000 / 48000 = 3.5
    // clip frames.
    EXPECT_NEAR(s.Time(), 3.5f / 24000, 1e-9f);
    // The eighth frame brings the position to 4, the clip's length, and the source has to stop
    // then, without waiting for another render.
    ASSERT_TRUE(system.Render(out, 1));
    EXPECT_FALSE(s.IsPlaying()) << "finished exactly at the clip's end";
    // Rendering with nothing left to play still succeeds and writes silence.
    ASSERT_TRUE(system.Render(out, 1));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(system.PlayingCount(), 0);
}

TEST_F(AudioTest, SilentDeviceFinishesByClipLengthInRealTime) {
    SceneObject& o = world.CreateObject("Music");
    AudioSource& s = o.AddComponent<AudioSource>();
    EXPECT_FALSE(s.IsPlaying()) << "no clip: nothing plays on activation";
    // The object is switched off before the clip is assigned, so that switching it on again is
    // what starts playback.
    o.SetActive(false);
    s.clip = Constant(0.1f, 0.1f, 0.5f);
    o.SetActive(true);
    EXPECT_TRUE(s.IsPlaying()) << "played on activation";

    world.Time().timeScale = 0;  // sound runs on real time, paused game or not
    for (int i = 0; i < 4; ++i)
        world.Tick(0.1f);
    EXPECT_TRUE(s.IsPlaying());
    EXPECT_NEAR(s.Time(), 0.4f, 1e-4f);
    world.Tick(0.1f);
    // Five steps of 0.1 may add up to slightly less than 0.5 in floating point; this small extra
    // step takes the position clearly past the end.
    world.Tick(0.01f);
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_EQ(s.Time(), 0);
    EXPECT_EQ(system.PlayingCount(), 0);
}

TEST_F(AudioTest, LoopingWrapsUntilLoopIsTurnedOff) {
    AudioSource& s = Source(Constant(0.1f, 0.1f, 0.25f), 1, true);
    // Ten steps of 0.1 make 1 second, which is four passes of the 0.25 second clip.
    for (int i = 0; i < 10; ++i)
        world.Tick(0.1f);
    EXPECT_TRUE(s.IsPlaying());
    EXPECT_NEAR(s.Time(), 0.0f, 1e-3f) << "four passes exactly";
    world.Tick(0.1f);
    EXPECT_NEAR(s.Time(), 0.1f, 1e-3f);

    // The position is about 0.1 here. One step reaches 0.2 and still plays; the next would reach
    // 0.3, past the end at 0.25, and now stops instead of wrapping.
    s.loop = false;  // this pass is the last
    world.Tick(0.1f);
    EXPECT_TRUE(s.IsPlaying());
    world.Tick(0.1f);
    EXPECT_FALSE(s.IsPlaying());
}

TEST_F(AudioTest, PauseStopPlayAndDeactivation) {
    AudioSource& s = Source(Constant(0.1f, 0.1f, 1));
    world.Tick(0.2f);
    s.Pause();
    // This tick must not count: after UnPause and one more step the position is 0.2 + 0.1 = 0.3,
    // not 0.5.
    world.Tick(0.2f);
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_NEAR(s.Time(), 0.2f, 1e-4f) << "paused: the position holds";
    s.UnPause();
    world.Tick(0.1f);
    EXPECT_TRUE(s.IsPlaying());
    EXPECT_NEAR(s.Time(), 0.3f, 1e-4f);

    // Playing a source that is already playing rewinds its existing voice and does not add a
    // second one on top.
    s.Play();
    EXPECT_EQ(s.Time(), 0) << "Play starts over";
    EXPECT_EQ(system.PlayingCount(), 1) << "one source, one voice";
    s.Stop();
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_EQ(s.Time(), 0);

    s.Play();
    s.Object().SetActive(false);
    EXPECT_FALSE(s.IsPlaying()) << "deactivation stops";
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    // A refused Play only logs a warning. The sink is installed just before it, so it captures
    // this message and the one for the missing clip.
    s.Play();
    EXPECT_TRUE(sink.Has(LogLevel::Warning, "AudioSource on 'Speaker': cannot play while inactive"));
    s.Object().SetActive(true);
    EXPECT_TRUE(s.IsPlaying()) << "playOnAwake plays again";
    s.clip.reset();
    s.Play();
    EXPECT_TRUE(sink.Has(LogLevel::Warning, "AudioSource on 'Speaker': no clip to play"));
    // A destroyed speaker must leave no voice behind in the mixer.
    world.Destroy(s.Object());
    world.Tick(0.1f);
    EXPECT_EQ(system.PlayingCount(), 0);
}

TEST_F(AudioTest, NoDeviceMeansOneWarningAndTheSameTiming) {
    // Replaces the fixture's silent choice. The fixture's own world already has its audio system,
    // so only the second world below is affected.
    AudioSystem::SetDeviceChoice(AudioDeviceChoice::Default);
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    // The driver variable is read while the audio system starts, so it is set before this world is
    // made and removed once the system has been fetched, which keeps it from reaching later tests.
    World other;
    AudioSystem& fallback = other.GetSystem<AudioSystem>();
    ::unsetenv("SDL_AUDIODRIVER");
    EXPECT_FALSE(fallback.HasDevice());
    EXPECT_EQ(sink.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(sink.HasContaining(LogLevel::Warning, "sounds play silently"));

    AudioSource& s = other.CreateObject("Speaker").AddComponent<AudioSource>();
    s.clip = Constant(0.1f, 0.1f, 0.3f);
    s.Play();
    // Without a device the ticks move the sound: 0.2 of 0.3 seconds is still playing and 0.4 is
    // past the end.
    other.Tick(0.2f);
    EXPECT_TRUE(s.IsPlaying());
    other.Tick(0.2f);
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_EQ(sink.Count(LogLevel::Warning), 1) << "warned once, not per sound";
}

// The device's own thread mixes: SDL's dummy driver pulls frames at the real rate.
TEST_F(AudioTest, DeviceThreadPlaysSourcesToTheirEnd) {
    AudioSystem::SetDeviceChoice(AudioDeviceChoice::Default);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    World other;
    AudioSystem& device = other.GetSystem<AudioSystem>();
    ::unsetenv("SDL_AUDIODRIVER");
    if (!device.HasDevice()) GTEST_SKIP() << "SDL has no dummy audio driver here";
    float out[2];
    // Render is for the silent device only. Here it refuses, since frames taken by the caller
    // would be missing from what the device thread plays.
    EXPECT_FALSE(device.Render(out, 1)) << "a real device takes its own frames";

    AudioSource& s = other.CreateObject("Speaker").AddComponent<AudioSource>();
    s.clip = Constant(0.1f, 0.1f, 0.05f);
    s.Play();
    // Generous: the point is that the callback thread advances playback, not how fast.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The deadline keeps a device that pulls no frames from hanging the test; the check after the
    // loop then fails.
    while (s.IsPlaying() && std::chrono::steady_clock::now() < deadline) {
        other.Tick(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(s.IsPlaying());
}

TEST(AudioClipTest, LoadsWavAndOggVorbis) {
    // Six samples in two channels make three frames. Samples are divided by 32768, so 16384
    // becomes 0.5 and -32768 exactly -1, while 32767 stays just under 1.
    const std::vector<int16_t> pcm{0, 16384, -16384, 32767, -32768, 8192};
    const std::string wav = test_media::Write("three-frames.wav", test_media::Wav16(pcm, 2, 22050));
    auto loaded = AudioClip::Load(wav);
    ASSERT_TRUE(loaded) << loaded.GetError().message;
    auto clip = loaded.Get();
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->Frequency(), 22050);
    ASSERT_EQ(clip->FrameCount(), 3u);
    const float expected[] = {0, 0.5f, -0.5f, 32767 / 32768.0f, -1, 0.25f};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(clip->Samples()[i], expected[i], 1e-6f) << i;

    const std::string ogg = test_media::Make(
        "tone.ogg", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.5 -c:a libvorbis");
    ASSERT_FALSE(ogg.empty()) << "ffmpeg could not make the Ogg file";
    loaded = AudioClip::Load(ogg);
    ASSERT_TRUE(loaded) << loaded.GetError().message;
    clip = loaded.Get();
    EXPECT_EQ(clip->Channels(), 1);
    EXPECT_EQ(clip->Frequency(), 44100);
    EXPECT_NEAR(clip->Length(), 0.5f, 0.01f);
    float peak = 0;
    for (float v : clip->Samples())
        peak = std::max(peak, std::fabs(v));
    // The generator's sine has an amplitude of one eighth, and the tolerance leaves room for the
    // lossy encoding.
    EXPECT_NEAR(peak, 0.125f, 0.01f) << "the generator's tone, not silence";

    // Both results live until the comparison is done, so the first clip is still in use when the
    // second call asks for the same path.
    EXPECT_EQ(AudioClip::LoadShared(ogg).Get(), AudioClip::LoadShared(ogg).Get()) << "shared while in use";
}

TEST(AudioClipTest, DamagedFilesGiveAClearErrorAndNoClip) {
    std::vector<uint8_t> wav = test_media::Wav16({1, 2, 3, 4}, 1, 8000);
    // Twenty bytes end inside the header, before any sample data.
    std::vector<uint8_t> cutWav(wav.begin(), wav.begin() + 20);
    // The opening letters mark the data as Ogg, so it gets past the format check and fails in
    // decoding, with a different message from plain garbage.
    std::vector<uint8_t> ogg{'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* why;
    } cases[] = {
        {"garbage.wav", {'n', 'o', 'i', 's', 'e', '!', '!', '!'}, "neither a WAV nor an Ogg Vorbis file"},
        {"empty.ogg", {}, "neither a WAV nor an Ogg Vorbis file"},
        {"cut.wav", cutWav, ""},
        {"broken.ogg", ogg, "damaged Ogg Vorbis data"},
    };
    for (const Case& c : cases) {
        const std::string path = test_media::Write(c.name, c.bytes);
        auto clip = AudioClip::Load(path);
        ASSERT_FALSE(clip) << c.name;
        // The message belongs to clip, so this reference is good only while clip exists.
        const std::string& error = clip.GetError().message;
        EXPECT_THAT(error, HasSubstr("Cannot load sound '" + path + "'")) << c.name;
        EXPECT_THAT(error, HasSubstr(c.why)) << c.name;
    }
    auto missing = AudioClip::Load(test_media::Folder() + "/missing.wav");
    ASSERT_FALSE(missing);
    EXPECT_THAT(missing.GetError().message, HasSubstr("no such file"));
    // A file over the cap is refused before it is read (a sparse file: no disk is used).
    const std::string huge = test_media::Folder() + "/huge.wav";
    std::ofstream(huge).close();
    // One byte over the cap is enough to be refused. The message must name both the file and the
    // limit.
    std::filesystem::resize_file(huge, AudioClip::kMaxAudioFileBytes + 1);
    auto big = AudioClip::Load(huge);
    ASSERT_FALSE(big);
    EXPECT_THAT(big.GetError().message, HasSubstr("'" + huge + "'"));
    EXPECT_THAT(big.GetError().message, HasSubstr("at most 32 MiB"));
    std::filesystem::remove(huge);
    // Samples have to fill whole frames, so three of them cannot make a stereo clip. A sample rate
    // of 0 is refused too.
    EXPECT_EQ(AudioClip::FromSamples({1, 2, 3}, 2, 48000), nullptr) << "half a frame";
    EXPECT_EQ(AudioClip::FromSamples({1, 2}, 1, 0), nullptr);
}

// At 8000 Hz ten minutes are 4,800,000 frames. The stereo clip has 4,792,000 frames but 9,584,000
// samples, so it would be refused if samples were counted by mistake; the mono clip has 4,808,000
// frames and is over the cap.
TEST(AudioClipTest, OggVorbisLongerThanTenMinutesIsRefused) {
    // Tens of kilobytes of silence that would decode to ever more memory without a cap. The cap
    // counts frames at the clip's own rate, so a long stereo clip under it still loads.
    struct Case {
        const char* name;
        const char* layout;
        int seconds;
        bool loads;
    } cases[] = {
        {"long-599s.ogg", "stereo", 599, true},
        {"long-601s.ogg", "mono", 601, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ogg =
            test_media::Make(c.name, std::string("-f lavfi -i anullsrc=r=8000:cl=") + c.layout + " -t " +
                                         std::to_string(c.seconds) + " -c:a libvorbis");
        ASSERT_FALSE(ogg.empty()) << "ffmpeg could not make the Ogg file";
        auto clip = AudioClip::Load(ogg);
        if (c.loads) {
            ASSERT_TRUE(clip) << clip.GetError().message;
            EXPECT_NEAR(clip.Get()->Length(), static_cast<float>(c.seconds), 0.1f);
        } else {
            ASSERT_FALSE(clip);
            EXPECT_THAT(clip.GetError().message, HasSubstr("Cannot load sound '" + ogg + "'"));
            EXPECT_THAT(clip.GetError().message, HasSubstr("longer than 10 minutes"));
        }
    }
}

TEST(AudioClipTest, AuthoredClipIsAPathUnderTheAssetRootAndMustLoad) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(test_media::Folder()) / "assets";
    fs::create_directories(root / "sounds");
    fs::create_directories(root / "scenes");
    std::ofstream(root / "build.yaml") << "scenes: []\n";
    // 800 samples at 8000 Hz last 0.1 seconds, the length expected from the loaded clip below.
    const std::vector<uint8_t> wav = test_media::Wav16(std::vector<int16_t>(800, 1000), 1, 8000);
    std::ofstream(root / "sounds" / "beep.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    std::ofstream(root / "scenes" / "good.scene") << "objects:\n"
                                                     "  - name: Speaker\n"
                                                     "    components:\n"
                                                     "      - type: ironpaw.AudioSource\n"
                                                     "        clip: sounds/beep.wav\n"
                                                     "        volume: 0.5\n"
                                                     "        loop: true\n";
    std::ofstream(root / "scenes" / "bad.scene") << "objects:\n"
                                                    "  - name: Speaker\n"
                                                    "    components:\n"
                                                    "      - type: ironpaw.AudioSource\n"
                                                    "        clip: sounds/missing.wav\n";
    // This test has no fixture, so it picks the silent device itself, before the world is made,
    // and restores the default at the end.
    AudioSystem::SetDeviceChoice(AudioDeviceChoice::Silent);
    World world;
    world.SetAssetRoot(root.string());
    StagedObjects staged;
    std::vector<LoadError> errors;
    ASSERT_TRUE(world.Assets().LoadSceneObjects("scenes/good.scene", staged, errors));
    ASSERT_TRUE(errors.empty()) << errors[0].ToString();
    // Taken before the root is moved into the scene. The move hands over ownership and leaves the
    // object where it is, so the pointer can still be used afterwards.
    AudioSource* s = staged.roots[0]->GetComponent<AudioSource>();
    ASSERT_NE(s->clip, nullptr);
    EXPECT_NEAR(s->clip->Length(), 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(s->volume, 0.5f);
    EXPECT_TRUE(s->loop);
    Scene& scene = world.CreateScene("Sound");
    // The staged source starts to play once its root has joined a scene of the world.
    world.AdoptRoot(std::move(staged.roots[0]), scene);
    EXPECT_TRUE(s->IsPlaying()) << "playOnAwake by default";

    StagedObjects bad;
    // The first load left errors empty, so the first entry comes from this scene. It must name
    // both the field and the file that was not found.
    EXPECT_FALSE(world.Assets().LoadSceneObjects("scenes/bad.scene", bad, errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_THAT(errors[0].ToString(), HasSubstr("clip"));
    EXPECT_THAT(errors[0].ToString(), HasSubstr("missing.wav"));
    AudioSystem::SetDeviceChoice(AudioDeviceChoice::Default);
}

}  // namespace
}  // namespace ironpaw
