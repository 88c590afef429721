// Voxelises the authored triangles tile by tile into height layers, the form the tile cache keeps
// so that obstacles can later re-carve single tiles without the source geometry.

#include <DetourCommon.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "nav_mesh_impl.h"

namespace ironpaw {

namespace {

// Collects boxes, planes and triangle lists into one world-space triangle list, then turns it into
// serialised height layers for Detour's tile cache. BakeLayers resolves and checks the settings,
// checks the arrays, marks triangles by area and slope, and runs Recast's steps for one grid tile
// after another. MakeParams comes last because it sizes the id bits from the number of layers
// made. The cache reader calls the same settings and parameter functions to check a stored file,
// so a change there also changes which files are accepted.
bool ValidArea(int area) {
    return area >= 0 && area < NavMeshAreas::Count;
}

// Splits the quad along a to c, so the corners must go round its edge: 0, 2, 6, 4 gives 0-2-6 and
// 0-6-4.
void AddQuadIndices(std::vector<int>& indices, int a, int b, int c, int d) {
    indices.insert(indices.end(), {a, b, c, a, c, d});
}

}  // namespace

void NavMeshGeometry::AddBox(const Matrix4x4& localToWorld, const Vector3& center, const Vector3& size,
                             int area) {
    const int base = static_cast<int>(vertices.size());
    const Vector3 h = size * 0.5f;
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the side on x, y and z: i = 5 is binary 101, which gives +x, -y,
        // +z. The face lists below depend on this numbering.
        const Vector3 corner{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
        vertices.push_back(localToWorld.MultiplyPoint(center + corner));
    }
    // Faces: -x, +x, -y, +y, -z, +z (winding does not matter, triangles are two-sided).
    AddQuadIndices(indices, base + 0, base + 2, base + 6, base + 4);
    AddQuadIndices(indices, base + 1, base + 5, base + 7, base + 3);
    AddQuadIndices(indices, base + 0, base + 4, base + 5, base + 1);
    AddQuadIndices(indices, base + 2, base + 3, base + 7, base + 6);
    AddQuadIndices(indices, base + 0, base + 1, base + 3, base + 2);
    AddQuadIndices(indices, base + 4, base + 6, base + 7, base + 5);
    areas.insert(areas.end(), 12, static_cast<uint8_t>(area));
}

void NavMeshGeometry::AddPlane(const Matrix4x4& localToWorld, const Vector3& center, const Vector3& size,
                               int area) {
    const int base = static_cast<int>(vertices.size());
    // The plane is flat in local space: size.y is not used and the height comes from center.y.
    const float hx = size.x * 0.5f, hz = size.z * 0.5f;
    vertices.push_back(localToWorld.MultiplyPoint(center + Vector3{-hx, 0, -hz}));
    vertices.push_back(localToWorld.MultiplyPoint(center + Vector3{-hx, 0, hz}));
    vertices.push_back(localToWorld.MultiplyPoint(center + Vector3{hx, 0, hz}));
    vertices.push_back(localToWorld.MultiplyPoint(center + Vector3{hx, 0, -hz}));
    AddQuadIndices(indices, base, base + 1, base + 2, base + 3);
    areas.insert(areas.end(), 2, static_cast<uint8_t>(area));
}

// Shifts the indices past the vertices already stored: local index 2 becomes 10 when 8 are there.
// The tests come before the first append, so a false return leaves the geometry as it was.
bool NavMeshGeometry::AddTriangles(const Matrix4x4& localToWorld, const std::vector<Vector3>& localVertices,
                                   const std::vector<int>& triangles, int area) {
    if (triangles.size() % 3 != 0) return false;
    for (int i : triangles)
        if (i < 0 || static_cast<size_t>(i) >= localVertices.size()) return false;
    for (const Vector3& v : localVertices)
        if (!v.IsFinite()) return false;
    const int base = static_cast<int>(vertices.size());
    for (const Vector3& v : localVertices)
        vertices.push_back(localToWorld.MultiplyPoint(v));
    for (int i : triangles)
        indices.push_back(base + i);
    areas.insert(areas.end(), triangles.size() / 3, static_cast<uint8_t>(area));
    return true;
}

namespace detail {

// Detour calls this while it builds a tile's mesh data. It undoes the offset BakeLayers added to
// the area ids and gives the polygon one flag bit for its area, area 3 giving flag 8, so a query
// filter can admit or refuse areas by mask.
void AreaFlagProcess::process(dtNavMeshCreateParams* params, unsigned char* polyAreas,
                              unsigned short* polyFlags) {
    for (int i = 0; i < params->polyCount; ++i) {
        // The tile cache's own walkable id becomes area 0. The next line sends ids out of range
        // there too, which keeps the shift within the 16 flag bits.
        int area = polyAreas[i] == DT_TILECACHE_WALKABLE_AREA ? 0 : polyAreas[i] - kRecastAreaOffset;
        if (area < 0 || area >= NavMeshAreas::Count) area = 0;
        polyAreas[i] = static_cast<unsigned char>(area);
        polyFlags[i] = static_cast<unsigned short>(1u << area);
    }
}

NavMeshBuildSettings ResolvedSettings(const NavMeshBuildSettings& s) {
    NavMeshBuildSettings r = s;
    // Zero or less means derive it: radius 0.6 gives 0.2, while radius 0.09 would give 0.03 and is
    // raised to 0.05. The cell height uses the resolved cell size, so this line must come first.
    // NaN stays for CheckSettings to refuse.
    if (r.cellSize <= 0) r.cellSize = std::max(0.05f, r.agentRadius / 3.0f);
    if (r.cellHeight <= 0) r.cellHeight = r.cellSize * 0.5f;
    return r;
}

std::string CheckSettings(const NavMeshBuildSettings& s) {
    auto finite = [](float v) { return std::isfinite(v); };
    if (!finite(s.agentRadius) || s.agentRadius < 0) return "agent radius must be >= 0";
    if (!finite(s.agentHeight) || s.agentHeight <= 0) return "agent height must be > 0";
    if (!finite(s.agentMaxClimb) || s.agentMaxClimb < 0) return "agent max climb must be >= 0";
    if (!finite(s.agentMaxSlope) || s.agentMaxSlope < 0 || s.agentMaxSlope >= 90)
        return "agent max slope must be within 0 to 89 degrees";
    if (!finite(s.cellSize) || !finite(s.cellHeight) || s.cellSize <= 0 || s.cellHeight <= 0)
        return "cell size and cell height must be > 0";
    // The upper limit keeps a layer's width and height within the one byte each is given in the
    // layer header.
    if (s.tileSize < 16 || s.tileSize > 200) return "tile size must be within 16 to 200 voxels";
    if (s.maxObstacles < 1 || s.maxObstacles > 4096) return "max obstacles must be within 1 to 4096";
    if (s.agentHeight / s.cellHeight > 250 || s.agentRadius / s.cellSize > 40)
        return "cells are too small for the agent (raise cell size or cell height)";
    return {};
}

namespace {

// Forwards the library's error messages into the bake's failure text.
class BakeContext final : public rcContext {
public:
    BakeContext() : rcContext(true) { enableTimer(false); }
    std::string errors;

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category != RC_LOG_ERROR) return;
        if (!errors.empty()) errors += "; ";
        errors.append(msg, static_cast<size_t>(std::max(0, len)));
    }
};

// Recast objects must go back through the matching rcFree call, not delete. The owning pointers
// also release them on the error returns in the tile loop.
struct HeightfieldDeleter {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDeleter {
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct LayerSetDeleter {
    void operator()(rcHeightfieldLayerSet* p) const { rcFreeHeightfieldLayerSet(p); }
};

// Later code indexes the arrays without further tests. Vertices are tested here as well as in
// AddTriangles because a finite local vertex can still overflow in the transform.
std::string CheckGeometry(const NavMeshGeometry& g) {
    if (g.indices.size() != g.areas.size() * 3) return "geometry needs one area per triangle";
    for (int i : g.indices)
        if (i < 0 || static_cast<size_t>(i) >= g.vertices.size())
            return "geometry has a vertex index out of range";
    for (const Vector3& v : g.vertices)
        if (!v.IsFinite()) return "geometry has a vertex that is not finite";
    for (uint8_t a : g.areas)
        if (!ValidArea(a)) return "geometry has an area id outside 0 to 15";
    return {};
}

}  // namespace

// The result must depend on nothing but the arguments, because CheckLayers calls this again and
// compares the stored values exactly. On false the structs may be partly filled and must not be
// used.
bool MakeParams(const NavMeshBuildSettings& s, const float orig[3], size_t tileCount, dtTileCacheParams& tc,
                dtNavMeshParams& nm, std::string& error) {
    if (tileCount == 0 || tileCount > (1u << 16)) {
        error = "the tile count is out of range";
        return false;
    }
    tc = dtTileCacheParams{};
    dtVcopy(tc.orig, orig);
    tc.cs = s.cellSize;
    tc.ch = s.cellHeight;
    tc.width = s.tileSize;
    tc.height = s.tileSize;
    tc.walkableHeight = s.agentHeight;
    tc.walkableRadius = s.agentRadius;
    tc.walkableClimb = s.agentMaxClimb;
    tc.maxSimplificationError = 1.3f;
    // Detour takes whole bits of a reference for the tile index, so 5 layers reserve 8 slots,
    // which is 3 bits.
    tc.maxTiles = static_cast<int>(dtNextPow2(static_cast<unsigned int>(tileCount)));
    tc.maxObstacles = s.maxObstacles;

    nm = dtNavMeshParams{};
    dtVcopy(nm.orig, orig);
    nm.tileWidth = static_cast<float>(s.tileSize) * s.cellSize;
    nm.tileHeight = nm.tileWidth;
    nm.maxTiles = tc.maxTiles;
    // Poly refs are 32 bits: what the tiles do not need goes to polygons per tile (salt keeps 10).
    const unsigned int tileBits = dtIlog2(static_cast<unsigned int>(nm.maxTiles));
    // Tile and polygon bits share 22. With 1024 slots, 10 bits go to tiles and 12 are left, for
    // 4096 polygons per tile; with 8 slots the 19 left are cut to 16. Past 16384 layers 7 are left
    // and the next test fails.
    const unsigned int polyBits = std::min(16u, 22u - std::min(22u, tileBits));
    if (polyBits < 8) {
        error = "the geometry needs too many tiles (raise the tile size)";
        return false;
    }
    nm.maxPolys = 1 << polyBits;
    return true;
}

// On false, `out` may hold the layers of tiles done before the failure and must be dropped.
bool BakeLayers(const NavMeshGeometry& geometry, const NavMeshBuildSettings& requested, BakedLayers& out,
                std::string& error) {
    const NavMeshBuildSettings s = ResolvedSettings(requested);
    if (std::string e = CheckSettings(s); !e.empty()) {
        error = "invalid settings: " + e;
        return false;
    }
    if (std::string e = CheckGeometry(geometry); !e.empty()) {
        error = e;
        return false;
    }
    if (geometry.TriangleCount() == 0) {
        error = "no navigation geometry";
        return false;
    }

    // Per-triangle areas: the slope test is two-sided so that authored winding never matters.
    const size_t triCount = geometry.TriangleCount();
    // Triangles that are too steep or not walkable keep RC_NULL_AREA. They are still rasterised
    // below, so walls and blocked ground take up space in the field and stop the agent.
    std::vector<unsigned char> areas(triCount, RC_NULL_AREA);
    const float walkableCos = std::cos(s.agentMaxSlope * Mathf::Deg2Rad);
    Vector3 bmin = geometry.vertices[static_cast<size_t>(geometry.indices[0])], bmax = bmin;
    for (size_t t = 0; t < triCount; ++t) {
        const Vector3& a = geometry.vertices[static_cast<size_t>(geometry.indices[t * 3])];
        const Vector3& b = geometry.vertices[static_cast<size_t>(geometry.indices[t * 3 + 1])];
        const Vector3& c = geometry.vertices[static_cast<size_t>(geometry.indices[t * 3 + 2])];
        bmin = Vector3::Min(bmin, Vector3::Min(a, Vector3::Min(b, c)));
        bmax = Vector3::Max(bmax, Vector3::Max(a, Vector3::Max(b, c)));
        const int area = geometry.areas[t];
        if (area == NavMeshAreas::NotWalkable) continue;
        const Vector3 n = Vector3::Cross(b - a, c - a);
        const float len = n.Magnitude();
        // The length test drops triangles without area before the division. The quotient is the
        // cosine of the slope: a 30 degree ramp gives 0.87, which passes a 45 degree limit of
        // 0.71.
        if (len > 1e-12f && std::fabs(n.y) / len >= walkableCos)
            areas[t] = static_cast<unsigned char>(area + kRecastAreaOffset);
    }
    if (std::none_of(areas.begin(), areas.end(), [](unsigned char a) { return a != RC_NULL_AREA; })) {
        error = "nothing in the geometry is walkable (check areas and slopes)";
        return false;
    }

    const float cs = s.cellSize, ch = s.cellHeight;
    // Rounding goes against the agent, so cells do not promise room it lacks: with cell height
    // 0.15, height 2 becomes 14 cells and a climb of 0.4 becomes 2.
    const int walkableHeight = static_cast<int>(std::ceil(s.agentHeight / ch));
    const int walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / ch));
    const int walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cs));
    // A tile is voxelised with a margin of its neighbours' geometry. The ledge filter and the
    // erosion treat the field's edge as an obstacle, so without the margin they would cut walkable
    // ground along tile seams.
    const int border = walkableRadius + 3;
    const int ts = s.tileSize;
    // Room above the highest surface so an agent standing there still has headroom in the field.
    bmax.y += s.agentHeight;
    int gw = 0, gh = 0;
    rcCalcGridSize(Ptr(bmin), Ptr(bmax), cs, &gw, &gh);
    // Rounds up, so 100 cells in tiles of 48 give (100 + 47) / 48 = 3. A side under half a cell
    // gives zero tiles, and the bake ends at the empty check after the loop.
    const int tw = (gw + ts - 1) / ts, th = (gh + ts - 1) / ts;
    if (static_cast<long long>(tw) * th > 16384) {
        error = "the geometry is too large for the cell size (more than 16384 tiles)";
        return false;
    }

    BakeContext ctx;
    PassThroughCompressor compressor;
    out.tiles.clear();
    const float tcs = static_cast<float>(ts) * cs;
    for (int ty = 0; ty < th; ++ty) {
        for (int tx = 0; tx < tw; ++tx) {
            float tbmin[3] = {bmin.x + static_cast<float>(tx) * tcs, bmin.y,
                              bmin.z + static_cast<float>(ty) * tcs};
            float tbmax[3] = {bmin.x + static_cast<float>(tx + 1) * tcs, bmax.y,
                              bmin.z + static_cast<float>(ty + 1) * tcs};
            tbmin[0] -= static_cast<float>(border) * cs;
            tbmin[2] -= static_cast<float>(border) * cs;
            tbmax[0] += static_cast<float>(border) * cs;
            tbmax[2] += static_cast<float>(border) * cs;

            std::unique_ptr<rcHeightfield, HeightfieldDeleter> hf(rcAllocHeightfield());
            const int size = ts + border * 2;
            if (!hf || !rcCreateHeightfield(&ctx, *hf, size, size, tbmin, tbmax, cs, ch)) {
                error = "out of memory for the height field";
                return false;
            }
            bool any = false;
            for (size_t t = 0; t < triCount; ++t) {
                const float* v0 = Ptr(geometry.vertices[static_cast<size_t>(geometry.indices[t * 3])]);
                const float* v1 = Ptr(geometry.vertices[static_cast<size_t>(geometry.indices[t * 3 + 1])]);
                const float* v2 = Ptr(geometry.vertices[static_cast<size_t>(geometry.indices[t * 3 + 2])]);
                const float minx = std::min({v0[0], v1[0], v2[0]}), maxx = std::max({v0[0], v1[0], v2[0]});
                const float minz = std::min({v0[2], v1[2], v2[2]}), maxz = std::max({v0[2], v1[2], v2[2]});
                if (maxx < tbmin[0] || minx > tbmax[0] || maxz < tbmin[2] || minz > tbmax[2]) continue;
                if (!rcRasterizeTriangle(&ctx, v0, v1, v2, areas[t], *hf, walkableClimb)) {
                    error = "rasterising failed: " + ctx.errors;
                    return false;
                }
                any = true;
            }
            if (!any) continue;
            // The order matters: the first filter makes low steps such as kerbs walkable again,
            // and the two after it remove spans beside a drop or with too little headroom. Run
            // last, the first could bring back what they removed.
            rcFilterLowHangingWalkableObstacles(&ctx, walkableClimb, *hf);
            rcFilterLedgeSpans(&ctx, walkableHeight, walkableClimb, *hf);
            rcFilterWalkableLowHeightSpans(&ctx, walkableHeight, *hf);

            std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
            // Erosion takes the agent's radius off the walkable area, so a query can treat the
            // agent as a point.
            if (!chf || !rcBuildCompactHeightfield(&ctx, walkableHeight, walkableClimb, *hf, *chf) ||
                !rcErodeWalkableArea(&ctx, walkableRadius, *chf)) {
                error = "building the compact height field failed: " + ctx.errors;
                return false;
            }
            std::unique_ptr<rcHeightfieldLayerSet, LayerSetDeleter> lset(rcAllocHeightfieldLayerSet());
            // Cuts the border off again, so a layer is tileSize cells wide, and splits surfaces
            // above one another, such as a bridge over a floor, into separate layers. Zero layers
            // is no error.
            if (!lset || !rcBuildHeightfieldLayers(&ctx, *chf, border, walkableHeight, *lset)) {
                error = "building height layers failed: " + ctx.errors;
                return false;
            }
            for (int i = 0; i < lset->nlayers; ++i) {
                const rcHeightfieldLayer& layer = lset->layers[i];
                dtTileCacheLayerHeader header{};
                header.magic = DT_TILECACHE_MAGIC;
                header.version = DT_TILECACHE_VERSION;
                header.tx = tx;
                header.ty = ty;
                header.tlayer = i;
                dtVcopy(header.bmin, layer.bmin);
                dtVcopy(header.bmax, layer.bmax);
                header.width = static_cast<unsigned char>(layer.width);
                header.height = static_cast<unsigned char>(layer.height);
                header.minx = static_cast<unsigned char>(layer.minx);
                header.maxx = static_cast<unsigned char>(layer.maxx);
                header.miny = static_cast<unsigned char>(layer.miny);
                header.maxy = static_cast<unsigned char>(layer.maxy);
                header.hmin = static_cast<unsigned short>(layer.hmin);
                header.hmax = static_cast<unsigned short>(layer.hmax);
                unsigned char* data = nullptr;
                int dataSize = 0;
                if (dtStatusFailed(dtBuildTileCacheLayer(&compressor, &header, layer.heights, layer.areas,
                                                         layer.cons, &data, &dataSize))) {
                    error = "storing a height layer failed";
                    return false;
                }
                out.tiles.emplace_back(data, data + dataSize);
                dtFree(data);
            }
        }
    }
    // Reached when triangles passed the slope test but the filters or the erosion left nothing.
    if (out.tiles.empty()) {
        error = "nothing in the geometry is walkable for this agent (too small, too low or too steep)";
        return false;
    }

    // The resolved settings are stored, because the cache reader compares them with its own
    // resolved copy.
    out.settings = s;
    out.bounds.center = (bmin + bmax) * 0.5f;
    out.bounds.extents = (bmax - bmin) * 0.5f;
    return MakeParams(s, Ptr(bmin), out.tiles.size(), out.cacheParams, out.meshParams, error);
}

}  // namespace detail
}  // namespace ironpaw
