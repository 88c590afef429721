// The nearest-polygon search of wide boxes, done in narrower columns first, must give exactly what
// the library's search of the whole box gives.

#include <DetourNavMeshQuery.h>
#include <gtest/gtest.h>

#include "nav_mesh_impl.h"
#include "nav_test_support.h"

using namespace ironpaw;
using namespace navtest;

namespace {

/// Floors that leave gaps and holes, a raised walkable block and walls: a point in the air is
/// nearest to a floor below, a block top, a floor beside it or a wall's foot.
NavMeshGeometry UnevenLevel() {
    NavMeshGeometry g;
    AddFloor(g, {-15, 0, 0}, {30, 0, 60});
    AddFloor(g, {22, 0, 10}, {16, 0, 40});
    AddFloor(g, {5, -4, -25}, {20, 0, 10});
    g.AddBox(Matrix4x4::Identity(), {-12, 1.5f, 12}, {8, 3, 8}, NavMeshAreas::Walkable);
    g.AddBox(Matrix4x4::Identity(), {-20, 1, -5}, {20, 2, 0.6f}, NavMeshAreas::NotWalkable);
    g.AddBox(Matrix4x4::Identity(), {-8, 1, -18}, {2, 2, 2}, NavMeshAreas::NotWalkable);
    return g;
}

}  // namespace

TEST(NavMeshNearest, ColumnsFindTheSamePolygonAndPointAsTheWholeBox) {
    auto mesh = MeshOf(NavMesh::Bake(UnevenLevel(), {}));
    ASSERT_TRUE(mesh);
    detail::NavMeshImpl& m = mesh->Impl();
    const dtQueryFilter filter = m.Filter(NavMeshAreas::AllAreas);
    const Vector3 boxes[] = {{16, 32, 16}, {64, 128, 64}, {30, 6, 12}, {4, 8, 4}};
    const float heights[] = {-14, -4.5f, -1, 0.2f, 2.9f, 6, 9, 13, 25};
    int found = 0, settledInColumns = 0;
    for (const Vector3& box : boxes)
        for (float y : heights)
            for (float x = -45; x <= 45; x += 3.7f)
                for (float z = -45; z <= 45; z += 3.3f) {
                    const Vector3 point{x, y, z};
                    Vector3 whole{-1, -1, -1}, columns{-2, -2, -2};
                    const dtPolyRef expected = m.Nearest(point, box, filter, whole);
                    const dtPolyRef got = m.NearestInColumns(point, box, filter, columns);
                    ASSERT_EQ(got, expected) << "at (" << x << ", " << y << ", " << z << ") in box " << box.x;
                    if (!expected) continue;
                    ++found;
                    ASSERT_EQ(columns.x, whole.x);
                    ASSERT_EQ(columns.y, whole.y);
                    ASSERT_EQ(columns.z, whole.z);
                    settledInColumns += Vector3::Distance(point, whole) < 0.999f * std::min(box.x, box.z);
                }
    // The level must put both kinds of answer to the test: near ones and ones at the box's edge.
    EXPECT_GT(found, 1000);
    EXPECT_GT(settledInColumns, 500);
}
