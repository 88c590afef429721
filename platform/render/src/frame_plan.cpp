// The frame planner shared by both renderers: from the recorded submissions to the list of draws.
// Each step fills its part of the plan and the stats.

#include <algorithm>
#include <cmath>

#include "renderer_core.h"

namespace ironpaw::render_detail {

namespace {

// A point q lies on the inner side when Dot(n, q) + d is zero or more.
struct Plane {
    Vector3 n;
    float d;
};

// Planes of a view-projection's clip volume (OpenGL depth range), normals pointing inwards.
void FrustumPlanes(const Matrix4x4& m, Plane out[6]) {
    // The matrix is indexed column first, so a row is gathered across the four columns.
    auto row = [&](int r) { return Vector4{m.m[0][r], m.m[1][r], m.m[2][r], m.m[3][r]}; };
    Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto make = [](Vector4 a, Vector4 b, float sign) {
        Vector3 n{a.x + sign * b.x, a.y + sign * b.y, a.z + sign * b.z};
        float d = a.w + sign * b.w;
        float len = n.Magnitude();
        // Unit normals make Dot(n, c) + d a distance in world units, which SphereInside compares
        // with a radius. A degenerate row is left as it is to avoid dividing by zero.
        if (len > 0) {
            n /= len;
            d /= len;
        }
        return Plane{n, d};
    };
    // The order is left, right, bottom, top, near, far. FitShadow tests only the first four, so
    // the sides have to stay in front.
    out[0] = make(r3, r0, 1);
    out[1] = make(r3, r0, -1);
    out[2] = make(r3, r1, 1);
    out[3] = make(r3, r1, -1);
    out[4] = make(r3, r2, 1);
    out[5] = make(r3, r2, -1);
}

// Rejects a sphere only when it lies wholly behind one plane: with radius 2, a distance of -1.5 is
// kept and -2.5 is dropped. A sphere just outside a corner can still pass, which costs a draw but
// loses nothing visible.
template <int N>
bool SphereInside(const Plane* planes, const Vector3& c, float r) {
    for (int i = 0; i < N; ++i)
        if (Vector3::Dot(planes[i].n, c) + planes[i].d < -r) return false;
    return true;
}

// The largest axis scale keeps the bounding sphere big enough under uneven scaling: axes 1, 3 and
// 2 multiply the radius by 3.
float MaxAxisScale(const Matrix4x4& m) {
    auto len = [&](int c) { return Vector3{m.m[c][0], m.m[c][1], m.m[c][2]}.Magnitude(); };
    return std::max({len(0), len(1), len(2)});
}

// Opaque draws group by shading (lit before unlit), then texture, then mesh.
uint64_t SortKey(const DrawRecord& d) {
    // Bit 63 holds unlit, the texture id starts at bit 32 and the mesh id fills the low bits: lit,
    // texture 2, mesh 5 gives 0x200000005. Colour is not part of the key because it travels with
    // each instance.
    return (static_cast<uint64_t>(d.material.unlit) << 63) |
           (static_cast<uint64_t>(d.material.texture.value) << 32) | d.mesh.value;
}

InstanceData MakeInstance(const Matrix4x4& world, const Color& c) {
    InstanceData inst;
    std::copy(world.Data(), world.Data() + 16, inst.model);
    inst.color[0] = c.r;
    inst.color[1] = c.g;
    inst.color[2] = c.b;
    inst.color[3] = c.a;
    return inst;
}

Vector3 ToVec3(const Vector4& v) {
    return v.w != 0 ? Vector3{v.x / v.w, v.y / v.w, v.z / v.w} : Vector3{v.x, v.y, v.z};
}

// A closure type rather than a function, so that the sorts inline it.
constexpr auto ByKey = [](const VisibleDraw& a, const VisibleDraw& b) { return a.key < b.key; };

}  // namespace

// Culling needs the matrices and camera position set first, and the line and particle steps use
// them too. The steps append to the plan's lists without clearing them, so those lists must start
// empty. UI batches are only counted here and have to be in the plan already.
void RendererCore::BuildPlan() {
    FramePlan& p = plan;
    p.frame = frame;
    p.preset = QualityPresetFor(quality);
    p.viewProj = frame.projection * frame.view;
    const Matrix4x4 invView = frame.view.Inverse();
    p.cameraPosition = invView.MultiplyPoint({0, 0, 0});
    p.cameraRight = invView.MultiplyVector({1, 0, 0}).Normalized();
    p.cameraUp = invView.MultiplyVector({0, 1, 0}).Normalized();
    const Vector3 cameraForward = invView.MultiplyVector({0, 0, 1}).Normalized();
    // This element feeds view depth into clip w, so it is nonzero for a perspective projection and
    // zero for an orthographic one.
    const bool perspective = frame.projection.m[2][3] != 0.0f;

    RenderStats s;
    s.meshesSubmitted = static_cast<int>(draws.size());
    CullDraws(cameraForward);
    s.meshesVisible = static_cast<int>(scratch.opaque.size() + scratch.transparent.size());
    s.triangles += Batch(scratch.opaque, true, p.opaqueBatches);
    s.triangles += Batch(scratch.transparent, true, p.transparentBatches);
    FitShadow(cameraForward, s);
    BuildLineRibbons(perspective, cameraForward, s);
    BatchParticles(s);

    s.shadowDrawCalls = static_cast<int>(p.shadowBatches.size());
    s.opaqueDrawCalls = static_cast<int>(p.opaqueBatches.size());
    s.transparentDrawCalls = static_cast<int>(p.transparentBatches.size());
    s.lineDrawCalls = p.lineVertices.empty() ? 0 : 1;
    s.particleDrawCalls = static_cast<int>(p.particleBatches.size());
    s.uiDrawCalls = static_cast<int>(p.uiBatches.size());
    s.uiQuads = uiQuads;
    s.drawCalls = s.shadowDrawCalls + s.opaqueDrawCalls + s.transparentDrawCalls + s.lineDrawCalls +
                  s.particleDrawCalls + s.uiDrawCalls;
    // Each line segment, particle and UI quad is two triangles, so 10 particles add 20.
    s.triangles += s.shadowTriangles + 2 * static_cast<int64_t>(s.lineSegments) +
                   2 * static_cast<int64_t>(s.particles) + 2 * static_cast<int64_t>(uiQuads);
    stats = s;
}

// Culling: draws whose bounding sphere touches the view, opaque sorted by batching key and
// transparent from far to near.
void RendererCore::CullDraws(const Vector3& cameraForward) {
    Plane planes[6];
    FrustumPlanes(plan.viewProj, planes);
    auto& opaque = scratch.opaque;
    auto& transparent = scratch.transparent;
    opaque.clear();
    transparent.clear();
    opaque.reserve(draws.size());
    for (uint32_t i = 0; i < draws.size(); ++i) {
        const DrawRecord& d = draws[i];
        const MeshEntry* mesh = Mesh(d.mesh);
        // Batch dereferences the mesh without a check, so draws whose mesh is unknown or empty
        // have to be dropped here.
        if (!mesh || mesh->triangles == 0) continue;
        const Vector3 c = d.world.MultiplyPoint(mesh->center);
        const float r = mesh->radius * MaxAxisScale(d.world);
        if (!SphereInside<6>(planes, c, r)) continue;
        // The depth is measured along the camera's forward axis and matters only to the order of
        // transparent draws.
        VisibleDraw v{i, SortKey(d), Vector3::Dot(c - plan.cameraPosition, cameraForward)};
        (d.material.color.a < 1.0f ? transparent : opaque).push_back(v);
    }
    // Stable sorting keeps the submission order among equal keys, and below among equal depths, so
    // the result does not depend on the sort's internals.
    std::stable_sort(opaque.begin(), opaque.end(), ByKey);
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const VisibleDraw& a, const VisibleDraw& b) { return a.depth > b.depth; });
}

// Merges runs of neighbours with equal keys into instanced batches and returns their triangle
// count. It never reorders, so a transparent list with keys A A B A stays far to near as three
// batches of 2, 1 and 1 instances.
int64_t RendererCore::Batch(const std::vector<VisibleDraw>& list, bool withMaterial,
                            std::vector<MeshBatch>& out) {
    int64_t triangles = 0;
    for (size_t i = 0; i < list.size();) {
        const DrawRecord& first = draws[list[i].draw];
        MeshBatch b;
        b.mesh = first.mesh;
        if (withMaterial) {
            b.texture = first.material.texture;
            b.unlit = first.material.unlit;
        }
        // Opaque, transparent and shadow batches all share one instance list; each records where
        // its own run begins.
        b.firstInstance = static_cast<uint32_t>(plan.instances.size());
        size_t j = i;
        for (; j < list.size() && list[j].key == list[i].key; ++j) {
            const DrawRecord& d = draws[list[j].draw];
            plan.instances.push_back(MakeInstance(d.world, d.material.color));
        }
        b.instanceCount = static_cast<uint32_t>(j - i);
        triangles += static_cast<int64_t>(Mesh(b.mesh)->triangles) * b.instanceCount;
        out.push_back(b);
        i = j;
    }
    return triangles;
}

// The directional light and its shadow map: the map is fitted to a sphere around the part of the
// view within the shadow distance, and the casters that can throw a shadow into it are batched by
// mesh alone.
void RendererCore::FitShadow(const Vector3& cameraForward, RenderStats& s) {
    FramePlan& p = plan;
    // The light is written to the plan before the early return below, so a frame without shadows
    // is still lit.
    p.hasLight = hasLight && light.intensity > 0;
    p.light = light;
    Vector3 dir = light.direction.Normalized();
    // A unit vector has squared length 1, so a result under 0.5 means there was no usable
    // direction.
    if (dir.SqrMagnitude() < 0.5f) dir = Vector3::Down();
    p.lightDirection = dir;
    if (!(p.hasLight && shadows && light.shadows && light.shadowStrength > 0 && frame.shadowDistance > 0))
        return;

    // The sphere's size does not change as the camera turns, so shadows do not swim.
    const Matrix4x4 invViewProj = p.viewProj.Inverse();
    Vector3 corners[8];
    for (int k = 0; k < 4; ++k) {
        // The two low bits of k choose the corner of the view: k = 2 is left and top.
        float x = (k & 1) ? 1.0f : -1.0f, y = (k & 2) ? 1.0f : -1.0f;
        Vector3 nearP = ToVec3(invViewProj.Multiply({x, y, -1, 1}));
        Vector3 farP = ToVec3(invViewProj.Multiply({x, y, 1, 1}));
        float dn = Vector3::Dot(nearP - p.cameraPosition, cameraForward);
        float df = Vector3::Dot(farP - p.cameraPosition, cameraForward);
        // Cuts the edge from near to far at the shadow distance: with near at 1, far at 101 and a
        // distance of 51, t is 0.5. A shadow distance beyond the far plane clamps to the far
        // corner.
        float t = df > dn ? Mathf::Clamp01((frame.shadowDistance - dn) / (df - dn)) : 1.0f;
        corners[k] = nearP;
        corners[k + 4] = Vector3::LerpUnclamped(nearP, farP, t);
    }
    Vector3 center;
    for (const Vector3& c : corners)
        center += c / 8.0f;
    float radius = 0;
    for (const Vector3& c : corners)
        radius = std::max(radius, Vector3::Distance(c, center));
    // The lower bound keeps the texel size above zero, since the snapping below divides by it.
    radius = std::max(radius, 0.5f);

    // A light pointing almost straight up or down is nearly parallel to the usual up vector, which
    // would leave the rotation undefined.
    Vector3 up = std::fabs(dir.y) > 0.99f ? Vector3::Forward() : Vector3::Up();
    Quaternion rot = Quaternion::LookRotation(dir, up);
    // Snap the centre to whole texels in light space.
    const float texel = 2 * radius / static_cast<float>(p.preset.shadowMapSize);
    Vector3 local = Quaternion::Inverse(rot) * center;
    // Only sideways movement is snapped, as that is what makes shadow edges crawl while the camera
    // moves. At a texel of 0.0195, x = 0.05 becomes 2 texels, about 0.039.
    local.x = std::floor(local.x / texel) * texel;
    local.y = std::floor(local.y / texel) * texel;
    center = rot * local;
    const Matrix4x4 lightView = Matrix4x4::View(center, rot);

    // Casters between the light and the fitted sphere still throw shadows into it.
    Plane sides[6];
    // Only the four side planes are used below, and those do not depend on the depth range given
    // here.
    FrustumPlanes(Matrix4x4::Orthographic(-radius, radius, -radius, radius, -1e4f, radius) * lightView,
                  sides);
    float nearZ = -radius;
    auto& casters = scratch.casters;
    casters.clear();
    for (uint32_t i = 0; i < draws.size(); ++i) {
        const DrawRecord& d = draws[i];
        if (!d.material.castShadows || d.material.color.a < 1.0f) continue;
        const MeshEntry* mesh = Mesh(d.mesh);
        if (!mesh || mesh->triangles == 0) continue;
        const Vector3 c = d.world.MultiplyPoint(mesh->center);
        const float r = mesh->radius * MaxAxisScale(d.world);
        if (!SphereInside<4>(sides, c, r)) continue;
        const float z = lightView.MultiplyPoint(c).z;
        if (z - r > radius) continue;  // wholly beyond the sphere, away from the light
        // Pulls the near plane towards the light until it takes in the closest caster: centre
        // depth -60 with radius 5 gives -65.
        nearZ = std::min(nearZ, z - r);
        // The key is the mesh id alone, so casters with different materials share a batch.
        casters.push_back({i, d.mesh.value, 0});
    }
    // Caps the depth range so that one distant caster cannot spread the map's precision too thin:
    // with radius 20 the near plane goes no further than -520.
    nearZ = std::max(nearZ, -radius - 500.0f);
    if (casters.empty()) return;
    p.shadow.enabled = true;
    p.shadow.mapSize = p.preset.shadowMapSize;
    p.shadow.texelWorld = texel;
    p.shadow.lightViewProj =
        Matrix4x4::Orthographic(-radius, radius, -radius, radius, nearZ, radius) * lightView;
    // Batch merges only neighbours, so the casters must be grouped by mesh first.
    std::stable_sort(casters.begin(), casters.end(), ByKey);
    s.shadowTriangles += Batch(casters, false, p.shadowBatches);
}

// Lines: ribbons whose flat side faces the camera.
void RendererCore::BuildLineRibbons(bool perspective, const Vector3& cameraForward, RenderStats& s) {
    FramePlan& p = plan;
    auto& pts = scratch.points;
    auto& side = scratch.sides;
    for (const LineRecord& line : lines) {
        pts.clear();
        for (size_t i = 0; i < line.pointCount; ++i) {
            const Vector3& q = linePoints[line.firstPoint + i];
            // Points closer than about 1e-6 to the one before are dropped, as they give no
            // direction for the ribbon.
            if (pts.empty() || (q - pts.back()).SqrMagnitude() > 1e-12f) pts.push_back(q);
        }
        if (pts.size() < 2) continue;
        side.resize(pts.size());
        Vector3 lastSide = Vector3::Right();
        for (size_t i = 0; i < pts.size(); ++i) {
            Vector3 tangent;
            // Adding the directions of both adjoining segments gives one side vector per point,
            // which both segments share, so the ribbon has no gap at a bend.
            if (i > 0) tangent += (pts[i] - pts[i - 1]).Normalized();
            if (i + 1 < pts.size()) tangent += (pts[i + 1] - pts[i]).Normalized();
            // In perspective the direction to the camera differs from point to point; in an
            // orthographic view it is the same everywhere.
            const Vector3 toCamera = perspective ? p.cameraPosition - pts[i] : -cameraForward;
            Vector3 sd = Vector3::Cross(tangent, toCamera);
            // Where the line runs straight at the camera or folds back on itself the cross product
            // vanishes, so the previous point's side carries on, starting from world right.
            if (sd.SqrMagnitude() < 1e-12f) sd = lastSide;
            sd = sd.Normalized();
            lastSide = sd;
            side[i] = sd * (line.width * 0.5f);
        }
        const Color& c = line.color;
        auto push = [&](const Vector3& v) {
            p.lineVertices.push_back({{v.x, v.y, v.z}, {c.r, c.g, c.b, c.a}});
        };
        // Each segment becomes the triangles a0 b0 b1 and a0 b1 a1, so three distinct points give
        // 12 vertices.
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            const Vector3 a0 = pts[i] - side[i], a1 = pts[i] + side[i];
            const Vector3 b0 = pts[i + 1] - side[i + 1], b1 = pts[i + 1] + side[i + 1];
            push(a0);
            push(b0);
            push(b1);
            push(a0);
            push(b1);
            push(a1);
            ++s.lineSegments;
        }
    }
}

// Particles: one draw for the blended ones, then one for the additive ones.
void RendererCore::BatchParticles(RenderStats& s) {
    FramePlan& p = plan;
    // Both kinds go into one particle list and each batch notes its range: 30 blended and 10
    // additive particles give ranges starting at 0 and 30.
    for (const auto* list : {&blendedParticles, &additiveParticles}) {
        if (list->empty()) continue;
        ParticleBatch b;
        b.additive = list == &additiveParticles;
        b.first = static_cast<uint32_t>(p.particles.size());
        b.count = static_cast<uint32_t>(list->size());
        p.particles.insert(p.particles.end(), list->begin(), list->end());
        p.particleBatches.push_back(b);
        s.particles += static_cast<int>(b.count);
    }
}

}  // namespace ironpaw::render_detail
