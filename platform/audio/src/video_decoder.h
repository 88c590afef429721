#pragma once
// Pictures of one video stream, decoded in order on demand with the FFmpeg libraries.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace ironpaw::audio_detail {

struct FfmpegApi;

/// Largest video file opened (2 GiB); pictures may be at most `kMaxVideoSide` pixels a side.
inline constexpr uint64_t kMaxVideoFileBytes = 2ull << 30;
inline constexpr int kMaxVideoSide = 8192;

class VideoDecoder {
public:
    /// Opens the best video stream of `path` and decodes its first picture; nullptr with `error`
    /// set when the file cannot be read, has no video, or not one picture decodes.
    static std::unique_ptr<VideoDecoder> Open(const std::string& path, std::string& error);
    /// Loads the decoding libraries for `path` (the first time: a hundred shared objects and tens
    /// of milliseconds; thread-safe), after the checks `Open` makes before it loads them. They stay
    /// loaded while the result lives, so an `Open` meanwhile finds them ready. nullptr with `error`
    /// set when the file is refused or the libraries are missing; `Open` then fails the same way.
    static std::shared_ptr<const void> LoadLibrariesFor(const std::string& path, std::string& error);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    /// Shows the last picture due at `seconds` (from the first picture): converts it into `rgba`
    /// and sets `frameIndex`. Returns true when the picture changed.
    bool AdvanceTo(double seconds, std::vector<uint8_t>& rgba, long& frameIndex);
    /// No picture is left and `seconds` is past the end of the last one shown.
    bool AtEnd(double seconds) const;
    /// End of the last picture shown, seconds.
    double ShownEnd() const { return shownTime_ + frameDuration_; }
    /// Back to the first picture (not yet shown). False when the file cannot seek.
    bool Rewind();

    int Width() const { return width_; }
    int Height() const { return height_; }
    double FrameRate() const { return frameRate_; }
    double Length() const { return length_; }

private:
    VideoDecoder() = default;
    bool DecodeNext();
    double TimeOf(const AVFrame& frame) const;

    // Declared first, so destroyed last: the libraries stay loaded until the decoder's own
    // objects are freed.
    std::shared_ptr<const FfmpegApi> ff_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwsContext* scaler_ = nullptr;
    AVFrame* next_ = nullptr;
    AVFrame* shown_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    double timeBase_ = 0;
    int64_t startTimestamp_ = 0;
    bool haveStart_ = false;
    bool haveNext_ = false;
    bool demuxDone_ = false;
    double nextTime_ = 0;
    double shownTime_ = 0;
    long decodedCount_ = 0;
    double frameRate_ = 25;
    double frameDuration_ = 0.04;
    double length_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace ironpaw::audio_detail
