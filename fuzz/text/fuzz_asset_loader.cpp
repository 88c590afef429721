// Authored files are parsed and built as the loader does: any bytes must give objects or located
// errors, never a crash, a hang or undefined behaviour. The first byte picks what the rest is read
// as (a scene, a template, a record, or an entry of the cache of parsed files), so one corpus
// reaches every builder and the cache reader.

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "data_file.h"
#include "runtime/runtime.h"

namespace {

struct Sandbox {
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("ironpaw_fuzz_assets_" + std::to_string(::getpid()));
    Sandbox() { std::filesystem::create_directories(root / "fuzz"); }
    ~Sandbox() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ironpaw::Log::SetConsoleEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ironpaw;
    static Sandbox sandbox;
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 4 == 3) {
        // A cache entry whose header names the key it claims, so that decoding gets past it.
        data_file::CacheKey key;
        if (text.size() >= 24) {
            for (int i = 0; i < 8; ++i) {
                key.hash |= static_cast<uint64_t>(static_cast<unsigned char>(text[8 + i])) << (8 * i);
                key.size |= static_cast<uint64_t>(static_cast<unsigned char>(text[16 + i])) << (8 * i);
            }
        }
        if (auto tree = data_file::Decode(text, key)) (void)data_file::Encode(*tree, key);
        return 0;
    }
    static const char* const kinds[] = {"fuzz/input.scene", "fuzz/input.template", "fuzz/input.asset"};
    const std::string file = kinds[data[0] % 4];
    std::ofstream((sandbox.root / file).string(), std::ios::binary | std::ios::trunc) << text;

    World world;
    world.Assets().SetRoot(sandbox.root.string());
    std::vector<LoadError> errors;
    if (data[0] % 4 == 0) {
        StagedObjects staged;
        world.Assets().LoadSceneObjects(file, staged, errors);
    } else if (data[0] % 4 == 1) {
        world.Assets().LoadTemplate(file, &errors);
    } else {
        world.Assets().LoadRecord(file, &errors);
    }
    for (const LoadError& e : errors)
        (void)e.ToString();
    return 0;
}
