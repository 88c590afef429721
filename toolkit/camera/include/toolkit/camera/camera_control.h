#pragma once
// Camera control: the pieces that turn the player's drags, the wheel and pinch-style scroll axes
// into camera movement.
//
// - `CameraOrbit` turns a camera pivot by a yaw and a pitch (degrees, world space). Drags feed the
//   goal angles (`UpdateOrbitXYInput`), the pivot eases toward the goal every frame, and 2 seconds
//   of frame time after the last change the goal falls back to 0 so the view returns to its base
//   direction, unless `autoOrbit` is on, which turns the view by itself every frame instead.
// - `UIDragEvent` is a screen area that raises its begin-drag, drag and end-drag lists with the
//   pointer event (bind `onDrag` to `CameraOrbit.UpdateOrbitXYInput`).
// - `CameraTouchInputAddOn` sits on a virtual camera with a `CameraRecomposer`: while active it
//   answers the rig's "Mouse X" / "Mouse Y" queries from the input's smoothed axes, and eases the
//   recomposer's zoom toward 0.6 after a "Mouse ScrollWheel" reading and back to 1 after a
//   "Mouse ScrollWheel Secondary" reading (the wheel up and down in a window).
// - `BillBoard` keeps its object facing the way the main camera faces.
//
// Main thread only.

#include <string>

#include "camera/camera_rig.h"
#include "runtime/runtime.h"
#include "toolkit/ui/ui_element.h"
#include "ui/events.h"

namespace KRTOOLS::Gameplay::Control::CameraSystem {

class CameraOrbit : public ironpaw::Component {
public:
    /// What the pivot is placed on at activation. Required.
    ironpaw::Ref<ironpaw::SceneObject> target;
    /// Offset from the target, in the pivot's own axes.
    ironpaw::Vector3 positionOffSet;
    /// Euler degrees added to the pivot's local rotation at activation.
    ironpaw::Vector3 rotationOffSet;
    /// Turn the view by itself every frame; also stops the fall-back to 0.
    bool autoOrbit = false;
    /// Pitch limits, degrees.
    float minOrbitY = -20;
    float maxOrbitY = 80;
    /// Degrees per 1000 pixels of horizontal drag; thousandths of a degree per frame of automatic yaw.
    float orbitXSpeed = 50;
    /// The same for vertical drag and automatic pitch.
    float orbitYSpeed = 50;
    /// Easing rate: each frame the rotation closes `orbitSmooth` x fixed step of the gap. [Limit: >= 0]
    float orbitSmooth = 10;

    /// Goal angles, degrees.
    float OrbitX() const { return orbitX; }
    float OrbitY() const { return orbitY; }
    /// Seconds of frame time left before the angles fall back to 0.
    float OrbitResetTimer() const { return orbitResetTimer; }
    /// The eased rotation given to the pivot.
    const ironpaw::Quaternion& OrbitRotation() const { return orbitRotation; }

    void SetAutoOrbit(bool active) { autoOrbit = active; }
    /// One frame's automatic turn, without applying it.
    void AutoOrbit();
    /// Clamps and wraps the goal, eases the pivot toward it and runs the fall-back timer.
    void Orbit();
    /// A drag movement: right turns the yaw up, an upward drag lowers the pitch.
    void UpdateOrbitXYInput(const ironpaw::ui::PointerEventData& pointerData);
    void MatchTargetPosition();
    void MatchTargetRotation();

    void OnActivate() override;
    void OnLateUpdate() override;

private:
    float orbitResetTimer = 0;
    float oldOrbitX = 0;
    float oldOrbitY = 0;
    float orbitX = 0;
    float orbitY = 0;
    // All components 0, so that the first blend lands on the goal.
    ironpaw::Quaternion orbitRotation{0, 0, 0, 0};
};

}  // namespace KRTOOLS::Gameplay::Control::CameraSystem

namespace KRTOOLS::Gameplay::Control::InputSystem::Mobile {

class UIDragEvent : public KRTOOLS::UI::KrUIElement,
                    public ironpaw::ui::IBeginDragHandler,
                    public ironpaw::ui::IDragHandler,
                    public ironpaw::ui::IEndDragHandler {
public:
    /// A list whose calls receive the pointer event.
    using DragEvent = ironpaw::EventList<ironpaw::ui::PointerEventData>;

    /// True from begin-drag (or a drag movement) until end-drag.
    bool IsPressing() const { return isPressing; }

    virtual void OnBeginDrag(ironpaw::ui::PointerEventData& eventData) override;
    virtual void OnDrag(ironpaw::ui::PointerEventData& eventData) override;
    virtual void OnEndDrag(ironpaw::ui::PointerEventData& eventData) override;

    // Authored (the reflection table reaches them); code may add listeners.
    DragEvent onDragStart;
    DragEvent onDrag;
    DragEvent onDragEnd;

private:
    bool isPressing = false;
};

}  // namespace KRTOOLS::Gameplay::Control::InputSystem::Mobile

/// Bridges the input's named axes to the virtual-camera rig of its world. Requires a
/// `CameraRecomposer` on its own object.
class CameraTouchInputAddOn : public ironpaw::Component {
public:
    /// Zoom scale the recomposer eases toward.
    float targetZoomScale = 1;

    /// The rig's axis query: "Mouse X" and "Mouse Y" read the input's smoothed axes; any other
    /// name logs a warning and reads 0.
    float HandleAxisInputDelegate(const std::string& axisName);

    void OnActivate() override;
    void OnDeactivate() override;
    void OnUpdate() override;

private:
    ironpaw::Ref<ironpaw::CameraRecomposer> cameraRecomposer;
};

/// Keeps its object facing the way the main camera faces (name tags, markers).
class BillBoard : public ironpaw::Component {
public:
    void OnLateUpdate() override;

private:
    bool reported_ = false;
};
