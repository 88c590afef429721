#include "video_opening.h"

#include <utility>

namespace ironpaw::audio_detail {

VideoOpening::VideoOpening(std::string path) : path_(std::move(path)), thread_([this] { Run(); }) {}

VideoOpening::~VideoOpening() {
    if (thread_.joinable()) thread_.join();
}

void VideoOpening::Run() {
    std::string error;
    std::vector<uint8_t> pixels;
    long frame = -1;
    std::unique_ptr<VideoDecoder> decoder = VideoDecoder::Open(path_, error);
    // The first picture is converted here too, so the main thread only takes the result.
    if (decoder) decoder->AdvanceTo(0, pixels, frame);
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    if (abandoned_) return;  // closed here, on the way out
    decoder_ = std::move(decoder);
    error_ = std::move(error);
    pixels_ = std::move(pixels);
    frame_ = frame;
}

bool VideoOpening::Done() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

void VideoOpening::Abandon() {
    std::unique_ptr<VideoDecoder> unwanted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        abandoned_ = true;
        unwanted = std::move(decoder_);
        pixels_ = {};
    }
}

std::unique_ptr<VideoDecoder> VideoOpening::Take(std::string& error, std::vector<uint8_t>& pixels,
                                                 long& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    error = std::move(error_);
    pixels = std::move(pixels_);
    frame = frame_;
    return std::move(decoder_);
}

}  // namespace ironpaw::audio_detail
