// The world's navigation: which surface's mesh is live, the crowd on it, and the frame step that
// moves agents and re-carves obstacles.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "nav_bake_job.h"
#include "navigation/components.h"
#include "runtime/log.h"
#include "runtime/scene_manager.h"
#include "runtime/scene_object.h"
#include "runtime/user_folders.h"

namespace ironpaw {

namespace {

// Besides the item itself, this drops entries whose object is gone, and it removes duplicates too.
// An item that is not in the list is no error. The order of the rest is kept, which matters for
// surfaces_, where the last entry is the current one.
template <class T>
void Erase(std::vector<Ref<T>>& list, const T& item) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Ref<T>& r) { return r.Get() == nullptr || r.Get() == &item; }),
               list.end());
}

// Run before a list is walked, so that the loops can dereference each entry without a null check.
template <class T>
void Compact(std::vector<Ref<T>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<T>& r) { return r.Get() == nullptr; }),
               list.end());
}

// A wait of zero seconds only polls, so this never blocks on a worker. The future must still hold
// its result, that is, get() has not been called on it.
bool Finished(const std::future<detail::NavBakeOutcome>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

// The bake running on a worker, and the ones given up on (a surface unloaded or replaced mid-bake),
// whose workers are left to finish and whose meshes are thrown away. Destroying the futures waits
// for their workers, so none outlives the system.
struct NavMeshSystem::Bakes {
    // The surface is held as a Ref and looked up again when the result is collected, since it can
    // go away during the bake. The gathering time travels along because the report that comes back
    // from the worker replaces the surface's whole report.
    struct Job {
        Ref<NavMeshSurface> surface;
        std::future<detail::NavBakeOutcome> outcome;
        double gatherMilliseconds = 0;
    };
    std::optional<Job> running;
    std::vector<std::future<detail::NavBakeOutcome>> abandoned;
};

std::string NavMeshSystem::DefaultCacheFolder() {
    return user_folders::CacheFolder("navmesh");
}

NavMeshSystem::NavMeshSystem(World& world)
    : world_(world), cacheFolder_(DefaultCacheFolder()), bakes_(std::make_unique<Bakes>()) {}

NavMeshSystem::~NavMeshSystem() = default;

// Out of range values are clamped: 0 becomes 1 and 10000 becomes 4096. The number is read when
// InstallMesh creates a crowd, so a live crowd keeps the size it was made with.
void NavMeshSystem::SetMaxAgents(int maxAgents) {
    maxAgents_ = std::clamp(maxAgents, 1, 4096);
}

// Can take as long as a whole bake, as it bakes on the spot or waits for the worker when a mesh is
// wanted. Null when the world has none.
std::shared_ptr<NavMesh> NavMeshSystem::Mesh() {
    BakeIfNeeded(true);
    return mesh_;
}

// The running bake is given up first, or its result would later replace this mesh. With no owner,
// removing a surface does not take the mesh away.
void NavMeshSystem::SetMesh(std::shared_ptr<NavMesh> mesh) {
    AbandonBackgroundBake();
    InstallMesh(std::move(mesh), nullptr);
}

// The surface added last wins; when it is removed, the one added before it takes over.
NavMeshSurface* NavMeshSystem::CurrentSurface() {
    Compact(surfaces_);
    return surfaces_.empty() ? nullptr : surfaces_.back().Get();
}

std::vector<NavMeshSource*> NavMeshSystem::SourcesFor(const NavMeshSurface& surface) {
    Compact(sources_);
    std::vector<NavMeshSource*> out;
    for (const Ref<NavMeshSource>& s : sources_)
        if (surface.layerMask.Contains(s->Object().Layer())) out.push_back(s.Get());
    return out;
}

// When true, bakes run inside the frame that needs them, so the frame in which a mesh appears does
// not depend on how fast a worker is.
bool NavMeshSystem::Replayable() {
    return world_.Scenes().waitForParse;
}

// An explicit request counts for any surface, while added or removed sources count only when the
// surface updates itself.
bool NavMeshSystem::BakeWanted(const NavMeshSurface& surface) const {
    return bakePending_ || (sourcesChanged_ && surface.autoUpdate);
}

// The baking_ flag stops nesting: gathering calls out to the sources, and one that asked for the
// mesh meanwhile would otherwise start a second bake inside the first.
void NavMeshSystem::BakeIfNeeded(bool needNow) {
    if (baking_) return;
    // Collected before the requests are looked at. With needNow this waits for the worker, and its
    // mesh then serves unless something changed after its geometry was gathered.
    if (bakes_->running || !bakes_->abandoned.empty()) CollectBackgroundBake(needNow);
    NavMeshSurface* surface = CurrentSurface();
    if (!surface || !BakeWanted(*surface)) return;
    // While a scene loads, the load's ready check starts the bake in the background once all of
    // its sources are in; a bake already running is waited for.
    if (!needNow && !Replayable() && (bakes_->running || world_.Scenes().IsLoading())) return;
    baking_ = true;
    BakeNow(*surface);
    baking_ = false;
}

// Meant to be polled: it is false while a worker is busy, and each call installs a finished mesh.
// It is also true when there is no surface or no geometry, so true does not promise a mesh.
bool NavMeshSystem::ReadyForPlay() {
    if (Replayable()) return true;  // bakes in the frame it is first needed, as a replay expects
    CollectBackgroundBake(false);
    // A change that arrives while a worker is busy restarts the bake, as StartBackgroundBake gives
    // up the running one, whose geometry is out of date.
    if (NavMeshSurface* surface = CurrentSurface(); surface && BakeWanted(*surface))
        StartBackgroundBake(*surface);
    return !bakes_->running;
}

bool NavMeshSystem::IsBakingInBackground() const {
    return bakes_->running.has_value();
}

// Runs on the calling thread, since it reads scene objects. On false the surface's report is
// already filled in and the live mesh is gone, so callers just return.
bool NavMeshSystem::GatherInput(NavMeshSurface& surface, detail::NavBakeInput& input, double& milliseconds) {
    const auto started = std::chrono::steady_clock::now();
    for (const NavMeshSource* source : SourcesFor(surface))
        source->CollectGeometry(input.geometry);
    input.settings = surface.settings;
    input.cacheFolder = surface.useCache ? cacheFolder_ : std::string();
    milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (input.geometry.TriangleCount() > 0) return true;
    surface.report_ = NavMeshBakeReport{};
    surface.report_.message = "no navigation geometry";
    Log::Warning("NavMeshSurface '" + surface.Object().Name() +
                 "': no NavMeshSource geometry on its layers; the world has no navigation mesh");
    InstallMesh(nullptr, &surface);
    return false;
}

// Common end of both kinds of bake. A failed bake also removes the mesh that was live. For a
// background bake, inBackground is passed on as keepRequests, so that changes made while the
// worker ran still lead to another bake.
bool NavMeshSystem::FinishBake(NavMeshSurface& surface, detail::NavBakeOutcome&& outcome,
                               double gatherMilliseconds, bool inBackground) {
    const std::string& name = surface.Object().Name();
    surface.report_ = std::move(outcome.report);
    // These two are set after the report is moved in, which would overwrite them.
    surface.report_.gatherMilliseconds = gatherMilliseconds;
    surface.report_.inBackground = inBackground;
    if (!outcome.mesh) {
        Log::Error("NavMeshSurface '" + name + "': baking the navigation mesh failed: " + outcome.error);
        InstallMesh(nullptr, &surface, inBackground);
        return false;
    }
    if (surface.report_.fromCache)
        Log::Info("NavMeshSurface '" + name + "': navigation mesh loaded from " + surface.report_.cacheFile);
    else
        Log::Info("NavMeshSurface '" + name + "': navigation mesh baked (" +
                  std::to_string(outcome.mesh->PolygonCount()) + " polygons, " +
                  std::to_string(static_cast<int>(surface.report_.bakeMilliseconds)) + " ms" +
                  (inBackground ? ", on a worker)" : ")"));
    InstallMesh(std::shared_ptr<NavMesh>(std::move(outcome.mesh)), &surface, inBackground);
    return true;
}

// Blocks for the whole bake. It does not look at the request flags; BakeIfNeeded does that for its
// own calls.
bool NavMeshSystem::BakeNow(NavMeshSurface& surface) {
    AbandonBackgroundBake();
    detail::NavBakeInput input;
    double gatherMilliseconds = 0;
    if (!GatherInput(surface, input, gatherMilliseconds)) return false;
    return FinishBake(surface, detail::RunNavBake(input), gatherMilliseconds, false);
}

void NavMeshSystem::StartBackgroundBake(NavMeshSurface& surface) {
    AbandonBackgroundBake();
    detail::NavBakeInput input;
    double gatherMilliseconds = 0;
    if (!GatherInput(surface, input, gatherMilliseconds)) return;
    // The request is taken: sources that come or go from here on ask for another bake.
    bakePending_ = false;
    sourcesChanged_ = false;
    bakes_->running =
        Bakes::Job{Ref<NavMeshSurface>(&surface), detail::StartNavBake(std::move(input)), gatherMilliseconds};
}

void NavMeshSystem::CollectBackgroundBake(bool wait) {
    // Only finished futures are dropped here, because destroying an unfinished one would wait for
    // its worker.
    std::erase_if(bakes_->abandoned, Finished);
    if (!bakes_->running || (!wait && !Finished(bakes_->running->outcome))) return;
    // The slot is emptied before the mesh is installed, so that nothing reached from FinishBake
    // sees this job as still running. Moving out of the optional leaves it engaged, hence the
    // reset.
    Bakes::Job job = std::move(*bakes_->running);
    bakes_->running.reset();
    // Blocks only when wait is true and the worker is not done yet.
    detail::NavBakeOutcome outcome = job.outcome.get();
    // A surface that went away, or was replaced as the current one, never gets this mesh.
    NavMeshSurface* surface = job.surface.Get();
    if (!surface || surface != CurrentSurface()) return;
    FinishBake(*surface, std::move(outcome), job.gatherMilliseconds, true);
}

void NavMeshSystem::DropBakeOf(const NavMeshSurface& surface) {
    if (bakes_->running && bakes_->running->surface.Get() == &surface) AbandonBackgroundBake();
}

// The future is parked instead of destroyed, so the caller does not have to wait for the worker.
// CollectBackgroundBake clears it out once it is done.
void NavMeshSystem::AbandonBackgroundBake() {
    if (!bakes_->running) return;
    bakes_->abandoned.push_back(std::move(bakes_->running->outcome));
    bakes_->running.reset();
}

// The one place where the live mesh changes. What must survive is read from the old crowd first,
// then crowd and mesh are swapped, then agents and obstacles are put on the new mesh. A null mesh
// leaves the agents unplaced, and their destinations are lost.
void NavMeshSystem::InstallMesh(std::shared_ptr<NavMesh> mesh, NavMeshSurface* owner, bool keepRequests) {
    // Destinations survive the swap; the agents walk on toward them over the new mesh.
    struct Carried {
        NavMeshAgent* agent;
        bool hasPath;
        Vector3 destination;
    };
    std::vector<Carried> carried;
    Compact(agents_);
    for (const Ref<NavMeshAgent>& a : agents_) {
        Carried c{a.Get(), false, {}};
        if (crowd_ && a->crowdId_ >= 0) {
            const NavMeshAgentState st = crowd_->State(a->crowdId_);
            c.hasPath = st.hasPath;
            c.destination = st.destination;
        }
        a->crowdId_ = -1;
        carried.push_back(c);
    }
    Compact(obstacles_);
    // The handles belong to the outgoing mesh, so they are forgotten rather than removed one by
    // one.
    for (const Ref<NavMeshObstacle>& o : obstacles_)
        o->handle_ = 0;
    crowd_.reset();

    mesh_ = std::move(mesh);
    meshOwner_ = Ref<NavMeshSurface>(owner);
    // Obstacles remember the generation they were carved in, which tells a handle of this mesh
    // from one of an earlier mesh.
    ++meshGeneration_;
    if (!keepRequests) {
        bakePending_ = false;
        sourcesChanged_ = false;
    }
    if (!mesh_) return;
    warnedNoMesh_ = false;
    crowd_ = std::make_unique<NavMeshCrowd>(mesh_, maxAgents_);
    for (const Carried& c : carried)
        if (PlaceAgent(*c.agent) && c.hasPath) crowd_->SetDestination(c.agent->crowdId_, c.destination);
    for (const Ref<NavMeshObstacle>& o : obstacles_)
        UpdateObstacle(*o);
}

// The crowd works at ground level, baseOffset below the object: an object at height 3 with an
// offset of 1 walks at height 2, and Step adds the 1 back. True means the agent has a slot in the
// crowd, even if it stands off the mesh.
bool NavMeshSystem::PlaceAgent(NavMeshAgent& agent) {
    if (!crowd_) return false;
    SceneObject& obj = agent.Object();
    const Vector3 position = obj.Position() - Vector3::Up() * agent.baseOffset;
    if (!position.IsFinite()) {
        // Step tries unplaced agents again every frame, so without warned_ the log would fill up.
        if (!agent.warned_)
            Log::Warning("NavMeshAgent '" + obj.Name() + "': its position is not finite; not placed");
        agent.warned_ = true;
        return false;
    }
    const int id = crowd_->AddAgent(position, agent.params);
    if (id < 0) {
        if (!agent.warned_)
            Log::Error("NavMeshAgent '" + obj.Name() + "': the crowd is full (" +
                       std::to_string(crowd_->MaxAgents()) + " agents); raise NavMeshSystem::SetMaxAgents");
        agent.warned_ = true;
        return false;
    }
    agent.crowdId_ = id;
    // Remembered so that the next Step does not take the current pose for a move made by someone
    // else.
    agent.writtenPose_ = obj.PoseVersion();
    if (!crowd_->State(id).isOnNavMesh) {
        Log::Warning("NavMeshAgent '" + obj.Name() + "' is not close enough to the navigation mesh");
        agent.warned_ = true;
    }
    return true;
}

// A handle from an earlier generation is not passed on, as it could name a different obstacle in
// the current mesh. Calling this twice does no harm, since the handle is then 0.
void NavMeshSystem::Uncarve(NavMeshObstacle& obstacle) {
    if (obstacle.handle_ != 0 && mesh_ && obstacle.carvedGeneration_ == meshGeneration_)
        mesh_->RemoveObstacle(obstacle.handle_);
    obstacle.handle_ = 0;
}

// Called for each obstacle in every Step, so it carves again only when shape, place or turn differ
// enough from what was last carved.
void NavMeshSystem::UpdateObstacle(NavMeshObstacle& o) {
    if (!mesh_) {
        o.handle_ = 0;
        return;
    }
    SceneObject& obj = o.Object();
    // Carving under an object's own agent would leave that agent without ground.
    if (const NavMeshAgent* own = obj.GetComponent<NavMeshAgent>(); own && own->IsActiveAndEnabled()) {
        Uncarve(o);
        return;
    }
    const Vector3 position = obj.TransformPoint(o.center);
    const Vector3 scale = obj.LossyScale();
    const float yaw = obj.EulerAngles().y;
    Vector3 size;
    if (o.shape == NavMeshObstacleShape::Box) {
        const Vector3 s = Vector3::Scale(o.size, scale);
        // Half extents, made positive because a mirrored object has a negative scale: a size of 2
        // at scale -3 gives 3.
        size = {std::fabs(s.x) * 0.5f, std::fabs(s.y) * 0.5f, std::fabs(s.z) * 0.5f};
    } else {
        // A cylinder stays round, so the larger horizontal scale counts: radius 0.5 at scale (2,
        // 1, 3) gives 1.5. Here y is the full height, not half of it as for a box.
        size = {o.radius * std::max(std::fabs(scale.x), std::fabs(scale.z)), o.height * std::fabs(scale.y),
                0};
    }
    // The comparison is with the last carved values, not the last frame, so slow drift adds up
    // until it passes the threshold. A threshold of 0 or less carves again on every call. A
    // cylinder looks the same from all sides, so its yaw is ignored.
    if (o.handle_ != 0 && o.carvedGeneration_ == meshGeneration_ && size == o.carvedSize_ &&
        Vector3::Distance(position, o.carvedPosition_) < std::max(o.carvingMoveThreshold, 0.0f) &&
        (o.shape == NavMeshObstacleShape::Cylinder || std::fabs(Mathf::DeltaAngle(yaw, o.carvedYaw_)) < 5.0f))
        return;
    Uncarve(o);
    // The cylinder is placed by its base, so the centre is lowered by half the height: centre at 5
    // and height 2 gives 4.
    o.handle_ = o.shape == NavMeshObstacleShape::Box
                    ? mesh_->AddBoxObstacle(position, size, yaw)
                    : mesh_->AddCylinderObstacle(position - Vector3::Up() * (size.y * 0.5f), size.x, size.y);
    o.carvedGeneration_ = meshGeneration_;
    o.carvedPosition_ = position;
    o.carvedYaw_ = yaw;
    o.carvedSize_ = size;
}

// Warns once until a mesh is installed again. It returns false so that callers can return its
// result directly.
bool NavMeshSystem::WarnNoMesh(const char* what) {
    if (!warnedNoMesh_)
        Log::Warning(
            std::string("Navigation: ") + what +
            " found no navigation mesh in the world (add a NavMeshSurface and NavMeshSource geometry)");
    warnedNoMesh_ = true;
    return false;
}

bool NavMeshSystem::CalculatePath(const Vector3& from, const Vector3& to, int areaMask, NavMeshPath& path) {
    path.Clear();
    const auto mesh = Mesh();
    if (!mesh) return WarnNoMesh("CalculatePath");
    return mesh->CalculatePath(from, to, areaMask, path);
}

bool NavMeshSystem::SamplePosition(const Vector3& point, NavMeshHit& hit, float maxDistance, int areaMask) {
    hit = NavMeshHit{};
    const auto mesh = Mesh();
    if (!mesh) return WarnNoMesh("SamplePosition");
    return mesh->SamplePosition(point, hit, maxDistance, areaMask);
}

// True means the ray was blocked, so a world without a mesh answers true, unlike the other two
// queries.
bool NavMeshSystem::Raycast(const Vector3& from, const Vector3& to, NavMeshHit& hit, int areaMask) {
    hit = NavMeshHit{};
    const auto mesh = Mesh();
    if (!mesh) {
        // Nothing to walk on: the ray is blocked where it starts.
        hit.position = from;
        hit.hit = true;
        WarnNoMesh("Raycast");
        return true;
    }
    return mesh->Raycast(from, to, hit, areaMask);
}

void NavMeshSystem::OnAnimate() {
    Step(world_.Time().deltaTime);
}

// Obstacles are carved before the crowd moves, so agents react to them in the same frame. Each
// agent's settings and outside moves go into the crowd, the crowd advances once, and the results
// are written back to the objects.
void NavMeshSystem::Step(float deltaSeconds) {
    BakeIfNeeded(false);
    Compact(obstacles_);
    for (const Ref<NavMeshObstacle>& o : obstacles_)
        UpdateObstacle(*o);
    if (!crowd_) return;

    Compact(agents_);
    for (const Ref<NavMeshAgent>& ref : agents_) {
        NavMeshAgent& a = *ref;
        // Agents that found no place earlier, for example because the crowd was full, get another
        // try here.
        if (a.crowdId_ < 0 && !PlaceAgent(a)) continue;
        crowd_->SetParams(a.crowdId_, a.params);
        crowd_->SetStopped(a.crowdId_, a.isStopped);
        SceneObject& obj = a.Object();
        // Someone else moved the object (or owns its position): the agent continues from there.
        if (!a.updatePosition || obj.PoseVersion() != a.writtenPose_)
            crowd_->MoveTo(a.crowdId_, obj.Position() - Vector3::Up() * a.baseOffset);
    }
    crowd_->Update(deltaSeconds);
    for (const Ref<NavMeshAgent>& ref : agents_) {
        NavMeshAgent& a = *ref;
        if (a.crowdId_ < 0) continue;
        const NavMeshAgentState st = crowd_->State(a.crowdId_);
        SceneObject& obj = a.Object();
        // An agent off the mesh has no ground to follow, so its object stays where it is.
        if (a.updatePosition && st.isOnNavMesh) obj.SetPosition(st.position + Vector3::Up() * a.baseOffset);
        if (a.updateRotation && deltaSeconds > 0) {
            // Height is left out so that agents stay upright on slopes. Below a speed of 0.01
            // (squared, 1e-4) the direction is too unsteady to face.
            const Vector3 flat{st.velocity.x, 0, st.velocity.z};
            if (flat.SqrMagnitude() > 1e-4f)
                obj.SetRotation(Quaternion::RotateTowards(obj.Rotation(), Quaternion::LookRotation(flat),
                                                          std::max(a.angularSpeed, 0.0f) * deltaSeconds));
        }
        // Taken after both writes, so that the agent's own movement is not mistaken for someone
        // else's in the next Step.
        a.writtenPose_ = obj.PoseVersion();
    }
}

void NavMeshSystem::AddSource(NavMeshSource& source) {
    sources_.emplace_back(&source);
    sourcesChanged_ = true;
}

void NavMeshSystem::RemoveSource(NavMeshSource& source) {
    Erase(sources_, source);
    sourcesChanged_ = true;
}

// Adding a surface again moves it to the end, which makes it the current one.
void NavMeshSystem::AddSurface(NavMeshSurface& surface) {
    Erase(surfaces_, surface);
    surfaces_.emplace_back(&surface);
    bakePending_ = true;
}

void NavMeshSystem::RemoveSurface(NavMeshSurface& surface) {
    DropBakeOf(surface);
    // Asked before the erase, after which the answer would be lost.
    const bool wasCurrent = CurrentSurface() == &surface;
    Erase(surfaces_, surface);
    if (meshOwner_.Get() == &surface) InstallMesh(nullptr, nullptr);
    // The surface that takes over needs a mesh of its own. This comes after InstallMesh, which can
    // clear the request.
    if (wasCurrent && CurrentSurface()) bakePending_ = true;
}

void NavMeshSystem::AddAgent(NavMeshAgent& agent) {
    Erase(agents_, agent);
    agents_.emplace_back(&agent);
    agent.crowdId_ = -1;
    // Placed now when a mesh is live; a pending bake waits until navigation is first needed, so
    // that every source of the scene being loaded is registered by then.
    if (mesh_) PlaceAgent(agent);
}

void NavMeshSystem::RemoveAgent(NavMeshAgent& agent) {
    if (crowd_ && agent.crowdId_ >= 0) crowd_->RemoveAgent(agent.crowdId_);
    agent.crowdId_ = -1;
    Erase(agents_, agent);
}

void NavMeshSystem::AddObstacle(NavMeshObstacle& obstacle) {
    Erase(obstacles_, obstacle);
    obstacles_.emplace_back(&obstacle);
    obstacle.handle_ = 0;
    if (mesh_) UpdateObstacle(obstacle);
}

void NavMeshSystem::RemoveObstacle(NavMeshObstacle& obstacle) {
    // Must come while the handle is still known, or the hole would stay in the mesh.
    Uncarve(obstacle);
    Erase(obstacles_, obstacle);
}

}  // namespace ironpaw
