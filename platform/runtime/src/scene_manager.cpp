#include "runtime/scene_manager.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>

#include "assets_internal.h"
#include "runtime/log.h"
#include "runtime/world.h"

namespace ironpaw {

namespace {

struct ParseResult {
    bool ok = false;
    DataNode root;
    std::string error;
};

ParseResult ParseOnWorker(const std::string& fullPath, const std::string& cacheFolder) {
    ParseResult r;
    Result<DataNode> parsed = ParseDataFile(fullPath, cacheFolder);
    r.ok = parsed.Ok();
    if (r.ok)
        r.root = std::move(parsed).Get();
    else
        r.error = parsed.GetError().message;
    return r;
}

std::string SceneName(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

}  // namespace

struct SceneManager::Pending {
    enum class Stage { Parsing, Building, Ready, Done };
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
    p->parse = std::async(std::launch::async, ParseOnWorker, world_.Assets().FullPath(p->path),
                          world_.Assets().CacheFolder());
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
    now.set_value(ParseOnWorker(world_.Assets().FullPath(p.path), world_.Assets().CacheFolder()));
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
        p.build = world_.Assets().BeginSceneBuild(p.path, std::move(parsed.root));
        p.stage = Pending::Stage::Building;
    }
    if (p.stage == Pending::Stage::Building) {
        std::vector<LoadError> errors;
        const int budget = p.synchronous ? 0 : std::max(1, creationBudget);
        bool done = world_.Assets().ContinueSceneBuild(*p.build, budget, p.staged, errors);
        p.op->SetProgress(0.9f * p.build->Progress());
        if (!done) return;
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
    if (p.stage == Pending::Stage::Ready && (p.synchronous || p.op->AllowActivation())) Finish(p);
}

void SceneManager::Finish(Pending& p) {
    p.stage = Pending::Stage::Done;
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
    for (auto& root : p.staged.roots)
        world_.AdoptRoot(std::move(root), scene);
    p.staged.roots.clear();
    if (p.mode == LoadSceneMode::Single) world_.SetActiveScene(scene);
    for (auto& fn : std::vector(loaded_))
        fn(scene, p.mode);
    p.op->SetProgress(1);
    p.op->Complete(true);
}

}  // namespace ironpaw
