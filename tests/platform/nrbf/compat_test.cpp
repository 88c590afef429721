// Compatibility with the platform's own serializer, in both directions. The C# partner (NrbfCompat.cs)
// is compiled with mcs at test time and run with mono; without them the tests are skipped.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nrbf/nrbf.h>

#include "canonical.h"

namespace ironpaw::nrbf {
namespace {

namespace fs = std::filesystem;
using testing::Canonical;

// Checks this library against the platform's own serializer, byte for byte and by canonical text.
// The fixture compiles the partner program when it is missing or older than its source, then makes
// a work folder through which both sides exchange files: .bin for a serialized tree, .canon for
// its text form. One test reads the partner's files and writes them again; the other writes trees
// built here and lets the partner print them. SetUp has to get past its tool check first, because
// it fills the paths that Partner uses.
struct CommandResult {
    int status = -1;
    std::string output;
};

// The shell merges standard error into the output, so compiler messages reach the failure text.
// The status stays -1 when no pipe could be opened or the shell did not exit normally, so a caller
// that tests for 0 sees both as failures.
CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t got = 0;
    // Reads to the end before pclose; closing the pipe earlier could end a command that is still
    // writing.
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, got);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Single quotes keep spaces and shell characters in a path literal; the path itself must not hold
// a single quote.
std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// CMake leaves a value ending in NOTFOUND for a program it did not find, so that text counts as
// absent, as an empty path does.
bool Usable(const std::string& tool) {
    return !tool.empty() && tool.find("NOTFOUND") == std::string::npos && ::access(tool.c_str(), X_OK) == 0;
}

// A file that cannot be opened gives an empty string, not an error. Canonical text begins with "M
// ", so a missing .canon file still shows up as a mismatch.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    const std::string text = ReadText(path);
    return {text.begin(), text.end()};
}

// Runs the partner program; compiles it first (once per build folder, under a lock, as test cases run
// in parallel processes).
class CompatTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string mcs = NRBF_MCS;
        mono_ = NRBF_MONO;
        if (!Usable(mcs) || !Usable(mono_)) {
            GTEST_SKIP()
                << "mcs or mono not found (packages mono-mcs and mono-runtime); the compatibility with the "
                   "platform's serializer is not checked";
        }
        const fs::path folder = fs::path(IRONPAW_BIN_DIR) / "nrbf-compat";
        fs::create_directories(folder);
        program_ = folder / "Ironpaw.Game.exe";
        const fs::path source = fs::path(IRONPAW_SOURCE_DIR) / "tests/platform/nrbf/NrbfCompat.cs";
        // The lock lasts as long as this open file. O_CLOEXEC keeps the compiler from inheriting
        // the descriptor and holding the lock on its own.
        const int lock = ::open((folder / ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        ASSERT_GE(lock, 0);
        ::flock(lock, LOCK_EX);
        // Tested under the lock, so a process that had to wait finds the program just built and
        // does not compile it again.
        if (!fs::exists(program_) || fs::last_write_time(program_) < fs::last_write_time(source)) {
            const CommandResult built = RunCommand(
                Quoted(mcs) + " -nologo -warnaserror+ -out:" + Quoted(program_) + " " + Quoted(source));
            // Output left by a failed compilation would look up to date to the next process, so it
            // is removed.
            if (built.status != 0) fs::remove(program_);
            // EXPECT and not ASSERT: a return at this point would skip the close below and keep
            // the lock.
            EXPECT_EQ(built.status, 0) << built.output;
        }
        ::close(lock);
        work_ = fs::path(IRONPAW_BIN_DIR) / "nrbf-compat" /
                (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                 std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
    }
    void TearDown() override {
        // A skipped test leaves work_ empty, and a failed one keeps its folder so that the
        // exchanged files can be looked at.
        if (!work_.empty() && !HasFailure()) fs::remove_all(work_);
    }

    // The arguments go to the shell as they are, so callers quote the paths in them.
    CommandResult Partner(const std::string& arguments) {
        return RunCommand(Quoted(mono_) + " " + Quoted(program_) + " " + arguments);
    }

    std::string mono_;
    fs::path program_;
    fs::path work_;
};

TEST_F(CompatTest, ReadsWhatThePlatformWritesAndWritesTheSameBytes) {
    const CommandResult written = Partner("fixtures " + Quoted(work_));
    ASSERT_EQ(written.status, 0) << written.output;
    int graphs = 0;
    // The .canon files lie in the same folder, so the extension picks out the graphs.
    for (const auto& file : fs::directory_iterator(work_)) {
        if (file.path().extension() != ".bin") continue;
        ++graphs;
        SCOPED_TRACE(file.path().filename().string());
        const std::vector<std::uint8_t> platformBytes = ReadBytes(file.path());
        Result<Map> tree = Read(platformBytes);
        ASSERT_TRUE(tree.Ok()) << tree.GetError().message;
        fs::path canon = file.path();
        canon.replace_extension(".canon");
        EXPECT_EQ(Canonical(tree.Get()), ReadText(canon));

        Result<std::vector<std::uint8_t>> ours = Write(tree.Get());
        ASSERT_TRUE(ours.Ok()) << ours.GetError().message;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both byte arrays; the sizes
        // are shown instead.
        EXPECT_TRUE(ours.Get() == platformBytes)
            << "our bytes differ from the platform's (" << ours.Get().size() << " against "
            << platformBytes.size() << " bytes)";
    }
    // Without this count an empty folder would pass, as the loop would run no checks.
    EXPECT_EQ(graphs, 12);
}

// For i = 3 the caller passes x = 4.5 and coins = 21, giving position (4.5, 0.25, -4.5) and
// debugMode false. For i = 0, -x is minus zero, which the canonical text tells from zero by its
// bits.
Map Entity(float x, std::int32_t coins) {
    Map transform;
    transform.Set("position", Vector3Record{x, 0.25f, -x});
    transform.Set("rotation", Vector3Record{0.0f, 90.0f, 0.0f});
    Map data;
    data.Set("debugMode", coins % 2 == 0);
    data.Set("coins", coins);
    Map manager;
    manager.Set("gameDATA", std::move(data));
    Map entity;
    entity.Set("KRTOOLS.DataManagement.SaveSystem.GenericSaveableObject", std::move(transform));
    entity.Set("KRTOOLS.Core.GameDataManager", std::move(manager));
    return entity;
}

TEST_F(CompatTest, PlatformReadsWhatWeWrite) {
    std::vector<std::pair<std::string, Map>> trees;

    Map save;
    for (int i = 0; i < 200; ++i)
        save.Set("entity-" + std::to_string(i), Entity(static_cast<float>(i) * 1.5f, i * 7));
    save.Set("currentSceneBuildIndex", 1);
    trees.emplace_back("save", std::move(save));

    Map deep;  // as deep as the writer allows, built from the inside out
    // Each round wraps the tree so far in a new map. With a limit of 3, levels 1 and 2 run and
    // give three nested maps, the innermost empty.
    for (std::size_t level = 1; level < kDefaultMaxDepth; ++level) {
        Map outer;
        outer.Set("level", static_cast<std::int32_t>(level));
        outer.Set("inner", std::move(deep));
        deep = std::move(outer);
    }
    trees.emplace_back("deep", std::move(deep));

    Map odd;
    // Floats built from their bits survive comparison only as bits: a NaN never equals itself, and
    // minus zero equals zero.
    odd.Set("quiet nan with payload", std::bit_cast<float>(0x7fc01234u));
    odd.Set("negative nan", std::bit_cast<float>(0xffc00000u));
    odd.Set("smallest denormal", std::bit_cast<float>(0x00000001u));
    odd.Set("minus zero", -0.0f);
    odd.Set("int min", std::numeric_limits<std::int32_t>::min());
    odd.Set("empty string", "");
    odd.Set("", "empty key");
    // The length is given because a plain literal would end at the zero byte and store just "a".
    odd.Set("nul inside", std::string("a\0b", 3));
    odd.Set("four-byte utf-8", "\xF0\x9F\xA6\x81");
    odd.Set("long", std::string(200000, 'y'));
    odd.Set("null", Value());
    odd.Set("same string as a key", "long");
    odd.Set("empty map", Map());
    odd.Set("vector", Vector3Record{std::bit_cast<float>(0x7f800000u), -1.0f, 3.0e38f});
    trees.emplace_back("odd", std::move(odd));

    Map many;
    // Mixes integers with strings that repeat: 3 is stored as an integer, while 4 and 104 both
    // store "v4".
    for (int i = 0; i < 20000; ++i)
        many.Set("k" + std::to_string(i), i % 3 == 0 ? Value(i) : Value("v" + std::to_string(i % 50)));
    trees.emplace_back("many", std::move(many));

    trees.emplace_back("empty", Map());

    Map primitives;  // the kinds the game only carries, first in a map and nested
    primitives.Set("int64", std::int64_t{-1} << 62);
    primitives.Set("uint64", std::uint64_t{18446744073709551615u});
    primitives.Set("double", 1.0 / 3.0);
    primitives.Set("byte", std::uint8_t{255});
    primitives.Set("sbyte", std::int8_t{-128});
    primitives.Set("int16", std::int16_t{-2});
    primitives.Set("uint16", std::uint16_t{65535});
    primitives.Set("uint32", std::uint32_t{4294967295u});
    primitives.Set("char", char16_t{0xFFFD});
    primitives.Set("decimal", Decimal{"-79228162514264337593543950335"});
    primitives.Set("scaled decimal", Decimal{"0.0000000000000000000000000001"});
    primitives.Set("timespan", TimeSpan{-1});
    // The low 62 bits hold the ticks and the top two the kind, here 1, which the canonical text
    // prints as two numbers.
    primitives.Set("date", DateTime{(std::uint64_t{1} << 62) | 638000000000000000u});
    Map inner;
    inner.Set("double nan", std::bit_cast<double>(0x7ff8000000000001ull));
    inner.Set("null", Value());
    primitives.Set("nested", std::move(inner));
    trees.emplace_back("primitives", std::move(primitives));

    for (const auto& [name, tree] : trees) {
        // WriteFile and not Write, so the partner gets the file as a save lies on disk, seal
        // included.
        const Status status = WriteFile(work_ / (name + ".bin"), tree);
        ASSERT_TRUE(status.Ok()) << status.GetError().message;
    }
    const CommandResult read = Partner("canon " + Quoted(work_));
    ASSERT_EQ(read.status, 0) << read.output;
    for (const auto& [name, tree] : trees) {
        SCOPED_TRACE(name);
        // An .error file beside a tree counts as a failure, and its text becomes the message.
        EXPECT_FALSE(fs::exists(work_ / (name + ".error"))) << ReadText(work_ / (name + ".error"));
        EXPECT_EQ(ReadText(work_ / (name + ".canon")), Canonical(tree));
    }
}

}  // namespace
}  // namespace ironpaw::nrbf
