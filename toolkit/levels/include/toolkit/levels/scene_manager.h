#pragma once
// The toolkit scene manager: loads a scene by build index behind a loading screen with a bar, and
// the small front end that buttons call.

#include <string>

#include "runtime/runtime.h"
#include "toolkit/core/singleton.h"
#include "ui/elements.h"

namespace KRTOOLS::LevelManagement {

/// Loads one scene at a time (single mode) with its activation held until the bar is nearly full.
/// A child of the root object; like every service it survives scene loads.
///
/// A load that can never finish does not keep it loading: a failed load (a build index that does
/// not exist, a broken scene file) ends at once with a warning and the loading screen hidden, and
/// while the global time scale is 0 the smoothed bar advances on real time instead of the (still)
/// scaled time, so a load started from a paused game ends too.
class KrSceneManager : public KRTOOLS::Core::Singleton<KrSceneManager> {
public:
    /// Fill below which activation is held, and the fill a finished load must pass to end.
    static constexpr float kActivationFill = 0.98f;

    /// Loading bar, filled 0 to 1.
    ironpaw::Ref<ironpaw::ui::Image> progressBar;
    /// Shown while a scene loads.
    ironpaw::Ref<ironpaw::SceneObject> loadingScreen;
    /// Smooth the bar towards full instead of showing the load's own progress.
    bool useConsistentLoadingSpeed = false;
    /// Smoothing rate per second of (scaled) frame time. [Limit: > 0; otherwise the bar jumps to full]
    float consistentLoadingSpeed = 5.0f;

    /// A load is running.
    bool IsLoading() const { return isLoading_; }
    /// The bar's fill of the running (or last) load, 0..1.
    float Fill() const { return fill_; }
    /// Build index of the active scene; -1 when there is none or it was made in code.
    int GetCurrentSceneIndex() const;
    /// Starts loading the scene with this build index; ignored (without a message) while loading.
    void LoadScene(int sceneBuildIndex);
    /// `LoadScene(int)` with the build index of the loaded scene of that name; logs an error when
    /// no loaded scene has that name.
    void LoadScene(const std::string& sceneName);

    /// A load cut short by deactivation leaves the idle state behind and lets the engine finish it.
    void OnDeactivate() override;

protected:
    /// The loading sequence (see the class comment).
    virtual ironpaw::Sequence LoadSceneSequence(int sceneBuildIndex);

private:
    void SetFill(float fill);
    void SetLoadingScreenActive(bool active);
    bool isLoading_ = false;
    float fill_ = 0;
    ironpaw::AsyncOperationPtr operation_;
};

}  // namespace KRTOOLS::LevelManagement

namespace KRTOOLS::LevelManagement {

/// What the scene loader asks of the game's advertising manager, which implements it: the banner
/// advert goes before a scene load.
class BannerAdvertService {
public:
    virtual ~BannerAdvertService() = default;
    virtual void DestoryBanner() = 0;
};

}  // namespace KRTOOLS::LevelManagement

namespace KRTOOLS::Utils::MiniComponents::LevelManagement {

/// Front end of the toolkit scene manager for buttons: removes the banner advert, then loads.
/// The advertising manager is the first active `BannerAdvertService` in the loaded scenes; without
/// one the missing instance is logged and the load still goes ahead.
class SceneLoader : public ironpaw::Component {
public:
    /// Removes the banner, then `KrSceneManager::Instance()->LoadScene(sceneBuildIndex)`.
    void LoadScene(int sceneBuildIndex);
    /// `LoadScene` with the active scene's build index.
    void RestartScene();
    /// `LoadScene` with the active scene's build index + 1.
    void LoadNextScene();
};

}  // namespace KRTOOLS::Utils::MiniComponents::LevelManagement
