/*
 * Runs a level from instantiation to its result and fills the screens and lists that show levels.
 * The manager reads the current record from the shared campaign, instantiates its template and
 * hands the record to its screens. A result reported to the level comes back to the campaign
 * receiver after a delay. Moving on only changes the shared index and loads a scene; the new level
 * appears when a manager is next created and reads that index.
 */
#include "toolkit/levels/levels.h"
#include "toolkit/levels/scene_manager.h"

using namespace ironpaw;

namespace KRTOOLS::LevelManagement {

// ---- Level ----

void Level::StartLevel() {
    onLevelStart.Invoke();
}

void Level::FinishLevel() {
    LevelWin(true);
}

void Level::LevelFailed() {
    LevelWin(false);
}

void Level::LevelWin(bool win) {
    StartSequence(LevelEndSequence(win));
}

Sequence Level::LevelEndSequence(bool win) {
    // Real time is needed because LevelManager::StartLevel leaves the time scale at 0, where a
    // wait on scaled time would not end. The win argument is a by-value parameter, so the
    // coroutine keeps its own copy across the wait.
    co_await WaitRealSeconds(kEndDelaySeconds);
    // The level's own listeners run before the receiver is told, and the receiver is looked up
    // only after them, so no pointer to it is held across the wait.
    if (win)
        onLevelFinished.Invoke();
    else
        onLevelFailed.Invoke();
    // The game's campaign level manager lives in a library above this one.
    auto* manager = GetWorld().FindFirstObjectByType<CampaignLevelReceiver>();
    if (!manager) co_return;
    if (win)
        manager->FinishLevel();
    else
        manager->LevelFailed();
}

// ---- LevelManager ----

void LevelManager::OnCreate() {
    // Comes before the checks, so leftover levels go even when no new one can be made. The level
    // instantiated below ends up at the scene root, not under the manager, so a later
    // DestroyAllLevels does not reach it.
    DestroyAllLevels();
    if (!levelsData) {
        Log::Error("LevelManager '" + Object().Name() + "': levelsData is not set");
        return;
    }
    LevelData* level = levelsData->CurrentLevel();
    if (!level) return;  // reported by CurrentLevel
    if (!level->levelTemplate) {
        Log::Error("LevelManager '" + Object().Name() + "': level '" + level->LevelName() +
                   "' has no template");
        return;
    }
    World& world = GetWorld();
    const Template& tpl = *level->levelTemplate;
    const SceneObject& tplRoot = tpl.Root();
    SceneObject* instance = nullptr;
    Scene* own = Object().GetScene();
    // The detour is only for a manager in an ordinary scene that is not the active one. A manager
    // kept across loads, or one already in the active scene, instantiates directly.
    if (own && own != &world.KeptAcrossLoads() && own != world.ActiveScene()) {
        // Instantiating at the root would put the level into the active scene (an additive load
        // runs this before its scene becomes active): enter through our own root, then step out.
        instance =
            world.Instantiate(tpl.Root(), tplRoot.LocalPosition(), tplRoot.LocalRotation(), &Object().Root());
        if (instance) instance->SetParent(nullptr, true);
    } else {
        instance = world.Instantiate(tpl);
    }
    if (!instance) return;  // reported by the engine
    // Only the root is searched. Without a Level there the error is logged but creation goes on:
    // the screens are still filled and the start below still runs.
    currentLevel = Ref<Level>(instance->GetComponent<Level>());
    if (!currentLevel)
        Log::Error("LevelManager '" + Object().Name() + "': the template of level '" + level->LevelName() +
                   "' has no Level on its root");
    // The list holds pointers to the members, so the manager's own references are used; screens
    // that are not set are skipped.
    for (Ref<LevelUI>* screen : {&levelStartUI, &levelFinishedUI, &levelFailedUI})
        if (LevelUI* ui = screen->Get()) ui->SetLevelUIData(level);
    // Last, because StartLevel needs currentLevel and its listeners may expect the screens to be
    // filled.
    if (triggerStartOnCreation) StartLevel();
}

void LevelManager::SetCurrentLevelIndex(int index) {
    // Only the shared index changes. The level already instantiated stays, and the new index
    // counts the next time OnCreate runs.
    if (levelsData) levelsData->SetCurrentLevelIndex(index);
}

void LevelManager::StartLevel() {
    onLevelStart.Invoke();
    if (Level* level = currentLevel.Get())
        level->StartLevel();
    else
        Log::Error("LevelManager '" + Object().Name() + "': there is no level to start");
    // Set after the listeners have run, so a time scale set by one of them is overwritten. It is
    // also set when there was no level to start.
    GetWorld().Time().timeScale = 0;
}

void LevelManager::FinishLevel() {
    onLevelFinished.Invoke();
}

void LevelManager::LevelFailed() {
    onLevelFailed.Invoke();
}

void LevelManager::RestartLevel() {
    // The campaign index is left alone, so the reloaded scene instantiates the same level again.
    if (KrSceneManager* scenes = KrSceneManager::Instance())
        scenes->LoadScene(scenes->GetCurrentSceneIndex());
}

void LevelManager::LoadNextLevel() {
    if (!levelsData) {
        Log::Error("LevelManager '" + Object().Name() + "': levelsData is not set");
        return;
    }
    // The clamp makes the last level its own successor: with 5 levels, index 3 moves to 4, and
    // index 4 asks for 5 and stays at 4. An empty list gives -1, so CurrentLevel returns null and
    // nothing is unlocked, but the scene load still follows.
    levelsData->SetCurrentLevelIndex(levelsData->CurrentLevelIndex() + 1);
    if (LevelData* next = levelsData->CurrentLevel()) next->Unlock(true);
    // Index 0 is SceneType::MainMenu, so the next level is not started here; it is picked up from
    // the index when the gameplay scene is loaded.
    if (KrSceneManager* scenes = KrSceneManager::Instance()) scenes->LoadScene(0);
}

void LevelManager::DestroyAllLevels() {
    // The whole object carrying the Level goes, and the search includes the manager's own object,
    // so a Level must not be placed on that one.
    for (Level* level : Object().GetComponentsInChildren<Level>(false))
        GetWorld().Destroy(level->Object());
}

// ---- LevelUI ----

void LevelUI::SetLevelUIData(LevelData* data) {
    // A null record is stored as well, but UpdateLevelUI then returns early and leaves the
    // previous texts and icon on screen.
    levelData = Ref<LevelData>(data);
    UpdateLevelUI();
}

void LevelUI::UpdateLevelUI() {
    LevelData* data = levelData.Get();
    if (!data) return;
    ui::Text* name = levelName.Get();
    // Tested before anything is written, so a missing name text leaves description, icon and lock
    // marker as they were.
    if (!name) {
        Log::Error("LevelUI '" + Object().Name() + "': the levelName text is not set");
        return;
    }
    name->SetText(data->LevelName());
    if (ui::Text* text = levelDescription.Get()) text->SetText(data->Description());
    if (ui::Image* image = levelIcon.Get()) image->SetSprite(data->Icon());
    // Set only when this method runs: unlocking a level later does not hide the marker until the
    // entry is updated again.
    if (SceneObject* lock = lockedStatus.Get()) lock->SetActive(!data->IsUnlocked());
}

void LevelUI::OnLevelUIClicked() {
    LevelData* data = levelData.Get();
    // Reads the record at the moment of the click, so a level unlocked since the last update is
    // accepted even if its marker still shows.
    if (!data || !data->IsUnlocked()) return;
    LevelSelection* selection = GetWorld().FindFirstObjectByType<LevelSelection>();
    if (!selection) {
        Log::Error("LevelUI '" + Object().Name() + "': there is no LevelSelection in the loaded scenes");
        return;
    }
    selection->LevelUIClicked(data);
}

// ---- LevelSelection ----

void LevelSelection::OnCreate() {
    Initialize();
}

void LevelSelection::Initialize() {
    if (autoGenerate) AutoGenerateLevelSelectionButtons();
}

void LevelSelection::AutoGenerateLevelSelectionButtons() {
    const std::string who = "LevelSelection '" + Object().Name() + "': ";
    if (!levelsData || !levelUITemplate || !content) {
        // Names only the first missing reference, in the order tested: with both the template and
        // content missing, the message mentions levelUITemplate.
        Log::Error(who +
                   (!levelsData        ? "levelsData"
                    : !levelUITemplate ? "levelUITemplate"
                                       : "content") +
                   " is not set");
        return;
    }
    for (const std::shared_ptr<LevelData>& level : levelsData->levels) {
        SceneObject* entry = GetWorld().Instantiate(*levelUITemplate, &content->Object());
        if (!entry) continue;  // reported by the engine
        // The argument true includes inactive objects, so an entry whose LevelUI sits on a
        // disabled child is still found.
        LevelUI* ui = entry->GetComponentInChildren<LevelUI>(true);
        if (!ui) {
            Log::Error(who + "the entry template has no LevelUI");
            // Only the filling is skipped; the entry stays under content, and the error is logged
            // once for each level.
            continue;
        }
        // An empty position in the campaign still gets its entry, which keeps the texts and icon
        // authored in the template.
        ui->SetLevelUIData(level.get());
    }
}

// The parameter is unnamed because the base version ignores it: the campaign index stays as it
// was, and the gameplay scene plays the level at that index.
void LevelSelection::LevelUIClicked(LevelData*) {
    if (KrSceneManager* scenes = KrSceneManager::Instance())
        scenes->LoadScene(static_cast<int>(SceneType::Gameplay));
}

// ---- Registrations ----

IRONPAW_REFLECT(Level, "KRTOOLS.LevelManagement.Level")
    .Field("onLevelStart", &Level::onLevelStart)
    .Field("onLevelFinished", &Level::onLevelFinished)
    .Field("onLevelFailed", &Level::onLevelFailed)
    .Op("StartLevel", &Level::StartLevel)
    .Op("FinishLevel", &Level::FinishLevel)
    .Op("LevelFailed", &Level::LevelFailed)
    .Op("LevelWin", &Level::LevelWin);

// currentLevel is not registered, because OnCreate fills it at run time.
IRONPAW_REFLECT(LevelManager, "KRTOOLS.LevelManagement.LevelManager")
    .Field("levelsData", &LevelManager::levelsData)
    .Field("triggerStartOnCreation", &LevelManager::triggerStartOnCreation)
    .Field("onLevelStart", &LevelManager::onLevelStart)
    .Field("onLevelFinished", &LevelManager::onLevelFinished)
    .Field("onLevelFailed", &LevelManager::onLevelFailed)
    .Field("levelStartUI", &LevelManager::levelStartUI)
    .Field("levelFailedUI", &LevelManager::levelFailedUI)
    .Field("levelFinishedUI", &LevelManager::levelFinishedUI)
    .Field("levelsDataPath", &LevelManager::levelsDataPath)
    .Op("SetCurrentLevelIndex", &LevelManager::SetCurrentLevelIndex)
    .Op("StartLevel", &LevelManager::StartLevel)
    .Op("FinishLevel", &LevelManager::FinishLevel)
    .Op("LevelFailed", &LevelManager::LevelFailed)
    .Op("RestartLevel", &LevelManager::RestartLevel)
    .Op("LoadNextLevel", &LevelManager::LoadNextLevel)
    .Op("DestroyAllLevels", &LevelManager::DestroyAllLevels);

// The shown record is not a registered field; it arrives through SetLevelUIData.
IRONPAW_REFLECT(LevelUI, "KRTOOLS.LevelManagement.LevelUI")
    .Base<UI::KrUIElement>()
    .Field("levelName", &LevelUI::levelName)
    .Field("levelIcon", &LevelUI::levelIcon)
    .Field("levelDescription", &LevelUI::levelDescription)
    .Field("lockedStatus", &LevelUI::lockedStatus)
    .Op("SetLevelUIData", &LevelUI::SetLevelUIData)
    .Op("UpdateLevelUI", &LevelUI::UpdateLevelUI)
    .Op("OnLevelUIClicked", &LevelUI::OnLevelUIClicked);

// Initialize is registered too, but it builds entries only while autoGenerate is set;
// AutoGenerateLevelSelectionButtons builds them regardless of that flag.
IRONPAW_REFLECT(LevelSelection, "KRTOOLS.LevelManagement.LevelSelection")
    .Field("autoGenerate", &LevelSelection::autoGenerate)
    .Field("content", &LevelSelection::content)
    .Field("levelUITemplate", &LevelSelection::levelUITemplate)
    .Field("levelsData", &LevelSelection::levelsData)
    .Op("Initialize", &LevelSelection::Initialize)
    .Op("AutoGenerateLevelSelectionButtons", &LevelSelection::AutoGenerateLevelSelectionButtons)
    .Op("LevelUIClicked", &LevelSelection::LevelUIClicked);

}  // namespace KRTOOLS::LevelManagement
