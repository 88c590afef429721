#pragma once
// A video opened on a worker thread: the decoding libraries loaded (the first time, a hundred
// shared objects and some tens of milliseconds), the file opened and its first picture decoded
// and converted, while the main thread keeps drawing frames.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "video_decoder.h"

namespace ironpaw::audio_detail {

class VideoOpening {
public:
    /// Starts opening `path` on a thread of its own.
    explicit VideoOpening(std::string path);
    /// Waits for the thread: an opening no longer wanted still runs to its end first, so nothing
    /// it touches goes away under it.
    ~VideoOpening();
    VideoOpening(const VideoOpening&) = delete;
    VideoOpening& operator=(const VideoOpening&) = delete;

    /// The worker has finished (successfully or not).
    bool Done() const;
    /// No longer wanted: what the worker opened is closed as soon as it is done (by the worker
    /// itself when it is still running), so a film stopped early does not keep the libraries
    /// loaded.
    void Abandon();

    /// After `Done`: the decoder showing its first picture, that picture as RGBA in `pixels` and
    /// its index in `frame`; nullptr with `error` set when the file could not be opened.
    std::unique_ptr<VideoDecoder> Take(std::string& error, std::vector<uint8_t>& pixels, long& frame);

private:
    void Run();

    std::string path_;
    std::unique_ptr<VideoDecoder> decoder_;
    std::string error_;
    std::vector<uint8_t> pixels_;
    long frame_ = -1;
    mutable std::mutex mutex_;
    bool done_ = false;
    bool abandoned_ = false;
    std::thread thread_;  // last: started once everything it writes exists
};

}  // namespace ironpaw::audio_detail
