#pragma once
/// A baked navigation mesh: the walkable surface of a level, its queries (paths, nearest points,
/// ray casts) and the obstacles carved into it. Independent of scene objects; the components in
/// components.h bake one from the scene and share it with their agents.
///
/// Areas: every walkable polygon belongs to one area, 0 to 15 (`NavMeshAreas`). Queries take an area
/// mask whose bit i lets area i be used; bits 16 to 31 are ignored. Area 1 is "not walkable": its
/// triangles block the surface below them and carry no polygons.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/math.h"
#include "runtime/result.h"

class dtNavMesh;  // the library's mesh, for tools and benchmarks that compare against it

namespace ironpaw {

namespace detail {
struct NavMeshImpl;
}

namespace NavMeshAreas {
inline constexpr int Walkable = 0;
/// Geometry that blocks the surface and is never walked on.
inline constexpr int NotWalkable = 1;
inline constexpr int Jump = 2;
/// Number of usable areas (ids 0 to Count - 1).
inline constexpr int Count = 16;
/// Mask with every area.
inline constexpr int AllAreas = -1;
}  // namespace NavMeshAreas

/// Authored bake settings: the agent the mesh is made for and the voxel resolution.
struct NavMeshBuildSettings {
    /// Radius of the agent, world units; the mesh keeps this far from walls. [Limit: >= 0]
    float agentRadius = 0.5f;
    /// Clearance the agent needs above the floor, world units. [Limit: > 0]
    float agentHeight = 2.0f;
    /// Highest step the agent walks up, world units. [Limit: >= 0]
    float agentMaxClimb = 0.4f;
    /// Steepest walkable slope, degrees. [Limit: 0 to 89]
    float agentMaxSlope = 45.0f;
    /// Horizontal voxel size, world units; 0 picks a third of the agent radius (at least 0.05).
    float cellSize = 0;
    /// Vertical voxel size, world units; 0 picks half the cell size.
    float cellHeight = 0;
    /// Tile edge in voxels; obstacles rebuild whole tiles. [Limit: 16 to 200]
    int tileSize = 48;
    /// Obstacles the mesh can carve at once. [Limit: 1 to 4096]
    int maxObstacles = 256;
};

/// World-space triangles to bake, each with an area id (0 to 15, see `NavMeshAreas`).
/// Triangles are two-sided: a triangle is walkable when its slope is, whichever way it winds.
struct NavMeshGeometry {
    std::vector<Vector3> vertices;
    /// Three vertex indices per triangle.
    std::vector<int> indices;
    /// One area id per triangle.
    std::vector<uint8_t> areas;

    size_t TriangleCount() const { return areas.size(); }
    /// Adds an axis-aligned box (in local space, `center` and full `size`) placed by `localToWorld`.
    void AddBox(const Matrix4x4& localToWorld, const Vector3& center, const Vector3& size, int area);
    /// Adds a horizontal rectangle of `size.x` by `size.z` in the local x-z plane around `center`.
    void AddPlane(const Matrix4x4& localToWorld, const Vector3& center, const Vector3& size, int area);
    /// Adds local-space triangles. Returns false (and adds nothing) when `triangles` is not a
    /// multiple of three, an index is out of range or a vertex is not finite.
    bool AddTriangles(const Matrix4x4& localToWorld, const std::vector<Vector3>& localVertices,
                      const std::vector<int>& triangles, int area);
};

enum class NavMeshPathStatus {
    /// The path reaches the destination.
    Complete,
    /// The destination cannot be reached; the path ends at the reachable point nearest to it.
    Partial,
    /// No path: an end is off the mesh, an input is not finite, or there is no mesh.
    Invalid,
};

/// A path as corner points: the first near the start, the last at the end.
struct NavMeshPath {
    NavMeshPathStatus status = NavMeshPathStatus::Invalid;
    std::vector<Vector3> corners;
    void Clear() {
        status = NavMeshPathStatus::Invalid;
        corners.clear();
    }
};

/// Result of a nearest-point or ray query.
struct NavMeshHit {
    /// The point found on the mesh (nearest point, or where the ray stopped).
    Vector3 position;
    /// Surface normal for a nearest point; for a ray blocked by an edge, the edge's normal.
    Vector3 normal;
    /// Distance from the query point to `position`, world units.
    float distance = 0;
    /// Area bit of the polygon at `position` (1 << area), 0 when nothing was found.
    int mask = 0;
    /// Something was found (nearest point) or the ray was blocked.
    bool hit = false;
};

/// What `NavMesh::LoadOrBake` did.
struct NavMeshBakeReport {
    /// The mesh came from the cache file.
    bool fromCache = false;
    /// The cache file used or written; empty when caching is off.
    std::string cacheFile;
    /// Why the bake failed (or why the cache file was not used), for the log.
    std::string message;
    /// Hash of the input (geometry and settings) that keys the cache.
    uint64_t inputHash = 0;
    double bakeMilliseconds = 0;
    /// Main-thread time spent collecting the sources' geometry for this bake (set by the surface).
    double gatherMilliseconds = 0;
    /// The bake ran on a worker thread (set by the surface).
    bool inBackground = false;
};

/// A baked mesh with its live obstacles. Queries may be called at any time on the main thread;
/// they do not allocate beyond the caller's output vectors.
class NavMesh {
public:
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    /// Bakes `geometry`. Fails (with the reason) when the input is invalid or nothing is walkable.
    static Result<std::unique_ptr<NavMesh>> Bake(const NavMeshGeometry& geometry,
                                                 const NavMeshBuildSettings& settings);
    /// Loads the mesh baked from this exact input from `cacheFolder` (file named after the input
    /// hash), or bakes it and writes the file. A damaged or foreign file (or one whose settings,
    /// parameters or layers do not match this input) is reported (warning) and replaced. An empty
    /// folder bakes without caching; so does a folder that is refused (see
    /// `NavMeshSystem::SetCacheFolder`), with a warning. A missing folder is created, mode 0700.
    /// Fails only when the bake fails (as `Bake`); `report` says what was done either way.
    static Result<std::unique_ptr<NavMesh>> LoadOrBake(const NavMeshGeometry& geometry,
                                                       const NavMeshBuildSettings& settings,
                                                       const std::string& cacheFolder,
                                                       NavMeshBakeReport* report = nullptr);
    /// Hash of the input, the same on every run for the same geometry and settings.
    static uint64_t InputHash(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings);
    /// Writes the baked mesh (not its obstacles) to `path`, atomically: a new temporary file beside
    /// it (mode 0600, never through a link), flushed and renamed over `path`. Fails (with the
    /// reason) when the folder cannot be opened or the file cannot be written; `path` is then as
    /// it was.
    Status Save(const std::string& path) const;
    /// Reads a file written by `Save`. Fails (with the reason) for a missing, damaged or foreign
    /// file, a link, a file over 64 MiB or another user's, one whose parameters or layers do not
    /// agree with its settings, or one baked from another input when `expectedHash` is not 0.
    static Result<std::unique_ptr<NavMesh>> Load(const std::string& path, uint64_t expectedHash);

    const NavMeshBuildSettings& Settings() const;
    uint64_t Hash() const;
    /// World bounds of the baked geometry.
    Bounds GetBounds() const;
    int PolygonCount() const;

    /// Finds a path from `from` to `to` over the areas of `areaMask`. Both ends are first moved to
    /// the mesh when they lie within the agent's radius (sideways) and height (vertically). Returns
    /// true for a complete or partial path (see `path.status`); false, with an empty path, otherwise.
    bool CalculatePath(const Vector3& from, const Vector3& to, int areaMask, NavMeshPath& path) const;
    /// Nearest point of the mesh within `maxDistance` of `point`. False when there is none.
    bool SamplePosition(const Vector3& point, NavMeshHit& hit, float maxDistance, int areaMask) const;
    /// Traces the surface from `from` toward `to` (compared in the x-z plane). Returns true when an
    /// edge of the mesh stops it first, with `hit` at that point; false when the line reaches `to`
    /// (`hit.position` is then the end on the mesh). A start off the mesh counts as blocked at once.
    bool Raycast(const Vector3& from, const Vector3& to, NavMeshHit& hit, int areaMask) const;
    /// Relative cost of walking an area (default 1); paths prefer cheaper areas. [Limit: >= 1]
    void SetAreaCost(int area, float cost);
    float GetAreaCost(int area) const;

    /// Carves an upright cylinder standing on `bottomCenter` (widened by the agent radius).
    /// Returns its handle, or 0 (and logs) when the obstacle budget is used up.
    uint32_t AddCylinderObstacle(const Vector3& bottomCenter, float radius, float height);
    /// Carves a box turned by `yawDegrees` about the up axis (a positive yaw turns +z toward +x).
    uint32_t AddBoxObstacle(const Vector3& center, const Vector3& halfExtents, float yawDegrees);
    void RemoveObstacle(uint32_t handle);
    int ObstacleCount() const;
    /// Rebuilds the tiles touched by obstacle changes. Queries and crowds call it themselves.
    void UpdateObstacles() const;

    /// The library's mesh (for benchmarks against the bare library).
    dtNavMesh* DetourNavMesh() const;
    detail::NavMeshImpl& Impl() const { return *impl_; }

private:
    NavMesh();
    std::unique_ptr<detail::NavMeshImpl> impl_;
    friend struct detail::NavMeshImpl;
};

}  // namespace ironpaw
