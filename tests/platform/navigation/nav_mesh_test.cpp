// Baking, queries, carving and the on-disk cache of a navigation mesh, without a world.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "nav_test_support.h"
#include "navigation/nav_mesh.h"
#include "runtime/log.h"

using namespace ironpaw;
using namespace navtest;

namespace {

// Tests NavMesh on its own: geometry goes into Bake or LoadOrBake, and the resulting mesh is
// queried for paths, nearest points and rays. Both calls give a result that holds either a mesh,
// taken out with MeshOf, or a reason, read with Why. Many expected distances follow from one rule:
// the mesh ends an agent radius away from walls, obstacles and floor edges. The cache tests also
// write to disk and check when a stored mesh may be used again.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Callers still have to assert on the returned pointer before using it.
std::unique_ptr<NavMesh> BakeOrFail(const NavMeshGeometry& g, NavMeshBuildSettings s = {}) {
    return MeshOf(NavMesh::Bake(g, s));
}

/// True when the segment a-b crosses z = 0 at some x below `wallEnd` (through the wall).
bool CrossesWall(const Vector3& a, const Vector3& b, float wallEnd) {
    // A point with z = 0 counts as being on the positive side, so a segment needs its two ends on
    // different sides to cross.
    if ((a.z < 0) == (b.z < 0) || a.z == b.z) return false;
    // `t` is the fraction of the segment at which z becomes 0. From (0, -5) to (6, 5) it is 5 / 10
    // = 0.5, which gives x = 3 and so a crossing for a wall that ends at 6.4.
    const float t = -a.z / (b.z - a.z);
    return a.x + (b.x - a.x) * t < wallEnd;
}

// Starting at 1 keeps the i - 1 access valid and gives 0 for a path with no corner or just one.
float PathLength(const NavMeshPath& p) {
    float d = 0;
    for (size_t i = 1; i < p.corners.size(); ++i)
        d += Vector3::Distance(p.corners[i - 1], p.corners[i]);
    return d;
}

}  // namespace

TEST(NavMeshPath, CornersGoAroundAWall) {
    auto mesh = BakeOrFail(FloorWithWall());
    ASSERT_TRUE(mesh);
    NavMeshPath path;
    ASSERT_TRUE(mesh->CalculatePath({0, 0, -5}, {0, 0, 5}, NavMeshAreas::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::Complete);
    ASSERT_GE(path.corners.size(), 3u) << "a straight line would cross the wall";
    EXPECT_LT(Vector3::Distance(path.corners.front(), {0, 0, -5}), 0.2f);
    EXPECT_LT(Vector3::Distance(path.corners.back(), {0, 0, 5}), 0.2f);
    // The wall ends at x = 6 and the mesh about 0.5 further on. The limit of 6.4 demands nearly
    // that full clearance and leaves 0.1 for the coarse outline of the mesh.
    for (size_t i = 1; i < path.corners.size(); ++i)
        EXPECT_FALSE(CrossesWall(path.corners[i - 1], path.corners[i], 6.0f + 0.4f)) << "segment " << i;
    // Around the end of the wall, kept about an agent radius away from it.
    EXPECT_GT(PathLength(path), 2 * std::sqrt(36.0f + 25.0f) - 0.5f);
    for (const Vector3& c : path.corners)
        EXPECT_NEAR(c.y, 0, 0.2f);
}

TEST(NavMeshPath, UnreachableIslandGivesPartialPathToTheNearestPoint) {
    auto mesh = BakeOrFail(FloorAndIsland());
    ASSERT_TRUE(mesh);
    NavMeshPath path;
    EXPECT_TRUE(mesh->CalculatePath({0, 0, 0}, {30, 0, 0}, NavMeshAreas::AllAreas, path))
        << "a partial path still counts as found";
    EXPECT_EQ(path.status, NavMeshPathStatus::Partial);
    ASSERT_FALSE(path.corners.empty());
    const Vector3 end = path.corners.back();
    // The floor ends at x = 10 and the mesh about an agent radius before it, so the path should
    // end near 9.5.
    EXPECT_GT(end.x, 8.5f) << "ends at the edge of the floor facing the island";
    EXPECT_LT(end.x, 10.0f);
    EXPECT_NEAR(end.z, 0, 0.5f);
}

TEST(NavMeshPath, InvalidInputsGiveNoPath) {
    auto mesh = BakeOrFail(FloorWithWall());
    ASSERT_TRUE(mesh);
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    // The console setting is global, so it is switched back on at the end for the tests that
    // follow.
    Log::SetConsoleEnabled(false);
    struct Case {
        const char* name;
        Vector3 from, to;
        int mask;
    } cases[] = {
        {"start far above the mesh", {0, 50, -5}, {0, 0, 5}, NavMeshAreas::AllAreas},
        {"end outside the mesh", {0, 0, -5}, {40, 0, 40}, NavMeshAreas::AllAreas},
        {"non-finite start", {kNaN, 0, 0}, {0, 0, 5}, NavMeshAreas::AllAreas},
        {"non-finite end",
         {0, 0, -5},
         {0, std::numeric_limits<float>::infinity(), 5},
         NavMeshAreas::AllAreas},
        {"mask without the floor's area", {0, 0, -5}, {0, 0, 5}, 1 << 5},
    };
    // Each path starts out with a stale corner and the status Complete, so the checks fail if a
    // refused query merely returns early without resetting its output.
    for (const Case& c : cases) {
        NavMeshPath path;
        path.corners.push_back({1, 2, 3});
        path.status = NavMeshPathStatus::Complete;
        EXPECT_FALSE(mesh->CalculatePath(c.from, c.to, c.mask, path)) << c.name;
        EXPECT_EQ(path.status, NavMeshPathStatus::Invalid) << c.name;
        EXPECT_TRUE(path.corners.empty()) << c.name;
    }
    EXPECT_TRUE(sink.HasContaining(LogLevel::Warning, "not finite"));
    Log::SetConsoleEnabled(true);
}

TEST(NavMeshPath, AreaMaskKeepsPathsOffExcludedAreas) {
    // A strip of area 3 across the whole floor between start and goal.
    NavMeshGeometry g;
    AddFloor(g);
    // The strip covers z from -1 to 1 over the full width of the floor and lies just above it. The
    // sample at the end of this test shows that the strip's area is the one kept where the two
    // overlap.
    AddFloor(g, {0, 0.01f, 0}, {20, 0, 2}, 3);
    auto mesh = BakeOrFail(g);
    ASSERT_TRUE(mesh);
    NavMeshPath path;
    ASSERT_TRUE(mesh->CalculatePath({0, 0, -5}, {0, 0, 5}, NavMeshAreas::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::Complete);
    // With only the walkable bit set there is no way across, yet the call still returns true,
    // because a partial path counts as found. The status tells the two cases apart.
    ASSERT_TRUE(mesh->CalculatePath({0, 0, -5}, {0, 0, 5}, 1 << NavMeshAreas::Walkable, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::Partial) << "the strip cuts the walkable-only route";
    EXPECT_LT(path.corners.back().z, -0.5f);

    NavMeshHit hit;
    ASSERT_TRUE(mesh->SamplePosition({0, 0, 0}, hit, 0.5f, NavMeshAreas::AllAreas));
    EXPECT_EQ(hit.mask, 1 << 3);
}

TEST(NavMeshQuery, SamplePositionFindsTheNearestPointWithinRange) {
    auto mesh = BakeOrFail(FloorWithWall());
    ASSERT_TRUE(mesh);
    NavMeshHit hit;
    // The sample lies 1 above the floor, so a range of 2 finds the mesh while the range of 0.5
    // below does not.
    ASSERT_TRUE(mesh->SamplePosition({3, 1, -5}, hit, 2, NavMeshAreas::AllAreas));
    EXPECT_NEAR(hit.position.x, 3, 0.05f);
    EXPECT_NEAR(hit.position.y, 0, 0.15f);
    EXPECT_NEAR(hit.distance, 1, 0.15f);
    EXPECT_EQ(hit.mask, 1 << NavMeshAreas::Walkable);
    EXPECT_FALSE(mesh->SamplePosition({3, 1, -5}, hit, 0.5f, NavMeshAreas::AllAreas)) << "out of range";
    EXPECT_FALSE(hit.hit);
    // Inside the wall: the nearest point is beside it, an agent radius clear of its face.
    ASSERT_TRUE(mesh->SamplePosition({0, 0, 0}, hit, 2, NavMeshAreas::AllAreas));
    // Half the wall's thickness, 0.25, plus the agent radius of 0.5 gives about 0.75. Both sides
    // are equally near, so the sign of z is left open.
    EXPECT_GT(std::fabs(hit.position.z), 0.6f);
    EXPECT_LT(std::fabs(hit.position.z), 1.0f);
}

TEST(NavMeshQuery, RaycastStopsAtTheWall) {
    auto mesh = BakeOrFail(FloorWithWall());
    ASSERT_TRUE(mesh);
    NavMeshHit hit;
    EXPECT_TRUE(mesh->Raycast({0, 0, -5}, {0, 0, 5}, hit, NavMeshAreas::AllAreas));
    EXPECT_TRUE(hit.hit);
    EXPECT_NEAR(hit.position.z, -0.75f, 0.2f) << "half the wall plus the agent radius";
    // The ray starts at z = -5 and ends near -0.75, which leaves 4.25. The normal points back
    // toward the start, hence a z close to -1.
    EXPECT_NEAR(hit.distance, 4.25f, 0.2f);
    EXPECT_LT(hit.normal.z, -0.9f) << "the edge faces the ray";

    // False means a free line, and the hit is filled in all the same: it then holds the end point
    // and the full length of the ray.
    EXPECT_FALSE(mesh->Raycast({8, 0, -5}, {8, 0, 5}, hit, NavMeshAreas::AllAreas)) << "through the gap";
    EXPECT_NEAR(hit.position.z, 5, 0.01f);
    EXPECT_NEAR(hit.distance, 10, 0.05f);
    EXPECT_TRUE(mesh->Raycast({0, 40, -5}, {0, 0, 5}, hit, NavMeshAreas::AllAreas)) << "start off the mesh";
}

TEST(NavMeshBake, RejectsBadInputWithAReason) {
    struct Case {
        const char* name;
        NavMeshGeometry geometry;
        NavMeshBuildSettings settings;
        const char* reason;
    };
    // Each bad input below differs from a usable one in a single respect, so that the reported
    // reason can be matched to it.
    NavMeshGeometry badIndex = FloorWithWall();
    badIndex.indices[4] = 1000;
    NavMeshGeometry nanVertex = FloorWithWall();
    nanVertex.vertices[2].y = kNaN;
    NavMeshGeometry steep;  // a vertical plane only
    // Turned by 90 degrees about x, the plane stands upright, so it is valid geometry without any
    // ground to walk on.
    steep.AddPlane(Matrix4x4::TRS({}, Quaternion::Euler(90, 0, 0), Vector3::One()), {}, {10, 0, 10}, 0);
    NavMeshGeometry blocked;
    AddFloor(blocked, {}, {20, 0, 20}, NavMeshAreas::NotWalkable);
    NavMeshGeometry badArea;
    AddFloor(badArea, {}, {20, 0, 20}, 16);
    NavMeshBuildSettings negativeRadius;
    negativeRadius.agentRadius = -1;
    NavMeshBuildSettings vertical;
    vertical.agentMaxSlope = 90;

    const Case cases[] = {
        {"no geometry", {}, {}, "no navigation geometry"},
        {"index out of range", badIndex, {}, "out of range"},
        {"vertex not finite", nanVertex, {}, "not finite"},
        {"only a vertical wall", steep, {}, "walkable"},
        {"everything not walkable", blocked, {}, "walkable"},
        {"area id 16", badArea, {}, "area"},
        {"negative agent radius", FloorWithWall(), negativeRadius, "radius"},
        {"slope of 90 degrees", FloorWithWall(), vertical, "slope"},
    };
    for (const Case& c : cases) {
        // Only a fragment of the reason is compared, so messages can be reworded as long as they
        // keep that key word.
        const auto refused = NavMesh::Bake(c.geometry, c.settings);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_NE(Why(refused).find(c.reason), std::string::npos) << c.name << ": " << Why(refused);
    }
}

TEST(NavMeshBake, WindingAndSmallFloorsAndClimbs) {
    // A floor wound the other way is walkable as well.
    NavMeshGeometry flipped;
    flipped.AddTriangles(Matrix4x4::Identity(), {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}},
                         {0, 1, 2, 0, 2, 3}, 0);
    EXPECT_TRUE(NavMesh::Bake(flipped, {}));

    // A step lower than the climb joins the floors; a higher one does not.
    for (float step : {0.3f, 0.8f}) {
        NavMeshGeometry g;
        AddFloor(g, {-5, 0, 0}, {10, 0, 10});
        // The box is centred at half its height, so its top lies exactly at `step`. It meets the
        // floor at x = 0 and covers x from 0 to 10.
        g.AddBox(Matrix4x4::Identity(), {5, step * 0.5f, 0}, {10, step, 10}, 0);
        auto mesh = BakeOrFail(g);
        ASSERT_TRUE(mesh);
        NavMeshPath path;
        // The return value is ignored on purpose: a partial path also counts as found, and only
        // the status shows whether the two levels are joined.
        mesh->CalculatePath({-5, 0, 0}, {5, step, 0}, NavMeshAreas::AllAreas, path);
        // 0.4 only separates the two tested heights here: 0.3 has to be climbable with the default
        // settings and 0.8 must not be.
        EXPECT_EQ(path.status, step < 0.4f ? NavMeshPathStatus::Complete : NavMeshPathStatus::Partial)
            << "step " << step;
    }
}

TEST(NavMeshObstacles, CarvingReroutesPathsAndRemovingRestoresThem) {
    NavMeshGeometry g;
    AddFloor(g);
    auto mesh = BakeOrFail(g);
    ASSERT_TRUE(mesh);
    NavMeshPath path;
    ASSERT_TRUE(mesh->CalculatePath({0, 0, -6}, {0, 0, 6}, NavMeshAreas::AllAreas, path));
    EXPECT_EQ(path.corners.size(), 2u) << "open floor: a straight line";

    const uint32_t pillar = mesh->AddCylinderObstacle({0, 0, 0}, 1.0f, 2.0f);
    ASSERT_NE(pillar, 0u);
    EXPECT_EQ(mesh->ObstacleCount(), 1);
    // No step or update is called in between, so an added obstacle has to be in effect by the next
    // query.
    ASSERT_TRUE(mesh->CalculatePath({0, 0, -6}, {0, 0, 6}, NavMeshAreas::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::Complete);
    EXPECT_GE(path.corners.size(), 3u);
    NavMeshHit hit;
    EXPECT_TRUE(mesh->SamplePosition({0, 0, 0}, hit, 3, NavMeshAreas::AllAreas));
    // The pillar's radius of 1 plus the agent radius of 0.5 puts the nearest mesh at about 1.5
    // from the centre.
    EXPECT_GT(hit.distance, 1.3f) << "the hole is widened by the agent radius";

    mesh->RemoveObstacle(pillar);
    EXPECT_EQ(mesh->ObstacleCount(), 0);
    ASSERT_TRUE(mesh->CalculatePath({0, 0, -6}, {0, 0, 6}, NavMeshAreas::AllAreas, path));
    EXPECT_EQ(path.corners.size(), 2u);
}

TEST(NavMeshObstacles, BoxYawFollowsTheWorldConvention) {
    NavMeshGeometry g;
    AddFloor(g);
    auto mesh = BakeOrFail(g);
    ASSERT_TRUE(mesh);
    // A thin box 8 long on its local z, turned 45 degrees: +z turns toward +x.
    ASSERT_NE(mesh->AddBoxObstacle({0, 1, 0}, {0.2f, 1, 4}, 45), 0u);
    NavMeshHit hit;
    // The box is given by half extents, so it reaches 4 units from its centre. (2, 2) is 2.8 out
    // along its length and (-2, 2) the same distance off to its side. Turning the wrong way would
    // swap the two results, which is why both points are tested.
    ASSERT_TRUE(mesh->SamplePosition({2, 0, 2}, hit, 3, NavMeshAreas::AllAreas));
    EXPECT_GT(hit.distance, 0.3f) << "(2, 2) lies inside the turned box";
    ASSERT_TRUE(mesh->SamplePosition({-2, 0, 2}, hit, 3, NavMeshAreas::AllAreas));
    EXPECT_LT(hit.distance, 0.2f) << "(-2, 2) is open floor";
}

TEST(NavMeshCache, SecondBakeLoadsFromTheCache) {
    const std::string folder = TempFolder("cache-hit");
    const NavMeshGeometry g = FloorWithWall();
    NavMeshBakeReport first, second;
    auto baked = MeshOf(NavMesh::LoadOrBake(g, {}, folder, &first));
    ASSERT_TRUE(baked) << first.message;
    EXPECT_FALSE(first.fromCache);
    EXPECT_TRUE(std::filesystem::exists(first.cacheFile));
    // The same geometry and settings as before, so this call must find the file written by the
    // first one.
    auto loaded = MeshOf(NavMesh::LoadOrBake(g, {}, folder, &second));
    ASSERT_TRUE(loaded) << second.message;
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(second.cacheFile, first.cacheFile);
    EXPECT_EQ(loaded->PolygonCount(), baked->PolygonCount());
    EXPECT_EQ(loaded->Hash(), baked->Hash());

    NavMeshPath a, b;
    baked->CalculatePath({0, 0, -5}, {0, 0, 5}, NavMeshAreas::AllAreas, a);
    loaded->CalculatePath({0, 0, -5}, {0, 0, 5}, NavMeshAreas::AllAreas, b);
    ASSERT_EQ(a.corners.size(), b.corners.size());
    // Compared exactly and not within a tolerance: storing and loading must not alter the mesh
    // data at all.
    for (size_t i = 0; i < a.corners.size(); ++i)
        EXPECT_EQ(a.corners[i], b.corners[i]);

    // Another agent size is another input: its own file.
    NavMeshBuildSettings wide;
    wide.agentRadius = 1.0f;
    NavMeshBakeReport third;
    ASSERT_TRUE(NavMesh::LoadOrBake(g, wide, folder, &third));
    EXPECT_FALSE(third.fromCache);
    EXPECT_NE(third.cacheFile, first.cacheFile);
    // The settings are part of the hash. Otherwise a mesh baked for a narrow agent would be loaded
    // for a wide one.
    EXPECT_NE(NavMesh::InputHash(g, wide), NavMesh::InputHash(g, {}));
    std::filesystem::remove_all(folder);
}

TEST(NavMeshCache, DamagedFileIsReportedAndRebaked) {
    const std::string folder = TempFolder("cache-damage");
    const NavMeshGeometry g = FloorWithWall();
    NavMeshBakeReport report;
    ASSERT_TRUE(NavMesh::LoadOrBake(g, {}, folder, &report));
    const std::string file = report.cacheFile;
    std::string original;
    {
        // Read in binary mode so that no byte is translated, and in its own scope so that the file
        // is closed before it is overwritten below.
        std::ifstream in(file, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(original.size(), 200u);

    struct Damage {
        const char* name;
        std::string bytes;
    };
    std::string flipped = original;
    // An XOR with a non-zero value is certain to change the byte, whatever it was, and the file
    // keeps its length. Only a check of the contents can notice this.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5A);
    const Damage damages[] = {
        {"a flipped byte", flipped},
        {"truncated", original.substr(0, original.size() - 7)},
        {"empty", ""},
        {"not ours", "hello, this is some other file"},
    };
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    Log::SetConsoleEnabled(false);
    for (const Damage& d : damages) {
        {
            // Truncating matters for the short replacements, which would otherwise leave the tail
            // of the previous file behind them. The scope closes the stream before the file is
            // read again.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << d.bytes;
        }
        // Cleared for each case, so that the warning must come from the damage at hand and not
        // from an earlier round.
        sink.Clear();
        NavMeshBakeReport r;
        auto mesh = NavMesh::LoadOrBake(g, {}, folder, &r);
        // Damage costs a new bake but does not fail the call: the caller still receives a mesh,
        // and only the report and the log tell what happened.
        ASSERT_TRUE(mesh) << d.name;
        EXPECT_FALSE(r.fromCache) << d.name;
        EXPECT_TRUE(sink.HasContaining(LogLevel::Warning, "is damaged")) << d.name;
        NavMeshBakeReport again;
        ASSERT_TRUE(NavMesh::LoadOrBake(g, {}, folder, &again));
        EXPECT_TRUE(again.fromCache) << d.name << ": the rebake rewrote the file";
    }
    // A good file of other geometry under this input's name is refused too.
    NavMeshGeometry other;
    AddFloor(other);
    // This file is intact, so a check for damage alone would accept it. It is refused because it
    // was built from other input than the hash passed to Load.
    ASSERT_TRUE(MeshOf(NavMesh::Bake(other, {}))->Save(file));
    const auto refused = NavMesh::Load(file, NavMesh::InputHash(g, {}));
    ASSERT_FALSE(refused);
    EXPECT_NE(Why(refused).find("other geometry"), std::string::npos) << Why(refused);
    Log::SetConsoleEnabled(true);
    std::filesystem::remove_all(folder);
}
