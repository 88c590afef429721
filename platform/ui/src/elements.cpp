/*
 * Turns anchors, pivot and offsets into a rectangle and a local position for a scene object, and
 * holds the canvas scaling, pixel data, text measuring and reflection entries of the UI
 * components. Layout takes the parent's rectangle, works out rect_ and writes the position; the
 * setters later redo that work from the stored parentRect_. A direct move of the object is noticed
 * by comparing its position with writtenLocal_ and folded back into anchoredPosition. A parent is
 * laid out before its children, because its rectangle is their input.
 */
#include "ui/elements.h"

#include <algorithm>
#include <cmath>

#include "runtime/reflection.h"
#include "runtime/scene_object.h"
#include "runtime/world.h"
#include "ui/ui_system.h"

namespace ironpaw::ui {

// ---- RectTransform ----------------------------------------------------------------------------

RectTransform::RectTransform() : UiBehaviour(detail::kRectTransform) {}

// Finds the point anchoredPosition is measured from: the pivot's place inside the anchor box, in
// the parent's local units. With a parent rect of {-400, -300, 800, 600}, anchors (0, 0) to (1, 0)
// and pivot (0.5, 0), the result is (0, -300).
Vector2 RectTransform::AnchorReference() const {
    const Rect& p = parentRect_;
    Vector2 lo{p.x + anchorMin.x * p.width, p.y + anchorMin.y * p.height};
    Vector2 hi{p.x + anchorMax.x * p.width, p.y + anchorMax.y * p.height};
    return {lo.x + (hi.x - lo.x) * pivot.x, lo.y + (hi.y - lo.y) * pivot.y};
}

// The anchor span contributes a share of the parent and sizeDelta is added to it. Anchors 0 to 1
// in a parent 800 wide with sizeDelta.x of -20 give 780; equal anchors leave sizeDelta alone.
Vector2 RectTransform::SizeInParent(Vector2 parentSize) const {
    return {(anchorMax.x - anchorMin.x) * parentSize.x + sizeDelta.x,
            (anchorMax.y - anchorMin.y) * parentSize.y + sizeDelta.y};
}

void RectTransform::Recompute() {
    // With no parent rectangle to measure against, the current size is kept and just the origin
    // follows the pivot: 200 wide with pivot 0.25 starts at x = -50.
    if (isRoot_ || !hasParentRect_) {
        Vector2 size{rect_.width, rect_.height};
        rect_ = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
        return;
    }
    Vector2 size = SizeInParent({parentRect_.width, parentRect_.height});
    rect_ = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

void RectTransform::WriteLocalPosition() {
    if (!hasParentRect_) return;
    Vector2 ref = AnchorReference();
    Vector3 local = Object().LocalPosition();
    Vector3 want{ref.x + anchoredPosition.x, ref.y + anchoredPosition.y, local.z};
    // Writing an unchanged position would still mark the subtree's poses dirty.
    if (want.x != local.x || want.y != local.y) Object().SetLocalPosition(want);
    // Read back rather than copied from want, so the exact comparisons in AnchoredPosition and
    // Layout test against what the object itself reports.
    writtenLocal_ = Object().LocalPosition();
    hasWritten_ = true;
}

// Returns the stored value unless the object was moved since the last write; then it becomes
// position minus reference, so local x 130 with a reference of 100 yields 30. Several setters call
// this purely to take in such a move.
Vector2 RectTransform::AnchoredPosition() {
    if (hasWritten_ && hasParentRect_) {
        Vector3 local = Object().LocalPosition();
        if (local.x != writtenLocal_.x || local.y != writtenLocal_.y) {
            Vector2 ref = AnchorReference();
            anchoredPosition = {local.x - ref.x, local.y - ref.y};
            writtenLocal_ = local;
        }
    }
    return anchoredPosition;
}

void RectTransform::Layout(const Rect& parentRect) {
    isRoot_ = false;
    if (hasWritten_ && hasParentRect_) {
        Vector3 local = Object().LocalPosition();
        if (local.x != writtenLocal_.x || local.y != writtenLocal_.y) {
            // Moved directly since the last layout: the object's position wins, in terms of the
            // parent's rectangle as it is now.
            parentRect_ = parentRect;
            // AnchorReference reads parentRect_, hence the early assignment; with the old
            // rectangle, WriteLocalPosition below could shift the object away from where it was
            // put.
            Vector2 ref = AnchorReference();
            anchoredPosition = {local.x - ref.x, local.y - ref.y};
        }
    }
    parentRect_ = parentRect;
    hasParentRect_ = true;
    Recompute();
    WriteLocalPosition();
}

// The caller imposes the size, and anchors play no part. Clearing hasParentRect_ stops
// WriteLocalPosition from touching the object, so a root's position is left alone.
void RectTransform::LayoutAsRoot(Vector2 size) {
    isRoot_ = true;
    hasParentRect_ = false;
    rect_ = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

void RectTransform::SetAnchorMin(Vector2 v) {
    // Takes in a direct move while the old anchors still define the reference; afterwards the same
    // position would translate into a different offset. The offset is then kept, so the element
    // moves with its new reference.
    AnchoredPosition();
    anchorMin = v;
    Recompute();
    WriteLocalPosition();
}
void RectTransform::SetAnchorMax(Vector2 v) {
    AnchoredPosition();
    anchorMax = v;
    Recompute();
    WriteLocalPosition();
}
void RectTransform::SetPivot(Vector2 v) {
    AnchoredPosition();
    pivot = v;
    Recompute();
    WriteLocalPosition();
}
void RectTransform::SetAnchoredPosition(Vector2 v) {
    anchoredPosition = v;
    WriteLocalPosition();
}
// Neither the reference point nor anchoredPosition depends on sizeDelta, so the rect resizes
// around its pivot and no position needs writing.
void RectTransform::SetSizeDelta(Vector2 v) {
    sizeDelta = v;
    Recompute();
}

Vector2 RectTransform::OffsetMin() const {
    return {anchoredPosition.x - sizeDelta.x * pivot.x, anchoredPosition.y - sizeDelta.y * pivot.y};
}
Vector2 RectTransform::OffsetMax() const {
    return {anchoredPosition.x + sizeDelta.x * (1 - pivot.x),
            anchoredPosition.y + sizeDelta.y * (1 - pivot.y)};
}
// Moves the lower corner while the upper one holds still. With sizeDelta 100, pivot 0.5 and
// position 0, OffsetMin is -50; setting -30 gives an offset of 20, sizeDelta 80 and position 10,
// and OffsetMax stays 50.
void RectTransform::SetOffsetMin(Vector2 v) {
    AnchoredPosition();
    Vector2 offset = v - OffsetMin();
    sizeDelta -= offset;
    anchoredPosition += Vector2{offset.x * (1 - pivot.x), offset.y * (1 - pivot.y)};
    Recompute();
    WriteLocalPosition();
}
// Mirror of SetOffsetMin: the lower corner holds still, so the pivot moves by its own fraction of
// the offset.
void RectTransform::SetOffsetMax(Vector2 v) {
    AnchoredPosition();
    Vector2 offset = v - OffsetMax();
    sizeDelta += offset;
    anchoredPosition += Vector2{offset.x * pivot.x, offset.y * pivot.y};
    Recompute();
    WriteLocalPosition();
}
void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    float span = axis == 0 ? (anchorMax.x - anchorMin.x) * parentRect_.width
                           : (anchorMax.y - anchorMin.y) * parentRect_.height;
    // LayoutAsRoot clears the flag but leaves an older parentRect_ in place, which must not count
    // here.
    if (!hasParentRect_) span = 0;
    if (axis == 0)
        sizeDelta.x = size - span;
    else
        sizeDelta.y = size - span;
    Recompute();
}

void RectTransform::GetWorldCorners(Vector3 corners[4]) const {
    const SceneObject& o = Object();
    const Rect& r = rect_;
    corners[0] = o.TransformPoint({r.x, r.y, 0});
    corners[1] = o.TransformPoint({r.x, r.y + r.height, 0});
    corners[2] = o.TransformPoint({r.x + r.width, r.y + r.height, 0});
    corners[3] = o.TransformPoint({r.x + r.width, r.y, 0});
}

Rect RectTransform::ScreenRect() const {
    Vector3 c[4];
    GetWorldCorners(c);
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i].x);
        x1 = std::max(x1, c[i].x);
        y0 = std::min(y0, c[i].y);
        y1 = std::max(y1, c[i].y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect RectTransform::CanvasRect() const {
    // The highest canvas above (or on) this object is the one whose units we want.
    const SceneObject* root = nullptr;
    for (const SceneObject* o = &Object(); o; o = o->Parent())
        if (o->GetComponent<Canvas>()) root = o;
    if (!root) return ScreenRect();
    const RectTransform* rootRect = root->GetComponent<RectTransform>();
    Rect base = rootRect ? rootRect->GetRect() : Rect{};
    Vector3 c[4];
    GetWorldCorners(c);
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (int i = 0; i < 4; ++i) {
        Vector3 p = root->InverseTransformPoint(c[i]);
        if (i == 0 || p.x < x0) x0 = p.x;
        if (i == 0 || p.x > x1) x1 = p.x;
        if (i == 0 || p.y < y0) y0 = p.y;
        if (i == 0 || p.y > y1) y1 = p.y;
    }
    // Canvas-local coordinates start at its pivot; subtracting base moves the origin to its
    // lower-left corner. If the canvas rect starts at x = -400, a corner at -100 becomes 300.
    return {x0 - base.x, y0 - base.y, x1 - x0, y1 - y0};
}

Vector2 RectTransform::ScreenToLocal(Vector2 screenPoint) const {
    float z = Object().Position().z;
    Vector3 p = Object().InverseTransformPoint({screenPoint.x, screenPoint.y, z});
    return {p.x, p.y};
}

// Tests in local space, so an element turned about z is hit by its real outline, not by the
// upright box of ScreenRect.
bool RectTransform::ContainsScreenPoint(Vector2 screenPoint) const {
    return rect_.Contains(ScreenToLocal(screenPoint));
}

RectTransform* RectTransform::ParentRect() const {
    SceneObject* p = Object().Parent();
    return p ? p->GetComponent<RectTransform>() : nullptr;
}

// ---- Canvas -----------------------------------------------------------------------------------

Canvas::Canvas() : UiBehaviour(detail::kCanvas) {}

float Canvas::ScaleFor(Vector2 screen) const {
    if (scaleMode == CanvasScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1.0f;
    // Written as !(x > 0) so that NaN is turned away along with zero and negatives.
    if (!(referenceResolution.x > 0) || !(referenceResolution.y > 0) || !(screen.x > 0) || !(screen.y > 0))
        return 1.0f;
    float logW = std::log2(screen.x / referenceResolution.x);
    float logH = std::log2(screen.y / referenceResolution.y);
    float m = Mathf::Clamp01(matchWidthOrHeight);
    // Blending logarithms lets a doubled width and a halved height cancel out at a match of 0.5. A
    // 1600 x 600 screen with an 800 x 600 reference gives logs 1 and 0, so 0.5 yields about 1.41
    // and 0 yields 2.
    return std::exp2(logW + (logH - logW) * m);
}

void Canvas::OnActivate() {
    UiSystem::Of(GetWorld()).RegisterCanvas(*this);
}

void Canvas::OnDeactivate() {
    if (UiSystem* system = GetWorld().FindSystem<UiSystem>()) system->UnregisterCanvas(*this);
}

CanvasGroup::CanvasGroup() : UiBehaviour(detail::kCanvasGroup) {}
RectMask::RectMask() : UiBehaviour(detail::kRectMask) {}

// ---- Graphics ---------------------------------------------------------------------------------

Color Graphic::DrawColor() const {
    Color c = color * tint_;
    c.a *= visibilityAlpha_;
    return c;
}

Image::Image() : Graphic(0) {}

RawImage::RawImage() : Graphic(detail::kRawImage) {}

bool PixelBuffer::SetPixels(int width, int height, std::vector<uint8_t> rgba) {
    // Signs are checked first because a negative int cast to size_t would become huge; the cast
    // also carries the whole product out of int range. On failure the old pixels and version stay.
    // 0 x 0 with an empty vector is accepted.
    if (width < 0 || height < 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return false;
    width_ = width;
    height_ = height;
    rgba_ = std::move(rgba);
    ++version_;
    return true;
}

Text::Text() : Graphic(detail::kText) {
    color = Color{0.196f, 0.196f, 0.196f, 1};
}

Vector2 Text::Measure(UiResources& resources, uint64_t resourcesVersion, float maxWidth) const {
    // One slot serves positive widths and the other zero or less, so alternating between the two
    // does not evict either result.
    MeasureCache& c = cache_[maxWidth > 0 ? 1 : 0];
    if (c.resources != resourcesVersion || c.size != fontSize || c.maxWidth != maxWidth || c.text != text ||
        c.font != font) {
        c.result = resources.MeasureText(text, font, fontSize, maxWidth);
        c.text = text;
        c.font = font;
        c.size = fontSize;
        c.maxWidth = maxWidth;
        c.resources = resourcesVersion;
    }
    return c.result;
}

// The value counts cells of a 3 x 3 grid row by row: 5 is column 2, row 1, hence {1, 0.5}. Layout
// groups use y as the share of spare space above the content. Values outside 0..8 are clamped.
Vector2 AnchorFractions(TextAnchor anchor) {
    int i = Mathf::Clamp(static_cast<int>(anchor), 0, 8);
    return {static_cast<float>(i % 3) * 0.5f, static_cast<float>(i / 3) * 0.5f};
}

// ---- Registrations ----------------------------------------------------------------------------

IRONPAW_REFLECT(UiBehaviour, "ironpaw.UiBehaviour");

// Field entries bind the raw members, while the two ops go through setters that also refresh the
// rect or the object's position.
IRONPAW_REFLECT(RectTransform, "ironpaw.RectTransform")
    .Base<UiBehaviour>()
    .Field("anchorMin", &RectTransform::anchorMin)
    .Field("anchorMax", &RectTransform::anchorMax)
    .Field("pivot", &RectTransform::pivot)
    .Field("anchoredPosition", &RectTransform::anchoredPosition)
    .Field("sizeDelta", &RectTransform::sizeDelta)
    .Op("SetAnchoredPosition", &RectTransform::SetAnchoredPosition)
    .Op("SetSizeDelta", &RectTransform::SetSizeDelta);

IRONPAW_REFLECT_ENUM(CanvasScaleMode, "ironpaw.CanvasScaleMode",
                     {{"ConstantPixelSize", CanvasScaleMode::ConstantPixelSize},
                      {"ScaleWithScreenSize", CanvasScaleMode::ScaleWithScreenSize}});

IRONPAW_REFLECT(Canvas, "ironpaw.Canvas")
    .Base<UiBehaviour>()
    .Field("sortingOrder", &Canvas::sortingOrder)
    .Field("scaleMode", &Canvas::scaleMode)
    .Field("scaleFactor", &Canvas::scaleFactor)
    .Field("referenceResolution", &Canvas::referenceResolution)
    .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);

IRONPAW_REFLECT(CanvasGroup, "ironpaw.CanvasGroup")
    .Base<UiBehaviour>()
    .Field("alpha", &CanvasGroup::alpha)
    .Field("interactable", &CanvasGroup::interactable)
    .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
    .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups)
    .Op("SetAlpha", &CanvasGroup::SetAlpha)
    .Op("SetInteractable", &CanvasGroup::SetInteractable)
    .Op("SetBlocksRaycasts", &CanvasGroup::SetBlocksRaycasts);

IRONPAW_REFLECT(RectMask, "ironpaw.RectMask").Base<UiBehaviour>();

IRONPAW_REFLECT(Graphic, "ironpaw.Graphic")
    .Base<UiBehaviour>()
    .Field("color", &Graphic::color)
    .Field("raycastTarget", &Graphic::raycastTarget)
    .Op("SetColor", &Graphic::SetColor);

IRONPAW_REFLECT_ENUM(FillMethod, "ironpaw.FillMethod",
                     {{"None", FillMethod::None},
                      {"Horizontal", FillMethod::Horizontal},
                      {"Vertical", FillMethod::Vertical},
                      {"Radial360", FillMethod::Radial360}});

IRONPAW_REFLECT(Image, "ironpaw.Image")
    .Base<Graphic>()
    .Field("sprite", &Image::sprite)
    .Field("fillMethod", &Image::fillMethod)
    .Field("fillAmount", &Image::fillAmount)
    .Field("fillOrigin", &Image::fillOrigin)
    .Field("fillClockwise", &Image::fillClockwise)
    .Field("preserveAspect", &Image::preserveAspect)
    .Op("SetSprite", &Image::SetSprite)
    .Op("SetFillAmount", &Image::SetFillAmount);

IRONPAW_REFLECT(RawImage, "ironpaw.RawImage")
    .Base<Graphic>()
    .Field("preserveAspect", &RawImage::preserveAspect);

// AnchorFractions does arithmetic on these values, so their numeric order, row by row from the
// upper left, has to be kept.
IRONPAW_REFLECT_ENUM(TextAnchor, "ironpaw.TextAnchor",
                     {{"UpperLeft", TextAnchor::UpperLeft},
                      {"UpperCenter", TextAnchor::UpperCenter},
                      {"UpperRight", TextAnchor::UpperRight},
                      {"MiddleLeft", TextAnchor::MiddleLeft},
                      {"MiddleCenter", TextAnchor::MiddleCenter},
                      {"MiddleRight", TextAnchor::MiddleRight},
                      {"LowerLeft", TextAnchor::LowerLeft},
                      {"LowerCenter", TextAnchor::LowerCenter},
                      {"LowerRight", TextAnchor::LowerRight}});
IRONPAW_REFLECT_ENUM(HorizontalWrapMode, "ironpaw.HorizontalWrapMode",
                     {{"Wrap", HorizontalWrapMode::Wrap}, {"Overflow", HorizontalWrapMode::Overflow}});
IRONPAW_REFLECT_ENUM(VerticalWrapMode, "ironpaw.VerticalWrapMode",
                     {{"Truncate", VerticalWrapMode::Truncate}, {"Overflow", VerticalWrapMode::Overflow}});

IRONPAW_REFLECT(Text, "ironpaw.Text")
    .Base<Graphic>()
    .Field("text", &Text::text)
    .Field("font", &Text::font)
    .Field("fontSize", &Text::fontSize)
    .Field("alignment", &Text::alignment)
    .Field("horizontalOverflow", &Text::horizontalOverflow)
    .Field("verticalOverflow", &Text::verticalOverflow)
    .Op("SetText", &Text::SetText);

}  // namespace ironpaw::ui
