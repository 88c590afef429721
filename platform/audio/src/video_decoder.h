#pragma once
// Pictures of one film (VP8 in an IVF file), decoded in order on demand.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "video_ivf.h"

namespace ironpaw::audio_detail {

struct VpxApi;

class VideoDecoder {
public:
    /// Opens the film `path` and decodes its first picture; nullptr with `error` set when the file
    /// cannot be read, is no film, or its first picture does not decode.
    static std::unique_ptr<VideoDecoder> Open(const std::string& path, std::string& error);
    /// Loads the decoding library for `path` (thread-safe), after the checks `Open` makes before it
    /// loads it. It stays loaded while the result lives, so an `Open` meanwhile finds it ready.
    /// nullptr with `error` set when the file is refused or the library is missing; `Open` then
    /// fails the same way.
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
    /// Back to the first picture (not yet shown). False when that fails.
    bool Rewind();

    int Width() const { return width_; }
    int Height() const { return height_; }
    double FrameRate() const { return frameRate_; }
    double Length() const { return length_; }
    /// Why the film ends before the end of its file ("" when it does not): the damage found there.
    const std::string& Damage() const { return damage_; }

private:
    struct Codec;
    VideoDecoder();
    bool Measure(std::string& error);
    bool Start(std::string& error);
    bool ReadNext();
    bool DecodeNext(std::string* error);
    void Convert(std::vector<uint8_t>& rgba);

    // Declared first, so destroyed last: the library stays loaded until the decoder is freed.
    std::shared_ptr<const VpxApi> vpx_;
    std::unique_ptr<Codec> codec_;
    std::unique_ptr<IvfReader> file_;
    std::vector<uint8_t> nextData_;
    std::string damage_;
    uint64_t firstPts_ = 0;
    uint64_t lastPts_ = 0;
    double timeBase_ = 0;
    bool haveNext_ = false;
    bool nextDecoded_ = false;  // the first picture, decoded by `Start` before it is due
    double nextTime_ = 0;
    double shownTime_ = 0;
    double frameRate_ = 25;
    double frameDuration_ = 0.04;
    double length_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace ironpaw::audio_detail
