/*
 * Runs the level selection screen, from stored progress to the prepared load of the chosen level.
 * On activation the selection reads progress into the campaign records, then `RefreshEntries`
 * hands the records of the chosen mode to the entries, which draw themselves. A click travels back
 * from the entry to the selection, which turns the entry's index into a campaign position, sets it
 * on the shared campaign and shows the loading screen. `ShownEvent` supplies the delayed event
 * with which such a screen can start its load.
 */
#include <algorithm>

#include "game/ads/ads_manager.h"
#include "game/levels/campaign.h"
#include "game/stage/stage_scene_manager.h"

using namespace ironpaw;
using KRTOOLS::LevelManagement::LevelData;
using KRTOOLS::LevelManagement::SceneType;

// ---- StageLevelSelection ----

void StageLevelSelection::OnActivate() {
    // Read first, because the entries draw their lock state and stars from these records.
    LoadLevelData();
    RefreshEntries();
}

void StageLevelSelection::SetCurrentModeIndex(int index) {
    currentModeIndex = index;
    RefreshEntries();
}

int StageLevelSelection::PositionOf(int index) const {
    const bool modeHasBlock = currentModeIndex >= 0 && currentModeIndex < kModeCount;
    // Entry 5 in mode 2 gives 5 + 20 * 2 = 45. In mode 4, which has no block, it stays 5.
    return modeHasBlock ? index + kLevelsPerMode * currentModeIndex : index;
}

namespace {

// The record at a campaign position, or nullptr (outside the list, or an empty slot: the list
// may leave holes so that a mode's block starts at its own position).
std::shared_ptr<LevelData> RecordAt(const KRTOOLS::LevelManagement::LevelsData& campaign, int position) {
    if (position < 0 || position >= campaign.Count()) return nullptr;
    return campaign.levels[static_cast<size_t>(position)];
}

// Tests for records, not just for list length: with 25 slots, mode 1 looks at positions 20 to 39
// and is true only if one of 20 to 24 is filled. Mode 2 starts at 40 and is false.
bool BlockHasLevels(const KRTOOLS::LevelManagement::LevelsData& campaign, int mode) {
    for (int i = 0; i < StageLevelSelection::kLevelsPerMode; ++i)
        if (RecordAt(campaign, mode * StageLevelSelection::kLevelsPerMode + i)) return true;
    return false;
}

}  // namespace

void StageLevelSelection::RefreshEntries() {
    // The markers follow the mode even when the entries do not, so this runs before the early
    // return. A mode without a marker of its own hides them all.
    for (size_t m = 0; m < modeMarkers.size(); ++m)
        if (SceneObject* marker = modeMarkers[m].Get())
            marker->SetActive(static_cast<int>(m) == currentModeIndex);
    if (!entriesFollowMode || !levelsData) return;
    // The order is the mode number: `gtMode` is 0, `classicMode` 1, `megaMode` 2. The fourth block
    // has no button here. Pointers are used so that the references are not copied.
    const Ref<ui::Button>* buttons[] = {&gtMode, &classicMode, &megaMode};
    for (int mode = 0; mode < 3; ++mode)
        if (ui::Button* button = buttons[mode]->Get())
            button->SetInteractable(BlockHasLevels(*levelsData, mode));
    for (const Ref<StageLevelUI>& ref : levelsUI) {
        StageLevelUI* entry = ref.Get();
        if (!entry) continue;
        std::shared_ptr<LevelData> record = RecordAt(*levelsData, PositionOf(entry->levelDataIndex));
        if (!record) {
            // Only hidden, not detached: the entry stays in `levelsUI` and comes back when a later
            // mode has a record at its position.
            entry->Object().SetActive(false);
            continue;
        }
        // The record is set before the entry is shown, because activation already runs `UpdateUI`,
        // which would draw the previous record. The explicit `UpdateUI` afterwards covers entries
        // that were visible all along.
        entry->SetLevelData(std::move(record));
        entry->Object().SetActive(true);
        entry->UpdateUI();
    }
}

void StageLevelSelection::LoadLevelData() {
    if (levelsData)
        CampaignProgress::Load(*levelsData);
    else
        Log::Error("StageLevelSelection '" + Object().Name() + "': levelsData is not set");
}

void StageLevelSelection::SetCurrentLevelIndex(int index) {
    // `index` is the position inside the mode's block. The field keeps the computed position as it
    // is, while the campaign clamps its own index, so the two can differ for a position outside
    // the list.
    currentLevelIndex = PositionOf(index);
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
    // The load is described completely before the screen is shown, since the screen's content
    // starts it. The campaign index was set above for the same reason.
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
    // An entry without a record keeps whatever it displayed before.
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

    // From here on a missing reference is simply skipped, whereas a missing number text or button
    // is logged as an error.
    if (ui::Text* name = levelNameText.Get()) name->SetText(data->LevelName());
    // The high score is the best star count; a failed attempt also records one star, so stars
    // show only once the level has been won.
    const int best = data->HasCompleted() ? std::clamp(data->HighScore(), 0, 3) : 0;
    // Marker i is shown when i < best: a won level with high score 2 shows markers 0 and 1 and
    // reads "Best: 2 stars". A stored 5 is cut to 3, and an unwon level with high score 1 shows
    // none.
    for (size_t i = 0; i < stars.size(); ++i)
        if (SceneObject* star = stars[i].Get()) star->SetActive(static_cast<int>(i) < best);
    if (ui::Text* result = highScoreText.Get()) {
        if (!open)
            result->SetText("");
        else if (!data->HasCompleted())
            result->SetText("Not won yet");
        else
            result->SetText("Best: " + std::to_string(best) + (best == 1 ? " star" : " stars"));
    }
}

// Authored calls pass a raw pointer, which cannot become a shared owner by itself, so the record
// is fetched again by its asset path. Null clears the entry's record; the display is not redrawn
// in any case.
void StageLevelUI::SetLevelDataRecord(LevelData* data) {
    if (!data) {
        levelData.reset();
        return;
    }
    // A record made in code has no path to look up, so the entry keeps the record it had.
    if (data->AssetPath().empty()) {
        Log::Error("StageLevelUI '" + Object().Name() + "': SetLevelData needs a level record from a file");
        return;
    }
    // The asset cache holds every record loaded from a file, so this finds the shared one.
    levelData = GetWorld().Assets().Load<LevelData>(data->AssetPath());
}

void StageLevelUI::OnLevelClicked() {
    const LevelData* data = levelData.get();
    // Checked here as well as on the button, because this operation is registered and can be
    // called without a click.
    if (!data || !data->IsUnlocked()) return;
    auto* selection = GetWorld().FindFirstObjectByType<StageLevelSelection>();
    if (!selection) {
        Log::Error("StageLevelUI '" + Object().Name() +
                   "': there is no StageLevelSelection in the loaded scenes");
        return;
    }
    // Passes the index inside the block, not the campaign position, because the selection adds the
    // mode offset: entry 3 in mode 1 starts position 23. Adding it here too would count it twice.
    selection->SetCurrentLevelIndex(levelDataIndex);
}

// ---- ShownEvent ----

void ShownEvent::OnActivate() {
    StartSequence(RaiseLater());
}

Sequence ShownEvent::RaiseLater() {
    // Zero and negative delays both wait one frame, so the event is not raised inside the
    // activation and the code that showed the object can finish first. Real seconds keep the delay
    // independent of the time scale.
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
    .Field("entriesFollowMode", &StageLevelSelection::entriesFollowMode)
    .Field("modeMarkers", &StageLevelSelection::modeMarkers)
    .Op("RefreshEntries", &StageLevelSelection::RefreshEntries)
    .Op("LoadLevelData", &StageLevelSelection::LoadLevelData)
    .Op("LoadUIData", &StageLevelSelection::LoadUIData)
    .Op("SetCurrentModeIndex", &StageLevelSelection::SetCurrentModeIndex)
    .Op("SetCurrentLevelIndex", &StageLevelSelection::SetCurrentLevelIndex);

// The registered name "SetLevelData" leads to `SetLevelDataRecord`, the raw-pointer form, not to
// the C++ method of that name.
IRONPAW_REFLECT(StageLevelUI, "StageLevelUI")
    .Base<KRTOOLS::UI::KrUIElement>()
    .Field("levelDataIndex", &StageLevelUI::levelDataIndex)
    .Field("levelData", &StageLevelUI::levelData)
    .Field("levelNoText", &StageLevelUI::levelNoText)
    .Field("lockedStatusObj", &StageLevelUI::lockedStatusObj)
    .Field("levelNameText", &StageLevelUI::levelNameText)
    .Field("stars", &StageLevelUI::stars)
    .Field("highScoreText", &StageLevelUI::highScoreText)
    .Op("UpdateUI", &StageLevelUI::UpdateUI)
    .Op("SetLevelData", &StageLevelUI::SetLevelDataRecord)
    .Op("OnLevelClicked", &StageLevelUI::OnLevelClicked);

IRONPAW_REFLECT(ShownEvent, "ShownEvent")
    .Field("delaySeconds", &ShownEvent::delaySeconds)
    .Field("onShown", &ShownEvent::onShown);
