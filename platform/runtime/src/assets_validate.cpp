// Checks every authored file of a folder the way the game would load it.

#include <algorithm>
#include <filesystem>
#include <set>

#include "assets_internal.h"

namespace ironpaw {

namespace fs = std::filesystem;

namespace {
std::vector<AssetDatabase::ObjectCheck>& ObjectChecks() {
    static std::vector<AssetDatabase::ObjectCheck> checks;
    return checks;
}
void RunObjectChecks(const std::string& file, const std::vector<const SceneObject*>& roots) {
    for (const AssetDatabase::ObjectCheck& check : ObjectChecks())
        check(file, roots);
}
}  // namespace

void AssetDatabase::AddObjectCheck(ObjectCheck check) {
    ObjectChecks().push_back(std::move(check));
}

std::vector<LoadError> AssetDatabase::ValidateAll(const std::string& dir) {
    std::vector<LoadError> errors;
    const std::string base = dir.empty() ? root_ : dir;
    std::error_code ec;
    if (!fs::is_directory(base, ec)) {
        errors.push_back({base, 0, "", "", "no such folder"});
        return errors;
    }

    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(base, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) files.push_back(it->path());
    }
    if (ec) errors.push_back({base, 0, "", "", "cannot list the folder: " + ec.message()});
    std::sort(files.begin(), files.end());

    // Paths inside files are relative to the asset root, so every file is named that way too.
    const fs::path rootAbs = fs::absolute(root_.empty() ? "." : root_, ec).lexically_normal();
    auto relative = [&](const fs::path& p) {
        fs::path abs = fs::absolute(p, ec).lexically_normal();
        fs::path rel = abs.lexically_relative(rootAbs);
        bool outside = rel.empty() || *rel.begin() == "..";
        return outside ? abs.generic_string() : rel.generic_string();
    };

    for (const fs::path& file : files) {
        const std::string ext = file.extension().string();
        const std::string path = relative(file);
        if (ext == ".asset") {
            LoadRecord(path, &errors);
        } else if (ext == ".template") {
            if (const auto loaded = LoadTemplate(path, &errors)) RunObjectChecks(path, {&loaded->Root()});
        } else if (ext == ".scene") {
            StagedObjects staged;
            if (LoadSceneObjects(path, staged, errors)) {
                std::vector<const SceneObject*> roots;
                for (const auto& root : staged.roots)
                    roots.push_back(root.get());
                RunObjectChecks(path, roots);
            }
        } else if (file.filename() == "build.yaml") {
            DataNode root;
            std::string parseError;
            if (!ParseDataFile(file.string(), root, parseError)) {
                errors.push_back(assets::ParseFailure(path, parseError));
                continue;
            }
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
