// Saving on disk: the previous save survives every failure before the new one is complete.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nrbf/nrbf.h>

namespace ironpaw::nrbf {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() /
            ("nrbf-file-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = folder_ / "game.save";
        old_.Set("coins", 100);
        ASSERT_TRUE(WriteFile(path_, old_).Ok());
        oldBytes_ = Contents(path_);
    }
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
        map.Set("blob", std::string(1 << 20, 'x'));
        return map;
    }

    fs::path folder_;
    fs::path path_;
    Map old_;
    std::string oldBytes_;
};

TEST_F(FileTest, WritesAndReadsBackLeavingNoTemporaryFile) {
    Map next;
    next.Set("coins", 250);
    next.Set("position", Vector3Record{1, 2, 3});
    ASSERT_TRUE(WriteFile(path_, next).Ok());
    const Result<Map> back = ReadFile(path_);
    ASSERT_TRUE(back.Ok()) << back.GetError().message;
    EXPECT_EQ(back.Get(), next);
    EXPECT_FALSE(fs::exists(folder_ / "game.save.tmp"));
}

TEST_F(FileTest, KeepsTheOldFileWhenTheTemporaryCannotBeCreated) {
    fs::create_directory(folder_ / "game.save.tmp");  // something in the way
    const Status status = WriteFile(path_, Big());
    ASSERT_FALSE(status.Ok());
    EXPECT_THAT(status.GetError().message,
                HasSubstr("cannot create '" + (folder_ / "game.save.tmp").string() + "'"));
    EXPECT_EQ(Contents(path_), oldBytes_);
}

TEST_F(FileTest, KeepsTheOldFileWhenTheDiskFillsUpMidWrite) {
    // A file size limit makes the write fail half way, as a full disk would. It is set in a child process
    // so that nothing else in the test run is limited.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Status status = WriteFile(path_, Big());
        const bool reported =
            !status.Ok() && status.GetError().message.find("cannot write") != std::string::npos;
        ::_exit(reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was not reported as a write error";
    EXPECT_EQ(Contents(path_), oldBytes_);
    EXPECT_FALSE(fs::exists(folder_ / "game.save.tmp"));
    EXPECT_EQ(ReadFile(path_).Get(), old_);
}

TEST_F(FileTest, ReportsMissingDamagedAndUnreachableFiles) {
    Result<Map> missing = ReadFile(folder_ / "none.save");
    ASSERT_FALSE(missing.Ok());
    EXPECT_THAT(missing.GetError().message,
                HasSubstr("cannot open '" + (folder_ / "none.save").string() + "': No such file"));

    std::ofstream(folder_ / "damaged.save", std::ios::binary) << oldBytes_.substr(0, oldBytes_.size() / 2);
    Result<Map> damaged = ReadFile(folder_ / "damaged.save");
    ASSERT_FALSE(damaged.Ok());
    EXPECT_THAT(damaged.GetError().message, HasSubstr("damaged.save' is damaged: "));
    EXPECT_FALSE(damaged.GetError().record.empty());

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
    ASSERT_TRUE(WIFEXITED(status)) << "the read of a fifo did not return";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a fifo or a device was not refused as not a regular file";
}

}  // namespace
}  // namespace ironpaw::nrbf
