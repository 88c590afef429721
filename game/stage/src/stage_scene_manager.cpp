/*
 * Runs loads behind a loading screen, for a scene or for a group of objects, and drives one
 * progress bar meanwhile. The LoadScene overloads all lead to the one taking a build index, which
 * starts LoadSceneSequence unless isLoading_ is set, in which case the request is dropped.
 * LoadObjects starts LoadObjsSequence. Both sequences share bar_, loadingTime and isLoading_, so
 * an object load that finds a scene load running waits for it to end.
 */
#include "game/stage/stage_scene_manager.h"

#include <cmath>

using namespace ironpaw;
using KRTOOLS::LevelManagement::SceneType;

void StageSceneManager::OnActivate() {
    if (IsDuplicate()) return;  // on its way out; the settings are the surviving instance's
    Log::SetEnabled(loggingEnabled);
    GetWorld().Time().targetFrameRate = targetFPS;
}

void StageSceneManager::OnDeactivate() {
    // The engine stops our sequences with us; nothing may be left waiting on them.
    if (operation_) operation_->SetAllowActivation(true);
    operation_.reset();
    isLoading_ = false;
    sceneLoadRunning_ = false;
    // The waiting sequences were stopped before they could decrement this. A count left above zero
    // would make the next scene load end with isLoading_ still set, and LoadScene would go on
    // dropping requests.
    waitingObjectLoads_ = 0;
}

int StageSceneManager::GetCurrentSceneIndex() const {
    Scene* active = GetWorld().ActiveScene();
    return active ? active->BuildIndex() : -1;
}

void StageSceneManager::LoadScene(int sceneBuildIndex) {
    if (isLoading_) return;
    StartSequence(LoadSceneSequence(sceneBuildIndex));
}

void StageSceneManager::LoadScene() {
    LoadScene(static_cast<int>(sceneToLoad));
}

void StageSceneManager::LoadScene(const std::string& sceneName) {
    Scene* scene = GetWorld().SceneByName(sceneName);
    if (!scene) {
        Log::Error("Cannot load the scene '" + sceneName + "': no loaded scene has that name");
        return;
    }
    LoadScene(scene->BuildIndex());
}

// Null has two causes: an index outside the list, logged with the caller's name from where, and a
// list entry with an empty reference, which is not logged. Callers go on without a screen in both
// cases.
SceneObject* StageSceneManager::SelectedScreen(const char* where) const {
    if (currentLoadingIndex < 0 || currentLoadingIndex >= static_cast<int>(loadingScreens.size())) {
        Log::Error(std::string("StageSceneManager.") + where + ": loading screen index " +
                   std::to_string(currentLoadingIndex) + " is out of range (there are " +
                   std::to_string(loadingScreens.size()) + " loading screens)");
        return nullptr;
    }
    return loadingScreens[static_cast<size_t>(currentLoadingIndex)].Get();
}

// Hides the whole list first, so a screen left on under an earlier index cannot stay beside the
// selected one.
void StageSceneManager::ShowLoadingScreen(bool) {
    for (const Ref<SceneObject>& screen : loadingScreens)
        if (SceneObject* s = screen.Get()) s->SetActive(false);
    if (SceneObject* screen = SelectedScreen("ShowLoadingScreen")) screen->SetActive(true);
}

void StageSceneManager::LoadObjects() {
    StartSequence(LoadObjsSequence());
}

// bar_ keeps the clamped value even without a slider, because the sequences decide from bar_, not
// from the widget, when a load may end.
void StageSceneManager::SetBar(float value) {
    bar_ = Mathf::Clamp01(value);
    if (ui::Slider* slider = progressBar.Get()) slider->SetValue(bar_);
}

// Each call closes a growing share of the remaining gap, so the bar is full at the latest when
// loadingTime reaches 1. At speed 0.5 with frames of 0.1 s, loadingTime goes 0.05, 0.10 and the
// bar 0.05, then 0.05 + 0.95 * 0.10 = 0.145. Unscaled time keeps it moving while the game is
// paused with a time scale of 0.
void StageSceneManager::AdvanceBarClock() {
    const bool usable = std::isfinite(consistentLoadingSpeed) && consistentLoadingSpeed > 0;
    // Without a usable speed the clock would never run; the bar then fills at once.
    loadingTime = usable ? loadingTime + consistentLoadingSpeed * GetWorld().Time().unscaledDeltaTime : 1.0f;
    SetBar(bar_ + (1 - bar_) * std::min(1.0f, loadingTime));
}

Sequence StageSceneManager::LoadSceneSequence(int sceneBuildIndex) {
    World& world = GetWorld();
    isLoading_ = true;
    sceneLoadRunning_ = true;
    loadingTime = 0;
    // The screen shown now is the one hidden at the end, whatever the index says by then.
    Ref<SceneObject> screen(SelectedScreen("LoadSceneSequence"));
    if (screen) screen->SetActive(true);
    onLoadingStart.Invoke();
    SetBar(0);

    for (int32_t index : unloadableScenes)
        if (Scene* loaded = world.SceneByBuildIndex(index); loaded && loaded->IsLoaded())
            world.Scenes().UnloadSceneAsync(*loaded);

    AsyncOperationPtr op = world.Scenes().LoadSceneAsync(sceneBuildIndex, loadSceneMode);
    operation_ = op;
    op->SetAllowActivation(false);
    bool failed = false;
    while (!op->IsDone() || bar_ <= kActivationBar) {
        // A failed load also counts as done. Without this check the loop would run until the bar
        // passed kActivationBar, and the code below would treat the load as a success.
        if (op->IsDone() && !op->Succeeded()) {
            failed = true;
            break;
        }
        if (useConsistentLoadingSpeed) {
            AdvanceBarClock();
            // The scene is held back until the paced bar arrives, so a fast load does not switch
            // scenes under a bar that is still filling.
            op->SetAllowActivation(bar_ >= kActivationBar);
        } else {
            SetBar(op->Progress());
            op->SetAllowActivation(true);
        }
        co_await WaitEndOfFrame();
    }

    operation_.reset();
    // An object-group load waiting for this one starts next frame; nothing may slip in before it.
    isLoading_ = waitingObjectLoads_ > 0;
    sceneLoadRunning_ = false;
    if (failed) {
        Log::Warning("StageSceneManager: the scene with build index " + std::to_string(sceneBuildIndex) +
                     " could not be loaded; the current scenes stay");
        // Listeners hear the finish after a failure too, so whatever they began at onLoadingStart
        // can be ended.
        onLoadingFinished.Invoke();
        if (screen) screen->SetActive(false);
        co_return;
    }
    onLoadingFinished.Invoke();
    op->SetAllowActivation(true);
    if (Scene* loaded = world.SceneByBuildIndex(sceneBuildIndex))
        world.SetActiveScene(*loaded);
    else
        Log::Warning("StageSceneManager: the scene with build index " + std::to_string(sceneBuildIndex) +
                     " is no longer loaded and cannot become the active scene");
    world.Time().timeScale = 1;
    if (screen) screen->SetActive(false);
}

Sequence StageSceneManager::LoadObjsSequence() {
    // Both loads share the bar, its clock and the loading flag: this one goes after a scene load.
    if (sceneLoadRunning_) {
        // While this count is above zero, the ending scene load leaves isLoading_ set, which keeps
        // new scene requests out until this sequence takes the flag over.
        ++waitingObjectLoads_;
        co_await WaitUntil([this] { return !sceneLoadRunning_; });
        --waitingObjectLoads_;
    }
    isLoading_ = true;
    loadingTime = 0;
    Ref<SceneObject> screen(SelectedScreen("LoadObjsSequence"));
    if (screen) screen->SetActive(true);
    SetBar(0);
    onLoadingStart.Invoke();

    for (const Ref<SceneObject>& o : objsToDeLoad)
        if (SceneObject* object = o.Get()) object->SetActive(false);
    // At least one frame passes even if the bar fills on the first step. The old objects are
    // already off during the wait; the new ones come on after it.
    do {
        AdvanceBarClock();
        isLoading_ = bar_ <= kActivationBar;
        co_await WaitEndOfFrame();
    } while (isLoading_);

    for (const Ref<SceneObject>& o : objsToLoad)
        if (SceneObject* object = o.Get()) object->SetActive(true);
    isLoading_ = false;
    onLoadingFinished.Invoke();
    if (screen) screen->SetActive(false);
}

IRONPAW_REFLECT_ENUM(LoadSceneMode, "ironpaw.LoadSceneMode",
                     {{"Single", LoadSceneMode::Single}, {"Additive", LoadSceneMode::Additive}});

// The casts choose one LoadScene overload per registered name, since the bare member name would be
// ambiguous.
IRONPAW_REFLECT(StageSceneManager, "StageSceneManager")
    .Field("destroyOnLoad", &StageSceneManager::destroyOnLoad)
    .Field("isFakeLoading", &StageSceneManager::isFakeLoading)
    .Field("loggingEnabled", &StageSceneManager::loggingEnabled)
    .Field("loadSceneMode", &StageSceneManager::loadSceneMode)
    .Field("targetFPS", &StageSceneManager::targetFPS)
    .Field("sceneToLoad", &StageSceneManager::sceneToLoad)
    .Field("unloadableScenes", &StageSceneManager::unloadableScenes)
    .Field("objsToLoad", &StageSceneManager::objsToLoad)
    .Field("objsToDeLoad", &StageSceneManager::objsToDeLoad)
    .Field("progressBar", &StageSceneManager::progressBar)
    .Field("loadingScreens", &StageSceneManager::loadingScreens)
    .Field("useConsistentLoadingSpeed", &StageSceneManager::useConsistentLoadingSpeed)
    .Field("consistentLoadingSpeed", &StageSceneManager::consistentLoadingSpeed)
    .Field("onLoadingStart", &StageSceneManager::onLoadingStart)
    .Field("onLoadingFinished", &StageSceneManager::onLoadingFinished)
    .Field("currentLoadingIndex", &StageSceneManager::currentLoadingIndex)
    .Op("LoadScene", static_cast<void (StageSceneManager::*)()>(&StageSceneManager::LoadScene))
    .Op("LoadSceneByIndex", static_cast<void (StageSceneManager::*)(int)>(&StageSceneManager::LoadScene))
    .Op("LoadSceneByName",
        static_cast<void (StageSceneManager::*)(const std::string&)>(&StageSceneManager::LoadScene))
    .Op("ShowLoadingScreen", &StageSceneManager::ShowLoadingScreen)
    .Op("LoadObjects", &StageSceneManager::LoadObjects);
