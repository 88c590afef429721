#include "render/components.h"
#include "toolkit/navigation/navigation.h"

using namespace ironpaw;

namespace KRTOOLS::NavigationSystem {

void NavigationRenderer::UpdateRenderer(const NavigationSystem& navigationSystem) {
    if (UI::Indicators::Indicator* indicator = targetIndicator.Get()) {
        if (!indicator->Object().ActiveSelf()) indicator->Object().SetActive(true);
        indicator->SetIndicatorPosition(navigationSystem.targetPosition());
    }
    if (SceneObject* arrow = pointer.Get()) {
        if (!arrow->ActiveSelf()) arrow->SetActive(true);
        UpdatePointerRotation(navigationSystem);
    }
    if (lineRenderer) UpdateLineRenderer(navigationSystem);
}

void NavigationRenderer::UpdatePointerRotation(const NavigationSystem& navigationSystem) {
    SceneObject* arrow = pointer.Get();
    if (!arrow) return;
    if (pointerFollowsSource) arrow->SetPosition(navigationSystem.sourcePosition() + pointerOffset);
    const Vector3 toTarget = navigationSystem.targetPosition() - navigationSystem.sourcePosition();
    // Level, so the arrow lies flat whatever the heights; straight above or below there is no
    // direction to show and the arrow keeps its heading.
    const Vector3 level{toTarget.x, 0, toTarget.z};
    if (level.SqrMagnitude() < 1e-10f) return;
    arrow->SetRotation(Quaternion::LookRotation(level, Vector3::Up()));
}

void NavigationRenderer::UpdateLineRenderer(const NavigationSystem& navigationSystem) {
    LineRenderer* line = lineRenderer.Get();
    if (!line || !navigationSystem.path) return;
    const Path& points = *navigationSystem.path;
    // The first point lies at the body itself.
    const int count = points.empty() ? 0 : static_cast<int>(points.size()) - 1;
    line->SetPositionCount(count);
    for (int k = 0; k < count; ++k)
        line->SetPosition(k, points[static_cast<size_t>(k) + 1]);
}

// Marker and arrow come back with the first update that places them.
void NavigationRenderer::OnDeactivate() {
    if (UI::Indicators::Indicator* indicator = targetIndicator.Get()) indicator->Object().SetActive(false);
    if (SceneObject* arrow = pointer.Get()) arrow->SetActive(false);
}

}  // namespace KRTOOLS::NavigationSystem

namespace NS = KRTOOLS::NavigationSystem;

IRONPAW_REFLECT(NS::NavigationRenderer, "KRTOOLS.NavigationSystem.NavigationRenderer")
    .Field("pointer", &NS::NavigationRenderer::pointer)
    .Field("lineRenderer", &NS::NavigationRenderer::lineRenderer)
    .Field("targetIndicator", &NS::NavigationRenderer::targetIndicator)
    .Field("pointerFollowsSource", &NS::NavigationRenderer::pointerFollowsSource)
    .Field("pointerOffset", &NS::NavigationRenderer::pointerOffset);
