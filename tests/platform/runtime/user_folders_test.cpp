// The user's own folders: where they are, and which ones a cache may trust.

#include "runtime/user_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "runtime/data_node.h"
#include "support/env_var.h"

namespace {

using namespace ironpaw;
namespace fs = std::filesystem;

using test::EnvVar;

// Checks where per-user folders are placed and when a folder is private enough to hold a cache.
// Each test works in its own temporary root, changing environment variables or permissions there
// and reading back the path, the mode or the refusal text. The folder checks return an empty
// string for acceptance and a reason otherwise. The last test follows that rule into
// ParseDataFile, which must still parse when its cache folder is refused.
class UserFolders : public ::testing::Test {
protected:
    // The process id keeps test runs going on at the same time out of each other's folders.
    fs::path root = fs::temp_directory_path() / ("ironpaw_user_folders_" + std::to_string(::getpid()));
    void SetUp() override {
        // A process id can be reused, so leftovers of an earlier run are removed before the root
        // is made.
        fs::remove_all(root);
        fs::create_directories(root);
        // Set explicitly, since the umask would otherwise decide who can reach the root.
        fs::permissions(root, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(root); }
    // Gives only the permission bits, or 0 if the path cannot be read. It follows links, so a link
    // shows its target's mode.
    static unsigned Mode(const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
};

TEST_F(UserFolders, CacheFolderFollowsXdgCacheHomeElseHome) {
    const std::string home = (root / "home").string(), xdg = (root / "xdg").string();
    EnvVar homeVar("HOME", home);
    struct Case {
        // Keeps unset (nullopt) apart from set but empty; both fall back to HOME, as does a
        // relative path.
        std::optional<std::string> xdg;
        std::string expected;
    };
    for (const Case& c :
         {Case{xdg, xdg + "/ironpaw/assets"}, Case{std::nullopt, home + "/.cache/ironpaw/assets"},
          Case{"", home + "/.cache/ironpaw/assets"},
          Case{"relative/cache", home + "/.cache/ironpaw/assets"}}) {
        EnvVar xdgVar("XDG_CACHE_HOME", c.xdg);
        EXPECT_EQ(user_folders::CacheFolder("assets"), c.expected) << c.xdg.value_or("(unset)");
    }
    EnvVar xdgVar("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(user_folders::UserFolder("XDG_CONFIG_HOME", ".config"), home + "/.config/ironpaw");
}

TEST_F(UserFolders, PreparedFoldersAreTheUsersAloneAndOthersAreRefused) {
    const fs::path made = root / "a" / "b" / "cache";
    EXPECT_EQ(user_folders::PreparePrivateFolder(made.string()), "");
    // The missing parents are created private too, not just the last folder.
    for (const fs::path& p : {root / "a", root / "a" / "b", made})
        EXPECT_EQ(Mode(p), 0700u) << p;
    EXPECT_EQ(user_folders::PreparePrivateFolder(made.string()), "") << "an existing folder is fine too";

    // Refused even though the target has just passed: the link itself is the problem, not where it
    // leads.
    fs::create_directory_symlink(made, root / "link");
    EXPECT_EQ(user_folders::PreparePrivateFolder((root / "link").string()),
              "it is a symbolic link or not a folder");
    // The temporary stream closes at the end of the statement, so the file is on disk for the next
    // check.
    std::ofstream(root / "file") << "x";
    EXPECT_EQ(user_folders::PreparePrivateFolder((root / "file").string()),
              "it is a symbolic link or not a folder");
    EXPECT_EQ(user_folders::PreparePrivateFolder((root / "file" / "below").string()),
              "cannot create '" + (root / "file" / "below").string() + "': Not a directory");

    fs::create_directory(root / "open");
    fs::permissions(root / "open", fs::perms::all);
    EXPECT_EQ(user_folders::CheckPrivateFolder((root / "open").string()), "other users can write to it");
    // This is mode 0750: the group can read but not write. That fails the default check and passes
    // when the second argument is false, which tolerates readers but not writers.
    fs::permissions(root / "open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(user_folders::CheckPrivateFolder((root / "open").string()), "other users can read it");
    EXPECT_EQ(user_folders::CheckPrivateFolder((root / "open").string(), false), "");

    // A private folder inside one that others may write to can be swapped for theirs.
    fs::create_directory(root / "shared");
    fs::create_directory(root / "shared" / "cache");
    // The inner folder is 0700 by itself; only its parent's 0777 causes the refusal, so parents
    // are checked as well.
    fs::permissions(root / "shared" / "cache", fs::perms::owner_all);
    fs::permissions(root / "shared", fs::perms::all);
    EXPECT_NE(user_folders::CheckPrivateFolder((root / "shared" / "cache").string()), "");
}

TEST_F(UserFolders, TheParseCacheUsesNoFolderThatIsNotTheUsersOwn) {
    const fs::path file = root / "level.scene";
    std::ofstream(file) << "objects:\n  - name: a\n";
    const fs::path open = root / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);
    fs::create_directory(root / "private");
    fs::permissions(root / "private", fs::perms::owner_all);
    fs::create_directory_symlink(root / "private", root / "link");
    // Two kinds of refusal: a folder open to everyone, and a link to a folder that would be
    // accepted directly.
    for (const fs::path& refused : {open, root / "link"}) {
        auto parsed = ParseDataFile(file.string(), refused.string());
        ASSERT_TRUE(parsed.Ok()) << refused;
        EXPECT_EQ(parsed.Get().Find("objects")->items.size(), 1u);
        // Both real folders are checked in each pass, because a write through the link would land
        // in "private".
        EXPECT_TRUE(fs::is_empty(open)) << refused;
        EXPECT_TRUE(fs::is_empty(root / "private")) << refused;
    }
    // The user's own folder is made private on first use and then holds the parsed copy.
    const fs::path own = root / "own" / "assets";
    // Neither "own" nor "assets" exists yet, so this call has to create them before it can store
    // the copy.
    ASSERT_TRUE(ParseDataFile(file.string(), own.string()).Ok());
    EXPECT_EQ(Mode(own), 0700u);
    EXPECT_FALSE(fs::is_empty(own));
}

}  // namespace
