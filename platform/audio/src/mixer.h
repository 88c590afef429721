#pragma once
// The mixer: the state shared between the main thread and the device's callback thread. Every
// member function takes the one lock, so either side may call any of them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/audio.h"

namespace ironpaw::audio_detail {

struct VoiceStatus {
    bool exists = false;
    /// Sounding: not paused and not finished.
    bool playing = false;
    double seconds = 0;
};

struct VoiceParams {
    uint32_t id = 0;
    float volume = 1;
    bool loop = false;
};

class Mixer {
public:
    /// [Limit: outputRate > 0]
    explicit Mixer(int outputRate) : rate_(outputRate) {}

    int Rate() const { return rate_; }

    /// A new voice playing `clip` from the start; returns its id (never 0).
    uint32_t Start(std::shared_ptr<const AudioClip> clip, float volume, bool loop);
    void Remove(uint32_t id);
    void SetPaused(uint32_t id, bool paused);
    void SetParams(const std::vector<VoiceParams>& params);
    VoiceStatus Status(uint32_t id) const;
    /// Drops voices that reached the end of their clip (the main thread does this, so a clip is
    /// never freed on the callback thread).
    void RemoveFinished();
    int PlayingCount() const;

    /// Overwrites `out` with `frames` stereo frames of every playing voice, advancing them.
    void Mix(float* out, int frames);
    /// Advances every playing voice by `frames` output frames, as Mix would, without mixing them:
    /// the silent device's frame, where nobody hears the samples.
    void Advance(int frames);

private:
    struct Voice {
        uint32_t id;
        std::shared_ptr<const AudioClip> clip;
        double position;  // in clip frames
        float volume;
        bool loop;
        bool paused;
        bool finished;
    };
    Voice* Find(uint32_t id);
    static void MixVoice(Voice& v, float* out, int frames, double step, float gain);
    static void Skip(Voice& v, int frames, double step);

    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    uint32_t nextId_ = 0;
    const int rate_;
};

}  // namespace ironpaw::audio_detail
