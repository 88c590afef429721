// ModelAsset (a model file as a record), the template made from it, and the components that show
// a model in a scene.

#include <filesystem>

#include "render/components.h"
#include "render/model.h"
#include "runtime/assets.h"
#include "runtime/log.h"
#include "runtime/reflection.h"
#include "runtime/scene_object.h"
#include "runtime/world.h"

namespace ironpaw {

// The import is tried once per record: tried_ is set before any work, so a missing name or a
// failed import is logged once and later calls return null straight away. The record owns the
// data, so the pointer must not outlive it.
const ModelData* ModelAsset::Data(const AssetDatabase& assets) {
    if (tried_) return data_.get();
    tried_ = true;
    if (file.empty()) {
        Log::Error("ModelAsset '" + AssetPath() + "': no model file is named");
        return nullptr;
    }
    Result<ModelData> model = ImportModel(assets.FullPath(file), assets.Root());
    if (!model) {
        Log::Error(model.GetError().message);
        return nullptr;
    }
    data_ = std::make_unique<ModelData>(std::move(model).Get());
    return data_.get();
}

namespace {

// The templates made from models, per world. The world holds them rather than the record, because
// the template's renderers hold the record.
class ModelTemplates final : public WorldSystem {
public:
    explicit ModelTemplates(World&) {}
    // Keyed by the record's address. The stored template keeps the record alive through its
    // renderers, so the address is not reused while the entry stands.
    std::unordered_map<const ModelAsset*, std::shared_ptr<Template>> byModel;
};

// Turns one node and, by recursion, its children into scene objects under `parent`. Each part gets
// its own renderer, which names the record and a part index rather than the mesh, and starts with
// the part's colour.
void BuildNode(World& world, const ModelData& data, int index, const std::shared_ptr<ModelAsset>& asset,
               SceneObject& parent) {
    const ModelData::Node& node = data.nodes[static_cast<size_t>(index)];
    std::unique_ptr<SceneObject> object = world.CreateDetached(node.name);
    object->SetLocalPosition(node.position);
    object->SetLocalRotation(node.rotation);
    object->SetLocalScale(node.scale);
    for (int p : node.parts) {
        auto& r = object->AddComponent<ModelMeshRenderer>();
        r.model = asset;
        r.part = p;
        r.color = data.parts[static_cast<size_t>(p)].color;
    }
    // Adoption hands ownership to the parent; the returned reference then serves as the parent of
    // this node's children.
    SceneObject& added = parent.AdoptChild(std::move(object));
    for (int c : node.children)
        BuildNode(world, data, c, asset, added);
}

}  // namespace

// `self` must point to this very record: the cache is keyed by `this`, while the renderers keep
// `self`. A failed import yields null and caches no template, yet Data() does not import again.
std::shared_ptr<Template> ModelAsset::GetTemplate(World& world, const std::shared_ptr<ModelAsset>& self) {
    auto& cache = world.GetSystem<ModelTemplates>().byModel;
    if (auto it = cache.find(this); it != cache.end()) return it->second;
    const ModelData* data = Data(world.Assets());
    if (!data) return nullptr;
    const std::string name = std::filesystem::path(file).stem().string();
    std::unique_ptr<SceneObject> root = world.CreateDetached(name);
    for (int r : data->roots)
        BuildNode(world, *data, r, self, *root);
    auto made = std::make_shared<Template>(std::move(root), file);
    cache[this] = made;
    return made;
}

void ModelMeshRenderer::OnActivate() {
    GetWorld().GetSystem<RenderSystem>().Add(*this);
}
void ModelMeshRenderer::OnDeactivate() {
    // The system may be absent at this point, so it is looked up without being required.
    if (auto* s = GetWorld().FindSystem<RenderSystem>()) s->Remove(*this);
}

void ModelInstance::OnCreate() {
    // An instance that is already set is kept, so no second one is made beside it.
    if (instance || !model) return;
    std::shared_ptr<Template> t = model->GetTemplate(GetWorld(), model);
    if (!t) return;
    instance = GetWorld().Instantiate(*t, &Object());
}

IRONPAW_REFLECT(ModelAsset, "ironpaw.ModelAsset").Field("file", &ModelAsset::file);

IRONPAW_REFLECT(ModelMeshRenderer, "ironpaw.ModelMeshRenderer")
    .Field("model", &ModelMeshRenderer::model)
    .Field("part", &ModelMeshRenderer::part)
    .Field("color", &ModelMeshRenderer::color)
    .Field("castShadows", &ModelMeshRenderer::castShadows)
    .Field("unlit", &ModelMeshRenderer::unlit);

IRONPAW_REFLECT(ModelInstance, "ironpaw.ModelInstance")
    .Field("model", &ModelInstance::model)
    .Field("instance", &ModelInstance::instance);

}  // namespace ironpaw
