#pragma once
/// The UI system: lays out every canvas, routes pointers to UI objects and builds the draw list.
///
/// `world.GetSystem<ui::UiSystem>()` makes it. Each frame, in the input phase, the input module
/// hands it the frame's pointer events once (`DeliverPointerEvents`: touches, the mouse and input
/// scripts); pointers fed straight to the UI (`PointerDown`, `PointerMove`, `PointerUp`) are
/// queued and delivered in the UI's own input step. In the late phase (after every
/// `OnLateUpdate` and after the camera rig has moved the cameras) it lays out again and builds the
/// draw list, which the app hands to the renderer (see ui_render.h).
///
/// The screen is the world's display (runtime/display.h); canvases follow its size.
///
/// ## Hits
/// A pointer hits the topmost graphic (last drawn) that is active and enabled, has `raycastTarget`
/// set, contains the point (inside every `RectMask` above it), and whose canvas groups all block
/// raycasts. Canvases are drawn by `sortingOrder`, each depth first (an object before its children,
/// children in sibling order).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/math.h"
#include "runtime/object.h"
#include "runtime/world.h"
#include "ui/controls.h"
#include "ui/elements.h"
#include "ui/events.h"
#include "ui/layout.h"

namespace ironpaw::ui {

/// A coloured or textured rectangle, screen pixels (origin lower-left, y up).
struct UiDrawQuad {
    /// Lower-left corner and size before rotation.
    Rect rect;
    /// Final colour, canvas-group alpha included.
    Color color = Color::White();
    /// Picture path (as authored in `Image.sprite`); empty: plain colour.
    std::string sprite;
    /// Degrees counter-clockwise about `pivot` (fractions of `rect`).
    float rotation = 0;
    Vector2 pivot{0.5f, 0.5f};
    FillMethod fill = FillMethod::None;
    float fillAmount = 1;
    int fillOrigin = 0;
    bool fillClockwise = true;
    /// Nothing is drawn outside `clipRect` when set.
    bool clip = false;
    Rect clipRect;
    /// The scene object drawn (for tests and tools).
    uint64_t objectId = 0;
    /// A picture made by code (`RawImage`) in place of `sprite`; empty for sprites and plain
    /// colours. The drawer reads it only when `pixelsVersion` differs from what it last sent.
    std::weak_ptr<const PixelSource> pixels;
    /// Identifies the source while it lives (its address; a later source may reuse it).
    uintptr_t pixelsKey = 0;
    /// The source's `Version()` when the list was built.
    uint64_t pixelsVersion = 0;
    /// The part of the picture shown (0..1 from the lower-left).
    Rect uv{0, 0, 1, 1};
};

/// Horizontal and vertical alignment of a text in its box.
enum class UiAlignH : int32_t { Left, Center, Right };
enum class UiAlignV : int32_t { Top, Middle, Bottom };

/// A text in a box, screen pixels.
struct UiDrawText {
    std::string text;
    /// Font path (as authored in `Text.font`); empty: the default font.
    std::string font;
    /// Pixels per em.
    float size = 14;
    Color color = Color::White();
    Rect rect;
    UiAlignH alignH = UiAlignH::Left;
    UiAlignV alignV = UiAlignV::Top;
    bool wrap = true;
    bool clip = false;
    Rect clipRect;
    uint64_t objectId = 0;
};

/// The UI of one frame, back to front.
struct UiDrawList {
    std::vector<std::variant<UiDrawQuad, UiDrawText>> items;
    Vector2 screenSize;
    void Clear() { items.clear(); }
};

/// One pointer event as input hands it over: a finger, the mouse (id -1) or a scripted pointer.
struct PointerInput {
    enum class Phase { Down, Move, Up };
    Phase phase = Phase::Down;
    int pointerId = 0;
    /// Screen pixels, origin lower-left, y up.
    Vector2 position;
};

/// Sizes the layout needs from fonts and pictures. The default answers without any file: texts
/// are 0.5 em per character and 1.2 em per line, sprites have no known size.
class UiResources {
public:
    virtual ~UiResources() = default;
    /// Widest line and total height of `text`, wrapped at `maxWidth` when > 0, in the units of `size`.
    virtual Vector2 MeasureText(std::string_view text, const std::string& font, float size, float maxWidth);
    /// Pixel size of a picture, or (0, 0) when unknown.
    virtual Vector2 SpriteSize(const std::string& path);
};

class UiSystem final : public WorldSystem {
public:
    explicit UiSystem(World& world);
    ~UiSystem() override;

    static UiSystem& Of(World& world) { return world.GetSystem<UiSystem>(); }

    // Screen.
    /// Size of the world's display in pixels (runtime/display.h). Default 1280 x 720.
    Vector2 ScreenSize() const;
    /// Shorthand for `Display::Of(world).SetSize` with whole pixels (rounded). [Limit: > 0 each]
    void SetScreenSize(Vector2 pixels);
    /// Fonts and pictures for layout; nullptr restores the default.
    void SetResources(std::shared_ptr<UiResources> resources);
    UiResources& Resources() { return *resources_; }

    // Pointers.
    /// Delivers a frame's pointer events now, in order (lays out first). Of a run of moves of one
    /// pointer only the last is delivered. Pointers that handlers feed meanwhile wait for the
    /// UI's next input step.
    void DeliverPointerEvents(std::span<const PointerInput> events);
    /// Queued, delivered in the UI's input step (or by `ProcessPointerEvents`).
    void PointerDown(int pointerId, Vector2 screenPosition);
    void PointerMove(int pointerId, Vector2 screenPosition);
    void PointerUp(int pointerId, Vector2 screenPosition);
    /// Delivers the queued pointer events now.
    void ProcessPointerEvents();
    /// Pixels a pointer must move before a drag begins. [Limit: >= 0] Default 10.
    float dragThreshold = 10;
    /// True while the pointer is down (or, for the mouse, over) a UI object that blocks it.
    bool IsPointerOverUi(int pointerId) const;

    // Queries.
    /// The scene object of the topmost hit graphic at a screen point, or nullptr (lays out first).
    SceneObject* Raycast(Vector2 screenPosition);
    /// The first active UI element, in drawing order, whose object is named `name`; else the first
    /// whose text equals `name`. nullptr when none. Lays out first, unless `layOut` is false (for
    /// many lookups after one `Layout()` with nothing changed in between).
    RectTransform* FindElement(std::string_view name, bool layOut = true);
    /// Lays out every canvas now.
    void Layout();

    // Drawing.
    /// Builds the draw list every late phase (default on).
    bool buildDrawListEachFrame = true;
    /// Lays out and builds the draw list now.
    const UiDrawList& BuildDrawList();
    /// The list of the last build.
    const UiDrawList& DrawList() const { return drawList_; }

    void OnInput() override;
    void OnLate() override;
    /// Input phase: after the input module (order -100). Late phase: after the camera rig
    /// (order -50), before the app's bridge to the renderer.
    int Order() const override { return 0; }

    // Canvases (called by `Canvas`).
    void RegisterCanvas(Canvas& canvas);
    void UnregisterCanvas(Canvas& canvas);

private:
    struct Impl;
    World& world_;
    std::shared_ptr<UiResources> resources_;
    uint64_t resourcesVersion_ = 1;
    UiDrawList drawList_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ironpaw::ui
