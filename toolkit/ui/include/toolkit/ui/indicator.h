#pragma once
// An on-screen marker for a point of the 3D world. Where the point is in view the marker sits on
// it; off screen, or behind the camera, it stays on the screen at the edge toward the point. It
// always keeps at least `padding` pixels from every screen border, and may show a short label.
//
// The marker lives on a screen-space canvas, where an element's world position is its pixel
// position; the main camera and the screen size come from the marker's world.
//
// Registered name: "KRTOOLS.UI.Indicators.Indicator".

#include <string>

#include "runtime/math.h"
#include "toolkit/ui/ui_element.h"
#include "ui/elements.h"

namespace KRTOOLS::UI::Indicators {

class Indicator : public KRTOOLS::UI::KrUIElement {
public:
    /// Optional label.
    ironpaw::Ref<ironpaw::ui::Text> infoText;
    /// Least distance, in pixels, from every screen border.
    float padding = 100;

    /// `SetInfoText(text)`, then `SetIndicatorPosition(worldPosition)`.
    virtual void ShowIndicatorAtWorldPosition(const std::string& text, const ironpaw::Vector3& worldPosition);
    /// Sets the label's text (nothing without a label).
    virtual void SetInfoText(const std::string& text);
    /// Places the marker for `worldPosition` as seen by the main camera. Without a main camera, or
    /// for a point that is not finite, the marker stays where it is.
    virtual void SetIndicatorPosition(const ironpaw::Vector3& worldPosition);
    /// Moves the marker to the screen point `reference` (pixels), clamped into the padded screen.
    virtual void ClampIndicatorPosition(ironpaw::Vector2 reference);

    /// The smallest of v.x, v.y and 0.
    virtual float Vector3Min(const ironpaw::Vector3& v) const;
    /// The largest of v.x, v.y and 0.
    virtual float Vector3Max(const ironpaw::Vector3& v) const;
    /// The larger of the two absolute values.
    virtual float DirectionPreference(float lowerValue, float highestValue) const;
    /// (1 - v.x, 1 - v.y, 0): a viewport point behind the camera, mirrored back to its side.
    virtual ironpaw::Vector3 Vector3Invert(const ironpaw::Vector3& v) const;
    /// Pushes a mirrored viewport point onto the screen edge of its dominant direction: the right
    /// or top edge when its largest component outweighs its most negative one, otherwise the left
    /// or bottom edge.
    virtual ironpaw::Vector3 Vector3FixEdge(const ironpaw::Vector3& v) const;
};

}  // namespace KRTOOLS::UI::Indicators
