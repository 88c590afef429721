/*
 * Turns pointer events on on-screen sticks and buttons into axis values and button presses on the
 * world's input service. A control takes one pointer on press, ignores the others while it is
 * held, and lets go when that pointer lifts or the control deactivates. Before publishing, it asks
 * whether its enclosing group is the one the input service has active; groups announce themselves
 * there as they activate and deactivate. Sticks repeat that check on each drag, while a button
 * checks at the press and remembers whether it published.
 */
#include "input/touch_controls.h"

#include <algorithm>
#include <cmath>

#include "input/input.h"
#include "runtime/reflection.h"
#include "runtime/scene_object.h"
#include "runtime/world.h"

namespace ironpaw {

namespace {
/// The input service, without making one during teardown.
Input* InputOf(const Component& c) {
    return c.GetWorld().FindSystem<Input>();
}

/// Whether the controls on `object` may publish: outside any group, or in the active one.
bool InActiveGroup(const SceneObject& object) {
    TouchControlsGroup* group = nullptr;
    // The nearest enabled group up the parent chain decides; disabled ones are passed over, so an
    // outer group can still govern the control.
    for (const SceneObject* o = &object; o && !group; o = o->Parent())
        if (auto* g = o->GetComponent<TouchControlsGroup>(); g && g->Enabled()) group = g;
    if (!group) return true;
    Input* input = InputOf(*group);
    return input && input->ActiveTouchGroup() == group;
}
}  // namespace

// ---- TouchControlsGroup -----------------------------------------------------------------------

void TouchControlsGroup::OnActivate() {
    Input::Of(GetWorld()).ActivateTouchGroup(*this);
}

void TouchControlsGroup::OnDeactivate() {
    if (Input* input = InputOf(*this)) input->DeactivateTouchGroup(*this);
}

// ---- TouchStick -------------------------------------------------------------------------------

bool TouchStick::MayPublish() const {
    return InActiveGroup(Object());
}

void TouchStick::OnPointerDown(ui::PointerEventData& eventData) {
    if (held_ || !MayPublish()) return;
    held_ = true;
    pointerId_ = eventData.pointerId;
    // A joystick deflects on touch alone; a touchpad needs movement, so its press publishes
    // nothing.
    if (mode == TouchStickMode::Joystick) Track(eventData.position);
}

void TouchStick::OnInitializePotentialDrag(ui::PointerEventData& eventData) {
    // Without the threshold, even the smallest movement reaches `OnDrag`.
    eventData.useDragThreshold = false;
}

void TouchStick::OnDrag(ui::PointerEventData& eventData) {
    if (!held_ || eventData.pointerId != pointerId_) return;
    if (!MayPublish()) {
        // The group lost its turn mid-drag: letting go here recentres the stick, and later drags
        // are ignored until a new press.
        Release();
        return;
    }
    if (mode == TouchStickMode::Joystick) {
        Track(eventData.position);
        return;
    }
    Input* input = InputOf(*this);
    if (!input) return;
    Vector2 v = eventData.delta * sensitivity;
    // Sums the movement since the press, while the input service gets just this event's share.
    value_ += v;
    input->AddTouchAxisDelta(horizontalAxis, v.x);
    input->AddTouchAxisDelta(verticalAxis, v.y);
}

void TouchStick::Track(Vector2 position) {
    auto* rect = Object().GetComponent<ui::RectTransform>();
    Input* input = InputOf(*this);
    if (!rect || !input) return;
    // Canvas units to pixels along x (the canvas scale, and any scale of the stick itself).
    Rect screen = rect->ScreenRect();
    Vector2 size = rect->Size();
    // A 200-unit-wide rect covering 400 pixels gives 2 pixels per unit; with `radius` 0 and a
    // height of 200, the radius is 100 units, or 200 pixels.
    float pixelsPerUnit = size.x > 0 ? screen.width / size.x : 1.0f;
    radiusUnits_ = radius > 0 ? radius : 0.5f * std::min(size.x, size.y);
    float radiusPixels = radiusUnits_ * pixelsPerUnit;
    // Written as a negation so that NaN is refused along with zero.
    if (!(radiusPixels > 0)) return;
    Vector2 offset = (position - screen.Center()) / radiusPixels;
    float length = offset.Magnitude();
    if (length > 1) offset = offset / length;
    length = std::min(length, 1.0f);
    // The 0.99 cap keeps the divisor `1 - dz` above zero.
    float dz = Mathf::Clamp(deadZone, 0.0f, 0.99f);
    // Rescales so output starts at 0 at the dead zone's edge and reaches 1 at the rim: with `dz`
    // 0.2, a length of 0.6 becomes 0.5. Length 0 takes the first branch, so it never divides.
    value_ = length <= dz ? Vector2{} : offset * ((length - dz) / (1 - dz) / length);
    input->SetTouchAxis(horizontalAxis, value_.x);
    input->SetTouchAxis(verticalAxis, value_.y);
    // The knob uses the offset before the dead zone, so it follows the finger even where the axes
    // read 0.
    if (ui::RectTransform* knob = handle.Get()) knob->SetAnchoredPosition(offset * radiusUnits_);
}

void TouchStick::Release() {
    if (!held_) return;
    held_ = false;
    value_ = {};
    // A touchpad only adds deltas, so it has no standing axis value to clear.
    if (mode == TouchStickMode::Joystick) {
        if (Input* input = InputOf(*this)) {
            input->SetTouchAxis(horizontalAxis, 0);
            input->SetTouchAxis(verticalAxis, 0);
        }
    }
    if (ui::RectTransform* knob = handle.Get()) knob->SetAnchoredPosition({});
}

void TouchStick::OnPointerUp(ui::PointerEventData& eventData) {
    if (eventData.pointerId == pointerId_) Release();
}

void TouchStick::OnDeactivate() {
    Release();
}

// ---- TouchButton ------------------------------------------------------------------------------

void TouchButton::OnPointerDown(ui::PointerEventData& eventData) {
    if (held_) return;
    // Held even when the group is inactive, so a group activating mid-press does not turn that
    // press into a button press.
    held_ = true;
    pointerId_ = eventData.pointerId;
    if (!InActiveGroup(Object())) return;
    if (Input* input = InputOf(*this)) {
        input->PressTouchButton(buttonName);
        published_ = true;
    }
}

void TouchButton::Release() {
    if (!held_) return;
    held_ = false;
    // Depends on the press having been sent, not on the group now, so a group switch mid-press
    // cannot leave the button down.
    if (published_)
        if (Input* input = InputOf(*this)) input->ReleaseTouchButton(buttonName);
    published_ = false;
}

void TouchButton::OnPointerUp(ui::PointerEventData& eventData) {
    if (eventData.pointerId == pointerId_) Release();
}

void TouchButton::OnDeactivate() {
    Release();
}

// ---- Registrations ----------------------------------------------------------------------------

IRONPAW_REFLECT(TouchControlsGroup, "ironpaw.TouchControlsGroup");

IRONPAW_REFLECT_ENUM(TouchStickMode, "ironpaw.TouchStickMode",
                     {{"Joystick", TouchStickMode::Joystick}, {"Touchpad", TouchStickMode::Touchpad}});

IRONPAW_REFLECT(TouchStick, "ironpaw.TouchStick")
    .Field("horizontalAxis", &TouchStick::horizontalAxis)
    .Field("verticalAxis", &TouchStick::verticalAxis)
    .Field("mode", &TouchStick::mode)
    .Field("radius", &TouchStick::radius)
    .Field("deadZone", &TouchStick::deadZone)
    .Field("sensitivity", &TouchStick::sensitivity)
    .Field("handle", &TouchStick::handle);

IRONPAW_REFLECT(TouchButton, "ironpaw.TouchButton").Field("buttonName", &TouchButton::buttonName);

}  // namespace ironpaw
