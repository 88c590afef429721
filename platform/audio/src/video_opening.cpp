/*
 * Loads the decoding libraries on a worker and hands them over under a mutex, either to
 * `TakeLibraries` or, after `Abandon`, to nobody.
 */
#include "video_opening.h"

#include <utility>

#include "video_decoder.h"

namespace ironpaw::audio_detail {

VideoOpening::VideoOpening(std::string path) : path_(std::move(path)), thread_([this] { Run(); }) {}

VideoOpening::~VideoOpening() {
    if (thread_.joinable()) thread_.join();
}

void VideoOpening::Run() {
    std::string error;  // given again by the open on the main thread
    std::shared_ptr<const void> libraries = VideoDecoder::LoadLibrariesFor(path_, error);
    // Locked only after the slow load, so `Done` and `Abandon` never wait for the disk.
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    if (!abandoned_) libraries_ = std::move(libraries);
    // else let go here, on the way out
}

bool VideoOpening::Done() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

void VideoOpening::Abandon() {
    // Declared before the lock, so it is destroyed after the unlock: unloading a library does not
    // hold up the worker.
    std::shared_ptr<const void> unwanted;
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    unwanted = std::move(libraries_);
}

std::shared_ptr<const void> VideoOpening::TakeLibraries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(libraries_);
}

}  // namespace ironpaw::audio_detail
