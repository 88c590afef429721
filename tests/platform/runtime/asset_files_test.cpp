// Authored files come through one replaceable source: a packed app's files, which have no paths on
// disk, load exactly as files of the asset folder do.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "runtime/asset_files.h"
#include "runtime/data_node.h"

using namespace ironpaw;

namespace {

// Files held in memory, as a phone's packed assets are; records every path asked for.
class PackedFiles final : public AssetFileSource {
public:
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;
    std::string ReadWhole(const std::string& path, std::size_t maxBytes, std::string& bytes) override {
        asked.push_back(path);
        auto it = files.find(path);
        if (it == files.end()) return "no such file";
        if (it->second.size() > maxBytes) return "too big";
        bytes = it->second;
        return {};
    }
};

struct RestoreSource {
    ~RestoreSource() { AssetFiles::SetSource(nullptr); }
};

TEST(AssetFilesTest, DataFilesAreReadThroughTheReplacedSourceAndTheFileSystemReturnsAfter) {
    RestoreSource restore;
    auto packed = std::make_shared<PackedFiles>();
    packed->files["scenes/packed.scene"] = "objects:\n  - name: FromThePack\n";
    AssetFiles::SetSource(packed);

    Result<DataNode> parsed = ParseDataFile("scenes/packed.scene");
    ASSERT_TRUE(parsed) << parsed.GetError().message;
    EXPECT_EQ(packed->asked, std::vector<std::string>{"scenes/packed.scene"});
    EXPECT_FALSE(ParseDataFile("scenes/missing.scene"));

    std::vector<uint8_t> bytes;
    EXPECT_EQ(AssetFiles::Read("scenes/packed.scene", 4, bytes), "too big");
    EXPECT_TRUE(bytes.empty());

    AssetFiles::SetSource(nullptr);
    EXPECT_EQ(AssetFiles::Read("scenes/packed.scene", 1024, bytes), "no such file");
    EXPECT_EQ(packed->asked.size(), 3u);
}

}  // namespace
