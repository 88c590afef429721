#pragma once
// The part of opening a video that reads shared objects from disk, on a worker thread: loading the
// decoding library, while the main thread keeps drawing frames (one small library, but a cold
// disk still makes that a wait). The file itself is then opened and its first picture decoded on
// the main thread, in a few milliseconds, so the decoder's memory comes from the same pool as
// that of the pictures that follow.

#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ironpaw::audio_detail {

class VideoOpening {
public:
    /// Starts loading the libraries for `path` on a thread of its own.
    explicit VideoOpening(std::string path);
    /// Waits for the thread: an opening no longer wanted still runs to its end first, so nothing
    /// it touches goes away under it.
    ~VideoOpening();
    VideoOpening(const VideoOpening&) = delete;
    VideoOpening& operator=(const VideoOpening&) = delete;

    /// The worker has finished (successfully or not).
    bool Done() const;
    /// No longer wanted: the libraries are let go as soon as the worker is done (by the worker
    /// itself when it is still running), so a film stopped early does not keep them loaded.
    void Abandon();
    /// After `Done`: what keeps the libraries loaded until the file is opened (nullptr when they
    /// could not be loaded or the file was refused; opening it then gives the reason).
    std::shared_ptr<const void> TakeLibraries();

private:
    void Run();

    std::string path_;
    mutable std::mutex mutex_;
    std::shared_ptr<const void> libraries_;
    bool done_ = false;
    bool abandoned_ = false;
    std::thread thread_;  // last: started once everything it writes exists
};

}  // namespace ironpaw::audio_detail
