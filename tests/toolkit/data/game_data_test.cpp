// The game-data owner under the root object: the copy of the root object that a newly loaded scene
// brings still loads and saves before it goes, and a debug switch read from the save file leaves
// the engine log alone.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/application.h"
#include "nrbf/nrbf.h"
#include "toolkit/core/core.h"
#include "toolkit/data/game_data.h"

using namespace ironpaw;
namespace fs = std::filesystem;
using KRTOOLS::Core::GameDataManager;
using KRTOOLS::Core::GameManager;
using namespace KRTOOLS::DataManagement::SaveSystem;

namespace {

// Removed after the world, whose teardown still saves.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("ironpaw-gamedata-" + std::to_string(::getpid()));
    TempDir() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

struct GameDataFixture : ::testing::Test {
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
    TempDir dir;
    std::shared_ptr<GameData> record = std::make_shared<GameData>();
    World world;

    GameDataFixture() {
        Log::SetConsoleEnabled(false);
        record->minMaxCoins = {0, 1000};
        record->debugMode = true;  // the owner's creation step sets the log switch from it
    }
    ~GameDataFixture() override {
        Log::SetEnabled(true);
        Log::SetConsoleEnabled(true);
    }
    fs::path SavePath() const { return dir.path / "game.sav"; }

    // The authored root object: GameManager over a child with the save system, the saveable entity
    // and the game-data owner, loading when activated and saving when deactivated.
    SceneObject& RootObject(const std::string& name) {
        auto& root = world.CreateObject(name);
        root.SetActive(false);
        root.AddComponent<GameManager>();
        auto& data = world.CreateObject("GameDataManager", &root);
        auto& saver = data.AddComponent<KrSaveSystem>();
        saver.saveFilePath = SavePath().string();
        saver.usePersistentPath = false;
        data.AddComponent<SaveableEntity>().uniqueIdentifier = "gameData";
        auto& manager = data.AddComponent<GameDataManager>();
        manager.autoLoad = manager.autoSave = true;
        manager.gameData = record;
        root.SetActive(true);
        return root;
    }

    void WriteSave(bool debugMode, int32_t coins) {
        nrbf::Map data;
        data.Set("debugMode", nrbf::Value(debugMode));
        data.Set("coins", nrbf::Value(coins));
        nrbf::Map state;
        state.Set("gameDATA", nrbf::Value(std::move(data)));
        nrbf::Map entity;
        entity.Set("KRTOOLS.Core.GameDataManager", nrbf::Value(std::move(state)));
        nrbf::Map root;
        root.Set("gameData", nrbf::Value(std::move(entity)));
        ASSERT_TRUE(nrbf::WriteFile(SavePath(), root).Ok());
    }
    int32_t SavedCoins() const { return SavedCoins(SavePath()); }
    static int32_t SavedCoins(const fs::path& path) {
        auto map = nrbf::ReadFile(path);
        if (!map.Ok()) return -1;
        const nrbf::Value* entity = map.Get().Find("gameData");
        const nrbf::Value* coins = entity->AsMap()
                                       ->Find("KRTOOLS.Core.GameDataManager")
                                       ->AsMap()
                                       ->Find("gameDATA")
                                       ->AsMap()
                                       ->Find("coins");
        return *coins->AsInt32();
    }
};

}  // namespace

TEST_F(GameDataFixture, TheCopyANewSceneBringsLoadsAndSavesBeforeItGoes) {
    world.CreateScene("Menu");
    auto& first = RootObject("GameManager");
    auto* kept = GameManager::Instance();
    Component* keptData = kept->GetGameDataManager();
    ASSERT_NE(keptData, nullptr);
    EXPECT_FALSE(fs::exists(SavePath())) << "nothing is saved while the first copy lives";

    WriteSave(false, 250);
    world.CreateScene("Gameplay");
    Ref<SceneObject> copy(RootObject("GameManager"));
    EXPECT_EQ(record->coins, 250) << "the copy's owner loaded the file when it was activated";
    EXPECT_TRUE(copy) << "the copy is only scheduled for destruction";

    record->SetCoins(640);  // the rest of the frame plays on
    world.Tick(0.016f);
    EXPECT_FALSE(copy) << "gone at the end of the frame";
    EXPECT_EQ(SavedCoins(), 640) << "the copy's owner saved the file as it went";
    EXPECT_EQ(GameManager::Instance(), kept);
    EXPECT_EQ(kept->GetGameDataManager(), keptData) << "the first copy's parts are unchanged";
    EXPECT_EQ(first.GetScene(), &world.KeptAcrossLoads());
    EXPECT_TRUE(sink.Has(LogLevel::Warning, "Duplicate Instance of T has been Destroyed!"));
}

TEST_F(GameDataFixture, ASceneChangeKeepsTheValuesOfTheSceneThatWent) {
    // Both scenes carry the root object. The kept owner saves as the first scene goes, so the
    // copy the second brings loads this session's coins rather than the file's older ones.
    Application::SetDataFolder(dir.path.string());
    fs::path save = dir.path / "game.sav";
    world.SetAssetRoot(std::string(IRONPAW_TEST_FIXTURES) + "/assets");
    {
        nrbf::Map data, state, entity, root;
        data.Set("debugMode", nrbf::Value(true));
        data.Set("coins", nrbf::Value(int32_t{5}));
        state.Set("gameDATA", nrbf::Value(std::move(data)));
        entity.Set("KRTOOLS.Core.GameDataManager", nrbf::Value(std::move(state)));
        root.Set("gameData", nrbf::Value(std::move(entity)));
        ASSERT_TRUE(nrbf::WriteFile(save, root).Ok());
    }
    ASSERT_TRUE(world.Scenes().LoadScene(0));
    for (int i = 0; i < 5; ++i)
        world.Tick(0.016f);
    auto* kept = static_cast<GameDataManager*>(GameManager::Instance()->GetGameDataManager());
    ASSERT_NE(kept, nullptr);
    GameData* data = kept->GetGameData();
    EXPECT_EQ(data->coins, 5) << "loaded at the start";
    data->SetCoins(321);  // this session's change, not saved yet

    ASSERT_TRUE(world.Scenes().LoadScene(1));
    for (int i = 0; i < 5; ++i)
        world.Tick(0.016f);
    ASSERT_EQ(world.ActiveScene()->BuildIndex(), 1);
    EXPECT_EQ(data->coins, 321) << "the copy's load read the values saved as the first scene went";
    auto map = nrbf::ReadFile(save);
    ASSERT_TRUE(map.Ok());
    EXPECT_EQ(*map.Get().Find("currentSceneBuildIndex")->AsInt32(), 1) << "the copy saved as it went";
    EXPECT_EQ(SavedCoins(save), 321);
}

TEST_F(GameDataFixture, ADebugSwitchReadFromTheFileLeavesTheLogAlone) {
    world.CreateScene("Menu");
    // Authored off, stored on: the log stays off after the load; and the other way round.
    for (bool authored : {false, true}) {
        WriteSave(!authored, 5);
        record->debugMode = authored;
        auto& root = RootObject("GameManager" + std::to_string(authored));
        EXPECT_EQ(record->debugMode, !authored) << "the stored switch is loaded into the record";
        EXPECT_EQ(Log::Enabled(), authored) << "only the creation step sets the log switch";
        root.SetActive(false);
        world.DestroyImmediate(root);
    }
}

TEST_F(GameDataFixture, AutoLoadOffKeepsTheAuthoredValuesUntilLoadIsCalled) {
    world.CreateScene("Menu");
    WriteSave(false, 77);
    record->coins = 3;
    auto& root = world.CreateObject("Root");
    auto& saver = root.AddComponent<KrSaveSystem>();
    saver.saveFilePath = SavePath().string();
    saver.usePersistentPath = false;
    root.AddComponent<SaveableEntity>().uniqueIdentifier = "gameData";
    root.SetActive(false);
    auto& manager = root.AddComponent<GameDataManager>();
    manager.gameData = record;
    root.SetActive(true);
    EXPECT_EQ(record->coins, 3);
    manager.Load();
    EXPECT_EQ(record->coins, 77);
}

TEST(GameData, ClampCoinsIsAnOperationEventListsCanCall) {
    const TypeInfo* type = TypeRegistry::Instance().Find("KRTOOLS.DataManagement.SaveSystem.GameData");
    ASSERT_NE(type, nullptr);
    const OpInfo* op = type->FindOp("ClampCoins");
    ASSERT_NE(op, nullptr);
    GameData data;
    data.minMaxCoins = {0, 100};
    data.coins = 500;
    int raised = 0;
    data.onCoinsUpdated.AddListener([&] { ++raised; });
    op->invoke(data, ironpaw::Value{});
    EXPECT_EQ(data.coins, 100);
    EXPECT_EQ(raised, 1);
}
