// Checks every authored file of a folder the way the game would load it.

#include <algorithm>
#include <filesystem>
#include <set>

#include "assets_internal.h"

namespace ironpaw {

namespace fs = std::filesystem;

namespace {

/// A record's problems are placed at the line of the record file that sets the field.
class RecordReport : public ValidationReport {
public:
    RecordReport(std::string file, const DataNode& root, std::vector<LoadError>& errors)
        : file_(std::move(file)), root_(root), errors_(errors) {}
    const std::string& File() const override { return file_; }
    void Error(const EngineObject&, const std::string& field, const std::string& message) override {
        const DataNode* value = root_.Find(field);
        errors_.push_back({file_, value ? value->line : root_.line, "", field, field + ": " + message});
    }

private:
    std::string file_;
    const DataNode& root_;
    std::vector<LoadError>& errors_;
};

/// An object file's problems are placed at the line of the object or component, with its path.
class ObjectsReport : public ValidationReport {
public:
    ObjectsReport(std::string file, const assets::ObjectBuild& build, std::vector<LoadError>& errors)
        : file_(std::move(file)), build_(build), errors_(errors) {}
    const std::string& File() const override { return file_; }
    void Error(const EngineObject& target, const std::string& field, const std::string& message) override {
        const SceneObject* object = dynamic_cast<const SceneObject*>(&target);
        if (!object)
            if (auto* c = dynamic_cast<const Component*>(&target)) object = &c->Object();
        errors_.push_back({file_, build_.LineOf(target, field), object ? PathOf(*object) : "", field,
                           field.empty() ? message : field + ": " + message});
    }

private:
    static std::string PathOf(const SceneObject& o) {
        return o.Parent() ? PathOf(*o.Parent()) + "/" + o.Name() : o.Name();
    }
    std::string file_;
    const assets::ObjectBuild& build_;
    std::vector<LoadError>& errors_;
};

}  // namespace

void AssetDatabase::CheckObjectFile(const std::string& path, std::vector<LoadError>& errors) {
    // Built again as staged objects, with the build kept until the validators have run, so that
    // their findings can be placed at a line.
    Result<DataNode> parsed = ParseDataFile(FullPath(path), cacheFolder_);
    if (!parsed) return;  // already reported by the load
    auto build = BeginSceneBuild(path, std::move(parsed).Get());
    StagedObjects staged;
    std::vector<LoadError> buildErrors;
    while (!ContinueSceneBuild(*build, 0, staged, buildErrors)) {
    }
    if (!buildErrors.empty()) return;
    ObjectsReport report(path, static_cast<assets::SceneBuildState&>(*build).build, errors);
    for (auto& v : validators_)
        v->CheckObjects(staged.roots, report);
}

std::vector<LoadError> AssetDatabase::ValidateAll(const std::string& dir) {
    std::vector<LoadError> errors;
    const std::string base = dir.empty() ? root_ : dir;
    std::error_code ec;
    if (!fs::is_directory(base, ec)) {
        errors.push_back({dir.empty() ? "." : base, 0, "", "", "no such folder"});
        return errors;
    }

    // Paths inside files are relative to the asset root, so every file is named that way too.
    const fs::path rootAbs = fs::absolute(root_.empty() ? "." : root_, ec).lexically_normal();
    auto relative = [&](const fs::path& p) {
        fs::path abs = fs::absolute(p, ec).lexically_normal();
        fs::path rel = abs.lexically_relative(rootAbs);
        bool outside = rel.empty() || *rel.begin() == "..";
        return outside ? abs.generic_string() : rel.generic_string();
    };

    // Folder by folder, so that one unreadable folder is reported (by its own name) and the rest
    // is still checked. Links to folders are not followed: a link loop cannot trap the walk.
    std::vector<fs::path> files;
    std::vector<fs::path> folders{base};
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        std::error_code listError;
        fs::directory_iterator it(folder, listError), end;
        for (; !listError && it != end; it.increment(listError)) {
            std::error_code typeError;
            const fs::file_status status = it->symlink_status(typeError);
            if (fs::is_directory(status))
                folders.push_back(it->path());
            else if (it->is_regular_file(typeError) || fs::is_symlink(status))
                files.push_back(it->path());
        }
        if (listError)
            errors.push_back({relative(folder), 0, "", "", "cannot list the folder: " + listError.message()});
    }
    std::sort(files.begin(), files.end());

    for (const fs::path& file : files) {
        const std::string ext = file.extension().string();
        const std::string path = relative(file);
        if (ext == ".asset") {
            auto record = LoadRecord(path, &errors);
            if (record && !validators_.empty()) {
                Result<DataNode> parsed = ParseDataFile(FullPath(path), cacheFolder_);
                if (!parsed) continue;
                RecordReport report(path, parsed.Get(), errors);
                for (auto& v : validators_)
                    v->CheckRecord(*record, report);
            }
        } else if (ext == ".template") {
            if (LoadTemplate(path, &errors) && !validators_.empty()) CheckObjectFile(path, errors);
        } else if (ext == ".scene") {
            StagedObjects staged;
            if (LoadSceneObjects(path, staged, errors) && !validators_.empty()) CheckObjectFile(path, errors);
        } else if (file.filename() == "build.yaml") {
            Result<DataNode> parsed = ParseDataFile(file.string());
            if (!parsed) {
                errors.push_back(assets::ParseFailure(path, parsed.GetError().message));
                continue;
            }
            const DataNode& root = parsed.Get();
            for (auto& problem : TagsAndLayers().Read(root))
                errors.push_back({path, problem.line, "", problem.field, problem.message});
            std::vector<std::string> scenes;
            std::string error;
            int line = 0;
            if (!assets::ReadBuildList(root, scenes, error, line)) {
                errors.push_back({path, line, "", "scenes", error});
                continue;
            }
            const DataNode& list = *root.Find("scenes");
            for (size_t i = 0; i < scenes.size(); ++i) {
                if (!fs::is_regular_file(FullPath(scenes[i]), ec) ||
                    fs::path(scenes[i]).extension() != ".scene")
                    errors.push_back({path, list.items[i].line, "", "scenes",
                                      "the build list names '" + scenes[i] + "', which is not a scene file"});
            }
        }
    }

    // A broken file that several others use is reported once.
    std::set<std::string> seen;
    std::vector<LoadError> unique;
    for (auto& e : errors)
        if (seen.insert(e.ToString()).second) unique.push_back(std::move(e));
    return unique;
}

}  // namespace ironpaw
