/*
 * Keeps campaign progress in step with the preference store and turns the end of an attempt into
 * adverts, events and scene loads. Progress is read into the shared `levelsData` records on
 * creation, changed there by `FinishLevel` and `SetStar`, and written back from them. Loads are
 * not started here: `PrepareLoad` fills in the stage scene manager's fields and shows the loading
 * screen.
 */
#include "game/ads/ads_manager.h"
#include "game/levels/campaign.h"
#include "game/stage/stage_scene_manager.h"
#include "toolkit/data/prefs.h"

using namespace ironpaw;
using KRTOOLS::DataManagement::KrPrefs;
using KRTOOLS::LevelManagement::LevelData;
using KRTOOLS::LevelManagement::LevelsData;
using KRTOOLS::LevelManagement::SceneType;

namespace CampaignProgress {

// Saved progress is found by this exact text, odd capitals included, so changing it would orphan
// existing saves. The number is the list position, so reordering the campaign would hand stored
// progress to other levels.
std::string UnlockedKey(int position) {
    return "leVEl" + std::to_string(position) + "UNLOCked";
}

std::string CompletedKey(int position) {
    return "leVEl" + std::to_string(position) + "COMPLEteD";
}

std::string HighScoreKey(int position) {
    return "leVEl" + std::to_string(position) + "HighsCOrE";
}

void Load(const LevelsData& campaign) {
    // An empty slot is skipped but still uses up its position, so the keys of later levels do not
    // shift.
    for (int i = 0; i < campaign.Count(); ++i) {
        LevelData* level = campaign.levels[static_cast<size_t>(i)].get();
        if (!level) continue;
        if (KrPrefs::HasBool(UnlockedKey(i))) level->Unlock(KrPrefs::LoadBool(UnlockedKey(i)));
        if (KrPrefs::HasInt(HighScoreKey(i))) level->SetHighScore(KrPrefs::LoadInt(HighScoreKey(i)));
        if (KrPrefs::HasBool(CompletedKey(i))) level->Complete(KrPrefs::LoadBool(CompletedKey(i)));
    }
}

void Save(const LevelsData& campaign) {
    for (int i = 0; i < campaign.Count(); ++i) {
        const LevelData* level = campaign.levels[static_cast<size_t>(i)].get();
        if (!level) continue;
        KrPrefs::SaveBool(level->IsUnlocked(), UnlockedKey(i));
        KrPrefs::SaveBool(level->HasCompleted(), CompletedKey(i));
        KrPrefs::SaveInt(level->HighScore(), HighScoreKey(i));
    }
}

}  // namespace CampaignProgress

LevelData* CampaignLevelManager::CurrentLevelData() const {
    if (!levelsData) {
        Log::Error("CampaignLevelManager '" + Object().Name() + "': levelsData is not set");
        return nullptr;
    }
    return levelsData->CurrentLevel();
}

void CampaignLevelManager::OnCreate() {
    // Must come before the base step, which may already start the level and would otherwise work
    // with unread records.
    LoadLevelData();
    LevelManager::OnCreate();
}

void CampaignLevelManager::OnDeactivate() {
    SaveLevelData();
}

void CampaignLevelManager::StartLevel() {
    onLevelStart.Invoke();
    if (auto* level = currentLevel.Get())
        level->StartLevel();
    else
        Log::Error("CampaignLevelManager '" + Object().Name() + "': there is no level to start");
    // Set even when there is no level object, so a time scale left at another value, such as 0
    // from a pause, does not carry over.
    GetWorld().Time().timeScale = 1;
}

void CampaignLevelManager::FinishLevel() {
    RequestAdverts();
    LevelData* level = CurrentLevelData();
    // Without a current record the win ends here: the adverts have been asked for, but nothing is
    // stored and `onLevelFinished` is not raised.
    if (!level) return;
    level->Complete(true);
    const int next = levelsData->CurrentLevelIndex() + 1;
    // With 3 levels and current index 2, `next` is 3 and nothing is unlocked. With index 1, level
    // 2 is unlocked, unless its slot is empty.
    if (next < levelsData->Count()) {
        if (LevelData* following = levelsData->levels[static_cast<size_t>(next)].get())
            following->Unlock(true);
    }
    // Stored before the event, so listeners that read the store or leave the scene find the win
    // already recorded.
    SaveLevelData();
    onLevelFinished.Invoke();
}

void CampaignLevelManager::LevelFailed() {
    if (AdsManager* ads = AdsManager::Instance()) ads->DestoryBanner();
    Log::Info("LevelFailed");
    if (AdsManager* ads = AdsManager::Instance()) ads->ShowInterstialAds();
    onLevelFailed.Invoke();
    // Saved after the event, so a score that a listener sets through `SetStar` is included.
    SaveLevelData();
}

void CampaignLevelManager::RestartLevel() {
    RequestAdverts();
    PrepareLoad(SceneType::Gameplay);
}

void CampaignLevelManager::LoadNextLevel() {
    RequestAdverts();
    if (!levelsData) {
        Log::Error("CampaignLevelManager '" + Object().Name() + "': levelsData is not set");
        return;
    }
    SceneType scene = SceneType::MainMenu;
    const int next = levelsData->CurrentLevelIndex() + 1;
    // An empty position ends its mode's block of levels: back to the menu rather than into a
    // gameplay scene with no level to play.
    if (next < levelsData->Count() && levelsData->levels[static_cast<size_t>(next)]) {
        // The index moves in the shared campaign before the load is prepared, since it names the
        // level to play next. With index 19 and an empty slot 20, it stays 19 and the menu is
        // loaded.
        levelsData->SetCurrentLevelIndex(next);
        scene = SceneType::Gameplay;
    }
    SaveLevelData();
    PrepareLoad(scene);
}

void CampaignLevelManager::SetStar(int value) {
    if (LevelData* level = CurrentLevelData()) level->SetScore(value);
}

void CampaignLevelManager::SaveLevelData() {
    if (levelsData) CampaignProgress::Save(*levelsData);
}

void CampaignLevelManager::LoadLevelData() {
    if (levelsData) CampaignProgress::Load(*levelsData);
}

void CampaignLevelManager::RequestAdverts() {
    if (AdsManager* ads = AdsManager::Instance()) {  // a missing instance is logged by the lookup
        ads->DestoryBanner();
        ads->ShowInterstialAds();
    }
}

void CampaignLevelManager::PrepareLoad(SceneType scene) {
    StageSceneManager* stage = StageSceneManager::Instance();
    if (!stage) return;  // the missing instance is logged by the lookup
    // All fields are set before the screen is shown, because showing it is what sets off the load
    // that uses them.
    stage->isFakeLoading = false;
    stage->loadSceneMode = LoadSceneMode::Single;
    stage->sceneToLoad = scene;
    stage->currentLoadingIndex = 0;
    stage->ShowLoadingScreen(true);
}

IRONPAW_REFLECT(CampaignLevelManager, "CampaignLevelManager")
    .Base<KRTOOLS::LevelManagement::LevelManager>()
    .Op("SetStar", &CampaignLevelManager::SetStar)
    .Op("SaveLevelData", &CampaignLevelManager::SaveLevelData)
    .Op("LoadLevelData", &CampaignLevelManager::LoadLevelData);
