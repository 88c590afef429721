#pragma once
/// Video playback into an RGBA frame buffer that a UI image can show.
///
/// Quick guide:
/// - Films are VP8 pictures in an IVF file (`.ivf`; `ffmpeg -c:v libvpx -f ivf` makes one), in
///   BT.601 colours of the limited range, as encoders write them. IVF holds pictures only: a film
///   has no sound track.
/// - Set `url` (a path under the asset root, or absolute) and call `Prepare()` (or `Play()`, which
///   prepares first). `FramePixels()` holds the current picture as 8-bit RGBA, `Width()` x
///   `Height()`, rows from the top down; `FrameVersion()` changes whenever the picture does, so a
///   drawer uploads it only then.
/// - Decoding runs on the main thread, in the player's per-frame update, at the file's own frame
///   rate: each update advances the video clock by the real (unscaled) frame time and decodes up to
///   the last picture due. Simple and deterministic: a headless run at a fixed frame time shows the
///   same pictures at the same frames every time.
/// - Opening is at once by default. With `prepareInBackground` the decoding library (one small
///   shared object, loaded at the first open) is loaded on a worker thread instead, so a screen
///   that starts a film keeps drawing (and taking taps) meanwhile: `IsPreparing()` holds until an
///   update finds it loaded; that update opens the file, shows the first picture and
///   raises `prepareCompleted` (and `started`, when playing) as an immediate open would have in
///   the first update. The worker starts once a frame has been drawn since the request, so that it
///   does not delay that frame. A film stopped meanwhile raises nothing, and the library is let
///   go when the worker is done. Where frames must replay exactly (the scene manager's
///   `waitForParse`, set for headless and fixed-step runs) the open stays immediate.
/// - Notifications are `EventList<VideoPlayer*>`s (authored calls or code listeners) raised from
///   the player's per-frame update, never from inside the call that caused them, so a listener
///   added in the same frame still hears them:
///   `prepareCompleted` once the file is open and its first picture decoded; `started` at the
///   first update after `Play()`, when the first picture shows; `loopPointReached` when the clock
///   passes the end of the last picture (then the video starts over when `isLooping`, otherwise it
///   stops on its last picture); `errorReceived` when the file cannot be opened or decoded
///   (`ErrorMessage()` says why, the same text is logged as an error).
/// - A missing, damaged or unsupported file never crashes: the player reports the error, stays
///   unprepared and `Play()` does nothing more. Damage part way through a file (a cut or oversized
///   frame) ends the video where the readable part ends, with a warning in the log when it opens;
///   a frame that does not decode is stepped over, the picture before it staying.
/// - Limits: a file over 2 GiB is refused before it is opened, and so is a picture larger than
///   8192 pixels a side and a frame larger than such a picture uncompressed. The decoding library
///   is loaded when the first video is prepared and unloaded when the last closes; when it is not
///   installed, that video reports so as its error.
///
/// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/component.h"
#include "runtime/event_list.h"

namespace ironpaw {

namespace audio_detail {
class VideoDecoder;
class VideoOpening;
}  // namespace audio_detail

class VideoPlayer : public Component {
public:
    VideoPlayer();
    ~VideoPlayer() override;

    /// The video file: a path under the asset root, or an absolute path.
    std::string url;
    /// Play whenever the player is activated.
    bool playOnAwake = false;
    /// Start over at the end instead of stopping.
    bool isLooping = false;
    /// Open the file on a worker thread rather than within `Prepare` / `Play` (see above).
    bool prepareInBackground = false;

    EventList<VideoPlayer*> prepareCompleted;
    EventList<VideoPlayer*> started;
    EventList<VideoPlayer*> loopPointReached;
    EventList<VideoPlayer*> errorReceived;

    /// Opens `url` and decodes its first picture, at once or in the background (see
    /// `prepareInBackground`). Does nothing when already prepared or preparing for the same url.
    void Prepare();
    /// Plays from the start (or resumes after `Pause`); prepares first when needed.
    void Play();
    /// Holds the picture and the clock.
    void Pause();
    /// Stops, closes the file and forgets the picture; `Prepare` or `Play` opens it again.
    void Stop();

    bool IsPlaying() const { return playing_ && !paused_; }
    bool IsPaused() const { return playing_ && paused_; }
    bool IsPrepared() const { return decoder_ != nullptr; }
    /// Being opened in the background (not yet prepared).
    bool IsPreparing() const { return opening_ != nullptr || waitToOpen_ > 0; }

    /// Video clock, seconds from the first picture.
    double Time() const { return time_; }
    /// Length of the video in seconds as the file states it (0 when unknown or unprepared).
    double Length() const;
    /// Pictures per second of the file (0 when unprepared).
    double FrameRate() const;
    /// Index of the picture shown, from 0 (-1 when none).
    long Frame() const { return frame_; }

    int Width() const;
    int Height() const;
    /// Width x Height x 4 bytes, RGBA, top row first; empty when there is no picture.
    const std::vector<uint8_t>& FramePixels() const { return pixels_; }
    /// Changes whenever `FramePixels` changes.
    uint64_t FrameVersion() const { return frameVersion_; }
    /// Why the last prepare or decode failed ("" when none did).
    const std::string& ErrorMessage() const { return error_; }

    void OnActivate() override;
    void OnUpdate() override;
    void OnDeactivate() override;

private:
    bool Open();
    bool OpenNow(const std::string& name, const std::string& path);
    void OpenInBackground(const std::string& path);
    void Adopt();
    void AbandonOpening();
    void DropFinishedOpenings();
    void StepOpening();
    void Fail(const std::string& message);
    void Present();
    void Rewind();

    std::unique_ptr<audio_detail::VideoDecoder> decoder_;
    std::unique_ptr<audio_detail::VideoOpening> opening_;
    // Openings stopped before they finished; each is let go once its worker is done.
    std::vector<std::unique_ptr<audio_detail::VideoOpening>> abandoned_;
    std::string openingUrl_, openingPath_;
    // Updates to wait before the worker starts (one processor only), 0 when none is waiting.
    int waitToOpen_ = 0;
    std::string openedUrl_;
    std::string error_;
    std::vector<uint8_t> pixels_;
    uint64_t frameVersion_ = 0;
    long frame_ = -1;
    double time_ = 0;
    bool playing_ = false;
    bool paused_ = false;
    bool pendingPrepared_ = false;
    bool pendingStarted_ = false;
    bool pendingError_ = false;
};

}  // namespace ironpaw
