#include "render/mesh.h"

#include <algorithm>
#include <cmath>

namespace ironpaw {

Bounds MeshData::ComputeBounds() const {
    if (vertices.empty()) return {};
    Vector3 lo = vertices[0].position, hi = lo;
    for (const MeshVertex& v : vertices) {
        lo = Vector3::Min(lo, v.position);
        hi = Vector3::Max(hi, v.position);
    }
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

bool MeshData::IsValid() const {
    if (indices.size() % 3 != 0) return false;
    return std::all_of(indices.begin(), indices.end(), [&](uint32_t i) { return i < vertices.size(); });
}

namespace Primitives {
namespace {

// Adds a triangle, flipped if needed so that its winding agrees with the vertex normals: the
// generators below think in terms of surfaces, not of winding rules.
void AddTriangle(MeshData& mesh, uint32_t a, uint32_t b, uint32_t c) {
    const Vector3& pa = mesh.vertices[a].position;
    const Vector3& pb = mesh.vertices[b].position;
    const Vector3& pc = mesh.vertices[c].position;
    Vector3 face = Vector3::Cross(pb - pa, pc - pa);
    Vector3 normal = mesh.vertices[a].normal + mesh.vertices[b].normal + mesh.vertices[c].normal;
    if (Vector3::Dot(face, normal) < 0) std::swap(b, c);
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

void AddQuad(MeshData& mesh, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    AddTriangle(mesh, a, b, c);
    AddTriangle(mesh, a, c, d);
}

uint32_t AddVertex(MeshData& mesh, Vector3 p, Vector3 n, Vector2 uv) {
    mesh.vertices.push_back({p, n, uv});
    return static_cast<uint32_t>(mesh.vertices.size() - 1);
}

// One flat face of size 1 x 1 centred at `normal * 0.5`.
void AddFace(MeshData& mesh, Vector3 normal, Vector3 right, Vector3 up, float offset) {
    Vector3 c = normal * offset;
    uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
    AddVertex(mesh, c - right * 0.5f - up * 0.5f, normal, {0, 0});
    AddVertex(mesh, c + right * 0.5f - up * 0.5f, normal, {1, 0});
    AddVertex(mesh, c + right * 0.5f + up * 0.5f, normal, {1, 1});
    AddVertex(mesh, c - right * 0.5f + up * 0.5f, normal, {0, 1});
    AddQuad(mesh, base, base + 1, base + 2, base + 3);
}

}  // namespace

MeshData Box() {
    MeshData m;
    AddFace(m, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0.5f);
    AddFace(m, {-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 0.5f);
    AddFace(m, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, 0.5f);
    AddFace(m, {0, -1, 0}, {1, 0, 0}, {0, 0, -1}, 0.5f);
    AddFace(m, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, 0.5f);
    AddFace(m, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, 0.5f);
    return m;
}

namespace {

// A latitude-longitude sphere of `radius` whose upper and lower halves are pushed apart by
// `halfGap` along y: 0 gives a sphere, more gives a capsule. Rings count per hemisphere.
MeshData StretchedSphere(float radius, float halfGap, int segments, int ringsPerHalf) {
    segments = std::max(segments, 3);
    ringsPerHalf = std::max(ringsPerHalf, 1);
    MeshData m;
    const float totalHeight = 2 * (radius + halfGap);
    // Rows from the north pole to the south pole; the equator row is doubled when there is a gap
    // so that the straight middle part has its own vertices.
    struct Row {
        float phi;  // polar angle from +y, 0..pi
        float yShift;
    };
    std::vector<Row> rows;
    for (int r = 0; r <= ringsPerHalf; ++r)
        rows.push_back({Mathf::PI * 0.5f * r / ringsPerHalf, halfGap});
    for (int r = halfGap > 0 ? 0 : 1; r <= ringsPerHalf; ++r)
        rows.push_back({Mathf::PI * 0.5f + Mathf::PI * 0.5f * r / ringsPerHalf, -halfGap});
    for (size_t r = 0; r < rows.size(); ++r) {
        float sinPhi = std::sin(rows[r].phi), cosPhi = std::cos(rows[r].phi);
        for (int s = 0; s <= segments; ++s) {
            float theta = 2 * Mathf::PI * s / segments;
            Vector3 n{sinPhi * std::sin(theta), cosPhi, sinPhi * std::cos(theta)};
            Vector3 p = n * radius + Vector3{0, rows[r].yShift, 0};
            float v = (p.y + totalHeight * 0.5f) / totalHeight;
            AddVertex(m, p, n.Normalized(), {static_cast<float>(s) / segments, v});
        }
    }
    const uint32_t stride = static_cast<uint32_t>(segments + 1);
    for (uint32_t r = 0; r + 1 < rows.size(); ++r) {
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            uint32_t a = r * stride + s, b = a + 1, c = a + stride + 1, d = a + stride;
            bool northPole = r == 0, southPole = r + 2 == rows.size();
            // Rows at a pole collapse to a point: one triangle per segment there.
            if (northPole)
                AddTriangle(m, a, c, d);
            else if (southPole)
                AddTriangle(m, a, b, d);
            else
                AddQuad(m, a, b, c, d);
        }
    }
    return m;
}

}  // namespace

MeshData Sphere(int segments, int rings) {
    return StretchedSphere(0.5f, 0.0f, segments, std::max(rings, 2) / 2);
}

MeshData Capsule(float height, float radius, int segments, int rings) {
    if (!(radius > 0)) radius = 0.5f;
    if (!(height >= 2 * radius)) height = 2 * radius;
    return StretchedSphere(radius, height * 0.5f - radius, segments, std::max(rings, 2) / 2);
}

MeshData Cylinder(int segments) {
    segments = std::max(segments, 3);
    MeshData m;
    const float r = 0.5f, h = 0.5f;
    // Side: its own ring of vertices so the normals stay smooth around and sharp at the caps.
    for (int s = 0; s <= segments; ++s) {
        float theta = 2 * Mathf::PI * s / segments;
        Vector3 n{std::sin(theta), 0, std::cos(theta)};
        float u = static_cast<float>(s) / segments;
        AddVertex(m, {n.x * r, -h, n.z * r}, n, {u, 0});
        AddVertex(m, {n.x * r, h, n.z * r}, n, {u, 1});
    }
    for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
        uint32_t a = 2 * s;
        AddQuad(m, a, a + 2, a + 3, a + 1);
    }
    for (float side : {1.0f, -1.0f}) {
        Vector3 n{0, side, 0};
        uint32_t centre = AddVertex(m, {0, side * h, 0}, n, {0.5f, 0.5f});
        uint32_t first = static_cast<uint32_t>(m.vertices.size());
        for (int s = 0; s < segments; ++s) {
            float theta = 2 * Mathf::PI * s / segments;
            float x = std::sin(theta), z = std::cos(theta);
            AddVertex(m, {x * r, side * h, z * r}, n, {0.5f + x * 0.5f, 0.5f + z * 0.5f});
        }
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s)
            AddTriangle(m, centre, first + s, first + (s + 1) % static_cast<uint32_t>(segments));
    }
    return m;
}

MeshData Plane() {
    MeshData m;
    AddFace(m, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, 0.0f);
    return m;
}

MeshData Quad() {
    MeshData m;
    AddFace(m, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, 0.0f);
    return m;
}

MeshData Make(PrimitiveShape shape, float capsuleHeight, float capsuleRadius) {
    switch (shape) {
        case PrimitiveShape::Box:
            return Box();
        case PrimitiveShape::Sphere:
            return Sphere();
        case PrimitiveShape::Capsule:
            return Capsule(capsuleHeight, capsuleRadius);
        case PrimitiveShape::Cylinder:
            return Cylinder();
        case PrimitiveShape::Plane:
            return Plane();
        case PrimitiveShape::Quad:
            return Quad();
    }
    return Box();
}

}  // namespace Primitives
}  // namespace ironpaw
