// The layers and tags of the asset folder's build list.

#include <filesystem>

#include "runtime/assets.h"
#include "runtime/log.h"

namespace ironpaw {

void AssetDatabase::ReadTagsAndLayers() {
    layers_ = TagsAndLayers();
    const std::string file = FullPath("build.yaml");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return;  // a folder without a build list
    DataNode root;
    std::string error;
    if (!ParseDataFile(file, root, error)) return;  // the build list's reader reports it
    for (auto& problem : layers_.Read(root))
        Log::Error(file + ":" + std::to_string(problem.line) + ": " + problem.message);
}

}  // namespace ironpaw
