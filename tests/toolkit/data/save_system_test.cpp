// The typed preferences, the save file and the game data record.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "app/application.h"
#include "nrbf/nrbf.h"
#include "prefs/preference_store.h"
#include "support/quiet_log.h"
#include "toolkit/core/core.h"
#include "toolkit/data/game_data.h"
#include "toolkit/data/prefs.h"

using namespace ironpaw;
namespace fs = std::filesystem;
using KRTOOLS::DataManagement::KrPrefs;
using namespace KRTOOLS::DataManagement::SaveSystem;

namespace {

using ironpaw::test::QuietLog;

// The process id keeps parallel runs of the test program apart. Clearing first means a repeated
// name within one run starts empty too, so files written under an earlier call with that name are
// gone after this one.
fs::path TempDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("ironpaw-test-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The persistent path is switched off so that the given file is the one used. The returned
// reference points into `world` and must not outlive it.
KrSaveSystem& MakeSaveSystem(World& world, const fs::path& file) {
    auto& s = world.CreateObject("SaveSystem").AddComponent<KrSaveSystem>();
    s.saveFilePath = file.string();
    s.usePersistentPath = false;
    return s;
}

// Loads scene `index` of a build list of two empty scenes, so that it has a real build index.
void EnterBuildScene(World& world, const fs::path& dir, int index) {
    const fs::path root = dir / "assets";
    fs::create_directories(root / "scenes");
    for (const char* name : {"menu", "play"})
        std::ofstream(root / "scenes" / (std::string(name) + ".scene")) << "objects: []\n";
    // The build list names scenes relative to the asset root, and a scene's position in the list
    // is its build index: 0 is the menu and 1 is play.
    world.SetAssetRoot(root.string());
    world.Scenes().SetBuildList({"scenes/menu.scene", "scenes/play.scene"});
    // The gtest ASSERT macros need a function returning void, and a failure here leaves only this
    // helper; the calling test runs on.
    ASSERT_TRUE(world.Scenes().LoadScene(index));
    ASSERT_EQ(world.ActiveScene()->BuildIndex(), index);
}

// Binary mode gives the bytes as stored, so two results can be compared for an untouched file. A
// file that cannot be opened yields an empty string, not an error.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Files beside the save whose names start with `prefix`.
std::vector<fs::path> FilesStartingWith(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> found;
    // Only the directory itself is walked, in no particular order. Searching backwards from
    // position 0 can match only at the start of the name, so "game.sav.damaged-" does not pick up
    // "game.sav.bak.damaged-...".
    for (auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    return found;
}

// The id serves both as the object's name, which the error messages quote, and as the key of its
// entry in the save file. The second component is the one that saves and restores the pose.
SceneObject& MakeEntity(World& world, const std::string& id, Vector3 position) {
    auto& o = world.CreateObject(id);
    o.AddComponent<SaveableEntity>().uniqueIdentifier = id;
    o.AddComponent<GenericSaveableObject>();
    o.SetPosition(position);
    return o;
}

}  // namespace

TEST(KrPrefs, TagsSeparateTypesAndFlagsAreIntegers) {
    PreferenceStore store;
    // The static KrPrefs calls take no store and work on the current one, so this store is made
    // current before the first call. It is given up at the end, before the local object is
    // destroyed.
    store.MakeCurrent();
    KrPrefs::SaveBool(true, "useSOunD");
    // The key is the name with the type's tag on both sides: "bOOl" + "useSOunD" + "bOOl". An int
    // of the same name lies under another tag, so the two lookups below find nothing and the load
    // gives 0.
    EXPECT_TRUE(store.HasKey("bOOluseSOunDbOOl"));
    EXPECT_FALSE(KrPrefs::HasInt("useSOunD"));
    EXPECT_EQ(KrPrefs::LoadInt("useSOunD"), 0);
    // Writing 5 straight into the store under the tagged key shows that a flag is read from an
    // integer and that values other than 1 count as true.
    store.SetInt("bOOlhandbOOl", 5);
    EXPECT_TRUE(KrPrefs::LoadBool("hand"));
    KrPrefs::SaveInt(250, "ToTAl_-_CoINs");
    EXPECT_EQ(store.GetInt("InTEgeRToTAl_-_CoINsInTEgeR"), 250);
    KrPrefs::SaveFloat(0.5f, "f");
    KrPrefs::SaveString("x", "s");
    EXPECT_EQ(KrPrefs::LoadFloat("f"), 0.5f);
    EXPECT_EQ(KrPrefs::LoadString("s"), "x");
    EXPECT_EQ(KrPrefs::LoadString("missing"), "");
    // A key without a tag could not have come from KrPrefs; its disappearance shows that the
    // deletion empties the whole store.
    store.SetInt("untagged", 1);
    KrPrefs::DeleteSaveData();
    EXPECT_FALSE(store.HasKey("untagged"));
    EXPECT_FALSE(KrPrefs::HasInt("ToTAl_-_CoINs"));
    PreferenceStore::ClearCurrent();
}

TEST(SaveSystem, SavesMergeWithTheFileAndRestorePoses) {
    QuietLog log;
    fs::path dir = TempDir("merge");
    fs::path file = dir / "game.sav";
    {
        // This world ends with the block, so nothing but the file can carry the crate over to the
        // second save.
        World world;
        EnterBuildScene(world, dir, 1);
        auto& s = MakeSaveSystem(world, file);
        MakeEntity(world, "crate", {1, 2, 3}).SetRotation(Quaternion::Euler(0, 90, 0));
        ASSERT_TRUE(s.Save());
    }
    EXPECT_EQ(*nrbf::ReadFile(file).Get().Find("currentSceneBuildIndex")->AsInt32(), 1);
    {
        World world;
        EnterBuildScene(world, dir, 0);
        auto& s = MakeSaveSystem(world, file);
        // Only the door exists in this scene. The crate's entry can reach the new file only if
        // saving reads the old one first and adds to it.
        MakeEntity(world, "door", {4, 5, 6});
        ASSERT_TRUE(s.Save());
    }
    auto map = nrbf::ReadFile(file);
    ASSERT_TRUE(map.Ok());
    EXPECT_TRUE(map.Get().Contains("crate")) << "entities not in the scene keep their entries";
    EXPECT_TRUE(map.Get().Contains("door"));
    ASSERT_TRUE(map.Get().Contains("currentSceneBuildIndex"));
    EXPECT_EQ(*map.Get().Find("currentSceneBuildIndex")->AsInt32(), 0) << "the scene of the last save";
    // The three entries are the crate, the door and the scene index, which shares the root map
    // with the entity identifiers.
    EXPECT_EQ(map.Get().Size(), 3u);
    // The pointer refers into `map`, which therefore has to stay alive for the check after it. An
    // entity's entry is itself a map, keyed by the full type name of each component.
    const Map* crate = map.Get().Find("crate")->AsMap();
    ASSERT_TRUE(crate->Contains("KRTOOLS.DataManagement.SaveSystem.GenericSaveableObject"));

    World world;
    world.CreateScene("A");
    auto& s = MakeSaveSystem(world, file);
    // The crate starts at the origin and unrotated, so the pose checked below can come only from
    // the file, where the first of the two saves put it.
    auto& again = MakeEntity(world, "crate", {0, 0, 0});
    auto& fresh = MakeEntity(world, "new", {7, 7, 7});
    s.Load();
    EXPECT_EQ(again.Position(), Vector3(1, 2, 3));
    EXPECT_EQ(again.Rotation(), Quaternion::Euler(0, 90, 0)) << "a quarter turn about the vertical axis";
    EXPECT_EQ(fresh.Position(), Vector3(7, 7, 7)) << "no entry: not restored";
    EXPECT_TRUE(log.sink.Has(LogLevel::Info, "Loading Save File"));
}

TEST(SaveSystem, MissingFileAndDelete) {
    QuietLog log;
    fs::path file = TempDir("missing") / "none.sav";
    World world;
    world.CreateScene("A");
    auto& s = MakeSaveSystem(world, file);
    s.Load();
    EXPECT_TRUE(log.sink.Has(LogLevel::Info, "Save File Does Not Exists!"));
    // There is still no file at this point; the deletion logs its message all the same.
    s.Delete();
    EXPECT_TRUE(log.sink.Has(LogLevel::Info, "Deleting Save File"));
    auto& empty = world.CreateObject("E").AddComponent<KrSaveSystem>();
    empty.usePersistentPath = false;
    // Asking for the path before the field is set matters: a result remembered from this call
    // would show up in the check after the assignment.
    EXPECT_EQ(empty.PathToSaveFile(), "");
    empty.saveFilePath = "later.sav";
    EXPECT_EQ(empty.PathToSaveFile(), "later.sav") << "an empty path is worked out again on every use";
}

TEST(SaveSystem, ADamagedFileIsKeptAsideAndThePreviousGenerationRestored) {
    enum class Previous { Good, Missing, Damaged };
    // The crate is saved at x = 1 and then at x = 4. A restored (1, 2, 3) therefore comes from the
    // previous generation, while (0, 0, 0) is simply where the crate stood before the load,
    // meaning nothing was restored.
    const struct {
        const char* name;
        Previous previous;
        Vector3 restored;  // the crate's position after the load
        int keptAside;     // damaged files beside the save afterwards
        const char* warning;
    } cases[] = {
        {"previous generation good", Previous::Good, {1, 2, 3}, 1, "the previous save "},
        {"no previous generation", Previous::Missing, {0, 0, 0}, 1, "There is no previous save to restore"},
        {"previous generation damaged too", Previous::Damaged, {0, 0, 0}, 2, "Saving starts afresh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuietLog log;
        // The same directory is emptied for every row, so files set aside in one row are not
        // counted in the next.
        fs::path dir = TempDir("damaged");
        fs::path file = dir / "game.sav";
        const fs::path previous = file.string() + ".bak";
        for (float x : {1.0f, 4.0f}) {  // two saves: the first becomes the previous generation
            World world;
            world.CreateScene("A");
            MakeEntity(world, "crate", {x, 2, 3});
            ASSERT_TRUE(MakeSaveSystem(world, file).Save());
        }
        // The second save must have left the first one under the ".bak" name, otherwise the rows
        // below would not differ in the way their names say.
        ASSERT_TRUE(fs::exists(previous));
        // The temporary stream is closed at the end of the statement, so the damaged bytes are on
        // disk before the load reads them. The same holds for the previous generation two lines
        // down.
        std::ofstream(file, std::ios::binary) << "not a save file";
        if (c.previous == Previous::Missing) fs::remove(previous);
        if (c.previous == Previous::Damaged) std::ofstream(previous, std::ios::binary) << "damaged too";

        World world;
        world.CreateScene("A");
        auto& s = MakeSaveSystem(world, file);
        auto& crate = MakeEntity(world, "crate", {0, 0, 0});
        // A fresh world does the loading, with the crate at the origin. The load meets the damaged
        // file, puts it aside and only then depends on the state of the previous generation.
        s.Load();
        EXPECT_EQ(crate.Position(), c.restored);
        EXPECT_TRUE(
            log.sink.HasContaining(LogLevel::Error, "The save file " + file.string() + " cannot be read"));
        EXPECT_TRUE(log.sink.HasContaining(
            LogLevel::Error, "The damaged save file was kept as " + file.string() + ".damaged-"));
        EXPECT_TRUE(log.sink.HasContaining(LogLevel::Warning, c.warning));
        // Only the start of the name is compared because the rest varies. A damaged previous
        // generation goes under "game.sav.bak.damaged-" and is counted separately below.
        const std::vector<fs::path> aside = FilesStartingWith(dir, "game.sav.damaged-");
        EXPECT_EQ(aside.size(), 1u) << "the damaged save, under a dated name";
        // A failed EXPECT does not end the test, so the element is read only when there is one.
        if (!aside.empty()) {
            EXPECT_EQ(Contents(aside[0]), "not a save file") << "kept as it was";
        }
        // The row with two files kept aside has one from the save and one from the previous
        // generation; in the other rows the latter count is 0.
        EXPECT_EQ(FilesStartingWith(dir, "game.sav.bak.damaged-").size(), c.keptAside == 2 ? 1u : 0u);

        // The next save starts from what was restored and keeps it.
        MakeEntity(world, "door", {9, 9, 9});
        ASSERT_TRUE(s.Save());
        auto saved = nrbf::ReadFile(file);
        ASSERT_TRUE(saved.Ok());
        EXPECT_TRUE(saved.Get().Contains("door"));
        // Only in the first row does the crate stand at (1, 2, 3) when the second save is made.
        // The lookup goes from entity identifier to component type to field.
        if (c.previous == Previous::Good) {
            EXPECT_EQ(*saved.Get()
                           .Find("crate")
                           ->AsMap()
                           ->Find("KRTOOLS.DataManagement.SaveSystem.GenericSaveableObject")
                           ->AsMap()
                           ->Find("position")
                           ->AsVector3(),
                      (nrbf::Vector3Record{1, 2, 3}))
                << "the restored pose, saved again";
        }
    }
}

TEST(SaveSystem, ASaveThatIsALinkIsNeitherReadNorReplaced) {
    QuietLog log;
    fs::path dir = TempDir("link");
    const fs::path target = dir / "elsewhere.sav";
    Map other;
    // The target is a well-formed save file, so the refusal must come from the link and not from
    // unreadable content.
    other.Set("crate", nrbf::Value(7));
    ASSERT_TRUE(nrbf::WriteFile(target, other).Ok());
    const std::string before = Contents(target);
    const fs::path file = dir / "game.sav";
    fs::create_symlink(target, file);
    World world;
    world.CreateScene("A");
    auto& s = MakeSaveSystem(world, file);
    MakeEntity(world, "crate", {1, 2, 3});
    EXPECT_FALSE(s.Save());
    s.Load();
    EXPECT_TRUE(
        log.sink.HasContaining(LogLevel::Error, "is a symbolic link; it is neither read nor replaced"));
    // Both checks are needed: writing through the link would change the target, while renaming a
    // new file over the link would leave the target alone but turn the link into a plain file.
    EXPECT_EQ(Contents(target), before);
    EXPECT_TRUE(fs::is_symlink(file));
}

TEST(SaveSystem, EntriesOfOtherEntitiesKeepEveryValueTheyHold) {
    // Entities not in the scene may hold values the game's own components never write.
    QuietLog log;
    fs::path file = TempDir("carry") / "game.sav";
    Map state;
    // Each value is one that a careless conversion would change: 2 to the power 40 does not fit in
    // 32 bits, 0.1 differs between float and double, and a null entry could be dropped altogether.
    state.Set("big", std::int64_t{1} << 40);
    state.Set("precise", 0.1);
    state.Set("nothing", nrbf::Value());
    state.Set("name", "gate");
    // The decimal is given as text, so its trailing zero would be lost if it passed through a
    // number.
    state.Set("price", nrbf::Decimal{"12.50"});
    // 638000000000000000 is below 2 to the power 62 (about 4.6e18), so the extra bit does not
    // overlap it, and losing either part shows in the comparison.
    state.Set("when", nrbf::DateTime{(std::uint64_t{1} << 62) | 638000000000000000u});
    Map nested;
    nested.Set("deeper", Map());
    nested.Set("letter", char16_t{u'\u00e9'});
    state.Set("nested", std::move(nested));
    Map entity;
    entity.Set("Other.Component", std::move(state));
    Map root;
    // The entity is copied here, unlike the maps moved above, because the final comparison needs
    // it intact.
    root.Set("elsewhere", entity);
    ASSERT_TRUE(nrbf::WriteFile(file, root).Ok());

    World world;
    world.CreateScene("A");
    auto& s = MakeSaveSystem(world, file);
    MakeEntity(world, "crate", {1, 2, 3});
    // Loading and then saving sends the foreign entry through both reading and writing, while the
    // crate gives the save something of its own to store.
    s.Load();
    ASSERT_TRUE(s.Save());
    auto saved = nrbf::ReadFile(file);
    ASSERT_TRUE(saved.Ok()) << saved.GetError().message;
    ASSERT_NE(saved.Get().Find("elsewhere"), nullptr);
    EXPECT_EQ(*saved.Get().Find("elsewhere"), nrbf::Value(entity));
    EXPECT_EQ(log.sink.Count(LogLevel::Error), 0);
}

TEST(SaveSystem, AnEntryThatIsNotAMapStopsTheRestoreThere) {
    QuietLog log;
    fs::path file = TempDir("notamap") / "game.sav";
    World world;
    world.CreateScene("A");
    auto& s = MakeSaveSystem(world, file);
    auto& first = MakeEntity(world, "first", {1, 1, 1});
    auto& second = MakeEntity(world, "second", {2, 2, 2});
    auto& third = MakeEntity(world, "third", {3, 3, 3});
    ASSERT_TRUE(s.Save());
    Map map = nrbf::ReadFile(file).Get();
    // The file comes from a real save, and only this one entry is replaced, so the other two are
    // known to be restorable.
    map.Set("second", nrbf::Value(5));
    ASSERT_TRUE(nrbf::WriteFile(file, map).Ok());
    // Everything is moved to the origin so that a restored position can be told from one never
    // touched. The checks below also rely on the entities being restored in the order they were
    // created.
    for (SceneObject* o : {&first, &second, &third})
        o->SetPosition({0, 0, 0});
    s.Load();
    EXPECT_EQ(first.Position(), Vector3(1, 1, 1)) << "restored before the failure";
    EXPECT_EQ(second.Position(), Vector3(0, 0, 0));
    EXPECT_EQ(third.Position(), Vector3(0, 0, 0)) << "not restored after it";
    EXPECT_TRUE(log.sink.Has(LogLevel::Error, "The saved state of 'second' is not a map"));
}

TEST(SaveSystem, APoseStateWithoutItsVectorsIsRefused) {
    QuietLog log;
    World world;
    world.CreateScene("A");
    auto& crate = MakeEntity(world, "crate", {1, 2, 3});
    auto& pose = *crate.GetComponent<GenericSaveableObject>();
    // An empty optional leaves its key out of the map altogether, which is a different case from a
    // key with a value of the wrong type.
    auto state = [](std::optional<nrbf::Value> position, std::optional<nrbf::Value> rotation) {
        Map map;
        if (position) map.Set("position", *position);
        if (rotation) map.Set("rotation", *rotation);
        return nrbf::Value(std::move(map));
    };
    const nrbf::Value vector = nrbf::Vector3Record{7, 7, 7};
    const struct {
        const char* name;
        nrbf::Value state;
    } cases[] = {
        {"no rotation", state(vector, std::nullopt)},
        {"no position", state(std::nullopt, vector)},
        {"position of another type", state(nrbf::Value(7), vector)},
        {"not a map", nrbf::Value("7, 7, 7")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without clearing, the error logged for one row would satisfy the check of the next.
        log.sink.Clear();
        EXPECT_FALSE(pose.RestoreState(c.state));
        // In the first row the position is valid and only the rotation is missing, so a position
        // applied before both were checked would show here as (7, 7, 7).
        EXPECT_EQ(crate.Position(), Vector3(1, 2, 3)) << "nothing changes";
        EXPECT_TRUE(
            log.sink.Has(LogLevel::Error, "The saved state of 'crate' has no position and rotation vectors"));
    }
    // The same helper with both vectors is accepted, which shows that the refusals above are due
    // to the parts left out. The rotation too is a record of three numbers.
    EXPECT_TRUE(pose.RestoreState(state(vector, vector)));
    EXPECT_EQ(crate.Position(), Vector3(7, 7, 7));
}

TEST(SaveSystem, DeleteRemovesBothGenerations) {
    QuietLog log;
    fs::path dir = TempDir("delete");
    fs::path file = dir / "game.sav";
    World world;
    world.CreateScene("A");
    auto& s = MakeSaveSystem(world, file);
    MakeEntity(world, "crate", {1, 2, 3});
    ASSERT_TRUE(s.Save());
    // The first save creates the file and the second turns it into the ".bak" generation, so the
    // deletion has two files to remove.
    ASSERT_TRUE(s.Save());
    ASSERT_TRUE(fs::exists(file.string() + ".bak"));
    s.Delete();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file.string() + ".bak")) << "a deleted save cannot come back from it";
}

TEST(GameData, ClampsAndNotifiesOnEveryChange) {
    GameData data;
    data.minMaxCoins = {0, 9999};
    int updates = 0;
    data.onCoinsUpdated.AddListener([&] { ++updates; });
    // Traced through: 12000 is cut to 9999, then 20 is set, 20 - 50 = -30 is raised to 0, and
    // subtracting 0 leaves 0. That makes four calls and four notifications.
    data.SetCoins(12000);
    EXPECT_EQ(data.Coins(), 9999);
    data.SetCoins(20);
    data.SubtractCoins(50);
    EXPECT_EQ(data.Coins(), 0);
    data.SubtractCoins(0);
    EXPECT_EQ(updates, 4) << "also when the value does not change";
    GameData zero;
    zero.AddCoins(5);
    EXPECT_EQ(zero.Coins(), 0) << "bounds left at (0, 0)";
}

TEST(GameDataManager, LoadsOnActivationSavesOnDeactivationAndClampsLoadedCoins) {
    QuietLog log;
    fs::path file = TempDir("gamedata") / "game.sav";
    // The record is shared by the managers of both worlds and outlives the first, so its coins
    // have to be reset by hand before the second load can prove anything.
    auto record = std::make_shared<GameData>();
    record->minMaxCoins = {0, 100};
    record->debugMode = true;
    auto build = [&](World& world) -> SceneObject& {
        world.CreateScene("Main");
        auto& root = world.CreateObject("Data");
        // The object stays inactive while its components are added and filled in, because
        // activation triggers the automatic load and needs the record and the file path to be set.
        root.SetActive(false);
        root.AddComponent<SaveableEntity>().uniqueIdentifier = "gameData";
        auto& manager = root.AddComponent<KRTOOLS::Core::GameDataManager>();
        manager.autoLoad = true;
        manager.autoSave = true;
        manager.gameData = record;
        // The manager gets no reference to the save system; it sits on a child of the manager's
        // object.
        auto& saver = world.CreateObject("Saver", &root).AddComponent<KrSaveSystem>();
        saver.saveFilePath = file.string();
        saver.usePersistentPath = false;
        return root;
    };
    {
        World world;
        SceneObject& root = build(world);
        root.SetActive(true);
        record->coins = 500;    // out of bounds, as if edited in the file
        root.SetActive(false);  // saves
    }
    auto map = nrbf::ReadFile(file);
    ASSERT_TRUE(map.Ok());
    const Map* state = map.Get().Find("gameData")->AsMap()->Find("KRTOOLS.Core.GameDataManager")->AsMap();
    // The saved 500 shows that writing the field directly bypasses the bounds and that saving does
    // not apply them.
    EXPECT_EQ(*state->Find("gameDATA")->AsMap()->Find("coins")->AsInt32(), 500);
    // With 0 in memory, the 100 expected below can come only from the stored 500 cut down to the
    // upper bound.
    record->coins = 0;
    World world;
    build(world).SetActive(true);
    EXPECT_EQ(record->Coins(), 100) << "loaded coins are clamped";
}

TEST(GameDataManager, WithAutoLoadAndAutoSaveOffNeitherLoadsNorSaves) {
    QuietLog log;
    fs::path file = TempDir("noauto") / "game.sav";
    // The file is built from the inside out, giving gameData, then the component's type name, then
    // gameDATA, then coins. These keys must match what the manager reads, or the explicit load at
    // the end finds nothing.
    Map data;
    data.Set("debugMode", false);
    data.Set("coins", 42);
    Map manager;
    manager.Set("gameDATA", std::move(data));
    Map entity;
    entity.Set("KRTOOLS.Core.GameDataManager", std::move(manager));
    Map root;
    root.Set("gameData", std::move(entity));
    ASSERT_TRUE(nrbf::WriteFile(file, root).Ok());
    const std::string before = Contents(file);

    auto record = std::make_shared<GameData>();
    record->minMaxCoins = {0, 100};
    // Memory holds 7 and later 9 while the file holds 42, so each check can tell where its value
    // came from. All three lie within the bounds, so clamping cannot blur the result.
    record->coins = 7;
    World world;
    world.CreateScene("Main");
    auto& object = world.CreateObject("Data");
    object.SetActive(false);
    object.AddComponent<SaveableEntity>().uniqueIdentifier = "gameData";
    auto& owner = object.AddComponent<KRTOOLS::Core::GameDataManager>();
    owner.gameData = record;
    auto& saver = world.CreateObject("Saver", &object).AddComponent<KrSaveSystem>();
    saver.saveFilePath = file.string();
    saver.usePersistentPath = false;
    object.SetActive(true);
    EXPECT_EQ(record->Coins(), 7) << "not loaded on activation";
    EXPECT_FALSE(log.sink.Has(LogLevel::Info, "Loading Save File"));
    record->coins = 9;
    object.SetActive(false);
    EXPECT_EQ(Contents(file), before) << "not saved on deactivation";
    EXPECT_FALSE(log.sink.Has(LogLevel::Info, "Saving Save File"));
    // The object is inactive by now, and the explicit call still loads.
    owner.Load();
    EXPECT_EQ(record->Coins(), 42) << "the switches only govern the automatic calls";
}

TEST(SaveableEntity, TheValidatorWarnsAboutTheSceneIndexKeyAndSharedIdentifiers) {
    QuietLog log;
    const fs::path root = TempDir("validate") / "assets";
    fs::create_directories(root / "scenes");
    std::ofstream(root / "scenes" / "level.scene")
        << "objects:\n"
           "  - name: Door\n"
           "    components:\n"
           "      - type: KRTOOLS.DataManagement.SaveSystem.SaveableEntity\n"
           "        uniqueIdentifier: door\n"
           "    children:\n"
           "      - name: Handle\n"
           "        components:\n"
           "          - type: KRTOOLS.DataManagement.SaveSystem.SaveableEntity\n"
           "            uniqueIdentifier: door\n"
           "  - name: Index\n"
           "    components:\n"
           "      - type: KRTOOLS.DataManagement.SaveSystem.SaveableEntity\n"
           "        uniqueIdentifier: currentSceneBuildIndex\n"
           "  - name: Crate\n"
           "    components:\n"
           "      - type: KRTOOLS.DataManagement.SaveSystem.SaveableEntity\n"
           "        uniqueIdentifier: crate\n";
    World world;
    world.Assets().SetRoot(root.string());
    world.Assets().AddValidator(MakeSaveableEntityValidator());
    // The returned list carries only errors. What this validator finds goes to the log, so the
    // list stays empty although two identifiers are objected to.
    const std::vector<LoadError> errors = world.Assets().ValidateAll();
    EXPECT_TRUE(errors.empty()) << "warnings, not errors";
    EXPECT_TRUE(
        log.sink.Has(LogLevel::Warning,
                     "scenes/level.scene: Door/Handle: the uniqueIdentifier \"door\" is also used by Door; "
                     "the save keeps only one of their states"));
    EXPECT_TRUE(log.sink.Has(
        LogLevel::Warning,
        "scenes/level.scene: Index: the saveable entity's uniqueIdentifier is "
        "\"currentSceneBuildIndex\", the key the save file keeps the scene's build index under"));
    // One warning is for the handle and one for the index object. The door that used the shared
    // identifier first gets none of its own.
    EXPECT_EQ(log.sink.Count(LogLevel::Warning), 2) << "nothing about the crate";
}
