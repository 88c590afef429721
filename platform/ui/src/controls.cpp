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
    for (const SceneObject* o = &object; o; o = o->Parent()) {
        for (size_t i = 0; i < o->ComponentCount(); ++i) {
            auto* group = dynamic_cast<const CanvasGroup*>(&o->ComponentAt(i));
            if (!group || !group->Enabled() || group->IsDestroying()) continue;
            if (!group->interactable) return false;
            if (group->ignoreParentGroups) return true;
        }
    }
    return true;
}
}  // namespace

bool Selectable::IsInteractable() const {
    return interactable && GroupsAllowInteraction(Object());
}

SelectionState Selectable::CurrentState() const {
    if (!interactable || !groupsAllow_) return SelectionState::Disabled;
    if (pointerDown_ && pointerInside_ > 0) return SelectionState::Pressed;
    if (pointerInside_ > 0) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::ApplyTransition(bool groupsAllowInteraction) {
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
    ++pointerInside_;
}
void Selectable::OnPointerExit(PointerEventData&) {
    pointerInside_ = std::max(0, pointerInside_ - 1);
}
void Selectable::OnPointerDown(PointerEventData&) {
    pointerDown_ = true;
}
void Selectable::OnPointerUp(PointerEventData&) {
    pointerDown_ = false;
}
void Selectable::OnCreate() {
    if (!targetGraphic) targetGraphic = Ref<Graphic>(Object().GetComponent<Graphic>());
}

void Selectable::OnDeactivate() {
    pointerInside_ = 0;
    pointerDown_ = false;
}

// ---- Button -----------------------------------------------------------------------------------

Button::Button() = default;

void Button::Press() {
    if (IsActiveAndEnabled() && IsInteractable()) onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData&) {
    Press();
}

// ---- Toggle -----------------------------------------------------------------------------------

Toggle::Toggle() : Selectable(detail::kPreLayout) {}

void Toggle::SetIsOn(bool v) {
    if (v == isOn) return;
    isOn = v;
    OnPreLayout();
    onValueChanged.Invoke(isOn);
}

void Toggle::SetIsOnWithoutNotify(bool v) {
    isOn = v;
    OnPreLayout();
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) SetIsOn(!isOn);
}

void Toggle::OnActivate() {
    OnPreLayout();
}

void Toggle::OnPreLayout() {
    if (Graphic* g = graphic.Get()) g->SetVisibilityAlpha(isOn ? 1.0f : 0.0f);
}

// ---- Slider -----------------------------------------------------------------------------------

namespace {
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
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    if (!std::isfinite(v)) v = lo;
    v = Mathf::Clamp(v, lo, hi);
    if (wholeNumbers) v = Mathf::RoundHalfEven(v);
    return v;
}

void Slider::Set(float v, bool notify) {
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
    if (minValue == maxValue) return 0;
    return Mathf::InverseLerp(minValue, maxValue, value);
}

void Slider::SetNormalizedValue(float n) {
    SetValue(Mathf::LerpUnclamped(minValue, maxValue, Mathf::Clamp01(n)));
}

void Slider::OnPreLayout() {
    float clamped = ClampValue(value);
    if (clamped != value) value = clamped;
    const int axis = SliderAxis(direction);
    const bool reversed = SliderReversed(direction);
    const float n = NormalizedValue();
    if (RectTransform* fill = fillRect.Get()) {
        Vector2 lo{0, 0}, hi{1, 1};
        if (reversed)
            SetComponent(lo, axis, 1 - n);
        else
            SetComponent(hi, axis, n);
        fill->anchorMin = lo;
        fill->anchorMax = hi;
    }
    if (RectTransform* handle = handleRect.Get()) {
        Vector2 lo{0, 0}, hi{1, 1};
        SetComponent(lo, axis, reversed ? 1 - n : n);
        SetComponent(hi, axis, reversed ? 1 - n : n);
        handle->anchorMin = lo;
        handle->anchorMax = hi;
    }
}

void Slider::UpdateFromPointer(Vector2 screen) {
    RectTransform* area = nullptr;
    if (RectTransform* h = handleRect.Get()) area = h->ParentRect();
    if (!area)
        if (RectTransform* f = fillRect.Get()) area = f->ParentRect();
    if (!area) area = Object().GetComponent<RectTransform>();
    if (!area) return;
    const int axis = SliderAxis(direction);
    Rect r = area->GetRect();
    float size = axis == 0 ? r.width : r.height;
    if (!(size > 0)) return;
    Vector2 local = area->ScreenToLocal(screen) - handleOffset_;
    float n = (Component2(local, axis) - (axis == 0 ? r.x : r.y)) / size;
    n = Mathf::Clamp01(n);
    if (SliderReversed(direction)) n = 1 - n;
    SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
    Selectable::OnPointerDown(eventData);
    if (!IsInteractable()) return;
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
    eventData.useDragThreshold = false;
}

void Slider::OnDrag(PointerEventData& eventData) {
    if (IsInteractable()) UpdateFromPointer(eventData.position);
}

// ---- ScrollRect -------------------------------------------------------------------------------

ScrollRect::ScrollRect() : UiBehaviour(detail::kPreLayout) {}

RectTransform* ScrollRect::View() const {
    if (RectTransform* v = viewport.Get()) return v;
    return Object().GetComponent<RectTransform>();
}

bool ScrollRect::Bounds(Rect& contentInView, Rect& view) const {
    RectTransform* c = content.Get();
    RectTransform* v = View();
    if (!c || !v || !c->HasLayout() || !v->HasLayout()) return false;
    Vector3 corners[4];
    c->GetWorldCorners(corners);
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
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
    if (horizontal) shift.x = ClampShift(c.x, c.width, v.x, v.width, rect->pivot.x);
    if (vertical) shift.y = ClampShift(c.y, c.height, v.y, v.height, rect->pivot.y);
    if (shift.x != 0 || shift.y != 0) rect->SetAnchoredPosition(rect->AnchoredPosition() + shift);
}

Vector2 ScrollRect::NormalizedPosition() const {
    Rect c, v;
    if (!Bounds(c, v)) return {};
    Vector2 n;
    if (c.width > v.width) n.x = Mathf::Clamp01((v.x - c.x) / (c.width - v.width));
    if (c.height > v.height) n.y = Mathf::Clamp01((v.y - c.y) / (c.height - v.height));
    return n;
}

void ScrollRect::SetNormalizedPosition(Vector2 position) {
    Rect c, v;
    if (!Bounds(c, v)) return;
    RectTransform* rect = content.Get();
    Vector2 shift;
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
    Vector2 delta = v->ScreenToLocal(eventData.position) - pointerStart_;
    if (!horizontal) delta.x = 0;
    if (!vertical) delta.y = 0;
    c->SetAnchoredPosition(contentStart_ + delta);
    Clamp();
}

void ScrollRect::OnEndDrag(PointerEventData&) {
    dragging_ = false;
}

void ScrollRect::OnPreLayout() {
    if (!dragging_) Clamp();
}

// ---- Registrations ----------------------------------------------------------------------------

IRONPAW_REFLECT(ColorBlock, "ironpaw.ColorBlock")
    .Field("normalColor", &ColorBlock::normalColor)
    .Field("highlightedColor", &ColorBlock::highlightedColor)
    .Field("pressedColor", &ColorBlock::pressedColor)
    .Field("disabledColor", &ColorBlock::disabledColor)
    .Field("colorMultiplier", &ColorBlock::colorMultiplier);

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

IRONPAW_REFLECT(ScrollRect, "ironpaw.ScrollRect")
    .Base<UiBehaviour>()
    .Field("content", &ScrollRect::content)
    .Field("viewport", &ScrollRect::viewport)
    .Field("horizontal", &ScrollRect::horizontal)
    .Field("vertical", &ScrollRect::vertical);

}  // namespace ironpaw::ui
