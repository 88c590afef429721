#pragma once
/// Steering of many agents over one `NavMesh`: paths, local avoidance of each other, arrival within
/// a stopping distance. Independent of scene objects; `NavMeshAgent` drives one agent of the crowd
/// that its world's `NavMeshSystem` owns.
///
/// Paths are found at once when a destination is set, so an agent never waits a frame for one
/// (`PathPending` is only true while the crowd replans a path that carving has cut).

#include <cstdint>
#include <memory>
#include <vector>

#include "navigation/nav_mesh.h"
#include "runtime/math.h"

namespace ironpaw {

namespace detail {
struct NavMeshCrowdImpl;
}

/// How one agent moves.
struct NavMeshAgentParams {
    /// World units. [Limit: > 0]
    float radius = 0.5f;
    /// World units. [Limit: > 0]
    float height = 2.0f;
    /// Top speed, world units per second. [Limit: >= 0]
    float speed = 3.5f;
    /// Largest change of velocity, world units per second squared. [Limit: >= 0]
    float acceleration = 8.0f;
    /// The agent stops once its remaining path is this short, world units. [Limit: >= 0]
    float stoppingDistance = 0;
    /// Slow down ahead of the stopping point instead of braking there.
    bool autoBraking = true;
    /// 0 (most important) to 99: an agent gives way to agents with lower numbers more than they
    /// give way to it.
    int avoidancePriority = 50;
    /// Areas the agent may walk (bit i: area i).
    int areaMask = NavMeshAreas::AllAreas;

    bool operator==(const NavMeshAgentParams&) const = default;
};

/// Snapshot of one agent after the last update.
struct NavMeshAgentState {
    /// Simulated position on the mesh.
    Vector3 position;
    /// Actual velocity, world units per second.
    Vector3 velocity;
    /// Velocity the agent wants, avoidance included (zero while stopped or arrived).
    Vector3 desiredVelocity;
    /// The destination moved onto the mesh; the agent's position when it has none.
    Vector3 destination;
    bool hasPath = false;
    bool pathPending = false;
    bool isStopped = false;
    /// The agent stands on the mesh (false when it was placed too far from it).
    bool isOnNavMesh = false;
    NavMeshPathStatus pathStatus = NavMeshPathStatus::Invalid;
};

class NavMeshCrowd {
public:
    /// A crowd of at most `maxAgents` agents on `mesh`. [Limit: maxAgents 1 to 4096]
    NavMeshCrowd(std::shared_ptr<NavMesh> mesh, int maxAgents = 256);
    ~NavMeshCrowd();
    NavMeshCrowd(const NavMeshCrowd&) = delete;
    NavMeshCrowd& operator=(const NavMeshCrowd&) = delete;

    const std::shared_ptr<NavMesh>& Mesh() const;
    int MaxAgents() const;
    int AgentCount() const;

    /// Adds an agent at `position` (moved onto the mesh when near it). Returns its id, or -1 when
    /// the crowd is full or the input is not finite. An agent too far from the mesh is added but
    /// stays off it (`isOnNavMesh` false) until it is moved near it.
    int AddAgent(const Vector3& position, const NavMeshAgentParams& params);
    void RemoveAgent(int id);
    bool IsValid(int id) const;
    void SetParams(int id, const NavMeshAgentParams& params);
    const NavMeshAgentParams& Params(int id) const;

    /// Finds a path from the agent to `destination` (moved to the nearest point of the mesh
    /// within a widening search) and follows it. False, keeping the old path, when the agent is
    /// off the mesh, the destination is not finite or no mesh point is near it. An unreachable
    /// destination gives a partial path to the nearest reachable point (and true).
    bool SetDestination(int id, const Vector3& destination);
    /// Drops the path; the agent brakes to a stand.
    void ResetPath(int id);
    /// A stopped agent keeps its path but brakes to a stand.
    void SetStopped(int id, bool stopped);
    /// Moves the agent at once to `position` (on the mesh near it), keeping its destination.
    /// False when no mesh is near.
    bool Warp(int id, const Vector3& position);
    /// Follows a move made by someone else (root motion, a script): the agent slides along the
    /// surface toward `position`; a long jump is a `Warp`.
    void MoveTo(int id, const Vector3& position);

    /// Advances every agent by `deltaSeconds`. [Limit: >= 0]
    void Update(float deltaSeconds);

    NavMeshAgentState State(int id) const;
    /// Length of the rest of the path, world units: 0 without a path, +infinity while one is pending.
    float RemainingDistance(int id) const;
    /// The whole remaining path as corners (first: the agent's position).
    bool GetPath(int id, NavMeshPath& path) const;

private:
    std::unique_ptr<detail::NavMeshCrowdImpl> impl_;
};

}  // namespace ironpaw
