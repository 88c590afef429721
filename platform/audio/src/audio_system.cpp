#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "audio/audio.h"
#include "mixer.h"
#include "runtime/log.h"
#include "runtime/reflection.h"
#include "runtime/scene_object.h"

namespace ironpaw {

using audio_detail::Mixer;

IRONPAW_REFLECT(AudioSource, "ironpaw.AudioSource")
    .Field("clip", &AudioSource::clip)
    .Field("volume", &AudioSource::volume)
    .Field("loop", &AudioSource::loop)
    .Field("playOnAwake", &AudioSource::playOnAwake)
    .Op("Play", &AudioSource::Play)
    .Op("Stop", &AudioSource::Stop)
    .Op("Pause", &AudioSource::Pause)
    .Op("UnPause", &AudioSource::UnPause);

namespace {

// The audio service's process-wide state (documented at the top of audio.h). The master volume
// is read by the device's callback thread, so atomic rather than behind the mixer's lock: it is one
// value for every world. The device choice is read on the main thread when a system is made.
std::atomic<float> masterVolume{1.0f};
AudioDeviceChoice deviceChoice = AudioDeviceChoice::Default;

constexpr int kOutputRate = 48000;

void DeviceCallback(void* user, Uint8* stream, int length) {
    static_cast<Mixer*>(user)->Mix(reinterpret_cast<float*>(stream),
                                   length / static_cast<int>(sizeof(float) * AudioSystem::kChannels));
}

}  // namespace

namespace audio_detail {
struct Device {
    SDL_AudioDeviceID id = 0;
    ~Device() {
        // Waits for a running callback to return, so the mixer outlives every use of it.
        SDL_CloseAudioDevice(id);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};
}  // namespace audio_detail

float AudioListener::Volume() {
    return masterVolume.load(std::memory_order_relaxed);
}

void AudioListener::SetVolume(float volume) {
    if (!std::isfinite(volume)) return;
    masterVolume.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
}

void AudioSystem::SetDeviceChoice(AudioDeviceChoice choice) {
    deviceChoice = choice;
}

AudioDeviceChoice AudioSystem::DeviceChoice() {
    return deviceChoice;
}

AudioSystem::AudioSystem(World& world) : world_(world), mixer_(std::make_unique<Mixer>(kOutputRate)) {
    if (deviceChoice == AudioDeviceChoice::Silent) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("Audio: no audio device (") + SDL_GetError() + "); sounds play silently");
        return;
    }
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = 1024;
    want.callback = DeviceCallback;
    want.userdata = mixer_.get();
    SDL_AudioSpec have{};
    // No format changes allowed: SDL converts, so the mixer always writes 48 kHz stereo floats.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        Log::Warning(std::string("Audio: cannot open the audio device (") + SDL_GetError() +
                     "); sounds play silently");
        // Quitting the subsystem here would wait out its device-watching thread (up to a tenth of a
        // second) before the first frame; it is quit when the system goes instead.
        subsystemHeld_ = true;
        return;
    }
    device_ = std::make_unique<audio_detail::Device>();
    device_->id = id;
    SDL_PauseAudioDevice(id, 0);
}

AudioSystem::~AudioSystem() {
    device_.reset();  // stops the callback before the mixer goes
    if (subsystemHeld_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioSystem::HasDevice() const {
    return device_ != nullptr;
}

int AudioSystem::SampleRate() const {
    return mixer_->Rate();
}

int AudioSystem::PlayingCount() const {
    return mixer_->PlayingCount();
}

void AudioSystem::Register(AudioSource& source) {
    sources_.emplace_back(&source);
}

void AudioSystem::Unregister(AudioSource& source) {
    std::erase_if(sources_, [&](const Ref<AudioSource>& r) { return !r || r.Get() == &source; });
}

void AudioSystem::SyncSources() {
    std::vector<audio_detail::VoiceParams> params;
    params.reserve(sources_.size());
    for (const Ref<AudioSource>& r : sources_)
        if (const AudioSource* s = r.Get(); s && s->voice_ != 0)
            params.push_back({s->voice_, s->volume, s->loop});
    mixer_->SetParams(params);
    mixer_->RemoveFinished();
}

bool AudioSystem::Render(float* out, int frames) {
    if (device_ || frames <= 0) return false;
    SyncSources();
    mixer_->Mix(out, frames);
    return true;
}

void AudioSystem::OnRender() {
    SyncSources();
    if (device_) return;
    // The silent device plays this frame's share of real time, in whole frames; the remainder
    // carries over so that no time is lost at any frame rate. Nobody hears it, so the voices only
    // move on: a headless run spends nothing on samples.
    pendingFrames_ += static_cast<double>(world_.Time().unscaledDeltaTime) * mixer_->Rate();
    const double whole = std::min<double>(std::floor(pendingFrames_), 1 << 30);
    if (whole < 1.0) return;
    mixer_->Advance(static_cast<int>(whole));
    pendingFrames_ -= whole;
}

// ---- sources ---------------------------------------------------------------------------------

void AudioSource::Play() {
    if (!IsActiveAndEnabled()) {
        Log::Warning("AudioSource on '" + Object().Name() + "': cannot play while inactive");
        return;
    }
    if (!clip) {
        Log::Warning("AudioSource on '" + Object().Name() + "': no clip to play");
        return;
    }
    AudioSystem& system = GetWorld().GetSystem<AudioSystem>();
    if (voice_ != 0) system.mixer_->Remove(voice_);
    voice_ = system.mixer_->Start(clip, volume, loop);
}

void AudioSource::Stop() {
    if (voice_ == 0) return;
    if (AudioSystem* system = GetWorld().FindSystem<AudioSystem>()) system->mixer_->Remove(voice_);
    voice_ = 0;
}

void AudioSource::Pause() {
    if (voice_ == 0) return;
    if (AudioSystem* system = GetWorld().FindSystem<AudioSystem>()) system->mixer_->SetPaused(voice_, true);
}

void AudioSource::UnPause() {
    if (voice_ == 0) return;
    if (AudioSystem* system = GetWorld().FindSystem<AudioSystem>()) system->mixer_->SetPaused(voice_, false);
}

bool AudioSource::IsPlaying() const {
    if (voice_ == 0) return false;
    const AudioSystem* system = GetWorld().FindSystem<AudioSystem>();
    return system && system->mixer_->Status(voice_).playing;
}

float AudioSource::Time() const {
    if (voice_ == 0) return 0.0f;
    const AudioSystem* system = GetWorld().FindSystem<AudioSystem>();
    return system ? static_cast<float>(system->mixer_->Status(voice_).seconds) : 0.0f;
}

void AudioSource::OnActivate() {
    GetWorld().GetSystem<AudioSystem>().Register(*this);
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDeactivate() {
    Stop();
    if (AudioSystem* system = GetWorld().FindSystem<AudioSystem>()) system->Unregister(*this);
}

}  // namespace ironpaw
