#pragma once
// Guidance from the player's body to its current destination.
//
// - `NavigationSystem` computes, every frame while `autoUpdatePath` is on and a `target` is set,
//   the path from `source` to `target`: the corner points of the route over the navigation mesh
//   (`NavigationMeshPath`) or the straight line (`LinearPath`), optionally cut into points
//   `stepLength` apart along the route (`PathAsSteps`). It hands the path to its
//   `NavigationRenderer`, which is skipped while the renderer's object is switched off. Without a
//   source (the body it followed was replaced) the updates wait for the next one.
// - `NavigationRenderer` places its `Indicator` on the destination, turns its `pointer` (an arrow)
//   level toward it, and draws every path point after the first (the body itself) with its
//   `LineRenderer`. A failed query leaves the line as it was; arrow and marker still follow.
//   With `pointerFollowsSource` the arrow is also carried along at the source, so one renderer in
//   the scene can serve whichever body is in play.
// - `PathCalculator` offers the same distance and path calculations to authored content.
//
// A step length that is not greater than 0 is the one argument error here: `PathAsSteps` throws
// `std::invalid_argument("stepLength must be > 0")`; the per-frame update catches it, logs it once
// and keeps the previous path.
//
// Registered names: "KRTOOLS.NavigationSystem.NavigationType",
// "KRTOOLS.NavigationSystem.NavigationSystem", "KRTOOLS.NavigationSystem.NavigationRenderer",
// "PathCalculator".

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/runtime.h"
#include "toolkit/ui/indicator.h"

namespace ironpaw {
class LineRenderer;
}

namespace KRTOOLS::NavigationSystem {

/// A path as points: the first at the source, the last at (or near) the target.
using Path = std::vector<ironpaw::Vector3>;

enum class NavigationType : int32_t {
    /// The corner points of the route over the navigation mesh.
    NavigationMeshPath = 0,
    /// The two points source and target.
    LinearPath = 1,
};

class NavigationRenderer;

class NavigationSystem : public ironpaw::Component {
public:
    NavigationType navigationType = NavigationType::NavigationMeshPath;
    /// Navigation-mesh areas the route may use (bit i: area i).
    int32_t areaMask = -1;
    /// When false nothing happens per frame.
    bool autoUpdatePath = false;
    /// Cut the path into points `stepLength` apart.
    bool useStepLength = false;
    /// World units. [Limit: > 0 when `useStepLength` is on]
    float stepLength = 1;
    /// Fed every frame; required while updating.
    ironpaw::Ref<NavigationRenderer> navigationRenderer;
    /// Start of the path (the body); none (or destroyed) pauses the updates.
    ironpaw::Ref<ironpaw::SceneObject> source;
    /// The destination; none stops the updates (the last path and line stay).
    ironpaw::Ref<ironpaw::SceneObject> target;
    /// The last path computed; none before the first or after a failed query.
    std::optional<Path> path;

    ironpaw::Vector3 sourcePosition() const;
    ironpaw::Vector3 targetPosition() const;

    void OnUpdate() override;

    std::optional<Path> CalculatePath(NavigationType type) const;
    /// `CalculatePath(type)` through `PathAsSteps` (none stays none). Throws on a bad step length.
    std::optional<Path> CalculatePath(NavigationType type, float step) const;
    static Path CalculateLinearPath(const ironpaw::Vector3& sourcePosition,
                                    const ironpaw::Vector3& targetPosition);
    /// The route over the world's navigation mesh; none when the query fails (or there is no mesh).
    std::optional<Path> CalculateNavigationMeshPath(const ironpaw::Vector3& sourcePosition,
                                                    const ironpaw::Vector3& targetPosition,
                                                    int areaMask) const;
    /// Points `stepLength` apart along `path`, measured around its corners, starting at its first
    /// point; a remainder shorter than a step is dropped. None stays none. At most 65536 points (a
    /// warning says when a step too small for the route was cut short).
    /// Throws `std::invalid_argument` when `stepLength` is not greater than 0.
    static std::optional<Path> PathAsSteps(const std::optional<Path>& path, float stepLength);
    static float CalculateLinearDistance(const ironpaw::Vector3& sourcePosition,
                                         const ironpaw::Vector3& targetPosition);
    /// Sum of the legs; 0 for none or fewer than two points.
    static float CalculateTotalDistance(const std::optional<Path>& path);
    /// Length of the route over the mesh; 0 when there is none.
    float CalculateNavigationMeshPathRemainingDistance(const ironpaw::Vector3& sourcePosition,
                                                       const ironpaw::Vector3& targetPosition,
                                                       int areaMask) const;

private:
    bool reportedStepError_ = false;
};

class NavigationRenderer : public ironpaw::Component {
public:
    /// Arrow turned toward the destination; optional. Shown by each update, hidden while this
    /// renderer is off.
    ironpaw::Ref<ironpaw::SceneObject> pointer;
    /// Draws the path; optional.
    ironpaw::Ref<ironpaw::LineRenderer> lineRenderer;
    /// Placed on the destination; optional. Shown by each update, hidden while this renderer is off.
    ironpaw::Ref<KRTOOLS::UI::Indicators::Indicator> targetIndicator;
    /// Carry the pointer along at the source, `pointerOffset` above it.
    bool pointerFollowsSource = false;
    ironpaw::Vector3 pointerOffset{0, 2.5f, 0};

    void UpdateRenderer(const NavigationSystem& navigationSystem);
    void UpdatePointerRotation(const NavigationSystem& navigationSystem);
    void UpdateLineRenderer(const NavigationSystem& navigationSystem);

    /// Hides the marker and the arrow; the next update after switching back on shows them again.
    void OnDeactivate() override;
};

}  // namespace KRTOOLS::NavigationSystem

/// Distance and path calculations for authored content; nothing in the game calls them.
class PathCalculator : public ironpaw::Component {
public:
    static float CalculateDistance(const ironpaw::Vector3& from, const ironpaw::Vector3& to);
    std::optional<KRTOOLS::NavigationSystem::Path> CalculateNavigationMeshPathPoints(
        const ironpaw::Vector3& from, const ironpaw::Vector3& to, int areaMask) const;
    static float CalculateDistance(const KRTOOLS::NavigationSystem::Path& points);
};
