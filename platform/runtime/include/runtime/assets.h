#pragma once
/// Authored content under the asset root: scenes, templates and records, one text (YAML) file each.
///
/// ## File format
/// A record file (`*.asset`):
/// ```
/// type: KRTOOLS.LevelManagement.LevelsData
/// name: Campaign            # optional, defaults to the file name
/// levels: [...]             # the type's fields by name
/// ```
/// A scene (`*.scene`) or template (`*.template`) file:
/// ```
/// objects:                  # a template has exactly one root object
///   - id: door              # unique in the file; used by {ref: door}
///     name: Door
///     active: true          # optional: active, tag, layer, hideFlags, position, rotation (Euler
///     position: [0, 0, 5]   #   degrees), scale
///     components:
///       - type: KRTOOLS.Gameplay.Door
///         id: doorLogic     # optional, for references to this component
///         enabled: true
///         openAngle: 90     # fields by name
///     children: [...]       # objects, as above
///   - id: handle
///     parent: door          # a top-level object may name its parent instead (keeps files flat)
/// ```
/// Paths to other files are relative to the asset root. Loading is strict: an unknown type or
/// field, a value of the wrong type, a dangling reference, an unknown operation or wrong argument
/// in an event list, a duplicate id or cyclic parenting is an error naming file, line, object path
/// and field, and nothing of a failed load enters the running world.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/asset_record.h"
#include "runtime/data_node.h"
#include "runtime/reflection.h"

namespace ironpaw {

class Scene;
class SceneObject;
class World;

struct LoadError {
    std::string file;
    int line = 0;
    std::string objectPath;
    std::string field;
    std::string message;
    /// `FILE:LINE: OBJECT-PATH: message` (the field is part of the message).
    std::string ToString() const;
};

/// An authored tree of scene objects that can be instantiated (`World::Instantiate`).
class Template {
public:
    explicit Template(std::unique_ptr<SceneObject> root, std::string path);
    ~Template();
    const SceneObject& Root() const { return *root_; }
    SceneObject& MutableRoot() { return *root_; }
    const std::string& Path() const { return path_; }

private:
    std::unique_ptr<SceneObject> root_;  // never active: template storage
    std::string path_;
};

/// An authored object tree ready to enter a scene: parsed and created, fields set, not yet active.
struct StagedObjects {
    std::vector<std::unique_ptr<SceneObject>> roots;
};

class AssetDatabase {
public:
    explicit AssetDatabase(World& world);
    ~AssetDatabase();

    /// Folder that relative asset paths start from (default: "assets").
    void SetRoot(std::string root);
    const std::string& Root() const { return root_; }
    std::string FullPath(const std::string& relative) const;

    /// Loads (once, then cached) a record; nullptr with errors on failure.
    std::shared_ptr<AssetRecord> LoadRecord(const std::string& path,
                                            std::vector<LoadError>* errors = nullptr);
    template <class R>
    std::shared_ptr<R> Load(const std::string& path, std::vector<LoadError>* errors = nullptr) {
        return std::dynamic_pointer_cast<R>(LoadRecord(path, errors));
    }
    /// Loads (once, then cached) a template; nullptr with errors on failure.
    std::shared_ptr<Template> LoadTemplate(const std::string& path, std::vector<LoadError>* errors = nullptr);
    /// Templates loaded so far (their trees count as held objects).
    std::vector<const Template*> LoadedTemplates() const;

    /// Builds a scene file's objects from a parsed tree without activating anything. Objects are
    /// created in slices: call until it returns true; `budget` is the number of objects per call
    /// (0: all at once). On failure returns true with `errors` filled and `out` empty.
    class SceneBuild {
    public:
        virtual ~SceneBuild() = default;
        /// 0..1 over both passes (objects and components first, then their fields).
        virtual float Progress() const = 0;
    };
    std::unique_ptr<SceneBuild> BeginSceneBuild(const std::string& path, DataNode parsed);
    bool ContinueSceneBuild(SceneBuild& build, int budget, StagedObjects& out,
                            std::vector<LoadError>& errors);
    /// Whole scene file at once (tests, validation).
    bool LoadSceneObjects(const std::string& path, StagedObjects& out, std::vector<LoadError>& errors);

    /// Checks every asset file under `dir` (default: the root); returns every problem found.
    std::vector<LoadError> ValidateAll(const std::string& dir = "");

    /// A check `ValidateAll` runs on the root objects of every scene and template file that loads, for
    /// rules across objects that a module states beside its types (registered once, at start-up). It
    /// reports with `Log::Warning`, naming the file.
    using ObjectCheck =
        std::function<void(const std::string& file, const std::vector<const SceneObject*>& roots)>;
    static void AddObjectCheck(ObjectCheck check);

private:
    /// What loading a record and a template share: the cycle check between files, parsing, the
    /// stack of files being loaded and, when the outermost load fails, dropping all it cached.
    /// `build` makes the asset from the parsed file and caches it; false after errors.
    bool LoadGuarded(const std::string& path, std::vector<LoadError>* errorsOut,
                     const std::function<bool(DataNode&, std::vector<LoadError>&)>& build);

    World& world_;
    std::string root_ = "assets";
    std::unordered_map<std::string, std::shared_ptr<AssetRecord>> records_;
    std::unordered_map<std::string, std::shared_ptr<Template>> templates_;
    std::vector<std::string> loading_;  // paths being loaded, to catch cycles between files
};

}  // namespace ironpaw
