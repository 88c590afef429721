#pragma once
/// Pointer events: what a handler receives, and the interfaces a component implements to receive
/// them.
///
/// The UI system hits the topmost graphic under a pointer (see ui_system.h) and sends each event
/// to the nearest object, from the hit object up through its parents, that has an active component
/// implementing the event's interface (enter and exit go to every object entered or left).
///
/// Per pointer, in order:
/// - down: `OnPointerDown` to the press handler (the nearest down handler, else the nearest click
///   handler); `OnInitializePotentialDrag` to the nearest drag handler;
/// - moves: once the pointer has moved `dragThreshold` pixels from where it went down (at once
///   when the drag handler turned `useDragThreshold` off), `OnBeginDrag`, then `OnDrag` with every
///   move. A drag that starts on another object than the press handler cancels the press: that
///   object gets `OnPointerUp` and no click;
/// - up: `OnPointerUp` to the press handler, `OnPointerClick` when the pointer is released over the
///   same click handler, `OnEndDrag` when a drag is under way.

#include "runtime/math.h"
#include "runtime/object.h"

namespace ironpaw {
class SceneObject;
}

namespace ironpaw::ui {

/// One pointer's event. Positions are screen pixels (origin lower-left, y up).
struct PointerEventData {
    /// Touches count 0, 1, ... in the order fingers went down; the mouse is -1; scripted pointers
    /// use their own numbers from 100.
    int pointerId = 0;
    /// Where the pointer is now.
    Vector2 position;
    /// Movement since the previous event of this pointer (0 for a press), x right, y up.
    Vector2 delta;
    /// Where the pointer went down.
    Vector2 pressPosition;
    /// The object that received the press (empty once a drag cancelled it).
    Ref<SceneObject> pointerPress;
    /// The object receiving the drag events.
    Ref<SceneObject> pointerDrag;
    /// The object hit under the pointer at this event.
    Ref<SceneObject> pointerCurrentRaycast;
    /// A drag has begun.
    bool dragging = false;
    /// The press can still become a click.
    bool eligibleForClick = false;
    /// Begin-drag waits for the pointer to move `dragThreshold` pixels; a drag handler may turn
    /// this off in `OnInitializePotentialDrag` to drag at once (sliders do).
    bool useDragThreshold = true;
    /// Seconds (real time) at which the pointer went down.
    float pressTime = 0;
    /// Clicks in a row on the same object within a short time (1 for a single click).
    int clickCount = 0;
};

class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& eventData) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& eventData) = 0;
};
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
class IInitializePotentialDragHandler {
public:
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& eventData) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& eventData) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& eventData) = 0;
};

}  // namespace ironpaw::ui
