/*
 * Turns pointer events into control state, and control state into tints, anchors and content
 * positions. Pointer handlers change a value through a setter that normalises it, stops if nothing
 * changed, updates the visuals through `OnPreLayout` and only then notifies listeners.
 * `OnPreLayout` can run at any time: it recomputes the visuals from the stored value, so a value
 * written straight into a field is corrected and shown too. Scroll rects work on positions
 * measured in the view's local space and exchange them with their scrollbars as fractions from 0
 * to 1.
 */
#include "ui/controls.h"

#include <algorithm>
#include <cmath>

#include "runtime/reflection.h"
#include "runtime/scene_object.h"

namespace ironpaw::ui {

// ---- Selectable -------------------------------------------------------------------------------

namespace {
/// Whether the canvas groups above `object` (itself included) let its controls be used.
bool GroupsAllowInteraction(const SceneObject& object) {
    // Walks from the object to the root, so the nearest group decides first. A group that forbids
    // interaction ends the walk even if it also ignores its parents, because `interactable` is
    // tested before `ignoreParentGroups`.
    for (const SceneObject* o = &object; o; o = o->Parent()) {
        for (size_t i = 0; i < o->ComponentCount(); ++i) {
            auto* group = dynamic_cast<const CanvasGroup*>(&o->ComponentAt(i));
            // A disabled or dying group counts as absent: it neither blocks the control nor
            // shields it from groups further up.
            if (!group || !group->Enabled() || group->IsDestroying()) continue;
            if (!group->interactable) return false;
            if (group->ignoreParentGroups) return true;
        }
    }
    return true;
}
}  // namespace

// Walks the hierarchy on every call, so handlers see group changes at once. `CurrentState` uses
// the answer last stored by `ApplyTransition` instead.
bool Selectable::IsInteractable() const {
    return interactable && GroupsAllowInteraction(Object());
}

// The order of the tests is the priority. A press dragged off the control shows Normal, since the
// pointer is no longer inside, and shows Pressed again if it comes back while still down.
SelectionState Selectable::CurrentState() const {
    if (!interactable || !groupsAllow_) return SelectionState::Disabled;
    if (pointerDown_ && pointerInside_ > 0) return SelectionState::Pressed;
    if (pointerInside_ > 0) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::ApplyTransition(bool groupsAllowInteraction) {
    // Stored before the target check, so that `CurrentState` is right for a control without a
    // graphic as well.
    groupsAllow_ = groupsAllowInteraction;
    Graphic* target = targetGraphic.Get();
    if (!target) return;
    Color tint;
    switch (CurrentState()) {
        case SelectionState::Normal:
            tint = colors.normalColor;
            break;
        case SelectionState::Highlighted:
            tint = colors.highlightedColor;
            break;
        case SelectionState::Pressed:
            tint = colors.pressedColor;
            break;
        case SelectionState::Disabled:
            tint = colors.disabledColor;
            break;
    }
    target->SetTint(tint * colors.colorMultiplier);
}

void Selectable::OnPointerEnter(PointerEventData&) {
    // A count and not a flag: with two pointers over the control, one leaving must not end the
    // highlight.
    ++pointerInside_;
}
void Selectable::OnPointerExit(PointerEventData&) {
    // Held at 0 or above. An exit that arrives after `OnDeactivate` has reset the count would
    // otherwise make it -1, and the next enter would not highlight.
    pointerInside_ = std::max(0, pointerInside_ - 1);
}
void Selectable::OnPointerDown(PointerEventData&) {
    pointerDown_ = true;
}
void Selectable::OnPointerUp(PointerEventData&) {
    pointerDown_ = false;
}
void Selectable::OnCreate() {
    // An authored target is kept; only an empty one falls back to the graphic on the same object,
    // which may be none.
    if (!targetGraphic) targetGraphic = Ref<Graphic>(Object().GetComponent<Graphic>());
}

// Forgets the pointers, so a control switched off in the middle of a press does not come back
// highlighted or pressed.
void Selectable::OnDeactivate() {
    pointerInside_ = 0;
    pointerDown_ = false;
}

// ---- Button -----------------------------------------------------------------------------------

Button::Button() = default;

void Button::Press() {
    // Checked here and not in the click handler, so a press made from code or through the
    // registered `Press` operation obeys the same conditions as a click.
    if (IsActiveAndEnabled() && IsInteractable()) onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData&) {
    Press();
}

// ---- Toggle -----------------------------------------------------------------------------------

Toggle::Toggle() : Selectable(detail::kPreLayout) {}

void Toggle::SetIsOn(bool v) {
    // Ends a chain of listeners that set the same value on each other, because the second call
    // changes nothing.
    if (v == isOn) return;
    isOn = v;
    // The graphic is updated before listeners run, so they find the toggle already in its new
    // state.
    OnPreLayout();
    onValueChanged.Invoke(isOn);
}

void Toggle::SetIsOnWithoutNotify(bool v) {
    isOn = v;
    OnPreLayout();
}

void Toggle::OnPointerClick(PointerEventData&) {
    // Only clicks respect the interactable state; `SetIsOn` called from code works on a disabled
    // toggle too.
    if (IsInteractable()) SetIsOn(!isOn);
}

void Toggle::OnActivate() {
    OnPreLayout();
}

void Toggle::OnPreLayout() {
    // Hides the mark through its alpha and leaves its object active. Running this again is
    // harmless, as it depends on `isOn` alone.
    if (Graphic* g = graphic.Get()) g->SetVisibilityAlpha(isOn ? 1.0f : 0.0f);
}

// ---- Slider -----------------------------------------------------------------------------------

namespace {
// Returns 0 for x and 1 for y, the numbering `Component2` and `SetComponent` use.
int SliderAxis(SliderDirection d) {
    return d == SliderDirection::LeftToRight || d == SliderDirection::RightToLeft ? 0 : 1;
}
bool SliderReversed(SliderDirection d) {
    return d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom;
}
float Component2(Vector2 v, int axis) {
    return axis == 0 ? v.x : v.y;
}
void SetComponent(Vector2& v, int axis, float value) {
    (axis == 0 ? v.x : v.y) = value;
}
}  // namespace

Slider::Slider() : Selectable(detail::kPreLayout) {}

float Slider::ClampValue(float v) const {
    // The limits may be given in either order: a minimum of 10 and a maximum of 0 still clamp to
    // 0..10.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    // NaN compares unequal to everything, itself included, so if it were stored, the "no change"
    // test in `Set` would never hold again.
    if (!std::isfinite(v)) v = lo;
    v = Mathf::Clamp(v, lo, hi);
    if (wholeNumbers) v = Mathf::RoundHalfEven(v);
    return v;
}

void Slider::Set(float v, bool notify) {
    // Clamped before the comparison, so pushing past an end is no change: at value 10 with a
    // maximum of 10, setting 12 sends no event.
    v = ClampValue(v);
    if (v == value) return;
    value = v;
    OnPreLayout();
    if (notify) onValueChanged.Invoke(value);
}

void Slider::SetValue(float v) {
    Set(v, true);
}
void Slider::SetValueWithoutNotify(float v) {
    Set(v, false);
}

float Slider::NormalizedValue() const {
    // An empty range has no meaningful fraction; 0 avoids dividing by zero.
    if (minValue == maxValue) return 0;
    return Mathf::InverseLerp(minValue, maxValue, value);
}

void Slider::SetNormalizedValue(float n) {
    // With a range of 10 to 20, 0.25 gives 12.5. With `wholeNumbers` on, `ClampValue` then makes
    // it 12, since halves round to the even number.
    SetValue(Mathf::LerpUnclamped(minValue, maxValue, Mathf::Clamp01(n)));
}

void Slider::OnPreLayout() {
    // Repairs a value left out of range by a direct write or by changed limits. No event is sent,
    // and it must come before `NormalizedValue` is read below.
    float clamped = ClampValue(value);
    if (clamped != value) value = clamped;
    const int axis = SliderAxis(direction);
    const bool reversed = SliderReversed(direction);
    const float n = NormalizedValue();
    if (RectTransform* fill = fillRect.Get()) {
        Vector2 lo{0, 0}, hi{1, 1};
        // The fill grows from its starting end, so only the far edge moves. At 0.25 it spans 0 to
        // 0.25 of its parent, or 0.75 to 1 when reversed.
        if (reversed)
            SetComponent(lo, axis, 1 - n);
        else
            SetComponent(hi, axis, n);
        fill->anchorMin = lo;
        fill->anchorMax = hi;
    }
    if (RectTransform* handle = handleRect.Get()) {
        Vector2 lo{0, 0}, hi{1, 1};
        // Both anchors get the same position along the axis, so the handle follows a point and is
        // not stretched; across the axis it still spans the whole parent.
        SetComponent(lo, axis, reversed ? 1 - n : n);
        SetComponent(hi, axis, reversed ? 1 - n : n);
        handle->anchorMin = lo;
        handle->anchorMax = hi;
    }
}

void Slider::UpdateFromPointer(Vector2 screen) {
    RectTransform* area = nullptr;
    // The anchors set in `OnPreLayout` are fractions of the parent's rectangle, so the pointer has
    // to be measured against that same parent: the handle's if there is one, else the fill's, else
    // the slider's own rectangle.
    if (RectTransform* h = handleRect.Get()) area = h->ParentRect();
    if (!area)
        if (RectTransform* f = fillRect.Get()) area = f->ParentRect();
    if (!area) area = Object().GetComponent<RectTransform>();
    if (!area) return;
    const int axis = SliderAxis(direction);
    Rect r = area->GetRect();
    float size = axis == 0 ? r.width : r.height;
    // Written as a negated test so that NaN is refused along with zero and negative sizes.
    if (!(size > 0)) return;
    Vector2 local = area->ScreenToLocal(screen) - handleOffset_;
    // In an area from x = -100 with width 200, a pointer at local x = 50 gives (50 + 100) / 200 =
    // 0.75, which a right-to-left slider turns into 0.25.
    float n = (Component2(local, axis) - (axis == 0 ? r.x : r.y)) / size;
    n = Mathf::Clamp01(n);
    if (SliderReversed(direction)) n = 1 - n;
    SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
    // Called before the interactable check, so the pressed flag follows the pointer even on a
    // disabled control.
    Selectable::OnPointerDown(eventData);
    if (!IsInteractable()) return;
    // Cleared on each usable press: the offset of an earlier grab would otherwise shift a press
    // beside the handle.
    handleOffset_ = {};
    RectTransform* handle = handleRect.Get();
    if (handle && handle->ContainsScreenPoint(eventData.position)) {
        // Grabbing the handle keeps it under the finger instead of jumping to its centre.
        Vector2 local = handle->ScreenToLocal(eventData.position);
        Rect hr = handle->GetRect();
        handleOffset_ = local - hr.Center();
        return;
    }
    UpdateFromPointer(eventData.position);
}

void Slider::OnInitializePotentialDrag(PointerEventData& eventData) {
    // Runs after `OnPointerDown`, before any move. With the threshold left on, the handle would
    // lag behind the finger and then jump.
    eventData.useDragThreshold = false;
}

void Slider::OnDrag(PointerEventData& eventData) {
    if (IsInteractable()) UpdateFromPointer(eventData.position);
}

// ---- Scrollbar --------------------------------------------------------------------------------

namespace {
int ScrollbarAxis(ScrollbarDirection d) {
    return d == ScrollbarDirection::LeftToRight || d == ScrollbarDirection::RightToLeft ? 0 : 1;
}
bool ScrollbarReversed(ScrollbarDirection d) {
    return d == ScrollbarDirection::RightToLeft || d == ScrollbarDirection::TopToBottom;
}
// Infinity becomes 0 as well, not 1: only finite input is clamped.
float Clamp01OrZero(float v) {
    return std::isfinite(v) ? Mathf::Clamp01(v) : 0.0f;
}
}  // namespace

Scrollbar::Scrollbar() : Selectable(detail::kPreLayout) {}

float Scrollbar::Snap(float v) const {
    v = Clamp01OrZero(v);
    // Steps include both ends, so 5 steps lie 0.25 apart and 0.3 becomes round(1.2) / 4 = 0.25.
    // Below 2 steps the value stays continuous, which also avoids dividing by zero for a single
    // step.
    if (numberOfSteps >= 2) {
        const float steps = static_cast<float>(numberOfSteps - 1);
        v = std::round(v * steps) / steps;
    }
    return v;
}

void Scrollbar::Set(float v, bool notify) {
    // Snapped before the comparison, so a drag within one step sends no events until the next step
    // is reached.
    v = Snap(v);
    if (v == value) return;
    value = v;
    OnPreLayout();
    if (notify) onValueChanged.Invoke(value);
}

void Scrollbar::SetValue(float v) {
    Set(v, true);
}
void Scrollbar::SetValueWithoutNotify(float v) {
    Set(v, false);
}
void Scrollbar::SetSize(float s) {
    s = Clamp01OrZero(s);
    if (s == size) return;
    size = s;
    OnPreLayout();
}

float Scrollbar::StepSize() const {
    // Continuous bars have no step of their own, so they move by a tenth of the range.
    return numberOfSteps >= 2 ? 1.0f / static_cast<float>(numberOfSteps - 1) : 0.1f;
}

RectTransform* Scrollbar::Track() const {
    if (RectTransform* h = handleRect.Get()) return h->ParentRect();
    return nullptr;
}

void Scrollbar::OnPreLayout() {
    // Corrects a directly written value without sending an event; `size` is brought into 0..1
    // before the handle is placed from both.
    const float snapped = Snap(value);
    if (snapped != value) value = snapped;
    size = Clamp01OrZero(size);
    RectTransform* handle = handleRect.Get();
    if (!handle) return;
    // The handle covers [start, start + size] of the track, the start moving over the room left.
    const int axis = ScrollbarAxis(direction);
    // With value 0.25 and size 0.2 the start is 0.25 * 0.8 = 0.2, so the handle covers 0.2 to 0.4.
    // Reversed, the start becomes 1 - 0.2 - 0.2 = 0.6 and it covers 0.6 to 0.8.
    float start = value * (1 - size);
    if (ScrollbarReversed(direction)) start = 1 - size - start;
    Vector2 lo{0, 0}, hi{1, 1};
    SetComponent(lo, axis, start);
    SetComponent(hi, axis, start + size);
    handle->anchorMin = lo;
    handle->anchorMax = hi;
}

// The inverse of the placement in `OnPreLayout`. The result is not clamped and may lie outside
// 0..1; `SetValue` brings it back through `Snap`.
float Scrollbar::ValueAt(Vector2 screen, float grabOffset) const {
    RectTransform* track = Track();
    if (!track) return value;
    const int axis = ScrollbarAxis(direction);
    const Rect r = track->GetRect();
    const float length = axis == 0 ? r.width : r.height;
    const float room = length * (1 - size);
    // A handle that fills the track has nowhere to go, so the value stays as it is and the
    // division below is avoided.
    if (!(room > 0)) return value;
    // Where the handle's centre would be, as a distance from the track's start.
    const float along = Component2(track->ScreenToLocal(screen), axis) - (axis == 0 ? r.x : r.y) - grabOffset;
    // On a track 200 long with size 0.2, the room is 160. A centre 100 from the start gives (100 -
    // 20) / 160 = 0.5.
    float v = (along - length * size * 0.5f) / room;
    if (ScrollbarReversed(direction)) v = 1 - v;
    return v;
}

void Scrollbar::OnPointerDown(PointerEventData& eventData) {
    Selectable::OnPointerDown(eventData);
    // Reset before the early returns, so a drag after a press that did not take the handle moves
    // nothing.
    draggingHandle_ = false;
    if (!IsInteractable()) return;
    RectTransform* handle = handleRect.Get();
    RectTransform* track = Track();
    if (!handle || !track) return;
    const int axis = ScrollbarAxis(direction);
    if (handle->ContainsScreenPoint(eventData.position)) {
        // Grabbing the handle keeps the grab point under the finger.
        const Rect hr = handle->GetRect();
        const Vector2 centre = hr.Center();
        // The handle's centre is in the handle's own space; going through world space brings it
        // into the track's, where `ValueAt` measures the pointer.
        const Vector3 inTrack =
            track->Object().InverseTransformPoint(handle->Object().TransformPoint({centre.x, centre.y, 0}));
        grabOffset_ =
            Component2(track->ScreenToLocal(eventData.position), axis) - (axis == 0 ? inTrack.x : inTrack.y);
        draggingHandle_ = true;
        return;
    }
    // Beside the handle: one page toward the press.
    const float toward = ValueAt(eventData.position, 0);
    // A page is the visible share, but at least one step: with 3 steps and size 0.1, moving by 0.1
    // would snap straight back to the old value.
    const float page = std::max(size, numberOfSteps >= 2 ? StepSize() : 0.0f);
    // Never goes past the pressed point. From 0.2 with a page of 0.3, a press at 0.9 moves to 0.5,
    // while one at 0.35 stops at 0.35.
    SetValue(toward > value ? std::min(toward, value + page) : std::max(toward, value - page));
}

void Scrollbar::OnInitializePotentialDrag(PointerEventData& eventData) {
    eventData.useDragThreshold = false;
}

// Nothing to prepare: `OnPointerDown` has already recorded whether and where the handle was
// grabbed.
void Scrollbar::OnBeginDrag(PointerEventData&) {}

void Scrollbar::OnDrag(PointerEventData& eventData) {
    if (draggingHandle_ && IsInteractable()) SetValue(ValueAt(eventData.position, grabOffset_));
}

// ---- ScrollBarIncrementer ---------------------------------------------------------------------

void ScrollBarIncrementer::Move(float sign) {
    Scrollbar* bar = scrollbar.Get();
    if (!bar || !bar->IsInteractable()) return;
    // A step of 0 or less means the bar's own step. Running past an end is clamped by `SetValue`,
    // which then sends no event once the bar is there.
    const float by = step > 0 ? step : bar->StepSize();
    bar->SetValue(bar->Value() + sign * by);
}

void ScrollBarIncrementer::Increment() {
    Move(1);
}
void ScrollBarIncrementer::Decrement() {
    Move(-1);
}

// ---- ScrollRect -------------------------------------------------------------------------------

ScrollRect::ScrollRect() : UiBehaviour(detail::kPreLayout) {}

RectTransform* ScrollRect::View() const {
    if (RectTransform* v = viewport.Get()) return v;
    return Object().GetComponent<RectTransform>();
}

// Gives both rectangles in the view's local space so they can be compared directly. Returns false,
// leaving the outputs untouched, while either one is missing or has not been laid out.
bool ScrollRect::Bounds(Rect& contentInView, Rect& view) const {
    RectTransform* c = content.Get();
    RectTransform* v = View();
    if (!c || !v || !c->HasLayout() || !v->HasLayout()) return false;
    Vector3 corners[4];
    c->GetWorldCorners(corners);
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // Takes the box around all four corners, because a rotated or mirrored content has no fixed
    // corner that is always the lowest or leftmost.
    for (int i = 0; i < 4; ++i) {
        Vector3 p = v->Object().InverseTransformPoint(corners[i]);
        if (i == 0 || p.x < x0) x0 = p.x;
        if (i == 0 || p.x > x1) x1 = p.x;
        if (i == 0 || p.y < y0) y0 = p.y;
        if (i == 0 || p.y > y1) y1 = p.y;
    }
    contentInView = {x0, y0, x1 - x0, y1 - y0};
    view = v->GetRect();
    return true;
}

namespace {
/// Shift along one axis that keeps content [c0, c0 + cs] covering view [v0, v0 + vs]; content
/// smaller than the view sits where its pivot puts it.
float ClampShift(float c0, float cs, float v0, float vs, float pivot) {
    // For a view of 0 to 100, content 40 wide with pivot 0.5 goes to 30. Content 300 wide at 20
    // shifts by -20 to close the gap on the left; at -250 it ends at 50 and shifts by +50.
    if (cs <= vs) return v0 + (vs - cs) * pivot - c0;
    if (c0 > v0) return v0 - c0;
    if (c0 + cs < v0 + vs) return (v0 + vs) - (c0 + cs);
    return 0;
}
}  // namespace

void ScrollRect::Clamp() {
    Rect c, v;
    if (!Bounds(c, v)) return;
    RectTransform* rect = content.Get();
    Vector2 shift;
    // An axis that does not scroll is left where it was authored, even if it does not cover the
    // view.
    if (horizontal) shift.x = ClampShift(c.x, c.width, v.x, v.width, rect->pivot.x);
    if (vertical) shift.y = ClampShift(c.y, c.height, v.y, v.height, rect->pivot.y);
    if (shift.x != 0 || shift.y != 0) rect->SetAnchoredPosition(rect->AnchoredPosition() + shift);
}

Vector2 ScrollRect::NormalizedPosition() const {
    Rect c, v;
    if (!Bounds(c, v)) return {};
    Vector2 n;
    // Content 300 wide starting at -50 in a view 100 wide at 0 gives 50 / 200 = 0.25. An axis
    // whose content fits has nothing to scroll and reports 0.
    if (c.width > v.width) n.x = Mathf::Clamp01((v.x - c.x) / (c.width - v.width));
    if (c.height > v.height) n.y = Mathf::Clamp01((v.y - c.y) / (c.height - v.height));
    return n;
}

void ScrollRect::SetNormalizedPosition(Vector2 position) {
    Rect c, v;
    if (!Bounds(c, v)) return;
    RectTransform* rect = content.Get();
    Vector2 shift;
    // Finds where the content's edge must be and subtracts where it is. In a view 100 wide at 0,
    // content 300 wide at position 1 starts at -200, so its right edge meets the view's.
    if (c.width > v.width) shift.x = (v.x - Mathf::Clamp01(position.x) * (c.width - v.width)) - c.x;
    if (c.height > v.height) shift.y = (v.y - Mathf::Clamp01(position.y) * (c.height - v.height)) - c.y;
    rect->SetAnchoredPosition(rect->AnchoredPosition() + shift);
}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
    RectTransform* c = content.Get();
    RectTransform* v = View();
    if (!c || !v) return;
    dragging_ = true;
    // From the press, so the movement spent crossing the drag threshold is not lost.
    pointerStart_ = v->ScreenToLocal(eventData.pressPosition);
    contentStart_ = c->AnchoredPosition();
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
    RectTransform* c = content.Get();
    RectTransform* v = View();
    if (!dragging_ || !c || !v) return;
    // Measured from the start of the drag in the view's space, which stays still while the content
    // moves. Nothing accumulates: a finger that went 30 past the end must come back 30 before the
    // content moves again.
    Vector2 delta = v->ScreenToLocal(eventData.position) - pointerStart_;
    if (!horizontal) delta.x = 0;
    if (!vertical) delta.y = 0;
    c->SetAnchoredPosition(contentStart_ + delta);
    Clamp();
}

void ScrollRect::OnEndDrag(PointerEventData&) {
    dragging_ = false;
}

void ScrollRect::SyncScrollbars() {
    Scrollbar* bars[2] = {horizontalScrollbar.Get(), verticalScrollbar.Get()};
    if (!bars[0] && !bars[1]) return;
    Rect c, v;
    if (!Bounds(c, v)) return;
    Vector2 position = NormalizedPosition();
    bool moved = false;
    const float contentSize[2] = {c.width, c.height};
    const float viewSize[2] = {v.width, v.height};
    for (int axis = 0; axis < 2; ++axis) {
        Scrollbar* bar = bars[axis];
        if (!bar) continue;
        float& shown = axis == 0 ? shownOnBars_.x : shownOnBars_.y;
        float& at = axis == 0 ? position.x : position.y;
        // A bar differing from what was last written to it was moved from outside, so it leads. A
        // negative `shown` counts as nothing written yet, and during a content drag the content
        // leads.
        if (shown >= 0 && bar->value != shown && !dragging_) {
            // The player moved the bar since the last layout: the content follows it.
            at = bar->value;
            moved = true;
        } else {
            bar->SetValueWithoutNotify(at);
        }
        bar->SetSize(contentSize[axis] > viewSize[axis] ? viewSize[axis] / contentSize[axis] : 1.0f);
        // Reads the bar back after snapping. With 3 steps a position of 0.4 is stored as 0.5;
        // remembering 0.4 would look like a move of the bar and drag the content along.
        shown = bar->value;
    }
    // Applied once for both axes; an axis whose bar did not move still holds its current position
    // and so stays put.
    if (moved) SetNormalizedPosition(position);
}

void ScrollRect::OnPreLayout() {
    // Outside a drag this catches content or view sizes that have changed. It comes before the
    // bars are synced so that they show the corrected position; during a drag `OnDrag` clamps by
    // itself.
    if (!dragging_) Clamp();
    SyncScrollbars();
}

// ---- Registrations ----------------------------------------------------------------------------

IRONPAW_REFLECT(ColorBlock, "ironpaw.ColorBlock")
    .Field("normalColor", &ColorBlock::normalColor)
    .Field("highlightedColor", &ColorBlock::highlightedColor)
    .Field("pressedColor", &ColorBlock::pressedColor)
    .Field("disabledColor", &ColorBlock::disabledColor)
    .Field("colorMultiplier", &ColorBlock::colorMultiplier);

// The strings are the names authored files use, so renaming one breaks existing files even when
// the C++ member keeps its name.
IRONPAW_REFLECT(Selectable, "ironpaw.Selectable")
    .Base<UiBehaviour>()
    .Field("interactable", &Selectable::interactable)
    .Field("targetGraphic", &Selectable::targetGraphic)
    .Field("colors", &Selectable::colors)
    .Op("SetInteractable", &Selectable::SetInteractable);

IRONPAW_REFLECT(Button, "ironpaw.Button")
    .Base<Selectable>()
    .Field("onClick", &Button::onClick)
    .Op("Press", &Button::Press);

IRONPAW_REFLECT(Toggle, "ironpaw.Toggle")
    .Base<Selectable>()
    .Field("isOn", &Toggle::isOn)
    .Field("graphic", &Toggle::graphic)
    .Field("onValueChanged", &Toggle::onValueChanged)
    .Op("SetIsOn", &Toggle::SetIsOn)
    .Op("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify);

IRONPAW_REFLECT_ENUM(SliderDirection, "ironpaw.SliderDirection",
                     {{"LeftToRight", SliderDirection::LeftToRight},
                      {"RightToLeft", SliderDirection::RightToLeft},
                      {"BottomToTop", SliderDirection::BottomToTop},
                      {"TopToBottom", SliderDirection::TopToBottom}});

// Limits and value are plain fields here, so any combination can be authored; `OnPreLayout` brings
// the value into range without an event.
IRONPAW_REFLECT(Slider, "ironpaw.Slider")
    .Base<Selectable>()
    .Field("fillRect", &Slider::fillRect)
    .Field("handleRect", &Slider::handleRect)
    .Field("direction", &Slider::direction)
    .Field("minValue", &Slider::minValue)
    .Field("maxValue", &Slider::maxValue)
    .Field("wholeNumbers", &Slider::wholeNumbers)
    .Field("value", &Slider::value)
    .Field("onValueChanged", &Slider::onValueChanged)
    .Op("SetValue", &Slider::SetValue)
    .Op("SetValueWithoutNotify", &Slider::SetValueWithoutNotify)
    .Op("SetNormalizedValue", &Slider::SetNormalizedValue);

IRONPAW_REFLECT_ENUM(ScrollbarDirection, "ironpaw.ScrollbarDirection",
                     {{"LeftToRight", ScrollbarDirection::LeftToRight},
                      {"RightToLeft", ScrollbarDirection::RightToLeft},
                      {"BottomToTop", ScrollbarDirection::BottomToTop},
                      {"TopToBottom", ScrollbarDirection::TopToBottom}});

IRONPAW_REFLECT(Scrollbar, "ironpaw.Scrollbar")
    .Base<Selectable>()
    .Field("handleRect", &Scrollbar::handleRect)
    .Field("direction", &Scrollbar::direction)
    .Field("value", &Scrollbar::value)
    .Field("size", &Scrollbar::size)
    .Field("numberOfSteps", &Scrollbar::numberOfSteps)
    .Field("onValueChanged", &Scrollbar::onValueChanged)
    .Op("SetValue", &Scrollbar::SetValue)
    .Op("SetValueWithoutNotify", &Scrollbar::SetValueWithoutNotify)
    .Op("SetSize", &Scrollbar::SetSize);

IRONPAW_REFLECT(ScrollBarIncrementer, "ironpaw.ScrollBarIncrementer")
    .Field("scrollbar", &ScrollBarIncrementer::scrollbar)
    .Field("step", &ScrollBarIncrementer::step)
    .Op("Increment", &ScrollBarIncrementer::Increment)
    .Op("Decrement", &ScrollBarIncrementer::Decrement);

// Drag state and the last values shown on the bars are not registered, as they only have meaning
// while running.
IRONPAW_REFLECT(ScrollRect, "ironpaw.ScrollRect")
    .Base<UiBehaviour>()
    .Field("content", &ScrollRect::content)
    .Field("viewport", &ScrollRect::viewport)
    .Field("horizontal", &ScrollRect::horizontal)
    .Field("vertical", &ScrollRect::vertical)
    .Field("horizontalScrollbar", &ScrollRect::horizontalScrollbar)
    .Field("verticalScrollbar", &ScrollRect::verticalScrollbar);

}  // namespace ironpaw::ui
