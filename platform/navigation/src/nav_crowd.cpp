// The crowd on top of the library's: synchronous paths, arrival within a stopping distance with
// braking, priorities, and agents following moves made by others.

#include "navigation/nav_crowd.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "nav_mesh_impl.h"
#include "runtime/log.h"

namespace ironpaw {

namespace detail {

namespace {

// The corridor of a crowd agent holds this many polygons (the library's own path buffer size).
constexpr int kCorridorPolys = 256;
// Closer than this to the end of its path, an agent has arrived.
constexpr float kArriveEpsilon = 0.01f;
// A destination asked for again within this distance of the one planned for keeps its path.
constexpr float kSameDestination = 0.005f;
// ToDetour gives these flags to a new agent. Steering starts from the same set each frame, so a
// flag it took away near a goal comes back by itself.
constexpr unsigned char kUpdateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE |
                                       DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;

// Memory from dtAllocCrowd has to go back through dtFreeCrowd; a plain delete would bypass the
// library's allocator.
struct CrowdDeleter {
    void operator()(dtCrowd* p) const { dtFreeCrowd(p); }
};

// What the crowd remembers about an agent beyond the library's own data. Records sit at the same
// index as the library's agents and are reset both when an id is given out and when it is freed,
// so nothing carries over to the next user of that id.
struct AgentRecord {
    bool used = false;
    NavMeshAgentParams params;
    // The top speed last handed to the library, which may be below params.speed while the agent
    // brakes or is stopped. Negative means none was handed over.
    float appliedSpeed = -1;
    bool stopped = false;
    bool hasDestination = false;
    // Kept here because an unreachable target is replaced by the reachable point, after which the
    // library itself considers the path complete.
    bool partial = false;
    // Asks the next Update for one attempt to put the agent back on the mesh.
    bool needsPlacement = false;
    // The wanted point after it was moved onto the mesh. It stays the wanted point even when the
    // path ends short of it.
    Vector3 destination;
    /// The destination as asked for when the path was planned (before it was moved onto the mesh),
    /// and what the plan depended on; `keepable` when asking again for it may keep the path.
    bool keepable = false;
    Vector3 asked;
    uint32_t askedVersion = 0;
    int askedMask = 0;
};

// These are the states of the library's own queued planning. SetDestination plans at once and
// skips them, so they appear when the crowd replans during its update.
bool Pending(const dtCrowdAgent& ag) {
    return ag.targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
           ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

}  // namespace

struct NavMeshCrowdImpl {
    std::shared_ptr<NavMesh> mesh;
    // Declared after the mesh, so it is destroyed first, while the navigation mesh it was
    // initialised with is still alive.
    std::unique_ptr<dtCrowd, CrowdDeleter> crowd;
    int maxAgents = 0;
    int count = 0;
    float maxAgentRadius = 1;
    std::vector<AgentRecord> agents;
    // Slot 0 is reserved for the mask of all areas, which the constructor fills in; that is why
    // the count starts at 1.
    int filterMasks[DT_CROWD_MAX_QUERY_FILTER_TYPE] = {};
    int filterCount = 1;
    bool warnedFilters = false;
    // The mesh's paths version the filters' area costs were copied at.
    uint32_t filtersVersion = 0;
    // Scratch buffers shared by the planning and path queries, mutable so that const queries can
    // fill them. Their contents last only until the next such call, and calls on one crowd must
    // not overlap.
    mutable std::vector<dtPolyRef> path = std::vector<dtPolyRef>(kCorridorPolys);
    mutable std::vector<float> straight = std::vector<float>(kMaxCorners * 3);

    NavMeshImpl& Mesh() const { return mesh->Impl(); }
    dtNavMeshQuery* Query() const { return Mesh().query.get(); }
    // Does no checking: the id must have passed IsValid or come straight from addAgent.
    dtCrowdAgent& Agent(int id) const { return *crowd->getEditableAgent(id); }
    const dtQueryFilter* FilterOf(int id) const { return crowd->getFilter(Agent(id).params.queryFilterType); }

    // Finds or claims the library filter for an area mask. Agents with equal masks share a slot:
    // the first new mask gets slot 1, a second agent with that mask gets slot 1 again, and the
    // next new mask gets slot 2. Slots are not given back, so masks no longer in use still count
    // toward the limit.
    int FilterSlot(int areaMask) {
        for (int i = 0; i < filterCount; ++i)
            if (filterMasks[i] == areaMask) return i;
        if (filterCount < DT_CROWD_MAX_QUERY_FILTER_TYPE) {
            filterMasks[filterCount] = areaMask;
            *crowd->getEditableFilter(filterCount) = Mesh().Filter(areaMask);
            return filterCount++;
        }
        if (!warnedFilters) {
            Log::Warning(
                "Navigation crowd: more than 16 different area masks; further agents walk every area");
            warnedFilters = true;
        }
        return 0;
    }

    // The library holds copies of the filters, which do not follow later changes of area costs.
    // Recording the version lets SetDestination see when the copies are out of date.
    void RefreshFilters() {
        for (int i = 0; i < filterCount; ++i)
            *crowd->getEditableFilter(i) = Mesh().Filter(filterMasks[i]);
        filtersVersion = Mesh().pathsVersion;
    }

    // Translates the settings for the library. The priority becomes a separation weight from 0 to
    // 4: priority 0 gives 0, 50 gives about 2.02, and 99 or more gives 4. Converting a new area
    // mask may also claim a filter slot.
    dtCrowdAgentParams ToDetour(const NavMeshAgentParams& p, float maxSpeed) {
        dtCrowdAgentParams d{};
        // The crowd was initialised for agents up to maxAgentRadius, so a larger radius is cut to
        // that limit.
        d.radius = std::min(p.radius, maxAgentRadius);
        d.height = p.height;
        d.maxAcceleration = p.acceleration;
        d.maxSpeed = maxSpeed;
        d.collisionQueryRange = d.radius * 12.0f;
        d.pathOptimizationRange = d.radius * 30.0f;
        // The library has no priorities; an agent that keeps less distance from its neighbours
        // leaves it to them to make room, which is what a higher priority (lower number) means.
        d.separationWeight = 4.0f * static_cast<float>(std::clamp(p.avoidancePriority, 0, 99)) / 99.0f;
        d.updateFlags = kUpdateFlags;
        d.obstacleAvoidanceType = 0;
        d.queryFilterType = static_cast<unsigned char>(FilterSlot(p.areaMask));
        d.userData = nullptr;
        return d;
    }

    // Size of the search for a place on the mesh, with lower limits so that small agents still
    // find ground slightly away from them. Radius 0.3 and height 1.8 give (1, 2, 1); radius 0.8
    // and height 3 give (1.6, 3, 1.6).
    Vector3 PlacementExtents(int id) const {
        const NavMeshAgentParams& p = agents[static_cast<size_t>(id)].params;
        const float side = std::max(p.radius * 2.0f, 1.0f);
        return {side, std::max(p.height, 2.0f), side};
    }

    // Puts the agent at rest on one polygon. Old velocities, neighbours and corners are cleared,
    // since they belong to the previous place. The move target is left alone, so the caller has to
    // plan again or reset it, as TryPlace does.
    void Place(int id, dtPolyRef ref, const Vector3& onMesh) {
        dtCrowdAgent& ag = Agent(id);
        ag.corridor.reset(ref, Ptr(onMesh));
        ag.boundary.reset();
        dtVcopy(ag.npos, Ptr(onMesh));
        dtVset(ag.vel, 0, 0, 0);
        dtVset(ag.dvel, 0, 0, 0);
        dtVset(ag.nvel, 0, 0, 0);
        dtVset(ag.disp, 0, 0, 0);
        ag.desiredSpeed = 0;
        ag.nneis = 0;
        ag.ncorners = 0;
        ag.topologyOptTime = 0;
        ag.targetReplanTime = 0;
        ag.partial = false;
        // Has to be set before a new plan is made, because SetDestination refuses an agent that is
        // not walking.
        ag.state = DT_CROWDAGENT_STATE_WALKING;
        agents[static_cast<size_t>(id)].needsPlacement = false;
        // The corridor is now a single polygon, so the earlier plan cannot be kept even for the
        // same destination.
        agents[static_cast<size_t>(id)].keepable = false;
    }

    bool TryPlace(int id, const Vector3& position) {
        Vector3 onMesh;
        const dtPolyRef ref = Mesh().Nearest(position, PlacementExtents(id), *FilterOf(id), onMesh);
        // Nothing has been changed at this point, so a failed attempt leaves the agent as it was.
        if (!ref) return false;
        Place(id, ref, onMesh);
        AgentRecord& rec = agents[static_cast<size_t>(id)];
        // The corridor was replaced, so a destination still wanted is planned again from here. If
        // that fails the path is dropped, so the agent does not steer by a target its corridor no
        // longer leads to.
        if (rec.hasDestination && !SetDestination(id, rec.destination)) ResetPath(id);
        return true;
    }

    void ResetPath(int id) {
        crowd->resetMoveTarget(id);
        dtCrowdAgent& ag = Agent(id);
        // Shrinks the corridor to the polygon the agent stands on. An agent off the mesh has no
        // first polygon, and there is nothing to shrink.
        if (ag.corridor.getFirstPoly()) ag.corridor.reset(ag.corridor.getFirstPoly(), ag.npos);
        ag.ncorners = 0;
        ag.partial = false;
        AgentRecord& rec = agents[static_cast<size_t>(id)];
        rec.hasDestination = false;
        rec.partial = false;
    }

    /// The agent follows a complete path planned for (nearly) this destination, on the mesh and
    /// with the costs it was planned on: the crowd keeps that path up to date as the agent walks,
    /// so planning it again would find the same way.
    bool FollowsPathTo(int id, const Vector3& destination) const {
        const AgentRecord& rec = agents[static_cast<size_t>(id)];
        const dtCrowdAgent& ag = Agent(id);
        // The distance is measured to the point as asked for, not to the one on the mesh. A caller
        // that repeats a point hovering above the ground therefore still matches. A change of
        // mesh, costs or area mask makes the test fail and leads to a new plan.
        return rec.keepable && rec.hasDestination && !rec.partial &&
               rec.askedVersion == Mesh().pathsVersion && rec.askedMask == rec.params.areaMask &&
               ag.targetState == DT_CROWDAGENT_TARGET_VALID && !ag.targetReplan && !ag.partial &&
               ag.corridor.getPathCount() > 0 &&
               (destination - rec.asked).SqrMagnitude() <= kSameDestination * kSameDestination;
    }

    // Plans within the call and hands the finished corridor to the library. A false return comes
    // before any agent state is written, so the previous path stays in force.
    bool SetDestination(int id, const Vector3& destination) {
        dtCrowdAgent& ag = Agent(id);
        if (ag.state != DT_CROWDAGENT_STATE_WALKING) return false;
        if (FollowsPathTo(id, destination)) return true;
        const dtQueryFilter* filter = FilterOf(id);
        const NavMeshAgentParams& p = agents[static_cast<size_t>(id)].params;
        Vector3 target;
        const dtPolyRef endRef = Mesh().NearestWidening(
            destination,
            {std::max(p.radius * 2.0f, 0.5f), std::max(p.height, 1.0f), std::max(p.radius * 2.0f, 0.5f)},
            256.0f, *filter, target);
        // Zero when the corridor is empty, as for an agent that was carried off the mesh.
        const dtPolyRef startRef = ag.corridor.getFirstPoly();
        if (!endRef || !startRef) return false;
        bool partial = false, truncated = false;
        // Where the path will really end: the target itself, unless the search below finds only a
        // nearer reachable point.
        Vector3 reach = target;
        const Vector3 start = ToVector(ag.corridor.getPos());
        // The direct run is tried first, and the full search is needed only when it yields no
        // polygons. Both write into the shared path buffer.
        int n = Mesh().StraightRun(startRef, start, endRef, target, *filter, path.data(), kCorridorPolys);
        if (n == 0)
            n = Mesh().FindPathOrNearest(startRef, start, endRef, target, *filter, path.data(),
                                         kCorridorPolys, reach, partial, truncated);
        if (n == 0) return false;
        // The new path starts on the agent's own polygon, so the walls and edges gathered around
        // it (the boundary) still hold; the crowd refreshes them as the agent moves on.
        ag.corridor.setCorridor(Ptr(reach), path.data(), n);
        ag.partial = false;
        // An unreachable target becomes the reachable point itself, so the crowd does not keep
        // replanning toward it; a merely long path keeps its target and is extended near its end.
        ag.targetRef = truncated ? endRef : path[static_cast<size_t>(n - 1)];
        dtVcopy(ag.targetPos, truncated ? Ptr(target) : Ptr(reach));
        ag.targetPathqRef = DT_PATHQ_INVALID;
        ag.targetReplan = false;
        ag.targetReplanTime = 0;
        ag.targetState = DT_CROWDAGENT_TARGET_VALID;
        // Corners are found now rather than in the next crowd update. Without them Remaining would
        // return 0, and the next Steering would take the agent for arrived and hold it still for a
        // frame.
        ag.ncorners = ag.corridor.findCorners(ag.cornerVerts, ag.cornerFlags, ag.cornerPolys,
                                              DT_CROWDAGENT_MAX_CORNERS, Query(), filter);
        AgentRecord& rec = agents[static_cast<size_t>(id)];
        rec.hasDestination = true;
        rec.destination = target;
        rec.partial = partial;
        // A partial path might reach further on a later try, and a truncated one is not complete
        // yet, so asking again plans again in both cases.
        rec.keepable = !partial && !truncated;
        rec.asked = destination;
        rec.askedVersion = Mesh().pathsVersion;
        rec.askedMask = rec.params.areaMask;
        return true;
    }

    /// Remaining path length; with `bound`, stops at the crowd's look-ahead corners when they are
    /// already longer than `bound` (enough to know the agent need not brake yet).
    float Remaining(int id, float bound) const {
        const dtCrowdAgent& ag = Agent(id);
        // Infinity keeps an agent whose path is still being planned from looking as if it had
        // arrived.
        if (Pending(ag)) return std::numeric_limits<float>::infinity();
        if (ag.targetState != DT_CROWDAGENT_TARGET_VALID || ag.ncorners == 0) return 0;
        float d = 0;
        const float* prev = ag.npos;
        // Adds up the legs from the agent through the corners ahead: corners 3 and then 7 units
        // along a straight line give 3 + 4 = 7.
        for (int i = 0; i < ag.ncorners; ++i) {
            d += dtVdist(prev, &ag.cornerVerts[i * 3]);
            prev = &ag.cornerVerts[i * 3];
        }
        // When the last corner is the end of the path, the sum is already the full length.
        // Otherwise the library has listed just the nearest corners and the whole path must be
        // measured.
        if ((ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END) || d > bound) return d;
        int count = 0;
        // If the full measurement fails, the sum to the last known corner is returned, which is at
        // most the true length.
        if (dtStatusFailed(Query()->findStraightPath(ag.corridor.getPos(), ag.corridor.getTarget(),
                                                     ag.corridor.getPath(), ag.corridor.getPathCount(),
                                                     straight.data(), nullptr, nullptr, &count, kMaxCorners)))
            return d;
        // The full path starts at the agent again, so the partial sum is discarded rather than
        // added to.
        d = 0;
        for (int i = 1; i < count; ++i)
            d += dtVdist(&straight[static_cast<size_t>(i - 1) * 3], &straight[static_cast<size_t>(i) * 3]);
        return d;
    }

    /// Top speed and steering flags for this frame: braking toward the stopping point, and no
    /// avoidance of the mesh edges on the last stretch (it keeps agents from reaching a goal by
    /// a wall).
    void Steering(int id, float& speed, unsigned char& flags) const {
        const AgentRecord& rec = agents[static_cast<size_t>(id)];
        const NavMeshAgentParams& p = rec.params;
        speed = p.speed;
        flags = kUpdateFlags;
        const dtCrowdAgent& ag = Agent(id);
        if (ag.targetState == DT_CROWDAGENT_TARGET_VALID) {
            // Distance needed to stop from full speed, v² / 2a: speed 4 with acceleration 8 needs
            // 16 / 16 = 1 unit. Zero acceleration is kept out of the division.
            const float brakeLength = p.acceleration > 0 ? p.speed * p.speed / (2.0f * p.acceleration) : 0;
            const float rem =
                Remaining(id, std::max(p.stoppingDistance + brakeLength, p.radius * 2.0f) + 0.5f);
            if (rem < p.radius * 2.0f)
                flags = static_cast<unsigned char>(flags & ~DT_CROWD_OBSTACLE_AVOIDANCE);
            // Tested before braking, which also keeps the value under the square root positive.
            if (rem <= p.stoppingDistance + kArriveEpsilon)
                speed = 0;
            else if (p.autoBraking && p.stoppingDistance > 0 && p.acceleration > 0)
                speed = std::min(p.speed, std::sqrt(2.0f * p.acceleration * (rem - p.stoppingDistance)));
        }
        // Comes last so that it overrides the speeds above. The path is kept, and the agent walks
        // on once the flag is cleared.
        if (rec.stopped) speed = 0;
    }
};

}  // namespace detail

using detail::NavMeshCrowdImpl;
using detail::Pending;

NavMeshCrowd::NavMeshCrowd(std::shared_ptr<NavMesh> mesh, int maxAgents)
    : impl_(std::make_unique<NavMeshCrowdImpl>()) {
    NavMeshCrowdImpl& c = *impl_;
    c.mesh = std::move(mesh);
    c.maxAgents = std::clamp(maxAgents, 1, 4096);
    c.agents.resize(static_cast<size_t>(c.maxAgents));
    // Without a mesh there is no crowd: AddAgent then returns -1 and IsValid is false for all ids,
    // so the other methods do nothing or return defaults.
    if (!c.mesh) return;
    // Allows agents up to twice the baked radius, and at least 1: a baked radius of 0.4 gives 1,
    // and 0.75 gives 1.5.
    c.maxAgentRadius = std::max(c.mesh->Settings().agentRadius * 2.0f, 1.0f);
    c.crowd.reset(dtAllocCrowd());
    if (!c.crowd || !c.crowd->init(c.maxAgents, c.maxAgentRadius, c.mesh->DetourNavMesh())) {
        Log::Error("Navigation crowd: out of memory");
        // A crowd that failed to initialise is discarded, so that a null pointer is the one sign
        // of an unusable crowd.
        c.crowd.reset();
        return;
    }
    // Starts from the library's defaults for set 0, the set ToDetour assigns to agents, and
    // changes only these four values.
    dtObstacleAvoidanceParams avoid = *c.crowd->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 7;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 3;
    c.crowd->setObstacleAvoidanceParams(0, &avoid);
    // Must be set before RefreshFilters, which builds each library filter from its mask.
    c.filterMasks[0] = NavMeshAreas::AllAreas;
    c.RefreshFilters();
}

NavMeshCrowd::~NavMeshCrowd() = default;

const std::shared_ptr<NavMesh>& NavMeshCrowd::Mesh() const {
    return impl_->mesh;
}
int NavMeshCrowd::MaxAgents() const {
    return impl_->maxAgents;
}
int NavMeshCrowd::AgentCount() const {
    return impl_->count;
}

// The range test alone is not enough, because the library keeps a slot for unused ids too; the
// record tells whether this one was given out.
bool NavMeshCrowd::IsValid(int id) const {
    return impl_->crowd && id >= 0 && id < impl_->maxAgents && impl_->agents[static_cast<size_t>(id)].used;
}

int NavMeshCrowd::AddAgent(const Vector3& position, const NavMeshAgentParams& params) {
    NavMeshCrowdImpl& c = *impl_;
    if (!c.crowd || !position.IsFinite()) return -1;
    const dtCrowdAgentParams p = c.ToDetour(params, params.speed);
    const int id = c.crowd->addAgent(detail::Ptr(position), &p);
    if (id < 0) return -1;
    detail::AgentRecord& rec = c.agents[static_cast<size_t>(id)];
    // Filled in before TryPlace, which reads the radius and height from the record for its search.
    rec = detail::AgentRecord{};
    rec.used = true;
    rec.params = params;
    rec.appliedSpeed = params.speed;
    ++c.count;
    // The library searches near the position in its own way first, and TryPlace tries again with
    // the agent's placement size. If both fail, the agent still keeps its id and waits off the
    // mesh at the given position until Warp or MoveTo brings it back.
    if (c.Agent(id).state != DT_CROWDAGENT_STATE_WALKING && !c.TryPlace(id, position)) {
        dtVcopy(c.Agent(id).npos, detail::Ptr(position));
        rec.needsPlacement = false;
    }
    return id;
}

void NavMeshCrowd::RemoveAgent(int id) {
    if (!IsValid(id)) return;
    impl_->crowd->removeAgent(id);
    impl_->agents[static_cast<size_t>(id)] = detail::AgentRecord{};
    --impl_->count;
}

// A changed area mask affects the filter at once, but the current path is not planned again here;
// the next SetDestination does that, even for the same destination.
void NavMeshCrowd::SetParams(int id, const NavMeshAgentParams& params) {
    if (!IsValid(id)) return;
    NavMeshCrowdImpl& c = *impl_;
    detail::AgentRecord& rec = c.agents[static_cast<size_t>(id)];
    if (rec.params == params) return;
    rec.params = params;
    // The speed in force is kept, so a braking or stopped agent does not jump to full speed before
    // the next Update works it out again.
    const dtCrowdAgentParams p = c.ToDetour(params, rec.appliedSpeed < 0 ? params.speed : rec.appliedSpeed);
    c.crowd->updateAgentParameters(id, &p);
}

const NavMeshAgentParams& NavMeshCrowd::Params(int id) const {
    // Static, so the returned reference stays good for an invalid id.
    static const NavMeshAgentParams kNone{};
    return IsValid(id) ? impl_->agents[static_cast<size_t>(id)].params : kNone;
}

bool NavMeshCrowd::SetDestination(int id, const Vector3& destination) {
    if (!IsValid(id) || !destination.IsFinite()) return false;
    // Brings the mesh up to date before the versions are compared, since this may change the paths
    // version.
    impl_->Mesh().Update();
    // Costs changed since the last update are planned with at once.
    if (impl_->filtersVersion != impl_->Mesh().pathsVersion) impl_->RefreshFilters();
    return impl_->SetDestination(id, destination);
}

void NavMeshCrowd::ResetPath(int id) {
    if (IsValid(id)) impl_->ResetPath(id);
}

void NavMeshCrowd::SetStopped(int id, bool stopped) {
    if (IsValid(id)) impl_->agents[static_cast<size_t>(id)].stopped = stopped;
}

bool NavMeshCrowd::Warp(int id, const Vector3& position) {
    if (!IsValid(id) || !position.IsFinite()) return false;
    impl_->Mesh().Update();
    return impl_->TryPlace(id, position);
}

void NavMeshCrowd::MoveTo(int id, const Vector3& position) {
    if (!IsValid(id) || !position.IsFinite()) return;
    NavMeshCrowdImpl& c = *impl_;
    dtCrowdAgent& ag = c.Agent(id);
    detail::AgentRecord& rec = c.agents[static_cast<size_t>(id)];
    // An agent off the mesh just takes the new position, and the next Update tries to place it
    // there. Several moves before that update cost a single search.
    if (ag.state != DT_CROWDAGENT_STATE_WALKING) {
        dtVcopy(ag.npos, detail::Ptr(position));
        rec.needsPlacement = true;
        return;
    }
    const float d = dtVdist(ag.npos, detail::Ptr(position));
    // Tiny differences are ignored, so rounding in a position that was read and written back does
    // not disturb the corridor.
    if (d < 1e-4f) return;
    // A long move counts as a jump and is placed afresh, while a short one slides along the
    // corridor. The limit is 2 for a radius of 0.5, and 1 for a radius of 0.2.
    if (d > std::max(1.0f, rec.params.radius * 4.0f)) {
        if (!c.TryPlace(id, position)) {
            // Carried off the mesh: the agent waits there until it is brought back near it.
            ag.corridor.reset(0, detail::Ptr(position));
            dtVcopy(ag.npos, detail::Ptr(position));
            dtVset(ag.vel, 0, 0, 0);
            ag.state = DT_CROWDAGENT_STATE_INVALID;
            rec.needsPlacement = true;
        }
        return;
    }
    // The move is held to the mesh, so the agent may end short of the position asked for. The
    // corridor's result is copied back to keep both positions equal.
    if (ag.corridor.movePosition(detail::Ptr(position), c.Query(), c.FilterOf(id)))
        dtVcopy(ag.npos, ag.corridor.getPos());
}

// Runs one step in a fixed order: mesh, filters, waiting placements, speeds and then the library's
// update, which uses all of them.
void NavMeshCrowd::Update(float deltaSeconds) {
    NavMeshCrowdImpl& c = *impl_;
    if (!c.crowd) return;
    c.Mesh().Update();
    // The mesh has been updated by now, so its changes come through even when time stands still;
    // the agents do not move.
    if (!std::isfinite(deltaSeconds) || deltaSeconds <= 0) return;
    c.RefreshFilters();
    for (int id = 0; id < c.maxAgents; ++id) {
        detail::AgentRecord& rec = c.agents[static_cast<size_t>(id)];
        if (!rec.used) continue;
        if (rec.needsPlacement) {
            const dtCrowdAgent& ag = c.Agent(id);
            c.TryPlace(id, detail::ToVector(ag.npos));
            // Cleared whether or not the attempt worked, so an agent far from the mesh does not
            // cost a search every frame. The next MoveTo asks again.
            rec.needsPlacement = false;
        }
        float speed = 0;
        unsigned char flags = 0;
        c.Steering(id, speed, flags);
        const dtCrowdAgentParams& current = c.Agent(id).params;
        // The library is told only when something changed. The parameters are copied first because
        // the reference points at the agent's live data.
        if (speed != current.maxSpeed || flags != current.updateFlags) {
            dtCrowdAgentParams p = current;
            p.maxSpeed = speed;
            p.updateFlags = flags;
            c.crowd->updateAgentParameters(id, &p);
            rec.appliedSpeed = speed;
        }
    }
    c.crowd->update(deltaSeconds, nullptr);
}

NavMeshAgentState NavMeshCrowd::State(int id) const {
    NavMeshAgentState s;
    if (!IsValid(id)) return s;
    const NavMeshCrowdImpl& c = *impl_;
    const dtCrowdAgent& ag = c.Agent(id);
    const detail::AgentRecord& rec = c.agents[static_cast<size_t>(id)];
    s.position = detail::ToVector(ag.npos);
    s.velocity = detail::ToVector(ag.vel);
    // This is the velocity after avoidance was applied, not the plain direction toward the next
    // corner.
    s.desiredVelocity = detail::ToVector(ag.nvel);
    s.isOnNavMesh = ag.state == DT_CROWDAGENT_STATE_WALKING;
    s.isStopped = rec.stopped;
    s.pathPending = Pending(ag);
    s.hasPath = ag.targetState == DT_CROWDAGENT_TARGET_VALID;
    // An agent without a destination reports its own position, so the distance to its destination
    // is zero.
    s.destination = rec.hasDestination ? rec.destination : s.position;
    if (s.hasPath)
        s.pathStatus = rec.partial || ag.partial ? NavMeshPathStatus::Partial : NavMeshPathStatus::Complete;
    return s;
}

float NavMeshCrowd::RemainingDistance(int id) const {
    if (!IsValid(id)) return 0;
    // With an infinite bound the early exit never applies, so callers get the length of the whole
    // path, not just of the corners ahead.
    return impl_->Remaining(id, std::numeric_limits<float>::infinity());
}

bool NavMeshCrowd::GetPath(int id, NavMeshPath& path) const {
    path.Clear();
    if (!IsValid(id)) return false;
    const NavMeshCrowdImpl& c = *impl_;
    const dtCrowdAgent& ag = c.Agent(id);
    if (ag.targetState != DT_CROWDAGENT_TARGET_VALID || ag.corridor.getPathCount() == 0) return false;
    int count = 0;
    // The corners are worked out afresh from the corridor, starting at the agent's position, so
    // they show the way still to go and not the part already walked.
    if (dtStatusFailed(c.Query()->findStraightPath(
            ag.corridor.getPos(), ag.corridor.getTarget(), ag.corridor.getPath(), ag.corridor.getPathCount(),
            c.straight.data(), nullptr, nullptr, &count, detail::kMaxCorners)))
        return false;
    path.corners.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        path.corners[static_cast<size_t>(i)] = detail::ToVector(&c.straight[static_cast<size_t>(i) * 3]);
    path.status = State(id).pathStatus;
    return count > 0;
}

}  // namespace ironpaw
