// A build without the video library (IRONPAW_VIDEO off, as on a phone until a platform decoder
// stands behind this interface): every video fails to open with one clear reason, and a video
// player raises its error list, so an intro is skipped instead of waited for.

#include "video_decoder.h"

namespace ironpaw::audio_detail {

struct VideoDecoder::Codec {};

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::string& path, std::string& error) {
    error = "videos are unavailable in this build (no video decoder): " + path;
    return nullptr;
}

std::shared_ptr<const void> VideoDecoder::LoadLibrariesFor(const std::string& path, std::string& error) {
    error = "videos are unavailable in this build (no video decoder): " + path;
    return nullptr;
}

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::AdvanceTo(double, std::vector<uint8_t>&, long&) {
    return false;
}
bool VideoDecoder::AtEnd(double) const {
    return true;
}
bool VideoDecoder::Rewind() {
    return false;
}

}  // namespace ironpaw::audio_detail
