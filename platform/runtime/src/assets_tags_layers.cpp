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
    Result<DataNode> parsed = ParseDataFile(file);
    if (!parsed) return;  // the build list's reader reports it
    for (auto& problem : layers_.Read(parsed.Get()))
        Log::Error(file + ":" + std::to_string(problem.line) + ": " + problem.message);
}

}  // namespace ironpaw
