#include "game/ads/ads_manager.h"
#include "game/levels/campaign.h"
#include "game/stage/stage_scene_manager.h"

using namespace ironpaw;
using KRTOOLS::LevelManagement::LevelData;
using KRTOOLS::LevelManagement::SceneType;

// ---- StageLevelSelection ----

void StageLevelSelection::OnActivate() {
    LoadLevelData();
}

void StageLevelSelection::LoadLevelData() {
    if (levelsData)
        CampaignProgress::Load(*levelsData);
    else
        Log::Error("StageLevelSelection '" + Object().Name() + "': levelsData is not set");
}

void StageLevelSelection::SetCurrentLevelIndex(int index) {
    const bool modeHasBlock = currentModeIndex >= 0 && currentModeIndex < kModeCount;
    currentLevelIndex = modeHasBlock ? index + kLevelsPerMode * currentModeIndex : index;
    if (levelsData)
        levelsData->SetCurrentLevelIndex(currentLevelIndex);
    else
        Log::Error("StageLevelSelection '" + Object().Name() + "': levelsData is not set");

    if (AdsManager* ads = AdsManager::Instance()) {  // a missing instance is logged by the lookup
        ads->DestoryBanner();
        ads->ShowInterstialAds();
    }

    StageSceneManager* stage = StageSceneManager::Instance();
    if (!stage) return;  // the missing instance is logged by the lookup
    stage->isFakeLoading = false;
    stage->loadSceneMode = LoadSceneMode::Single;
    stage->sceneToLoad = SceneType::Gameplay;
    stage->currentLoadingIndex = 0;
    stage->ShowLoadingScreen(true);
}

// ---- StageLevelUI ----

void StageLevelUI::OnActivate() {
    UpdateUI();
}

void StageLevelUI::UpdateUI() {
    const LevelData* data = levelData.get();
    if (!data) return;
    const bool open = data->IsUnlocked();
    if (ui::Text* number = levelNoText.Get())
        number->Object().SetActive(open);
    else
        Log::Error("StageLevelUI '" + Object().Name() + "': the levelNoText text is not set");
    if (SceneObject* lock = lockedStatusObj.Get()) lock->SetActive(!open);
    if (auto* button = Object().GetComponent<ui::Button>())
        button->SetInteractable(open);
    else
        Log::Error("StageLevelUI '" + Object().Name() + "': there is no Button on the entry");
}

void StageLevelUI::SetLevelDataRecord(LevelData* data) {
    if (!data) {
        levelData.reset();
        return;
    }
    if (data->AssetPath().empty()) {
        Log::Error("StageLevelUI '" + Object().Name() + "': SetLevelData needs a level record from a file");
        return;
    }
    // The asset cache holds every record loaded from a file, so this finds the shared one.
    levelData = GetWorld().Assets().Load<LevelData>(data->AssetPath());
}

void StageLevelUI::OnLevelClicked() {
    const LevelData* data = levelData.get();
    if (!data || !data->IsUnlocked()) return;
    auto* selection = GetWorld().FindFirstObjectByType<StageLevelSelection>();
    if (!selection) {
        Log::Error("StageLevelUI '" + Object().Name() +
                   "': there is no StageLevelSelection in the loaded scenes");
        return;
    }
    selection->SetCurrentLevelIndex(levelDataIndex);
}

// ---- ShownEvent ----

void ShownEvent::OnActivate() {
    StartSequence(RaiseLater());
}

Sequence ShownEvent::RaiseLater() {
    if (delaySeconds > 0)
        co_await WaitRealSeconds(delaySeconds);
    else
        co_await WaitNextFrame();
    onShown.Invoke();
}

// ---- Registrations ----

IRONPAW_REFLECT(StageLevelSelection, "StageLevelSelection")
    .Field("levelsData", &StageLevelSelection::levelsData)
    .Field("gtMode", &StageLevelSelection::gtMode)
    .Field("classicMode", &StageLevelSelection::classicMode)
    .Field("megaMode", &StageLevelSelection::megaMode)
    .Field("levelsUI", &StageLevelSelection::levelsUI)
    .Op("LoadLevelData", &StageLevelSelection::LoadLevelData)
    .Op("LoadUIData", &StageLevelSelection::LoadUIData)
    .Op("SetCurrentModeIndex", &StageLevelSelection::SetCurrentModeIndex)
    .Op("SetCurrentLevelIndex", &StageLevelSelection::SetCurrentLevelIndex);

IRONPAW_REFLECT(StageLevelUI, "StageLevelUI")
    .Base<KRTOOLS::UI::KrUIElement>()
    .Field("levelDataIndex", &StageLevelUI::levelDataIndex)
    .Field("levelData", &StageLevelUI::levelData)
    .Field("levelNoText", &StageLevelUI::levelNoText)
    .Field("lockedStatusObj", &StageLevelUI::lockedStatusObj)
    .Op("UpdateUI", &StageLevelUI::UpdateUI)
    .Op("SetLevelData", &StageLevelUI::SetLevelDataRecord)
    .Op("OnLevelClicked", &StageLevelUI::OnLevelClicked);

IRONPAW_REFLECT(ShownEvent, "ShownEvent")
    .Field("delaySeconds", &ShownEvent::delaySeconds)
    .Field("onShown", &ShownEvent::onShown);
