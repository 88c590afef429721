/*
 * Builds triangle meshes, grouped by paint, from simple convex solids. Each shape method computes
 * its corners around the centre, turns them by the Euler angles and passes them on, directly or
 * through Quad, to Triangle, which is where vertices get stored. Before its first triangle a shape
 * must set solidCenter_ to a point inside itself, because Triangle uses it to tell outside from
 * inside. Shapes therefore need not care about corner order, but a shape that is not convex could
 * get faces turned inwards.
 */
#include "mesh_builder.h"

#include <cmath>
#include <utility>

namespace modelgen {

Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(Vec3 a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}

namespace {

constexpr float kPi = 3.14159265358979f;

Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector, as from a triangle without area, gives +y instead of a division by zero.
Vec3 Normalized(Vec3 v) {
    float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 0 ? v * (1 / len) : Vec3{0, 1, 0};
}

// Rotation by Euler degrees, z first, then x, then y.
Vec3 Rotate(Vec3 v, Vec3 euler) {
    const float rz = euler.z * kPi / 180, rx = euler.x * kPi / 180, ry = euler.y * kPi / 180;
    Vec3 a{v.x * std::cos(rz) - v.y * std::sin(rz), v.x * std::sin(rz) + v.y * std::cos(rz), v.z};
    Vec3 b{a.x, a.y * std::cos(rx) - a.z * std::sin(rx), a.y * std::sin(rx) + a.z * std::cos(rx)};
    return {b.x * std::cos(ry) + b.z * std::sin(ry), b.y, -b.x * std::sin(ry) + b.z * std::cos(ry)};
}

}  // namespace

// Paints match by name only, so the first paint of a name fixes the colour and texture for later
// triangles that use it.
Primitive& MeshBuilder::For(const Paint& paint) {
    for (Primitive& p : primitives_)
        if (p.paint.name == paint.name) return p;
    primitives_.push_back({paint, {}, {}, {}, {}});
    return primitives_.back();
}

size_t MeshBuilder::TriangleCount() const {
    size_t n = 0;
    for (const Primitive& p : primitives_)
        n += p.indices.size() / 3;
    return n;
}

void MeshBuilder::Triangle(const Paint& paint, Vec3 a, Vec3 b, Vec3 c, const float uv[6]) {
    Primitive& p = For(paint);
    Vec3 n = Normalized(Cross(b - a, c - a));
    // Every solid is convex: face the triangle away from the solid's centre, whatever order the
    // corners came in.
    const Vec3 centroid = (a + b + c) * (1.0f / 3);
    const Vec3 out = centroid - solidCenter_;
    // For a box of size 2 at the origin, the first +z triangle has corners (-1,-1,1), (-1,1,1),
    // (1,1,1) and the normal (0,0,-1). Its centroid lies at z = 1, so the product is -1 and the
    // triangle is flipped to face +z.
    if (n.x * out.x + n.y * out.y + n.z * out.z < 0) {
        std::swap(b, c);
        n = n * -1.0f;
    }
    const Vec3 corners[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        // The index is taken before the vertex is appended. Vertices are never shared between
        // triangles, so each face keeps its own flat normal and edges stay sharp.
        p.indices.push_back(static_cast<uint32_t>(p.positions.size() / 3));
        p.positions.insert(p.positions.end(), {corners[i].x, corners[i].y, corners[i].z});
        p.normals.insert(p.normals.end(), {n.x, n.y, n.z});
        p.uvs.insert(p.uvs.end(), {uv[2 * i], uv[2 * i + 1]});
    }
}

// Splits along the diagonal from a to c, so the corners must be given in order around the edge, in
// either direction.
void MeshBuilder::Quad(const Paint& paint, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    const float first[6] = {0, 0, 1, 0, 1, 1};
    const float second[6] = {0, 0, 1, 1, 0, 1};
    Triangle(paint, a, b, c, first);
    Triangle(paint, a, c, d, second);
}

void MeshBuilder::Box(const Paint& paint, Vec3 center, Vec3 size, Vec3 euler) {
    solidCenter_ = center;
    const Vec3 h = size * 0.5f;
    auto at = [&](float sx, float sy, float sz) {
        return center + Rotate({sx * h.x, sy * h.y, sz * h.z}, euler);
    };
    Quad(paint, at(-1, -1, 1), at(-1, 1, 1), at(1, 1, 1), at(1, -1, 1));      // +z
    Quad(paint, at(1, -1, -1), at(1, 1, -1), at(-1, 1, -1), at(-1, -1, -1));  // -z
    Quad(paint, at(1, -1, 1), at(1, 1, 1), at(1, 1, -1), at(1, -1, -1));      // +x
    Quad(paint, at(-1, -1, -1), at(-1, 1, -1), at(-1, 1, 1), at(-1, -1, 1));  // -x
    Quad(paint, at(-1, 1, -1), at(1, 1, -1), at(1, 1, 1), at(-1, 1, 1));      // +y
    Quad(paint, at(-1, -1, 1), at(1, -1, 1), at(1, -1, -1), at(-1, -1, -1));  // -y
}

// The turn is about the solid's own centre, halfway up. A top radius of 0 makes a cone with one
// side triangle per segment and no top disc: 8 segments with a base give 16 triangles, against 32
// when both radii are above 0.
void MeshBuilder::Frustum(const Paint& paint, Vec3 center, float bottomRadius, float topRadius, float height,
                          int segments, Vec3 euler) {
    solidCenter_ = center;
    auto at = [&](float r, float angle, float y) {
        return center + Rotate({r * std::sin(angle), y, r * std::cos(angle)}, euler);
    };
    const float h = height / 2;
    const Vec3 top = center + Rotate({0, h, 0}, euler), bottom = center + Rotate({0, -h, 0}, euler);
    const float uv[6] = {0.5f, 0.5f, 1, 0, 0, 1};
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
        const Vec3 b0 = at(bottomRadius, a0, -h), b1 = at(bottomRadius, a1, -h);
        const Vec3 t0 = at(topRadius, a0, h), t1 = at(topRadius, a1, h);
        if (topRadius > 0) {
            Quad(paint, b1, t1, t0, b0);
            Triangle(paint, top, t0, t1, uv);
        } else {
            Triangle(paint, b1, top, b0, uv);
        }
        if (bottomRadius > 0) Triangle(paint, bottom, b1, b0, uv);
    }
}

void MeshBuilder::Sphere(const Paint& paint, Vec3 center, Vec3 radii, int segments, int rings, Vec3 euler) {
    solidCenter_ = center;
    auto at = [&](int ring, int seg) {
        const float polar = kPi * ring / rings, azimuth = 2 * kPi * seg / segments;
        Vec3 unit{std::sin(polar) * std::sin(azimuth), -std::cos(polar), std::sin(polar) * std::cos(azimuth)};
        return center + Rotate({unit.x * radii.x, unit.y * radii.y, unit.z * radii.z}, euler);
    };
    const float uv[6] = {0, 0, 1, 0, 1, 1};
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const Vec3 a = at(r, s), b = at(r, s + 1), c = at(r + 1, s + 1), d = at(r + 1, s);
            // Ring 0 is the bottom pole, where a and b coincide, and the last row ends at the top
            // pole, where c and d do; one triangle is enough there. With 8 segments and 5 rings
            // that makes 8 + 3 * 16 + 8 = 64 triangles. At least 2 rings are needed for a solid.
            if (r == 0)
                Triangle(paint, a, d, c, uv);
            else if (r == rings - 1)
                Triangle(paint, a, d, b, uv);
            else
                Quad(paint, a, d, c, b);
        }
    }
}

void MeshBuilder::Wedge(const Paint& paint, Vec3 center, Vec3 size, Vec3 euler) {
    const Vec3 h = size * 0.5f;
    // The box's centre lies on the slope; the prism's own centroid is inside.
    solidCenter_ = center + Rotate({0, -h.y / 3, h.z / 3}, euler);
    auto at = [&](float sx, float sy, float sz) {
        return center + Rotate({sx * h.x, sy * h.y, sz * h.z}, euler);
    };
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    Quad(paint, at(-1, -1, -1), at(-1, 1, 1), at(1, 1, 1), at(1, -1, -1));    // slope
    Quad(paint, at(-1, -1, 1), at(-1, 1, 1), at(1, 1, 1), at(1, -1, 1));      // +z wall
    Quad(paint, at(-1, -1, 1), at(1, -1, 1), at(1, -1, -1), at(-1, -1, -1));  // bottom
    Triangle(paint, at(1, -1, -1), at(1, 1, 1), at(1, -1, 1), uv);            // +x side
    Triangle(paint, at(-1, -1, -1), at(-1, -1, 1), at(-1, 1, 1), uv);         // -x side
}

// Stands on y = 0. The leaf tiers span y = 1.4 to 3.4 and 2.8 to 5.0, so the lower one hides the
// trunk's top at 1.6 and the two overlap without a gap.
void Conifer(MeshBuilder& m, const Paint& bark, const Paint& leaves, float trunkRadius) {
    m.Cylinder(bark, {0, 0.8f, 0}, trunkRadius, 1.6f, 7);
    m.Frustum(leaves, {0, 2.4f, 0}, 1.5f, 0.5f, 2.0f, 8);
    m.Frustum(leaves, {0, 3.9f, 0}, 1.1f, 0, 2.2f, 8);
}

}  // namespace modelgen
