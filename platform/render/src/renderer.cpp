#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "renderer_core.h"
#include "runtime/log.h"

namespace ironpaw {

using render_detail::FramePlan;
using render_detail::InstanceData;
using render_detail::MeshBatch;
using render_detail::RendererCore;

QualityPreset QualityPresetFor(int level) {
    switch (Mathf::Clamp(level, 0, 2)) {
        case 0:
            return {0.75f, 512, 0};
        case 1:
            return {1.0f, 1024, 2};
        default:
            return {1.0f, 2048, 4};
    }
}

namespace render_detail {

void FramePlan::Clear() {
    hasLight = false;
    shadow = {};
    instances.clear();
    shadowBatches.clear();
    opaqueBatches.clear();
    transparentBatches.clear();
    lineVertices.clear();
    uiVertices.clear();
    uiBatches.clear();
}

RendererCore::RendererCore() {
    fonts.emplace_back();  // slot of the default font, loaded on first use
    fallback = AddTexture(FallbackImage(), "");
}

TextureId RendererCore::AddTexture(Image image, std::string path) {
    TextureEntry e;
    e.width = image.width;
    e.height = image.height;
    e.image = std::move(image);
    e.path = std::move(path);
    textures.push_back(std::move(e));
    ++liveTextures;
    ++textureUploads;
    return TextureId{static_cast<uint32_t>(textures.size())};
}

const Font* RendererCore::FontFor(FontId id) {
    if (id.value >= 1 && id.value < fonts.size() && fonts[id.value]) return fonts[id.value].get();
    if (!defaultFontTried) {
        defaultFontTried = true;
        std::string error;
        fonts[0] = Font::Load(IRONPAW_DEFAULT_FONT, error);
        if (!fonts[0])
            Log::Error("render: the default font could not be loaded: " + error + "; text is not drawn");
    }
    return fonts[0].get();
}

namespace {

struct Plane {
    Vector3 n;
    float d;
};

// Planes of a view-projection's clip volume (OpenGL depth range), normals pointing inwards.
void FrustumPlanes(const Matrix4x4& m, Plane out[6]) {
    auto row = [&](int r) { return Vector4{m.m[0][r], m.m[1][r], m.m[2][r], m.m[3][r]}; };
    Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto make = [](Vector4 a, Vector4 b, float sign) {
        Vector3 n{a.x + sign * b.x, a.y + sign * b.y, a.z + sign * b.z};
        float d = a.w + sign * b.w;
        float len = n.Magnitude();
        if (len > 0) {
            n /= len;
            d /= len;
        }
        return Plane{n, d};
    };
    out[0] = make(r3, r0, 1);
    out[1] = make(r3, r0, -1);
    out[2] = make(r3, r1, 1);
    out[3] = make(r3, r1, -1);
    out[4] = make(r3, r2, 1);
    out[5] = make(r3, r2, -1);
}

bool SphereVisible(const Plane planes[6], const Vector3& c, float r) {
    for (int i = 0; i < 6; ++i)
        if (Vector3::Dot(planes[i].n, c) + planes[i].d < -r) return false;
    return true;
}

float MaxAxisScale(const Matrix4x4& m) {
    auto len = [&](int c) { return Vector3{m.m[c][0], m.m[c][1], m.m[c][2]}.Magnitude(); };
    return std::max({len(0), len(1), len(2)});
}

// Opaque draws group by shading (lit before unlit), then texture, then mesh.
uint64_t SortKey(const DrawRecord& d) {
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

}  // namespace

void RendererCore::BuildPlan() {
    FramePlan& p = plan;
    p.frame = frame;
    p.preset = QualityPresetFor(quality);
    p.viewProj = frame.projection * frame.view;
    const Matrix4x4 invView = frame.view.Inverse();
    p.cameraPosition = invView.MultiplyPoint({0, 0, 0});
    const Vector3 cameraForward = invView.MultiplyVector({0, 0, 1}).Normalized();
    const bool perspective = frame.projection.m[2][3] != 0.0f;

    RenderStats s;
    s.meshesSubmitted = static_cast<int>(draws.size());

    Plane planes[6];
    FrustumPlanes(p.viewProj, planes);

    struct Visible {
        uint32_t draw;
        uint64_t key;
        float depth;
    };
    std::vector<Visible> opaque, transparent;
    opaque.reserve(draws.size());
    for (uint32_t i = 0; i < draws.size(); ++i) {
        const DrawRecord& d = draws[i];
        const MeshEntry* mesh = Mesh(d.mesh);
        if (!mesh || mesh->triangles == 0) continue;
        Vector3 c = d.world.MultiplyPoint(mesh->center);
        float r = mesh->radius * MaxAxisScale(d.world);
        if (!SphereVisible(planes, c, r)) continue;
        Visible v{i, SortKey(d), Vector3::Dot(c - p.cameraPosition, cameraForward)};
        if (d.material.color.a < 1.0f)
            transparent.push_back(v);
        else
            opaque.push_back(v);
    }
    s.meshesVisible = static_cast<int>(opaque.size() + transparent.size());

    std::stable_sort(opaque.begin(), opaque.end(),
                     [](const Visible& a, const Visible& b) { return a.key < b.key; });
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const Visible& a, const Visible& b) { return a.depth > b.depth; });

    // Runs of the same key become one instanced draw.
    auto batch = [&](const std::vector<Visible>& list, std::vector<MeshBatch>& out) {
        for (size_t i = 0; i < list.size();) {
            const DrawRecord& first = draws[list[i].draw];
            MeshBatch b;
            b.mesh = first.mesh;
            b.texture = first.material.texture;
            b.unlit = first.material.unlit;
            b.firstInstance = static_cast<uint32_t>(p.instances.size());
            size_t j = i;
            for (; j < list.size() && list[j].key == list[i].key; ++j) {
                const DrawRecord& d = draws[list[j].draw];
                p.instances.push_back(MakeInstance(d.world, d.material.color));
            }
            b.instanceCount = static_cast<uint32_t>(j - i);
            s.triangles += static_cast<int64_t>(Mesh(b.mesh)->triangles) * b.instanceCount;
            out.push_back(b);
            i = j;
        }
    };
    batch(opaque, p.opaqueBatches);
    batch(transparent, p.transparentBatches);

    // The directional light and its shadow map.
    p.hasLight = hasLight && light.intensity > 0;
    p.light = light;
    Vector3 dir = light.direction.Normalized();
    if (dir.SqrMagnitude() < 0.5f) dir = Vector3::Down();
    p.lightDirection = dir;
    const QualityPreset preset = p.preset;
    if (p.hasLight && shadows && light.shadows && light.shadowStrength > 0 && frame.shadowDistance > 0) {
        // Fit the map to a sphere around the part of the view frustum within the shadow distance:
        // the sphere's size does not change as the camera turns, so shadows do not swim.
        const Matrix4x4 invViewProj = p.viewProj.Inverse();
        Vector3 corners[8];
        for (int k = 0; k < 4; ++k) {
            float x = (k & 1) ? 1.0f : -1.0f, y = (k & 2) ? 1.0f : -1.0f;
            Vector3 nearP = ToVec3(invViewProj.Multiply({x, y, -1, 1}));
            Vector3 farP = ToVec3(invViewProj.Multiply({x, y, 1, 1}));
            float dn = Vector3::Dot(nearP - p.cameraPosition, cameraForward);
            float df = Vector3::Dot(farP - p.cameraPosition, cameraForward);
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
        radius = std::max(radius, 0.5f);

        Vector3 up = std::fabs(dir.y) > 0.99f ? Vector3::Forward() : Vector3::Up();
        Quaternion rot = Quaternion::LookRotation(dir, up);
        // Snap the centre to whole texels in light space.
        const float texel = 2 * radius / static_cast<float>(preset.shadowMapSize);
        Vector3 local = Quaternion::Inverse(rot) * center;
        local.x = std::floor(local.x / texel) * texel;
        local.y = std::floor(local.y / texel) * texel;
        center = rot * local;
        Matrix4x4 lightView = Matrix4x4::View(center, rot);

        // Casters between the light and the fitted sphere still throw shadows into it.
        Plane sides[4];
        {
            Matrix4x4 wide =
                Matrix4x4::Orthographic(-radius, radius, -radius, radius, -1e4f, radius) * lightView;
            Plane all[6];
            FrustumPlanes(wide, all);
            std::copy(all, all + 4, sides);
        }
        float nearZ = -radius;
        std::vector<Visible> casters;
        for (uint32_t i = 0; i < draws.size(); ++i) {
            const DrawRecord& d = draws[i];
            if (!d.material.castShadows || d.material.color.a < 1.0f) continue;
            const MeshEntry* mesh = Mesh(d.mesh);
            if (!mesh || mesh->triangles == 0) continue;
            Vector3 c = d.world.MultiplyPoint(mesh->center);
            float r = mesh->radius * MaxAxisScale(d.world);
            bool inside = true;
            for (const Plane& pl : sides)
                if (Vector3::Dot(pl.n, c) + pl.d < -r) inside = false;
            if (!inside) continue;
            float z = lightView.MultiplyPoint(c).z;
            if (z - r > radius) continue;  // wholly beyond the sphere, away from the light
            nearZ = std::min(nearZ, z - r);
            casters.push_back({i, d.mesh.value, 0});
        }
        nearZ = std::max(nearZ, -radius - 500.0f);
        if (!casters.empty()) {
            p.shadow.enabled = true;
            p.shadow.mapSize = preset.shadowMapSize;
            p.shadow.texelWorld = texel;
            p.shadow.lightViewProj =
                Matrix4x4::Orthographic(-radius, radius, -radius, radius, nearZ, radius) * lightView;
            std::stable_sort(casters.begin(), casters.end(),
                             [](const Visible& a, const Visible& b) { return a.key < b.key; });
            for (size_t i = 0; i < casters.size();) {
                MeshBatch b;
                b.mesh = draws[casters[i].draw].mesh;
                b.firstInstance = static_cast<uint32_t>(p.instances.size());
                size_t j = i;
                for (; j < casters.size() && casters[j].key == casters[i].key; ++j) {
                    const DrawRecord& d = draws[casters[j].draw];
                    p.instances.push_back(MakeInstance(d.world, d.material.color));
                }
                b.instanceCount = static_cast<uint32_t>(j - i);
                s.shadowTriangles += static_cast<int64_t>(Mesh(b.mesh)->triangles) * b.instanceCount;
                p.shadowBatches.push_back(b);
                i = j;
            }
        }
    }

    // Lines: ribbons whose flat side faces the camera.
    for (const LineRecord& line : lines) {
        std::vector<Vector3> pts;
        pts.reserve(line.pointCount);
        for (size_t i = 0; i < line.pointCount; ++i) {
            const Vector3& q = linePoints[line.firstPoint + i];
            if (pts.empty() || (q - pts.back()).SqrMagnitude() > 1e-12f) pts.push_back(q);
        }
        if (pts.size() < 2) continue;
        std::vector<Vector3> side(pts.size());
        Vector3 lastSide = Vector3::Right();
        for (size_t i = 0; i < pts.size(); ++i) {
            Vector3 tangent;
            if (i > 0) tangent += (pts[i] - pts[i - 1]).Normalized();
            if (i + 1 < pts.size()) tangent += (pts[i + 1] - pts[i]).Normalized();
            Vector3 toCamera = perspective ? p.cameraPosition - pts[i] : -cameraForward;
            Vector3 sd = Vector3::Cross(tangent, toCamera);
            if (sd.SqrMagnitude() < 1e-12f) sd = lastSide;
            sd = sd.Normalized();
            lastSide = sd;
            side[i] = sd * (line.width * 0.5f);
        }
        const float col[4] = {line.color.r, line.color.g, line.color.b, line.color.a};
        auto push = [&](const Vector3& v) {
            render_detail::LineVertex lv{{v.x, v.y, v.z}, {col[0], col[1], col[2], col[3]}};
            p.lineVertices.push_back(lv);
        };
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            Vector3 a0 = pts[i] - side[i], a1 = pts[i] + side[i];
            Vector3 b0 = pts[i + 1] - side[i + 1], b1 = pts[i + 1] + side[i + 1];
            push(a0);
            push(b0);
            push(b1);
            push(a0);
            push(b1);
            push(a1);
            ++s.lineSegments;
        }
    }

    s.shadowDrawCalls = static_cast<int>(p.shadowBatches.size());
    s.opaqueDrawCalls = static_cast<int>(p.opaqueBatches.size());
    s.transparentDrawCalls = static_cast<int>(p.transparentBatches.size());
    s.lineDrawCalls = p.lineVertices.empty() ? 0 : 1;
    s.uiDrawCalls = static_cast<int>(p.uiBatches.size());
    s.uiQuads = uiQuads;
    s.drawCalls =
        s.shadowDrawCalls + s.opaqueDrawCalls + s.transparentDrawCalls + s.lineDrawCalls + s.uiDrawCalls;
    s.triangles +=
        s.shadowTriangles + 2 * static_cast<int64_t>(s.lineSegments) + 2 * static_cast<int64_t>(uiQuads);
    stats = s;
}

// ---- UI ------------------------------------------------------------------------------------

void RendererCore::PushUiQuad(const Vector2 corners[4], const Vector2 uvs[4], const Vector2 locals[4],
                              const Color& color, const float fill[4], const float clip[4], TextureId texture,
                              bool atlas) {
    float slot = atlas ? kUiAtlasSlot : kUiWhiteSlot;
    UiBatch* b = plan.uiBatches.empty() ? nullptr : &plan.uiBatches.back();
    if (!atlas && texture.Valid()) {
        int found = -1;
        if (b)
            for (int i = 0; i < b->textureCount; ++i)
                if (b->textures[i] == texture) found = i;
        if (found < 0) {
            if (!b || b->textureCount == kUiSpriteSlots) {
                plan.uiBatches.push_back({});
                b = &plan.uiBatches.back();
                b->firstQuad = static_cast<uint32_t>(plan.uiVertices.size() / 4);
            }
            found = b->textureCount++;
            b->textures[found] = texture;
        }
        slot = static_cast<float>(found);
    }
    if (!b) {
        plan.uiBatches.push_back({});
        b = &plan.uiBatches.back();
        b->firstQuad = static_cast<uint32_t>(plan.uiVertices.size() / 4);
    }
    for (int i = 0; i < 4; ++i) {
        UiVertex v{};
        v.x = corners[i].x;
        v.y = corners[i].y;
        v.u = uvs[i].x;
        v.v = uvs[i].y;
        v.r = color.r;
        v.g = color.g;
        v.b = color.b;
        v.a = color.a;
        v.localX = locals[i].x;
        v.localY = locals[i].y;
        std::copy(fill, fill + 4, v.fill);
        std::copy(clip, clip + 4, v.clip);
        v.slot = slot;
        plan.uiVertices.push_back(v);
    }
    ++b->quadCount;
    ++uiQuads;
}

namespace {

void ClipArray(bool clip, const Rect& r, float out[4]) {
    if (clip) {
        out[0] = r.x;
        out[1] = r.y;
        out[2] = r.x + r.width;
        out[3] = r.y + r.height;
    } else {
        out[0] = out[1] = -1e9f;
        out[2] = out[3] = 1e9f;
    }
}

bool Overlaps(float x0, float y0, float x1, float y1, const float clip[4]) {
    return x1 > clip[0] && x0 < clip[2] && y1 > clip[1] && y0 < clip[3];
}

}  // namespace

void RendererCore::AddUiQuad(const UiQuad& q) {
    if (!(q.rect.width > 0 && q.rect.height > 0) || !(q.color.a > 0)) return;
    Rect r = q.rect;
    Rect uv = q.uv;
    float amount = Mathf::Clamp01(q.fillAmount);
    float lx0 = 0, ly0 = 0, lx1 = 1, ly1 = 1;  // part of the quad kept by a linear fill
    float fill[4] = {0, 1, 0, 1};
    if (q.fill != FillMethod::None && amount <= 0) return;
    if (q.fill == FillMethod::Horizontal) {
        if (q.fillOrigin == 1)
            lx0 = 1 - amount;
        else
            lx1 = amount;
    } else if (q.fill == FillMethod::Vertical) {
        if (q.fillOrigin == 1)
            ly0 = 1 - amount;
        else
            ly1 = amount;
    } else if (q.fill == FillMethod::Radial360 && amount < 1) {
        fill[0] = 1;
        fill[1] = amount;
        fill[2] = static_cast<float>(((q.fillOrigin % 4) + 4) % 4);
        fill[3] = q.fillClockwise ? 1.0f : 0.0f;
    }
    const Vector2 pivot{r.x + r.width * q.pivot.x, r.y + r.height * q.pivot.y};
    const float rad = q.rotation * Mathf::Deg2Rad, cs = std::cos(rad), sn = std::sin(rad);
    const float lx[4] = {lx0, lx1, lx1, lx0}, ly[4] = {ly0, ly0, ly1, ly1};
    Vector2 corners[4], uvs[4], locals[4];
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int i = 0; i < 4; ++i) {
        Vector2 pt{r.x + r.width * lx[i], r.y + r.height * ly[i]};
        if (q.rotation != 0) {
            Vector2 d = pt - pivot;
            pt = pivot + Vector2{d.x * cs - d.y * sn, d.x * sn + d.y * cs};
        }
        corners[i] = pt;
        uvs[i] = {uv.x + uv.width * lx[i], uv.y + uv.height * ly[i]};
        locals[i] = {lx[i], ly[i]};
        minX = std::min(minX, pt.x);
        maxX = std::max(maxX, pt.x);
        minY = std::min(minY, pt.y);
        maxY = std::max(maxY, pt.y);
    }
    float clip[4];
    ClipArray(q.clip, q.clipRect, clip);
    if (!Overlaps(minX, minY, maxX, maxY, clip)) return;
    TextureId tex = Texture(q.texture) ? q.texture : TextureId{};
    PushUiQuad(corners, uvs, locals, q.color, fill, clip, tex, false);
}

void RendererCore::AddUiText(const UiText& t) {
    if (t.text.empty() || !(t.size > 0) || !(t.color.a > 0)) return;
    const Font* font = FontFor(t.font);
    if (!font) return;
    const uint32_t fontKey = t.font.value < fonts.size() && fonts[t.font.value] ? t.font.value : 0;
    TextBox box{t.rect.width, t.rect.height, t.alignH, t.alignV, t.wrap};
    TextLayout layout = font->Layout(t.text, t.size, box);
    // Glyphs are rasterised at whole pixel sizes; other sizes scale the nearest one.
    const int bakeSize = std::clamp(static_cast<int>(std::lround(t.size)), 1, 160);
    const float k = t.size / static_cast<float>(bakeSize);
    const bool exact = std::fabs(k - 1) < 1e-4f;
    float clip[4];
    ClipArray(t.clip, t.clipRect, clip);
    const float fill[4] = {0, 1, 0, 1};
    const float top = t.rect.y + t.rect.height;
    const Vector2 locals[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const PlacedGlyph& g : layout.glyphs) {
        const render_detail::GlyphAtlas::Glyph& a = atlas.Get(*font, fontKey, g.glyph, bakeSize);
        if (a.w == 0) continue;
        float penX = t.rect.x + g.x, penY = top - g.baseline;
        if (exact) {
            penX = std::round(penX);
            penY = std::round(penY);
        }
        float x0 = penX + a.left * k, x1 = penX + (a.left + a.w) * k;
        float y1 = penY - a.top * k, y0 = penY - (a.top + a.h) * k;
        if (!Overlaps(x0, y0, x1, y1, clip)) continue;
        const Vector2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        const float u0 = static_cast<float>(a.x), u1 = static_cast<float>(a.x + a.w);
        const float v0 = static_cast<float>(a.y), v1 = static_cast<float>(a.y + a.h);
        const Vector2 uvs[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
        PushUiQuad(corners, uvs, locals, t.color, fill, clip, {}, true);
    }
}

}  // namespace render_detail

// ---- Renderer --------------------------------------------------------------------------------

Renderer::Renderer() : core_(std::make_unique<RendererCore>()) {}
Renderer::~Renderer() = default;

MeshId Renderer::Primitive(PrimitiveShape shape, float capsuleHeight, float capsuleRadius) {
    if (shape != PrimitiveShape::Capsule) capsuleHeight = capsuleRadius = 0;
    auto key = std::make_tuple(static_cast<int>(shape), capsuleHeight, capsuleRadius);
    auto it = core_->primitives.find(key);
    if (it != core_->primitives.end()) return it->second;
    MeshId id = CreateMesh(Primitives::Make(shape, capsuleHeight, capsuleRadius));
    core_->primitives.emplace(key, id);
    return id;
}

MeshId Renderer::CreateMesh(const MeshData& mesh) {
    if (mesh.vertices.empty() || mesh.indices.empty() || !mesh.IsValid()) {
        Log::Error("render: a mesh with " + std::to_string(mesh.vertices.size()) + " vertices and " +
                   std::to_string(mesh.indices.size()) +
                   " indices is not a valid triangle list; it is not drawn");
        return {};
    }
    render_detail::MeshEntry e;
    e.data = mesh;
    e.triangles = mesh.TriangleCount();
    Bounds b = mesh.ComputeBounds();
    e.center = b.center;
    for (const MeshVertex& v : mesh.vertices)
        e.radius = std::max(e.radius, Vector3::Distance(v.position, b.center));
    core_->meshes.push_back(std::move(e));
    return MeshId{static_cast<uint32_t>(core_->meshes.size())};
}

size_t Renderer::MeshTriangleCount(MeshId mesh) const {
    const auto* m = core_->Mesh(mesh);
    return m ? m->triangles : 0;
}

TextureId Renderer::LoadTexture(const std::string& path) {
    auto it = core_->texturesByPath.find(path);
    if (it != core_->texturesByPath.end()) return it->second;
    Image image;
    std::string error;
    TextureId id;
    if (LoadImageFile(path, image, error)) {
        id = core_->AddTexture(std::move(image), path);
    } else {
        Log::Error("render: texture '" + path + "' could not be loaded: " + error +
                   "; showing the fallback texture");
        id = core_->fallback;
    }
    core_->texturesByPath.emplace(path, id);
    return id;
}

namespace {
// Why `rgba` cannot be a width x height texture ("" when it can).
std::string PixelProblem(int width, int height, std::span<const uint8_t> rgba) {
    constexpr int kMaxSide = 8192;
    if (width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
        rgba.size() == static_cast<size_t>(width) * height * 4)
        return "";
    return "a " + std::to_string(width) + " x " + std::to_string(height) + " texture needs " +
           std::to_string(std::max(0, width) * static_cast<size_t>(std::max(0, height)) * 4) +
           " bytes of RGBA, got " + std::to_string(rgba.size());
}
}  // namespace

TextureId Renderer::CreateTexture(int width, int height, std::span<const uint8_t> rgba) {
    if (std::string problem = PixelProblem(width, height, rgba); !problem.empty()) {
        Log::Error("render: " + problem + "; showing the fallback texture");
        return core_->fallback;
    }
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(rgba.begin(), rgba.end());
    return core_->AddTexture(std::move(image), "");
}

bool Renderer::UpdateTexture(TextureId texture, int width, int height, std::span<const uint8_t> rgba) {
    RendererCore& c = *core_;
    if (!c.Texture(texture)) {
        Log::Error("render: texture " + std::to_string(texture.value) +
                   " cannot be updated: it does not exist");
        return false;
    }
    if (texture == c.fallback) {
        Log::Error("render: the fallback texture cannot be updated: every failed load shows it");
        return false;
    }
    if (std::string problem = PixelProblem(width, height, rgba); !problem.empty()) {
        Log::Error("render: texture " + std::to_string(texture.value) + " keeps its pixels: " + problem);
        return false;
    }
    render_detail::TextureEntry& e = c.textures[texture.value - 1];
    e.image.width = width;
    e.image.height = height;
    e.image.rgba.assign(rgba.begin(), rgba.end());
    e.width = width;
    e.height = height;
    ++e.revision;
    ++c.textureUploads;
    return true;
}

void Renderer::ReleaseTexture(TextureId texture) {
    RendererCore& c = *core_;
    if (!c.Texture(texture)) return;
    if (texture == c.fallback) {
        Log::Warning("render: the fallback texture is shared and stays");
        return;
    }
    render_detail::TextureEntry& e = c.textures[texture.value - 1];
    if (!e.path.empty()) c.texturesByPath.erase(e.path);
    e = {};
    e.released = true;
    c.releasedTextures.push_back(texture);
    --c.liveTextures;
}

size_t Renderer::TextureCount() const {
    return core_->liveTextures;
}

uint64_t Renderer::TextureUploads() const {
    return core_->textureUploads;
}

TextureId Renderer::FallbackTexture() const {
    return core_->fallback;
}

Vector2 Renderer::TextureSize(TextureId texture) const {
    const auto* t = core_->Texture(texture);
    return t ? Vector2{static_cast<float>(t->width), static_cast<float>(t->height)} : Vector2{};
}

FontId Renderer::LoadFont(const std::string& path) {
    auto it = core_->fontsByPath.find(path);
    if (it != core_->fontsByPath.end()) return it->second;
    std::string error;
    auto font = Font::Load(path, error);
    FontId id;
    if (font) {
        core_->fonts.push_back(std::move(font));
        id = FontId{static_cast<uint32_t>(core_->fonts.size() - 1)};
    } else {
        Log::Error("render: font could not be loaded: " + error + "; using the default font");
    }
    core_->fontsByPath.emplace(path, id);
    return id;
}

const Font* Renderer::GetFont(FontId font) {
    return core_->FontFor(font);
}

Vector2 Renderer::MeasureText(std::string_view text, float size, FontId font, float maxWidth) {
    const Font* f = core_->FontFor(font);
    return f ? f->Measure(text, size, maxWidth) : Vector2{};
}

void Renderer::SetQuality(int level) {
    core_->quality = Mathf::Clamp(level, 0, 2);
}
int Renderer::Quality() const {
    return core_->quality;
}
QualityPreset Renderer::CurrentPreset() const {
    return QualityPresetFor(core_->quality);
}
void Renderer::SetShadows(bool enabled) {
    core_->shadows = enabled;
}
bool Renderer::Shadows() const {
    return core_->shadows;
}

void Renderer::BeginFrame(const FrameParams& frame) {
    RendererCore& c = *core_;
    if (c.inFrame) Log::Warning("render: BeginFrame while a frame was open; the open frame is dropped");
    c.inFrame = true;
    c.frame = frame;
    c.frame.screenWidth = std::max(frame.screenWidth, 1);
    c.frame.screenHeight = std::max(frame.screenHeight, 1);
    c.hasLight = false;
    c.draws.clear();
    c.linePoints.clear();
    c.lines.clear();
    c.uiQuads = 0;
    c.plan.Clear();
}

void Renderer::SetLight(const DirectionalLightParams& light) {
    core_->hasLight = true;
    core_->light = light;
}

void Renderer::Submit(MeshId mesh, const Matrix4x4& world, const Material& material) {
    if (!core_->inFrame || !core_->Mesh(mesh)) return;
    core_->draws.push_back({mesh, world, material});
}

void Renderer::SubmitLine(std::span<const Vector3> points, float width, const Color& color) {
    if (!core_->inFrame || points.size() < 2 || !(width > 0) || !(color.a > 0)) return;
    render_detail::LineRecord r;
    r.firstPoint = core_->linePoints.size();
    r.pointCount = points.size();
    r.width = width;
    r.color = color;
    core_->linePoints.insert(core_->linePoints.end(), points.begin(), points.end());
    core_->lines.push_back(r);
}

void Renderer::SubmitQuad(const UiQuad& quad) {
    if (core_->inFrame) core_->AddUiQuad(quad);
}

void Renderer::SubmitText(const UiText& text) {
    if (core_->inFrame) core_->AddUiText(text);
}

const RenderStats& Renderer::EndFrame() {
    RendererCore& c = *core_;
    if (!c.inFrame) {
        Log::Warning("render: EndFrame without BeginFrame");
        return c.stats;
    }
    c.BuildPlan();
    Execute(c.plan);
    c.releasedTextures.clear();  // the backend has freed what it held of them
    c.inFrame = false;
    return c.stats;
}

const RenderStats& Renderer::Stats() const {
    return core_->stats;
}
bool Renderer::InFrame() const {
    return core_->inFrame;
}
std::weak_ptr<const void> Renderer::LifeToken() const {
    return core_->life;
}

NullRenderer::NullRenderer() = default;
NullRenderer::~NullRenderer() = default;

}  // namespace ironpaw
