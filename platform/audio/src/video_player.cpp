/*
 * Plays a film on a scene object by moving a clock and asking the decoder for the picture due at
 * that time. A film is opened at once or, in the background, by a worker that loads the libraries
 * before `Adopt` opens the file on the main thread. Both ways end in `OpenNow`, and failures go
 * through `Fail`. Results are noted in pending flags, and `OnUpdate` turns these into events, so
 * listeners are not called from inside `Play` or `Prepare`.
 */
#include "audio/video_player.h"

#include "runtime/assets.h"
#include "runtime/log.h"
#include "runtime/reflection.h"
#include "runtime/scene_manager.h"
#include "runtime/scene_object.h"
#include "runtime/world.h"
#include "video_decoder.h"
#include "video_opening.h"

namespace ironpaw {

using audio_detail::VideoDecoder;
using audio_detail::VideoOpening;

IRONPAW_REFLECT(VideoPlayer, "ironpaw.VideoPlayer")
    .Field("url", &VideoPlayer::url)
    .Field("playOnAwake", &VideoPlayer::playOnAwake)
    .Field("isLooping", &VideoPlayer::isLooping)
    .Field("prepareInBackground", &VideoPlayer::prepareInBackground)
    .Field("prepareCompleted", &VideoPlayer::prepareCompleted)
    .Field("started", &VideoPlayer::started)
    .Field("loopPointReached", &VideoPlayer::loopPointReached)
    .Field("errorReceived", &VideoPlayer::errorReceived)
    .Op("Prepare", &VideoPlayer::Prepare)
    .Op("Play", &VideoPlayer::Play)
    .Op("Pause", &VideoPlayer::Pause)
    .Op("Stop", &VideoPlayer::Stop);

VideoPlayer::VideoPlayer() = default;
// Defined here because deleting a `VideoOpening` needs its complete type. Destroying the player
// waits for workers still running, as each opening joins its thread.
VideoPlayer::~VideoPlayer() = default;

double VideoPlayer::Length() const {
    return decoder_ ? decoder_->Length() : 0.0;
}

double VideoPlayer::FrameRate() const {
    return decoder_ ? decoder_->FrameRate() : 0.0;
}

int VideoPlayer::Width() const {
    return decoder_ ? decoder_->Width() : 0;
}

int VideoPlayer::Height() const {
    return decoder_ ? decoder_->Height() : 0;
}

// Drops the decoder, so callers of `Rewind` must test `decoder_` before using it again. Pending
// prepared and started events are cancelled; the error event follows in `OnUpdate`.
void VideoPlayer::Fail(const std::string& message) {
    AbandonOpening();
    error_ = message;
    Log::Error(message);
    pendingError_ = true;
    pendingPrepared_ = false;
    pendingStarted_ = false;
    decoder_.reset();
    openedUrl_.clear();
    playing_ = false;
    paused_ = false;
}

// True means opened or, in the background case, only scheduled: such an opening can still fail in
// a later update.
bool VideoPlayer::Open() {
    AbandonOpening();
    decoder_.reset();
    const std::string who = "VideoPlayer on '" + Object().Name() + "'";
    if (url.empty()) {
        Fail(who + ": no video url set");
        return false;
    }
    const std::string path = GetWorld().Assets().FullPath(url);
    if (prepareInBackground && !GetWorld().Scenes().waitForParse) {
        OpenInBackground(path);
        return true;
    }
    return OpenNow(url, path);
}

bool VideoPlayer::OpenNow(const std::string& name, const std::string& path) {
    std::string why;
    decoder_ = VideoDecoder::Open(path, why);
    if (!decoder_) {
        Fail("VideoPlayer on '" + Object().Name() + "': cannot play '" + path + "': " + why);
        return false;
    }
    // A film damaged further on is still played up to that point, so this is a warning and not a
    // failure.
    if (!decoder_->Damage().empty())
        Log::Warning("VideoPlayer on '" + Object().Name() + "': '" + path +
                     "' ends early: " + decoder_->Damage());
    openedUrl_ = name;
    error_.clear();
    time_ = 0;
    // No picture shown yet; `Present` then fetches the one at time 0, so a prepared film has its
    // first picture before it plays.
    frame_ = -1;
    Present();
    pendingPrepared_ = true;
    return true;
}

void VideoPlayer::OpenInBackground(const std::string& path) {
    openingUrl_ = url;
    openingPath_ = path;
    error_.clear();
    time_ = 0;
    frame_ = -1;
    // The worker starts in the second update from here, once the frame being drawn (often the
    // first of the run, and the slowest) is out: started at once, it takes that frame's processor
    // time (on one core, or from the renderer's own threads) and the loader's lock.
    waitToOpen_ = 2;
}

void VideoPlayer::DropFinishedOpenings() {
    // Erasing an opening joins its thread, so only finished ones go and the main thread does not
    // wait for a load.
    std::erase_if(abandoned_, [](const std::unique_ptr<VideoOpening>& o) { return o->Done(); });
}

void VideoPlayer::AbandonOpening() {
    DropFinishedOpenings();
    if (opening_) {
        opening_->Abandon();
        abandoned_.push_back(std::move(opening_));  // let go once its worker is done
    }
    // Also cancels an opening that was scheduled but has no worker yet.
    waitToOpen_ = 0;
}

void VideoPlayer::StepOpening() {
    DropFinishedOpenings();
    // The test for above 0 keeps an idle counter at 0. From 2, the first update leaves 1 and the
    // second starts the worker.
    if (waitToOpen_ > 0 && --waitToOpen_ == 0) opening_ = std::make_unique<VideoOpening>(openingPath_);
    if (opening_ && opening_->Done()) Adopt();
}

void VideoPlayer::Adopt() {
    // Held across the open, which then finds the libraries loaded.
    const std::shared_ptr<const void> libraries = opening_->TakeLibraries();
    opening_.reset();
    // Uses the url stored when the opening was scheduled, as `url` may have changed since. If the
    // libraries did not load, this open fails and supplies the reason.
    OpenNow(openingUrl_, openingPath_);
}

void VideoPlayer::Present() {
    if (decoder_->AdvanceTo(time_, pixels_, frame_)) ++frameVersion_;
}

void VideoPlayer::Rewind() {
    time_ = 0;
    frame_ = -1;
    if (decoder_->Rewind()) {
        Present();
        return;
    }
    // A file that cannot seek is opened afresh; that it opened before makes failure unlikely.
    std::string why;
    // Reopens `openedUrl_`, not `url`, which may already name the next film.
    auto fresh = VideoDecoder::Open(GetWorld().Assets().FullPath(openedUrl_), why);
    if (!fresh) {
        Fail("VideoPlayer on '" + Object().Name() + "': cannot restart '" + openedUrl_ + "': " + why);
        return;
    }
    decoder_ = std::move(fresh);
    Present();
}

void VideoPlayer::Prepare() {
    if (decoder_ && openedUrl_ == url) return;
    if (IsPreparing() && openingUrl_ == url) return;
    Open();
}

void VideoPlayer::Play() {
    // A paused film still counts as playing here, so `Play` resumes it where it stood instead of
    // rewinding.
    if (playing_) {
        paused_ = false;
        return;
    }
    if (IsPreparing() && openingUrl_ == url) {
        // Plays from the first picture once the worker has it.
    } else if (!decoder_ || openedUrl_ != url) {
        if (!Open()) return;
    } else if (time_ > 0) {
        Rewind();  // played to the end before: from the start again
        if (!decoder_) return;
    }
    playing_ = true;
    paused_ = false;
    pendingStarted_ = true;
}

void VideoPlayer::Pause() {
    if (playing_) paused_ = true;
}

void VideoPlayer::Stop() {
    AbandonOpening();
    playing_ = false;
    paused_ = false;
    pendingPrepared_ = false;
    pendingStarted_ = false;
    decoder_.reset();
    openedUrl_.clear();
    // Counting the version up tells whoever compares it that the picture is gone; with no picture
    // there is no change to report.
    if (!pixels_.empty()) {
        pixels_.clear();
        ++frameVersion_;
    }
    frame_ = -1;
    time_ = 0;
}

void VideoPlayer::OnActivate() {
    if (playOnAwake) Play();
}

void VideoPlayer::OnDeactivate() {
    Stop();
}

void VideoPlayer::OnUpdate() {
    // Comes first, so a film adopted in this update also sends its prepared or error event in it.
    StepOpening();
    if (pendingError_) {
        // Each flag is cleared before its event, so a request a listener makes in the call is not
        // wiped afterwards.
        pendingError_ = false;
        errorReceived.Invoke(this);
    }
    if (pendingPrepared_) {
        pendingPrepared_ = false;
        prepareCompleted.Invoke(this);
    }
    // While a background opening runs there is no decoder, so the started event waits and the
    // clock stands still.
    if (!IsPlaying() || !decoder_) return;
    if (pendingStarted_) {
        // The first picture shows in this frame; the clock starts with the next one.
        pendingStarted_ = false;
        started.Invoke(this);
        return;
    }

    time_ += GetWorld().Time().unscaledDeltaTime;
    Present();
    if (!decoder_->AtEnd(time_)) return;

    // Read before the event, as a listener may stop the player and so destroy the decoder.
    const double end = decoder_->ShownEnd();
    loopPointReached.Invoke(this);
    if (!decoder_ || !IsPlaying()) return;  // a listener stopped or paused it
    if (!isLooping) {
        playing_ = false;
        return;
    }
    const double overshoot = time_ - end;
    Rewind();
    if (!decoder_) return;
    // Carries the surplus into the next round to keep loops even: at 10.03 s with an end of 10 s,
    // the film goes on at 0.03 s. A surplus of a whole film or more is dropped.
    if (overshoot > 0 && overshoot < end) {
        time_ = overshoot;
        Present();
    }
}

}  // namespace ironpaw
