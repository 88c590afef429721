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
/// An object entry may be a copy of a template (`template:`), nested to any depth:
/// ```
///   - id: hero
///     template: bodies/humanoid.template   # the copy's root is this object
///     name: Hero                # optional: the template root's name otherwise
///     position: [0, 0, 5]       # object keys set the copy's root
///     overrides:                # by ids inside the template ("skeleton/head" reaches into a
///       health: {maxHealth: 50} #   template the template nests): a component's fields and
///       head: {active: false}   #   enabled; an object's name, active, tag, layer, hideFlags,
///                               #   position, rotation, scale
///     components: [...]         # added to the copy's root
///     children: [...]           # added under the copy's root
///   - name: Sword
///     parent: hero/rightHand    # an object inside the copy
/// ```
/// The outer file refers to what the template's ids name as `{ref: hero/head}`; references
/// inside the template point to the copy's own objects. Overrides are applied after the
/// template's values and the outermost file wins. Ids cannot contain '/'. A template that nests
/// itself, directly or through others, is an error naming the chain of files.
///
/// `tag` names a tag and `layer` a layer (or an index 0 to 31) of the project's table in the build
/// list (tags_and_layers.h); a name missing from the table is an error. Typed template
/// references (`TemplateOf<T>`, template_of.h) are written as template paths and checked to
/// carry a `T` on their root.
///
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
#include "runtime/tags_and_layers.h"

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
    /// The object or component of the tree authored with `id` (ids of a nested template as
    /// "instance/inner"), or nullptr.
    EngineObject* FindById(const std::string& id) const;
    const std::unordered_map<std::string, EngineObject*>& Ids() const { return ids_; }
    void SetIds(std::unordered_map<std::string, EngineObject*> ids) { ids_ = std::move(ids); }

private:
    std::unique_ptr<SceneObject> root_;  // never active: template storage
    std::string path_;
    std::unordered_map<std::string, EngineObject*> ids_;  // into root_'s tree
};

/// An authored object tree ready to enter a scene: parsed and created, fields set, not yet active.
struct StagedObjects {
    std::vector<std::unique_ptr<SceneObject>> roots;
};

/// Where a validator reports what it found, named by file and line.
class ValidationReport {
public:
    virtual ~ValidationReport() = default;
    /// The file being checked, relative to the asset root.
    virtual const std::string& File() const = 0;
    /// Reports a problem with the authored `field` of `target` (an object or component of the file,
    /// or the record) at the line that sets it; at the owner's line when the field is not written.
    virtual void Error(const EngineObject& target, const std::string& field, const std::string& message) = 0;
};

/// A check that only a higher layer can make: a cross-reference its types imply (a level index
/// within its campaign, the type of a template's root) or a count another store must hold. The
/// layer that knows it registers it with `AssetDatabase::AddValidator`; `ValidateAll` runs every one
/// on every file that loaded.
class AssetValidator {
public:
    virtual ~AssetValidator() = default;
    /// A record file that loaded.
    virtual void CheckRecord(const AssetRecord& record, ValidationReport& report) {
        (void)record;
        (void)report;
    }
    /// A scene or template file whose objects were built (staged, never active).
    virtual void CheckObjects(const std::vector<std::unique_ptr<SceneObject>>& roots,
                              ValidationReport& report) {
        (void)roots;
        (void)report;
    }
};

class AssetDatabase {
public:
    explicit AssetDatabase(World& world);
    ~AssetDatabase();

    /// Folder that relative asset paths start from (default: "assets"). Reads the layers and tags
    /// of the folder's build list (tags_and_layers.h), logging what is wrong with them.
    void SetRoot(std::string root);
    /// The named layers and tags authored files are checked against.
    const TagsAndLayers& Layers() const { return layers_; }
    const std::string& Root() const { return root_; }
    std::string FullPath(const std::string& relative) const;
    /// Folder for parsed copies of authored files (see data_node.h); "" (the default) keeps none.
    /// The game points it at the user's cache folder; the YAML files stay the source.
    void SetCacheFolder(std::string folder) { cacheFolder_ = std::move(folder); }
    const std::string& CacheFolder() const { return cacheFolder_; }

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

    /// Checks every asset file under `dir` (default: the root), with every added validator;
    /// returns every problem found. A folder that cannot be listed is named relative to the root
    /// ("." for the root itself).
    std::vector<LoadError> ValidateAll(const std::string& dir = "");
    /// Adds a check to `ValidateAll`.
    void AddValidator(std::shared_ptr<AssetValidator> validator) {
        validators_.push_back(std::move(validator));
    }

private:
    /// What loading a record and a template share: the cycle check between files, parsing, the
    /// stack of files being loaded and, when the outermost load fails, dropping all it cached.
    /// `build` makes the asset from the parsed file and caches it; false after errors.
    /// Runs the validators on an object file that loaded.
    void CheckObjectFile(const std::string& path, std::vector<LoadError>& errors);
    bool LoadGuarded(const std::string& path, std::vector<LoadError>* errorsOut,
                     const std::function<bool(DataNode&, std::vector<LoadError>&)>& build);

    void ReadTagsAndLayers();

    World& world_;
    std::string root_ = "assets";
    TagsAndLayers layers_;
    std::string cacheFolder_;
    std::unordered_map<std::string, std::shared_ptr<AssetRecord>> records_;
    std::unordered_map<std::string, std::shared_ptr<Template>> templates_;
    std::vector<std::string> loading_;  // paths being loaded, to catch cycles between files
    std::vector<std::shared_ptr<AssetValidator>> validators_;
};

}  // namespace ironpaw
