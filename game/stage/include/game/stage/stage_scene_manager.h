#pragma once
// The game's scene and transition service and the front end that buttons and loading screens call.
//
// Callers set the manager's public fields (which screen, which scene, which mode, whether to fake),
// show the loading screen, and the screen's authored content then starts the load:
// ```
// StageSceneManager* stage = StageSceneManager::Instance();
// stage->isFakeLoading = false;
// stage->loadSceneMode = ironpaw::LoadSceneMode::Single;
// stage->sceneToLoad = KRTOOLS::LevelManagement::SceneType::Gameplay;
// stage->currentLoadingIndex = 0;
// stage->ShowLoadingScreen(true);
// ... later, from the loading screen: stage->LoadScene();
// ```

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "toolkit/core/singleton.h"
#include "toolkit/levels/levels.h"
#include "ui/controls.h"

/// Loads scenes and object groups behind one of several loading screens sharing one bar.
///
/// A scene load holds the new scene back until the bar is past 0.98, then makes it the active
/// scene and sets the global time scale to 1. An object-group load (fake loading) changes no scene:
/// it switches one list of objects off, runs the bar to full on its own clock, and switches another
/// list on. Both bars run on real time, so loads also end while the game is paused.
///
/// No load keeps the manager loading for good: a scene load that fails (a build index that does not
/// exist, a broken scene file) ends at once with a warning, the loading screen hidden, the current
/// scenes and the time scale left as they are; an object-group load asked for while a scene load
/// runs waits for that load to end and then runs; a load cut short by deactivation leaves the
/// manager idle.
class StageSceneManager : public KRTOOLS::Core::Singleton<StageSceneManager> {
public:
    /// Bar value a finished scene load must pass before it ends (and activation is held below).
    static constexpr float kActivationBar = 0.98f;

    /// The next load started through the front end is an object-group load; not read here.
    bool isFakeLoading = false;
    /// Engine log switch applied on activation.
    bool loggingEnabled = true;
    /// Mode of the next scene load.
    ironpaw::LoadSceneMode loadSceneMode = ironpaw::LoadSceneMode::Single;
    /// Target frame rate applied on activation (frames per second; -1: as fast as possible).
    int32_t targetFPS = 60;
    /// Scene of `LoadScene()`; its value is the build index (0 main menu, 1 gameplay).
    KRTOOLS::LevelManagement::SceneType sceneToLoad = KRTOOLS::LevelManagement::SceneType::MainMenu;
    /// Build indices unloaded (when loaded) at the start of every scene load.
    std::vector<int32_t> unloadableScenes;
    /// Switched on at the end of an object-group load, in order.
    std::vector<ironpaw::Ref<ironpaw::SceneObject>> objsToLoad;
    /// Switched off at the start of an object-group load, in order.
    std::vector<ironpaw::Ref<ironpaw::SceneObject>> objsToDeLoad;
    /// The bar shown on the loading screens (value 0..1); may be empty.
    ironpaw::Ref<ironpaw::ui::Slider> progressBar;
    /// The loading screens; one is shown at a time.
    std::vector<ironpaw::Ref<ironpaw::SceneObject>> loadingScreens;
    /// Scene loads: drive the bar by its own clock instead of the load's progress.
    bool useConsistentLoadingSpeed = false;
    /// Growth of the bar clock per real second. [Limit: > 0; otherwise the bar jumps to full]
    float consistentLoadingSpeed = 5.0f;
    /// Raised when a load starts.
    ironpaw::EventList<> onLoadingStart;
    /// Raised when a load ends.
    ironpaw::EventList<> onLoadingFinished;
    /// The bar clock of the running load (run time).
    float loadingTime = 0;
    /// Index into `loadingScreens` of the screen to use.
    int32_t currentLoadingIndex = 0;

    /// A load of either kind is running.
    bool IsLoading() const { return isLoading_; }
    /// The bar of the running (or last) load, 0..1, whether or not a slider shows it.
    float BarValue() const { return bar_; }

    /// Applies `loggingEnabled` to the engine log and `targetFPS` to the clock.
    void OnActivate() override;
    /// A load cut short by deactivation leaves the idle state behind and lets the engine finish it.
    void OnDeactivate() override;

    /// Build index of the active scene; -1 when there is none or it was made in code.
    int GetCurrentSceneIndex() const;
    /// Starts a scene load of this build index in `loadSceneMode`; ignored (without a message)
    /// while a load of either kind runs. Registered as "LoadSceneByIndex".
    void LoadScene(int sceneBuildIndex);
    /// `LoadScene(int)` with `sceneToLoad`. Registered as "LoadScene".
    void LoadScene();
    /// `LoadScene(int)` with the build index of the loaded scene of that name; logs an error when
    /// no loaded scene has that name. Registered as "LoadSceneByName".
    void LoadScene(const std::string& sceneName);
    /// Hides every loading screen, then shows `loadingScreens[currentLoadingIndex]`; the argument
    /// is not consulted. Logs an out-of-range error for an index outside the screens.
    virtual void ShowLoadingScreen(bool active);
    /// Starts an object-group load; it does not test `IsLoading` (see the class comment).
    void LoadObjects();
    void SetObjsToLoad(std::vector<ironpaw::Ref<ironpaw::SceneObject>> objects) {
        objsToLoad = std::move(objects);
    }
    void SetObjsToDeload(std::vector<ironpaw::Ref<ironpaw::SceneObject>> objects) {
        objsToDeLoad = std::move(objects);
    }

protected:
    virtual ironpaw::Sequence LoadSceneSequence(int sceneBuildIndex);
    virtual ironpaw::Sequence LoadObjsSequence();

private:
    /// The screen of `currentLoadingIndex`, or nullptr after logging an out-of-range error.
    ironpaw::SceneObject* SelectedScreen(const char* where) const;
    void SetBar(float value);
    /// One step of the bar clock: `loadingTime` grows by the speed times the real frame time.
    void AdvanceBarClock();

    bool isLoading_ = false;
    bool sceneLoadRunning_ = false;
    int waitingObjectLoads_ = 0;
    float bar_ = 0;
    ironpaw::AsyncOperationPtr operation_;
};

/// Front end of the stage scene manager: every operation first selects this component's loading
/// screen, then sets a field of the manager or starts one of its loads. Logs the missing manager
/// (through `StageSceneManager::Instance`) and does nothing without one.
class StageSceneLoader : public ironpaw::Component {
public:
    /// The loading screen (index into the manager's `loadingScreens`) this front end uses.
    int32_t loadingIndex = 0;
    /// Handed to the manager for an object-group load.
    std::vector<ironpaw::Ref<ironpaw::SceneObject>> objsToLoad;
    std::vector<ironpaw::Ref<ironpaw::SceneObject>> objsToDeLoad;

    /// The manager's `currentLoadingIndex` = index.
    void SetLoadingIndex(int index);
    /// The manager's `isFakeLoading` = active.
    void SetFakeLoadingStatus(bool active);
    /// The manager's two object lists = this component's.
    void SetObjs();
    /// Selects this loading screen; the manager's `sceneToLoad` = index.
    void SetLoadSceneIndex(int index);
    /// Selects this loading screen and shows it.
    void ShowLoadingScreen(bool active);
    /// Starts the manager's object-group load.
    void LoadObjects();
    /// Prepares an object-group load with this component's lists and shows the loading screen.
    void LoadObjectsWithFakeLoading();
    /// Starts what the last preparation chose: an object-group load when the manager's
    /// `isFakeLoading` is set, otherwise a scene load of its `sceneToLoad`.
    void Load();
    /// Loads the active scene again.
    void RestartScene();
    /// Loads the scene after the active one in the build list.
    void LoadNextScene();
    /// Prepares a single-mode load of the main menu and shows the loading screen.
    void LoadMainMenu();
};
