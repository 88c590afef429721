// The on-disk cache of baked meshes against a hostile folder: planted links, files whose checksum
// was recomputed after an edit, oversize files, folders that are not the user's own, and the
// default folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "nav_mesh_impl.h"
#include "nav_test_support.h"
#include "navigation/components.h"
#include "runtime/runtime.h"
#include "support/env_var.h"

using namespace ironpaw;
using namespace navtest;
namespace fs = std::filesystem;

namespace {

// Bakes a small mesh into a temporary cache folder, tampers with the file, the folder or the
// environment, and checks that loading refuses what it should and still delivers a mesh. The
// helpers treat the cache file as raw bytes: fixed offsets locate its fields, values are read or
// overwritten there, and the checksum is then computed anew so that it cannot be what gives the
// edit away. A test first gets a good file from the fixture, damages it, then has the fixture
// confirm one fresh bake followed by one load from the cache.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Where the cache file keeps its checksum and its payload.
constexpr size_t kChecksumAt = 32;
// The checksum takes the eight bytes from 32 to 39, so the payload starts right behind it and the
// sum does not cover itself.
constexpr size_t kPayloadAt = 40;
// The payload holds the settings, the bounds, the tile cache's parameters, the mesh's parameters
// and then the layers. These offsets use the sizes of the structs in memory, so they must change
// together with what is saved.
constexpr size_t kSettingsAt = kPayloadAt;
constexpr size_t kCacheParamsAt = kSettingsAt + sizeof(NavMeshBuildSettings) + sizeof(Bounds);
constexpr size_t kMeshParamsAt = kCacheParamsAt + sizeof(dtTileCacheParams);
// The first layer: after the tile count and that layer's length.
constexpr size_t kFirstLayerAt = kMeshParamsAt + sizeof(dtNavMeshParams) + 2 * sizeof(uint32_t);

// The type of the value decides how many bytes are overwritten: 0.1f writes four. A one-byte field
// needs its type spelled out.
template <class T>
void Poke(std::string& file, size_t at, T value) {
    // A failed ASSERT returns from this function only. The caller carries on with unedited bytes,
    // in a test already marked as failed.
    ASSERT_LE(at + sizeof value, file.size());
    std::memcpy(file.data() + at, &value, sizeof value);
}

template <class T>
T Peek(const std::string& file, size_t at) {
    // Copied out because the offset need not be aligned for T. The caller must make sure that the
    // value lies within the file.
    T value{};
    std::memcpy(&value, file.data() + at, sizeof value);
    return value;
}

// What anyone who can write the file can do: fix the checksum after an edit.
void RecomputeChecksum(std::string& file) {
    // Has to give the same sum as the code that loads the file; otherwise every edit would be
    // refused for its checksum and the deeper checks would never run. The multiplication wraps
    // around at 64 bits, as unsigned arithmetic does.
    uint64_t h = 1469598103934665603ull;
    for (size_t i = kPayloadAt; i < file.size(); ++i) {
        // Without the cast, a byte of 0x80 or more could be sign-extended where char is signed,
        // and would flip the upper bits of the sum too.
        h ^= static_cast<unsigned char>(file[i]);
        h *= 1099511628211ull;
    }
    Poke(file, kChecksumAt, h);
}

class NavCache : public ::testing::Test {
protected:
    // Named after the running test, so tests do not find each other's cache files.
    std::string folder = TempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    NavMeshGeometry geometry = FloorWithWall();
    CapturingLogSink log;
    // Declared after the sink, so it is destroyed before the sink it refers to.
    Log::SinkGuard guard{log};

    void SetUp() override { Log::SetConsoleEnabled(false); }
    void TearDown() override {
        Log::SetConsoleEnabled(true);
        fs::remove_all(folder);
    }

    // Bakes into the cache and returns the file written.
    std::string Cached() {
        NavMeshBakeReport r;
        // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void.
        EXPECT_TRUE(NavMesh::LoadOrBake(geometry, {}, folder, &r)) << r.message;
        EXPECT_FALSE(r.cacheFile.empty());
        return r.cacheFile;
    }

    // The file is not used, the mesh is baked again, and the bake replaces the file.
    void ExpectRebakedAndRewritten(const std::string& what) {
        // Emptied first, so the warning looked for below must come from this load and not from an
        // earlier one.
        log.Clear();
        NavMeshBakeReport r;
        ASSERT_TRUE(NavMesh::LoadOrBake(geometry, {}, folder, &r)) << what;
        EXPECT_FALSE(r.fromCache) << what;
        EXPECT_TRUE(log.HasContaining(LogLevel::Warning, "is damaged")) << what;
        // A second load from the cache shows that the bad file was really replaced by a usable
        // one, not just passed over.
        NavMeshBakeReport again;
        ASSERT_TRUE(NavMesh::LoadOrBake(geometry, {}, folder, &again)) << what;
        EXPECT_TRUE(again.fromCache) << what << ": " << again.message;
    }
};

TEST_F(NavCache, WritingNeverFollowsALinkPlantedAtTheTempOrTheFileName) {
    const std::string file = Cached();
    const std::string name = fs::path(file).filename().string();
    const std::string outside = TempFolder("nav-victims");
    const std::string planted[] = {
        file + ".tmp",
        (fs::path(folder) / detail::CacheTempName(name, 0)).string(),
        file,
    };
    // A symlink cannot be created where a file already exists, so the good file has to go first.
    fs::remove(file);
    for (size_t i = 0; i < std::size(planted); ++i) {
        const std::string victim = outside + "/victim" + std::to_string(i);
        WriteFile(victim, "keep me");
        fs::create_symlink(victim, planted[i]);
    }

    // The link at the file's own name is refused as a cache file, then replaced by the new one.
    ExpectRebakedAndRewritten("links planted");
    for (size_t i = 0; i < std::size(planted); ++i)
        EXPECT_TRUE(ReadFile(outside + "/victim" + std::to_string(i)) == "keep me") << planted[i];
    // The links at the temporary names are still there, so the writer neither followed nor removed
    // them.
    EXPECT_TRUE(fs::is_symlink(planted[0]));
    EXPECT_TRUE(fs::is_symlink(planted[1]));
    // Checked before stat, which follows links and would report the mode of the target instead.
    ASSERT_FALSE(fs::is_symlink(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Save to a path of one's own choosing takes the same care.
    const std::string victim = outside + "/saved";
    WriteFile(victim, "keep me");
    const std::string target = folder + "/saved.bin";
    fs::create_symlink(victim, (fs::path(folder) / detail::CacheTempName("saved.bin", 0)).string());
    auto mesh = MeshOf(NavMesh::Bake(geometry, {}));
    ASSERT_TRUE(mesh);
    const Status saved = mesh->Save(target);
    ASSERT_TRUE(saved) << Why(saved);
    EXPECT_TRUE(ReadFile(victim) == "keep me");
    const auto back = NavMesh::Load(target, mesh->Hash());
    EXPECT_TRUE(back) << Why(back);
    // This folder lies outside the fixture's own, so TearDown does not remove it.
    fs::remove_all(outside);
}

TEST_F(NavCache, FileEditedWithItsChecksumRecomputedIsRefusedAndRebaked) {
    const std::string file = Cached();
    const std::string original = ReadFile(file);
    ASSERT_GT(original.size(), kFirstLayerAt + sizeof(dtTileCacheLayerHeader));
    // Finding the magic number where the first layer should begin confirms the offsets added up
    // before it. If they were off, the edits would hit other fields than the ones they name.
    ASSERT_EQ(Peek<int>(original, kFirstLayerAt + offsetof(dtTileCacheLayerHeader, magic)),
              DT_TILECACHE_MAGIC);
    // The agent's radius is stored twice, in the settings and in the tile cache's parameters.
    // Changing one alone makes the file contradict itself.
    const size_t radius = kSettingsAt + offsetof(NavMeshBuildSettings, agentRadius);
    const size_t cacheRadius = kCacheParamsAt + offsetof(dtTileCacheParams, walkableRadius);

    struct Edit {
        const char* name;
        // The file on its own still agrees with itself: only the requested settings show it.
        bool selfConsistent;
        std::function<void(std::string&)> apply;
    };
    const Edit edits[] = {
        {"a setting", false, [&](std::string& f) { Poke(f, radius, 0.1f); }},
        {"a setting and the parameters it gives", true,
         [&](std::string& f) {
             // With both copies at 0.1 the file agrees with itself, so only a comparison with the
             // settings asked for can refuse it. That is why loading it alone is not tested for
             // this edit.
             Poke(f, radius, 0.1f);
             Poke(f, cacheRadius, 0.1f);
         }},
        {"the tile cache's climb", false,
         [](std::string& f) { Poke(f, kCacheParamsAt + offsetof(dtTileCacheParams, walkableClimb), 5.0f); }},
        {"the obstacle budget", false,
         [](std::string& f) { Poke(f, kCacheParamsAt + offsetof(dtTileCacheParams, maxObstacles), 4096); }},
        {"the tile width", false,
         [](std::string& f) { Poke(f, kCacheParamsAt + offsetof(dtTileCacheParams, width), 200); }},
        {"the mesh's polygons per tile", false,
         [](std::string& f) { Poke(f, kMeshParamsAt + offsetof(dtNavMeshParams, maxPolys), 1 << 8); }},
        {"the mesh's tile size", false,
         [](std::string& f) { Poke(f, kMeshParamsAt + offsetof(dtNavMeshParams, tileWidth), 1000.0f); }},
        {"a layer's width", false,
         [](std::string& f) {
             // The type is given because a plain 255 is an int, and its four bytes would run over
             // the neighbouring one-byte fields.
             Poke<unsigned char>(f, kFirstLayerAt + offsetof(dtTileCacheLayerHeader, width), 255);
         }},
        {"a layer's usable extent", false,
         [](std::string& f) {
             Poke<unsigned char>(f, kFirstLayerAt + offsetof(dtTileCacheLayerHeader, maxx), 250);
         }},
        {"a layer's place in the grid", false,
         [](std::string& f) { Poke(f, kFirstLayerAt + offsetof(dtTileCacheLayerHeader, tx), 1000); }},
    };
    for (const Edit& e : edits) {
        // Each edit starts from a copy of the good file, so edits do not add up and a refusal
        // belongs to the one named.
        std::string edited = original;
        e.apply(edited);
        RecomputeChecksum(edited);
        WriteFile(file, edited);
        if (!e.selfConsistent) {
            EXPECT_FALSE(NavMesh::Load(file, 0)) << e.name;
        }
        ExpectRebakedAndRewritten(e.name);
    }
    // Holds only while baking the same geometry with the same settings is deterministic down to
    // the byte.
    EXPECT_TRUE(ReadFile(file) == original) << "the rebake writes the same bytes";
}

TEST_F(NavCache, OversizeFileIsRefusedWithoutBeingRead) {
    const std::string file = Cached();
    // A real file's header followed by zeros, one byte past the cap (sparse, so cheap to make).
    fs::resize_file(file, (64u << 20) + 1);
    // The size is 67,108,865 bytes. The message is checked as well, since a file padded with zeros
    // could also be refused for its contents, which would not show that the size was looked at.
    const auto refused = NavMesh::Load(file, 0);
    ASSERT_FALSE(refused);
    EXPECT_NE(Why(refused).find("larger than 64 MiB"), std::string::npos) << Why(refused);
    ExpectRebakedAndRewritten("oversize");
    // The rebake must put a new, small file in place; writing over the start of the old one would
    // leave its length unchanged.
    EXPECT_LT(fs::file_size(file), 1u << 20);
}

TEST_F(NavCache, FolderThatIsNotTheUsersOwnIsRefusedAndTheBakeNotCached) {
    const std::string real = TempFolder("nav-real");
    struct Case {
        const char* name;
        std::function<std::string()> make;  // the folder to use, or empty to skip
    };
    const Case cases[] = {
        {"a link to a folder",
         [&] {
             fs::create_symlink(real, folder + "/link");
             return folder + "/link";
         }},
        {"a file",
         [&] {
             WriteFile(folder + "/file", "x");
             return folder + "/file";
         }},
        {"writable by everyone",
         [&] {
             fs::create_directory(folder + "/open");
             // Set in a separate step because the process's umask may take bits away from the mode
             // a folder is created with.
             fs::permissions(folder + "/open", fs::perms::all);
             return folder + "/open";
         }},
        {"another user's",
         [&]() -> std::string {
             fs::create_directory(folder + "/theirs");
             // Only possible with the rights to give a folder away.
             if (::chown((folder + "/theirs").c_str(), 65534, 65534) != 0) return {};
             return folder + "/theirs";
         }},
    };
    for (const Case& c : cases) {
        const std::string used = c.make();
        if (used.empty()) continue;
        log.Clear();
        NavMeshBakeReport r;
        // A refused folder costs only the caching: the bake still succeeds, and the empty file
        // name in the report says that nothing was stored.
        ASSERT_TRUE(NavMesh::LoadOrBake(geometry, {}, used, &r)) << c.name;
        EXPECT_FALSE(r.fromCache) << c.name;
        EXPECT_TRUE(r.cacheFile.empty()) << c.name;
        EXPECT_TRUE(log.HasContaining(LogLevel::Warning, "is refused")) << c.name;
        // This test follows links, so the linked case looks into the real folder, while the plain
        // file is passed over.
        if (fs::is_directory(used)) {
            EXPECT_TRUE(fs::is_empty(used)) << c.name;
        }
    }
    EXPECT_TRUE(fs::is_empty(real)) << "nothing was written through the link";
    fs::remove_all(real);
}

using test::EnvVar;

TEST_F(NavCache, DefaultFolderIsTheUsersOwnAndCreatedPrivate) {
    const std::string xdg = folder + "/xdg", home = folder + "/home";
    EnvVar homeVar("HOME", home);
    {
        EnvVar xdgVar("XDG_CACHE_HOME", xdg);
        // Made after the variables are set, so their values are in place whenever the system looks
        // them up.
        World world;
        EXPECT_EQ(world.GetSystem<NavMeshSystem>().CacheFolder(), xdg + "/ironpaw/navmesh");
    }
    // Unset, empty and relative values all fall back to .cache under the home folder. A relative
    // path would make the cache depend on the working directory.
    for (const std::optional<std::string>& unusable :
         {std::optional<std::string>{}, std::optional<std::string>{""},
          std::optional<std::string>{"relative/cache"}}) {
        EnvVar xdgVar("XDG_CACHE_HOME", unusable);
        World world;
        EXPECT_EQ(world.GetSystem<NavMeshSystem>().CacheFolder(), home + "/.cache/ironpaw/navmesh")
            << unusable.value_or("(unset)");
    }

    // The folder it names is made on first use, for the user alone, and then serves as the cache.
    EnvVar xdgVar("XDG_CACHE_HOME", xdg);
    World world;
    const std::string used = world.GetSystem<NavMeshSystem>().CacheFolder();
    NavMeshBakeReport r;
    ASSERT_TRUE(NavMesh::LoadOrBake(geometry, {}, used, &r)) << r.message;
    // Every level is checked, not just the last, because all three are created by this call and
    // each must be closed to other users.
    for (const std::string& dir : {xdg, xdg + "/ironpaw", used}) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.c_str(), &st), 0) << dir;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    EXPECT_EQ(fs::path(r.cacheFile).parent_path(), fs::path(used));
    ASSERT_TRUE(NavMesh::LoadOrBake(geometry, {}, used, &r));
    EXPECT_TRUE(r.fromCache);
}

}  // namespace
