#pragma once
/// Scene-object components that draw, and the world system that hands them to a renderer.
///
/// `MeshRenderer`, `LineRenderer` and `DirectionalLight` enter the `RenderSystem` of their world
/// while they are active and enabled. Every frame, in the render phase, the system begins a frame
/// with the camera it was given, submits the light, the meshes and the lines, lets the overlays
/// (the UI) draw in screen pixels, and ends the frame. Without a camera only the overlays draw.
///
/// The system starts with a `NullRenderer`, so headless runs count draws without a GPU; the
/// application hands it a `GlRenderer` for a window (`SetRenderer`). Authored names:
/// `ironpaw.MeshRenderer`, `ironpaw.LineRenderer`, `ironpaw.DirectionalLight`, and the enum
/// `ironpaw.PrimitiveShape` (Box, Sphere, Capsule, Cylinder, Plane, Quad). Model parts
/// (`ModelMeshRenderer`, model.h) and particle systems (particles.h) draw through the same system.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/renderer.h"
#include "runtime/component.h"
#include "runtime/math.h"
#include "runtime/object.h"
#include "runtime/world.h"

namespace ironpaw {

class RenderSystem;
class ModelMeshRenderer;
class ParticleSystem;

/// Shows a primitive shape at its object's transform.
class MeshRenderer : public Component {
public:
    PrimitiveShape mesh = PrimitiveShape::Box;
    /// Box: edge lengths in metres; Plane: x and z; Quad: x and y. Other shapes ignore it.
    Vector3 size = Vector3::One();
    /// Sphere, Capsule and Cylinder: radius in metres. [Limit: > 0]
    float radius = 0.5f;
    /// Capsule (caps included) and Cylinder: height in metres along the object's y. [Limit: > 0]
    float height = 2.0f;
    /// Offset of the shape from the object's origin, in the object's own axes.
    Vector3 center;
    /// Multiplies the texture; an alpha below 1 is drawn transparent.
    Color color = Color::White();
    /// Image file under the asset root (or an absolute path); empty for colour only. A file that
    /// cannot be read logs an error and shows magenta.
    std::string texture;
    bool castShadows = true;
    /// Ignore lighting: colour and texture as they are.
    bool unlit = false;

    /// The shape's placement in the world: the object's transform, then `center` and the size.
    Matrix4x4 ShapeToWorld() const;

    /// Enters / leaves the world's render system.
    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class RenderSystem;
    class ModelMeshRenderer;
    class ParticleSystem;
    // Resolved against one renderer; `generation` tells which.
    uint64_t generation_ = 0;
    MeshId meshId_;
    PrimitiveShape cachedShape_ = PrimitiveShape::Box;
    float cachedHeight_ = 0;  // capsules: the height-to-radius ratio of the resolved mesh
    TextureId textureId_;
    std::string cachedTexture_;
    bool registered_ = false;
};

/// A polyline drawn as a camera-facing ribbon.
class LineRenderer : public Component {
public:
    /// The points, in world space or (with `useWorldSpace` off) in the object's own space.
    std::vector<Vector3> positions;
    /// Metres. [Limit: > 0]
    float width = 0.1f;
    Color color = Color::White();
    bool useWorldSpace = true;

    int PositionCount() const { return static_cast<int>(positions.size()); }
    /// Grows (new points at the origin) or shrinks the point list. [Limit: >= 0]
    void SetPositionCount(int count);
    /// Sets point `index`; an index outside 0..PositionCount()-1 logs an error and changes nothing.
    void SetPosition(int index, const Vector3& position);
    /// Point `index`, or zero (and an error) outside the list.
    Vector3 GetPosition(int index) const;
    void SetPositions(const std::vector<Vector3>& points) { positions = points; }

    /// Enters / leaves the world's render system.
    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class RenderSystem;
    class ModelMeshRenderer;
    class ParticleSystem;
    bool registered_ = false;
};

/// The sun: parallel light along its object's forward (+z) axis.
class DirectionalLight : public Component {
public:
    Color color = Color::White();
    /// [Limit: >= 0]
    float intensity = 1.0f;
    bool shadows = true;
    /// 0..1: how dark shadowed surfaces get (1: ambient light only).
    float shadowStrength = 0.8f;

    /// Unit direction the light travels, in world space.
    Vector3 Direction() const;

    /// Enters / leaves the world's render system.
    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class RenderSystem;
    class ModelMeshRenderer;
    class ParticleSystem;
    bool registered_ = false;
};

/// Draws an overlay (the UI) in screen pixels after the 3D pass; kept while the token lives.
using OverlayToken = std::shared_ptr<void>;

class RenderSystem final : public WorldSystem {
public:
    explicit RenderSystem(World& world);
    ~RenderSystem() override;

    /// The renderer frames go to (a `NullRenderer` until another is set).
    Renderer& GetRenderer() { return *renderer_; }
    /// Replaces the renderer; the quality level and the shadows switch carry over, meshes and
    /// textures are resolved again. A null argument installs a `NullRenderer`.
    void SetRenderer(std::unique_ptr<Renderer> renderer);

    /// The camera of the coming frames (view and projection as in runtime/math.h).
    void SetCamera(const Matrix4x4& view, const Matrix4x4& projection);
    /// Frames draw no 3D until a camera is set again.
    void ClearCamera() { hasCamera_ = false; }
    bool HasCamera() const { return hasCamera_; }
    /// Screen size in pixels. [Limit: > 0]
    void SetScreenSize(int width, int height);
    int ScreenWidth() const { return frame_.screenWidth; }
    int ScreenHeight() const { return frame_.screenHeight; }
    void SetClearColor(const Color& color) { frame_.clearColor = color; }
    void SetAmbient(const Color& color) { frame_.ambient = color; }
    /// Metres from the camera within which shadows are drawn. [Limit: > 0]
    void SetShadowDistance(float metres) { frame_.shadowDistance = metres; }

    /// Quality level 0..2 and the shadows switch (the settings screen's values).
    void SetQuality(int level);
    int Quality() const { return renderer_->Quality(); }
    void SetShadows(bool enabled);
    bool Shadows() const { return renderer_->Shadows(); }

    /// Adds a drawing step that runs after the 3D submissions of every frame, lower `order` first.
    /// It runs for as long as the returned token is kept.
    [[nodiscard]] OverlayToken AddOverlay(std::function<void(Renderer&)> draw, int order = 0);

    /// Whether frames carry the 3D scene (on by default). A headless run that reports no frame
    /// statistics turns it off: nothing of the scene is then recorded, culled or batched, while the
    /// overlays (the UI) still run and particles, lines and models keep their own state.
    void SetSceneDrawing(bool on) { drawScene_ = on; }
    bool SceneDrawing() const { return drawScene_; }

    /// Stats of the last frame.
    const RenderStats& Stats() const { return renderer_->Stats(); }
    /// Draws one frame now (the render phase calls this).
    void RenderFrame();
    void OnRender() override { RenderFrame(); }
    /// After the other render-phase systems.
    int Order() const override { return 1000; }

    /// Registration; the components call these from their activation hooks. Adding twice or
    /// removing what is not there does nothing.
    void Add(MeshRenderer& r);
    void Remove(MeshRenderer& r);
    void Add(LineRenderer& r);
    void Remove(LineRenderer& r);
    void Add(DirectionalLight& l);
    void Remove(DirectionalLight& l);
    void Add(ModelMeshRenderer& r);
    void Remove(ModelMeshRenderer& r);
    void Add(ParticleSystem& p);
    void Remove(ParticleSystem& p);
    /// Mesh renderers (primitive shapes and model parts) currently registered.
    size_t MeshRendererCount() const { return meshes_.size() + modelParts_.size(); }

private:
    struct Overlay {
        std::weak_ptr<std::function<void(Renderer&)>> draw;
        int order;
        uint64_t sequence;
    };
    void Resolve(MeshRenderer& r);
    void Resolve(ModelMeshRenderer& r);
    template <class T>
    static void AddTo(std::vector<Ref<T>>& list, T& item);
    template <class T>
    static void RemoveFrom(std::vector<Ref<T>>& list, T& item);

    World& world_;
    std::unique_ptr<Renderer> renderer_;
    uint64_t generation_ = 1;
    FrameParams frame_;
    bool hasCamera_ = false;
    bool drawScene_ = true;
    std::vector<Ref<MeshRenderer>> meshes_;
    std::vector<Ref<LineRenderer>> lines_;
    std::vector<Ref<DirectionalLight>> lights_;
    std::vector<Ref<ModelMeshRenderer>> modelParts_;
    std::vector<Ref<ParticleSystem>> particleSystems_;
    std::vector<Billboard> billboards_;
    // Model meshes and images handed to the current renderer, once each; the data is held so that
    // its address stays its own.
    struct ModelMesh {
        std::shared_ptr<const void> data;
        uint32_t id = 0;
    };
    std::unordered_map<const void*, ModelMesh> modelMeshes_, modelImages_;
    std::vector<Overlay> overlays_;
    uint64_t overlaySequence_ = 0;
    std::vector<Vector3> scratch_;
};

}  // namespace ironpaw
