#pragma once
/// Model files (glTF 2.0, binary `.glb` or text `.gltf`) and the scene objects made from them.
///
/// `ImportModel` reads a file into `ModelData`: a node tree, and for every glTF primitive a mesh
/// with its base colour (factor and texture). Skins, animations, cameras and lights are ignored,
/// and so are vertex colours. Axes become the engine's: the file's right-handed axes (+x to the
/// model's left) are mirrored in x, so a model faces +z with its right at +x either way.
///
/// A `ModelAsset` record names a model file:
/// ```
/// type: ironpaw.ModelAsset
/// file: models/vehicles/car.glb
/// ```
/// `ModelAsset::GetTemplate` makes a template of it (one object per node under a root named after
/// the file, a `ModelMeshRenderer` per primitive) that `World::Instantiate` copies like any other.
/// In a scene, a `ModelInstance` component puts a copy of its model under its object.
///
/// Hostile files: a file over `kMaxModelFileBytes` is refused before it is read; external buffers
/// and images must lie in the model's folder or below it and inside the asset root; every accessor
/// is bounds-checked against its buffer, every index against its vertices, and counts are capped.
/// Every failure is an `Error` whose message starts with the file name.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/image.h"
#include "render/mesh.h"
#include "runtime/asset_record.h"
#include "runtime/component.h"
#include "runtime/math.h"
#include "runtime/result.h"

namespace ironpaw {

class Template;
class World;
class AssetDatabase;

/// Largest model file read, in bytes (64 MiB); external buffers count towards it too.
inline constexpr uint64_t kMaxModelFileBytes = 64ull << 20;
/// Most vertices of one model (all primitives together), and most nodes.
inline constexpr size_t kMaxModelVertices = 4u << 20;
inline constexpr size_t kMaxModelNodes = 10000;

struct ModelData {
    /// One drawable piece: the triangles of one glTF primitive and their material.
    struct Part {
        std::shared_ptr<const MeshData> mesh;
        Color color = Color::White();
        /// Index into `images`, or -1.
        int image = -1;
        std::string material;
    };
    struct Node {
        std::string name;
        Vector3 position;
        Quaternion rotation = Quaternion::Identity();
        Vector3 scale = Vector3::One();
        /// Indices into `parts`.
        std::vector<int> parts;
        std::vector<int> children;
    };
    std::vector<Part> parts;
    std::vector<std::shared_ptr<const Image>> images;
    std::vector<Node> nodes;
    /// The nodes of the file's scene.
    std::vector<int> roots;

    size_t TriangleCount() const;
};

/// Reads a model file. External files it names must lie inside `confineTo` (a folder; empty: the
/// model's own folder). Fails with the reason, naming `path`.
Result<ModelData> ImportModel(const std::string& path, const std::string& confineTo = "");
/// The same from bytes in memory (a `.glb` when they start with "glTF", else `.gltf` text); `name`
/// is used in messages and external files are refused.
Result<ModelData> ImportModelBytes(const std::string& name, const std::vector<uint8_t>& bytes);

/// A model file under the asset root, imported on first use and shared by every user.
class ModelAsset : public AssetRecord {
public:
    /// Path of the `.glb` / `.gltf` file under the asset root.
    std::string file;

    /// The imported model, or nullptr (and one error logged naming the file) when it cannot be read.
    const ModelData* Data(const AssetDatabase& assets);
    /// A template of the model for `World::Instantiate`, made once per world (which keeps it);
    /// nullptr when the file cannot be read. `self` must be this record (the renderers hold it).
    std::shared_ptr<Template> GetTemplate(World& world, const std::shared_ptr<ModelAsset>& self);

private:
    bool tried_ = false;
    std::unique_ptr<ModelData> data_;
};

/// Draws one part of a model at its object's transform.
class ModelMeshRenderer : public Component {
public:
    std::shared_ptr<ModelAsset> model;
    /// Index of the part in the model's data. [Limit: 0..parts-1; others draw nothing]
    int part = 0;
    /// Multiplies the part's texture; set from the material when the template is made.
    Color color = Color::White();
    bool castShadows = true;
    bool unlit = false;

    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class RenderSystem;
    uint64_t generation_ = 0;
    const ModelAsset* resolvedModel_ = nullptr;
    int resolvedPart_ = -1;
    uint32_t meshId_ = 0, textureId_ = 0;
    bool registered_ = false;
};

/// Puts a copy of `model` under its object when first activated (once: a copy of this object
/// keeps the copy of the model it already holds).
class ModelInstance : public Component {
public:
    std::shared_ptr<ModelAsset> model;
    /// The object made from the model (set when it is made).
    Ref<SceneObject> instance;

    void OnCreate() override;
};

}  // namespace ironpaw
