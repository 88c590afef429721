/*
 * Loads records, templates and scenes from data files under the asset root, and caches records and
 * templates by normalized path. A record or template that is not cached goes through
 * `LoadGuarded`, which parses the file and hands the tree to a build callback. References to other
 * files come back into the database through `FileContext`, while `loading_` holds the stack of
 * files being built and so reveals cycles. A failed outermost load takes back the cache entries
 * made beneath it. Scenes are built in steps by `ContinueSceneBuild`, which does its own
 * bookkeeping for the same purpose.
 */
#include "runtime/assets.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "assets_internal.h"
#include "runtime/log.h"

namespace ironpaw {

namespace fs = std::filesystem;

std::string LoadError::ToString() const {
    std::string out = file;
    if (line > 0) out += ":" + std::to_string(line);
    out += ": ";
    if (!objectPath.empty()) out += objectPath + ": ";
    return out + message;
}

Template::Template(std::unique_ptr<SceneObject> root, std::string path)
    : root_(std::move(root)), path_(std::move(path)) {}

Template::~Template() = default;

EngineObject* Template::FindById(const std::string& id) const {
    auto it = ids_.find(id);
    return it == ids_.end() ? nullptr : it->second;
}

namespace assets {

LoadError ParseFailure(const std::string& file, const std::string& parserError) {
    LoadError e;
    e.file = file;
    e.message = parserError;
    // The parser says "line N: what"; the line belongs in its own slot.
    if (parserError.rfind("line ", 0) == 0) {
        size_t colon = parserError.find(": ");
        if (colon != std::string::npos) {
            try {
                e.line = std::stoi(parserError.substr(5, colon - 5));
                e.message = parserError.substr(colon + 2);
            } catch (const std::exception&) {
                e.line = 0;
            }
        }
    }
    return e;
}

std::string NormalizePath(const std::string& path) {
    // Makes one cache key of different spellings: `./levels/../bodies/robot.template` becomes
    // `bodies/robot.template`. The work is on the text alone, so symbolic links are not followed.
    // The root itself becomes the empty path.
    std::string out = fs::path(path).lexically_normal().generic_string();
    return out == "." ? std::string() : out;
}

// Returns a phrase that completes the caller's sentence ("cannot load ..."), or "" for an
// acceptable path. The path must be normalized first: `a/../../b` shows that it leaves the root
// only once it has become `../b`.
std::string OutsideRoot(const std::string& normalized) {
    if (normalized.empty()) return "an empty path";
    if (fs::path(normalized).has_root_path())
        return "the absolute path '" + normalized + "' (paths are relative to the asset root)";
    // The slash is part of the test so that a file whose name merely begins with two dots still
    // counts as inside.
    if (normalized == ".." || normalized.rfind("../", 0) == 0)
        return "the path '" + normalized + "', which leaves the asset root";
    return {};
}

// Accepts `door` and `{ref: door}` alike. A map with a second key or another key gives "", which
// `ResolveReference` reports as malformed.
std::string ReferenceId(const DataNode& node) {
    if (node.IsScalar()) return node.scalar;
    if (node.IsMap() && node.entries.size() == 1 && node.entries[0].first == "ref" &&
        node.entries[0].second.IsScalar())
        return node.entries[0].second.scalar;
    return {};
}

bool ReadBuildList(const DataNode& root, std::vector<std::string>& scenes, std::string& error, int& line) {
    // Set before any check, so that an error about the list as a whole, such as missing scenes,
    // still has a line to point at.
    line = root.line;
    if (!root.IsMap()) {
        error = "a build list is a map with 'scenes: [paths]'";
        return false;
    }
    for (auto& [key, value] : root.entries) {
        if (key != "scenes" && key != "layers" && key != "tags") {  // tags_and_layers.h reads those
            line = value.line;
            error = "unknown key '" + key + "' in a build list";
            return false;
        }
    }
    const DataNode* list = root.Find("scenes");
    if (!list || !list->IsSequence()) {
        error = "a build list needs 'scenes: [paths]'";
        return false;
    }
    // From here on a bad entry returns false with the entries before it already stored, so
    // `scenes` is complete only when the result is true.
    scenes.clear();
    for (const DataNode& item : list->items) {
        if (!item.IsScalar() || item.scalar.empty()) {
            line = item.line;
            error = "a scene of the build list is a path";
            return false;
        }
        if (std::string outside = OutsideRoot(NormalizePath(item.scalar)); !outside.empty()) {
            line = item.line;
            error = "a scene of the build list is a path under the asset root, not " + outside;
            return false;
        }
        // The path is kept as authored; the normalized form serves only for the check.
        scenes.push_back(item.scalar);
    }
    return true;
}

FileContext::FileContext(AssetDatabase& db, const std::vector<std::string>& loading, std::string file,
                         std::vector<LoadError>& errors)
    : db_(db), loading_(loading), file_(std::move(file)), errors_(errors) {}

void FileContext::ErrorAt(int line, const std::string& field, const std::string& message) {
    LoadError e;
    e.file = file_;
    e.line = line;
    e.objectPath = objectPath_;
    e.field = field;
    e.message = message;
    errors_.push_back(std::move(e));
}

void FileContext::Error(const DataNode& at, const std::string& message) {
    std::string field = FieldPath();
    // With owner `Campaign` and field path `levels[2].template` the message starts
    // "Campaign.levels[2].template: ". Outside a field there is no prefix, even when an owner is
    // set.
    std::string prefix = field.empty() ? "" : (owner_.empty() ? field : owner_ + "." + field) + ": ";
    ErrorAt(at.line, field, prefix + message);
}

EngineObject* FileContext::ResolveReference(const DataNode& node) {
    if (node.IsNull()) return nullptr;
    if (!allowReferences) {
        Error(node, "a record cannot refer to scene objects");
        return nullptr;
    }
    std::string id = ReferenceId(node);
    if (id.empty()) {
        Error(node, "expected a reference {ref: id}");
        return nullptr;
    }
    auto it = ids.find(id);
    if (it == ids.end()) {
        Error(node, "dangling reference: no object or component has the id '" + id + "' in this file");
        return nullptr;
    }
    // The id exists but its target is marked as failed, so the reference gives nullptr without
    // being called dangling.
    if (it->second.failed) return nullptr;
    return it->second.target;
}

bool FileContext::CheckPath(const DataNode& node, const char* what, std::string& path) {
    if (!node.IsScalar() || node.scalar.empty()) {
        Error(node, std::string("expected the path of a ") + what);
        return false;
    }
    path = NormalizePath(node.scalar);
    if (std::string outside = OutsideRoot(path); !outside.empty()) {
        Error(node, std::string("a ") + what + " is named by a path under the asset root, not " + outside);
        return false;
    }
    // Checked before any load, because a file still being built is not in the cache yet and would
    // be loaded again without end. If `a.template` loads `b.template` and that names the first
    // again, the message shows `a.template -> b.template -> a.template`.
    if (std::find(loading_.begin(), loading_.end(), path) != loading_.end()) {
        std::string chain;
        auto from = std::find(loading_.begin(), loading_.end(), path);
        for (auto it = from; it != loading_.end(); ++it)
            chain += *it + " -> ";
        Error(node, "cyclic reference between files: " + chain + path);
        return false;
    }
    // With an error code the test does not throw on a file system error; such a path is reported
    // as a missing file.
    std::error_code ec;
    if (!fs::is_regular_file(db_.FullPath(path), ec)) {
        Error(node, std::string("no ") + what + " file '" + path + "'");
        return false;
    }
    return true;
}

std::shared_ptr<AssetRecord> FileContext::LoadRecord(const DataNode& node, const TypeInfo& expected) {
    std::string path;
    if (!CheckPath(node, "record", path)) return nullptr;
    // The nested load adds its own errors to the same list, and the message below adds the place
    // that referred to it, so both ends can be found.
    auto record = db_.LoadRecord(path, &errors_);
    if (!record) {
        Error(node, "the record '" + path + "' failed to load");
        return nullptr;
    }
    // The type is checked on each reference, since a cached record may have been loaded first for
    // a field of another type. A type derived from the expected one is accepted.
    const TypeInfo* actual = TypeRegistry::Instance().OfObject(*record);
    if (!actual || !actual->IsA(expected)) {
        Error(node, "'" + path + "' is a " +
                        (actual ? actual->name : std::string("record of an unknown type")) + ", not a " +
                        expected.name);
        return nullptr;
    }
    return record;
}

std::shared_ptr<Template> FileContext::LoadTemplate(const DataNode& node) {
    std::string path;
    if (!CheckPath(node, "template", path)) return nullptr;
    auto result = db_.LoadTemplate(path, &errors_);
    if (!result) Error(node, "the template '" + path + "' failed to load");
    return result;
}

namespace {

template <class Map>
std::unordered_set<std::string> Keys(const Map& map) {
    std::unordered_set<std::string> out;
    for (auto& [key, value] : map)
        out.insert(key);
    return out;
}

// Together with `Keys` this finds what a load added: take the keys before, compare after. Entries
// that were there before are never listed.
template <class Map>
std::vector<std::string> Added(const Map& map, const std::unordered_set<std::string>& before) {
    std::vector<std::string> out;
    for (auto& [key, value] : map)
        if (!before.count(key)) out.push_back(key);
    return out;
}

}  // namespace

}  // namespace assets

AssetDatabase::AssetDatabase(World& world) : world_(world) {}

AssetDatabase::~AssetDatabase() = default;

void AssetDatabase::SetRoot(std::string root) {
    root_ = std::move(root);
    ReadTagsAndLayers();
}

std::string AssetDatabase::FullPath(const std::string& relative) const {
    fs::path p(relative);
    // Absolute paths pass unchanged, and without a root a relative path is left to the working
    // directory.
    if (p.is_absolute() || root_.empty()) return relative;
    // "" and "." name the root itself.
    if (assets::NormalizePath(relative).empty()) return root_;
    return (fs::path(root_) / p).string();
}

bool AssetDatabase::LoadGuarded(const std::string& path, std::vector<LoadError>* errorsOut,
                                const std::function<bool(DataNode&, std::vector<LoadError>&)>& build) {
    std::vector<LoadError> local;
    // A caller that passes a list gets the errors and decides about logging; without one, the
    // errors of a failed parse or build are logged at the end of this method.
    std::vector<LoadError>& errors = errorsOut ? *errorsOut : local;
    if (std::string outside = assets::OutsideRoot(path); !outside.empty()) {
        errors.push_back({path, 0, "", "", "cannot load " + outside});
        if (!errorsOut) Log::Error(errors.back().ToString());
        return false;
    }
    if (std::find(loading_.begin(), loading_.end(), path) != loading_.end()) {
        errors.push_back({path, 0, "", "", "cyclic reference between files through '" + path + "'"});
        return false;
    }
    // Only the outermost load takes snapshots and cleans up. During a scene step the scene's path
    // is already on the stack, so loads it causes are nested and `ContinueSceneBuild` cleans up
    // for them.
    const bool outermost = loading_.empty();
    std::unordered_set<std::string> recordsBefore, templatesBefore;
    if (outermost) {
        recordsBefore = assets::Keys(records_);
        templatesBefore = assets::Keys(templates_);
    }
    bool ok = false;
    Result<DataNode> parsed = ParseDataFile(FullPath(path), cacheFolder_);
    if (!parsed) {
        errors.push_back(assets::ParseFailure(path, parsed.GetError().message));
    } else {
        // The path is on the stack just while `build` runs, which is when references to other
        // files are followed.
        loading_.push_back(path);
        ok = build(parsed.Get(), errors);
        loading_.pop_back();
    }
    if (ok) return true;
    if (outermost) {
        // Nested files that loaded well are dropped too, which leaves the cache with the keys it
        // had before. Whoever still holds a shared pointer to one keeps it alive.
        for (auto& key : assets::Added(records_, recordsBefore))
            records_.erase(key);
        for (auto& key : assets::Added(templates_, templatesBefore))
            templates_.erase(key);
    }
    if (!errorsOut)
        for (auto& e : local)
            Log::Error(e.ToString());
    return false;
}

std::shared_ptr<AssetRecord> AssetDatabase::LoadRecord(const std::string& rawPath,
                                                       std::vector<LoadError>* errorsOut) {
    const std::string path = assets::NormalizePath(rawPath);
    // Callers asking for the same path share one object, so a change made through one pointer
    // shows through the others.
    if (auto it = records_.find(path); it != records_.end()) return it->second;
    bool ok = LoadGuarded(path, errorsOut, [&](DataNode& root, std::vector<LoadError>& errors) {
        // The list may already hold errors of the files that led here, so success is judged by
        // whether it grew, not by whether it is empty.
        const size_t firstError = errors.size();
        std::shared_ptr<AssetRecord> record;
        assets::FileContext ctx(*this, loading_, path, errors);
        ctx.allowReferences = false;
        const DataNode* typeNode = root.Find("type");
        const TypeInfo* type = nullptr;
        if (!root.IsMap()) {
            ctx.ErrorAt(root.line, "", "a record file is a map with 'type' and the type's fields");
        } else if (!typeNode || !typeNode->IsScalar()) {
            ctx.ErrorAt(root.line, "type", "a record file needs 'type: Type.Name'");
        } else if (!(type = TypeRegistry::Instance().Find(typeNode->scalar))) {
            ctx.ErrorAt(typeNode->line, "type", "unknown type '" + typeNode->scalar + "'");
        } else if (type->kind != TypeInfo::Kind::Record || !type->createRecord) {
            ctx.ErrorAt(typeNode->line, "type", "'" + type->name + "' is not a record type that can be made");
            // The lookup above has already set `type`; clearing it skips the field loop below.
            type = nullptr;
        }
        if (type) {
            record = type->createRecord();
            record->assetPath_ = path;
            // `levels/campaign.asset` is named `campaign` unless the file has a `name` entry,
            // which replaces this.
            record->SetName(fs::path(path).stem().string());
            ctx.SetOwner(type->name);
            for (auto& [key, value] : root.entries) {
                if (key == "type") continue;
                if (key == "name") {
                    if (value.IsScalar())
                        record->SetName(value.scalar);
                    else
                        ctx.ErrorAt(value.line, "name", "name: expected a text");
                    continue;
                }
                ctx.PushField(key);
                const TypeInfo* declaring = nullptr;
                const FieldInfo* field = type->FindField(key, &declaring);
                // The field may be declared by a base, and its loader expects a pointer to that
                // declaring type. The base part can lie at another address than the record, so the
                // pointer comes from the declaring type's `cast`.
                void* self = field && declaring->cast ? declaring->cast(record.get()) : nullptr;
                if (!field)
                    ctx.Error(value, "unknown field of " + type->name);
                else if (!self)
                    ctx.Error(value, "the field's type cannot be set on this record");
                else
                    field->load(self, value, ctx);
                // Popped on the failing paths too, or later errors would carry the wrong field
                // path. The loop goes on after a bad field, so one load reports the problems of
                // all of them.
                ctx.PopField();
            }
        }
        if (!record || errors.size() != firstError) return false;
        // Stored only once every field has loaded, so a half-filled record is never found in the
        // cache.
        records_[path] = record;
        return true;
    });
    return ok ? records_[path] : nullptr;
}

std::shared_ptr<Template> AssetDatabase::LoadTemplate(const std::string& rawPath,
                                                      std::vector<LoadError>* errorsOut) {
    const std::string path = assets::NormalizePath(rawPath);
    if (auto it = templates_.find(path); it != templates_.end()) return it->second;
    bool ok = LoadGuarded(path, errorsOut, [&](DataNode& root, std::vector<LoadError>& errors) {
        assets::ObjectBuild build(world_, *this, loading_, path, std::move(root), true);
        build.Plan();
        // The result is not looked at and the roots are taken right after, so this relies on a
        // budget of 0 running the build to its end.
        build.Step(0);
        if (build.Failed()) {
            errors.insert(errors.end(), build.Errors().begin(), build.Errors().end());
            return false;
        }
        auto roots = build.TakeRoots();
        // `front` needs at least one root, so a template build that has not failed must supply
        // one. Moving the root hands over ownership without moving the object, so pointers to it
        // stay valid.
        auto made = std::make_shared<Template>(std::move(roots.front()), path);
        made->SetIds(build.TakeIds());
        templates_[path] = std::move(made);
        return true;
    });
    return ok ? templates_[path] : nullptr;
}

std::vector<const Template*> AssetDatabase::LoadedTemplates() const {
    std::vector<const Template*> out;
    for (auto& [path, t] : templates_)
        out.push_back(t.get());
    // Sorting by path makes the order independent of the map and of the order of loading. The
    // pointers do not own the templates.
    std::sort(out.begin(), out.end(),
              [](const Template* a, const Template* b) { return a->Path() < b->Path(); });
    return out;
}

void assets::PlanSceneBuild(AssetDatabase::SceneBuild& publicBuild) {
    auto& build = static_cast<SceneBuildState&>(publicBuild);
    // Planning may be done ahead of the first step; the flag keeps `ContinueSceneBuild` from
    // planning a second time.
    if (build.planned) return;
    build.build.Plan();
    build.planned = true;
}

std::unique_ptr<AssetDatabase::SceneBuild> AssetDatabase::BeginSceneBuild(const std::string& path,
                                                                          DataNode parsed) {
    // Only sets the build up. The path is normalized so that it compares equal with the normalized
    // paths `CheckPath` looks for in `loading_`.
    return std::make_unique<assets::SceneBuildState>(world_, *this, loading_, assets::NormalizePath(path),
                                                     std::move(parsed));
}

// Returns true when the build is over, whether it succeeded or failed; only new entries in
// `errors` tell the two apart. Calls after that change neither `out` nor `errors`.
bool AssetDatabase::ContinueSceneBuild(SceneBuild& publicBuild, int budget, StagedObjects& out,
                                       std::vector<LoadError>& errors) {
    auto& build = static_cast<assets::SceneBuildState&>(publicBuild);
    if (build.finished) return true;
    // Taken anew for each step, because other loads may fill the caches between steps. If step one
    // adds A, another load adds B and step two adds C, a failure removes A and C but leaves B.
    auto recordsBefore = assets::Keys(records_);
    auto templatesBefore = assets::Keys(templates_);
    // While the scene builds, files it pulls in are nested loads: their failures are the scene's.
    loading_.push_back(build.path);
    if (!build.planned) {
        build.build.Plan();
        build.planned = true;
    }
    // A build that failed in planning is not stepped but goes straight to the failure handling
    // below.
    bool done = build.build.Failed() || build.build.Step(budget);
    loading_.pop_back();
    for (auto& key : assets::Added(records_, recordsBefore))
        build.addedRecords.push_back(key);
    for (auto& key : assets::Added(templates_, templatesBefore))
        build.addedTemplates.push_back(key);
    if (!done) return false;
    build.finished = true;
    out.roots.clear();
    if (build.build.Failed()) {
        errors.insert(errors.end(), build.build.Errors().begin(), build.build.Errors().end());
        for (auto& key : build.addedRecords)
            records_.erase(key);
        for (auto& key : build.addedTemplates)
            templates_.erase(key);
        return true;
    }
    out.roots = build.build.TakeRoots();
    return true;
}

bool AssetDatabase::LoadSceneObjects(const std::string& rawPath, StagedObjects& out,
                                     std::vector<LoadError>& errors) {
    const std::string path = assets::NormalizePath(rawPath);
    out.roots.clear();
    if (std::string outside = assets::OutsideRoot(path); !outside.empty()) {
        errors.push_back({path, 0, "", "", "cannot load " + outside});
        return false;
    }
    Result<DataNode> parsed = ParseDataFile(FullPath(path), cacheFolder_);
    if (!parsed) {
        errors.push_back(assets::ParseFailure(path, parsed.GetError().message));
        return false;
    }
    auto build = BeginSceneBuild(path, std::move(parsed).Get());
    const size_t firstError = errors.size();
    // Each round passes the same budget of 0 and stops when the build reports its end.
    while (!ContinueSceneBuild(*build, 0, out, errors)) {
    }
    // The loop also ends on failure, so the error count decides. After a failure `out.roots` is
    // empty.
    return errors.size() == firstError;
}

}  // namespace ironpaw
