#pragma once
/// Scenes by build index from the build list (`build.yaml` under the asset root:
/// `scenes: [scenes/main_menu.scene, scenes/gameplay.scene]`), loaded asynchronously.
///
/// A load reads and parses the file off the main thread, then creates the objects on the main
/// thread in slices of `creationBudget` objects per frame, so a load never freezes a frame. Progress
/// runs 0..0.9 while loading; with activation held (`SetAllowActivation(false)`) it stays at 0.9
/// until allowed, then the scene enters the world root by root, again about `creationBudget`
/// objects per frame (activation hooks run as each root enters). First-frame hooks (`OnStart`) of
/// the load wait until every root has entered, so every creation and activation hook of one load
/// runs before any of its first-frame hooks. A world system still preparing for the new objects
/// (`WorldSystem::ReadyForPlay`, a navigation bake) holds them, a frame at a time, after the last
/// root entered. Then the scene becomes active for a single-mode load,
/// the loaded listeners run, progress reaches 1 and the operation is done. A single-mode load first
/// unloads every loaded scene except the kept-across-loads one; when those held objects, their
/// teardown has its frame and the roots start entering in the next. A build index or name that does
/// not exist, or a scene file that fails to load, completes the operation at once as failed (with
/// the error logged), so no caller waits for good.

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "runtime/async_operation.h"

namespace ironpaw {

class Scene;
class World;

enum class LoadSceneMode { Single, Additive };

class SceneManager {
public:
    explicit SceneManager(World& world);
    ~SceneManager();

    /// Reads the build list from the asset root; false (and logs) when missing or malformed.
    bool LoadBuildList();
    void SetBuildList(std::vector<std::string> scenePaths);
    const std::vector<std::string>& BuildList() const { return buildList_; }
    int SceneCountInBuildSettings() const { return static_cast<int>(buildList_.size()); }

    AsyncOperationPtr LoadSceneAsync(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    AsyncOperationPtr LoadSceneAsync(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    /// Loads at once (within this call); false on failure.
    bool LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    /// Unloads at the end of this frame.
    AsyncOperationPtr UnloadSceneAsync(Scene& scene);

    /// Objects created per frame by an asynchronous load. [Limit: >= 1]
    int creationBudget = 200;
    /// Wait in the next frame for a scene file being parsed instead of letting frames run on:
    /// a load then takes the same number of frames on every run (headless runs replay exactly).
    bool waitForParse = false;
    /// Called after a scene entered the world.
    void AddSceneLoadedListener(std::function<void(Scene&, LoadSceneMode)> fn);
    /// Called before a scene leaves the world (the preference store writes here).
    void AddSceneUnloadingListener(std::function<void(Scene&)> fn);

    /// Engine side: advances pending loads (called by the world once per frame).
    void Update();
    bool IsLoading() const;

private:
    struct Pending;
    World& world_;
    std::vector<std::string> buildList_;
    std::vector<std::unique_ptr<Pending>> pending_;
    std::vector<std::future<void>> disposals_;  // finished builds being freed off the main thread
    std::vector<std::function<void(Scene&, LoadSceneMode)>> loaded_;
    std::vector<std::function<void(Scene&)>> unloading_;
    void Advance(Pending& p);
    /// Unloads what a single-mode load replaces and makes the (still empty) scene.
    /// Unloads the scenes a single-mode load replaces and makes the new one; true when any of
    /// them held objects.
    bool BeginActivation(Pending& p);
    /// Enters up to `budget` objects' worth of roots (0: all); finishes the load after the last,
    /// once every world system is ready for play.
    void Activate(Pending& p, int budget);
    bool SystemsReadyForPlay();
};

}  // namespace ironpaw
