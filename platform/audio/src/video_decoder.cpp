#include "video_decoder.h"

#include <cctype>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace ironpaw::audio_detail {

namespace {

std::string ErrorText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

void QuietLibraryLog() {
    // The libraries print their own complaints about damaged input to stderr; the player reports
    // failures itself, in the engine log.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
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

}  // namespace

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::string& path, std::string& error) {
    QuietLibraryLog();
    // Videos are local files only: no network, no pseudo-protocols joining or cutting other
    // sources, neither named by the path nor reached from inside a file (playlists and the like).
    if (const std::string scheme = SchemeOf(path); !scheme.empty() && scheme != "file") {
        error = "only local files can be played, not '" + scheme + "' sources";
        return nullptr;
    }
    std::unique_ptr<VideoDecoder> d(new VideoDecoder());
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int r = avformat_open_input(&d->format_, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (r < 0) {
        error = ErrorText(r);
        return nullptr;
    }
    r = avformat_find_stream_info(d->format_, nullptr);
    if (r < 0) {
        error = "cannot read the stream layout (" + ErrorText(r) + ")";
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    r = av_find_best_stream(d->format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (r < 0 || !decoder) {
        error = r == AVERROR_DECODER_NOT_FOUND ? "no decoder for its video" : "no video stream";
        return nullptr;
    }
    d->stream_ = r;
    AVStream* stream = d->format_->streams[r];
    d->codec_ = avcodec_alloc_context3(decoder);
    if (!d->codec_ || avcodec_parameters_to_context(d->codec_, stream->codecpar) < 0) {
        error = "cannot set up the video decoder";
        return nullptr;
    }
    r = avcodec_open2(d->codec_, decoder, nullptr);
    if (r < 0) {
        error = "cannot open the video decoder (" + ErrorText(r) + ")";
        return nullptr;
    }
    d->next_ = av_frame_alloc();
    d->shown_ = av_frame_alloc();
    d->packet_ = av_packet_alloc();
    if (!d->next_ || !d->shown_ || !d->packet_) {
        error = "out of memory";
        return nullptr;
    }
    d->timeBase_ = av_q2d(stream->time_base);
    const AVRational rate = av_guess_frame_rate(d->format_, stream, nullptr);
    if (rate.num > 0 && rate.den > 0) d->frameRate_ = av_q2d(rate);
    d->frameDuration_ = 1.0 / d->frameRate_;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        d->length_ = static_cast<double>(stream->duration) * d->timeBase_;
    else if (d->format_->duration != AV_NOPTS_VALUE && d->format_->duration > 0)
        d->length_ = static_cast<double>(d->format_->duration) / AV_TIME_BASE;

    d->width_ = d->codec_->width;
    d->height_ = d->codec_->height;
    d->haveNext_ = d->DecodeNext();
    if (!d->haveNext_) {
        error = "not one picture could be decoded";
        return nullptr;
    }
    return d;
}

VideoDecoder::~VideoDecoder() {
    sws_freeContext(scaler_);
    av_frame_free(&next_);
    av_frame_free(&shown_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
}

double VideoDecoder::TimeOf(const AVFrame& frame) const {
    if (frame.best_effort_timestamp == AV_NOPTS_VALUE || !haveStart_)
        return static_cast<double>(decodedCount_ - 1) * frameDuration_;
    return static_cast<double>(frame.best_effort_timestamp - startTimestamp_) * timeBase_;
}

bool VideoDecoder::DecodeNext() {
    for (;;) {
        int r = avcodec_receive_frame(codec_, next_);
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
        r = av_read_frame(format_, packet_);
        if (r < 0) {
            // End of file, or damage the reader cannot get past: drain what the decoder holds.
            demuxDone_ = true;
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index == stream_) {
            // A damaged packet is skipped; the decoder resynchronises on the next key picture.
            avcodec_send_packet(codec_, packet_);
        }
        av_packet_unref(packet_);
    }
}

bool VideoDecoder::AdvanceTo(double seconds, std::vector<uint8_t>& rgba, long& frameIndex) {
    bool changed = false;
    // A little slack so that summed frame times land on the picture they aim at.
    while (haveNext_ && nextTime_ <= seconds + 1e-6) {
        av_frame_unref(shown_);
        av_frame_move_ref(shown_, next_);
        shownTime_ = nextTime_;
        ++frameIndex;
        changed = true;
        haveNext_ = DecodeNext();
    }
    if (!changed) return false;

    const int w = shown_->width, h = shown_->height;
    scaler_ = sws_getCachedContext(scaler_, w, h, static_cast<AVPixelFormat>(shown_->format), w, h,
                                   AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_ || w <= 0 || h <= 0) return false;
    rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
    int strides[4] = {w * 4, 0, 0, 0};
    sws_scale(scaler_, shown_->data, shown_->linesize, 0, h, planes, strides);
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
    if (av_seek_frame(format_, stream_, start, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(codec_);
    demuxDone_ = false;
    decodedCount_ = 0;
    haveNext_ = DecodeNext();
    return haveNext_;
}

}  // namespace ironpaw::audio_detail
