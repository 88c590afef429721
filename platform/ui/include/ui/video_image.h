#pragma once
/// Shows a playing video in the UI. Lives in the `ironpaw_ui_video` library, built when the audio
/// module (which holds the video player) is part of the build.
///
/// Put a `RawImage` and a `VideoImage` on a UI object and point `videoPlayer` at a `VideoPlayer`
/// (on any object). While the VideoImage is active, the RawImage shows the player's current
/// picture; nothing is copied per frame here: the renderer adapter (ui_render.h) reads the picture
/// only when the player's frame version changes. Before the first picture, and after the player
/// stops, the image draws nothing.
///
/// Deactivating or destroying the VideoImage takes the picture off its RawImage (which falls back
/// to its plain colour) and lets the renderer free the texture.

#include "audio/video_player.h"
#include "runtime/component.h"
#include "runtime/object.h"
#include "ui/elements.h"

namespace ironpaw::ui {

class VideoImage final : public Component {
public:
    VideoImage();
    ~VideoImage() override;

    /// The player whose picture is shown (authored; may change at run time). Empty: nothing shows.
    Ref<VideoPlayer> videoPlayer;
    /// The image drawn into; empty: the `RawImage` on this object, found when activated.
    Ref<RawImage> target;

    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;

private:
    class Feed;
    void Detach();
    Ref<RawImage> attached_;
    std::shared_ptr<Feed> source_;
};

}  // namespace ironpaw::ui
