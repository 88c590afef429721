#pragma once
// Flat-shaded low-poly meshes built from a few solids. Coordinates are the engine's: y up, +z
// forward, +x right (left-handed); the writer converts to the file format's axes.

#include <cstdint>
#include <string>
#include <vector>

namespace modelgen {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 a, float k);

/// A named base colour; every paint becomes one material (and one primitive per mesh).
struct Paint {
    std::string name;
    float rgba[4];
    /// Index of an image made by the generator (see `Texture`), or -1 for plain colour.
    int texture = -1;
};

/// One primitive of a mesh: the triangles of one paint.
struct Primitive {
    Paint paint;
    std::vector<float> positions;  // xyz
    std::vector<float> normals;    // xyz
    std::vector<float> uvs;        // uv, (0, 0) at the lower-left of the image
    std::vector<uint32_t> indices;
};

/// Builds a mesh from solids. Each solid takes a centre and a rotation in Euler degrees (applied
/// z, then x, then y, as the engine does).
class MeshBuilder {
public:
    /// Axis-aligned before rotation; `size` is the full edge lengths.
    void Box(const Paint& paint, Vec3 center, Vec3 size, Vec3 euler = {});
    /// A frustum along the solid's y axis (a cylinder when both radii match, a cone when the top is
    /// 0), `height` tall, centred on `center`.
    void Frustum(const Paint& paint, Vec3 center, float bottomRadius, float topRadius, float height,
                 int segments, Vec3 euler = {});
    void Cylinder(const Paint& paint, Vec3 center, float radius, float height, int segments,
                  Vec3 euler = {}) {
        Frustum(paint, center, radius, radius, height, segments, euler);
    }
    /// A faceted ellipsoid with semi-axes `radii`.
    void Sphere(const Paint& paint, Vec3 center, Vec3 radii, int segments, int rings, Vec3 euler = {});
    /// A ramp: the box of `size` cut diagonally, low at -z and `size.y` high at +z.
    void Wedge(const Paint& paint, Vec3 center, Vec3 size, Vec3 euler = {});

    const std::vector<Primitive>& Primitives() const { return primitives_; }
    bool Empty() const { return primitives_.empty(); }
    size_t TriangleCount() const;

private:
    Primitive& For(const Paint& paint);
    void Triangle(const Paint& paint, Vec3 a, Vec3 b, Vec3 c, const float uv[6]);
    /// Corners in order around the quad (either way round).
    void Quad(const Paint& paint, Vec3 a, Vec3 b, Vec3 c, Vec3 d);

    std::vector<Primitive> primitives_;
    Vec3 solidCenter_;
};

/// A low-poly conifer 5 m tall, foot at the origin: a trunk 1.6 m high and two stacked cones of
/// leaves. The places that plant one differ only in their colours and the trunk's girth.
void Conifer(MeshBuilder& m, const Paint& bark, const Paint& leaves, float trunkRadius);

}  // namespace modelgen
