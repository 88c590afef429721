#pragma once
// Internals of NavMesh shared by the baker, the cache, the queries and the crowd.

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourNode.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "navigation/nav_mesh.h"

namespace ironpaw::detail {

// Recast keeps area 0 for "nothing here"; our area a is stored as a + 1 until the mesh is built.
inline constexpr unsigned char kRecastAreaOffset = 1;
inline constexpr int kMaxPathPolys = 1024;
inline constexpr int kMaxCorners = 256;
inline constexpr int kQueryNodes = 4096;
// Bumped whenever the bake or the file layout changes, so old cache files stop matching.
inline constexpr uint32_t kBakeFormatVersion = 1;

/// A failure with a message and no position (baking and files have none to give).
inline Error Failure(std::string message) {
    Error e;
    e.message = std::move(message);
    return e;
}

inline const float* Ptr(const Vector3& v) {
    return &v.x;
}
inline Vector3 ToVector(const float* p) {
    return {p[0], p[1], p[2]};
}

// The tile layers are small and stored as they are: the cache file is local to the device, and
// skipping compression keeps obstacle rebuilds cheap.
struct PassThroughCompressor final : dtTileCacheCompressor {
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxCompressedSize, int* compressedSize) override {
        if (bufferSize > maxCompressedSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(compressed, buffer, static_cast<size_t>(bufferSize));
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                        const int maxBufferSize, int* bufferSize) override {
        if (compressedSize > maxBufferSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(buffer, compressed, static_cast<size_t>(compressedSize));
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

// Turns the stored area back into our id and gives each polygon the flag bit its area answers to
// in query masks.
struct AreaFlagProcess final : dtTileCacheMeshProcess {
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override;
};

struct TileCacheDeleter {
    void operator()(dtTileCache* p) const { dtFreeTileCache(p); }
};
struct NavMeshDeleter {
    void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
};
struct QueryDeleter {
    void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
};

/// Everything a bake produces and a cache file holds.
struct BakedLayers {
    NavMeshBuildSettings settings;
    uint64_t hash = 0;
    Bounds bounds;
    dtTileCacheParams cacheParams{};
    dtNavMeshParams meshParams{};
    std::vector<std::vector<unsigned char>> tiles;
};

struct NavMeshImpl {
    NavMeshBuildSettings settings;
    uint64_t hash = 0;
    Bounds bounds;
    dtTileCacheParams cacheParams{};
    dtNavMeshParams meshParams{};
    PassThroughCompressor compressor;
    dtTileCacheAlloc allocator;
    AreaFlagProcess process;
    std::unique_ptr<dtTileCache, TileCacheDeleter> tileCache;
    std::unique_ptr<dtNavMesh, NavMeshDeleter> navMesh;
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query;
    float areaCost[NavMeshAreas::Count];
    int obstacleCount = 0;
    bool obstaclesDirty = false;
    /// Counts the changes that can change a path between the same two points (tiles rebuilt
    /// around obstacles, area costs), so a path planned earlier knows whether it still holds.
    uint32_t pathsVersion = 0;

    // Scratch for queries, so they do not allocate.
    std::vector<dtPolyRef> polys = std::vector<dtPolyRef>(kMaxPathPolys);
    std::vector<float> straight = std::vector<float>(kMaxCorners * 3);

    /// Builds the live mesh from baked layers. False with `error` when the data is unusable.
    static std::unique_ptr<NavMesh> Create(const BakedLayers& layers, std::string* error);
    BakedLayers Snapshot() const;

    dtQueryFilter Filter(int areaMask) const;
    /// Half extents within which query ends are moved onto the mesh.
    Vector3 SnapExtents() const;
    /// Nearest polygon within `extents`; 0 when none.
    dtPolyRef Nearest(const Vector3& point, const Vector3& extents, const dtQueryFilter& filter,
                      Vector3& onMesh) const;
    /// The same polygon and point as `Nearest`, found by searching narrower columns of a wide box
    /// first.
    dtPolyRef NearestInColumns(const Vector3& point, const Vector3& extents, const dtQueryFilter& filter,
                               Vector3& onMesh) const;
    /// Nearest polygon within a search box that widens up to `maxSearch` (world units).
    dtPolyRef NearestWidening(const Vector3& point, const Vector3& start, float maxSearch,
                              const dtQueryFilter& filter, Vector3& onMesh) const;
    /// Right after a findPath that fell short: the polygon it visited that comes nearest to
    /// `target`, and that nearest point. The search's own pick is by its heuristic and can lie
    /// well to the side.
    dtPolyRef NearestVisited(const Vector3& target, Vector3& point) const;
    /// A path to `target` over `filter`, or, when it cannot be reached, to the reachable point
    /// nearest to it. Returns the polygon count (0: none); `reach` is where the path ends,
    /// `partial` whether that is short of `target`, `truncated` whether `maxPolys` cut it.
    int FindPathOrNearest(dtPolyRef startRef, const Vector3& start, dtPolyRef endRef, const Vector3& target,
                          const dtQueryFilter& filter, dtPolyRef* out, int maxPolys, Vector3& reach,
                          bool& partial, bool& truncated) const;
    /// The polygons a straight walk from `start` to `target` crosses when it stays in sight and on
    /// polygons of the cheapest cost there is: then it is the shortest way, which the path search
    /// only comes near (it measures between edge midpoints). Returns the count, 0 when it does not
    /// hold (or `maxPolys` is too few).
    int StraightRun(dtPolyRef startRef, const Vector3& start, dtPolyRef endRef, const Vector3& target,
                    const dtQueryFilter& filter, dtPolyRef* out, int maxPolys) const;
    void Update();
};

/// Name of the temporary file a cache file `name` is written to first, for the given attempt (a
/// name already taken moves on to the next attempt).
std::string CacheTempName(const std::string& name, int attempt);

/// Bakes geometry into tile layers; false with `error` on bad input or when nothing is walkable.
bool BakeLayers(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings, BakedLayers& out,
                std::string& error);
/// Settings with the automatic voxel sizes filled in.
NavMeshBuildSettings ResolvedSettings(const NavMeshBuildSettings& settings);
/// Why resolved settings cannot be baked; empty when they can.
std::string CheckSettings(const NavMeshBuildSettings& resolved);
/// The tile cache and mesh parameters a bake with `resolved` settings, grid origin `orig` and
/// `tileCount` layers uses. False with `error` when that many layers do not fit a mesh.
bool MakeParams(const NavMeshBuildSettings& resolved, const float orig[3], size_t tileCount,
                dtTileCacheParams& cacheParams, dtNavMeshParams& meshParams, std::string& error);

}  // namespace ironpaw::detail
