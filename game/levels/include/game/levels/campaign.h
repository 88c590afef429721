#pragma once
// The campaign: the gameplay scene's level manager that keeps progress in the preference store,
// and the main menu's level selection screen with its entries.
//
// Progress of the level at position i of the campaign lives under three typed keys (flag
// "leVEl{i}UNLOCked", flag "leVEl{i}COMPLEteD", integer "leVEl{i}HighsCOrE"); the manager writes
// them, the selection screen and the manager read them. Adverts are asked for through the
// advertising manager and the scene loads go through the stage scene manager, both reached through
// their single instances.
//
// Registered names (no namespace): "CampaignLevelManager", "StageLevelSelection", "StageLevelUI",
// "ShownEvent", "MenuIntro".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/video_player.h"
#include "runtime/runtime.h"
#include "toolkit/levels/levels.h"
#include "toolkit/ui/ui_element.h"
#include "ui/controls.h"

/// The stored progress of a campaign, shared by the level manager and the selection screen.
namespace CampaignProgress {

/// Key of the unlock flag of the level at `position` ("leVEl3UNLOCked"), before its type tag.
std::string UnlockedKey(int position);
/// Key of the completion flag ("leVEl3COMPLEteD").
std::string CompletedKey(int position);
/// Key of the integer high score ("leVEl3HighsCOrE").
std::string HighScoreKey(int position);

/// For every position of the campaign, in order: unlock flag, high score, completion flag, each
/// read only when its own key exists (a missing key keeps the record's value). Keys of positions
/// beyond the list are never read. Records missing from the list are skipped.
void Load(const KRTOOLS::LevelManagement::LevelsData& campaign);
/// Writes the three keys of every level of the campaign.
void Save(const KRTOOLS::LevelManagement::LevelsData& campaign);

}  // namespace CampaignProgress

/// The gameplay scene's level manager: stores unlock, completion and high score of every level,
/// asks for an interstitial at the end of every attempt, and sends restart and next-level requests
/// to the stage scene manager (which shows loading screen 0; the screen's content starts the load).
class CampaignLevelManager : public KRTOOLS::LevelManagement::LevelManager,
                             public KRTOOLS::LevelManagement::CampaignLevelReceiver {
public:
    /// `levelsData->CurrentLevel()`; nullptr (after an out-of-range error) for an index outside the
    /// campaign, or without a campaign (after an error).
    KRTOOLS::LevelManagement::LevelData* CurrentLevelData() const;

    /// Reads the stored progress, then the base step (instantiates and maybe starts the level).
    void OnCreate() override;
    /// Writes the progress (the scene unloads or the program ends).
    void OnDeactivate() override;

    /// Raises `onLevelStart`, starts the level object, and sets the global time scale to 1.
    void StartLevel() override;
    /// Win: banner removed, interstitial asked for, the current level completed, the next one (if
    /// any) unlocked, progress stored, then `onLevelFinished`. The current index is unchanged.
    void FinishLevel() override;
    /// Failure: banner removed, "LevelFailed" logged, interstitial asked for, `onLevelFailed`, then
    /// progress stored (keeps a high score raised by `SetStar`).
    void LevelFailed() override;
    /// Adverts as for a win, then a single-mode load of the gameplay scene behind loading screen 0
    /// is prepared and the screen shown. Stores nothing and keeps the level index.
    void RestartLevel() override;
    /// Adverts as for a win; moves to the next level and prepares a gameplay load, or after the last
    /// level prepares a main-menu load (the index stays); stores progress; shows loading screen 0.
    /// Does not unlock anything (the win has done that).
    void LoadNextLevel() override;

    /// The current level's score of this attempt = `value`, raising its high score when beaten;
    /// nothing is stored yet.
    void SetStar(int value);
    /// Writes the three progress keys of every level.
    void SaveLevelData();
    /// Reads the progress keys of every level.
    void LoadLevelData();

private:
    /// Banner removed, then an interstitial asked for.
    static void RequestAdverts();
    /// Prepares a single-mode scene load of `scene` behind loading screen 0 and shows the screen.
    static void PrepareLoad(KRTOOLS::LevelManagement::SceneType scene);
};

class StageLevelUI;

/// The main menu's level selection: reads the stored progress when shown, keeps the chosen play
/// mode, and starts the chosen level. Levels are grouped by mode in blocks of 20: mode m (0..3)
/// owns campaign positions 20m .. 20m+19.
class StageLevelSelection : public ironpaw::Component {
public:
    /// Levels per play mode.
    static constexpr int kLevelsPerMode = 20;
    /// Number of play modes with their own block.
    static constexpr int kModeCount = 4;

    /// The campaign.
    std::shared_ptr<KRTOOLS::LevelManagement::LevelsData> levelsData;
    /// The chosen play mode, 0..3 (run time).
    int32_t currentModeIndex = 0;
    /// The last chosen campaign position, after the mode offset (run time).
    int32_t currentLevelIndex = 0;
    /// The mode buttons; their clicks are authored bindings to `SetCurrentModeIndex`.
    ironpaw::Ref<ironpaw::ui::Button> gtMode;
    ironpaw::Ref<ironpaw::ui::Button> classicMode;
    ironpaw::Ref<ironpaw::ui::Button> megaMode;
    /// The entries of the screen.
    std::vector<ironpaw::Ref<StageLevelUI>> levelsUI;
    /// Entries show the levels of the chosen mode: each entry takes the record at its position in
    /// the mode's block and is hidden when the campaign has none there; a mode button whose block
    /// holds no level is not interactable. Off: entries keep their authored records.
    bool entriesFollowMode = false;
    /// One marker per mode (may be shorter, entries may be empty): the chosen mode's is shown.
    std::vector<ironpaw::Ref<ironpaw::SceneObject>> modeMarkers;

    /// `LoadLevelData()`, then `RefreshEntries()`.
    void OnActivate() override;
    /// Reads the stored progress of every level into the campaign's records.
    void LoadLevelData();
    /// Does nothing (kept for authored bindings).
    void LoadUIData() {}
    /// Stores the chosen play mode (not checked; modes outside 0..3 use no offset), then
    /// `RefreshEntries()`.
    void SetCurrentModeIndex(int index);
    /// Shows the chosen mode: its marker, and with `entriesFollowMode` its levels on the entries
    /// and which mode buttons lead anywhere. Display only: nothing is stored.
    void RefreshEntries();
    /// The campaign position of entry `index` in the current mode (as `SetCurrentLevelIndex`
    /// computes it, before clamping).
    int PositionOf(int index) const;
    /// Starts the level at `index` inside the current mode's block: the campaign index is set
    /// (clamped to the list), the banner removed, an interstitial asked for, and a single-mode load
    /// of the gameplay scene behind loading screen 0 prepared and the screen shown.
    void SetCurrentLevelIndex(int index);
};

/// One entry of the level selection; a `Button` on the same object reports its clicks.
class StageLevelUI : public KRTOOLS::UI::KrUIElement {
public:
    /// Position of the entry's level inside its mode's block of 20.
    int32_t levelDataIndex = 0;
    /// The level shown.
    std::shared_ptr<KRTOOLS::LevelManagement::LevelData> levelData;
    /// The level number; shown only while the level is open. Required.
    ironpaw::Ref<ironpaw::ui::Text> levelNoText;
    /// Lock marker; shown only while the level is locked. May be empty.
    ironpaw::Ref<ironpaw::SceneObject> lockedStatusObj;
    /// The level's name. May be empty.
    ironpaw::Ref<ironpaw::ui::Text> levelNameText;
    /// Star markers, in order: the first n are shown for a won level whose best is n stars (none
    /// before the first win). May be empty.
    std::vector<ironpaw::Ref<ironpaw::SceneObject>> stars;
    /// The best result in words ("Best: 2 of 3 stars", "Not won yet"; empty while locked). May be
    /// empty.
    ironpaw::Ref<ironpaw::ui::Text> highScoreText;

    /// `UpdateUI()`.
    void OnActivate() override;
    /// Shows the lock state: number shown and button interactable exactly when the level is
    /// unlocked, lock marker shown exactly when it is locked; and, where present, the name, the
    /// stars and the best result. Does nothing without a record; logs an error when the number
    /// text or the button is missing.
    void UpdateUI();
    /// `levelData` = data; the display is not refreshed.
    void SetLevelData(std::shared_ptr<KRTOOLS::LevelManagement::LevelData> data) {
        levelData = std::move(data);
    }
    /// `SetLevelData` for authored calls, which pass a record loaded from a file (the asset cache
    /// holds it); logs an error for a record made in code.
    void SetLevelDataRecord(KRTOOLS::LevelManagement::LevelData* data);
    /// Bound to the entry's button: an unlocked level goes to the first `StageLevelSelection` of
    /// the loaded scenes; a locked one does nothing.
    void OnLevelClicked();
};

/// Raises `onShown` a moment after its object is shown, each time. Loading screens carry one so
/// that showing the screen starts the load that was prepared (through a `StageSceneLoader`).
class ShownEvent : public ironpaw::Component {
public:
    /// Real seconds between the activation and the event; 0: the next frame. [Limit: >= 0]
    float delaySeconds = 0;
    ironpaw::EventList<> onShown;

    void OnActivate() override;

private:
    ironpaw::Sequence RaiseLater();
};

/// The menu's intro film. On the first start of the game (until the flag `seenKey` is stored) it
/// shows `introScreen`, whose video player plays the film; the film's end (authored: the player's
/// events call `FinishIntro`) or a tap on the screen (`SkipIntro`) hides the screen, stores the
/// flag and raises `onIntroFinished`. `PlayIntro` shows it again at any time (a menu button).
class MenuIntro : public ironpaw::Component {
public:
    /// The full-screen object that holds the picture; shown only while the film plays. Required.
    ironpaw::Ref<ironpaw::SceneObject> introScreen;
    /// The player of the film (on `introScreen` or under it). Required.
    ironpaw::Ref<ironpaw::VideoPlayer> videoPlayer;
    /// Flag in the typed preference store: the intro has been seen (played to its end or skipped).
    std::string seenKey = "introSEEn";
    /// Play on activation only while the flag is not stored; off: on every activation.
    bool onlyFirstStart = true;
    /// Raised when the intro starts (the menu hides its banner, which would cover the film).
    ironpaw::EventList<> onIntroStarted;
    /// Raised when the intro ends or is skipped, and by `MenuShown` when no intro is showing.
    ironpaw::EventList<> onIntroFinished;

    /// Plays the intro unless it has been seen (see `onlyFirstStart`).
    void OnActivate() override;
    /// Shows the screen and plays the film from its start.
    void PlayIntro();
    /// Ends the intro: screen hidden, film stopped, flag stored, `onIntroFinished` raised. Does
    /// nothing while the intro is not showing, so the end and a tap in the same frame count once.
    void FinishIntro();
    /// A tap on the screen: as `FinishIntro`.
    void SkipIntro() { FinishIntro(); }
    /// The menu behind the intro is shown: raises `onIntroFinished` at once when no intro is
    /// showing (else its end does), so what waits for the intro also runs when there is none; not
    /// when an intro started before this showing has already ended (its end raised it).
    void MenuShown();
    /// The intro screen is up.
    bool IsShowing() const;

private:
    // An intro was started and the menu has not been shown since: when it ends first (a film that
    // fails at once, a very early tap), its end has already raised `onIntroFinished`, and the
    // menu's showing must not raise it a second time.
    bool introBeforeMenu_ = false;
};
