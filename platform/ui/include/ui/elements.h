#pragma once
/// The building blocks of a screen: rectangle transforms, canvases, canvas groups, masks and the
/// graphics (images of files, images made by code, and texts).
///
/// ## Coordinates
/// A root `Canvas` covers the screen. Its scene object sits at the centre of the screen with a
/// uniform scale equal to the canvas scale factor, so that every UI object's *world* position is
/// its position in screen pixels (origin at the lower-left corner, x right, y up) and its *local*
/// position is in canvas units of its parent's space. A `RectTransform` places its object: its
/// rectangle is given by anchors (fractions of the parent's rectangle), a pivot (fraction of its
/// own rectangle), the pivot's offset from the anchors (`anchoredPosition`) and the size beyond
/// the anchors' span (`sizeDelta`), all in canvas units. The UI system writes the object's local
/// position from these every layout; code that moves the object directly (`SetPosition`) moves
/// the rectangle with it at the next layout, so both ways of placing an element work.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/component.h"
#include "runtime/math.h"
#include "runtime/object.h"

namespace ironpaw {
class SceneObject;
}

namespace ironpaw::ui {

class Canvas;
class Graphic;
class UiResources;
class UiSystem;

namespace detail {
/// What a UI component is, so the UI system classifies an object's components with one cast each.
enum UiKind : uint32_t {
    kRectTransform = 1u << 0,
    kCanvas = 1u << 1,
    kCanvasGroup = 1u << 2,
    kRectMask = 1u << 3,
    kGraphic = 1u << 4,
    kSelectable = 1u << 5,
    kLayoutGroup = 1u << 6,
    kLayoutElement = 1u << 7,
    kText = 1u << 8,
    /// Adjusts its descendants' rectangles before they are laid out (sliders, scroll views).
    kPreLayout = 1u << 9,
    kRawImage = 1u << 10,
};
}  // namespace detail

/// Base of every UI component.
class UiBehaviour : public Component {
public:
    uint32_t UiKinds() const { return uiKinds_; }
    /// Called by the UI system when this object is laid out, before its children are (sliders
    /// place their fill and handle here). Only components flagged `kPreLayout` receive it. It may
    /// change rectangles and graphics, but must not create, destroy, move or reparent objects.
    virtual void OnPreLayout() {}

protected:
    explicit UiBehaviour(uint32_t kinds) : uiKinds_(kinds) {}
    void AddUiKinds(uint32_t kinds) { uiKinds_ |= kinds; }

private:
    uint32_t uiKinds_;
};

/// Places a UI object inside its parent's rectangle. Every UI object carries one.
class RectTransform final : public UiBehaviour {
public:
    RectTransform();

    // Authored values, in canvas units. Setting them through the setters below also moves the
    // object at once; writing the fields directly takes effect at the next layout.

    /// Lower-left anchor as a fraction of the parent's rectangle (0..1 each).
    Vector2 anchorMin{0.5f, 0.5f};
    /// Upper-right anchor as a fraction of the parent's rectangle (0..1 each).
    Vector2 anchorMax{0.5f, 0.5f};
    /// The point the element turns and scales about, as a fraction of its own rectangle.
    Vector2 pivot{0.5f, 0.5f};
    /// The pivot's offset from the anchor reference point (the anchors' span interpolated at the
    /// pivot), in canvas units.
    Vector2 anchoredPosition;
    /// Size minus the anchors' span: with both anchors equal it is the size itself.
    Vector2 sizeDelta{100, 100};

    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    void SetPivot(Vector2 v);
    void SetAnchoredPosition(Vector2 v);
    void SetSizeDelta(Vector2 v);
    /// Lower-left corner relative to the lower-left anchor; setting it keeps the upper-right corner.
    Vector2 OffsetMin() const;
    void SetOffsetMin(Vector2 v);
    /// Upper-right corner relative to the upper-right anchor; setting it keeps the lower-left corner.
    Vector2 OffsetMax() const;
    void SetOffsetMax(Vector2 v);
    /// Sets the size along one axis (0: x, 1: y) relative to the current anchors.
    void SetSizeWithCurrentAnchors(int axis, float size);

    /// The anchored position, updated first when the object was moved directly since the last
    /// layout.
    Vector2 AnchoredPosition();

    /// The rectangle in the object's own space (its lower-left corner relative to the pivot, and
    /// its size), as of the last layout (or the last setter call).
    Rect GetRect() const { return rect_; }
    /// Size in canvas units.
    Vector2 Size() const { return {rect_.width, rect_.height}; }
    /// The rectangle's corners in world space, which is screen pixels: lower-left, upper-left,
    /// upper-right, lower-right.
    void GetWorldCorners(Vector3 corners[4]) const;
    /// The smallest screen-pixel rectangle holding the corners.
    Rect ScreenRect() const;
    /// The rectangle in its root canvas's units, relative to the canvas's lower-left corner
    /// (equals the screen rectangle divided by the scale factor for unrotated elements).
    Rect CanvasRect() const;
    /// True when the screen point (pixels) lies inside the rectangle (turned and scaled with it).
    bool ContainsScreenPoint(Vector2 screenPoint) const;
    /// A screen point in the rectangle's own space (relative to the pivot, canvas units).
    Vector2 ScreenToLocal(Vector2 screenPoint) const;

    /// The RectTransform of the parent object, or nullptr.
    RectTransform* ParentRect() const;
    /// Size this rectangle would have inside a parent rectangle of `parentSize`.
    Vector2 SizeInParent(Vector2 parentSize) const;
    /// True once the rectangle has been laid out inside a parent (or as a canvas root).
    bool HasLayout() const { return hasParentRect_ || isRoot_; }

    // Used by the UI system's layout.
    /// Computes the rectangle from `parentRect` (the parent's own rectangle) and writes the local
    /// position; adopts a direct move of the object first.
    void Layout(const Rect& parentRect);
    /// Lays out as the root of a canvas covering `size` canvas units.
    void LayoutAsRoot(Vector2 size);

private:
    void Recompute();
    void WriteLocalPosition();
    Vector2 AnchorReference() const;

    Rect rect_{-50, -50, 100, 100};
    Rect parentRect_{0, 0, 0, 0};
    Vector3 writtenLocal_;
    bool hasParentRect_ = false;
    bool hasWritten_ = false;
    bool isRoot_ = false;
};

/// How a canvas turns screen pixels into canvas units.
enum class CanvasScaleMode : int32_t {
    /// Canvas units are `scaleFactor` pixels.
    ConstantPixelSize,
    /// The canvas scales with the screen, from `referenceResolution`, matching its width, its height
    /// or a blend (`matchWidthOrHeight`).
    ScaleWithScreenSize,
};

/// A screen-space overlay: the root of a tree of UI objects drawn over the 3D picture.
/// Nested canvases act as plain rectangles of their parent canvas.
class Canvas final : public UiBehaviour {
public:
    Canvas();

    /// Canvases are drawn in increasing order (and hit last-drawn first); equal orders keep the
    /// order in which they became active.
    int sortingOrder = 0;
    CanvasScaleMode scaleMode = CanvasScaleMode::ConstantPixelSize;
    /// Pixels per canvas unit with `ConstantPixelSize`. [Limit: > 0]
    float scaleFactor = 1;
    /// Design resolution with `ScaleWithScreenSize`, in pixels. [Limit: > 0 each]
    Vector2 referenceResolution{1920, 1080};
    /// 0: scale with the width, 1: with the height, between: a logarithmic blend. [Limit: 0..1]
    float matchWidthOrHeight = 0;

    /// Pixels per canvas unit for a screen of `screen` pixels.
    float ScaleFor(Vector2 screen) const;
    /// The scale used by the last layout.
    float CurrentScale() const { return currentScale_; }

    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class UiSystem;
    float currentScale_ = 1;
    uint64_t activationSerial_ = 0;
};

/// Fades and switches off interaction for an object and its descendants. Nested groups multiply
/// their alphas and combine their switches, unless a group ignores its parents.
class CanvasGroup final : public UiBehaviour {
public:
    CanvasGroup();

    /// Opacity multiplier. [Limit: 0..1]
    float alpha = 1;
    /// Off: selectables below are not interactable (they show their disabled colour).
    bool interactable = true;
    /// Off: graphics below are not hit by pointers, which fall through to what lies beneath.
    bool blocksRaycasts = true;
    /// Starts a new chain: groups above this one have no effect below it.
    bool ignoreParentGroups = false;

    void SetAlpha(float value) { alpha = Mathf::Clamp01(value); }
    void SetInteractable(bool value) { interactable = value; }
    void SetBlocksRaycasts(bool value) { blocksRaycasts = value; }
};

/// Clips the drawing and the hit testing of its descendants to its rectangle.
class RectMask final : public UiBehaviour {
public:
    RectMask();
};

/// Something drawn: a coloured, optionally hit-testable rectangle.
class Graphic : public UiBehaviour {
public:
    /// Colour multiplied into everything the graphic draws.
    Color color = Color::White();
    /// Pointers hit this graphic (and so the objects above it in the hierarchy).
    bool raycastTarget = true;

    void SetColor(Color c) { color = c; }
    /// The colour a selectable's transition currently applies on top of `color`.
    Color Tint() const { return tint_; }
    void SetTint(Color c) { tint_ = c; }
    /// Extra opacity set by a toggle showing or hiding its graphic (0..1).
    float VisibilityAlpha() const { return visibilityAlpha_; }
    void SetVisibilityAlpha(float a) { visibilityAlpha_ = Mathf::Clamp01(a); }
    /// The colour drawn before canvas-group alpha: `color` times the tint and visibility.
    Color DrawColor() const;

protected:
    explicit Graphic(uint32_t kinds) : UiBehaviour(detail::kGraphic | kinds) {}

private:
    Color tint_ = Color::White();
    float visibilityAlpha_ = 1;
};

/// How an image hides part of itself.
enum class FillMethod : int32_t {
    /// The whole image shows.
    None,
    /// Origin 0: grows from the left edge, 1: from the right edge.
    Horizontal,
    /// Origin 0: grows from the bottom edge, 1: from the top edge.
    Vertical,
    /// A sweep about the centre. Origin 0: starts at the bottom, 1: right, 2: top, 3: left.
    Radial360,
};

/// A sprite (a picture file) or a plain colour filling the rectangle.
class Image final : public Graphic {
public:
    Image();

    /// Path of the picture under the asset root; empty: a plain colour.
    std::string sprite;
    FillMethod fillMethod = FillMethod::None;
    /// Share shown with a fill method. [Limit: 0..1]
    float fillAmount = 1;
    /// See `FillMethod`.
    int fillOrigin = 0;
    /// Direction of a radial sweep.
    bool fillClockwise = true;
    /// Shrinks the drawn picture to keep the sprite's proportions, centred in the rectangle.
    bool preserveAspect = false;

    void SetSprite(std::string path) { sprite = std::move(path); }
    void SetFillAmount(float amount) { fillAmount = Mathf::Clamp01(amount); }
};

/// A picture made by code (a video, a generated image) for a `RawImage`. Main thread only.
class PixelSource {
public:
    virtual ~PixelSource() = default;
    /// Size of the picture in pixels (0 while there is none).
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    /// Width x Height x 4 bytes of 8-bit RGBA, top row first; empty while there is no picture.
    virtual std::span<const uint8_t> Pixels() const = 0;
    /// Changes whenever `Pixels` (or the size) does; a drawer sends the picture again only then.
    virtual uint64_t Version() const = 0;
};

/// The simplest source: pixels handed over by code.
class PixelBuffer final : public PixelSource {
public:
    /// Takes a new picture (`rgba` must hold width x height x 4 bytes; otherwise nothing changes
    /// and false comes back).
    bool SetPixels(int width, int height, std::vector<uint8_t> rgba);
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    std::span<const uint8_t> Pixels() const override { return rgba_; }
    uint64_t Version() const override { return version_; }

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> rgba_;
    uint64_t version_ = 0;
};

/// A picture from code filling the rectangle. Without a source it is a plain colour, like an
/// `Image` without a sprite; with a source that has no picture yet it draws nothing.
class RawImage final : public Graphic {
public:
    RawImage();

    /// The part of the picture shown, in 0..1 of its width and height (from the lower-left).
    Rect uvRect{0, 0, 1, 1};
    /// Shrinks the drawn picture to keep the source's proportions, centred in the rectangle.
    bool preserveAspect = false;

    /// The picture; shared so that a renderer can tell when its last owner lets go (and free the
    /// texture). nullptr: plain colour.
    void SetSource(std::shared_ptr<PixelSource> source) { source_ = std::move(source); }
    const std::shared_ptr<PixelSource>& Source() const { return source_; }

private:
    std::shared_ptr<PixelSource> source_;
};

/// Where a text (or a layout group's children) sits inside its rectangle.
enum class TextAnchor : int32_t {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};
/// Horizontal (0, 0.5, 1 for left, centre, right) and vertical (0, 0.5, 1 for top, middle,
/// bottom) fractions of an anchor.
Vector2 AnchorFractions(TextAnchor anchor);

enum class HorizontalWrapMode : int32_t {
    /// Lines break at the rectangle's width.
    Wrap,
    /// Lines run on past the rectangle.
    Overflow,
};
enum class VerticalWrapMode : int32_t {
    /// Nothing is drawn below or above the rectangle.
    Truncate,
    /// Lines may run past the rectangle.
    Overflow,
};

/// A text run, drawn with a TrueType font.
class Text final : public Graphic {
public:
    Text();

    /// UTF-8; line breaks ("\n") always break.
    std::string text;
    /// Path of a .ttf file; empty: the default font.
    std::string font;
    /// Canvas units per em. [Limit: > 0]
    float fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;

    void SetText(std::string value) { text = std::move(value); }
    const std::string& GetText() const { return text; }

    /// Size of the text in canvas units, wrapped at `maxWidth` when > 0, measured by `resources`;
    /// remembered until the text, font, size, width or resources change.
    Vector2 Measure(UiResources& resources, uint64_t resourcesVersion, float maxWidth) const;

private:
    struct MeasureCache {
        std::string text;
        std::string font;
        float size = -1;
        float maxWidth = -1;
        uint64_t resources = 0;
        Vector2 result;
    };
    mutable MeasureCache cache_[2];  // unwrapped and wrapped: layout asks for both
};

}  // namespace ironpaw::ui
