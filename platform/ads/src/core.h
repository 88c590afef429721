#pragma once
// What the test networks of one world share: the event queue and the overlays on screen.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/test_networks.h"
#include "runtime/object.h"

namespace ironpaw {
class SceneObject;
namespace ui {
class Text;
}
}  // namespace ironpaw

namespace ironpaw::ads::detail {

/// What an overlay shows and whom it tells.
struct OverlayOptions {
    enum class Kind { FullScreen, Banner };
    Kind kind = Kind::FullScreen;
    std::string title = "Test advert";
    std::string info;
    /// Countdown text before the remaining whole seconds ("Reward in "); empty: no countdown.
    std::string countdownPrefix;
    /// Real seconds the advert runs before `onRunEnd`. [Limit: >= 0]
    float runSeconds = 0;
    /// The close button shows at once; otherwise once the run has ended.
    bool closableAtOnce = true;
    /// < 0: never closes itself; else real seconds after the close button appeared.
    float autoCloseSeconds = -1;
    int sortingOrder = 1000;
    /// Banners: strip size and place.
    AdSize size;
    AdPosition position = AdPosition::Bottom;
    /// Full-screen: show a "Visit advertiser" button that calls `onVisit`.
    bool visitButton = false;

    std::function<void()> onRunEnd;
    /// The overlay went away by its close button, by itself, or because its objects were
    /// destroyed; the argument says whether the run had ended.
    std::function<void(bool ranToEnd)> onClose;
    /// Banner tapped, or the visit button.
    std::function<void()> onVisit;
    /// Banners: the overlay is removed silently once this owner is gone.
    std::weak_ptr<const void> owner;
};

class AdsCore : public std::enable_shared_from_this<AdsCore> {
public:
    explicit AdsCore(World& world);
    ~AdsCore();

    World& world;
    std::unique_ptr<TestPrimaryNetwork> primary;
    std::unique_ptr<TestSecondaryNetwork> secondary;

    /// Real seconds since start-up.
    double Now() const;
    /// Queues `fire` to run at least `delaySeconds` of real time from now, never in this frame.
    void Post(float delaySeconds, std::function<void()> fire);
    size_t PendingCount() const { return queue_.size(); }

    /// Opens an overlay (its objects are made now); returns its id (never 0).
    uint64_t OpenOverlay(OverlayOptions options);
    /// Closes as its close button does (`onClose` runs).
    void CloseOverlay(uint64_t id);
    /// Removes without telling anyone.
    void RemoveOverlay(uint64_t id);
    void SetOverlayVisible(uint64_t id, bool visible);
    size_t OverlayCount() const { return overlays_.size(); }
    int CountOverlays(OverlayOptions::Kind kind, bool visibleOnly) const;

    /// Delivers due events, then counts the overlays down (the system's input phase).
    void Update();

private:
    struct Pending {
        double due;
        long notBeforeFrame;
        uint64_t serial;
        std::function<void()> fire;
    };
    struct Overlay {
        uint64_t id;
        OverlayOptions options;
        Ref<SceneObject> root;
        Ref<SceneObject> close;
        Ref<ui::Text> countdown;
        double shownAt;
        double closeShownAt = -1;
        bool runEnded = false;
        bool visible = true;
    };
    Overlay* Find(uint64_t id);
    void Build(Overlay& overlay);
    void Finish(uint64_t id, bool notify);
    void UpdateOverlay(uint64_t id, double now);

    std::vector<Pending> queue_;
    std::vector<Overlay> overlays_;
    uint64_t nextSerial_ = 0;
    uint64_t nextOverlay_ = 0;
};

}  // namespace ironpaw::ads::detail
