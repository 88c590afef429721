#pragma once
/// The on-screen touch controls: a virtual stick and buttons that publish named inputs (see
/// input.h) while the player touches them. Each is a UI object (it needs a graphic that pointers
/// hit). Controls under a `TouchControlsGroup` publish only while their group is the input's
/// active group (the most recently activated one); controls outside any group always publish.
/// A control lets go of what it published when it is released or deactivated.

#include <string>

#include "runtime/component.h"
#include "runtime/math.h"
#include "runtime/object.h"
#include "ui/elements.h"
#include "ui/events.h"

namespace ironpaw {

/// Marks a set of touch controls that is shown as one (the controls of one kind of body).
class TouchControlsGroup final : public Component {
public:
    void OnActivate() override;
    void OnDeactivate() override;
};

enum class TouchStickMode : int32_t {
    /// The offset of the finger from the stick's centre, over `radius`, clamped to the unit circle.
    Joystick,
    /// The finger's movement in this frame times `sensitivity` (a camera pad).
    Touchpad,
};

/// A virtual stick publishing two named axes while dragged.
class TouchStick final : public Component,
                         public ui::IPointerDownHandler,
                         public ui::IPointerUpHandler,
                         public ui::IInitializePotentialDragHandler,
                         public ui::IDragHandler {
public:
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    TouchStickMode mode = TouchStickMode::Joystick;
    /// Canvas units of finger travel for a full deflection; 0: half the smaller side of the
    /// stick's rectangle. [Limit: >= 0]
    float radius = 0;
    /// Deflections below this fraction count as 0; the rest is rescaled. [Limit: 0..1)
    float deadZone = 0;
    /// Axis units per pixel of movement in `Touchpad` mode.
    float sensitivity = 0.1f;
    /// Optional knob moved with the finger (its anchored position), back to the centre on release.
    Ref<ui::RectTransform> handle;

    /// The published values (x: horizontal, y: vertical); zero while not held.
    Vector2 Value() const { return value_; }
    bool IsHeld() const { return held_; }

    void OnPointerDown(ui::PointerEventData& eventData) override;
    void OnPointerUp(ui::PointerEventData& eventData) override;
    void OnInitializePotentialDrag(ui::PointerEventData& eventData) override;
    void OnDrag(ui::PointerEventData& eventData) override;
    void OnDeactivate() override;

private:
    void Track(Vector2 position);
    void Release();
    bool MayPublish() const;
    bool held_ = false;
    int pointerId_ = 0;
    Vector2 value_;
    float radiusUnits_ = 0;
};

/// A touch button holding a named input while pressed.
class TouchButton final : public Component, public ui::IPointerDownHandler, public ui::IPointerUpHandler {
public:
    std::string buttonName = "Jump";

    bool IsHeld() const { return held_; }
    void OnPointerDown(ui::PointerEventData& eventData) override;
    void OnPointerUp(ui::PointerEventData& eventData) override;
    void OnDeactivate() override;

private:
    void Release();
    bool held_ = false;
    bool published_ = false;
    int pointerId_ = 0;
};

}  // namespace ironpaw
