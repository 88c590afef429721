// Cutting a path into evenly spaced points, and path lengths.

#include <stdexcept>

#include "toolkit/navigation/navigation.h"

using namespace ironpaw;

namespace KRTOOLS::NavigationSystem {

namespace {

// A step length tiny against the route would ask for more points than any line can show (and,
// below the float spacing of the coordinates, would never get anywhere): stop there.
constexpr size_t kMaxSteps = 1 << 16;

}  // namespace

std::optional<Path> NavigationSystem::PathAsSteps(const std::optional<Path>& path, float stepLength) {
    if (!path) return std::nullopt;
    if (!(stepLength > 0)) throw std::invalid_argument("stepLength must be > 0");
    const Path& points = *path;
    Path result;
    if (points.empty()) return result;
    result.push_back(points[0]);
    Vector3 current = points[0];
    size_t i = 1;
    while (i < points.size() && result.size() < kMaxSteps) {
        const float d = Vector3::Distance(current, points[i]);
        if (d >= stepLength) {
            const Vector3 next =
                d == stepLength ? points[i] : Vector3::MoveTowards(current, points[i], stepLength);
            // Far from the origin a tiny step may not move a float at all: take the corner then.
            const bool stuck = next.x == current.x && next.y == current.y && next.z == current.z;
            current = stuck ? points[i] : next;
            result.push_back(current);
        } else {
            ++i;
            if (i < points.size()) {
                current = Vector3::MoveTowards(points[i - 1], points[i], stepLength - d);
                result.push_back(current);
            }
        }
    }
    if (result.size() >= kMaxSteps)
        Log::Warning("NavigationSystem: the path was cut short at " + std::to_string(kMaxSteps) +
                     " steps; the step length is too small for its length");
    return result;
}

float NavigationSystem::CalculateLinearDistance(const Vector3& sourcePosition,
                                                const Vector3& targetPosition) {
    return Vector3::Distance(sourcePosition, targetPosition);
}

float NavigationSystem::CalculateTotalDistance(const std::optional<Path>& path) {
    if (!path || path->size() < 2) return 0;
    float total = 0;
    for (size_t k = 1; k < path->size(); ++k)
        total += Vector3::Distance((*path)[k - 1], (*path)[k]);
    return total;
}

}  // namespace KRTOOLS::NavigationSystem
