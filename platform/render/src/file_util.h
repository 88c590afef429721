#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/asset_files.h"

namespace ironpaw::render_detail {

/// Reads a whole asset file of at most `maxBytes` through the engine's asset file source; false
/// with a reason naming the file when it is missing, not a regular file, larger than that (checked
/// before reading) or unreadable.
inline bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                          uint64_t maxBytes) {
    std::string problem = AssetFiles::Read(path, static_cast<std::size_t>(maxBytes), out);
    if (problem.empty()) return true;
    if (problem == "no such file")
        error = "cannot open '" + path + "'";
    else if (problem.rfind("too big", 0) == 0)
        error = "'" + path + "' is too big; at most " + std::to_string(maxBytes >> 20) + " MiB is read";
    else
        error = "cannot read '" + path + "': " + problem;
    return false;
}

}  // namespace ironpaw::render_detail
