#pragma once
/// Triangle meshes and the primitive shapes the game builds its bodies and levels from.
///
/// Every primitive is centred on its local origin and uses the world's axes (y up, +z forward).
/// Triangles wind so that `Cross(b - a, c - a)` points along the outward normal; the renderers
/// take care of the handedness of clip space.

#include <cstdint>
#include <vector>

#include "runtime/math.h"

namespace ironpaw {

/// One vertex of a mesh.
struct MeshVertex {
    Vector3 position;
    /// Unit outward normal.
    Vector3 normal{0, 1, 0};
    /// Texture coordinate, (0, 0) at the lower-left of the texture.
    Vector2 uv;
};

/// Vertices and a triangle list (three indices per triangle).
struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;

    size_t TriangleCount() const { return indices.size() / 3; }
    /// Smallest box holding every vertex (zero box for an empty mesh).
    Bounds ComputeBounds() const;
    /// Checks that every index is in range and the index count is a multiple of three.
    bool IsValid() const;
};

/// The shapes a `MeshRenderer` can show.
enum class PrimitiveShape : int32_t {
    Box,       ///< unit cube, edges 1 m along each axis
    Sphere,    ///< radius 0.5 m
    Capsule,   ///< along y; total height and radius are parameters of the mesh
    Cylinder,  ///< along y, height 1 m, radius 0.5 m, capped
    Plane,     ///< 1 m x 1 m in the xz plane, facing +y
    Quad,      ///< 1 m x 1 m in the xy plane, facing -z (towards a camera looking along +z)
};

namespace Primitives {
/// Unit cube: 24 vertices (flat faces), 12 triangles.
MeshData Box();
/// Radius 0.5. [Limit: segments >= 3, rings >= 2] smaller values are raised.
MeshData Sphere(int segments = 20, int rings = 12);
/// Capsule along y. `height` is the total height including both caps, `radius` the cap radius;
/// a height below twice the radius is raised to it (a sphere). [Limit: radius > 0]
MeshData Capsule(float height = 2.0f, float radius = 0.5f, int segments = 20, int rings = 8);
/// Height 1, radius 0.5, with flat caps. [Limit: segments >= 3]
MeshData Cylinder(int segments = 20);
/// 1 x 1 in xz, facing +y: 4 vertices, 2 triangles.
MeshData Plane();
/// 1 x 1 in xy, facing -z: 4 vertices, 2 triangles.
MeshData Quad();
/// The unit mesh of a shape; capsules use `capsuleHeight` and `capsuleRadius`.
MeshData Make(PrimitiveShape shape, float capsuleHeight = 2.0f, float capsuleRadius = 0.5f);
}  // namespace Primitives

}  // namespace ironpaw
