// The live mesh: built from baked layers, queried, and re-carved by obstacles.

#include <DetourCommon.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "nav_mesh_impl.h"
#include "runtime/log.h"

namespace ironpaw {

// Only the state object is made here. NavMeshImpl::Create allocates the tile cache, mesh and query
// into it and hands the mesh out once all of them are initialised and filled.
NavMesh::NavMesh() : impl_(std::make_unique<detail::NavMeshImpl>()) {}
NavMesh::~NavMesh() = default;

namespace detail {

// Works in a fixed order: copy the parameters, initialise the three Detour objects, load every
// compressed tile, then build mesh tiles from them. Any failure returns null, with the reason in
// `error` if the caller gave one, and the half-built mesh is released with its unique_ptr.
std::unique_ptr<NavMesh> NavMeshImpl::Create(const BakedLayers& layers, std::string* error) {
    auto fail = [&](const std::string& message) -> std::unique_ptr<NavMesh> {
        if (error) *error = message;
        return nullptr;
    };
    std::unique_ptr<NavMesh> mesh(new NavMesh());
    NavMeshImpl& m = *mesh->impl_;
    m.settings = layers.settings;
    m.hash = layers.hash;
    m.bounds = layers.bounds;
    m.cacheParams = layers.cacheParams;
    m.meshParams = layers.meshParams;
    std::fill(std::begin(m.areaCost), std::end(m.areaCost), 1.0f);

    if (layers.tiles.empty() || static_cast<size_t>(m.cacheParams.maxTiles) < layers.tiles.size())
        return fail("no tiles, or more tiles than the mesh holds");
    m.tileCache.reset(dtAllocTileCache());
    m.navMesh.reset(dtAllocNavMesh());
    m.query.reset(dtAllocNavMeshQuery());
    if (!m.tileCache || !m.navMesh || !m.query) return fail("out of memory");
    // The tile cache keeps these pointers to the allocator, compressor and process, so they must
    // live as long as it does; that is why they are members of the same object.
    if (dtStatusFailed(m.tileCache->init(&m.cacheParams, &m.allocator, &m.compressor, &m.process)))
        return fail("the tile cache parameters are invalid");
    if (dtStatusFailed(m.navMesh->init(&m.meshParams))) return fail("the mesh parameters are invalid");
    if (dtStatusFailed(m.query->init(m.navMesh.get(), kQueryNodes))) return fail("out of memory for queries");

    std::vector<dtCompressedTileRef> refs;
    refs.reserve(layers.tiles.size());
    for (const auto& tile : layers.tiles) {
        // addTile reads the header without being able to tell that the buffer is shorter, so the
        // size has to be checked first.
        if (tile.size() < sizeof(dtTileCacheLayerHeader)) return fail("a tile is truncated");
        // With DT_COMPRESSEDTILE_FREE_DATA the cache later frees the buffer through dtFree, so it
        // must come from dtAlloc. Copying also leaves `layers` intact for the caller.
        auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(tile.size()), DT_ALLOC_PERM));
        if (!data) return fail("out of memory");
        std::memcpy(data, tile.data(), tile.size());
        dtCompressedTileRef ref = 0;
        const dtStatus st =
            m.tileCache->addTile(data, static_cast<int>(tile.size()), DT_COMPRESSEDTILE_FREE_DATA, &ref);
        if (dtStatusFailed(st)) {
            // A failed addTile has not taken ownership, so the buffer is still ours to free.
            dtFree(data);
            return fail("a tile is damaged or duplicated");
        }
        refs.push_back(ref);
    }
    for (dtCompressedTileRef ref : refs)
        if (dtStatusFailed(m.tileCache->buildNavMeshTile(ref, m.navMesh.get())))
            return fail("building a tile failed");
    // A layer that yields no polygons builds without an error, so an empty mesh shows up only in
    // the total.
    if (mesh->PolygonCount() == 0) return fail("the mesh has no walkable polygons");
    return mesh;
}

// Copies the compressed layers, not the built polygons. Obstacles are carved while a layer is
// unpacked into the mesh, so they are not part of the result, and neither are area costs: a mesh
// created from a snapshot starts uncarved with every cost at 1.
BakedLayers NavMeshImpl::Snapshot() const {
    BakedLayers out;
    out.settings = settings;
    out.hash = hash;
    out.bounds = bounds;
    out.cacheParams = cacheParams;
    out.meshParams = meshParams;
    for (int i = 0; i < tileCache->getTileCount(); ++i) {
        const dtCompressedTile* tile = tileCache->getTile(i);
        // Unused slots of the tile array have no header.
        if (!tile->header || !tile->data || tile->dataSize <= 0) continue;
        out.tiles.emplace_back(tile->data, tile->data + tile->dataSize);
    }
    return out;
}

// Built anew for each query, so a changed area cost takes effect without touching the mesh. A
// polygon passes when its flags share at least one bit with the low 16 bits of the mask; a mask of
// -1 becomes 0xFFFF.
dtQueryFilter NavMeshImpl::Filter(int areaMask) const {
    dtQueryFilter filter;
    filter.setIncludeFlags(static_cast<unsigned short>(static_cast<uint32_t>(areaMask) & 0xFFFFu));
    filter.setExcludeFlags(0);
    for (int i = 0; i < NavMeshAreas::Count; ++i)
        filter.setAreaCost(i, areaCost[i]);
    return filter;
}

// Half sizes of the box used to snap a position to the mesh. With radius 0.5, cell size 0.3,
// height 2 and cell height 0.2, the sides are max(1.0, 1.2) = 1.2 and the vertical reach is max(2,
// 1.6) = 2. The cell terms keep the box several cells wide for a very small agent.
Vector3 NavMeshImpl::SnapExtents() const {
    const float side = std::max(settings.agentRadius * 2.0f, settings.cellSize * 4.0f);
    return {side, std::max(settings.agentHeight, settings.cellHeight * 8.0f), side};
}

// Returns 0 both when the search fails and when the box holds no matching polygon; `onMesh` is
// then left as it was.
dtPolyRef NavMeshImpl::Nearest(const Vector3& point, const Vector3& extents, const dtQueryFilter& filter,
                               Vector3& onMesh) const {
    dtPolyRef ref = 0;
    float nearest[3] = {point.x, point.y, point.z};
    if (dtStatusFailed(query->findNearestPoly(Ptr(point), Ptr(extents), &filter, &ref, nearest))) return 0;
    if (ref) onMesh = ToVector(nearest);
    return ref;
}

dtPolyRef NavMeshImpl::NearestInColumns(const Vector3& point, const Vector3& extents,
                                        const dtQueryFilter& filter, Vector3& onMesh) const {
    // A polygon that a column of half width w round the point (as tall as the box) misses lies more
    // than w away from the point. So a hit in the column nearer than w is the nearest polygon of the
    // whole box, the very one the box gives: the column's polygons are a part of the box's, visited
    // in the same order. A point high above the floor (a destination drawn in the air) needs a wide
    // box, which costs by the tiles it covers, while a column a little wider than the height settles
    // it. Boxes within a tile or two are searched whole: columns would only add passes.
    constexpr float kFirstColumn = 1.0f;
    // Short of exact, so that rounding at the column's sides cannot let an outside polygon tie.
    constexpr float kInside = 0.999f;
    // The smaller side limits the columns, so that a column never reaches outside the box.
    const float full = std::min(extents.x, extents.z);
    if (full <= std::max(meshParams.tileWidth, meshParams.tileHeight))
        return Nearest(point, extents, filter, onMesh);
    float w = kFirstColumn;
    // Say the first column, w = 1, finds floor at distance 10. That is not inside 0.999, so w
    // becomes 10.11; if the next pass finds the same floor, 10 is below 10.0999 and it is
    // returned. With no hits, w goes 1, 4, 16, 64. After four passes, or once w reaches the box,
    // the whole box is searched.
    for (int pass = 0; pass < 4 && w < full; ++pass) {
        Vector3 hit;
        if (const dtPolyRef ref = Nearest(point, {w, extents.y, w}, filter, hit)) {
            const float d = Vector3::Distance(point, hit);
            if (d < w * kInside) {
                onMesh = hit;
                return ref;
            }
            w = d * 1.01f + 0.01f;  // holds that hit, so the next pass settles it unless it lay in a hollow
        } else {
            w *= 4.0f;
        }
    }
    return Nearest(point, extents, filter, onMesh);
}

// Each round makes the box four times larger, capped at maxSearch. Starting from 1.2 with
// maxSearch 20, the sides go 1.2, 4.8, 19.2, 20, and the search then gives up with 0. A start box
// larger than maxSearch is still searched once at its full size.
dtPolyRef NavMeshImpl::NearestWidening(const Vector3& point, const Vector3& start, float maxSearch,
                                       const dtQueryFilter& filter, Vector3& onMesh) const {
    // Small boxes first: they are cheap, and the first box that finds a polygon holds the nearest one
    // close enough for gameplay purposes.
    Vector3 extents = start;
    for (int i = 0; i < 8; ++i) {
        if (dtPolyRef ref = NearestInColumns(point, extents, filter, onMesh)) return ref;
        if (extents.x >= maxSearch && extents.y >= maxSearch) break;
        extents = Vector3::Min(extents * 4.0f, Vector3{maxSearch, maxSearch, maxSearch});
    }
    return 0;
}

// Reads the nodes that the last findPath left in the query's pool, so it must run before another
// path search clears them. It measures to the closest point on each visited polygon and returns 0,
// leaving `point` alone, if none could be measured.
dtPolyRef NavMeshImpl::NearestVisited(const Vector3& target, Vector3& point) const {
    const dtNodePool* pool = query->getNodePool();
    float best = FLT_MAX;
    dtPolyRef bestRef = 0;
    // Pool indices start at 1; index 0 stands for no node.
    for (int i = 1; i <= pool->getNodeCount(); ++i) {
        const dtNode* node = pool->getNodeAtIdx(static_cast<unsigned int>(i));
        if (!node || !node->id) continue;
        float c[3];
        if (dtStatusFailed(query->closestPointOnPoly(node->id, Ptr(target), c, nullptr))) continue;
        const float d = dtVdistSqr(c, Ptr(target));
        if (d < best) {
            best = d;
            bestRef = node->id;
            point = ToVector(c);
        }
    }
    return bestRef;
}

// Returns the number of polygons written to `out`, or 0 on failure. `reach` is where the path can
// really end: the target itself, the closest point of the last polygon kept when the buffer is
// full (`truncated`), or the closest point found when the target cannot be reached (`partial`).
int NavMeshImpl::FindPathOrNearest(dtPolyRef startRef, const Vector3& start, dtPolyRef endRef,
                                   const Vector3& target, const dtQueryFilter& filter, dtPolyRef* out,
                                   int maxPolys, Vector3& reach, bool& partial, bool& truncated) const {
    int n = 0;
    dtStatus st = query->findPath(startRef, endRef, Ptr(start), Ptr(target), &filter, out, &n, maxPolys);
    if (dtStatusFailed(st) || n == 0) return 0;
    reach = target;
    partial = false;
    truncated = false;
    if (out[n - 1] == endRef) return n;
    // Tested before the unreachable case, because here the corridor was cut short by the buffer.
    // With room for 256 polygons, a route of 300 keeps the first 256.
    if (dtStatusDetail(st, DT_BUFFER_TOO_SMALL)) {
        truncated = true;
        query->closestPointOnPoly(out[n - 1], Ptr(target), &reach.x, nullptr);
        return n;
    }
    partial = true;
    Vector3 nearest;
    // On an unreachable target, findPath ends at the node with the best estimate, and nodes sit on
    // polygon edges. A large polygon may come closer to the target than its edge point suggests,
    // so the visited polygons are measured again by their true closest points.
    const dtPolyRef nearestRef = NearestVisited(target, nearest);
    if (nearestRef && nearestRef != out[n - 1]) {
        int m = 0;
        st = query->findPath(startRef, nearestRef, Ptr(start), Ptr(nearest), &filter, out, &m, maxPolys);
        // Accepted only if it arrives at the chosen polygon; a search cut short would not match
        // `nearest`.
        if (dtStatusSucceed(st) && m > 0 && out[m - 1] == nearestRef) {
            reach = nearest;
            return m;
        }
        // The first search's answer is gone from `out`; search it again.
        st = query->findPath(startRef, endRef, Ptr(start), Ptr(target), &filter, out, &n, maxPolys);
        if (dtStatusFailed(st) || n == 0) return 0;
    }
    query->closestPointOnPoly(out[n - 1], Ptr(target), &reach.x, nullptr);
    return n;
}

// Returns the corridor of a direct line from start to target, or 0 if the line is blocked, does
// not fit, or might not be the cheapest way. `out` serves as the ray's buffer, so its contents are
// overwritten even when the result is 0.
int NavMeshImpl::StraightRun(dtPolyRef startRef, const Vector3& start, dtPolyRef endRef,
                             const Vector3& target, const dtQueryFilter& filter, dtPolyRef* out,
                             int maxPolys) const {
    dtRaycastHit hit{};
    hit.path = out;
    hit.maxPath = maxPolys;
    const dtStatus st = query->raycast(startRef, Ptr(start), Ptr(target), &filter, 0, &hit);
    // The ray runs in the ground plane, so over one floor and under another it can end below the
    // target: it must end on the target's own polygon.
    if (dtStatusFailed(st) || dtStatusDetail(st, DT_BUFFER_TOO_SMALL) || hit.t != FLT_MAX ||
        hit.pathCount == 0 || out[hit.pathCount - 1] != endRef)
        return 0;
    // A straight line is the shortest route, and is surely the cheapest only if every polygon on
    // it has the lowest cost there is. The minimum covers all areas, even ones not near the line:
    // with costs of 1 and 3, one polygon of cost 3 rejects the run, since a way round could be
    // cheaper.
    float cheapest = FLT_MAX;
    for (int i = 0; i < NavMeshAreas::Count; ++i)
        cheapest = std::min(cheapest, filter.getAreaCost(i));
    for (int i = 0; i < hit.pathCount; ++i) {
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
        navMesh->getTileAndPolyByRefUnsafe(out[i], &tile, &poly);
        if (filter.getAreaCost(poly->getArea()) > cheapest) return 0;
    }
    return hit.pathCount;
}

// Carving is deferred: adding and removing obstacles only queues requests and sets the flag, and
// the next query pays for the rebuild. Several changes in a row therefore share one pass.
void NavMeshImpl::Update() {
    if (!obstaclesDirty) return;
    // Each update rebuilds at most one tile; a handful of obstacles touch only a few tiles.
    for (int i = 0; i < 4096; ++i) {
        bool upToDate = false;
        // The tile cache first turns queued requests into a list of touched tiles, then works
        // through that list; `upToDate` becomes true when both are empty.
        if (dtStatusFailed(tileCache->update(0, navMesh.get(), &upToDate))) {
            Log::Error("Navigation mesh: rebuilding tiles for obstacles failed");
            break;
        }
        if (upToDate) break;
    }
    obstaclesDirty = false;
    // Also raised by SetAreaCost, so the number moves whenever carving or costs may have changed
    // the best route.
    ++pathsVersion;
}

}  // namespace detail

namespace {

using detail::Ptr;
bool Finite(const Vector3& v) {
    return v.IsFinite();
}

}  // namespace

const NavMeshBuildSettings& NavMesh::Settings() const {
    return impl_->settings;
}
uint64_t NavMesh::Hash() const {
    return impl_->hash;
}
Bounds NavMesh::GetBounds() const {
    return impl_->bounds;
}
// The pointer stays owned by this mesh and dies with it. Queued obstacles are not carved by this
// call; UpdateObstacles does that.
dtNavMesh* NavMesh::DetourNavMesh() const {
    return impl_->navMesh.get();
}

// Counts the tiles as they are built now, so obstacles still waiting for an update do not affect
// the number.
int NavMesh::PolygonCount() const {
    const dtNavMesh* nav = impl_->navMesh.get();
    int count = 0;
    for (int i = 0; i < nav->getMaxTiles(); ++i) {
        const dtMeshTile* tile = nav->getTile(i);
        if (tile && tile->header) count += tile->header->polyCount;
    }
    return count;
}

Result<std::unique_ptr<NavMesh>> NavMesh::Bake(const NavMeshGeometry& geometry,
                                               const NavMeshBuildSettings& settings) {
    detail::BakedLayers layers;
    std::string message;
    if (!detail::BakeLayers(geometry, settings, layers, message)) return detail::Failure(message);
    // Must be set before Create, which copies it into the mesh. It is computed from the inputs,
    // not from the baked tiles.
    layers.hash = InputHash(geometry, settings);
    std::unique_ptr<NavMesh> mesh = detail::NavMeshImpl::Create(layers, &message);
    if (!mesh) return detail::Failure(message);
    return mesh;
}

// Snaps both ends to the mesh, finds a corridor of polygons, then pulls it straight into corners.
// False means no path, with `path` left cleared. A route that stops short still returns true, with
// status Partial.
bool NavMesh::CalculatePath(const Vector3& from, const Vector3& to, int areaMask, NavMeshPath& path) const {
    path.Clear();
    if (!Finite(from) || !Finite(to)) {
        Log::Warning("Navigation mesh: CalculatePath was given a position that is not finite");
        return false;
    }
    detail::NavMeshImpl& m = *impl_;
    m.Update();
    const dtQueryFilter filter = m.Filter(areaMask);
    const Vector3 extents = m.SnapExtents();
    Vector3 start, end;
    const dtPolyRef startRef = m.Nearest(from, extents, filter, start);
    // Both ends must lie within the snap box. A target 5 above the floor with a vertical reach of
    // 2 gives no path at all, not a partial one.
    const dtPolyRef endRef = m.Nearest(to, extents, filter, end);
    if (!startRef || !endRef) return false;

    bool partial = false, truncated = false;
    Vector3 reach;
    // `polys`, `straight` and the query's node pool are shared by the const queries of a mesh, so
    // calls on one mesh must not overlap.
    const int count = m.FindPathOrNearest(startRef, start, endRef, end, filter, m.polys.data(),
                                          detail::kMaxPathPolys, reach, partial, truncated);
    if (count == 0) return false;
    partial = partial || truncated;
    // The corners must end on the last polygon of the corridor, which for a partial path is not
    // where `to` was snapped.
    end = reach;

    int corners = 0;
    if (dtStatusFailed(m.query->findStraightPath(Ptr(start), Ptr(end), m.polys.data(), count,
                                                 m.straight.data(), nullptr, nullptr, &corners,
                                                 detail::kMaxCorners)) ||
        corners == 0)
        return false;
    path.corners.resize(static_cast<size_t>(corners));
    // Each corner takes three floats, so corner 2 starts at index 6.
    for (int i = 0; i < corners; ++i)
        path.corners[static_cast<size_t>(i)] = detail::ToVector(&m.straight[static_cast<size_t>(i) * 3]);
    path.status = partial ? NavMeshPathStatus::Partial : NavMeshPathStatus::Complete;
    return true;
}

// A negative distance quietly finds nothing. On any failure `hit` keeps its default values.
bool NavMesh::SamplePosition(const Vector3& point, NavMeshHit& hit, float maxDistance, int areaMask) const {
    hit = NavMeshHit{};
    if (!Finite(point) || !std::isfinite(maxDistance)) {
        Log::Warning("Navigation mesh: SamplePosition was given a position or distance that is not finite");
        return false;
    }
    if (maxDistance < 0) return false;
    detail::NavMeshImpl& m = *impl_;
    m.Update();
    const dtQueryFilter filter = m.Filter(areaMask);
    // The search box must at least reach the surface below a point that sits exactly on it.
    const float e = std::max(maxDistance, 1e-3f);
    Vector3 onMesh;
    const dtPolyRef ref = m.Nearest(point, {e, e, e}, filter, onMesh);
    if (!ref) return false;
    const float distance = Vector3::Distance(point, onMesh);
    // The search box is a cube, so its corners reach beyond maxDistance: with a distance of 1, a
    // point offset by 0.9 on two axes is in the box but about 1.27 away. The small tolerance lets
    // a distance of 0 accept a point that is off the surface only by rounding.
    if (distance > maxDistance + 1e-4f) return false;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    m.navMesh->getTileAndPolyByRefUnsafe(ref, &tile, &poly);
    hit.position = onMesh;
    hit.normal = Vector3::Up();
    hit.distance = distance;
    // One bit for the polygon's area, so area 3 gives 8.
    hit.mask = 1 << poly->getArea();
    hit.hit = true;
    return true;
}

// Returns true when the way is blocked. Input that is not finite, a start off the mesh and a
// failed ray all count as blocked, so false means the ray got to `to`.
bool NavMesh::Raycast(const Vector3& from, const Vector3& to, NavMeshHit& hit, int areaMask) const {
    hit = NavMeshHit{};
    if (!Finite(from) || !Finite(to)) {
        Log::Warning("Navigation mesh: Raycast was given a position that is not finite");
        hit.hit = true;
        return true;
    }
    detail::NavMeshImpl& m = *impl_;
    m.Update();
    const dtQueryFilter filter = m.Filter(areaMask);
    Vector3 start;
    const dtPolyRef startRef = m.Nearest(from, m.SnapExtents(), filter, start);
    if (!startRef) {
        hit.position = from;
        hit.hit = true;
        return true;
    }
    dtRaycastHit rh{};
    rh.path = m.polys.data();
    rh.maxPath = detail::kMaxPathPolys;
    if (dtStatusFailed(m.query->raycast(startRef, Ptr(start), Ptr(to), &filter, 0, &rh))) {
        hit.position = start;
        hit.hit = true;
        return true;
    }
    const dtPolyRef last = rh.pathCount > 0 ? m.polys[static_cast<size_t>(rh.pathCount - 1)] : startRef;
    // Detour leaves t at FLT_MAX when the ray arrives; otherwise t is the fraction travelled. From
    // x = 0 to x = 10, a t of 0.4 puts the hit at x = 4.
    const bool blocked = rh.t != FLT_MAX;
    Vector3 end = blocked ? Vector3::LerpUnclamped(start, to, rh.t) : to;
    float h = end.y;
    // The ray ignores height, so y is so far only a blend of the two ends. The last polygon gives
    // the real floor height; if that fails, the blended value stays.
    if (dtStatusSucceed(m.query->getPolyHeight(last, Ptr(end), &h))) end.y = h;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    m.navMesh->getTileAndPolyByRefUnsafe(last, &tile, &poly);
    hit.position = end;
    hit.normal = blocked ? detail::ToVector(rh.hitNormal) : Vector3::Up();
    hit.distance = Vector3::Distance(start, end);
    // The area of the last polygon the ray entered, not of whatever stopped it.
    hit.mask = 1 << poly->getArea();
    hit.hit = blocked;
    return blocked;
}

void NavMesh::SetAreaCost(int area, float cost) {
    // Detour's path search estimates the remaining cost from the straight distance. A cost below 1
    // would make that estimate too high, and cheaper routes could be missed.
    if (area < 0 || area >= NavMeshAreas::Count || !std::isfinite(cost) || cost < 1.0f) {
        Log::Warning("Navigation mesh: area cost needs an area 0 to 15 and a cost of at least 1");
        return;
    }
    impl_->areaCost[area] = cost;
    ++impl_->pathsVersion;
}

float NavMesh::GetAreaCost(int area) const {
    // SetAreaCost accepts nothing below 1, so 0 can only mean an area out of range.
    return area >= 0 && area < NavMeshAreas::Count ? impl_->areaCost[area] : 0.0f;
}

namespace {

// The request queue of the tile cache is short; flush it and try once more when it is full.
template <class Add>
uint32_t AddWithRetry(detail::NavMeshImpl& m, Add add) {
    dtObstacleRef ref = 0;
    dtStatus st = add(&ref);
    if (dtStatusFailed(st) && dtStatusDetail(st, DT_BUFFER_TOO_SMALL)) {
        // Update returns at once unless the flag is set, so it is raised here to force the flush.
        m.obstaclesDirty = true;
        m.Update();
        st = add(&ref);
    }
    if (dtStatusFailed(st) || ref == 0) {
        Log::Error("Navigation mesh: cannot carve another obstacle (raise maxObstacles)");
        return 0;
    }
    m.obstaclesDirty = true;
    ++m.obstacleCount;
    return ref;
}

}  // namespace

uint32_t NavMesh::AddCylinderObstacle(const Vector3& bottomCenter, float radius, float height) {
    if (!Finite(bottomCenter) || !std::isfinite(radius) || !std::isfinite(height) || radius <= 0 ||
        height <= 0) {
        Log::Warning("Navigation mesh: a cylinder obstacle needs a finite position and a positive size");
        return 0;
    }
    detail::NavMeshImpl& m = *impl_;
    // Widened by the agent and lowered by a step, as the baked walls are, so agents keep clear of it.
    const Vector3 base = bottomCenter - Vector3{0, m.settings.agentMaxClimb, 0};
    const float r = radius + m.settings.agentRadius;
    // The added height makes up for the lowered base, so the top stays put. A base at 0 with
    // height 2 and climb 0.4 spans -0.4 to 2.
    const float h = height + m.settings.agentMaxClimb;
    return AddWithRetry(m,
                        [&](dtObstacleRef* ref) { return m.tileCache->addObstacle(Ptr(base), r, h, ref); });
}

uint32_t NavMesh::AddBoxObstacle(const Vector3& center, const Vector3& halfExtents, float yawDegrees) {
    if (!Finite(center) || !Finite(halfExtents) || !std::isfinite(yawDegrees) || halfExtents.x <= 0 ||
        halfExtents.y <= 0 || halfExtents.z <= 0) {
        Log::Warning("Navigation mesh: a box obstacle needs a finite position and a positive size");
        return 0;
    }
    detail::NavMeshImpl& m = *impl_;
    const float r = m.settings.agentRadius, climb = m.settings.agentMaxClimb;
    // A box is given by its centre, so half the climb goes into the half height and half into
    // moving the centre down. Centre 1, half height 1 and climb 0.4 become 0.8 and 1.2, spanning
    // -0.4 to 2: the bottom drops a full step and the top stays.
    const Vector3 half{halfExtents.x + r, halfExtents.y + climb * 0.5f, halfExtents.z + r};
    const Vector3 c = center - Vector3{0, climb * 0.5f, 0};
    const float radians = yawDegrees * Mathf::Deg2Rad;
    return AddWithRetry(
        m, [&](dtObstacleRef* ref) { return m.tileCache->addBoxObstacle(Ptr(c), Ptr(half), radians, ref); });
}

void NavMesh::RemoveObstacle(uint32_t handle) {
    if (handle == 0) return;
    detail::NavMeshImpl& m = *impl_;
    // A handle carries a counter for its slot, so one whose obstacle is gone finds nothing, even
    // if the slot has been reused.
    if (!m.tileCache->getObstacleByRef(handle)) return;
    dtStatus st = m.tileCache->removeObstacle(handle);
    // Removals go through the same short queue as additions, so a full queue is flushed and the
    // request made once more.
    if (dtStatusFailed(st) && dtStatusDetail(st, DT_BUFFER_TOO_SMALL)) {
        m.obstaclesDirty = true;
        m.Update();
        st = m.tileCache->removeObstacle(handle);
    }
    if (dtStatusSucceed(st)) {
        --m.obstacleCount;
        m.obstaclesDirty = true;
    }
}

int NavMesh::ObstacleCount() const {
    return impl_->obstacleCount;
}
// Carves queued changes now instead of in the next query, for instance before reading PolygonCount
// or DetourNavMesh, which do not update by themselves.
void NavMesh::UpdateObstacles() const {
    impl_->Update();
}

}  // namespace ironpaw
