/*
 * Holds the meshes, textures and fonts and gathers a frame's draw requests, independent of the
 * graphics backend. BeginFrame empties the lists, the Submit calls fill them, and EndFrame has
 * BuildPlan turn them into a FramePlan that it passes to Execute. UI quads and text skip the
 * recording and go straight into the plan as vertices, in the order submitted. Mesh and texture
 * ids are the index plus one, so 0 means none, while font id 0 is the default font. Resources that
 * fail to load are logged and replaced by a fallback or an empty id.
 */
#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "renderer_core.h"
#include "runtime/log.h"

namespace ironpaw {

using render_detail::FramePlan;
using render_detail::RendererCore;

QualityPreset QualityPresetFor(int level) {
    // Out-of-range levels take the nearest preset: -1 gives level 0 and 7 gives level 2.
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

// Every list the plan gathers has to be emptied here, or the last frame's content is drawn again.
// clear() keeps the vectors' memory, so similar frames need few new allocations.
void FramePlan::Clear() {
    hasLight = false;
    shadow = {};
    instances.clear();
    shadowBatches.clear();
    opaqueBatches.clear();
    transparentBatches.clear();
    lineVertices.clear();
    particles.clear();
    particleBatches.clear();
    uiVertices.clear();
    uiBatches.clear();
}

RendererCore::RendererCore() {
    // The slot exists before any font is loaded, so loaded fonts start at index 1.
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
    // Taken after the push, so the first texture gets id 1. Entries are never erased from the
    // vector, since that would shift the ids of those behind.
    return TextureId{static_cast<uint32_t>(textures.size())};
}

// An unknown id, or one whose slot is empty, gets the default font. That font is tried once only,
// so a missing file logs one error and not one per text; from then on the result is null and
// callers must check for it.
const Font* RendererCore::FontFor(FontId id) {
    if (id.value >= 1 && id.value < fonts.size() && fonts[id.value]) return fonts[id.value].get();
    if (!defaultFontTried) {
        defaultFontTried = true;
        auto font = Font::Load(IRONPAW_DEFAULT_FONT);
        if (font)
            fonts[0] = std::move(font).Get();
        else
            Log::Error("render: the default font could not be loaded: " + font.GetError().message +
                       "; text is not drawn");
    }
    return fonts[0].get();
}

// ---- UI ------------------------------------------------------------------------------------

void RendererCore::PushUiQuad(const Vector2 corners[4], const Vector2 uvs[4], const Vector2 locals[4],
                              const Color& color, const float fill[4], const float clip[4], TextureId texture,
                              bool atlas) {
    float slot = atlas ? kUiAtlasSlot : kUiWhiteSlot;
    // Only the last batch may grow: joining an earlier one would draw this quad beneath quads
    // submitted before it.
    UiBatch* b = plan.uiBatches.empty() ? nullptr : &plan.uiBatches.back();
    // Sprites A, B, A take slots 0, 1, 0 of one batch. A sprite not yet in the batch takes the
    // next free slot, and a new batch starts only when all slots are taken. Atlas and plain quads
    // use fixed slots and fit into any batch.
    if (!atlas && texture.Valid()) {
        int found = -1;
        if (b)
            for (int i = 0; i < b->textureCount; ++i)
                if (b->textures[i] == texture) found = i;
        if (found < 0) {
            if (!b || b->textureCount == kUiSpriteSlots) {
                plan.uiBatches.push_back({});
                b = &plan.uiBatches.back();
                // Four vertices make a quad, so 12 vertices already stored make this quad number
                // 3. It has to be read before the new vertices are added.
                b->firstQuad = static_cast<uint32_t>(plan.uiVertices.size() / 4);
            }
            found = b->textureCount++;
            b->textures[found] = texture;
        }
        slot = static_cast<float>(found);
    }
    // Reached when the frame's first quad has no sprite. Later sprites can still join this batch.
    if (!b) {
        plan.uiBatches.push_back({});
        b = &plan.uiBatches.back();
        b->firstQuad = static_cast<uint32_t>(plan.uiVertices.size() / 4);
    }
    // Colour, fill, clip and slot are repeated in all four vertices, so quads that differ in them
    // can still share a batch.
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

// Gives the edges as min x, min y, max x, max y. Without clipping the edges lie so far out that
// the same test passes, and no separate flag is needed.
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
    // The comparisons are strict, so a box that merely touches the clip edge counts as outside.
    return x1 > clip[0] && x0 < clip[2] && y1 > clip[1] && y0 < clip[3];
}

}  // namespace

void RendererCore::AddUiQuad(const UiQuad& q) {
    // The negated comparisons also drop NaN sizes and alpha.
    if (!(q.rect.width > 0 && q.rect.height > 0) || !(q.color.a > 0)) return;
    Rect r = q.rect;
    Rect uv = q.uv;
    float amount = Mathf::Clamp01(q.fillAmount);
    // A linear fill trims the quad itself. With amount 0.3, origin 1 keeps x from 0.7 to 1 and
    // other origins keep 0 to 0.3. Texture coordinates are trimmed by the same share, so the
    // picture is cut off and not squeezed.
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
        // A radial fill cannot be made by moving the four corners, so the quad stays whole and its
        // settings travel in the vertices. A full amount needs no cut and keeps the defaults.
        fill[0] = 1;
        fill[1] = amount;
        // Brings any origin into 0 to 3, negative ones too: -1 % 4 is -1 in C++, plus 4 is 3.
        fill[2] = static_cast<float>(((q.fillOrigin % 4) + 4) % 4);
        fill[3] = q.fillClockwise ? 1.0f : 0.0f;
    }
    // Taken from the untrimmed rectangle, so a rotated bar does not shift as its fill changes.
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
    // Tests the upright box around the rotated corners. It may let through a quad that just misses
    // the clip area, but does not drop a visible one.
    if (!Overlaps(minX, minY, maxX, maxY, clip)) return;
    // An id with no texture behind it becomes the empty id, and the quad is drawn in its plain
    // colour.
    TextureId tex = Texture(q.texture) ? q.texture : TextureId{};
    PushUiQuad(corners, uvs, locals, q.color, fill, clip, tex, false);
}

// Whatever changes a layout has to be part of the key, or Get would return a layout made for other
// settings. Colour is left out on purpose of that rule: it does not affect where glyphs go.
size_t TextLayoutKeyHash::operator()(const TextLayoutKey& k) const {
    size_t h = std::hash<std::string>{}(k.text);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(k.font);
    for (float f : {k.size, k.width, k.height})
        mix(std::hash<float>{}(f));
    mix(static_cast<size_t>(k.alignH) * 8 + static_cast<size_t>(k.alignV) * 2 + (k.wrap ? 1 : 0));
    return h;
}

const TextLayout& TextLayoutCache::Get(const Font& font, TextLayoutKey key) {
    if (auto it = now_.find(key); it != now_.end()) return it->second;
    // A text last used in the previous frame moves over as a whole map node, without being laid
    // out or copied again. Only text found in neither map is laid out.
    if (auto node = before_.extract(key)) return now_.insert(std::move(node)).position->second;
    TextLayout layout =
        font.Layout(key.text, key.size, {key.width, key.height, key.alignH, key.alignV, key.wrap});
    return now_.emplace(std::move(key), std::move(layout)).first->second;
}

// The layouts used in the frame just ended become the previous ones, and those it did not ask for
// are dropped. A layout thus survives only while its text is drawn every frame, and references
// from Get should not be kept beyond the frame.
void TextLayoutCache::NextFrame() {
    before_.swap(now_);
    now_.clear();
}

void RendererCore::AddUiText(const UiText& t) {
    if (t.text.empty() || !(t.size > 0) || !(t.color.a > 0)) return;
    const Font* font = FontFor(t.font);
    if (!font) return;
    // Text that fell back to the default font uses key 0, so it shares the layouts and glyphs of
    // text that asked for the default.
    const uint32_t fontKey = t.font.value < fonts.size() && fonts[t.font.value] ? t.font.value : 0;
    const TextLayout& layout = textLayouts.Get(
        *font, {fontKey, t.text, t.size, t.rect.width, t.rect.height, t.alignH, t.alignV, t.wrap});
    // Glyphs are rasterised at whole pixel sizes; other sizes scale the nearest one.
    const int bakeSize = std::clamp(static_cast<int>(std::lround(t.size)), 1, 160);
    // Size 18.4 uses glyphs of 18 pixels scaled by about 1.022; size 200 uses the largest, 160,
    // scaled by 1.25.
    const float k = t.size / static_cast<float>(bakeSize);
    const bool exact = std::fabs(k - 1) < 1e-4f;
    float clip[4];
    ClipArray(t.clip, t.clipRect, clip);
    const float fill[4] = {0, 1, 0, 1};
    // UI y grows upwards while the layout measures baselines down from the top edge, so baselines
    // are subtracted from here.
    const float top = t.rect.y + t.rect.height;
    const Vector2 locals[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const PlacedGlyph& g : layout.glyphs) {
        const render_detail::GlyphAtlas::Glyph& a = atlas.Get(*font, fontKey, g.glyph, bakeSize);
        // A glyph without pixels needs no quad; the advance is already in the layout's positions.
        if (a.w == 0) continue;
        float penX = t.rect.x + g.x, penY = top - g.baseline;
        // Unscaled glyphs are moved to whole pixels, so that their pixels meet the screen's and
        // stay sharp. Scaled ones gain nothing from that and keep their exact place.
        if (exact) {
            penX = std::round(penX);
            penY = std::round(penY);
        }
        float x0 = penX + a.left * k, x1 = penX + (a.left + a.w) * k;
        // a.top counts downwards from the baseline. A glyph with top -12 and height 15 reaches
        // from 12 above the baseline to 3 below it when k is 1.
        float y1 = penY - a.top * k, y0 = penY - (a.top + a.h) * k;
        if (!Overlaps(x0, y0, x1, y1, clip)) continue;
        const Vector2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        const float u0 = static_cast<float>(a.x), u1 = static_cast<float>(a.x + a.w);
        const float v0 = static_cast<float>(a.y), v1 = static_cast<float>(a.y + a.h);
        // The v values are swapped because atlas rows run downwards and the corners start at the
        // bottom. They are in atlas pixels, not 0 to 1.
        const Vector2 uvs[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
        PushUiQuad(corners, uvs, locals, t.color, fill, clip, {}, true);
    }
}

}  // namespace render_detail

// ---- Renderer --------------------------------------------------------------------------------

Renderer::Renderer() : core_(std::make_unique<RendererCore>()) {}
// Defined here because unique_ptr needs the complete RendererCore to destroy it.
Renderer::~Renderer() = default;

MeshId Renderer::Primitive(PrimitiveShape shape, float capsuleHeight, float capsuleRadius) {
    // Only a capsule uses the sizes. Zeroing them for other shapes gives each of those a single
    // key, and so one shared mesh.
    if (shape != PrimitiveShape::Capsule) capsuleHeight = capsuleRadius = 0;
    auto key = std::make_tuple(static_cast<int>(shape), capsuleHeight, capsuleRadius);
    auto it = core_->primitives.find(key);
    if (it != core_->primitives.end()) return it->second;
    MeshId id = CreateMesh(Primitives::Make(shape, capsuleHeight, capsuleRadius));
    core_->primitives.emplace(key, id);
    return id;
}

// Keeps its own copy of the mesh, so the caller's data may go. The empty id returned for a bad
// mesh can be passed on: Submit ignores it.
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
    // The bounding sphere is centred on the box and reaches the farthest vertex. For a cube of
    // side 1 the radius is about 0.866.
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
    TextureId id;
    if (Result<Image> image = LoadImageFile(path)) {
        id = core_->AddTexture(std::move(image).Get(), path);
    } else {
        Log::Error("render: texture '" + path + "' could not be loaded: " + image.GetError().message +
                   "; showing the fallback texture");
        id = core_->fallback;
    }
    // Failures are remembered as well, so a missing file is read and reported once and later calls
    // get the fallback straight away.
    core_->texturesByPath.emplace(path, id);
    return id;
}

namespace {
// Why `rgba` cannot be a width x height texture ("" when it can).
std::string PixelProblem(int width, int height, std::span<const uint8_t> rgba) {
    constexpr int kMaxSide = 8192;
    // The sides are checked before they are multiplied, and the product is taken as size_t. A 2 x
    // 2 texture needs exactly 16 bytes.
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

// Replaces the pixels under the same id, and the size may change. Everything is checked first, so
// a refused update leaves the old picture untouched. The new revision number marks the pixels as
// changed.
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
    // Must come before the entry is wiped, which also clears its path. Forgetting the path makes
    // the next LoadTexture read the file again and not return the dead id.
    if (!e.path.empty()) c.texturesByPath.erase(e.path);
    e = {};
    e.released = true;
    // The slot stays and is not given to a new texture, so an old id cannot show another picture.
    // The id waits in this list until EndFrame has run Execute.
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
    auto font = Font::Load(path);
    FontId id;
    if (font) {
        core_->fonts.push_back(std::move(font).Get());
        // Slot 0 belongs to the default font, so the first font loaded gets id 1. After a failure
        // id keeps its initial value, and that is cached for the path too.
        id = FontId{static_cast<uint32_t>(core_->fonts.size() - 1)};
    } else {
        Log::Error("render: font could not be loaded: " + font.GetError().message +
                   "; using the default font");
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

// Starts from empty lists, so everything must be submitted again each frame. Width and height are
// raised to at least 1, as a window may report 0.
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
    c.blendedParticles.clear();
    c.additiveParticles.clear();
    c.uiQuads = 0;
    c.plan.Clear();
    // Has to run once per frame, before any text is added, because it decides which layouts are
    // kept.
    c.textLayouts.NextFrame();
}

// BeginFrame clears the light, so set it after that call and in each frame that wants one.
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
    // All lines share one point array, and a record holds an index because the array may move as
    // it grows. After a line of 3 points, the next starts at 3.
    r.firstPoint = core_->linePoints.size();
    r.pointCount = points.size();
    r.width = width;
    r.color = color;
    core_->linePoints.insert(core_->linePoints.end(), points.begin(), points.end());
    core_->lines.push_back(r);
}

void Renderer::SubmitParticles(std::span<const Billboard> particles, bool additive) {
    if (!core_->inFrame) return;
    // The two blending modes are kept in separate lists, since they cannot be drawn with the same
    // blend state.
    auto& out = additive ? core_->additiveParticles : core_->blendedParticles;
    for (const Billboard& b : particles) {
        if (!(b.size > 0) || !(b.color.a > 0)) continue;
        out.push_back({{b.position.x, b.position.y, b.position.z, b.size},
                       {b.color.r, b.color.g, b.color.b, b.color.a}});
    }
}

void Renderer::SubmitQuad(const UiQuad& quad) {
    if (core_->inFrame) core_->AddUiQuad(quad);
}

void Renderer::SubmitText(const UiText& text) {
    if (core_->inFrame) core_->AddUiText(text);
}

const RenderStats& Renderer::EndFrame() {
    RendererCore& c = *core_;
    // Without an open frame nothing is drawn and the earlier figures are returned. The reference
    // points into the renderer, so it must not outlive it.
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
// The weak pointer does not keep the renderer's state alive; it lets a holder ask whether that is
// still there.
std::weak_ptr<const void> Renderer::LifeToken() const {
    return core_->life;
}

NullRenderer::NullRenderer() = default;
NullRenderer::~NullRenderer() = default;

}  // namespace ironpaw
