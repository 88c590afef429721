// The ironpaw-save tool, run as a user would.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nrbf/nrbf.h>

namespace ironpaw::nrbf {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A status of -1 means that the command could not be started or did not exit normally; real exit
// codes lie between 0 and 255.
struct Output {
    int status = -1;
    std::string text;
};

// Runs the tool through the shell with stderr merged into stdout. The arguments are pasted in
// unquoted, so callers put quotes around paths themselves.
Output Tool(const std::string& arguments) {
    Output out;
    const std::string command = "'" + std::string(IRONPAW_BIN_DIR) + "/ironpaw-save' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t got = 0;
    // Reads to the end of the output before pclose, which waits for the command; a command blocked
    // on a full pipe would not finish.
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.text.append(buffer, got);
    const int status = ::pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST(Tool, DumpsAndChecksSaves) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("nrbf-tool-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    Map save;
    save.Set("currentSceneBuildIndex", 1);
    save.Set("position", Vector3Record{1, 2, 3});
    ASSERT_TRUE(WriteFile(folder / "good.save", save).Ok());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the tool runs.
    std::ofstream(folder / "bad.save", std::ios::binary) << "not a save";

    const Output dump = Tool("dump '" + (folder / "good.save").string() + "'");
    EXPECT_EQ(dump.status, 0);
    EXPECT_EQ(dump.text, ToJson(save));

    const Output good = Tool("check '" + (folder / "good.save").string() + "'");
    EXPECT_EQ(good.status, 0);
    EXPECT_THAT(good.text, HasSubstr("good.save: ok, 2 entries"));

    const Output bad = Tool("check '" + (folder / "bad.save").string() + "'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.text, HasSubstr("bad.save: cannot be read: the save '"));
    EXPECT_THAT(bad.text, HasSubstr("SerializationHeader record at offset 0"));

    EXPECT_EQ(Tool("dump '" + (folder / "bad.save").string() + "'").status, 1);
    EXPECT_EQ(Tool("frobnicate x").status, 2);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace ironpaw::nrbf
