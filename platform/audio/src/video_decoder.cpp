#include "video_decoder.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "video_library.h"
#include "video_yuv.h"

namespace ironpaw::audio_detail {

// One decoding session of the library, from the first picture on.
struct VideoDecoder::Codec {
    std::shared_ptr<const VpxApi> api;
    vpx_codec_ctx_t context{};
    bool open = false;
    // The last picture decoded: the library's own, valid until the next decode.
    const vpx_image_t* image = nullptr;

    explicit Codec(std::shared_ptr<const VpxApi> library) : api(std::move(library)) {}
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;
    ~Codec() {
        if (open) api->destroy(&context);
    }
};

namespace {

// The scheme `path` starts with ("" for a plain path): the letters, digits, '+', '-' and '.' before
// a ':' (or the ',' some library prefixes use). A single letter is a drive ("C:/intro.ivf").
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

// What is checked before the library is loaded for a file: it is local, a file, and not too large.
// Sets `local` to its plain path ("file:" names one too); false with `error` set.
bool Playable(const std::string& path, std::string& local, std::string& error) {
    const std::string scheme = SchemeOf(path);
    if (!scheme.empty() && scheme != "file") {
        error = "only local files can be played, not '" + scheme + "' sources";
        return false;
    }
    local = path;
    if (scheme == "file") {
        local = path.substr(5);
        if (local.rfind("//", 0) == 0) local = local.substr(2);
    }
    struct stat st {};
    if (::stat(local.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return FilmFileAllowed(S_ISREG(st.st_mode), static_cast<uint64_t>(st.st_size), error);
}

std::string SizeText(uint32_t w, uint32_t h) {
    return "the picture is " + std::to_string(w) + " x " + std::to_string(h) + " pixels; at most " +
           std::to_string(kMaxVideoSide) + " a side is played";
}

// A VP8 key frame states the picture's size, which the library would allocate for: refused here
// when over the limit. False with `why` set.
bool SizeAllowed(const std::vector<uint8_t>& frame, std::string& why) {
    const bool keyFrame = (frame[0] & 1) == 0;
    if (!keyFrame) return true;
    if (frame.size() < 10) {
        why = "a key frame of " + std::to_string(frame.size()) + " bytes";
        return false;
    }
    const uint32_t w = (frame[6] | uint32_t{frame[7]} << 8) & 0x3fff;
    const uint32_t h = (frame[8] | uint32_t{frame[9]} << 8) & 0x3fff;
    if (w > kMaxVideoSide || h > kMaxVideoSide) {
        why = SizeText(w, h);
        return false;
    }
    return true;
}

}  // namespace

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;

std::shared_ptr<const void> VideoDecoder::LoadLibrariesFor(const std::string& path, std::string& error) {
    std::string local;
    if (!Playable(path, local, error)) return nullptr;
    return AcquireVpx(error);
}

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::string& path, std::string& error) {
    std::string local;
    if (!Playable(path, local, error)) return nullptr;
    std::shared_ptr<const VpxApi> vpx = AcquireVpx(error);
    if (!vpx) return nullptr;
    std::unique_ptr<VideoDecoder> d(new VideoDecoder());
    d->vpx_ = std::move(vpx);
    d->file_ = IvfReader::Open(local, error);
    if (!d->file_) return nullptr;
    const IvfHeader& header = d->file_->Header();
    if (header.fourcc != "VP80") {
        error = "its pictures are '" + header.fourcc + "'; only VP8 ('VP80') films are played";
        return nullptr;
    }
    d->width_ = header.width;
    d->height_ = header.height;
    d->timeBase_ = static_cast<double>(header.scale) / header.rate;
    if (!d->Measure(error) || !d->Start(error)) return nullptr;
    return d;
}

bool VideoDecoder::Measure(std::string& error) {
    // One pass over the frame headers: the length, the frame rate and where damage ends the film.
    long count = 0;
    uint64_t pts = 0;
    IvfReader::Result r;
    while ((r = file_->Skip(pts, damage_)) == IvfReader::Result::kFrame) {
        if (count++ == 0) firstPts_ = pts;
        lastPts_ = pts;
    }
    if (!file_->Rewind()) {
        error = std::strerror(errno);
        return false;
    }
    const IvfHeader& header = file_->Header();
    frameRate_ = static_cast<double>(header.rate) / header.scale;
    if (count > 1 && lastPts_ > firstPts_) {
        const uint64_t ticks = lastPts_ - firstPts_;
        const uint64_t steps = static_cast<uint64_t>(count - 1);
        // Evenly spaced timestamps (as encoders write them) give the rate exactly.
        frameRate_ = ticks % steps == 0
                         ? frameRate_ / static_cast<double>(ticks / steps)
                         : static_cast<double>(steps) / (static_cast<double>(ticks) * timeBase_);
    }
    frameDuration_ = 1.0 / frameRate_;
    length_ = count > 0 ? static_cast<double>(lastPts_ - firstPts_) * timeBase_ + frameDuration_ : 0.0;
    return true;
}

bool VideoDecoder::Start(std::string& error) {
    codec_ = std::make_unique<Codec>(vpx_);
    vpx_codec_dec_cfg_t config{};
    config.threads = 1;
    config.w = static_cast<unsigned>(file_->Header().width);
    config.h = static_cast<unsigned>(file_->Header().height);
    if (vpx_->dec_init_ver(&codec_->context, vpx_->vp8_dx(), &config, 0, VPX_DECODER_ABI_VERSION) !=
        VPX_CODEC_OK) {
        error = "cannot set up the video decoder";
        return false;
    }
    codec_->open = true;
    haveNext_ = false;
    nextDecoded_ = false;
    shownTime_ = 0;
    nextTime_ = -std::numeric_limits<double>::infinity();  // the first frame is at 0
    if (!ReadNext()) {
        error = damage_.empty() ? "the film holds no picture" : damage_;
        return false;
    }
    std::string why;
    if (!DecodeNext(&why)) {
        error = "its first picture cannot be decoded (" + why + ")";
        return false;
    }
    nextDecoded_ = true;
    return true;
}

bool VideoDecoder::ReadNext() {
    uint64_t pts = 0;
    std::string why;
    if (file_->Next(nextData_, pts, why) != IvfReader::Result::kFrame) {
        if (!why.empty()) damage_ = why;
        haveNext_ = false;
        return false;
    }
    // Times count from the first frame; one that goes back in time follows the one before it.
    const double previous = nextTime_;
    nextTime_ = static_cast<double>(static_cast<int64_t>(pts - firstPts_)) * timeBase_;
    if (nextTime_ <= previous) nextTime_ = previous + frameDuration_;
    haveNext_ = true;
    return true;
}

bool VideoDecoder::DecodeNext(std::string* error) {
    codec_->image = nullptr;
    std::string why;
    const VpxApi& vpx = *vpx_;
    if (nextData_.empty()) {
        why = "an empty frame";
    } else if (SizeAllowed(nextData_, why)) {
        if (vpx.decode(&codec_->context, nextData_.data(), static_cast<unsigned>(nextData_.size()), nullptr,
                       0) != VPX_CODEC_OK) {
            why = vpx.error(&codec_->context);
        } else {
            vpx_codec_iter_t iter = nullptr;
            const vpx_image_t* image = vpx.get_frame(&codec_->context, &iter);
            if (!image) {
                why = "no picture came out";
            } else if ((image->fmt != VPX_IMG_FMT_I420 && image->fmt != VPX_IMG_FMT_YV12) ||
                       image->d_w == 0 || image->d_h == 0 || image->d_w > kMaxVideoSide ||
                       image->d_h > kMaxVideoSide) {
                why = "an unexpected picture layout";
            } else {
                codec_->image = image;
                return true;
            }
        }
    }
    if (error) *error = why;
    return false;
}

void VideoDecoder::Convert(std::vector<uint8_t>& rgba) {
    const vpx_image_t& image = *codec_->image;
    width_ = static_cast<int>(image.d_w);
    height_ = static_cast<int>(image.d_h);
    rgba.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
    YuvPlanes planes;
    planes.y = image.planes[VPX_PLANE_Y];
    planes.u = image.planes[VPX_PLANE_U];
    planes.v = image.planes[VPX_PLANE_V];
    planes.yStride = image.stride[VPX_PLANE_Y];
    planes.uStride = image.stride[VPX_PLANE_U];
    planes.vStride = image.stride[VPX_PLANE_V];
    YuvToRgba(planes, width_, height_, rgba.data());
}

bool VideoDecoder::AdvanceTo(double seconds, std::vector<uint8_t>& rgba, long& frameIndex) {
    bool changed = false;
    // A little slack so that summed frame times land on the picture they aim at.
    constexpr double kSlack = 1e-6;
    while (haveNext_ && nextTime_ <= seconds + kSlack) {
        // A frame that does not decode is stepped over: the picture before it stays.
        const bool decoded = nextDecoded_ || DecodeNext(nullptr);
        nextDecoded_ = false;
        const double due = nextTime_;
        ReadNext();
        if (!decoded) continue;
        ++frameIndex;
        shownTime_ = due;
        // Only the last picture due is converted; the library keeps it until the next decode.
        if (!haveNext_ || nextTime_ > seconds + kSlack) {
            Convert(rgba);
            changed = true;
        }
    }
    return changed;
}

bool VideoDecoder::AtEnd(double seconds) const {
    return !haveNext_ && seconds + 1e-6 >= ShownEnd();
}

bool VideoDecoder::Rewind() {
    if (!file_->Rewind()) return false;
    codec_.reset();
    std::string error;
    return Start(error);
}

}  // namespace ironpaw::audio_detail
