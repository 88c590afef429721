#pragma once
/// Controls the player touches: buttons, toggles, sliders, scroll bars and a scroll view.

#include "runtime/event_list.h"
#include "ui/elements.h"
#include "ui/events.h"

namespace ironpaw::ui {

/// The tints a selectable applies to its target graphic in each state.
struct ColorBlock {
    Color normalColor = Color::White();
    /// A mouse pointer over the control.
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    /// Held down with the pointer over it.
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    /// Not interactable (itself or through a canvas group).
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    /// Multiplies the tint. [Limit: 1..5]
    float colorMultiplier = 1;
};

/// The state a selectable shows.
enum class SelectionState : int32_t { Normal, Highlighted, Pressed, Disabled };

/// Base of the controls: interactable switch and colour-tint transition.
class Selectable : public UiBehaviour,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler {
public:
    /// Off: the control ignores pointers and shows `colors.disabledColor`.
    bool interactable = true;
    /// The graphic tinted by the transition; empty at creation: the graphic on the same object
    /// (if any), as an editor would fill it in.
    Ref<Graphic> targetGraphic;
    ColorBlock colors;

    void SetInteractable(bool value) { interactable = value; }
    /// Interactable itself and through every canvas group above it.
    bool IsInteractable() const;
    SelectionState CurrentState() const;
    /// Sets the target graphic's tint for the current state (the UI system does this every layout).
    void ApplyTransition(bool groupsAllowInteraction);
    bool IsPointerInside() const { return pointerInside_ > 0; }
    bool IsPointerDown() const { return pointerDown_; }

    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;
    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnCreate() override;
    void OnDeactivate() override;

protected:
    explicit Selectable(uint32_t kinds = 0) : UiBehaviour(detail::kSelectable | kinds) {}

private:
    int pointerInside_ = 0;
    bool pointerDown_ = false;
    bool groupsAllow_ = true;
};

/// Raises `onClick` when tapped.
class Button final : public Selectable, public IPointerClickHandler {
public:
    Button();
    EventList<> onClick;

    /// Raises `onClick` when the button is interactable (what a tap does).
    void Press();
    void OnPointerClick(PointerEventData& eventData) override;
};

/// An on/off switch; a tap flips it.
class Toggle final : public Selectable, public IPointerClickHandler {
public:
    Toggle();
    bool isOn = true;
    /// Shown while on, hidden while off (the check mark).
    Ref<Graphic> graphic;
    /// Raised with the new state whenever it changes through `SetIsOn` or a tap.
    EventList<bool> onValueChanged;

    bool IsOn() const { return isOn; }
    /// Sets the state; raises `onValueChanged` when it changed.
    void SetIsOn(bool value);
    void SetIsOnWithoutNotify(bool value);
    void OnPointerClick(PointerEventData& eventData) override;
    void OnActivate() override;
    void OnPreLayout() override;
};

enum class SliderDirection : int32_t { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

/// A value between two bounds, shown by a fill rectangle and a handle, changed by pressing and
/// dragging along it.
class Slider final : public Selectable, public IInitializePotentialDragHandler, public IDragHandler {
public:
    Slider();
    /// Stretched from the start of the slide area to the value.
    Ref<RectTransform> fillRect;
    /// Moved to the value; its parent's rectangle is the slide area pressed and dragged along.
    Ref<RectTransform> handleRect;
    SliderDirection direction = SliderDirection::LeftToRight;
    float minValue = 0;
    float maxValue = 1;
    /// Values are rounded to whole numbers.
    bool wholeNumbers = false;
    /// The current value; set it through `SetValue` so that `onValueChanged` is raised.
    float value = 0;
    /// Raised with the new value whenever it changes.
    EventList<float> onValueChanged;

    float Value() const { return value; }
    /// Clamps (and rounds with whole numbers), stores, and raises `onValueChanged` when it changed.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    /// The value as a fraction 0..1 of the range (0 when the bounds are equal).
    float NormalizedValue() const;
    void SetNormalizedValue(float n);

    void OnPointerDown(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnPreLayout() override;

private:
    float ClampValue(float v) const;
    void UpdateFromPointer(Vector2 screen);
    void Set(float v, bool notify);
    Vector2 handleOffset_;
};

enum class ScrollbarDirection : int32_t { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

/// A handle that slides along a track: `value` 0..1 is where the handle sits in the room the track
/// leaves it (0: at the start of `direction`), `size` 0..1 is the handle's length as a fraction of
/// the track (a scroll view's visible share of its content).
/// - The handle's parent rectangle is the track. Every layout the handle is given anchors that
///   span `size` of the track along the direction and the whole track across it.
/// - Dragging the handle moves the value with the finger (the grab point stays under it); a press
///   on the track beside the handle moves the value one page (`size`, at least one step) toward
///   the press.
/// - With `numberOfSteps` of 2 or more the value snaps to that many evenly spaced values (0 and 1
///   included); 0 or 1 means continuous.
class Scrollbar final : public Selectable,
                        public IInitializePotentialDragHandler,
                        public IBeginDragHandler,
                        public IDragHandler {
public:
    Scrollbar();
    Ref<RectTransform> handleRect;
    ScrollbarDirection direction = ScrollbarDirection::LeftToRight;
    /// Set through `SetValue` so that `onValueChanged` is raised. [Limit: 0..1]
    float value = 0;
    /// [Limit: 0..1]
    float size = 0.2f;
    /// [Limit: 0 or >= 2; 1 counts as 0]
    int numberOfSteps = 0;
    /// Raised with the new value whenever it changes.
    EventList<float> onValueChanged;

    float Value() const { return value; }
    /// Clamps to 0..1, snaps to the steps, stores, and raises `onValueChanged` when it changed.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    void SetSize(float s);
    /// The distance between two steps, or 0.1 for a continuous bar: what one press of a
    /// `ScrollBarIncrementer` moves.
    float StepSize() const;

    void OnPointerDown(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnPreLayout() override;

private:
    float Snap(float v) const;
    void Set(float v, bool notify);
    /// The value that puts the handle's grab point under `screen`.
    float ValueAt(Vector2 screen, float grabOffset) const;
    RectTransform* Track() const;
    /// Where along the track the pointer grabbed the handle, in track units from its centre.
    float grabOffset_ = 0;
    bool draggingHandle_ = false;
};

/// Moves a scroll bar by one step (`Increment`, `Decrement`), for arrow buttons beside it whose
/// `onClick` calls these.
class ScrollBarIncrementer final : public Component {
public:
    Ref<Scrollbar> scrollbar;
    /// How far one call moves the value; 0 or less: the bar's `StepSize()`.
    float step = 0;

    /// Toward 1 (clamped).
    void Increment();
    /// Toward 0 (clamped).
    void Decrement();

private:
    void Move(float sign);
};

/// Drags a content rectangle inside a viewport, kept so that the content covers the viewport
/// where it can (no inertia or elastic edges). Add a `RectMask` to the viewport to clip it.
class ScrollRect final : public UiBehaviour,
                         public IBeginDragHandler,
                         public IDragHandler,
                         public IEndDragHandler {
public:
    ScrollRect();
    /// The dragged rectangle (usually a child of the viewport).
    Ref<RectTransform> content;
    /// The visible area; empty: this object's rectangle.
    Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    /// Optional scroll bars kept in step with the content: each layout their value and size show
    /// where the content is and how much of it is visible, and moving a bar scrolls the content.
    Ref<Scrollbar> horizontalScrollbar;
    Ref<Scrollbar> verticalScrollbar;

    /// Where the content is, 0..1 along each axis (0: left / bottom edge shown).
    Vector2 NormalizedPosition() const;
    void SetNormalizedPosition(Vector2 position);

    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void OnPreLayout() override;

private:
    RectTransform* View() const;
    /// Content bounds in the viewport's space and the viewport's own rectangle.
    bool Bounds(Rect& contentInView, Rect& view) const;
    void Clamp();
    /// Scrolls to where a bar was moved, then shows the content's position on the bars.
    void SyncScrollbars();
    Vector2 pointerStart_;
    /// The values the bars were last given, to tell a bar the player moved.
    Vector2 shownOnBars_{-1, -1};
    Vector2 contentStart_;
    bool dragging_ = false;
};

}  // namespace ironpaw::ui
