// The front end buttons and loading screens call: prepare, show the screen, then load.

#include "stage_test_support.h"

namespace stage_test {
namespace {

// Each test calls the loader the way a button would and checks what it leaves on the stage
// manager, then ticks until the load is done. Preparing calls set the manager's fields and show a
// loading screen, and Load starts the work; LoadNextScene and RestartScene do both in one call.
class StageSceneLoaderTest : public StageWorld {
protected:
    void SetUp() override {
        // The base set-up must run first, because the loader is created under the stage's object.
        StageWorld::SetUp();
        loader = &world.CreateObject("Loader", &stage->Object()).AddComponent<StageSceneLoader>();
        loader->loadingIndex = 1;
    }
    StageSceneLoader* loader = nullptr;
};

TEST_F(StageSceneLoaderTest, LoadMainMenuPreparesASingleLoadOfTheMenuThatLoadThenStarts) {
    ASSERT_TRUE(world.Scenes().LoadScene(1));
    // Every field starts at a value the call must change, and screen 0 is showing, so each check
    // below proves that the loader overwrote it.
    stage->isFakeLoading = true;
    stage->loadSceneMode = LoadSceneMode::Additive;
    stage->sceneToLoad = SceneType::Gameplay;
    stage->currentLoadingIndex = 0;
    stage->ShowLoadingScreen(true);

    loader->LoadMainMenu();
    EXPECT_TRUE(Shown(1));
    EXPECT_FALSE(Shown(0));
    EXPECT_EQ(stage->loadSceneMode, LoadSceneMode::Single);
    EXPECT_EQ(stage->sceneToLoad, SceneType::MainMenu);
    EXPECT_FALSE(stage->isFakeLoading);
    EXPECT_FALSE(stage->IsLoading()) << "preparing starts nothing";

    loader->Load();
    EXPECT_TRUE(stage->IsLoading());
    ASSERT_TRUE(RunLoad());
    EXPECT_EQ(stage->GetCurrentSceneIndex(), 0);
    // The single load removed the scene that was open before.
    EXPECT_EQ(world.SceneByBuildIndex(1), nullptr);
    EXPECT_FALSE(Shown(1));
}

TEST_F(StageSceneLoaderTest, FakeLoadingHandsTheListsOverAndChangesNoScene) {
    SceneObject& menu = world.CreateObject("Menu");
    SceneObject& shop = world.CreateObject("Shop");
    shop.SetActive(false);
    loader->objsToDeLoad = {Ref<SceneObject>(menu)};
    loader->objsToLoad = {Ref<SceneObject>(shop)};

    loader->LoadObjectsWithFakeLoading();
    EXPECT_TRUE(stage->isFakeLoading);
    EXPECT_TRUE(Shown(1));
    ASSERT_EQ(stage->objsToLoad.size(), 1u);
    EXPECT_EQ(stage->objsToLoad[0].Get(), &shop);
    EXPECT_TRUE(menu.ActiveSelf()) << "only prepared";

    loader->Load();
    ASSERT_TRUE(TickUntil([&] { return shop.ActiveSelf(); }));
    EXPECT_FALSE(menu.ActiveSelf());
    // The objects were swapped behind the loading screen without any scene being loaded.
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(world.ActiveScene()->Name(), "Boot");

    loader->Load();  // without a new preparation: the same kind of load again
    EXPECT_TRUE(stage->IsLoading());
    ASSERT_TRUE(RunLoad());
    EXPECT_EQ(loads, 0);
}

TEST_F(StageSceneLoaderTest, RestartAndNextSceneGoByTheActiveScenesBuildIndex) {
    ASSERT_TRUE(world.Scenes().LoadScene(0));
    loader->LoadNextScene();
    EXPECT_EQ(stage->currentLoadingIndex, 1);
    ASSERT_TRUE(RunLoad());
    EXPECT_EQ(stage->GetCurrentSceneIndex(), 1);
    // The index stays 1 after a restart, so only the load count shows that it happened: the
    // opening load, the next scene and the restart make 3.
    loader->RestartScene();
    ASSERT_TRUE(RunLoad());
    EXPECT_EQ(stage->GetCurrentSceneIndex(), 1);
    EXPECT_EQ(loads, 3);
}

TEST(StageSceneLoaderAlone, WithoutAManagerEachCallReportsTheMissingInstance) {
    QuietLog log;
    World world;
    world.CreateScene("Menu");
    auto& loader = world.CreateObject("Loader").AddComponent<StageSceneLoader>();
    loader.LoadMainMenu();
    loader.Load();
    loader.LoadObjectsWithFakeLoading();
    // At least one error per call is expected; a call may report more than once.
    EXPECT_GE(log.sink.Count(LogLevel::Error), 3);
    EXPECT_TRUE(log.sink.Has(LogLevel::Error, "There is No Instance Available of type: StageSceneManager !"));
}

}  // namespace
}  // namespace stage_test
