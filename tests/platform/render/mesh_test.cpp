#include <gtest/gtest.h>

#include "render/mesh.h"

namespace ironpaw {
namespace {

struct ShapeCase {
    const char* name;
    MeshData mesh;
    size_t vertices;
    size_t triangles;
    Vector3 extents;  // half size of the bounds, centred on the origin
    bool closed;      // a solid whose normals point away from its centre
};

std::vector<ShapeCase> Shapes() {
    return {
        {"box", Primitives::Box(), 24, 12, {0.5f, 0.5f, 0.5f}, true},
        // 8 rings per half: 17 rows of 25 vertices; pole rows make one triangle per segment.
        {"sphere", Primitives::Sphere(24, 16), 17 * 25, 2 * 24 + 14 * 48, {0.5f, 0.5f, 0.5f}, true},
        // 4 rings per half; the straight middle band doubles the equator row: 10 rows.
        {"capsule",
         Primitives::Capsule(3.0f, 0.5f, 24, 8),
         10 * 25,
         2 * 24 + 7 * 48,
         {0.5f, 1.5f, 0.5f},
         true},
        {"cylinder", Primitives::Cylinder(24), 50 + 2 * 25, 48 + 2 * 24, {0.5f, 0.5f, 0.5f}, true},
        {"plane", Primitives::Plane(), 4, 2, {0.5f, 0.0f, 0.5f}, false},
        {"quad", Primitives::Quad(), 4, 2, {0.5f, 0.5f, 0.0f}, false},
    };
}

TEST(Primitives, CountsBoundsNormalsAndWinding) {
    for (const ShapeCase& c : Shapes()) {
        SCOPED_TRACE(c.name);
        const MeshData& m = c.mesh;
        ASSERT_TRUE(m.IsValid());
        EXPECT_EQ(m.vertices.size(), c.vertices);
        EXPECT_EQ(m.TriangleCount(), c.triangles);
        Bounds b = m.ComputeBounds();
        EXPECT_NEAR(b.center.Magnitude(), 0.0f, 1e-5f);
        EXPECT_NEAR(b.extents.x, c.extents.x, 1e-4f);
        EXPECT_NEAR(b.extents.y, c.extents.y, 1e-4f);
        EXPECT_NEAR(b.extents.z, c.extents.z, 1e-4f);
        for (const MeshVertex& v : m.vertices) {
            ASSERT_NEAR(v.normal.Magnitude(), 1.0f, 1e-4f);
            if (c.closed) {
                ASSERT_GT(Vector3::Dot(v.normal, v.position), 0.0f);
            }
        }
        // The renderers cull by winding: every triangle must turn the same way as its normals.
        for (size_t t = 0; t < m.TriangleCount(); ++t) {
            const MeshVertex& a = m.vertices[m.indices[3 * t]];
            const MeshVertex& b2 = m.vertices[m.indices[3 * t + 1]];
            const MeshVertex& c2 = m.vertices[m.indices[3 * t + 2]];
            Vector3 face = Vector3::Cross(b2.position - a.position, c2.position - a.position);
            ASSERT_GT(face.Magnitude(), 0.0f) << "degenerate triangle " << t;
            ASSERT_GT(Vector3::Dot(face, a.normal + b2.normal + c2.normal), 0.0f) << "triangle " << t;
        }
    }
}

TEST(Primitives, FacingDirectionsOfFlatShapes) {
    for (const MeshVertex& v : Primitives::Plane().vertices)
        EXPECT_EQ(v.normal, Vector3::Up());
    for (const MeshVertex& v : Primitives::Quad().vertices)
        EXPECT_EQ(v.normal, Vector3::Back());
}

TEST(Primitives, CapsuleParametersAreClampedToASolid) {
    // Shorter than its two caps: it becomes a sphere of the radius, not a self-intersecting shape.
    Bounds squat = Primitives::Capsule(0.2f, 0.5f).ComputeBounds();
    EXPECT_NEAR(squat.extents.y, 0.5f, 1e-4f);
    Bounds bad = Primitives::Capsule(2.0f, -1.0f).ComputeBounds();
    EXPECT_NEAR(bad.extents.x, 0.5f, 1e-4f);
    EXPECT_NEAR(bad.extents.y, 1.0f, 1e-4f);
    EXPECT_TRUE(Primitives::Sphere(1, 1).IsValid());  // raised to the minimum tessellation
}

TEST(MeshData, InvalidIndexListsAreDetected) {
    MeshData m = Primitives::Quad();
    m.indices.push_back(0);
    EXPECT_FALSE(m.IsValid());  // not a multiple of three
    m = Primitives::Quad();
    m.indices[1] = 99;
    EXPECT_FALSE(m.IsValid());
}

}  // namespace
}  // namespace ironpaw
