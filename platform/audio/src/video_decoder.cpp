#include "video_decoder.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <cctype>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace ironpaw::audio_detail {

namespace {

// The libraries are opened on the first video, not at start-up: they are many and large, and most
// runs play none. Their names carry the major versions the headers were written for.
#define IRONPAW_AVUTIL_FUNCTIONS(X) \
    X(av_strerror)                  \
    X(av_log_set_level)             \
    X(av_dict_set)                  \
    X(av_dict_free)                 \
    X(av_frame_alloc)               \
    X(av_frame_free)                \
    X(av_frame_unref)               \
    X(av_frame_move_ref)
#define IRONPAW_AVCODEC_FUNCTIONS(X) \
    X(av_packet_alloc)               \
    X(av_packet_free)                \
    X(av_packet_unref)               \
    X(avcodec_alloc_context3)        \
    X(avcodec_parameters_to_context) \
    X(avcodec_open2)                 \
    X(avcodec_receive_frame)         \
    X(avcodec_send_packet)           \
    X(avcodec_free_context)          \
    X(avcodec_flush_buffers)
#define IRONPAW_AVFORMAT_FUNCTIONS(X) \
    X(avformat_open_input)            \
    X(avformat_find_stream_info)      \
    X(av_find_best_stream)            \
    X(av_read_frame)                  \
    X(av_seek_frame)                  \
    X(av_guess_frame_rate)            \
    X(avformat_close_input)
#define IRONPAW_SWSCALE_FUNCTIONS(X) \
    X(sws_getCachedContext)          \
    X(sws_scale)                     \
    X(sws_freeContext)

}  // namespace

// The loaded libraries and their functions. Shared by the open decoders: when the last one closes,
// the libraries are unloaded again (they and what they pull in are some 25 MiB of resident code and
// data, which a game that showed its intro film in the menu would otherwise carry into play).
struct FfmpegApi {
#define IRONPAW_FF_POINTER(name) decltype(&::name) name = nullptr;
    IRONPAW_AVUTIL_FUNCTIONS(IRONPAW_FF_POINTER)
    IRONPAW_AVCODEC_FUNCTIONS(IRONPAW_FF_POINTER)
    IRONPAW_AVFORMAT_FUNCTIONS(IRONPAW_FF_POINTER)
    IRONPAW_SWSCALE_FUNCTIONS(IRONPAW_FF_POINTER)
#undef IRONPAW_FF_POINTER
    std::string error;           // why the libraries could not be used; empty when they can
    std::vector<void*> handles;  // in the order opened

    FfmpegApi() = default;
    FfmpegApi(const FfmpegApi&) = delete;
    FfmpegApi& operator=(const FfmpegApi&) = delete;
    ~FfmpegApi() {
        for (auto it = handles.rbegin(); it != handles.rend(); ++it)
            dlclose(*it);
        // What the loader and the decoders allocated is free now, but part of it sits in the
        // allocator's pool of the thread that opened the film (a worker's, for an intro), held
        // there by the few records that stay: give the free pages back, so the menu after a film
        // holds no more than before it.
        if (!handles.empty()) malloc_trim(0);
    }
};

namespace {

#define IRONPAW_STR2(x) #x
#define IRONPAW_STR(x) IRONPAW_STR2(x)

// Opens one library and looks its functions up; false with `api.error` set when either fails.
template <class Bind>
bool OpenLibrary(const char* soname, FfmpegApi& api, Bind bind) {
    void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        api.error = std::string("the video libraries are not installed (") + (why ? why : soname) + ")";
        return false;
    }
    api.handles.push_back(lib);
    return bind(lib);
}

std::shared_ptr<FfmpegApi> LoadFfmpeg() {
    auto shared = std::make_shared<FfmpegApi>();
    FfmpegApi& api = *shared;
    bool ok = true;
    auto lookup = [&](void* lib, const char* name, auto& slot) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(lib, name));
        if (!slot && ok) {
            api.error = std::string("the video libraries lack ") + name;
            ok = false;
        }
    };
#define IRONPAW_FF_LOOKUP(name) lookup(lib, #name, api.name);
    ok = OpenLibrary("libavutil.so." IRONPAW_STR(LIBAVUTIL_VERSION_MAJOR), api,
                     [&](void* lib) {
                         IRONPAW_AVUTIL_FUNCTIONS(IRONPAW_FF_LOOKUP)
                         return ok;
                     }) &&
         OpenLibrary("libavcodec.so." IRONPAW_STR(LIBAVCODEC_VERSION_MAJOR), api,
                     [&](void* lib) {
                         IRONPAW_AVCODEC_FUNCTIONS(IRONPAW_FF_LOOKUP)
                         return ok;
                     }) &&
         OpenLibrary("libavformat.so." IRONPAW_STR(LIBAVFORMAT_VERSION_MAJOR), api,
                     [&](void* lib) {
                         IRONPAW_AVFORMAT_FUNCTIONS(IRONPAW_FF_LOOKUP)
                         return ok;
                     }) &&
         OpenLibrary("libswscale.so." IRONPAW_STR(LIBSWSCALE_VERSION_MAJOR), api, [&](void* lib) {
             IRONPAW_SWSCALE_FUNCTIONS(IRONPAW_FF_LOOKUP) return ok;
         });
#undef IRONPAW_FF_LOOKUP
    if (ok) api.av_log_set_level(AV_LOG_QUIET);  // the player reports failures itself, in the log
    return shared;
}

// The libraries while any decoder uses them, loaded again when needed after the last closed
// (thread-safe). A failure to load is remembered: libraries do not appear during a run.
std::shared_ptr<const FfmpegApi> AcquireFfmpeg(std::string& error) {
    static std::mutex mutex;
    static std::weak_ptr<const FfmpegApi> loaded;
    static std::string failure;
    std::lock_guard<std::mutex> lock(mutex);
    if (!failure.empty()) {
        error = failure;
        return nullptr;
    }
    if (auto api = loaded.lock()) return api;
    std::shared_ptr<FfmpegApi> api = LoadFfmpeg();
    if (!api->error.empty()) {
        failure = error = api->error;
        return nullptr;  // what did open is closed again with it
    }
    loaded = api;
    return api;
}

std::string ErrorText(const FfmpegApi& ff, int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    ff.av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

// The scheme `path` starts with ("" for a plain path): the letters, digits, '+', '-' and '.' before
// a ':' (or the ',' some library prefixes use). A single letter is a drive ("C:/clip.mp4").
std::string SchemeOf(const std::string& path) {
    size_t n = 0;
    while (n < path.size() && (std::isalnum(static_cast<unsigned char>(path[n])) || path[n] == '+' ||
                               path[n] == '-' || path[n] == '.'))
        ++n;
    if (n == 0 || n >= path.size() || (path[n] != ':' && path[n] != ',')) return "";
    if (n == 1 && path[n] == ':') return "";
    std::string scheme = path.substr(0, n);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

// What is checked before the libraries see a file; false with `error` set.
bool Playable(const std::string& path, std::string& error) {
    // Videos are local files only: no network, no pseudo-protocols joining or cutting other
    // sources, neither named by the path nor reached from inside a file (playlists and the like).
    if (const std::string scheme = SchemeOf(path); !scheme.empty() && scheme != "file") {
        error = "only local files can be played, not '" + scheme + "' sources";
        return false;
    }
    // The size is checked before the libraries see the file ("file:" names a plain path too).
    std::string local = path;
    if (SchemeOf(path) == "file") {
        local = path.substr(5);
        if (local.rfind("//", 0) == 0) local = local.substr(2);
    }
    struct stat st {};
    if (::stat(local.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxVideoFileBytes) {
        error = std::to_string(st.st_size) + " bytes; at most " + std::to_string(kMaxVideoFileBytes >> 30) +
                " GiB is played";
        return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<const void> VideoDecoder::LoadLibrariesFor(const std::string& path, std::string& error) {
    if (!Playable(path, error)) return nullptr;
    return AcquireFfmpeg(error);
}

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::string& path, std::string& error) {
    if (!Playable(path, error)) return nullptr;
    std::shared_ptr<const FfmpegApi> ff = AcquireFfmpeg(error);
    if (!ff) return nullptr;
    std::unique_ptr<VideoDecoder> d(new VideoDecoder());
    d->ff_ = std::move(ff);
    const FfmpegApi& Ff = *d->ff_;
    AVDictionary* options = nullptr;
    Ff.av_dict_set(&options, "protocol_whitelist", "file", 0);
    int r = Ff.avformat_open_input(&d->format_, path.c_str(), nullptr, &options);
    Ff.av_dict_free(&options);
    if (r < 0) {
        error = ErrorText(Ff, r);
        return nullptr;
    }
    r = Ff.avformat_find_stream_info(d->format_, nullptr);
    if (r < 0) {
        error = "cannot read the stream layout (" + ErrorText(Ff, r) + ")";
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    r = Ff.av_find_best_stream(d->format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (r < 0 || !decoder) {
        error = r == AVERROR_DECODER_NOT_FOUND ? "no decoder for its video" : "no video stream";
        return nullptr;
    }
    d->stream_ = r;
    AVStream* stream = d->format_->streams[r];
    d->codec_ = Ff.avcodec_alloc_context3(decoder);
    if (!d->codec_ || Ff.avcodec_parameters_to_context(d->codec_, stream->codecpar) < 0) {
        error = "cannot set up the video decoder";
        return nullptr;
    }
    r = Ff.avcodec_open2(d->codec_, decoder, nullptr);
    if (r < 0) {
        error = "cannot open the video decoder (" + ErrorText(Ff, r) + ")";
        return nullptr;
    }
    d->next_ = Ff.av_frame_alloc();
    d->shown_ = Ff.av_frame_alloc();
    d->packet_ = Ff.av_packet_alloc();
    if (!d->next_ || !d->shown_ || !d->packet_) {
        error = "out of memory";
        return nullptr;
    }
    d->timeBase_ = av_q2d(stream->time_base);
    const AVRational rate = Ff.av_guess_frame_rate(d->format_, stream, nullptr);
    if (rate.num > 0 && rate.den > 0) d->frameRate_ = av_q2d(rate);
    d->frameDuration_ = 1.0 / d->frameRate_;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        d->length_ = static_cast<double>(stream->duration) * d->timeBase_;
    else if (d->format_->duration != AV_NOPTS_VALUE && d->format_->duration > 0)
        d->length_ = static_cast<double>(d->format_->duration) / AV_TIME_BASE;

    d->width_ = d->codec_->width;
    d->height_ = d->codec_->height;
    if (d->width_ > kMaxVideoSide || d->height_ > kMaxVideoSide) {
        error = "the picture is " + std::to_string(d->width_) + " x " + std::to_string(d->height_) +
                " pixels; at most " + std::to_string(kMaxVideoSide) + " a side is played";
        return nullptr;
    }
    d->haveNext_ = d->DecodeNext();
    if (!d->haveNext_) {
        error = "not one picture could be decoded";
        return nullptr;
    }
    return d;
}

VideoDecoder::~VideoDecoder() {
    ff_->sws_freeContext(scaler_);
    ff_->av_frame_free(&next_);
    ff_->av_frame_free(&shown_);
    ff_->av_packet_free(&packet_);
    ff_->avcodec_free_context(&codec_);
    ff_->avformat_close_input(&format_);
}

double VideoDecoder::TimeOf(const AVFrame& frame) const {
    if (frame.best_effort_timestamp == AV_NOPTS_VALUE || !haveStart_)
        return static_cast<double>(decodedCount_ - 1) * frameDuration_;
    return static_cast<double>(frame.best_effort_timestamp - startTimestamp_) * timeBase_;
}

bool VideoDecoder::DecodeNext() {
    for (;;) {
        int r = ff_->avcodec_receive_frame(codec_, next_);
        if (r == 0) {
            ++decodedCount_;
            if (!haveStart_ && next_->best_effort_timestamp != AV_NOPTS_VALUE) {
                startTimestamp_ = next_->best_effort_timestamp;
                haveStart_ = true;
            }
            nextTime_ = TimeOf(*next_);
            return true;
        }
        // The end, or a decoder that gave up: either way no picture follows.
        if (r != AVERROR(EAGAIN) || demuxDone_) return false;
        r = ff_->av_read_frame(format_, packet_);
        if (r < 0) {
            // End of file, or damage the reader cannot get past: drain what the decoder holds.
            demuxDone_ = true;
            ff_->avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index == stream_) {
            // A damaged packet is skipped; the decoder resynchronises on the next key picture.
            ff_->avcodec_send_packet(codec_, packet_);
        }
        ff_->av_packet_unref(packet_);
    }
}

bool VideoDecoder::AdvanceTo(double seconds, std::vector<uint8_t>& rgba, long& frameIndex) {
    bool changed = false;
    // A little slack so that summed frame times land on the picture they aim at.
    while (haveNext_ && nextTime_ <= seconds + 1e-6) {
        ff_->av_frame_unref(shown_);
        ff_->av_frame_move_ref(shown_, next_);
        shownTime_ = nextTime_;
        ++frameIndex;
        changed = true;
        haveNext_ = DecodeNext();
    }
    if (!changed) return false;

    const int w = shown_->width, h = shown_->height;
    scaler_ = ff_->sws_getCachedContext(scaler_, w, h, static_cast<AVPixelFormat>(shown_->format), w, h,
                                        AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_ || w <= 0 || h <= 0 || w > kMaxVideoSide || h > kMaxVideoSide) return false;
    rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
    int strides[4] = {w * 4, 0, 0, 0};
    ff_->sws_scale(scaler_, shown_->data, shown_->linesize, 0, h, planes, strides);
    width_ = w;
    height_ = h;
    return true;
}

bool VideoDecoder::AtEnd(double seconds) const {
    return !haveNext_ && seconds + 1e-6 >= ShownEnd();
}

bool VideoDecoder::Rewind() {
    const AVStream* stream = format_->streams[stream_];
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (ff_->av_seek_frame(format_, stream_, start, AVSEEK_FLAG_BACKWARD) < 0) return false;
    ff_->avcodec_flush_buffers(codec_);
    demuxDone_ = false;
    decodedCount_ = 0;
    haveNext_ = DecodeNext();
    return haveNext_;
}

}  // namespace ironpaw::audio_detail
