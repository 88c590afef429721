#pragma once
/// Navigation in a world: geometry sources, the surface that bakes them, agents, obstacles, and the
/// world system that owns the baked mesh and the crowd.
///
/// - `NavMeshSource` marks static geometry (box, plane or triangles, in its object's space) with an
///   area. `NavMeshSurface` bakes every active source on its layers, with its agent settings, the
///   first time navigation is needed after it activates, and again when the set of sources
///   changes; the bake is cached on disk by input hash (`NavMeshSystem::SetCacheFolder`). A surface
///   that enters with an asynchronous scene load bakes on a worker thread: its sources' geometry is
///   gathered on the main thread once every object of the load has entered, the mesh comes in when
///   the worker is done, and the load holds its first frame until then (`WorldSystem::ReadyForPlay`).
///   A run that must replay exactly (`SceneManager::waitForParse`) bakes in the frame as before, and
///   so does a query or `BuildNavMesh` that needs the mesh at once (waiting for a running bake).
/// - `NavMeshAgent` walks its object over the mesh (position and rotation, each switchable).
/// - `NavMeshObstacle` (box or cylinder) carves a hole into the mesh that paths go around; it
///   re-carves when its object has moved by `carvingMoveThreshold`. An obstacle on an object whose
///   own agent is active does not carve (it would cut the ground under that agent).
/// - `NavMeshSystem` (`world.GetSystem<NavMeshSystem>()`) answers path, nearest-point and ray
///   queries, and moves the agents once per frame in the animation phase (after animation systems),
///   with scaled time.
///
/// Without a mesh (and no bake to wait for), queries return an invalid result and agents stand still; the
/// first such call logs a warning. Non-finite inputs are refused with a warning, never passed to the library.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "navigation/nav_crowd.h"
#include "navigation/nav_mesh.h"
#include "runtime/component.h"
#include "runtime/math.h"
#include "runtime/object.h"
#include "runtime/world.h"

namespace ironpaw {

namespace detail {
struct NavBakeInput;
struct NavBakeOutcome;
}  // namespace detail

class NavMeshAgent;
class NavMeshObstacle;
class NavMeshSource;
class NavMeshSurface;

enum class NavMeshSourceShape { Box, Plane, Mesh };

/// Static geometry that the surface bakes.
class NavMeshSource : public Component {
public:
    NavMeshSourceShape shape = NavMeshSourceShape::Box;
    /// Centre of the box or plane, local space.
    Vector3 center;
    /// Full size of the box; a plane uses x and z. Local space.
    Vector3 size = Vector3::One();
    /// Triangle list for `Mesh`, local space.
    std::vector<Vector3> vertices;
    /// Three indices into `vertices` per triangle.
    std::vector<int> triangles;
    /// Area id 0 to 15; `NavMeshAreas::NotWalkable` (1) blocks without being walked on.
    int area = NavMeshAreas::Walkable;

    /// Appends this source's triangles in world space. False (and logs) for bad authored data.
    bool CollectGeometry(NavMeshGeometry& geometry) const;

    void OnActivate() override;
    void OnDeactivate() override;
};

/// Bakes the sources into the world's navigation mesh.
class NavMeshSurface : public Component {
public:
    /// The agent the mesh is made for and the voxel sizes (units and limits: see
    /// `NavMeshBuildSettings`). Authored as `settings: {agentRadius: 0.4, ...}`.
    NavMeshBuildSettings settings;
    /// Layers whose sources are baked.
    LayerMask layerMask = LayerMask::Everything();
    /// Rebake when sources are added or removed.
    bool autoUpdate = true;
    /// Load and store the bake in the system's cache folder.
    bool useCache = true;

    /// Bakes (or loads from the cache) now and hands the mesh to the world; a bake running in the
    /// background is dropped. False when there is no geometry or the bake failed (logged); the
    /// world then has no mesh.
    bool BuildNavMesh();
    /// Takes this surface's mesh out of the world.
    void RemoveData();
    /// What the last bake did.
    const NavMeshBakeReport& LastReport() const { return report_; }

    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class NavMeshSystem;
    NavMeshBakeReport report_;
};

/// Walks its object over the mesh.
class NavMeshAgent : public Component {
public:
    /// Size, speeds, stopping, avoidance and areas (units and limits: see `NavMeshAgentParams`);
    /// changes reach the crowd at the next frame. Authored as `params: {speed: 5, ...}`.
    NavMeshAgentParams params;
    /// Height of the object's origin above the mesh, world units.
    float baseOffset = 0;
    /// Degrees per second. [Limit: >= 0]
    float angularSpeed = 120.0f;
    /// The agent moves its object (otherwise it plans from wherever the object is moved to).
    bool updatePosition = true;
    /// The agent turns its object toward its velocity at `angularSpeed`.
    bool updateRotation = true;
    /// Keeps the path but brakes to a stand.
    bool isStopped = false;

    /// Sets the destination (moved onto the mesh when it lies off it) and finds the path at once.
    /// False (logged once) when the agent is inactive or off the mesh, there is no mesh, or the
    /// destination is not finite or too far from the mesh.
    bool SetDestination(Vector3 destination);
    /// Drops the path; the agent brakes to a stand (remaining distance 0).
    void ResetPath();
    /// Moves the agent and its object at once; false when no mesh is near `position`.
    bool Warp(Vector3 position);
    /// The destination as moved onto the mesh; the object's position when there is none.
    Vector3 Destination() const;
    /// World units along the rest of the path: 0 without a path, +infinity while one is pending.
    float RemainingDistance() const;
    /// A path is being followed (it stays after arrival, until `ResetPath`).
    bool HasPath() const;
    /// The crowd is replanning a path that carving cut (paths from `SetDestination` are immediate).
    bool PathPending() const;
    /// Complete or Partial while there is a path, Invalid otherwise.
    NavMeshPathStatus PathStatus() const;
    /// The whole remaining path.
    bool GetPath(NavMeshPath& path) const;
    /// Velocity the agent wants this frame, avoidance included, world units per second; zero while
    /// stopped, arrived or without a path.
    Vector3 DesiredVelocity() const;
    /// Velocity the agent moved with in the last step, world units per second.
    Vector3 Velocity() const;
    /// Where the simulation has the agent (differs from the object while `updatePosition` is off).
    Vector3 NextPosition() const;
    /// Moves the simulated agent (along the surface) without touching the object.
    void SetNextPosition(Vector3 position);
    /// Placed on the mesh (false without a mesh, or when the object is too far from it).
    bool IsOnNavMesh() const;

    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class NavMeshSystem;
    bool Placed() const;
    int crowdId_ = -1;
    uint64_t writtenPose_ = 0;
    bool warned_ = false;
};

enum class NavMeshObstacleShape { Box, Cylinder };

/// Carves a hole into the mesh.
class NavMeshObstacle : public Component {
public:
    NavMeshObstacleShape shape = NavMeshObstacleShape::Cylinder;
    /// Local space.
    Vector3 center;
    /// Full size of the box, local space.
    Vector3 size = Vector3::One();
    /// Cylinder radius and height, local space.
    float radius = 0.5f;
    float height = 2.0f;
    /// Re-carve once the object has moved this far (world units) or turned by 5 degrees.
    float carvingMoveThreshold = 0.1f;

    /// The carved shape is in the mesh now.
    bool IsCarving() const { return handle_ != 0; }

    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class NavMeshSystem;
    uint32_t handle_ = 0;
    uint64_t carvedGeneration_ = 0;  // the system's mesh generation the hole was cut into
    Vector3 carvedPosition_;
    float carvedYaw_ = 0;
    Vector3 carvedSize_;
};

/// The world's navigation: the mesh, the crowd, and the queries.
class NavMeshSystem : public WorldSystem {
public:
    explicit NavMeshSystem(World& world);
    ~NavMeshSystem() override;

    /// The current mesh (after a pending bake, waiting for one running in the background), or nullptr.
    std::shared_ptr<NavMesh> Mesh();
    bool HasMesh() { return Mesh() != nullptr; }
    /// Replaces the mesh (nullptr removes it); agents are placed on the new one with their
    /// destinations, obstacles carved again.
    void SetMesh(std::shared_ptr<NavMesh> mesh);
    NavMeshCrowd* Crowd() { return crowd_.get(); }

    /// Folder for baked meshes; empty disables the cache. Default: `DefaultCacheFolder()`. A
    /// missing folder is created readable by the user alone; one that is a link, not a directory,
    /// another user's or writable by other users is refused with a warning, and meshes are then
    /// baked without caching.
    void SetCacheFolder(std::string folder) { cacheFolder_ = std::move(folder); }
    const std::string& CacheFolder() const { return cacheFolder_; }
    /// The user's own cache folder: `$XDG_CACHE_HOME/ironpaw/navmesh`, else
    /// `~/.cache/ironpaw/navmesh`; empty (no caching) when neither is known.
    static std::string DefaultCacheFolder();
    /// Crowd size for the next mesh. [Limit: 1 to 4096]
    void SetMaxAgents(int maxAgents);

    /// See `NavMesh::CalculatePath`; without a mesh: false and an invalid, empty path.
    bool CalculatePath(const Vector3& from, const Vector3& to, int areaMask, NavMeshPath& path);
    bool SamplePosition(const Vector3& point, NavMeshHit& hit, float maxDistance, int areaMask);
    bool Raycast(const Vector3& from, const Vector3& to, NavMeshHit& hit, int areaMask);

    /// Runs the agents for `deltaSeconds` (the world calls it each frame with scaled time).
    void Step(float deltaSeconds);

    void OnAnimate() override;
    /// False while the mesh of a surface that entered with a scene load is baked in the background
    /// (the bake starts here, with every source of the load in). Always true in a run that must
    /// replay exactly.
    bool ReadyForPlay() override;
    /// A mesh is being baked on a worker thread.
    bool IsBakingInBackground() const;
    /// After animation systems, so root motion is in place before agents plan from it.
    int Order() const override { return 100; }

private:
    friend class NavMeshSource;
    friend class NavMeshSurface;
    friend class NavMeshAgent;
    friend class NavMeshObstacle;
    void AddSource(NavMeshSource& source);
    void RemoveSource(NavMeshSource& source);
    void AddSurface(NavMeshSurface& surface);
    void RemoveSurface(NavMeshSurface& surface);
    void AddAgent(NavMeshAgent& agent);
    void RemoveAgent(NavMeshAgent& agent);
    void AddObstacle(NavMeshObstacle& obstacle);
    void RemoveObstacle(NavMeshObstacle& obstacle);
    NavMeshSurface* CurrentSurface();
    std::vector<NavMeshSource*> SourcesFor(const NavMeshSurface& surface);
    struct Bakes;
    bool Replayable();
    bool BakeWanted(const NavMeshSurface& surface) const;
    /// `needNow`: a caller wants the mesh in this call (waits for a background bake); otherwise a
    /// bake that a scene load's ready check will start in the background is left to it.
    void BakeIfNeeded(bool needNow);
    bool BakeNow(NavMeshSurface& surface);
    /// Copies the surface's input out of the scene; false (logged, mesh removed) without geometry.
    bool GatherInput(NavMeshSurface& surface, detail::NavBakeInput& input, double& milliseconds);
    /// `inBackground`: the bake ran on a worker, so requests made since its input was gathered
    /// stay pending.
    bool FinishBake(NavMeshSurface& surface, detail::NavBakeOutcome&& outcome, double gatherMilliseconds,
                    bool inBackground);
    void StartBackgroundBake(NavMeshSurface& surface);
    /// Installs a finished background bake (`wait`: waits for a running one).
    void CollectBackgroundBake(bool wait);
    /// Forgets a running bake: its worker finishes on its own and its mesh is dropped.
    void AbandonBackgroundBake();
    void DropBakeOf(const NavMeshSurface& surface);
    /// `keepRequests`: bake requests made since the input was gathered stay pending.
    void InstallMesh(std::shared_ptr<NavMesh> mesh, NavMeshSurface* owner, bool keepRequests = false);
    bool PlaceAgent(NavMeshAgent& agent);
    void UpdateObstacle(NavMeshObstacle& obstacle);
    void Uncarve(NavMeshObstacle& obstacle);
    bool WarnNoMesh(const char* what);

    World& world_;
    std::string cacheFolder_;
    int maxAgents_ = 256;
    std::shared_ptr<NavMesh> mesh_;
    std::unique_ptr<NavMeshCrowd> crowd_;
    Ref<NavMeshSurface> meshOwner_;
    std::vector<Ref<NavMeshSurface>> surfaces_;
    std::vector<Ref<NavMeshSource>> sources_;
    std::vector<Ref<NavMeshAgent>> agents_;
    std::vector<Ref<NavMeshObstacle>> obstacles_;
    std::unique_ptr<Bakes> bakes_;
    uint64_t meshGeneration_ = 0;
    bool sourcesChanged_ = false;
    bool bakePending_ = false;
    bool baking_ = false;
    bool warnedNoMesh_ = false;
};

}  // namespace ironpaw
