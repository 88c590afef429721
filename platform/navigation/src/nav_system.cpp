// The world's navigation: which surface's mesh is live, the crowd on it, and the frame step that
// moves agents and re-carves obstacles.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "navigation/components.h"
#include "runtime/log.h"
#include "runtime/scene_object.h"
#include "runtime/user_folders.h"

namespace ironpaw {

namespace {

template <class T>
void Erase(std::vector<Ref<T>>& list, const T& item) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Ref<T>& r) { return r.Get() == nullptr || r.Get() == &item; }),
               list.end());
}

template <class T>
void Compact(std::vector<Ref<T>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<T>& r) { return r.Get() == nullptr; }),
               list.end());
}

}  // namespace

std::string NavMeshSystem::DefaultCacheFolder() {
    return user_folders::CacheFolder("navmesh");
}

NavMeshSystem::NavMeshSystem(World& world) : world_(world), cacheFolder_(DefaultCacheFolder()) {}

NavMeshSystem::~NavMeshSystem() = default;

void NavMeshSystem::SetMaxAgents(int maxAgents) {
    maxAgents_ = std::clamp(maxAgents, 1, 4096);
}

std::shared_ptr<NavMesh> NavMeshSystem::Mesh() {
    BakeIfNeeded();
    return mesh_;
}

void NavMeshSystem::SetMesh(std::shared_ptr<NavMesh> mesh) {
    InstallMesh(std::move(mesh), nullptr);
}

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

void NavMeshSystem::BakeIfNeeded() {
    if (baking_) return;
    NavMeshSurface* surface = CurrentSurface();
    if (!surface) return;
    if (!bakePending_ && !(sourcesChanged_ && surface->autoUpdate)) return;
    baking_ = true;
    surface->BuildNavMesh();
    baking_ = false;
}

void NavMeshSystem::InstallMesh(std::shared_ptr<NavMesh> mesh, NavMeshSurface* owner) {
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
    for (const Ref<NavMeshObstacle>& o : obstacles_)
        o->handle_ = 0;
    crowd_.reset();

    mesh_ = std::move(mesh);
    meshOwner_ = Ref<NavMeshSurface>(owner);
    ++meshGeneration_;
    bakePending_ = false;
    sourcesChanged_ = false;
    if (!mesh_) return;
    warnedNoMesh_ = false;
    crowd_ = std::make_unique<NavMeshCrowd>(mesh_, maxAgents_);
    for (const Carried& c : carried)
        if (PlaceAgent(*c.agent) && c.hasPath) crowd_->SetDestination(c.agent->crowdId_, c.destination);
    for (const Ref<NavMeshObstacle>& o : obstacles_)
        UpdateObstacle(*o);
}

bool NavMeshSystem::PlaceAgent(NavMeshAgent& agent) {
    if (!crowd_) return false;
    SceneObject& obj = agent.Object();
    const Vector3 position = obj.Position() - Vector3::Up() * agent.baseOffset;
    if (!position.IsFinite()) {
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
    agent.writtenPose_ = obj.PoseVersion();
    if (!crowd_->State(id).isOnNavMesh) {
        Log::Warning("NavMeshAgent '" + obj.Name() + "' is not close enough to the navigation mesh");
        agent.warned_ = true;
    }
    return true;
}

void NavMeshSystem::Uncarve(NavMeshObstacle& obstacle) {
    if (obstacle.handle_ != 0 && mesh_ && obstacle.carvedGeneration_ == meshGeneration_)
        mesh_->RemoveObstacle(obstacle.handle_);
    obstacle.handle_ = 0;
}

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
        size = {std::fabs(s.x) * 0.5f, std::fabs(s.y) * 0.5f, std::fabs(s.z) * 0.5f};
    } else {
        size = {o.radius * std::max(std::fabs(scale.x), std::fabs(scale.z)), o.height * std::fabs(scale.y),
                0};
    }
    if (o.handle_ != 0 && o.carvedGeneration_ == meshGeneration_ && size == o.carvedSize_ &&
        Vector3::Distance(position, o.carvedPosition_) < std::max(o.carvingMoveThreshold, 0.0f) &&
        (o.shape == NavMeshObstacleShape::Cylinder || std::fabs(Mathf::DeltaAngle(yaw, o.carvedYaw_)) < 5.0f))
        return;
    Uncarve(o);
    o.handle_ = o.shape == NavMeshObstacleShape::Box
                    ? mesh_->AddBoxObstacle(position, size, yaw)
                    : mesh_->AddCylinderObstacle(position - Vector3::Up() * (size.y * 0.5f), size.x, size.y);
    o.carvedGeneration_ = meshGeneration_;
    o.carvedPosition_ = position;
    o.carvedYaw_ = yaw;
    o.carvedSize_ = size;
}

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

void NavMeshSystem::Step(float deltaSeconds) {
    BakeIfNeeded();
    Compact(obstacles_);
    for (const Ref<NavMeshObstacle>& o : obstacles_)
        UpdateObstacle(*o);
    if (!crowd_) return;

    Compact(agents_);
    for (const Ref<NavMeshAgent>& ref : agents_) {
        NavMeshAgent& a = *ref;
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
        if (a.updatePosition && st.isOnNavMesh) obj.SetPosition(st.position + Vector3::Up() * a.baseOffset);
        if (a.updateRotation && deltaSeconds > 0) {
            const Vector3 flat{st.velocity.x, 0, st.velocity.z};
            if (flat.SqrMagnitude() > 1e-4f)
                obj.SetRotation(Quaternion::RotateTowards(obj.Rotation(), Quaternion::LookRotation(flat),
                                                          std::max(a.angularSpeed, 0.0f) * deltaSeconds));
        }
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

void NavMeshSystem::AddSurface(NavMeshSurface& surface) {
    Erase(surfaces_, surface);
    surfaces_.emplace_back(&surface);
    bakePending_ = true;
}

void NavMeshSystem::RemoveSurface(NavMeshSurface& surface) {
    const bool wasCurrent = CurrentSurface() == &surface;
    Erase(surfaces_, surface);
    if (meshOwner_.Get() == &surface) InstallMesh(nullptr, nullptr);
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
    Uncarve(obstacle);
    Erase(obstacles_, obstacle);
}

}  // namespace ironpaw
