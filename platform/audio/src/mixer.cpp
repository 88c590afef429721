/*
 * Mixes clips into a stereo float buffer, or moves them on in time without producing samples.
 * Start adds a voice and hands out its id; a later call naming an id whose voice is gone changes
 * nothing or reports a default status. Mix and Advance move the positions and flag voices as
 * finished, but a flagged voice stays in the list until RemoveFinished or Remove takes it out.
 */
#include "mixer.h"

#include <algorithm>
#include <cmath>

namespace ironpaw::audio_detail {

uint32_t Mixer::Start(std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
    std::lock_guard lock(mutex_);
    // AudioSource uses 0 for "no voice", so the counter steps over it: after 4294967295 it wraps
    // to 0, then moves to 1.
    if (++nextId_ == 0) ++nextId_;
    voices_.push_back(Voice{nextId_, std::move(clip), 0.0, volume, loop, false, false});
    return nextId_;
}

// Takes no lock: the caller must already hold the mutex, which is not recursive. The pointer is
// good only until voices_ next changes.
Mixer::Voice* Mixer::Find(uint32_t id) {
    for (Voice& v : voices_)
        if (v.id == id) return &v;
    return nullptr;
}

void Mixer::Remove(uint32_t id) {
    std::shared_ptr<const AudioClip> keep;  // released after the lock
    std::lock_guard lock(mutex_);
    auto it = std::find_if(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id; });
    if (it == voices_.end()) return;
    keep = std::move(it->clip);
    voices_.erase(it);
}

void Mixer::SetPaused(uint32_t id, bool paused) {
    std::lock_guard lock(mutex_);
    if (Voice* v = Find(id)) v->paused = paused;
}

void Mixer::SetParams(const std::vector<VoiceParams>& params) {
    std::lock_guard lock(mutex_);
    for (const VoiceParams& p : params)
        if (Voice* v = Find(p.id)) {
            v->volume = p.volume;
            v->loop = p.loop;
        }
}

VoiceStatus Mixer::Status(uint32_t id) const {
    std::lock_guard lock(mutex_);
    for (const Voice& v : voices_)
        if (v.id == id) {
            if (v.finished) return {true, false, 0.0};
            // The position counts clip frames, so the clip's own rate gives seconds: 22050 at
            // 44100 Hz is 0.5.
            return {true, !v.paused, v.position / v.clip->Frequency()};
        }
    return {};
}

void Mixer::RemoveFinished() {
    // Declared before the lock, so destroyed after it: freeing a clip's samples never keeps the
    // callback waiting.
    std::vector<std::shared_ptr<const AudioClip>> keep;
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_)
        if (v.finished) keep.push_back(std::move(v.clip));
    std::erase_if(voices_, [](const Voice& v) { return v.finished; });
}

int Mixer::PlayingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(),
                                          [](const Voice& v) { return !v.finished && !v.paused; }));
}

void Mixer::Mix(float* out, int frames) {
    std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
    const float master = AudioListener::Volume();
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        if (v.paused || v.finished) continue;
        // Clip frames per output frame: a 24000 Hz clip at a 48000 Hz output steps by 0.5.
        const double step = static_cast<double>(v.clip->Frequency()) / rate_;
        // A non-finite volume (NaN passes through clamp unchanged) is silence, never NaN output.
        const float volume = std::isfinite(v.volume) ? std::clamp(v.volume, 0.0f, 1.0f) : 0.0f;
        MixVoice(v, out, frames, step, volume * master);
    }
    // Voices add up, so two at 0.8 reach 1.6 and are cut to 1.0 here, once all are summed.
    for (size_t i = 0, n = static_cast<size_t>(frames) * 2; i < n; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void Mixer::Advance(int frames) {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        if (v.paused || v.finished) continue;
        Skip(v, frames, static_cast<double>(v.clip->Frequency()) / rate_);
    }
}

// With 100 clip frames, a looping voice at 90 that moves 20 lands on 10. An empty clip finishes
// even when looping, as fmod by 0 gives NaN.
void Mixer::Skip(Voice& v, int frames, double step) {
    const double end = static_cast<double>(v.clip->FrameCount());
    v.position += step * frames;
    if (v.position >= end) {
        if (v.loop && end > 0)
            v.position = std::fmod(v.position, end);
        else
            v.finished = true;
    }
}

void Mixer::MixVoice(Voice& v, float* out, int frames, double step, float gain) {
    const AudioClip& clip = *v.clip;
    const size_t count = clip.FrameCount();
    if (count == 0) {
        v.finished = true;
        return;
    }
    const double end = static_cast<double>(count);
    if (gain == 0.0f) {
        // Nothing to hear, but time passes exactly as it would.
        Skip(v, frames, step);
        return;
    }

    const float* data = clip.Samples().data();
    const size_t channels = static_cast<size_t>(clip.Channels());
    // A mono clip feeds its one channel to both sides; channels past the second are not heard.
    const size_t right = channels > 1 ? 1 : 0;
    for (int i = 0; i < frames; ++i) {
        if (v.position >= end) {
            if (!v.loop) {
                v.finished = true;
                return;
            }
            v.position = std::fmod(v.position, end);
        }
        const size_t i0 = static_cast<size_t>(v.position);
        // Interpolate toward the next frame; past the last one, toward the first when looping.
        const size_t i1 = i0 + 1 < count ? i0 + 1 : (v.loop ? 0 : i0);
        // At position 2.25, t is 0.25: samples 0.4 and 0.8 give 0.5.
        const float t = static_cast<float>(v.position - static_cast<double>(i0));
        const float* a = data + i0 * channels;
        const float* b = data + i1 * channels;
        out[2 * i] += gain * (a[0] + (b[0] - a[0]) * t);
        out[2 * i + 1] += gain * (a[right] + (b[right] - a[right]) * t);
        v.position += step;
    }
    // Settles an end reached on the block's last step, so the voice counts as finished now and not
    // one block later, as in Skip.
    if (v.position >= end) {
        if (v.loop)
            v.position = std::fmod(v.position, end);
        else
            v.finished = true;
    }
}

}  // namespace ironpaw::audio_detail
