/*
 * Places a labelled marker on screen at the spot where a world position appears, held inside the
 * screen by a padding. The main camera projects the position to viewport coordinates; a point
 * behind the camera is first mirrored and pushed to an edge. The result then becomes screen
 * coordinates, which are clamped before the object moves.
 */
#include "toolkit/ui/indicator.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"

using namespace ironpaw;

namespace KRTOOLS::UI::Indicators {

void Indicator::ShowIndicatorAtWorldPosition(const std::string& text, const Vector3& worldPosition) {
    SetInfoText(text);
    SetIndicatorPosition(worldPosition);
}

void Indicator::SetInfoText(const std::string& text) {
    if (ui::Text* label = infoText.Get()) label->SetText(text);
}

void Indicator::SetIndicatorPosition(const Vector3& worldPosition) {
    // NaN would pass through std::clamp unchanged, because its comparisons are false; on such
    // input the marker keeps its last place.
    if (!std::isfinite(worldPosition.x) || !std::isfinite(worldPosition.y) || !std::isfinite(worldPosition.z))
        return;
    Camera* camera = Camera::Main(GetWorld());
    if (!camera) return;
    Vector3 viewport = camera->WorldToViewportPoint(worldPosition);
    if (viewport.z < 0) viewport = Vector3FixEdge(Vector3Invert(viewport));
    const Vector3 screen = camera->ViewportToScreenPoint({viewport.x, viewport.y, 0});
    ClampIndicatorPosition({screen.x, screen.y});
}

void Indicator::ClampIndicatorPosition(Vector2 reference) {
    if (!rectTransform) Initialize();
    const ScreenSize size = GetScreenSize(GetWorld());
    const auto width = static_cast<float>(size.width);
    const auto height = static_cast<float>(size.height);
    // A padding wider than half the screen leaves no band: the marker then sits at the centre.
    const float padX = std::min(padding, width * 0.5f);
    // The cap also keeps the lower bound from exceeding the upper, which std::clamp requires:
    // height 100 with padding 80 gives 50 for both.
    const float padY = std::min(padding, height * 0.5f);
    const float x = std::clamp(reference.x, padX, width - padX);
    const float y = std::clamp(reference.y, padY, height - padY);
    Object().SetPosition({x, y, 0});
}

float Indicator::Vector3Min(const Vector3& v) const {
    return std::min({v.x, v.y, 0.0f});
}

float Indicator::Vector3Max(const Vector3& v) const {
    return std::max({v.x, v.y, 0.0f});
}

float Indicator::DirectionPreference(float lowerValue, float highestValue) const {
    return std::max(std::fabs(lowerValue), std::fabs(highestValue));
}

Vector3 Indicator::Vector3Invert(const Vector3& v) const {
    return {1 - v.x, 1 - v.y, 0};
}

// Moves the coordinate farthest from zero onto its edge and keeps the other. (0.7, 0.4) becomes
// (1, 0.4); (-0.8, 0.4) becomes (0, 0.4).
Vector3 Indicator::Vector3FixEdge(const Vector3& v) const {
    const float highest = Vector3Max(v);
    const float lowest = Vector3Min(v);
    const float preferred = DirectionPreference(lowest, highest);
    Vector3 fixed = v;
    // The exact comparison works because highest is at least 0, so fabs returned it unaltered.
    if (highest == preferred) {
        if (fixed.x == highest) fixed.x = 1;
        if (fixed.y == highest) fixed.y = 1;
    } else {
        // The point lies mostly to the left or below: that edge.
        if (fixed.x == lowest) fixed.x = 0;
        if (fixed.y == lowest) fixed.y = 0;
    }
    return fixed;
}

IRONPAW_REFLECT(Indicator, "KRTOOLS.UI.Indicators.Indicator")
    .Base<KRTOOLS::UI::KrUIElement>()
    .Field("infoText", &Indicator::infoText)
    .Field("padding", &Indicator::padding)
    .Op("SetInfoText", &Indicator::SetInfoText);

}  // namespace KRTOOLS::UI::Indicators
