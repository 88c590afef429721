// A phone app can be killed at any instant. A child process saves in a loop and is killed at
// random moments; after every kill the store must open and hold one whole save, never older than
// the last one the child reported as completed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "prefs/preference_store.h"
#include "prefs_test_support.h"

namespace ironpaw {
namespace {

constexpr int kKills = 200;
constexpr int kKeysPerKind = 40;

// Save number `g` of the child: every value depends on g, so a torn save shows as a mismatch.
// Every tenth save starts with DeleteAll, odd saves add a key that even saves delete.
void ApplySave(PreferenceStore& store, int g) {
    if (g % 10 == 0) store.DeleteAll();
    store.SetInt("generation", g);
    for (int i = 0; i < kKeysPerKind; ++i) {
        const std::string n = std::to_string(i);
        store.SetInt("int/" + n, g * kKeysPerKind + i);
        store.SetFloat("float/" + n, static_cast<float>(g) + static_cast<float>(i) * 0.25f);
        // Lengths up to 700 bytes push entries onto overflow pages, so a save touches many pages.
        store.SetString("string/" + n,
                        std::string(static_cast<size_t>((g * 7 + i) % 700), char('a' + (g + i) % 26)));
    }
    if (g % 2 == 1) {
        store.SetInt("odd", g);
    } else {
        store.DeleteKey("odd");
    }
}

::testing::AssertionResult HoldsSave(const PreferenceStore& store, int g) {
    for (int i = 0; i < kKeysPerKind; ++i) {
        const std::string n = std::to_string(i);
        if (store.GetInt("int/" + n, -1) != g * kKeysPerKind + i)
            return ::testing::AssertionFailure() << "int/" << n << " of save " << g;
        if (store.GetFloat("float/" + n, -1.0f) != static_cast<float>(g) + static_cast<float>(i) * 0.25f)
            return ::testing::AssertionFailure() << "float/" << n << " of save " << g;
        if (store.GetString("string/" + n, "?") !=
            std::string(static_cast<size_t>((g * 7 + i) % 700), char('a' + (g + i) % 26)))
            return ::testing::AssertionFailure() << "string/" << n << " of save " << g;
    }
    if (store.HasKey("odd") != (g % 2 == 1) || (g % 2 == 1 && store.GetInt("odd") != g))
        return ::testing::AssertionFailure() << "odd of save " << g;
    return ::testing::AssertionSuccess();
}

[[noreturn]] void RunChild(const std::filesystem::path& file, int reportFd) {
    PreferenceStore store(file);
    if (!store.IsPersistent()) _exit(3);
    int g = store.GetInt("generation", 0);
    for (;;) {
        ++g;
        ApplySave(store, g);
        if (!store.Save()) _exit(2);
        if (write(reportFd, &g, sizeof g) != static_cast<ssize_t>(sizeof g)) _exit(4);
    }
}

class PreferenceStoreKillTest : public testing_support::PrefsFolderTest {};

TEST_F(PreferenceStoreKillTest, EveryKillLeavesTheLastCompletedSave) {
    std::mt19937 rng(20261223);
    // Mostly within a few saves, sometimes before the child has even opened the file.
    std::uniform_int_distribution<int> delayMicros(0, 30000);
    int known = 0;  // the save the store held at the previous check
    int unreported = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // No connection is open here: the child must not inherit one.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            RunChild(file, fds[1]);
        }
        close(fds[1]);
        usleep(static_cast<useconds_t>(delayMicros(rng)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child stopped on its own, status " << status;

        int reported = known;
        int g = 0;
        while (read(fds[0], &g, sizeof g) == static_cast<ssize_t>(sizeof g))
            reported = g;
        close(fds[0]);

        PreferenceStore store(file);
        ASSERT_TRUE(store.IsPersistent());
        const int held = store.GetInt("generation", 0);
        // A save can complete and the child die before it reports it.
        ASSERT_TRUE(held == reported || held == reported + 1)
            << "store holds save " << held << ", last reported " << reported;
        if (held == reported + 1) ++unreported;
        if (held > 0) {
            ASSERT_TRUE(HoldsSave(store, held));
        }
        ASSERT_EQ(log.Count(LogLevel::Error), 0) << log.Entries().back().message;
        known = held;
    }
    EXPECT_GT(known, 0) << "the child never completed a save";
    RecordProperty("saves", known);
    RecordProperty("completedButUnreported", unreported);
}

}  // namespace
}  // namespace ironpaw
