/*
 * Loads scenes in the background while a loading screen and progress bar are shown, and gives
 * authored content simple calls to load, restart or advance. Requests by name or from SceneLoader
 * end in LoadScene by build index, which starts one sequence that runs across frames. That
 * sequence holds back activation of the new scene until the bar permits it, and OnDeactivate
 * clears the same state if the sequence is cut short.
 */
#include "toolkit/levels/scene_manager.h"

#include <cmath>

using namespace ironpaw;

namespace KRTOOLS::LevelManagement {

int KrSceneManager::GetCurrentSceneIndex() const {
    Scene* active = GetWorld().ActiveScene();
    return active ? active->BuildIndex() : -1;
}

void KrSceneManager::LoadScene(int sceneBuildIndex) {
    // A request made during a load is dropped, not queued, so two sequences never compete for
    // operation_ and the bar.
    if (isLoading_) return;
    StartSequence(LoadSceneSequence(sceneBuildIndex));
}

void KrSceneManager::LoadScene(const std::string& sceneName) {
    // The name is looked up among loaded scenes only; a scene that is not loaded has to be
    // requested by build index.
    Scene* scene = GetWorld().SceneByName(sceneName);
    if (!scene) {
        Log::Error("Cannot load the scene '" + sceneName + "': no loaded scene has that name");
        return;
    }
    LoadScene(scene->BuildIndex());
}

void KrSceneManager::OnDeactivate() {
    // The engine stops the loading sequence with us; nothing may be left waiting on it.
    if (operation_) operation_->SetAllowActivation(true);
    operation_.reset();
    isLoading_ = false;
}

// Each pass of the loop is one frame. Failure and success both leave through break, so the cleanup
// after the loop serves both.
Sequence KrSceneManager::LoadSceneSequence(int sceneBuildIndex) {
    World& world = GetWorld();
    isLoading_ = true;
    SetLoadingScreenActive(true);
    SetFill(0);
    AsyncOperationPtr op = world.Scenes().LoadSceneAsync(sceneBuildIndex, LoadSceneMode::Single);
    // The member lets OnDeactivate release the operation, while the local handle serves the
    // sequence.
    operation_ = op;
    op->SetAllowActivation(false);
    while (true) {
        // Failure is tested first and regardless of the bar, so a load that cannot finish does not
        // wait for the bar to fill.
        if (op->IsDone() && !op->Succeeded()) {
            Log::Warning("KrSceneManager: the scene with build index " + std::to_string(sceneBuildIndex) +
                         " could not be loaded; the current scene stays");
            break;
        }
        if (op->IsDone() && fill_ > kActivationFill) break;
        if (useConsistentLoadingSpeed) {
            const Clock& clock = world.Time();
            // Scaled time stands still while paused; the bar would then never fill.
            const float dt = clock.timeScale > 0 ? clock.deltaTime : clock.unscaledDeltaTime;
            const bool usable = std::isfinite(consistentLoadingSpeed) && consistentLoadingSpeed > 0;
            // Each frame closes a share of the remaining gap, so the bar slows as it nears the
            // end: speed 2 and a frame of 0.1 s give 0.2, then 0.36, then 0.488. A speed that is
            // zero, negative or not finite fills the bar in one step, because otherwise it might
            // never reach the activation mark.
            const float t = usable ? Mathf::Clamp01(consistentLoadingSpeed * dt) : 1.0f;
            SetFill(fill_ + (1 - fill_) * t);
            op->SetAllowActivation(fill_ >= kActivationFill);
        } else {
            SetFill(op->Progress());
            // Here the bar only mirrors the real progress, so there is no reason to hold
            // activation back.
            op->SetAllowActivation(true);
        }
        co_await WaitNextFrame();
    }
    isLoading_ = false;
    op->SetAllowActivation(true);
    operation_.reset();
    SetLoadingScreenActive(false);
}

// The value is kept in fill_ even without a progress bar, because the loading loop decides by it
// when to activate and finish.
void KrSceneManager::SetFill(float fill) {
    fill_ = Mathf::Clamp01(fill);
    if (ui::Image* bar = progressBar.Get()) bar->SetFillAmount(fill_);
}

void KrSceneManager::SetLoadingScreenActive(bool active) {
    if (SceneObject* screen = loadingScreen.Get()) screen->SetActive(active);
}

IRONPAW_REFLECT(KrSceneManager, "KRTOOLS.LevelManagement.KrSceneManager")
    .Field("destroyOnLoad", &KrSceneManager::destroyOnLoad)
    .Field("progressBar", &KrSceneManager::progressBar)
    .Field("loadingScreen", &KrSceneManager::loadingScreen)
    .Field("useConsistentLoadingSpeed", &KrSceneManager::useConsistentLoadingSpeed)
    .Field("consistentLoadingSpeed", &KrSceneManager::consistentLoadingSpeed)
    .Op("LoadScene", static_cast<void (KrSceneManager::*)(int)>(&KrSceneManager::LoadScene))
    .Op("LoadSceneByName",
        static_cast<void (KrSceneManager::*)(const std::string&)>(&KrSceneManager::LoadScene));

}  // namespace KRTOOLS::LevelManagement

namespace KRTOOLS::Utils::MiniComponents::LevelManagement {

using KRTOOLS::LevelManagement::KrSceneManager;

// The banner is removed before the load starts. A missing advert service is logged but does not
// stop the load, whereas a missing scene manager means nothing is loaded.
void SceneLoader::LoadScene(int sceneBuildIndex) {
    using KRTOOLS::LevelManagement::BannerAdvertService;
    if (auto* adverts = GetWorld().FindFirstObjectByType<BannerAdvertService>())
        adverts->DestoryBanner();
    else
        Log::Error("There is No Instance Available of type: AdsManager !");
    if (KrSceneManager* scenes = KrSceneManager::Instance()) scenes->LoadScene(sceneBuildIndex);
}

void SceneLoader::RestartScene() {
    Scene* active = GetWorld().ActiveScene();
    LoadScene(active ? active->BuildIndex() : -1);
}

void SceneLoader::LoadNextScene() {
    Scene* active = GetWorld().ActiveScene();
    // The next scene is the one that follows in build order, so from index 2 this requests 3.
    // Without an active scene the request is -1.
    LoadScene(active ? active->BuildIndex() + 1 : -1);
}

IRONPAW_REFLECT(SceneLoader, "KRTOOLS.Utils.MiniComponents.LevelManagement.SceneLoader")
    .Op("LoadScene", &SceneLoader::LoadScene)
    .Op("RestartScene", &SceneLoader::RestartScene)
    .Op("LoadNextScene", &SceneLoader::LoadNextScene);

}  // namespace KRTOOLS::Utils::MiniComponents::LevelManagement
