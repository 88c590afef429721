/*
 * Buttons and loading screens drive the shared StageSceneManager through these short calls.
 * Loading usually takes two steps: a preparing call writes the manager's fields and shows a
 * screen, and a later Load reads those fields to choose the kind of load. RestartScene and
 * LoadNextScene skip the preparation and start a scene load directly. The manager is looked up
 * anew in each call, and its fields are shared by all front ends, so the last writer wins.
 */
#include "game/stage/stage_scene_manager.h"

using namespace ironpaw;
using KRTOOLS::LevelManagement::SceneType;

void StageSceneLoader::SetLoadingIndex(int index) {
    if (StageSceneManager* stage = StageSceneManager::Instance()) stage->currentLoadingIndex = index;
}

void StageSceneLoader::SetFakeLoadingStatus(bool active) {
    if (StageSceneManager* stage = StageSceneManager::Instance()) stage->isFakeLoading = active;
}

void StageSceneLoader::SetObjs() {
    // The lists are authored and never change at run time, so a copy behaves as the shared list.
    if (StageSceneManager* stage = StageSceneManager::Instance()) {
        stage->SetObjsToLoad(objsToLoad);
        stage->SetObjsToDeload(objsToDeLoad);
    }
}

void StageSceneLoader::SetLoadSceneIndex(int index) {
    SetLoadingIndex(loadingIndex);
    if (StageSceneManager* stage = StageSceneManager::Instance())
        stage->sceneToLoad = static_cast<SceneType>(index);
}

// The index must be written first, since the manager picks the screen to show from it.
void StageSceneLoader::ShowLoadingScreen(bool active) {
    SetLoadingIndex(loadingIndex);
    if (StageSceneManager* stage = StageSceneManager::Instance()) stage->ShowLoadingScreen(active);
}

// Uses whatever lists the manager holds, so SetObjs has to come first for this component's own
// lists to apply.
void StageSceneLoader::LoadObjects() {
    if (StageSceneManager* stage = StageSceneManager::Instance()) stage->LoadObjects();
}

// Nothing loads yet. The screen comes last because showing it can let its content call Load, which
// needs the flag and lists in place.
void StageSceneLoader::LoadObjectsWithFakeLoading() {
    SetFakeLoadingStatus(true);
    SetObjs();
    ShowLoadingScreen(true);
}

// The fake-loading flag is read but not cleared, so it also decides later calls until something
// resets it, as LoadMainMenu does.
void StageSceneLoader::Load() {
    SetLoadingIndex(loadingIndex);
    StageSceneManager* stage = StageSceneManager::Instance();
    if (!stage) return;
    if (stage->isFakeLoading)
        LoadObjects();
    else
        stage->LoadScene(static_cast<int>(stage->sceneToLoad));
}

// Ignores isFakeLoading and uses the manager's present loadSceneMode; no loading screen is shown
// from here.
void StageSceneLoader::RestartScene() {
    SetLoadingIndex(loadingIndex);
    if (StageSceneManager* stage = StageSceneManager::Instance())
        stage->LoadScene(stage->GetCurrentSceneIndex());
}

void StageSceneLoader::LoadNextScene() {
    SetLoadingIndex(loadingIndex);
    if (StageSceneManager* stage = StageSceneManager::Instance()) {
        // Adding 1 to -1 would give 0, the main menu's build index, hence the separate case below.
        const int active = stage->GetCurrentSceneIndex();
        // A scene made in code has no build index; there is no scene after it.
        stage->LoadScene(active < 0 ? -1 : active + 1);
    }
}

// Mode, scene and flag are all set before the screen appears, so a Load started by the screen
// finds a real scene load prepared.
void StageSceneLoader::LoadMainMenu() {
    if (StageSceneManager* stage = StageSceneManager::Instance())
        stage->loadSceneMode = LoadSceneMode::Single;
    SetLoadSceneIndex(static_cast<int>(SceneType::MainMenu));
    SetFakeLoadingStatus(false);
    ShowLoadingScreen(true);
}

IRONPAW_REFLECT(StageSceneLoader, "StageSceneLoader")
    .Field("loadingIndex", &StageSceneLoader::loadingIndex)
    .Field("objsToLoad", &StageSceneLoader::objsToLoad)
    .Field("objsToDeLoad", &StageSceneLoader::objsToDeLoad)
    .Op("SetLoadingIndex", &StageSceneLoader::SetLoadingIndex)
    .Op("SetFakeLoadingStatus", &StageSceneLoader::SetFakeLoadingStatus)
    .Op("SetObjs", &StageSceneLoader::SetObjs)
    .Op("SetLoadSceneIndex", &StageSceneLoader::SetLoadSceneIndex)
    .Op("ShowLoadingScreen", &StageSceneLoader::ShowLoadingScreen)
    .Op("LoadObjects", &StageSceneLoader::LoadObjects)
    .Op("LoadObjectsWithFakeLoading", &StageSceneLoader::LoadObjectsWithFakeLoading)
    .Op("Load", &StageSceneLoader::Load)
    .Op("RestartScene", &StageSceneLoader::RestartScene)
    .Op("LoadNextScene", &StageSceneLoader::LoadNextScene)
    .Op("LoadMainMenu", &StageSceneLoader::LoadMainMenu);
