/*
 * Turns sound files into AudioClip objects. Load reads the whole file within a size limit, picks a
 * decoder by the first four bytes, and passes the interleaved float samples, channel count and
 * rate to FromSamples, which builds the clip. LoadShared puts a table keyed by path in front of
 * Load, and the field codec goes through it, so authored fields naming the same path share one
 * clip while it is in use. A failure travels as one sentence written by Fail, first into Load's
 * Error result and from there, for authored fields, into the load context.
 */
#include <sys/stat.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "audio/audio.h"
#include "runtime/asset_files.h"
#include "runtime/assets.h"
#include "runtime/log.h"
#include "runtime/world.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace ironpaw {

namespace {

// The longest clip decoded into memory. Compressed data can describe far more sound than its size
// suggests, so decoding stops at this length rather than fill memory.
constexpr size_t kMaxClipSeconds = 10 * 60;

// Returns false in every case, so a decoder can write its message and leave in one statement.
bool Fail(std::string* error, const std::string& path, const std::string& why) {
    if (error) *error = "Cannot load sound '" + path + "': " + why;
    return false;
}

// Converts the sample format only: channels and rate go into the conversion unchanged on both
// sides. The two outputs are set only on success.
bool DecodeWav(const std::vector<unsigned char>& bytes, const std::string& path, int& channels, int& rate,
               std::vector<float>& out, std::string* error) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return Fail(error, path, SDL_GetError());
    SDL_AudioSpec wav{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    // The 1 makes SDL close rw, on failure too, so nothing here frees it.
    if (!SDL_LoadWAV_RW(rw, 1, &wav, &buffer, &length)) return Fail(error, path, SDL_GetError());

    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_F32SYS, wav.channels, wav.freq) <
        0) {
        SDL_FreeWAV(buffer);
        return Fail(error, path, SDL_GetError());
    }
    // SDL converts in place, so the buffer must hold the largest stage of the conversion, not just
    // the input: 1000 bytes of 16-bit samples become 2000 bytes of float.
    std::vector<Uint8> work(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult));
    if (length > 0) std::memcpy(work.data(), buffer, length);
    SDL_FreeWAV(buffer);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) return Fail(error, path, SDL_GetError());
    // SDL_ConvertAudio is what fills len_cvt. When no conversion is needed the bytes are already
    // floats and their length stands.
    const size_t converted = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : length;
    out.resize(converted / sizeof(float));
    if (!out.empty()) std::memcpy(out.data(), work.data(), out.size() * sizeof(float));
    channels = wav.channels;
    rate = wav.freq;
    return true;
}

// Decodes block by block and appends to out, counting frames (one sample per channel) as it goes.
bool DecodeVorbis(const std::vector<unsigned char>& bytes, const std::string& path, int& channels, int& rate,
                  std::vector<float>& out, std::string* error) {
    int vorbisError = 0;
    stb_vorbis* v =
        stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &vorbisError, nullptr);
    if (!v)
        return Fail(error, path,
                    "damaged Ogg Vorbis data (decoder error " + std::to_string(vorbisError) + ")");
    const stb_vorbis_info info = stb_vorbis_get_info(v);
    channels = info.channels;
    rate = static_cast<int>(info.sample_rate);
    if (channels < 1 || channels > 8 || rate <= 0) {
        stb_vorbis_close(v);
        return Fail(error, path, "unsupported channel count or rate");
    }
    // At 44100 Hz this is 26,460,000 frames, whatever the channel count.
    const size_t maxFrames = static_cast<size_t>(rate) * kMaxClipSeconds;
    size_t frames = 0;
    std::vector<float> block(4096 * static_cast<size_t>(channels));
    for (;;) {
        // The decoder takes the block size in floats but returns frames per channel. In stereo the
        // block is 8192 floats, and a result of 4096 means all of them are filled.
        const int got = stb_vorbis_get_samples_float_interleaved(v, channels, block.data(),
                                                                 static_cast<int>(block.size()));
        if (got <= 0) break;
        frames += static_cast<size_t>(got);
        // Tested before the block is appended, so out never grows past the limit.
        if (frames > maxFrames) {
            stb_vorbis_close(v);
            out.clear();
            out.shrink_to_fit();
            return Fail(error, path,
                        "longer than " + std::to_string(kMaxClipSeconds / 60) +
                            " minutes, the most a clip may hold in memory");
        }
        out.insert(out.end(), block.begin(), block.begin() + static_cast<long>(got) * channels);
    }
    stb_vorbis_close(v);
    return true;
}

}  // namespace

Result<std::shared_ptr<AudioClip>> AudioClip::Load(const std::string& path) {
    std::string error;
    auto fail = [&]() { return Error{error, 0, ""}; };
    // The size is checked before anything is read, so a huge file costs nothing.
    std::vector<unsigned char> bytes;
    if (std::string problem = AssetFiles::Read(path, kMaxAudioFileBytes, bytes); !problem.empty()) {
        Fail(&error, path,
             problem.rfind("too big", 0) == 0
                 ? problem + "; at most " + std::to_string(kMaxAudioFileBytes >> 20) + " MiB is read"
                 : problem);
        return fail();
    }
    int channels = 0, rate = 0;
    std::vector<float> samples;
    bool ok = false;
    // The size test keeps memcmp within files shorter than four bytes; those, empty ones included,
    // end in the last branch.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0)
        ok = DecodeWav(bytes, path, channels, rate, samples, &error);
    else if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0)
        ok = DecodeVorbis(bytes, path, channels, rate, samples, &error);
    else
        ok = Fail(&error, path, "neither a WAV nor an Ogg Vorbis file");
    if (!ok) return fail();
    // DecodeWav does not check these itself, and a channel count of zero would divide by zero in
    // the next step.
    if (channels < 1 || channels > 8 || rate <= 0) {
        Fail(&error, path, "unsupported channel count or rate");
        return fail();
    }
    // Drops an incomplete last frame, which FromSamples would refuse: 7 samples in stereo become
    // 6.
    samples.resize(samples.size() - samples.size() % static_cast<size_t>(channels));
    return FromSamples(std::move(samples), channels, rate, path);
}

// The key is the path text as given, so two spellings of one file are loaded separately. A failed
// load is not stored, and the next call tries again.
Result<std::shared_ptr<AudioClip>> AudioClip::LoadShared(const std::string& path) {
    // Process-wide (documented in audio.h), main thread only like every loader. It holds no clip
    // alive; entries of clips gone are dropped whenever a clip is added, so it does not grow with
    // every path ever loaded.
    static std::map<std::string, std::weak_ptr<AudioClip>> loaded;
    if (auto it = loaded.find(path); it != loaded.end())
        if (auto clip = it->second.lock()) return clip;
    auto clip = Load(path);
    if (clip) {
        std::erase_if(loaded, [](const auto& entry) { return entry.second.expired(); });
        loaded[path] = clip.Get();
    }
    return clip;
}

// Empty samples pass the check and give a clip of length 0.
std::shared_ptr<AudioClip> AudioClip::FromSamples(std::vector<float> samples, int channels, int sampleRate,
                                                  std::string name) {
    if (channels < 1 || channels > 8 || sampleRate <= 0 ||
        samples.size() % static_cast<size_t>(channels) != 0)
        return nullptr;
    auto clip = std::make_shared<AudioClip>();
    clip->name_ = std::move(name);
    clip->channels_ = channels;
    clip->frequency_ = sampleRate;
    clip->samples_ = std::move(samples);
    return clip;
}

// Null clears the field; a value that is no string or does not load leaves it as it was.
void FieldCodec<std::shared_ptr<AudioClip>>::Load(const DataNode& n, std::shared_ptr<AudioClip>& out,
                                                  LoadContext& ctx) {
    if (n.IsNull()) {
        out.reset();
        return;
    }
    std::string path;
    if (!codec::LoadString(n, path, ctx)) return;
    World* world = World::Current();
    const std::string full = world ? world->Assets().FullPath(path) : path;
    auto clip = AudioClip::LoadShared(full);
    if (!clip) {
        ctx.Error(n, clip.GetError().message);
        return;
    }
    out = std::move(clip).Get();
}

}  // namespace ironpaw
