/*
 * The shared engine behind both test networks: a queue of delayed events and a list of advert
 * overlays built from UI objects. Post adds an event, and Update fires the due ones before it
 * advances the overlays' countdowns and automatic closing. Overlays are referred to by id, because
 * event handlers and button taps may open or close them at almost any point. CloseOverlay and
 * RemoveOverlay both end in Finish and differ only in whether the overlay's onClose callback is
 * told.
 */
#include "core.h"

#include <algorithm>
#include <cmath>

#include "runtime/log.h"
#include "runtime/scene_object.h"
#include "ui/controls.h"
#include "ui/elements.h"
#include "ui/ui_system.h"

namespace ironpaw::ads::detail {

namespace {

// Time stamps are sums of float frame times: a little slack keeps "due after 0.5 s" from slipping a
// frame on rounding.
constexpr double kTimeSlack = 1e-6;

ui::RectTransform& AddRect(SceneObject& o, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot,
                           Vector2 position, Vector2 size) {
    auto& rt = o.AddComponent<ui::RectTransform>();
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.pivot = pivot;
    rt.anchoredPosition = position;
    rt.sizeDelta = size;
    return rt;
}

ui::RectTransform& AddStretched(SceneObject& o, Vector2 anchorMin = {0, 0}, Vector2 anchorMax = {1, 1}) {
    return AddRect(o, anchorMin, anchorMax, {0.5f, 0.5f}, {0, 0}, {0, 0});
}

ui::Text& AddText(SceneObject& o, std::string text, float size) {
    auto& t = o.AddComponent<ui::Text>();
    t.text = std::move(text);
    t.fontSize = size;
    t.alignment = ui::TextAnchor::MiddleCenter;
    // Labels stay out of hit testing, so a tap on a button's text lands on the image beneath it.
    t.raycastTarget = false;
    return t;
}

ui::Button& AddButton(SceneObject& o, Color color, const std::string& label, float fontSize) {
    auto& image = o.AddComponent<ui::Image>();
    image.color = color;
    auto& button = o.AddComponent<ui::Button>();
    button.targetGraphic = Ref<ui::Graphic>(&image);
    auto& labelObject = o.GetWorld().CreateObject(o.Name() + "Label", &o);
    AddStretched(labelObject);
    AddText(labelObject, label, fontSize);
    return button;
}

ui::Canvas& AddCanvas(SceneObject& root, int sortingOrder) {
    // Sized like a phone's screen in density-independent pixels, so banners keep their proportions.
    auto& canvas = root.AddComponent<ui::Canvas>();
    canvas.sortingOrder = sortingOrder;
    canvas.scaleMode = ui::CanvasScaleMode::ScaleWithScreenSize;
    canvas.referenceResolution = {800, 450};
    canvas.matchWidthOrHeight = 0.5f;
    root.AddComponent<ui::RectTransform>();
    return canvas;
}

Vector2 AnchorOf(AdPosition p) {
    switch (p) {
        case AdPosition::Top:
            return {0.5f, 1};
        case AdPosition::Bottom:
            return {0.5f, 0};
        case AdPosition::TopLeft:
            return {0, 1};
        case AdPosition::TopRight:
            return {1, 1};
        case AdPosition::BottomLeft:
            return {0, 0};
        case AdPosition::BottomRight:
            return {1, 0};
        case AdPosition::Center:
            return {0.5f, 0.5f};
    }
    return {0.5f, 0};
}

}  // namespace

// The networks receive *this while the core is still being built, which works because their
// constructors only bind the reference. Those constructors are private with the core as a friend,
// so std::make_unique could not call them.
AdsCore::AdsCore(World& w)
    : world(w), primary(new TestPrimaryNetwork(*this)), secondary(new TestSecondaryNetwork(*this)) {}

AdsCore::~AdsCore() = default;

double AdsCore::Now() const {
    return world.Time().realtimeSinceStartup;
}

// Delivery has two gates, a due time and an earliest frame. Negative and non-finite delays count
// as 0, yet an event posted in frame 10 still waits for frame 11, so no caller sees its answer
// inside its own call.
void AdsCore::Post(float delaySeconds, std::function<void()> fire) {
    const double delay = std::isfinite(delaySeconds) ? std::max(0.0f, delaySeconds) : 0.0;
    queue_.push_back({Now() + delay, world.Time().frameCount + 1, ++nextSerial_, std::move(fire)});
}

// Use the pointer only until overlays_ next changes. After running a callback, look the id up
// again.
AdsCore::Overlay* AdsCore::Find(uint64_t id) {
    for (Overlay& o : overlays_)
        if (o.id == id) return &o;
    return nullptr;
}

uint64_t AdsCore::OpenOverlay(OverlayOptions options) {
    Overlay overlay{++nextOverlay_, std::move(options), {}, {}, {}, Now()};
    // Building before the overlay joins the list works because the button handlers capture its id,
    // not its address, which changes with the move below.
    Build(overlay);
    overlays_.push_back(std::move(overlay));
    return overlays_.back().id;
}

void AdsCore::Build(Overlay& overlay) {
    const OverlayOptions& options = overlay.options;
    const bool banner = options.kind == OverlayOptions::Kind::Banner;
    SceneObject& root = world.CreateObject(banner ? "AdBanner" : "AdOverlay");
    // Adverts stay up while the game changes scenes underneath, as a real network's views do.
    world.KeepAcrossLoads(root);
    AddCanvas(root, options.sortingOrder);
    overlay.root = Ref<SceneObject>(root);

    // Handlers hold a weak pointer and an id, so a tap that arrives after the core or the overlay
    // is gone does nothing. The core must be owned by a shared_ptr, or this pointer is empty and
    // the buttons have no effect.
    std::weak_ptr<AdsCore> weak = weak_from_this();
    const uint64_t id = overlay.id;

    if (banner) {
        SceneObject& strip = world.CreateObject("AdBannerPanel", &root);
        const Vector2 anchor = AnchorOf(options.position);
        // The anchor doubles as the pivot, which sets the strip flush against its edge or corner.
        // For Top both are (0.5, 1): the middle of the strip's top edge sits on the middle of the
        // screen's top edge.
        AddRect(strip, anchor, anchor, anchor, {0, 0},
                {static_cast<float>(options.size.width), static_cast<float>(options.size.height)});
        auto& button = AddButton(strip, Color{0.95f, 0.85f, 0.3f, 1}, "Test banner", 18);
        button.onClick.AddListener([weak, id] {
            if (auto core = weak.lock())
                if (Overlay* o = core->Find(id); o && o->options.onVisit) o->options.onVisit();
        });
        return;
    }

    SceneObject& panel = world.CreateObject("AdPanel", &root);
    AddStretched(panel);
    auto& backdrop = panel.AddComponent<ui::Image>();
    backdrop.color = Color{0.08f, 0.08f, 0.1f, 0.96f};

    SceneObject& title = world.CreateObject("AdTitle", &panel);
    AddStretched(title, {0, 0.6f}, {1, 0.8f});
    AddText(title, options.title, 40);

    SceneObject& info = world.CreateObject("AdInfo", &panel);
    AddStretched(info, {0, 0.45f}, {1, 0.6f});
    AddText(info, options.info, 20);

    if (!options.countdownPrefix.empty()) {
        SceneObject& countdown = world.CreateObject("AdCountdown", &panel);
        AddStretched(countdown, {0, 0.3f}, {1, 0.45f});
        overlay.countdown = Ref<ui::Text>(&AddText(countdown, "", 24));
    }

    if (options.visitButton) {
        SceneObject& visit = world.CreateObject("AdVisit", &panel);
        AddRect(visit, {0.5f, 0.12f}, {0.5f, 0.12f}, {0.5f, 0.5f}, {0, 0}, {220, 48});
        AddButton(visit, Color{0.2f, 0.55f, 0.95f, 1}, "Visit advertiser", 18)
            .onClick.AddListener([weak, id] {
                if (auto core = weak.lock())
                    if (Overlay* o = core->Find(id); o && o->options.onVisit) o->options.onVisit();
            });
    }

    SceneObject& close = world.CreateObject("AdClose", &panel);
    AddRect(close, {1, 1}, {1, 1}, {1, 1}, {-16, -16}, {56, 56});
    AddButton(close, Color{0.9f, 0.9f, 0.9f, 1}, "X", 24).onClick.AddListener([weak, id] {
        if (auto core = weak.lock()) core->CloseOverlay(id);
    });
    overlay.close = Ref<SceneObject>(close);
    if (options.closableAtOnce) {
        // Auto-close counts from this moment. For other overlays UpdateOverlay sets it when the
        // run ends, and a negative value means the button has not appeared yet.
        overlay.closeShownAt = overlay.shownAt;
    } else {
        close.SetActive(false);
    }
    if (ui::Text* t = overlay.countdown.Get())
        t->text = options.countdownPrefix + std::to_string(static_cast<int>(std::ceil(options.runSeconds)));
}

void AdsCore::CloseOverlay(uint64_t id) {
    Finish(id, true);
}

void AdsCore::RemoveOverlay(uint64_t id) {
    Finish(id, false);
}

// The overlay leaves the list before onClose runs, so the callback may open or close overlays
// freely, and a second close of the same id finds nothing and is ignored. onClose receives
// runEnded, which tells a full run from an early close.
void AdsCore::Finish(uint64_t id, bool notify) {
    auto it = std::find_if(overlays_.begin(), overlays_.end(), [id](const Overlay& o) { return o.id == id; });
    if (it == overlays_.end()) return;
    Overlay overlay = std::move(*it);
    overlays_.erase(it);
    if (SceneObject* root = overlay.root.Get(); root && !root->IsDestroying()) world.Destroy(*root);
    if (notify && overlay.options.onClose) overlay.options.onClose(overlay.runEnded);
}

void AdsCore::SetOverlayVisible(uint64_t id, bool visible) {
    Overlay* o = Find(id);
    if (!o) return;
    o->visible = visible;
    if (SceneObject* root = o->root.Get()) root->SetActive(visible);
}

int AdsCore::CountOverlays(OverlayOptions::Kind kind, bool visibleOnly) const {
    int n = 0;
    for (const Overlay& o : overlays_)
        if (o.options.kind == kind && (!visibleOnly || o.visible)) ++n;
    return n;
}

void AdsCore::Update() {
    const double now = Now();
    const long frame = world.Time().frameCount;

    // Take the due events out first: whatever their handlers post waits for a later frame.
    std::vector<Pending> due;
    // The predicate is true for events that stay, so the due ones gather at the tail, from split
    // onwards.
    auto split = std::stable_partition(queue_.begin(), queue_.end(), [&](const Pending& p) {
        return !(p.due <= now + kTimeSlack && p.notBeforeFrame <= frame);
    });
    due.assign(std::make_move_iterator(split), std::make_move_iterator(queue_.end()));
    queue_.erase(split, queue_.end());
    // The queue is in posting order, not due order. If a long frame makes both due, an event
    // posted first with a 2 s delay still fires after one posted next with 0.5 s; the serial
    // settles equal times.
    std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
        return a.due != b.due ? a.due < b.due : a.serial < b.serial;
    });
    for (Pending& p : due) {
        try {
            p.fire();
        } catch (const std::exception& e) {
            // A throwing handler must not take the other adverts' events with it.
            Log::Error(std::string("Advert event handler failed: ") + e.what());
        } catch (...) {
            Log::Error("Advert event handler failed: it threw something other than an exception");
        }
    }

    // The ids are copied because callbacks may change overlays_ during the loop. An overlay closed
    // meanwhile is skipped by its failed lookup, and one opened meanwhile waits for the next
    // Update.
    std::vector<uint64_t> ids;
    ids.reserve(overlays_.size());
    for (const Overlay& o : overlays_)
        ids.push_back(o.id);
    for (uint64_t id : ids)
        UpdateOverlay(id, now);
}

void AdsCore::UpdateOverlay(uint64_t id, double now) {
    Overlay* o = Find(id);
    if (!o) return;
    if (o->options.kind == OverlayOptions::Kind::Banner) {
        // A banner has no run or close button. It goes when its owner or its objects are gone,
        // without a close callback.
        if (o->options.owner.expired() || !o->root) RemoveOverlay(id);
        return;
    }
    if (!o->root) {
        // Its objects were destroyed under it: the advert is gone for the player, so report it closed.
        CloseOverlay(id);
        return;
    }
    if (!o->runEnded) {
        const double remaining = o->shownAt + o->options.runSeconds - now;
        if (remaining <= kTimeSlack) {
            // Set before the callback, so onRunEnd fires once and a close made from inside it
            // already reports a completed run.
            o->runEnded = true;
            if (SceneObject* c = o->countdown ? &o->countdown->Object() : nullptr) c->SetActive(false);
            if (o->closeShownAt < 0) {
                o->closeShownAt = now;
                if (SceneObject* close = o->close.Get()) close->SetActive(true);
            }
            if (o->options.onRunEnd) o->options.onRunEnd();
            // onRunEnd may have closed this overlay or opened others, so the old pointer cannot be
            // trusted.
            o = Find(id);
            if (!o) return;
        } else if (ui::Text* t = o->countdown.Get()) {
            // Rounded up, so 2.7 s left reads 3. Taking off the slack first keeps 3.0000005 s from
            // reading 4.
            t->text = o->options.countdownPrefix +
                      std::to_string(static_cast<int>(std::ceil(remaining - kTimeSlack)));
        }
    }
    // This clock is separate from the run. An overlay closable at once, with a 5 s run and an
    // auto-close of 2 s, closes after 2 s with runEnded still false; one whose button appears at
    // the end of the run closes after 7 s.
    if (o->options.autoCloseSeconds >= 0 && o->closeShownAt >= 0 &&
        now + kTimeSlack >= o->closeShownAt + o->options.autoCloseSeconds)
        CloseOverlay(id);
}

}  // namespace ironpaw::ads::detail
