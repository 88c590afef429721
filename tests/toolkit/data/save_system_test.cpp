// The typed preferences, the save file and the game data record.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

fs::path TempDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("ironpaw-test-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

KrSaveSystem& MakeSaveSystem(World& world, const fs::path& file) {
    auto& s = world.CreateObject("SaveSystem").AddComponent<KrSaveSystem>();
    s.saveFilePath = file.string();
    s.usePersistentPath = false;
    return s;
}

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
    store.MakeCurrent();
    KrPrefs::SaveBool(true, "useSOunD");
    EXPECT_TRUE(store.HasKey("bOOluseSOunDbOOl"));
    EXPECT_FALSE(KrPrefs::HasInt("useSOunD"));
    EXPECT_EQ(KrPrefs::LoadInt("useSOunD"), 0);
    store.SetInt("bOOlhandbOOl", 5);
    EXPECT_TRUE(KrPrefs::LoadBool("hand"));
    KrPrefs::SaveInt(250, "ToTAl_-_CoINs");
    EXPECT_EQ(store.GetInt("InTEgeRToTAl_-_CoINsInTEgeR"), 250);
    KrPrefs::SaveFloat(0.5f, "f");
    KrPrefs::SaveString("x", "s");
    EXPECT_EQ(KrPrefs::LoadFloat("f"), 0.5f);
    EXPECT_EQ(KrPrefs::LoadString("s"), "x");
    EXPECT_EQ(KrPrefs::LoadString("missing"), "");
    store.SetInt("untagged", 1);
    KrPrefs::DeleteSaveData();
    EXPECT_FALSE(store.HasKey("untagged"));
    EXPECT_FALSE(KrPrefs::HasInt("ToTAl_-_CoINs"));
    PreferenceStore::ClearCurrent();
}

TEST(SaveSystem, SavesMergeWithTheFileAndRestorePoses) {
    QuietLog log;
    fs::path file = TempDir("merge") / "game.sav";
    {
        World world;
        world.CreateScene("A");
        auto& s = MakeSaveSystem(world, file);
        MakeEntity(world, "crate", {1, 2, 3}).SetRotation(Quaternion::Euler(0, 90, 0));
        ASSERT_TRUE(s.Save());
    }
    {
        World world;
        world.CreateScene("B");
        auto& s = MakeSaveSystem(world, file);
        MakeEntity(world, "door", {4, 5, 6});
        ASSERT_TRUE(s.Save());
    }
    auto map = nrbf::ReadFile(file);
    ASSERT_TRUE(map.Ok());
    EXPECT_TRUE(map.Get().Contains("crate")) << "entities not in the scene keep their entries";
    EXPECT_TRUE(map.Get().Contains("door"));
    ASSERT_TRUE(map.Get().Contains("currentSceneBuildIndex"));
    const Map* crate = map.Get().Find("crate")->AsMap();
    ASSERT_TRUE(crate->Contains("KRTOOLS.DataManagement.SaveSystem.GenericSaveableObject"));

    World world;
    world.CreateScene("A");
    auto& s = MakeSaveSystem(world, file);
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
    s.Delete();
    EXPECT_TRUE(log.sink.Has(LogLevel::Info, "Deleting Save File"));
    auto& empty = world.CreateObject("E").AddComponent<KrSaveSystem>();
    empty.usePersistentPath = false;
    EXPECT_EQ(empty.PathToSaveFile(), "");
    empty.saveFilePath = "later.sav";
    EXPECT_EQ(empty.PathToSaveFile(), "later.sav") << "an empty path is worked out again on every use";
}

TEST(SaveSystem, DamagedFileIsKeptAsideAndSavingGoesOn) {
    QuietLog log;
    fs::path dir = TempDir("damaged");
    fs::path file = dir / "game.sav";
    std::ofstream(file) << "not a save file";
    World world;
    world.CreateScene("A");
    auto& s = MakeSaveSystem(world, file);
    MakeEntity(world, "crate", {1, 2, 3});
    s.Load();
    EXPECT_GE(log.sink.Count(LogLevel::Error), 1);
    ASSERT_TRUE(s.Save());
    EXPECT_TRUE(nrbf::ReadFile(file).Ok()) << "the new save is readable";
    int aside = 0;
    for (auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("game.sav.damaged-", 0) == 0) {
            ++aside;
            std::ifstream in(entry.path());
            std::string content((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(content, "not a save file") << "the damaged file is kept as it was";
        }
    EXPECT_EQ(aside, 1);
}

TEST(GameData, ClampsAndNotifiesOnEveryChange) {
    GameData data;
    data.minMaxCoins = {0, 9999};
    int updates = 0;
    data.onCoinsUpdated.AddListener([&] { ++updates; });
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
    auto record = std::make_shared<GameData>();
    record->minMaxCoins = {0, 100};
    record->debugMode = true;
    auto build = [&](World& world) -> SceneObject& {
        world.CreateScene("Main");
        auto& root = world.CreateObject("Data");
        root.SetActive(false);
        root.AddComponent<SaveableEntity>().uniqueIdentifier = "gameData";
        auto& manager = root.AddComponent<KRTOOLS::Core::GameDataManager>();
        manager.autoLoad = true;
        manager.autoSave = true;
        manager.gameData = record;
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
    EXPECT_EQ(*state->Find("gameDATA")->AsMap()->Find("coins")->AsInt32(), 500);
    record->coins = 0;
    World world;
    build(world).SetActive(true);
    EXPECT_EQ(record->Coins(), 100) << "loaded coins are clamped";
}
