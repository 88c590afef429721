#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace ironpaw::render_detail {

/// Reads a whole file of at most `maxBytes`; false with a reason when it is missing, not a regular
/// file, larger than that (checked before reading) or unreadable.
inline bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                          uint64_t maxBytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = "cannot open '" + path + "'";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "'" + path + "' is not a file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        error = "'" + path + "' is " + std::to_string(st.st_size) + " bytes; at most " +
                std::to_string(maxBytes >> 20) + " MiB is read";
        return false;
    }
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        error = "cannot open '" + path + "'";
        return false;
    }
    std::streamoff size = file.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > maxBytes) {
        error = "cannot read '" + path + "'";
        return false;
    }
    try {
        out.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        error = "out of memory reading '" + path + "'";
        return false;
    }
    file.seekg(0);
    if (size > 0 && !file.read(reinterpret_cast<char*>(out.data()), size)) {
        error = "cannot read '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace ironpaw::render_detail
