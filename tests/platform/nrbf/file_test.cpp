// Saving on disk: the previous save survives every failure before the new one is complete.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nrbf/nrbf.h>

namespace ironpaw::nrbf {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Writes saves to real files and checks what is left on disk after success, refusal, failure and
// damage. SetUp stores one small save and keeps its tree and bytes, so a test can compare against
// them to see whether that save survived. Calls that might hang, need a process-wide limit or must
// overlap run in forked children, which report through their exit code while the parent examines
// the shared folder. Several tests compare the whole set of file names, so a leftover temporary
// file fails them.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name and process id keep parallel runs apart; a folder left by an earlier
        // process with the same id is cleared first.
        folder_ =
            fs::temp_directory_path() /
            ("nrbf-file-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = folder_ / "game.save";
        old_.Set("coins", 100);
        ASSERT_TRUE(WriteFile(path_, old_).Ok());
        // Taken from the disk and not from Write, since WriteFile also adds a seal.
        oldBytes_ = Contents(path_);
    }
    // Forked children leave through _exit and never get here, so they cannot delete the folder
    // while the parent still needs it.
    void TearDown() override { fs::remove_all(folder_); }

    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A save too big to pass unnoticed if it were half written.
    static Map Big() {
        Map map;
        // 1 MiB, sixteen times the 64 KiB file limit set in the full-disk test.
        map.Set("blob", std::string(1 << 20, 'x'));
        return map;
    }

    fs::path folder_;
    fs::path path_;
    Map old_;
    std::string oldBytes_;
};

// The names in the test folder.
std::set<std::string> Names(const fs::path& folder) {
    // A set is sorted, so comparisons do not depend on the order in which the folder lists its
    // entries.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST_F(FileTest, WritesKeepingThePreviousGenerationAndNoTemporaryFile) {
    Map next;
    next.Set("coins", 250);
    next.Set("position", Vector3Record{1, 2, 3});
    ASSERT_TRUE(WriteFile(path_, next).Ok());
    const Result<Map> back = ReadFile(path_);
    ASSERT_TRUE(back.Ok()) << back.GetError().message;
    EXPECT_EQ(back.Get(), next);
    // The first replacement must move the save from SetUp, with 100 coins, into the previous
    // generation.
    EXPECT_EQ(Contents(PreviousGenerationOf(path_)), oldBytes_) << "the replaced file, byte for byte";
    EXPECT_EQ(Names(folder_), (std::set<std::string>{"game.save", "game.save.bak"}));
    // The mask leaves just the permission bits: the owner may read and write, and nobody else has
    // access.
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    WriteOptions once;
    once.keepPrevious = false;
    Map third;
    third.Set("coins", 3);
    ASSERT_TRUE(WriteFile(path_, third, once).Ok());
    // The previous generation still holds 100 coins. Had this write kept one, it would now hold
    // the 250 coins of the save just replaced.
    EXPECT_EQ(ReadFile(PreviousGenerationOf(path_)).Get(), old_) << "left alone when not asked for";
}

TEST_F(FileTest, WhatLiesAtTheOldFixedTemporaryNameIsHarmless) {
    // The writer used to open "<path>.tmp" whatever it was: a link there made it overwrite the link's
    // target, a fifo hung the game at exit. Its temporary files now have unique names.
    const fs::path fixed = folder_ / "game.save.tmp";
    const fs::path victim = folder_ / "victim.txt";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, fixed);
    ASSERT_TRUE(WriteFile(path_, Big()).Ok());
    EXPECT_EQ(Contents(victim), "keep me");
    EXPECT_TRUE(fs::is_symlink(fixed));
    // Renaming the fixed name onto the save would have put the link itself in the save's place.
    EXPECT_FALSE(fs::is_symlink(path_));
    EXPECT_EQ(ReadFile(path_).Get(), Big());

    fs::remove(fixed);
    ASSERT_EQ(::mkfifo(fixed.c_str(), 0600), 0);
    // If the write blocks on the fifo, the alarm kills the child, so WIFEXITED is false below and
    // the test fails instead of hanging.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10);
        ::_exit(WriteFile(path_, old_).Ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the write hung on the fifo";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(path_).Get(), old_);
}

TEST_F(FileTest, RefusesASavePathThatIsALinkOrNotARegularFile) {
    const fs::path target = folder_ / "elsewhere.save";
    ASSERT_TRUE(WriteFile(target, old_).Ok());
    // Kept to show that nothing was written through the link. Big differs from old_, so such a
    // write would change these bytes.
    const std::string targetBytes = Contents(target);
    const fs::path link = folder_ / "link.save";
    fs::create_symlink(target, link);
    const fs::path fifo = folder_ / "fifo.save";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = folder_ / "folder.save";
    fs::create_directory(folder);
    const struct {
        fs::path path;
        const char* message;
    } cases[] = {
        {link, "is a symbolic link; it is not replaced"},
        {fifo, "is not a regular file; it is not replaced"},
        {folder, "is not a regular file; it is not replaced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        const Status status = WriteFile(c.path, Big());
        ASSERT_FALSE(status.Ok());
        EXPECT_THAT(status.GetError().message, HasSubstr(c.message));
    }
    // Refusal has to come before any change: the target keeps its bytes, the link stays a link,
    // and no previous generation appears.
    EXPECT_EQ(Contents(target), targetBytes);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(PreviousGenerationOf(link)));
}

TEST_F(FileTest, TwoWritersSharingAFolderDoNotCollide) {
    // The first child may start before the second is forked, so each writes many times to make
    // their writes overlap.
    constexpr int kWrites = 100;
    pid_t children[2];
    for (int writer = 0; writer < 2; ++writer) {
        children[writer] = ::fork();
        ASSERT_GE(children[writer], 0);
        if (children[writer] == 0) {
            Map mine;
            mine.Set("writer", writer);
            // Writer 0 fills its blob with 'a' and writer 1 with 'b'.
            mine.Set("blob", std::string(20000, static_cast<char>('a' + writer)));
            for (int i = 0; i < kWrites; ++i)
                if (!WriteFile(path_, mine).Ok()) ::_exit(1);
            ::_exit(0);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a write failed";
    }
    // Either writer may come last, so the test asks only that both files are complete. The
    // "writer" key also shows that the save from SetUp, which has only "coins", is gone from both.
    for (const fs::path& file : {path_, PreviousGenerationOf(path_)}) {
        const Result<Map> read = ReadFile(file);
        ASSERT_TRUE(read.Ok()) << read.GetError().message;
        ASSERT_NE(read.Get().Find("writer"), nullptr);
    }
    EXPECT_EQ(Names(folder_), (std::set<std::string>{"game.save", "game.save.bak"})) << "no temporary left";
}

TEST_F(FileTest, TheSealTellsAnyDamagedByteAndUnsealedFilesStillRead) {
    const std::string sealed = Contents(path_);
    // Flips the lowest bit of one byte at a time, over the whole file including the seal, and
    // expects each copy to be refused.
    for (std::size_t at = 0; at < sealed.size(); ++at) {
        std::string damaged = sealed;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        // The unnamed stream closes at the end of the statement, so the bytes are on disk before
        // ReadFile opens the file.
        std::ofstream(folder_ / "damaged.save", std::ios::binary) << damaged;
        ASSERT_FALSE(ReadFile(folder_ / "damaged.save").Ok()) << "byte " << at;
    }
    const std::vector<std::uint8_t> plain = Write(old_).Get();
    std::ofstream(folder_ / "plain.save", std::ios::binary)
        .write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
    EXPECT_EQ(ReadFile(folder_ / "plain.save").Get(), old_)
        << "a file without a seal, as the platform writes";
    std::string flipped = sealed;
    // The length is given because the pattern ends in a zero byte. Its third byte, 0x64, is the
    // low byte of 100 in little-endian order, hence the offset of 2.
    flipped[flipped.find(std::string("\x08\x08\x64\x00", 4)) + 2] = 0x65;  // coins 100 -> 101
    std::ofstream(folder_ / "coins.save", std::ios::binary) << flipped;
    const Result<Map> read = ReadFile(folder_ / "coins.save");
    ASSERT_FALSE(read.Ok()) << "a flipped coin count parses, but the seal tells it";
    EXPECT_THAT(read.GetError().message, HasSubstr("do not match the checksum in its seal"));
}

TEST_F(FileTest, WriterAndReaderShareOneSizeLimit) {
    // Strings of about 1 MiB up to just under and just over the limit.
    auto tree = [](std::size_t bytes) {
        Map map;
        const std::size_t piece = 1u << 20;
        for (std::size_t i = 0; bytes > 0; ++i) {
            // The last piece takes what remains: 2.5 MiB becomes two strings of 1 MiB and one of
            // half that. Keys and number suffixes come on top of the requested bytes.
            const std::size_t size = std::min(bytes, piece);
            // Fill letters repeat after 26 pieces, so pieces 0 and 26 both use 'A' and differ by
            // their suffixes "0" and "26".
            map.Set("blob " + std::to_string(i), std::string(size, static_cast<char>('A' + i % 26)) +
                                                     std::to_string(i));  // distinct: written once each
            bytes -= size;
        }
        return map;
    };
    // The 4096 bytes leave room for the keys, suffixes and format overhead that the helper does
    // not count.
    const Map under = tree(kMaxSaveBytes - 4096);
    ASSERT_TRUE(WriteFile(path_, under).Ok());
    const Result<Map> back = ReadFile(path_);
    ASSERT_TRUE(back.Ok()) << back.GetError().message;
    EXPECT_EQ(back.Get().Size(), under.Size());

    const std::string before = Contents(path_);
    // Here the string contents alone reach the limit, so the overhead takes the save past it.
    const Status over = WriteFile(path_, tree(kMaxSaveBytes));
    ASSERT_FALSE(over.Ok());
    EXPECT_THAT(over.GetError().message,
                HasSubstr("the save would take more than " + std::to_string(kMaxSaveBytes) + " bytes"));
    EXPECT_EQ(Contents(path_), before) << "the previous file is kept";
    EXPECT_EQ(Names(folder_), (std::set<std::string>{"game.save", "game.save.bak"}));
}

TEST_F(FileTest, KeepsTheOldFileWhenTheDiskFillsUpMidWrite) {
    // A file size limit makes the write fail half way, as a full disk would. It is set in a child process
    // so that nothing else in the test run is limited.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Passing this limit normally raises SIGXFSZ, which would kill the child. With the signal
        // ignored, the write returns an error that WriteFile can report.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Status status = WriteFile(path_, Big());
        // The text is checked as well, so a failure for another reason, such as opening a file,
        // does not count.
        const bool reported =
            !status.Ok() && status.GetError().message.find("cannot write") != std::string::npos;
        ::_exit(reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was not reported as a write error";
    EXPECT_EQ(Contents(path_), oldBytes_);
    // No previous generation either: the failed write must not have begun to replace the old save.
    EXPECT_EQ(Names(folder_), (std::set<std::string>{"game.save"})) << "no temporary left";
    EXPECT_EQ(ReadFile(path_).Get(), old_);
}

TEST_F(FileTest, ReportsMissingDamagedAndUnreachableFiles) {
    Result<Map> missing = ReadFile(folder_ / "none.save");
    ASSERT_FALSE(missing.Ok());
    EXPECT_THAT(missing.GetError().message,
                HasSubstr("cannot open '" + (folder_ / "none.save").string() + "': No such file"));

    // Half of a valid save starts correctly and then breaks off.
    std::ofstream(folder_ / "damaged.save", std::ios::binary) << oldBytes_.substr(0, oldBytes_.size() / 2);
    Result<Map> damaged = ReadFile(folder_ / "damaged.save");
    ASSERT_FALSE(damaged.Ok());
    EXPECT_THAT(damaged.GetError().message, HasSubstr("damaged.save' is damaged: "));
    // Damage must fill the error's record field as well as its message.
    EXPECT_FALSE(damaged.GetError().record.empty());

    // WriteFile does not create a missing folder; it reports the system's error.
    const Status unreachable = WriteFile(folder_ / "no such folder" / "game.save", old_);
    ASSERT_FALSE(unreachable.Ok());
    EXPECT_THAT(unreachable.GetError().message, HasSubstr("No such file or directory"));
}

TEST_F(FileTest, RefusesAFifoOrADeviceWithoutWaitingForAWriter) {
    const fs::path fifo = folder_ / "fifo.save";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody ever opens the fifo for writing, so a reader that waits for a writer never returns: the
    // read runs in a child process that an alarm ends.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10);
        bool refused = true;
        // Reading /dev/null would not block but end at once, so the message is checked too: the
        // refusal must say "cannot read" and name the path, not merely report damaged content.
        for (const fs::path& path : {fifo, fs::path("/dev/null")}) {
            const Result<Map> result = ReadFile(path);
            refused =
                refused && !result.Ok() &&
                result.GetError().message.find("cannot read '" + path.string() + "'") != std::string::npos;
        }
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by the alarm did not exit normally, which tells a blocked read from a wrong
    // answer.
    ASSERT_TRUE(WIFEXITED(status)) << "the read of a fifo did not return";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a fifo or a device was not refused as not a regular file";
}

}  // namespace
}  // namespace ironpaw::nrbf
