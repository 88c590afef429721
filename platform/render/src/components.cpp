/*
 * Turns active scene components into draw submissions for one renderer. Components enter and leave
 * the render system's lists as they activate and deactivate; the lists hold references and own
 * nothing. Each frame `RenderFrame` prunes dead references, resolves shapes, models and texture
 * paths into renderer ids, submits light, meshes, model parts, lines and particles, then runs the
 * overlays. The ids are cached in the components and stamped with a generation number, so
 * replacing the renderer makes every one of them resolve again before its next draw.
 */
#include "render/components.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "render/model.h"
#include "render/particles.h"
#include "runtime/assets.h"
#include "runtime/log.h"
#include "runtime/reflection.h"
#include "runtime/scene_object.h"

namespace ironpaw {

// ---- MeshRenderer ----------------------------------------------------------------------------

Matrix4x4 MeshRenderer::ShapeToWorld() const {
    // Sizes live in this matrix, not in the mesh, so changing them needs no new mesh; a capsule's
    // height is the exception. A sphere of radius 0.5 gets scale 1 because its mesh is one unit
    // across.
    Vector3 scale = Vector3::One();
    const float r = std::fabs(radius), h = std::fabs(height);
    switch (mesh) {
        case PrimitiveShape::Box:
            scale = size;
            break;
        case PrimitiveShape::Sphere:
            scale = {2 * r, 2 * r, 2 * r};
            break;
        case PrimitiveShape::Capsule:
            scale = {r, r, r};
            break;  // the mesh has radius 1
        case PrimitiveShape::Cylinder:
            scale = {2 * r, h, 2 * r};
            break;
        case PrimitiveShape::Plane:
            // A plane lies in x and z, so `size.y` plays no part; a quad likewise ignores
            // `size.z`.
            scale = {size.x, 1, size.z};
            break;
        case PrimitiveShape::Quad:
            scale = {size.x, size.y, 1};
            break;
    }
    // The offset and size apply in the object's own space first, so `center` turns and scales with
    // the object.
    return Object().LocalToWorld() * Matrix4x4::TRS(center, Quaternion::Identity(), scale);
}

void MeshRenderer::OnActivate() {
    GetWorld().GetSystem<RenderSystem>().Add(*this);
}
void MeshRenderer::OnDeactivate() {
    // `FindSystem` can give null, and then there is no list left to leave.
    if (auto* s = GetWorld().FindSystem<RenderSystem>()) s->Remove(*this);
}

// ---- LineRenderer ----------------------------------------------------------------------------

void LineRenderer::SetPositionCount(int count) {
    // Growing appends default points and shrinking drops the tail; a negative count empties the
    // line.
    positions.resize(static_cast<size_t>(std::max(count, 0)));
}

// Never grows the line: an index past the end is logged and ignored, so call `SetPositionCount`
// first.
void LineRenderer::SetPosition(int index, const Vector3& position) {
    if (index < 0 || index >= PositionCount()) {
        Log::Error("LineRenderer.SetPosition: index " + std::to_string(index) + " is outside 0.." +
                   std::to_string(PositionCount() - 1));
        return;
    }
    positions[static_cast<size_t>(index)] = position;
}

// A bad index logs an error and gives a default vector, which a caller cannot tell from a stored
// point of that value.
Vector3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= PositionCount()) {
        Log::Error("LineRenderer.GetPosition: index " + std::to_string(index) + " is outside 0.." +
                   std::to_string(PositionCount() - 1));
        return {};
    }
    return positions[static_cast<size_t>(index)];
}

void LineRenderer::OnActivate() {
    GetWorld().GetSystem<RenderSystem>().Add(*this);
}
void LineRenderer::OnDeactivate() {
    if (auto* s = GetWorld().FindSystem<RenderSystem>()) s->Remove(*this);
}

// ---- DirectionalLight ------------------------------------------------------------------------

Vector3 DirectionalLight::Direction() const {
    // The light travels along the object's forward axis, so rotating the object aims it.
    return Object().Forward().Normalized();
}

void DirectionalLight::OnActivate() {
    GetWorld().GetSystem<RenderSystem>().Add(*this);
}
void DirectionalLight::OnDeactivate() {
    if (auto* s = GetWorld().FindSystem<RenderSystem>()) s->Remove(*this);
}

// ---- RenderSystem ----------------------------------------------------------------------------

template <class T>
void RenderSystem::AddTo(std::vector<Ref<T>>& list, T& item) {
    // The flag sits in the component, so a second add is a no-op without searching the list, and
    // nothing is drawn twice.
    if (item.registered_) return;
    item.registered_ = true;
    list.emplace_back(&item);
}

template <class T>
void RenderSystem::RemoveFrom(std::vector<Ref<T>>& list, T& item) {
    if (!item.registered_) return;
    item.registered_ = false;
    auto it = std::find_if(list.begin(), list.end(), [&](const Ref<T>& r) { return r.Get() == &item; });
    if (it != list.end()) list.erase(it);  // keeps the rest in activation order
}

namespace {

// A capsule mesh is made per height-to-radius ratio and scaled by the radius, so capsules of one
// proportion share a mesh (and a batch) whatever their size.
float CapsuleRatio(float height, float radius) {
    // A height of 1.8 with radius 0.3 gives 6: a mesh 6 high with radius 1, which `ShapeToWorld`
    // scales by 0.3 back to 1.8. Below 2 the two round ends would overlap, so 2, a plain sphere,
    // is the minimum. Rounding to hundredths lets nearly equal proportions share a mesh.
    return std::round(std::max(height / radius, 2.0f) * 100) / 100;
}

}  // namespace

// Starts with a `NullRenderer` so that `renderer_` is never null; `SetRenderer` keeps it that way
// when handed null.
RenderSystem::RenderSystem(World& world) : world_(world), renderer_(std::make_unique<NullRenderer>()) {}
RenderSystem::~RenderSystem() = default;

void RenderSystem::SetRenderer(std::unique_ptr<Renderer> renderer) {
    // Read before the old renderer is destroyed by the assignment below, so the settings carry
    // over to the new one.
    const int quality = renderer_->Quality();
    const bool shadows = renderer_->Shadows();
    renderer_ = renderer ? std::move(renderer) : std::make_unique<NullRenderer>();
    renderer_->SetQuality(quality);
    renderer_->SetShadows(shadows);
    // Cached ids mean nothing to the new renderer. Clearing the maps makes model data upload
    // again, and the new generation invalidates the ids held in components.
    modelMeshes_.clear();
    modelImages_.clear();
    ++generation_;
}

// The camera stays in force for later frames until the next call; before the first call no scene
// is drawn.
void RenderSystem::SetCamera(const Matrix4x4& view, const Matrix4x4& projection) {
    frame_.view = view;
    frame_.projection = projection;
    hasCamera_ = true;
}

void RenderSystem::SetScreenSize(int width, int height) {
    // At least one pixel, since `FrameParams` requires sizes above 0, as with a window that
    // reports 0.
    frame_.screenWidth = std::max(width, 1);
    frame_.screenHeight = std::max(height, 1);
}

void RenderSystem::SetQuality(int level) {
    renderer_->SetQuality(level);
}
void RenderSystem::SetShadows(bool enabled) {
    renderer_->SetShadows(enabled);
}

// The returned token owns the function and the list only watches it, so dropping the token removes
// the overlay, and ignoring the return value removes it at once. Lower orders draw first, and
// equal orders keep the order they were added: 5, 0, 5 runs as 0, first 5, second 5.
OverlayToken RenderSystem::AddOverlay(std::function<void(Renderer&)> draw, int order) {
    auto fn = std::make_shared<std::function<void(Renderer&)>>(std::move(draw));
    overlays_.push_back({fn, order, overlaySequence_++});
    std::stable_sort(overlays_.begin(), overlays_.end(),
                     [](const Overlay& a, const Overlay& b) { return a.order < b.order; });
    return fn;
}

void RenderSystem::Add(MeshRenderer& r) {
    AddTo(meshes_, r);
}
void RenderSystem::Remove(MeshRenderer& r) {
    RemoveFrom(meshes_, r);
}
void RenderSystem::Add(LineRenderer& r) {
    AddTo(lines_, r);
}
void RenderSystem::Remove(LineRenderer& r) {
    RemoveFrom(lines_, r);
}
void RenderSystem::Add(DirectionalLight& l) {
    AddTo(lights_, l);
}
void RenderSystem::Remove(DirectionalLight& l) {
    RemoveFrom(lights_, l);
}

void RenderSystem::Add(ModelMeshRenderer& r) {
    AddTo(modelParts_, r);
}
void RenderSystem::Remove(ModelMeshRenderer& r) {
    RemoveFrom(modelParts_, r);
}

void RenderSystem::Add(ParticleSystem& p) {
    AddTo(particleSystems_, p);
}
void RenderSystem::Remove(ParticleSystem& p) {
    RemoveFrom(particleSystems_, p);
}

// Finds the mesh and texture ids of one model part, uploading each mesh and image once per
// renderer however many parts share it.
void RenderSystem::Resolve(ModelMeshRenderer& r) {
    if (r.generation_ == generation_ && r.resolvedModel_ == r.model.get() && r.resolvedPart_ == r.part)
        return;
    // The key is stored before the lookup, so a failed one is remembered too: the ids stay 0,
    // nothing is drawn, and it is not tried again until the model, part or renderer changes.
    r.generation_ = generation_;
    r.resolvedModel_ = r.model.get();
    r.resolvedPart_ = r.part;
    r.meshId_ = r.textureId_ = 0;
    const ModelData* data = r.model ? r.model->Data(world_.Assets()) : nullptr;
    if (!data || r.part < 0 || static_cast<size_t>(r.part) >= data->parts.size()) return;
    const ModelData::Part& part = data->parts[static_cast<size_t>(r.part)];
    ModelMesh& mesh = modelMeshes_[part.mesh.get()];
    // The entry keeps the mesh data alive, so its address, the map's key, cannot be reused by
    // another mesh.
    if (!mesh.data) {
        mesh.data = part.mesh;
        mesh.id = renderer_->CreateMesh(*part.mesh).value;
    }
    r.meshId_ = mesh.id;
    // A part without a valid image index keeps texture 0 and shows plain colour.
    if (part.image >= 0 && static_cast<size_t>(part.image) < data->images.size()) {
        const auto& image = data->images[static_cast<size_t>(part.image)];
        ModelMesh& tex = modelImages_[image.get()];
        if (!tex.data) {
            tex.data = image;
            tex.id = renderer_->CreateTexture(image->width, image->height, image->rgba).value;
        }
        r.textureId_ = tex.id;
    }
}

// Compares the fields with those last resolved, so edits take effect at the next frame without any
// notification.
void RenderSystem::Resolve(MeshRenderer& r) {
    const bool fresh = r.generation_ != generation_;
    // Keeps the ratio's division away from zero; a radius of 0 still scales the capsule to nothing
    // in `ShapeToWorld`.
    const float radius = r.radius > 0 ? r.radius : 0.5f;
    const float ratio = r.mesh == PrimitiveShape::Capsule ? CapsuleRatio(r.height, radius) : 0.0f;
    if (fresh || r.cachedShape_ != r.mesh || r.cachedHeight_ != ratio) {
        r.meshId_ = r.mesh == PrimitiveShape::Capsule ? renderer_->Primitive(r.mesh, ratio, 1.0f)
                                                      : renderer_->Primitive(r.mesh);
        r.cachedShape_ = r.mesh;
        r.cachedHeight_ = ratio;
    }
    if (fresh || r.cachedTexture_ != r.texture) {
        // A failed load gives the fallback texture, whose id is cached like any other, so the file
        // is not tried again until the path or renderer changes.
        r.textureId_ =
            r.texture.empty() ? TextureId{} : renderer_->LoadTexture(world_.Assets().FullPath(r.texture));
        r.cachedTexture_ = r.texture;
    }
    r.generation_ = generation_;
}

// Records and draws one whole frame. Without a camera, or with `drawScene_` off, the scene is
// skipped but the overlays still run, so UI can show on its own.
void RenderSystem::RenderFrame() {
    Renderer& out = *renderer_;
    FrameParams f = frame_;
    if (!hasCamera_) f.view = f.projection = Matrix4x4::Identity();
    out.BeginFrame(f);

    // Must come before the loops below, which dereference every reference unchecked.
    std::erase_if(meshes_, [](const Ref<MeshRenderer>& r) { return !r; });
    std::erase_if(lines_, [](const Ref<LineRenderer>& r) { return !r; });
    std::erase_if(lights_, [](const Ref<DirectionalLight>& r) { return !r; });
    std::erase_if(modelParts_, [](const Ref<ModelMeshRenderer>& r) { return !r; });
    std::erase_if(particleSystems_, [](const Ref<ParticleSystem>& r) { return !r; });

    if (hasCamera_ && drawScene_) {
        // Inactive lights are passed over, so with the first one disabled the second lights the
        // scene. If none is active, `SetLight` is not called and only ambient light remains.
        for (const Ref<DirectionalLight>& ref : lights_) {
            DirectionalLight& l = *ref;
            if (!l.IsActiveAndEnabled()) continue;
            out.SetLight({l.Direction(), l.color, std::max(l.intensity, 0.0f), l.shadows,
                          Mathf::Clamp01(l.shadowStrength)});
            break;  // one sun: the first active light
        }
        for (const Ref<MeshRenderer>& ref : meshes_) {
            MeshRenderer& m = *ref;
            if (!m.IsActiveAndEnabled()) continue;
            Resolve(m);
            out.Submit(m.meshId_, m.ShapeToWorld(), {m.color, m.textureId_, m.unlit, m.castShadows});
        }
        for (const Ref<ModelMeshRenderer>& ref : modelParts_) {
            ModelMeshRenderer& m = *ref;
            if (!m.IsActiveAndEnabled()) continue;
            Resolve(m);
            out.Submit(MeshId{m.meshId_}, m.Object().LocalToWorld(),
                       {m.color, TextureId{m.textureId_}, m.unlit, m.castShadows});
        }
        for (const Ref<LineRenderer>& ref : lines_) {
            LineRenderer& l = *ref;
            if (!l.IsActiveAndEnabled() || l.positions.size() < 2) continue;
            if (l.useWorldSpace) {
                out.SubmitLine(l.positions, l.width, l.color);
            } else {
                // `SubmitLine` takes world-space points, so local ones are transformed here; the
                // width is passed on unscaled.
                const Matrix4x4& m = l.Object().LocalToWorld();
                // One buffer serves every local line, which relies on `SubmitLine` being done with
                // the span when it returns.
                scratch_.clear();
                for (const Vector3& p : l.positions)
                    scratch_.push_back(m.MultiplyPoint(p));
                out.SubmitLine(scratch_, l.width, l.color);
            }
        }
        for (const Ref<ParticleSystem>& ref : particleSystems_) {
            ParticleSystem& ps = *ref;
            if (!ps.IsActiveAndEnabled() || ps.ParticleCount() == 0) continue;
            ps.Collect(billboards_);
            out.SubmitParticles(billboards_, ps.additive);
        }
    }

    std::erase_if(overlays_, [](const Overlay& o) { return o.draw.expired(); });
    // Indexed, with the size read afresh each turn, because an overlay may call `AddOverlay` and
    // reallocate the list.
    for (size_t i = 0; i < overlays_.size(); ++i) {
        // The lock keeps the function alive while it runs, even if it drops its own token.
        auto draw = overlays_[i].draw.lock();
        if (!draw || !*draw) continue;
        try {
            (*draw)(out);
        } catch (const std::exception& e) {
            // A throwing overlay must not escape: the remaining overlays still run and `EndFrame`
            // is still reached. Otherwise the frame would stay open and the next `BeginFrame`
            // would drop it.
            Log::Error(std::string("render: an overlay failed: ") + e.what());
        } catch (...) {
            Log::Error("render: an overlay failed");
        }
    }
    out.EndFrame();
}

// ---- Registration ----------------------------------------------------------------------------

IRONPAW_REFLECT_ENUM(PrimitiveShape, "ironpaw.PrimitiveShape",
                     {{"Box", PrimitiveShape::Box},
                      {"Sphere", PrimitiveShape::Sphere},
                      {"Capsule", PrimitiveShape::Capsule},
                      {"Cylinder", PrimitiveShape::Cylinder},
                      {"Plane", PrimitiveShape::Plane},
                      {"Quad", PrimitiveShape::Quad}});

// Only settings are registered; the resolved ids and cache keys are left out, as they hold for one
// renderer only.
IRONPAW_REFLECT(MeshRenderer, "ironpaw.MeshRenderer")
    .Field("mesh", &MeshRenderer::mesh)
    .Field("size", &MeshRenderer::size)
    .Field("radius", &MeshRenderer::radius)
    .Field("height", &MeshRenderer::height)
    .Field("center", &MeshRenderer::center)
    .Field("color", &MeshRenderer::color)
    .Field("texture", &MeshRenderer::texture)
    .Field("castShadows", &MeshRenderer::castShadows)
    .Field("unlit", &MeshRenderer::unlit);

IRONPAW_REFLECT(LineRenderer, "ironpaw.LineRenderer")
    .Field("positions", &LineRenderer::positions)
    .Field("width", &LineRenderer::width)
    .Field("color", &LineRenderer::color)
    .Field("useWorldSpace", &LineRenderer::useWorldSpace)
    .Op("SetPositionCount", &LineRenderer::SetPositionCount);

// Direction is not a field here because it comes from the object's rotation.
IRONPAW_REFLECT(DirectionalLight, "ironpaw.DirectionalLight")
    .Field("color", &DirectionalLight::color)
    .Field("intensity", &DirectionalLight::intensity)
    .Field("shadows", &DirectionalLight::shadows)
    .Field("shadowStrength", &DirectionalLight::shadowStrength);

}  // namespace ironpaw
