/*
 * Reads whole asset files through one process-wide source, which is the file system until
 * `SetSource` replaces it. Problems come back as text, and an empty text means success.
 */
#include "runtime/asset_files.h"

#include <new>

#include "data_file.h"

namespace ironpaw {

namespace {

// Regular files of the file system, with the checks made on the opened file.
class FileSystemSource final : public AssetFileSource {
public:
    std::string ReadWhole(const std::string& path, std::size_t maxBytes, std::string& bytes) override {
        return data_file::Read(path, maxBytes, bytes);
    }
};

std::shared_ptr<AssetFileSource>& Current() {
    static std::shared_ptr<AssetFileSource> source = std::make_shared<FileSystemSource>();
    return source;
}

}  // namespace

namespace AssetFiles {

std::string Read(const std::string& path, std::size_t maxBytes, std::string& bytes) {
    return Current()->ReadWhole(path, maxBytes, bytes);
}

std::string Read(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& bytes) {
    std::string text;
    std::string problem = Read(path, maxBytes, text);
    // Cleared before the problem is looked at, so a failed read does not leave the caller with
    // bytes of an earlier file.
    bytes.clear();
    if (!problem.empty()) return problem;
    try {
        bytes.assign(text.begin(), text.end());
    } catch (const std::bad_alloc&) {
        return "out of memory reading " + std::to_string(text.size()) + " bytes";
    }
    return {};
}

void SetSource(std::shared_ptr<AssetFileSource> source) {
    // A null source puts the file system back, so `Read` has a source to call in either case.
    Current() = source ? std::move(source) : std::make_shared<FileSystemSource>();
}

}  // namespace AssetFiles

}  // namespace ironpaw
