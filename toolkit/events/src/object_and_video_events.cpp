/*
 * Forwards an object's life-cycle hooks, and the start and end of its video player, to authored
 * lists. VideoPlayerEvents finds and prepares the player in OnCreate, listens to it from
 * OnActivate and stops listening in OnDeactivate. Without a player these three hooks have no
 * effect.
 */
#include "toolkit/events/events.h"

using namespace ironpaw;

void SceneObjectEvents::OnCreate() {
    onCreateEvent.Invoke();
}

void SceneObjectEvents::OnActivate() {
    onActivateEvent.Invoke();
}

void SceneObjectEvents::OnDeactivate() {
    onDeactivateEvent.Invoke();
}

void SceneObjectEvents::OnDestroy() {
    // There is no list of its own for the destruction.
    onDeactivateEvent.Invoke();
}

void VideoPlayerEvents::HandleVideoStart(VideoPlayer*) {
    onVideoStart.Invoke();
}

void VideoPlayerEvents::HandleVideoEnd(VideoPlayer*) {
    onVideoFinished.Invoke();
}

void VideoPlayerEvents::OnCreate() {
    // Looked up once, so OnActivate depends on this having run; a player added to the object later
    // is not picked up.
    videoPlayer = Object().GetComponent<VideoPlayer>();
    if (VideoPlayer* player = videoPlayer.Get()) player->Prepare();
}

void VideoPlayerEvents::OnActivate() {
    VideoPlayer* player = videoPlayer.Get();
    if (!player) return;
    // The handlers hold a reference that empties, not a raw pointer, so an event raised after this
    // component is gone finds nothing to call.
    Ref<VideoPlayerEvents> self(this);
    startListener_ = player->started.AddListener([self](VideoPlayer* p) {
        if (VideoPlayerEvents* e = self.Get()) e->HandleVideoStart(p);
    });
    endListener_ = player->loopPointReached.AddListener([self](VideoPlayer* p) {
        if (VideoPlayerEvents* e = self.Get()) e->HandleVideoEnd(p);
    });
}

void VideoPlayerEvents::OnDeactivate() {
    VideoPlayer* player = videoPlayer.Get();
    if (!player) return;
    player->started.RemoveListener(startListener_);
    player->loopPointReached.RemoveListener(endListener_);
    startListener_ = endListener_ = 0;
}

IRONPAW_REFLECT(SceneObjectEvents, "SceneObjectEvents")
    .Field("onCreateEvent", &SceneObjectEvents::onCreateEvent)
    .Field("onActivateEvent", &SceneObjectEvents::onActivateEvent)
    .Field("onDeactivateEvent", &SceneObjectEvents::onDeactivateEvent);

IRONPAW_REFLECT(VideoPlayerEvents, "VideoPlayerEvents")
    .Field("onVideoStart", &VideoPlayerEvents::onVideoStart)
    .Field("onVideoFinished", &VideoPlayerEvents::onVideoFinished)
    .Op("HandleVideoStart", &VideoPlayerEvents::HandleVideoStart)
    .Op("HandleVideoEnd", &VideoPlayerEvents::HandleVideoEnd);
