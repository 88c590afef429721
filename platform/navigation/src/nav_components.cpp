// The navigation components and their registrations.

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "navigation/components.h"
#include "runtime/log.h"
#include "runtime/reflection.h"
#include "runtime/scene_object.h"

namespace ironpaw {

namespace {

// Formats a vector for log messages, so (1.5, 0, -2) reads "(1.5, 0, -2)". The buffer has ample
// room: %g prints a float in about a dozen characters, and snprintf would cut off longer text
// rather than overrun.
std::string Describe(const Vector3& v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return text;
}

// Zero is accepted for y alone, because a plane has no thickness. A size of (10, 0, 10) passes
// here and suits a plane; the box case adds its own test that y is above zero.
bool PositiveFinite(const Vector3& v) {
    return v.IsFinite() && v.x > 0 && v.y >= 0 && v.z > 0;
}

}  // namespace

// ---- NavMeshSource ----

bool NavMeshSource::CollectGeometry(NavMeshGeometry& geometry) const {
    const std::string& name = Object().Name();
    // The area is checked before the shape, so a source with a bad area adds nothing to the
    // geometry, whichever shape it has.
    if (area < 0 || area >= NavMeshAreas::Count) {
        Log::Error("NavMeshSource '" + name + "': area " + std::to_string(area) +
                   " is outside 0 to 15; the source is left out of the bake");
        return false;
    }
    const Matrix4x4& toWorld = Object().LocalToWorld();
    // Each case returns true once its geometry is added. A break leads to the shared error at the
    // end, which therefore also covers a center that is not finite and a shape value outside the
    // enum.
    switch (shape) {
        case NavMeshSourceShape::Box:
            if (!center.IsFinite() || !PositiveFinite(size) || size.y <= 0) break;
            geometry.AddBox(toWorld, center, size, area);
            return true;
        case NavMeshSourceShape::Plane:
            if (!center.IsFinite() || !PositiveFinite(size)) break;
            geometry.AddPlane(toWorld, center, size, area);
            return true;
        case NavMeshSourceShape::Mesh:
            // The mesh shape ignores center and size. Its lists are validated by AddTriangles, and
            // a refusal gets its own message because the shared one speaks of sizes.
            if (geometry.AddTriangles(toWorld, vertices, triangles, area)) return true;
            Log::Error("NavMeshSource '" + name +
                       "': the triangle list needs three in-range indices per triangle and finite vertices; "
                       "the source is left out of the bake");
            return false;
    }
    Log::Error("NavMeshSource '" + name +
               "': size must be positive and finite; the source is left out of the bake");
    return false;
}

// Activation and deactivation are a matched pair: the system is handed a reference to this
// component, so the component has to be taken out again when it stops being active.
void NavMeshSource::OnActivate() {
    GetWorld().GetSystem<NavMeshSystem>().AddSource(*this);
}
void NavMeshSource::OnDeactivate() {
    GetWorld().GetSystem<NavMeshSystem>().RemoveSource(*this);
}

// ---- NavMeshSurface ----

bool NavMeshSurface::BuildNavMesh() {
    return GetWorld().GetSystem<NavMeshSystem>().BakeNow(*this);
}

void NavMeshSurface::RemoveData() {
    NavMeshSystem& system = GetWorld().GetSystem<NavMeshSystem>();
    system.DropBakeOf(*this);
    // The installed mesh is cleared only when this surface owns it. With surfaces A and B, where
    // B's mesh is installed, A.RemoveData() drops A's bake and leaves B's mesh in use.
    if (system.meshOwner_.Get() == this) system.InstallMesh(nullptr, nullptr);
}

void NavMeshSurface::OnActivate() {
    GetWorld().GetSystem<NavMeshSystem>().AddSurface(*this);
}
void NavMeshSurface::OnDeactivate() {
    GetWorld().GetSystem<NavMeshSystem>().RemoveSurface(*this);
}

// ---- NavMeshAgent ----

namespace {

// Shared lookup for the queries below. It gives null when the agent has no id yet, when the world
// has no navigation system, or when that system has no crowd, and each caller then falls back to a
// neutral answer. It does not check that the id is still in use; the crowd's own methods do that.
NavMeshCrowd* CrowdOf(const NavMeshAgent& agent, int id) {
    if (id < 0) return nullptr;
    NavMeshSystem* system = agent.GetWorld().FindSystem<NavMeshSystem>();
    return system ? system->Crowd() : nullptr;
}

}  // namespace

// True means the agent has an id and a crowd exists. It may still stand off the mesh, which
// IsOnNavMesh tells.
bool NavMeshAgent::Placed() const {
    return CrowdOf(*this, crowdId_) != nullptr;
}

bool NavMeshAgent::SetDestination(Vector3 destination) {
    const std::string& name = Object().Name();
    // Only the first refusal in a row is logged, so a script that asks every frame does not flood
    // the log. Ten failures in a row give one line, with the reason of the first; a success or a
    // new activation arms the warning again.
    auto refuse = [&](const std::string& why) {
        if (!warned_) Log::Warning("NavMeshAgent '" + name + "': SetDestination failed: " + why);
        warned_ = true;
        return false;
    };
    if (!IsActiveAndEnabled()) return refuse("the agent is not active");
    if (!destination.IsFinite()) return refuse("the destination is not finite");
    NavMeshSystem& system = GetWorld().GetSystem<NavMeshSystem>();
    if (!system.Mesh()) return refuse("no navigation mesh is loaded");
    // An agent without an id is placed on demand here. Past this line it has an id and a mesh is
    // loaded, which the dereference of the crowd relies on.
    if (crowdId_ < 0 && !system.PlaceAgent(*this)) return refuse("the agent could not be placed");
    NavMeshCrowd& crowd = *system.Crowd();
    // The crowd would refuse an agent off the mesh as well, but with the same false as for an
    // unreachable point. Asking first lets the warning name the right reason.
    if (!crowd.State(crowdId_).isOnNavMesh) return refuse("the agent is not on the navigation mesh");
    if (!crowd.SetDestination(crowdId_, destination))
        return refuse("no navigation mesh near " + Describe(destination));
    warned_ = false;
    return true;
}

void NavMeshAgent::ResetPath() {
    if (NavMeshCrowd* crowd = CrowdOf(*this, crowdId_)) crowd->ResetPath(crowdId_);
}

// Moves the agent to the mesh near the position without walking there. The crowd keeps an existing
// destination and plans to it again from the new place.
bool NavMeshAgent::Warp(Vector3 position) {
    const std::string& name = Object().Name();
    if (!IsActiveAndEnabled() || !position.IsFinite()) {
        Log::Warning("NavMeshAgent '" + name + "': Warp needs an active agent and a finite position");
        return false;
    }
    NavMeshSystem& system = GetWorld().GetSystem<NavMeshSystem>();
    if (!system.Mesh()) return system.WarnNoMesh("NavMeshAgent.Warp");
    if (crowdId_ < 0 && !system.PlaceAgent(*this)) return false;
    NavMeshCrowd& crowd = *system.Crowd();
    if (!crowd.Warp(crowdId_, position)) {
        Log::Warning("NavMeshAgent '" + name + "': Warp found no navigation mesh near " + Describe(position));
        return false;
    }
    // The crowd holds the point on the mesh, while the object sits baseOffset above it: a mesh
    // point at height 2 with an offset of 1 puts the object at height 3.
    if (updatePosition) Object().SetPosition(crowd.State(crowdId_).position + Vector3::Up() * baseOffset);
    // Taken after the write above, so the recorded version includes the move made here.
    writtenPose_ = Object().PoseVersion();
    return true;
}

// Without a destination, the crowd reports the agent's own position on the mesh; without a crowd,
// the object's position stands in. Compare with HasPath before reading the result as a goal.
Vector3 NavMeshAgent::Destination() const {
    if (NavMeshCrowd* crowd = CrowdOf(*this, crowdId_)) return crowd->State(crowdId_).destination;
    return Object().Position();
}

// Zero stands for no path as well as for arrival, and infinity is returned while the crowd is
// planning. Check HasPath and PathPending to tell these apart.
float NavMeshAgent::RemainingDistance() const {
    NavMeshCrowd* crowd = CrowdOf(*this, crowdId_);
    return crowd ? crowd->RemainingDistance(crowdId_) : 0.0f;
}

bool NavMeshAgent::HasPath() const {
    NavMeshCrowd* crowd = CrowdOf(*this, crowdId_);
    return crowd && crowd->State(crowdId_).hasPath;
}

bool NavMeshAgent::PathPending() const {
    NavMeshCrowd* crowd = CrowdOf(*this, crowdId_);
    return crowd && crowd->State(crowdId_).pathPending;
}

NavMeshPathStatus NavMeshAgent::PathStatus() const {
    NavMeshCrowd* crowd = CrowdOf(*this, crowdId_);
    return crowd ? crowd->State(crowdId_).pathStatus : NavMeshPathStatus::Invalid;
}

bool NavMeshAgent::GetPath(NavMeshPath& path) const {
    // Cleared before the lookup, so a false result never leaves corners of an earlier path behind.
    path.Clear();
    NavMeshCrowd* crowd = CrowdOf(*this, crowdId_);
    return crowd && crowd->GetPath(crowdId_, path);
}

Vector3 NavMeshAgent::DesiredVelocity() const {
    NavMeshCrowd* crowd = CrowdOf(*this, crowdId_);
    return crowd ? crowd->State(crowdId_).desiredVelocity : Vector3::Zero();
}

Vector3 NavMeshAgent::Velocity() const {
    NavMeshCrowd* crowd = CrowdOf(*this, crowdId_);
    return crowd ? crowd->State(crowdId_).velocity : Vector3::Zero();
}

// Adds baseOffset to the crowd's position, the reverse of SetNextPosition, so a value read here
// can be passed back there unchanged.
Vector3 NavMeshAgent::NextPosition() const {
    if (NavMeshCrowd* crowd = CrowdOf(*this, crowdId_))
        return crowd->State(crowdId_).position + Vector3::Up() * baseOffset;
    return Object().Position();
}

void NavMeshAgent::SetNextPosition(Vector3 position) {
    if (NavMeshCrowd* crowd = CrowdOf(*this, crowdId_))
        crowd->MoveTo(crowdId_, position - Vector3::Up() * baseOffset);
}

bool NavMeshAgent::IsOnNavMesh() const {
    NavMeshCrowd* crowd = CrowdOf(*this, crowdId_);
    return crowd && crowd->State(crowdId_).isOnNavMesh;
}

void NavMeshAgent::OnActivate() {
    // An agent that is activated again may report its first failed SetDestination anew.
    warned_ = false;
    GetWorld().GetSystem<NavMeshSystem>().AddAgent(*this);
}

void NavMeshAgent::OnDeactivate() {
    GetWorld().GetSystem<NavMeshSystem>().RemoveAgent(*this);
}

// ---- NavMeshObstacle ----

void NavMeshObstacle::OnActivate() {
    GetWorld().GetSystem<NavMeshSystem>().AddObstacle(*this);
}
void NavMeshObstacle::OnDeactivate() {
    GetWorld().GetSystem<NavMeshSystem>().RemoveObstacle(*this);
}

// ---- Registrations ----

IRONPAW_REFLECT_ENUM(NavMeshSourceShape, "ironpaw.NavMeshSourceShape",
                     {{"Box", NavMeshSourceShape::Box},
                      {"Plane", NavMeshSourceShape::Plane},
                      {"Mesh", NavMeshSourceShape::Mesh}});
IRONPAW_REFLECT_ENUM(NavMeshObstacleShape, "ironpaw.NavMeshObstacleShape",
                     {{"Box", NavMeshObstacleShape::Box}, {"Cylinder", NavMeshObstacleShape::Cylinder}});

// The strings are separate from the C++ names, so renaming a member does not change the registered
// name. The fields of every shape are registered together, though CollectGeometry reads only those
// of the chosen one.
IRONPAW_REFLECT(NavMeshSource, "ironpaw.NavMeshSource")
    .Field("shape", &NavMeshSource::shape)
    .Field("center", &NavMeshSource::center)
    .Field("size", &NavMeshSource::size)
    .Field("vertices", &NavMeshSource::vertices)
    .Field("triangles", &NavMeshSource::triangles)
    .Field("area", &NavMeshSource::area);

IRONPAW_REFLECT(NavMeshBuildSettings, "ironpaw.NavMeshBuildSettings")
    .Field("agentRadius", &NavMeshBuildSettings::agentRadius)
    .Field("agentHeight", &NavMeshBuildSettings::agentHeight)
    .Field("agentMaxClimb", &NavMeshBuildSettings::agentMaxClimb)
    .Field("agentMaxSlope", &NavMeshBuildSettings::agentMaxSlope)
    .Field("cellSize", &NavMeshBuildSettings::cellSize)
    .Field("cellHeight", &NavMeshBuildSettings::cellHeight)
    .Field("tileSize", &NavMeshBuildSettings::tileSize)
    .Field("maxObstacles", &NavMeshBuildSettings::maxObstacles);

IRONPAW_REFLECT(NavMeshAgentParams, "ironpaw.NavMeshAgentParams")
    .Field("radius", &NavMeshAgentParams::radius)
    .Field("height", &NavMeshAgentParams::height)
    .Field("speed", &NavMeshAgentParams::speed)
    .Field("acceleration", &NavMeshAgentParams::acceleration)
    .Field("stoppingDistance", &NavMeshAgentParams::stoppingDistance)
    .Field("autoBraking", &NavMeshAgentParams::autoBraking)
    .Field("avoidancePriority", &NavMeshAgentParams::avoidancePriority)
    .Field("areaMask", &NavMeshAgentParams::areaMask);

IRONPAW_REFLECT(NavMeshSurface, "ironpaw.NavMeshSurface")
    .Field("settings", &NavMeshSurface::settings)
    .Field("layerMask", &NavMeshSurface::layerMask)
    .Field("autoUpdate", &NavMeshSurface::autoUpdate)
    .Field("useCache", &NavMeshSurface::useCache)
    .Op("BuildNavMesh", &NavMeshSurface::BuildNavMesh)
    .Op("RemoveData", &NavMeshSurface::RemoveData);

// Only settings and commands are registered. The id, the warning flag and the written pose version
// are runtime state and stay out.
IRONPAW_REFLECT(NavMeshAgent, "ironpaw.NavMeshAgent")
    .Field("params", &NavMeshAgent::params)
    .Field("baseOffset", &NavMeshAgent::baseOffset)
    .Field("angularSpeed", &NavMeshAgent::angularSpeed)
    .Field("updatePosition", &NavMeshAgent::updatePosition)
    .Field("updateRotation", &NavMeshAgent::updateRotation)
    .Field("isStopped", &NavMeshAgent::isStopped)
    .Op("SetDestination", &NavMeshAgent::SetDestination)
    .Op("ResetPath", &NavMeshAgent::ResetPath)
    .Op("Warp", &NavMeshAgent::Warp);

IRONPAW_REFLECT(NavMeshObstacle, "ironpaw.NavMeshObstacle")
    .Field("shape", &NavMeshObstacle::shape)
    .Field("center", &NavMeshObstacle::center)
    .Field("size", &NavMeshObstacle::size)
    .Field("radius", &NavMeshObstacle::radius)
    .Field("height", &NavMeshObstacle::height)
    .Field("carvingMoveThreshold", &NavMeshObstacle::carvingMoveThreshold);

}  // namespace ironpaw
