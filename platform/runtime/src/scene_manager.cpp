#include "runtime/scene_manager.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "assets_internal.h"
#include "lifecycle.h"
#include "runtime/log.h"
#include "runtime/world.h"

namespace ironpaw {

namespace {

struct ParseResult {
    bool ok = false;
    std::unique_ptr<AssetDatabase::SceneBuild> build;  // planned
    std::string error;
};

/// Reads, parses and plans the build (the plan only looks at the parsed tree, so it is done here
/// rather than in a frame). In a window run the worker yields to the main thread: on a phone with
/// few cores it shares one with it, and frames come first.
ParseResult ParseOnWorker(AssetDatabase& db, const std::string& path, bool background) {
#ifdef __linux__
    if (background) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
#else
    (void)background;
#endif
    ParseResult r;
    Result<DataNode> parsed = ParseDataFile(db.FullPath(path), db.CacheFolder());
    r.ok = parsed.Ok();
    if (!r.ok) {
        r.error = parsed.GetError().message;
        return r;
    }
    r.build = db.BeginSceneBuild(path, std::move(parsed).Get());
    assets::PlanSceneBuild(*r.build);
    return r;
}

std::string SceneName(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

}  // namespace

struct SceneManager::Pending {
    enum class Stage { Parsing, Building, Ready, Activating, Done };
    AsyncOperationPtr op = std::make_shared<AsyncOperation>();
    std::string path;
    int buildIndex = -1;
    LoadSceneMode mode = LoadSceneMode::Single;
    Stage stage = Stage::Parsing;
    // std::async's future joins the worker when it goes away, so no parse thread outlives a load.
    std::future<ParseResult> parse;
    std::unique_ptr<AssetDatabase::SceneBuild> build;
    StagedObjects staged;
    bool synchronous = false;
    // Activation: the scene the roots enter, the next root to enter it, and the first-frame
    // hooks its activation queued, held until every root of the load is active.
    uint64_t scene = 0;
    size_t nextRoot = 0;
    std::vector<Ref<Component>> heldStarts;
};

SceneManager::SceneManager(World& world) : world_(world) {}

SceneManager::~SceneManager() = default;

bool SceneManager::LoadBuildList() {
    const std::string file = world_.Assets().FullPath("build.yaml");
    Result<DataNode> parsed = ParseDataFile(file);
    if (!parsed) {
        Log::Error("Cannot read the build list " + file + ": " + parsed.GetError().message);
        return false;
    }
    const DataNode& root = parsed.Get();
    std::string error;
    std::vector<std::string> scenes;
    int line = 0;
    if (!assets::ReadBuildList(root, scenes, error, line)) {
        Log::Error(file + ":" + std::to_string(line) + ": " + error);
        return false;
    }
    buildList_ = std::move(scenes);
    return true;
}

void SceneManager::SetBuildList(std::vector<std::string> scenePaths) {
    buildList_ = std::move(scenePaths);
}

AsyncOperationPtr SceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode) {
    if (buildList_.empty()) LoadBuildList();
    auto p = std::make_unique<Pending>();
    if (buildIndex < 0 || buildIndex >= SceneCountInBuildSettings()) {
        Log::Error("Cannot load the scene with build index " + std::to_string(buildIndex) +
                   ": the build list has " + std::to_string(buildList_.size()) + " scenes");
        p->op->Complete(false);
        return p->op;
    }
    p->path = buildList_[buildIndex];
    p->buildIndex = buildIndex;
    p->mode = mode;
    if (std::string outside = assets::OutsideRoot(assets::NormalizePath(p->path)); !outside.empty()) {
        Log::Error("Cannot load the scene with build index " + std::to_string(buildIndex) + ": " + outside);
        p->op->Complete(false);
        return p->op;
    }
    p->parse = std::async(std::launch::async, ParseOnWorker, std::ref(world_.Assets()), p->path, true);
    AsyncOperationPtr op = p->op;
    pending_.push_back(std::move(p));
    return op;
}

AsyncOperationPtr SceneManager::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
    if (buildList_.empty()) LoadBuildList();
    for (size_t i = 0; i < buildList_.size(); ++i)
        if (buildList_[i] == name || SceneName(buildList_[i]) == name)
            return LoadSceneAsync(static_cast<int>(i), mode);
    Log::Error("Cannot load the scene '" + name + "': it is not in the build list");
    auto op = std::make_shared<AsyncOperation>();
    op->Complete(false);
    return op;
}

bool SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
    if (buildList_.empty()) LoadBuildList();
    if (buildIndex < 0 || buildIndex >= SceneCountInBuildSettings()) {
        Log::Error("Cannot load the scene with build index " + std::to_string(buildIndex) +
                   ": the build list has " + std::to_string(buildList_.size()) + " scenes");
        return false;
    }
    if (std::string outside = assets::OutsideRoot(assets::NormalizePath(buildList_[buildIndex]));
        !outside.empty()) {
        Log::Error("Cannot load the scene with build index " + std::to_string(buildIndex) + ": " + outside);
        return false;
    }
    Pending p;
    p.path = buildList_[buildIndex];
    p.buildIndex = buildIndex;
    p.mode = mode;
    p.synchronous = true;
    std::promise<ParseResult> now;
    now.set_value(ParseOnWorker(world_.Assets(), p.path, false));
    p.parse = now.get_future();
    while (p.stage != Pending::Stage::Done)
        Advance(p);
    return p.op->Succeeded();
}

AsyncOperationPtr SceneManager::UnloadSceneAsync(Scene& scene) {
    auto op = std::make_shared<AsyncOperation>();
    if (&scene == &world_.KeptAcrossLoads()) {
        Log::Error("The kept-across-loads scene cannot be unloaded");
        op->Complete(false);
        return op;
    }
    const uint64_t handle = scene.Handle();
    world_.RunDeferred([this, handle, op] {
        for (size_t i = 0; i < world_.SceneCount(); ++i) {
            Scene& s = world_.SceneAt(i);
            if (s.Handle() != handle) continue;
            for (auto& fn : std::vector(unloading_))
                fn(s);
            world_.UnloadScene(s);
            op->SetProgress(1);
            op->Complete(true);
            return;
        }
        op->Complete(false);  // already gone
    });
    return op;
}

void SceneManager::AddSceneLoadedListener(std::function<void(Scene&, LoadSceneMode)> fn) {
    loaded_.push_back(std::move(fn));
}

void SceneManager::AddSceneUnloadingListener(std::function<void(Scene&)> fn) {
    unloading_.push_back(std::move(fn));
}

void SceneManager::Update() {
    // Index loop: completion callbacks may start further loads.
    for (size_t i = 0; i < pending_.size(); ++i) {
        Pending& p = *pending_[i];
        if (p.stage != Pending::Stage::Done) Advance(p);
    }
    std::erase_if(pending_,
                  [](const std::unique_ptr<Pending>& p) { return p->stage == Pending::Stage::Done; });
    std::erase_if(disposals_, [](const std::future<void>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
}

bool SceneManager::IsLoading() const {
    return std::any_of(pending_.begin(), pending_.end(),
                       [](const std::unique_ptr<Pending>& p) { return p->stage != Pending::Stage::Done; });
}

void SceneManager::Advance(Pending& p) {
    auto fail = [&](const std::string& why) {
        Log::Error("Cannot load the scene '" + p.path + "': " + why);
        p.staged.roots.clear();
        p.stage = Pending::Stage::Done;
        p.op->Complete(false);
    };
    if (p.stage == Pending::Stage::Parsing) {
        // A replayable run waits for the parse, so a load takes the same frames every time.
        if (!waitForParse && p.parse.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        ParseResult parsed = p.parse.get();
        if (!parsed.ok) {
            fail(assets::ParseFailure(p.path, parsed.error).ToString());
            return;
        }
        p.build = std::move(parsed.build);
        p.stage = Pending::Stage::Building;
    }
    if (p.stage == Pending::Stage::Building) {
        std::vector<LoadError> errors;
        const int budget = p.synchronous ? 0 : std::max(1, creationBudget);
        bool done = world_.Assets().ContinueSceneBuild(*p.build, budget, p.staged, errors);
        p.op->SetProgress(0.9f * p.build->Progress());
        if (!done) return;
        if (errors.empty() && !p.synchronous) {
            // A big file's tree takes milliseconds to free: not in a frame. The build holds no
            // objects any more, only the tree and its own records.
            disposals_.push_back(
                std::async(std::launch::async, [build = std::move(p.build)]() mutable { build.reset(); }));
        }
        p.build.reset();
        if (!errors.empty()) {
            for (auto& e : errors)
                Log::Error(e.ToString());
            fail(std::to_string(errors.size()) + " problem(s) in the file");
            return;
        }
        p.op->SetProgress(0.9f);
        p.stage = Pending::Stage::Ready;
    }
    if (p.stage == Pending::Stage::Ready && (p.synchronous || p.op->AllowActivation())) {
        const bool toreDown = BeginActivation(p);
        p.stage = Pending::Stage::Activating;
        // Roots enter in the frame activation is allowed, and in the frames after it; when old
        // scenes with objects were torn down, that was the frame's work, and they enter from the
        // next one (every first-frame hook still waits for the last of them).
        if (toreDown && !p.synchronous) return;
    }
    if (p.stage == Pending::Stage::Activating) Activate(p, p.synchronous ? 0 : std::max(1, creationBudget));
}

bool SceneManager::BeginActivation(Pending& p) {
    bool toreDown = false;
    if (p.mode == LoadSceneMode::Single) {
        // Handles, not references: an unloading listener may unload scenes itself.
        std::vector<uint64_t> others;
        for (size_t i = 0; i < world_.SceneCount(); ++i)
            others.push_back(world_.SceneAt(i).Handle());
        for (uint64_t handle : others) {
            for (size_t i = 0; i < world_.SceneCount(); ++i) {
                Scene& s = world_.SceneAt(i);
                if (s.Handle() != handle || &s == &world_.KeptAcrossLoads()) continue;
                for (auto& fn : std::vector(unloading_))
                    fn(s);
                // A listener may have unloaded it already; look again.
                for (size_t j = 0; j < world_.SceneCount(); ++j)
                    if (world_.SceneAt(j).Handle() == handle) {
                        toreDown |= world_.SceneAt(j).RootCount() > 0;
                        world_.UnloadScene(world_.SceneAt(j));
                        break;
                    }
                break;
            }
        }
    }
    Scene& scene = world_.CreateScene(SceneName(p.path));
    scene.path_ = p.path;
    scene.buildIndex_ = p.buildIndex;
    p.scene = scene.Handle();
    return toreDown;
}

bool SceneManager::SystemsReadyForPlay() {
    bool ready = true;
    // Every system is asked, so that each can start its work in the same frame.
    for (WorldSystem* system : detail::Lifecycle::ImplOf(world_).systemOrder)
        ready = system->ReadyForPlay() && ready;
    return ready;
}

void SceneManager::Activate(Pending& p, int budget) {
    Scene* scene = nullptr;
    for (size_t i = 0; i < world_.SceneCount() && !scene; ++i)
        if (world_.SceneAt(i).Handle() == p.scene) scene = &world_.SceneAt(i);
    auto& starts = detail::Lifecycle::ImplOf(world_).startQueue;
    const size_t startsBefore = starts.size();
    // Whole roots enter per frame, up to `budget` objects (a root bigger than that enters alone):
    // a root's activation hooks see its whole subtree, as they would in a one-frame load.
    size_t objects = 0;
    while (scene && p.nextRoot < p.staged.roots.size() &&
           (budget <= 0 || objects < static_cast<size_t>(budget))) {
        std::unique_ptr<SceneObject>& root = p.staged.roots[p.nextRoot++];
        root->VisitHierarchy(true, [&objects](const SceneObject&) {
            ++objects;
            return true;
        });
        world_.AdoptRoot(std::move(root), *scene);
    }
    // First-frame hooks wait until every creation and activation hook of the load has run.
    p.heldStarts.insert(p.heldStarts.end(), std::make_move_iterator(starts.begin() + startsBefore),
                        std::make_move_iterator(starts.end()));
    starts.erase(starts.begin() + startsBefore, starts.end());
    if (scene && p.nextRoot < p.staged.roots.size()) return;
    if (scene && !p.synchronous && !SystemsReadyForPlay()) return;  // asked again next frame

    starts.insert(starts.end(), std::make_move_iterator(p.heldStarts.begin()),
                  std::make_move_iterator(p.heldStarts.end()));
    p.heldStarts.clear();
    p.staged.roots.clear();
    p.stage = Pending::Stage::Done;
    if (!scene) {
        // Unloaded while its roots were entering: what had not entered goes with it.
        Log::Error("Cannot load the scene '" + p.path + "': it was unloaded while it was activated");
        p.op->Complete(false);
        return;
    }
    if (p.mode == LoadSceneMode::Single) world_.SetActiveScene(*scene);
    for (auto& fn : std::vector(loaded_))
        fn(*scene, p.mode);
    p.op->SetProgress(1);
    p.op->Complete(true);
}

}  // namespace ironpaw
