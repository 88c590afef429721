/*
 * Computes the route from source to target and passes it to the renderer. OnUpdate drives this
 * each frame: it checks its references, stores a new path, then lets the renderer read the path
 * and both positions back from this component. The calculations can also be called directly, and
 * PathCalculator offers the mesh query without needing a NavigationSystem.
 */
#include <stdexcept>

#include "navigation/components.h"
#include "toolkit/navigation/navigation.h"

using namespace ironpaw;

namespace KRTOOLS::NavigationSystem {

// A missing source yields the world origin, not an error, so code that calls the calculations
// directly should check the reference first, as OnUpdate does.
Vector3 NavigationSystem::sourcePosition() const {
    return source ? source->Position() : Vector3{};
}

Vector3 NavigationSystem::targetPosition() const {
    return target ? target->Position() : Vector3{};
}

void NavigationSystem::OnUpdate() {
    // Without a source (the body it followed was replaced) there is nothing to guide until the
    // next one is set.
    if (!autoUpdatePath || !target || !source) return;
    if (!navigationRenderer) {
        // The flag keeps a lasting mistake from filling the log every frame. It is shared with the
        // step length error below and cleared once a calculation returns without throwing.
        if (!reportedStepError_)
            Log::Error("NavigationSystem: navigationRenderer must be set to follow a target", this);
        reportedStepError_ = true;
        return;
    }
    try {
        // When the calculation throws, the assignment never happens and the old path survives. A
        // failed mesh query does not throw: it stores an empty path, and the renderer is still
        // updated.
        path = useStepLength ? CalculatePath(navigationType, stepLength) : CalculatePath(navigationType);
        reportedStepError_ = false;
    } catch (const std::invalid_argument& error) {
        // An authoring error: said once, and the last path stays.
        if (!reportedStepError_) Log::Error(std::string("NavigationSystem: ") + error.what(), this);
        reportedStepError_ = true;
        return;
    }
    // A renderer switched off (the path display hidden) is left alone.
    if (navigationRenderer->IsActiveAndEnabled()) navigationRenderer->UpdateRenderer(*this);
}

std::optional<Path> NavigationSystem::CalculatePath(NavigationType type) const {
    switch (type) {
        case NavigationType::LinearPath:
            return CalculateLinearPath(sourcePosition(), targetPosition());
        case NavigationType::NavigationMeshPath:
            return CalculateNavigationMeshPath(sourcePosition(), targetPosition(), areaMask);
    }
    // Reached only when the stored number matches no enumerator; the result is then the same as
    // for a failed query.
    return std::nullopt;
}

// The route is calculated before the step is looked at, so a bad step length still costs a full
// query.
std::optional<Path> NavigationSystem::CalculatePath(NavigationType type, float step) const {
    return PathAsSteps(CalculatePath(type), step);
}

Path NavigationSystem::CalculateLinearPath(const Vector3& sourcePosition, const Vector3& targetPosition) {
    return {sourcePosition, targetPosition};
}

std::optional<Path> NavigationSystem::CalculateNavigationMeshPath(const Vector3& sourcePosition,
                                                                  const Vector3& targetPosition,
                                                                  int mask) const {
    NavMeshPath route;
    if (!GetWorld().GetSystem<NavMeshSystem>().CalculatePath(sourcePosition, targetPosition, mask, route))
        return std::nullopt;
    // The corners are a member of a local, which a plain return would copy; the move hands their
    // storage over instead.
    return std::move(route.corners);
}

float NavigationSystem::CalculateNavigationMeshPathRemainingDistance(const Vector3& sourcePosition,
                                                                     const Vector3& targetPosition,
                                                                     int mask) const {
    // A failed query goes on as an empty optional and counts as 0, so a caller cannot tell an
    // unreachable target from one already reached by the distance alone.
    return CalculateTotalDistance(CalculateNavigationMeshPath(sourcePosition, targetPosition, mask));
}

}  // namespace KRTOOLS::NavigationSystem

float PathCalculator::CalculateDistance(const Vector3& from, const Vector3& to) {
    return Vector3::Distance(from, to);
}

std::optional<KRTOOLS::NavigationSystem::Path> PathCalculator::CalculateNavigationMeshPathPoints(
    const Vector3& from, const Vector3& to, int areaMask) const {
    NavMeshPath route;
    if (!GetWorld().GetSystem<NavMeshSystem>().CalculatePath(from, to, areaMask, route)) return std::nullopt;
    return std::move(route.corners);
}

float PathCalculator::CalculateDistance(const KRTOOLS::NavigationSystem::Path& points) {
    // The parameter there is an optional path, so the call builds a temporary holding a copy of
    // the points.
    return KRTOOLS::NavigationSystem::NavigationSystem::CalculateTotalDistance(points);
}

namespace NS = KRTOOLS::NavigationSystem;

IRONPAW_REFLECT_ENUM(NS::NavigationType, "KRTOOLS.NavigationSystem.NavigationType",
                     {{"NavigationMeshPath", NS::NavigationType::NavigationMeshPath},
                      {"LinearPath", NS::NavigationType::LinearPath}});

// The computed path is left out of the registered fields, since it is a result of each update and
// not a setting.
IRONPAW_REFLECT(NS::NavigationSystem, "KRTOOLS.NavigationSystem.NavigationSystem")
    .Field("navigationType", &NS::NavigationSystem::navigationType)
    .Field("areaMask", &NS::NavigationSystem::areaMask)
    .Field("autoUpdatePath", &NS::NavigationSystem::autoUpdatePath)
    .Field("useStepLength", &NS::NavigationSystem::useStepLength)
    .Field("stepLength", &NS::NavigationSystem::stepLength)
    .Field("navigationRenderer", &NS::NavigationSystem::navigationRenderer)
    .Field("source", &NS::NavigationSystem::source)
    .Field("target", &NS::NavigationSystem::target);

// Only the type name is registered, with no fields or operations.
IRONPAW_REFLECT(PathCalculator, "PathCalculator");
