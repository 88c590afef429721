#pragma once
/// Sound: clips, sources that play them, the master volume, and the output device.
///
/// Quick guide:
/// - `AudioClip::Load` decodes a whole WAV or Ogg Vorbis file into memory. Authored fields of type
///   `std::shared_ptr<AudioClip>` take a path under the asset root (`sounds/theme.ogg`); a file
///   that does not load is a load error. Clips are immutable and shared.
/// - An `AudioSource` plays one clip at a time: `Play` (from the start), `Pause` / `UnPause`,
///   `Stop`; `playOnAwake` plays it whenever the source is activated; deactivating it stops it.
///   `volume` and `loop` may be changed at any time and reach the sound within the frame.
/// - `AudioListener::SetVolume` is the master volume (0..1) over everything that plays.
/// - Mixing: every playing source adds clip sample x `volume` x master volume into a stereo
///   output (a mono clip goes to both sides, a clip with more than two channels gives its first
///   two), resampled linearly to the output rate; the sum is clamped to -1..1.
/// - The device: each world's `AudioSystem` (made on first use) opens the default output through
///   SDL, whose callback thread mixes. Without a device (headless runs, CI, or
///   `AudioSystem::SetDeviceChoice(AudioDeviceChoice::Silent)`) it runs a silent device instead:
///   one warning when a device was wanted, then playback advances by the real (unscaled) frame
///   time at the end of every frame, so sources still play, loop and finish by their clips'
///   lengths exactly as they would with sound.
///
/// Process-wide state: the audio service keeps three things for the whole process rather than
/// per world. The master volume (`AudioListener`) is one value over every world and is read by the
/// device threads as well; the device choice (`AudioSystem::SetDeviceChoice`) is read by each
/// `AudioSystem` when it is made; and `AudioClip::LoadShared` keeps one table from path to the clip
/// loaded from it, holding no clip alive (a clip no one uses any more is freed, and loaded afresh
/// next time). Tests that change the volume or the device choice set them back when done.
///
/// Main thread only, apart from the device's own callback thread, which shares the mixer state
/// under one mutex.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/component.h"
#include "runtime/reflection.h"
#include "runtime/result.h"
#include "runtime/world.h"

namespace ironpaw {

namespace audio_detail {
class Mixer;
struct Device;
}  // namespace audio_detail

/// Decoded sound: interleaved 32-bit float samples in -1..1.
class AudioClip {
public:
    /// Decodes a WAV (any format SDL reads) or Ogg Vorbis file, told apart by content. On failure
    /// the error is a sentence naming the file and the cause.
    /// [Limit: a file over `kMaxAudioFileBytes` is refused before it is read; an Ogg Vorbis file
    /// decodes to at most 10 minutes at its own rate; a longer one is refused rather than filling
    /// memory]
    static Result<std::shared_ptr<AudioClip>> Load(const std::string& path);
    /// As `Load`, but a file already loaded (and still in use somewhere) is shared, not decoded again.
    /// The table behind it is process-wide (see the top of this file); main thread only.
    static Result<std::shared_ptr<AudioClip>> LoadShared(const std::string& path);
    /// Largest sound file read (32 MiB: three minutes of 16-bit stereo WAV at 44.1 kHz).
    static constexpr uint64_t kMaxAudioFileBytes = 32ull << 20;
    /// A clip made from samples (generated sounds, tests). [Limit: channels 1..8, sampleRate > 0,
    /// samples.size() a multiple of channels; otherwise nullptr]
    static std::shared_ptr<AudioClip> FromSamples(std::vector<float> samples, int channels, int sampleRate,
                                                  std::string name = "");

    const std::string& Name() const { return name_; }
    int Channels() const { return channels_; }
    /// Frames per second.
    int Frequency() const { return frequency_; }
    /// Samples per channel.
    size_t FrameCount() const { return samples_.size() / static_cast<size_t>(channels_); }
    /// Seconds.
    float Length() const { return static_cast<float>(FrameCount()) / static_cast<float>(frequency_); }
    const std::vector<float>& Samples() const { return samples_; }

private:
    std::string name_;
    int channels_ = 1;
    int frequency_ = 44100;
    std::vector<float> samples_;
};

/// Authored form: a path under the asset root of the current world, or null.
template <>
struct FieldCodec<std::shared_ptr<AudioClip>> : TrivialCopy<std::shared_ptr<AudioClip>> {
    static void Load(const DataNode& n, std::shared_ptr<AudioClip>& out, LoadContext& ctx);
};

/// The master volume over every source of every world: process-wide, not per world.
class AudioListener {
public:
    /// 0 (silent) to 1 (full, the default).
    static float Volume();
    /// [Limit: 0..1; values outside are clamped, a non-finite value is ignored]
    static void SetVolume(float volume);
};

/// Plays a clip.
class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    /// [Limit: 0..1; clamped when mixed; a non-finite volume mixes as 0]
    float volume = 1.0f;
    /// Start again from the beginning at the end of the clip, for ever.
    bool loop = false;
    /// Play whenever this source is activated.
    bool playOnAwake = true;

    /// Plays `clip` from the start (restarting it if it plays). Without a clip, or on an inactive
    /// source, logs a warning and does nothing.
    void Play();
    /// Stops and rewinds.
    void Stop();
    /// Holds the playback where it is; `IsPlaying` is false until `UnPause`.
    void Pause();
    void UnPause();
    /// Sounding right now: played, not paused, not yet at the end of a clip that does not loop.
    bool IsPlaying() const;
    /// Position in the clip, seconds (0 when stopped or finished).
    float Time() const;

    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class AudioSystem;
    uint32_t voice_ = 0;
};

/// Who opens the output device.
enum class AudioDeviceChoice {
    /// The platform's default output; the silent device when there is none.
    Default,
    /// Always the silent device (tests, headless runs that must not make a sound).
    Silent,
};

/// The output device and mixer of one world.
class AudioSystem final : public WorldSystem {
public:
    /// Opens the device chosen by `DeviceChoice()`.
    explicit AudioSystem(World& world);
    ~AudioSystem() override;

    /// The device that systems made from now on open (a documented engine setting; default
    /// `Default`). Process-wide: one choice for every world; main thread only.
    static void SetDeviceChoice(AudioDeviceChoice choice);
    static AudioDeviceChoice DeviceChoice();

    /// A real output device is open (false: the silent device runs).
    bool HasDevice() const;
    /// Output frames per second.
    int SampleRate() const;
    /// Output channels (stereo).
    static constexpr int kChannels = 2;

    /// Silent device only: mixes the next `frames` frames into `out` (2 x `frames` floats,
    /// interleaved left, right) and advances every source by as much, as a device would. With a
    /// real device open it does nothing and returns false (the device takes its own frames).
    bool Render(float* out, int frames);
    /// Sources sounding right now.
    int PlayingCount() const;

    void OnRender() override;

private:
    friend class AudioSource;
    /// Pushes every registered source's volume and loop to the mixer; drops finished voices.
    void SyncSources();
    void Register(AudioSource& source);
    void Unregister(AudioSource& source);

    World& world_;
    std::unique_ptr<audio_detail::Mixer> mixer_;
    std::unique_ptr<audio_detail::Device> device_;
    std::vector<Ref<AudioSource>> sources_;
    double pendingFrames_ = 0;
    bool subsystemHeld_ = false;  // initialised, but no device opened
};

}  // namespace ironpaw
