#include "ui/video_image.h"

#include "runtime/log.h"
#include "runtime/reflection.h"
#include "runtime/scene_object.h"

namespace ironpaw::ui {

// Reads the player through its owner's reference at draw time, so that a player swapped at run
// time shows at once. Its version moves whenever the player or the player's picture changes, so
// two players at the same frame version never look alike to the renderer.
class VideoImage::Feed final : public PixelSource {
public:
    explicit Feed(VideoImage& owner) : owner_(owner) {}

    int Width() const override { return Player() ? Player()->Width() : 0; }
    int Height() const override { return Player() ? Player()->Height() : 0; }
    std::span<const uint8_t> Pixels() const override {
        const VideoPlayer* p = Player();
        if (!p) return {};
        return p->FramePixels();
    }
    uint64_t Version() const override {
        const VideoPlayer* p = Player();
        const uint64_t frame = p ? p->FrameVersion() : 0;
        if (p != lastPlayer_ || frame != lastFrame_) {
            lastPlayer_ = p;
            lastFrame_ = frame;
            ++version_;
        }
        return version_;
    }

private:
    const VideoPlayer* Player() const {
        const VideoImage* owner = owner_.Get();
        return owner ? owner->videoPlayer.Get() : nullptr;
    }
    Ref<VideoImage> owner_;
    // Only compared, never followed: the player is read through the owner's reference.
    mutable const VideoPlayer* lastPlayer_ = nullptr;
    mutable uint64_t lastFrame_ = 0;
    mutable uint64_t version_ = 0;
};

VideoImage::VideoImage() = default;
VideoImage::~VideoImage() = default;

void VideoImage::OnActivate() {
    RawImage* image = target ? target.Get() : Object().GetComponent<RawImage>();
    if (!image) {
        Log::Warning("VideoImage on '" + Object().Name() + "' has no RawImage to draw into");
        return;
    }
    source_ = std::make_shared<Feed>(*this);
    image->SetSource(source_);
    attached_ = Ref<RawImage>(image);
}

void VideoImage::Detach() {
    // Another component may have put its own picture on the image since; that one stays.
    if (RawImage* image = attached_.Get(); image && image->Source() == source_) image->SetSource(nullptr);
    attached_.Reset();
    source_.reset();
}

void VideoImage::OnDeactivate() {
    Detach();
}

void VideoImage::OnDestroy() {
    Detach();
}

IRONPAW_REFLECT(VideoImage, "ironpaw.VideoImage")
    .Field("videoPlayer", &VideoImage::videoPlayer)
    .Field("target", &VideoImage::target);

}  // namespace ironpaw::ui
