#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace ironpaw::render_detail {

/// Reads a whole file; false with a reason when it is missing or unreadable.
inline bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        error = "cannot open '" + path + "'";
        return false;
    }
    std::streamoff size = file.tellg();
    if (size < 0) {
        error = "cannot read '" + path + "'";
        return false;
    }
    out.resize(static_cast<size_t>(size));
    file.seekg(0);
    if (size > 0 && !file.read(reinterpret_cast<char*>(out.data()), size)) {
        error = "cannot read '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace ironpaw::render_detail
