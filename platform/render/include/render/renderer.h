#pragma once
/// The renderer: one frame of 3D meshes, lines and a directional light with shadows, then 2D UI
/// in screen pixels. It knows nothing of scene objects (the components in components.h feed it).
///
/// ## A frame
/// ```
/// renderer.BeginFrame({view, projection, clearColour, width, height});
/// renderer.SetLight({direction, colour, 1.0f, true});
/// renderer.Submit(renderer.Primitive(PrimitiveShape::Box), world, {Color::Red()});
/// renderer.SubmitLine(points, 0.1f, Color::Yellow());
/// renderer.SubmitQuad({.rect = {10, 10, 200, 40}, .color = {0, 0, 0, 0.5f}});
/// renderer.SubmitText({.text = "Hello", .size = 24, .rect = {10, 10, 200, 40}});
/// const RenderStats& stats = renderer.EndFrame();
/// ```
/// Submissions are recorded and drawn in `EndFrame`: opaque meshes sorted by material and mesh,
/// same-mesh same-material draws instanced into one call; lines; transparent meshes (colour alpha
/// below 1) from far to near; particles, one draw per blend mode; then the UI in submission order,
/// batched while it can be.
///
/// ## Coordinates
/// World matrices and the camera follow runtime/math.h (y up, +z forward, left-handed view space,
/// OpenGL clip space from `Matrix4x4::Perspective`). UI coordinates are screen pixels with the
/// origin at the lower-left corner and y up, the way `Rect` is defined.
///
/// `NullRenderer` records and batches exactly as `GlRenderer` does and reports the same
/// `RenderStats`, without touching a GPU, so headless runs and tests see the same counts.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "render/font.h"
#include "render/image.h"
#include "render/mesh.h"
#include "runtime/math.h"

namespace ironpaw {

namespace render_detail {
struct FramePlan;
struct RendererCore;
}  // namespace render_detail

/// A mesh known to a renderer. 0 is "no mesh".
struct MeshId {
    uint32_t value = 0;
    bool Valid() const { return value != 0; }
    bool operator==(const MeshId&) const = default;
};
/// A texture known to a renderer. 0 is "no texture" (plain colour).
struct TextureId {
    uint32_t value = 0;
    bool Valid() const { return value != 0; }
    bool operator==(const TextureId&) const = default;
};
/// A font known to a renderer. 0 is the default font (DejaVu Sans).
struct FontId {
    uint32_t value = 0;
    bool operator==(const FontId&) const = default;
};

/// How a mesh draw looks.
struct Material {
    /// Multiplies the texture; an alpha below 1 makes the draw transparent (blended, drawn after
    /// the opaque ones, casts no shadow).
    Color color = Color::White();
    /// Optional; sampled with repeat wrapping.
    TextureId texture{};
    /// Colour and texture only, no lighting or shadows received.
    bool unlit = false;
    bool castShadows = true;
};

/// The scene's one directional light.
struct DirectionalLightParams {
    /// Direction the light travels (from the light into the scene); need not be unit length.
    Vector3 direction{0.3f, -1.0f, 0.5f};
    Color color = Color::White();
    /// Multiplies `color`. [Limit: >= 0]
    float intensity = 1.0f;
    /// Casts shadows (when the renderer's shadows switch is on as well).
    bool shadows = true;
    /// 0: shadows do not darken at all, 1: shadowed surfaces get ambient light only. [Limit: 0..1]
    float shadowStrength = 0.8f;
};

/// The camera and target of one frame.
struct FrameParams {
    Matrix4x4 view{};
    Matrix4x4 projection{};
    Color clearColor{0.18f, 0.2f, 0.25f, 1.0f};
    /// Size of the screen in pixels (the UI's coordinate range). [Limit: > 0]
    int screenWidth = 1280;
    int screenHeight = 720;
    /// Light every lit surface gets regardless of the directional light.
    Color ambient{0.35f, 0.37f, 0.42f, 1.0f};
    /// Shadows are cast within this many metres of the camera. [Limit: > 0]
    float shadowDistance = 40.0f;
};

/// How a UI image hides part of itself (`fillAmount` 0..1 shows that share).
enum class FillMethod : int32_t {
    None,
    /// Origin 0: grows from the left edge, 1: from the right edge.
    Horizontal,
    /// Origin 0: grows from the bottom edge, 1: from the top edge.
    Vertical,
    /// A sweep about the centre. Origin 0: starts at the bottom, 1: right, 2: top, 3: left.
    Radial360,
};

/// One particle: a soft round disc facing the camera.
struct Billboard {
    Vector3 position;
    /// Edge length of its square in metres.
    float size = 0.1f;
    Color color = Color::White();
};

/// A coloured or textured rectangle in screen pixels.
struct UiQuad {
    /// Position (lower-left corner) and size in pixels, before rotation.
    Rect rect{};
    Color color = Color::White();
    /// Optional; the quad shows the `uv` part of it (clamped at the edges).
    TextureId texture{};
    Rect uv{0, 0, 1, 1};
    /// Degrees, counter-clockwise, about `pivot` (0..1 within the rect).
    float rotation = 0;
    Vector2 pivot{0.5f, 0.5f};
    FillMethod fill = FillMethod::None;
    float fillAmount = 1.0f;
    int fillOrigin = 0;
    /// Direction of a radial sweep.
    bool fillClockwise = true;
    /// When set, nothing is drawn outside `clipRect` (pixels).
    bool clip = false;
    Rect clipRect{};
};

/// A text in a rectangle of screen pixels.
struct UiText {
    /// UTF-8.
    std::string text;
    FontId font{};
    /// Pixels per em. [Limit: > 0]
    float size = 16;
    Color color = Color::White();
    /// The box the text is aligned in (lower-left corner and size).
    Rect rect{};
    TextAlignH alignH = TextAlignH::Left;
    TextAlignV alignV = TextAlignV::Top;
    /// Wrap at the box's width.
    bool wrap = true;
    bool clip = false;
    Rect clipRect{};
};

/// What the last frame drew. Draw calls count every draw of every pass.
struct RenderStats {
    int drawCalls = 0;
    int shadowDrawCalls = 0;
    int opaqueDrawCalls = 0;
    int lineDrawCalls = 0;
    int transparentDrawCalls = 0;
    int uiDrawCalls = 0;
    /// Triangles drawn by all passes (the shadow pass included).
    int64_t triangles = 0;
    int64_t shadowTriangles = 0;
    /// Mesh draws submitted, and those left after culling against the camera.
    int meshesSubmitted = 0;
    int meshesVisible = 0;
    /// Particle draws (at most one per blend mode) and the particles they drew.
    int particleDrawCalls = 0;
    int particles = 0;
    /// Line segments, and UI quads drawn (every glyph is a quad).
    int lineSegments = 0;
    int uiQuads = 0;
};

/// What a quality level changes.
struct QualityPreset {
    /// 3D is drawn at this share of the screen's resolution, then scaled up. [Limit: 0..1]
    float resolutionScale = 1;
    /// Edge length of the square shadow map in texels.
    int shadowMapSize = 2048;
    /// Multisample anti-aliasing samples for the 3D pass (0: none).
    int msaaSamples = 4;
};
/// Quality levels 0 (fastest) to 2 (best); other numbers are clamped into that range.
QualityPreset QualityPresetFor(int level);

class Renderer {
public:
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Resources. Every call may come at any time, inside or outside a frame.

    /// The unit mesh of a primitive shape (see mesh.h); capsules are made per height and radius.
    /// The same arguments give the same id.
    MeshId Primitive(PrimitiveShape shape, float capsuleHeight = 2.0f, float capsuleRadius = 0.5f);
    /// Adds a mesh. An invalid or empty mesh logs an error and gives an invalid id, which draws
    /// nothing.
    MeshId CreateMesh(const MeshData& mesh);
    /// Triangles of a mesh (0 for an unknown id).
    size_t MeshTriangleCount(MeshId mesh) const;
    /// A texture from an image file, loaded once per path. A missing or damaged file logs an error
    /// naming it and gives the magenta fallback texture.
    TextureId LoadTexture(const std::string& path);
    /// A texture from RGBA8 pixels (rows from the top). A size that does not match `rgba` logs
    /// an error and gives the fallback texture.
    TextureId CreateTexture(int width, int height, std::span<const uint8_t> rgba);
    TextureId FallbackTexture() const;
    /// Replaces the pixels of a texture with RGBA8 `rgba` (rows from the top); the size may change.
    /// The GPU copy is refreshed once, before the next frame that draws it, however many updates
    /// came in between. False, with an error logged and the old pixels kept, for an unknown or
    /// released id, the fallback texture (shared by every failed load), or a size that does not
    /// match `rgba`.
    bool UpdateTexture(TextureId texture, int width, int height, std::span<const uint8_t> rgba);
    /// Frees a texture and its GPU copy (at the next frame). Its id is never given out again: draws
    /// with it show plain colour and its size reads (0, 0). A released file texture loads afresh on
    /// the next `LoadTexture` of its path. Unknown and released ids are ignored; the fallback
    /// texture stays (with a warning).
    void ReleaseTexture(TextureId texture);
    /// Textures alive, the fallback included.
    size_t TextureCount() const;
    /// Pixel uploads accepted so far: created, loaded and updated textures, one each. Both renderers
    /// count alike, so headless tests can tell whether a picture was sent again.
    uint64_t TextureUploads() const;
    /// Size in pixels of a texture ({0, 0} for an unknown id).
    Vector2 TextureSize(TextureId texture) const;
    /// A font from a .ttf file, loaded once per path; a missing or damaged file logs an error and
    /// gives the default font.
    FontId LoadFont(const std::string& path);
    /// The font behind an id (the default one for unknown ids). The default font is loaded on first
    /// use; should even that fail, text measures (0, 0) and draws nothing.
    const Font* GetFont(FontId font = {});
    /// Size of a text, wrapped at `maxWidth` pixels when > 0 (see `Font::Measure`).
    Vector2 MeasureText(std::string_view text, float size, FontId font = {}, float maxWidth = 0);

    // Settings; they take effect at the next frame.

    /// Quality level 0..2 (clamped). Level 2 is the default.
    void SetQuality(int level);
    int Quality() const;
    QualityPreset CurrentPreset() const;
    /// The shadows switch: off, no shadow pass runs at all.
    void SetShadows(bool enabled);
    bool Shadows() const;

    // The frame.

    /// Starts recording a frame. A frame still open is dropped (with a warning).
    void BeginFrame(const FrameParams& frame);
    /// The directional light of this frame; without one, lit surfaces get the ambient light only.
    void SetLight(const DirectionalLightParams& light);
    /// One mesh draw. An invalid mesh id draws nothing.
    void Submit(MeshId mesh, const Matrix4x4& world, const Material& material);
    /// A polyline through world-space points, drawn as a ribbon `width` metres wide that faces the
    /// camera. Fewer than two points, or a width of 0 or less, draw nothing.
    void SubmitLine(std::span<const Vector3> points, float width, const Color& color);
    /// Particles of one effect, drawn over the scene after the transparent meshes without writing
    /// depth; `additive` adds their light (fire, sparks) instead of covering. Every call of one blend
    /// mode joins one instanced draw.
    void SubmitParticles(std::span<const Billboard> particles, bool additive = false);
    void SubmitQuad(const UiQuad& quad);
    void SubmitText(const UiText& text);
    /// Draws the frame and returns what it drew.
    const RenderStats& EndFrame();
    /// Stats of the last finished frame.
    const RenderStats& Stats() const;
    bool InFrame() const;

    /// Expires when this renderer is destroyed: lets holders of a reference to it (UI adapters)
    /// tell whether it is still there before they hand back what they made.
    std::weak_ptr<const void> LifeToken() const;

protected:
    Renderer();
    /// Draws a finished plan. Meshes, textures and the glyph atlas live in `Core()`; a backend
    /// uploads what it has not seen yet (backends that draw nothing return at once).
    virtual void Execute(const render_detail::FramePlan& plan) = 0;
    /// The shared state (resources, the recorded frame) a backend reads.
    render_detail::RendererCore& Core() { return *core_; }

private:
    std::unique_ptr<render_detail::RendererCore> core_;
};

/// A renderer for headless runs: records, culls and batches like the real one and reports the same
/// stats, but owns no GPU resources and draws nothing.
class NullRenderer final : public Renderer {
public:
    NullRenderer();
    ~NullRenderer() override;

protected:
    void Execute(const render_detail::FramePlan&) override {}
};

}  // namespace ironpaw
