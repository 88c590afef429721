// A child process saves the game and writes the preference store in a loop and is killed at random
// moments. Every time, the save file parses and the store opens, each holding the last completed
// write (or the one in flight when the kill came just after it finished).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "nrbf/nrbf.h"
#include "prefs/preference_store.h"
#include "toolkit/data/prefs.h"
#include "toolkit/data/save_system.h"

using namespace ironpaw;
namespace fs = std::filesystem;
using namespace KRTOOLS::DataManagement::SaveSystem;

namespace {

[[noreturn]] void ChildLoop(const fs::path& dir, int reportFd) {
    Log::SetConsoleEnabled(false);
    PreferenceStore store(dir / "prefs.db");
    store.MakeCurrent();
    World world;
    world.CreateScene("Kill");
    auto& saver = world.CreateObject("Saver").AddComponent<KrSaveSystem>();
    saver.saveFilePath = (dir / "game.sav").string();
    saver.usePersistentPath = false;
    auto& crate = world.CreateObject("crate");
    crate.AddComponent<SaveableEntity>().uniqueIdentifier = "crate";
    crate.AddComponent<GenericSaveableObject>();
    for (int32_t i = 1;; ++i) {
        crate.SetPosition({static_cast<float>(i), 0, 0});
        if (!saver.Save()) _exit(3);
        KRTOOLS::DataManagement::KrPrefs::SaveInt(i, "counter");
        KRTOOLS::DataManagement::KrPrefs::Save();
        if (write(reportFd, &i, sizeof i) != sizeof i) _exit(4);
    }
}

}  // namespace

TEST(KillDuringSaves, SaveFileAndStoreSurviveEveryKill) {
    fs::path dir = fs::temp_directory_path() / ("ironpaw-kill-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> delayMicros(0, 30000);
    int checked = 0;
    for (int round = 0; round < 200; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            ChildLoop(dir, fds[1]);
        }
        close(fds[1]);
        usleep(delayMicros(rng));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        int32_t last = 0, value = 0;
        while (read(fds[0], &value, sizeof value) == sizeof value)
            last = value;
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own, status " << status;
        if (last == 0 && !fs::exists(dir / "game.sav")) continue;  // killed before the first save

        auto map = nrbf::ReadFile(dir / "game.sav");
        ASSERT_TRUE(map.Ok()) << "round " << round << ": " << map.GetError().message;
        const nrbf::Value* crate = map.Get().Find("crate");
        ASSERT_NE(crate, nullptr);
        float x = crate->AsMap()
                      ->Find("KRTOOLS.DataManagement.SaveSystem.GenericSaveableObject")
                      ->AsMap()
                      ->Find("position")
                      ->AsVector3()
                      ->x;
        // The child starts again from 1 each round, so what is on disk is this round's write.
        EXPECT_TRUE(x == static_cast<float>(last) || x == static_cast<float>(last + 1) || last == 0)
            << "round " << round << ": saved " << x << ", last reported " << last;

        Log::SetConsoleEnabled(false);
        PreferenceStore store(dir / "prefs.db");
        Log::SetConsoleEnabled(true);
        int counter = store.GetInt("InTEgeRcounterInTEgeR", 0);
        EXPECT_TRUE(counter == last || counter == last + 1 || (last == 0 && counter >= 0))
            << "round " << round << ": stored " << counter << ", last reported " << last;
        ++checked;
    }
    EXPECT_GT(checked, 150);
    fs::remove_all(dir);
}
