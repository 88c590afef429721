#pragma once
// What both renderers share: resource tables, the glyph atlas, the recorded frame and the plan
// built from it. The GL backend only turns a plan into GL calls, so the null renderer's counts
// are the real ones.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "render/font.h"
#include "render/image.h"
#include "render/mesh.h"
#include "render/renderer.h"

namespace ironpaw::render_detail {

struct MeshEntry {
    MeshData data;
    size_t triangles = 0;
    /// Bounding sphere in the mesh's own space.
    Vector3 center;
    float radius = 0;
};

struct TextureEntry {
    Image image;  // kept for backends that upload later
    int width = 0, height = 0;
    std::string path;
    /// Increases with every change of the pixels; a backend re-uploads when its copy is older.
    uint64_t revision = 1;
    bool released = false;
};

/// Glyphs rasterised on demand into one 8-bit atlas shared by every font and size. Shelf packing
/// keeps every placed glyph where it is when the atlas grows (it only grows downwards), so pixel
/// coordinates stay valid for the whole run.
class GlyphAtlas {
public:
    struct Glyph {
        int x = 0, y = 0, w = 0, h = 0;  // pixels in the atlas (rows from the top)
        int left = 0, top = 0;           // offset of the bitmap from the pen, y downwards
    };
    static constexpr int kWidth = 1024;
    static constexpr int kMaxHeight = 4096;

    GlyphAtlas();
    /// The glyph of `font` (id `fontKey`) at `pixelSize`, rasterised on first use. A glyph that no
    /// longer fits comes back empty (w == 0) and the atlas logs once.
    const Glyph& Get(const Font& font, uint32_t fontKey, int glyph, int pixelSize);
    int Width() const { return kWidth; }
    int Height() const { return height_; }
    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    /// Increases whenever pixels change; backends re-upload when it differs from theirs.
    uint64_t Version() const { return version_; }
    size_t GlyphCount() const { return glyphs_.size(); }

private:
    std::unordered_map<uint64_t, Glyph> glyphs_;
    std::vector<uint8_t> pixels_;
    int height_ = 256;
    int shelfX_ = 1, shelfY_ = 1, shelfHeight_ = 0;
    uint64_t version_ = 1;
    bool warnedFull_ = false;
};

/// One instance of an instanced draw: the world matrix (column-major) and the colour.
struct InstanceData {
    float model[16];
    float color[4];
};

struct MeshBatch {
    MeshId mesh;
    TextureId texture;
    bool unlit = false;
    uint32_t firstInstance = 0;
    uint32_t instanceCount = 0;
};

/// One particle instance: centre and edge length, then colour.
struct ParticleInstance {
    float centerSize[4];
    float color[4];
};

/// A run of particle instances drawn with one blend mode.
struct ParticleBatch {
    bool additive = false;
    uint32_t first = 0;
    uint32_t count = 0;
};

struct LineVertex {
    float position[3];
    float color[4];
};

/// UI vertex: position in pixels, texture coordinate (pixels for glyphs, 0..1 otherwise), colour,
/// position inside the unfilled quad (0..1, for radial fills), fill (radial?, amount, origin,
/// clockwise), clip rectangle (x0, y0, x1, y1) and texture slot.
struct UiVertex {
    float x, y;
    float u, v;
    float r, g, b, a;
    float localX, localY;
    float fill[4];
    float clip[4];
    float slot;
};

/// Texture slots of a UI batch: 0..3 sprite textures, 4 the glyph atlas, 5 none (white).
inline constexpr int kUiSpriteSlots = 4;
inline constexpr float kUiAtlasSlot = 4;
inline constexpr float kUiWhiteSlot = 5;

struct UiBatch {
    TextureId textures[kUiSpriteSlots];
    int textureCount = 0;
    uint32_t firstQuad = 0;
    uint32_t quadCount = 0;
};

struct ShadowSetup {
    bool enabled = false;
    Matrix4x4 lightViewProj;
    int mapSize = 0;
    /// World size of one shadow-map texel (for the normal-offset bias).
    float texelWorld = 0;
};

struct FramePlan {
    FrameParams frame;
    QualityPreset preset;
    Matrix4x4 viewProj;
    Vector3 cameraPosition;
    /// The camera's right and up axes in world space (billboards face the camera with them).
    Vector3 cameraRight{1, 0, 0}, cameraUp{0, 1, 0};
    bool hasLight = false;
    DirectionalLightParams light;
    Vector3 lightDirection{0, -1, 0};  // unit, the way the light travels
    ShadowSetup shadow;
    std::vector<InstanceData> instances;
    std::vector<MeshBatch> shadowBatches, opaqueBatches, transparentBatches;
    std::vector<LineVertex> lineVertices;
    std::vector<ParticleInstance> particles;
    std::vector<ParticleBatch> particleBatches;
    std::vector<UiVertex> uiVertices;
    std::vector<UiBatch> uiBatches;

    void Clear();
};

struct DrawRecord {
    MeshId mesh;
    Matrix4x4 world;
    Material material;
};

struct LineRecord {
    size_t firstPoint = 0, pointCount = 0;
    float width = 0;
    Color color;
};

/// A draw that survived culling: its index in the frame's draws, its batching key and its depth
/// along the camera's forward axis.
struct VisibleDraw {
    uint32_t draw;
    uint64_t key;
    float depth;
};

/// What a text's layout depends on: the font, the text, its size and its box.
struct TextLayoutKey {
    uint32_t font = 0;
    std::string text;
    float size = 0, width = 0, height = 0;
    TextAlignH alignH = TextAlignH::Left;
    TextAlignV alignV = TextAlignV::Top;
    bool wrap = true;
    bool operator==(const TextLayoutKey&) const = default;
};
struct TextLayoutKeyHash {
    size_t operator()(const TextLayoutKey& k) const;
};

/// Text layouts of the frames: a UI shows mostly the same texts frame after frame, and shaping them
/// again each frame cost more than the rest of the UI. A layout lives while some frame asks for it:
/// the ones of the frame before are carried over when asked for again, the others are dropped, so
/// texts that change every frame (a counter) do not pile up.
class TextLayoutCache {
public:
    const TextLayout& Get(const Font& font, TextLayoutKey key);
    /// Called at the start of each frame.
    void NextFrame();

private:
    std::unordered_map<TextLayoutKey, TextLayout, TextLayoutKeyHash> now_, before_;
};

/// Lists the planner refills every frame, kept so that a frame allocates nothing once warm.
struct PlanScratch {
    std::vector<VisibleDraw> opaque, transparent, casters;
    std::vector<Vector3> points, sides;
};

struct RendererCore {
    RendererCore();

    // Resources (index = id - 1).
    std::vector<MeshEntry> meshes;
    std::map<std::tuple<int, float, float>, MeshId> primitives;
    std::vector<TextureEntry> textures;
    std::unordered_map<std::string, TextureId> texturesByPath;
    TextureId fallback;
    /// Released textures whose GPU copies a backend has yet to free (drained by the backend).
    std::vector<TextureId> releasedTextures;
    size_t liveTextures = 0;
    /// Held only here: expires with the renderer.
    std::shared_ptr<const int> life = std::make_shared<const int>(0);
    uint64_t textureUploads = 0;
    std::vector<std::unique_ptr<Font>> fonts;  // [0] the default font, possibly null
    std::unordered_map<std::string, FontId> fontsByPath;
    bool defaultFontTried = false;
    GlyphAtlas atlas;
    TextLayoutCache textLayouts;

    // Settings.
    int quality = 2;
    bool shadows = true;

    // The frame being recorded.
    bool inFrame = false;
    FrameParams frame;
    bool hasLight = false;
    DirectionalLightParams light;
    std::vector<DrawRecord> draws;
    std::vector<Vector3> linePoints;
    std::vector<LineRecord> lines;
    /// Particles as submitted, alpha-blended and additive apart.
    std::vector<ParticleInstance> blendedParticles, additiveParticles;
    int uiQuads = 0;

    FramePlan plan;
    RenderStats stats;
    PlanScratch scratch;

    const MeshEntry* Mesh(MeshId id) const {
        return id.value >= 1 && id.value <= meshes.size() ? &meshes[id.value - 1] : nullptr;
    }
    /// The live texture of an id (nullptr when unknown or released).
    const TextureEntry* Texture(TextureId id) const {
        return id.value >= 1 && id.value <= textures.size() && !textures[id.value - 1].released
                   ? &textures[id.value - 1]
                   : nullptr;
    }
    TextureId AddTexture(Image image, std::string path);
    const Font* FontFor(FontId id);

    void AddUiQuad(const UiQuad& quad);
    void AddUiText(const UiText& text);
    /// Appends one quad of four corners (counter-clockwise from lower-left) to the UI stream.
    void PushUiQuad(const Vector2 corners[4], const Vector2 uvs[4], const Vector2 locals[4],
                    const Color& color, const float fill[4], const float clip[4], TextureId texture,
                    bool atlas);
    /// Turns the recorded frame into `plan` and `stats` (frame_plan.cpp): culling, batching, the
    /// shadow map's fit, line ribbons and particles.
    void BuildPlan();

private:
    void CullDraws(const Vector3& cameraForward);
    /// Runs of one key in `list` become one instanced draw each, appended to `out`; returns the
    /// triangles they draw. `withMaterial` copies texture and shading into the batch (the shadow
    /// pass needs neither).
    int64_t Batch(const std::vector<VisibleDraw>& list, bool withMaterial, std::vector<MeshBatch>& out);
    void FitShadow(const Vector3& cameraForward, RenderStats& s);
    void BuildLineRibbons(bool perspective, const Vector3& cameraForward, RenderStats& s);
    void BatchParticles(RenderStats& s);
};

}  // namespace ironpaw::render_detail
