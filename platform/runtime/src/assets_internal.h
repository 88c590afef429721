#pragma once
// Private machinery of the asset loader: the load context that names every error, and the staged
// build of an object file (scene or template) in two passes.
//
// Object entries take one key beyond the documented ones: `parent: id`, on an object listed at the
// top level of `objects`, puts it under another object of the same file (flat lists read better
// in a diff for big scenes). That is also how an object can end up listed as its own ancestor,
// which is refused as cyclic parenting.

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/assets.h"
#include "runtime/scene_object.h"
#include "runtime/world.h"

namespace ironpaw::assets {

/// "line N: message" from the parser into an error of `file`.
LoadError ParseFailure(const std::string& file, const std::string& parserError);

/// Cache keys: one spelling per file ("a/./b.asset" and "a/b.asset" are the same record).
std::string NormalizePath(const std::string& path);

/// Why a normalised path may not be loaded (absolute, or leaving the asset root), or "" when it
/// stays inside the root.
std::string OutsideRoot(const std::string& normalized);

/// The text of a reference (`{ref: id}` or a bare id), or "" when the node is not one.
std::string ReferenceId(const DataNode& node);

/// Reads `scenes: [...]` of a build list; false with `error` and `line` set when malformed.
bool ReadBuildList(const DataNode& root, std::vector<std::string>& scenes, std::string& error, int& line);

/// Implements the services field codecs need, and formats every error with file, line, object
/// path and field.
class FileContext : public LoadContext {
public:
    FileContext(AssetDatabase& db, const std::vector<std::string>& loading, std::string file,
                std::vector<LoadError>& errors);

    struct IdTarget {
        EngineObject* target = nullptr;
        int line = 0;
        bool failed = false;  // its creation failed and was reported: references stay quiet
        bool isObject = false;
        int entry = -1;  // object index, for objects
    };
    /// Ids of the file's objects and components; records have none.
    std::unordered_map<std::string, IdTarget> ids;
    bool allowReferences = true;

    void SetObjectPath(std::string path) { objectPath_ = std::move(path); }
    /// The type whose fields are being set, named in front of the field ("Door.openAngle").
    void SetOwner(std::string owner) { owner_ = std::move(owner); }
    const std::string& File() const { return file_; }

    /// Reports with an explicit field name and the message as given.
    void ErrorAt(int line, const std::string& field, const std::string& message);

    void Error(const DataNode& at, const std::string& message) override;
    EngineObject* ResolveReference(const DataNode& node) override;
    std::shared_ptr<AssetRecord> LoadRecord(const DataNode& node, const TypeInfo& expected) override;
    std::shared_ptr<Template> LoadTemplate(const DataNode& node) override;
    const TagsAndLayers& Layers() const override { return db_.Layers(); }

    std::vector<LoadError>& Errors() { return errors_; }

private:
    bool CheckPath(const DataNode& node, const char* what, std::string& path);

    AssetDatabase& db_;
    const std::vector<std::string>& loading_;
    std::string file_;
    std::vector<LoadError>& errors_;
    std::string objectPath_;
    std::string owner_;
};

/// Builds the objects of a scene or template file without activating anything: `Plan` checks the
/// layout, collects ids and orders the objects; `Step` creates objects with their components
/// (first pass), then sets their fields (second pass, so every reference can resolve).
class ObjectBuild {
public:
    ObjectBuild(World& world, AssetDatabase& db, const std::vector<std::string>& loading, std::string file,
                DataNode parsed, bool singleRoot);
    // The context points at this build's own error list.
    ObjectBuild(const ObjectBuild&) = delete;
    ObjectBuild& operator=(const ObjectBuild&) = delete;

    /// Call once before `Step`.
    void Plan();
    /// Does up to `budget` objects of work (0: everything); true when both passes are done.
    bool Step(int budget);
    float Progress() const;
    bool Failed() const { return !errors_.empty(); }
    std::vector<LoadError>& Errors() { return errors_; }
    size_t ObjectCount() const { return objects_.size(); }
    /// The line that sets `field` of an object or component this build made (its own line when
    /// the field is not written); 0 for anything else.
    int LineOf(const EngineObject& target, const std::string& field) const;
    /// The finished roots (empty after a failure).
    std::vector<std::unique_ptr<SceneObject>> TakeRoots();
    /// What the file's ids name, nested templates' ids as "instance/inner" (for a template file).
    std::unordered_map<std::string, EngineObject*> TakeIds() const;

private:
    struct ComponentEntry {
        const DataNode* node = nullptr;
        const TypeInfo* type = nullptr;
        Component* component = nullptr;
    };
    struct ObjectEntry {
        const DataNode* node = nullptr;
        int parent = -1;
        const DataNode* parentRef = nullptr;  // `parent: id`
        std::string name;
        std::string path;
        SceneObject* object = nullptr;
        std::vector<ComponentEntry> components;
        // An instance of a nested template (`template: path`).
        const DataNode* templateNode = nullptr;
        bool templateFailed = false;
        std::string templatePath;
        std::unordered_map<std::string, EngineObject*> nested;  // the template's ids, on the copy
        std::string nestedParent;                               // `parent: instance/inner`: the inner id
    };

    void Walk(const DataNode& list, int parent, const std::string& parentPath);
    void AddId(const DataNode& idNode, const std::string& objectPath, EngineObject* target, bool isObject,
               int entry);
    void ResolveParents();
    void Create(int index);
    void SetFields(int index);
    // Nested templates (assets_nested.cpp).
    std::unique_ptr<SceneObject> CreateInstance(ObjectEntry& s, const std::string& idOfEntry);
    SceneObject& NestedParent(ObjectEntry& s);
    void ApplyOverrides(ObjectEntry& s);
    /// The keys an object entry and an object override share (name, active, tag, layer, pose...).
    void ApplyObjectKeys(SceneObject& o, const DataNode& n, bool isOverride);
    /// A component's authored fields (keys other than type, id and, unless `withEnabled`, enabled).
    void SetComponentFields(Component& c, const TypeInfo& type, const DataNode& n, bool withEnabled);

    World& world_;
    std::vector<LoadError> errors_;
    FileContext ctx_;
    DataNode parsed_;
    bool singleRoot_;
    std::vector<ObjectEntry> objects_;
    std::vector<int> order_;  // parents before children
    size_t created_ = 0;
    size_t filled_ = 0;
    std::vector<std::unique_ptr<SceneObject>> roots_;
};

/// A scene file being built in slices, between `BeginSceneBuild` and its last `ContinueSceneBuild`.
class SceneBuildState : public AssetDatabase::SceneBuild {
public:
    SceneBuildState(World& world, AssetDatabase& db, const std::vector<std::string>& loading,
                    std::string path, DataNode parsed)
        : path(path), build(world, db, loading, std::move(path), std::move(parsed), false) {}

    float Progress() const override { return finished ? 1.0f : build.Progress(); }

    std::string path;
    ObjectBuild build;
    bool planned = false;
    bool finished = false;
    // Cache entries this build added: a failed build takes them out again, so that nothing of it
    // stays behind, not even the templates it loaded.
    std::vector<std::string> addedRecords;
    std::vector<std::string> addedTemplates;
};

/// Plans a scene build ahead of its first `ContinueSceneBuild` (the plan only reads the build's own
/// parsed tree, so a parse worker can do it).
void PlanSceneBuild(AssetDatabase::SceneBuild& build);

}  // namespace ironpaw::assets
