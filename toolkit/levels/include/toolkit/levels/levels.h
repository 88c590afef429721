#pragma once
// Level management: the record of one level, the ordered campaign with the index of the level in
// play, the component on the root of every level template, the base level-flow controller of the
// gameplay scene, the level-selection list and the play-mode switch.
//
// Flow: the level manager instantiates the current level's template on creation and starts it;
// the character manager later reports a win or a failure to the `Level`, which waits 2 real
// seconds, raises its own list and hands over to the scene's campaign level manager (the game's
// subclass of `LevelManager`, which implements `CampaignLevelReceiver`).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "toolkit/ui/ui_element.h"
#include "ui/elements.h"

namespace KRTOOLS::LevelManagement {

/// The two scenes; the value is also the scene's build index.
enum class SceneType : int32_t { MainMenu = 0, Gameplay = 1 };

/// Play modes; stored by `ModeManager`, read by nothing else.
enum class ModeType : int32_t { Story = 0, Endless = 1 };

class Level;

/// What the level object hands a result over to: the game's campaign level manager implements it.
/// The first active component that does, in the loaded scenes, receives the result.
class CampaignLevelReceiver {
public:
    virtual ~CampaignLevelReceiver() = default;
    virtual void FinishLevel() = 0;
    virtual void LevelFailed() = 0;
};

/// One level of the campaign. Shared for the whole run: unlock, completion and scores changed at
/// run time stay in memory until the program ends (the campaign level manager stores them).
class LevelData : public ironpaw::AssetRecord {
public:
    /// Display name.
    std::string levelName;
    /// Display text.
    std::string description;
    /// Display picture: a sprite path under the asset root.
    std::string icon;
    /// The level may be chosen.
    bool isUnlocked = false;
    /// The level has been won at least once.
    bool hasCompleted = false;
    /// What the level manager instantiates; its root carries a `Level`.
    std::shared_ptr<ironpaw::Template> levelTemplate;
    /// Score of the last attempt (run time).
    int32_t currentScore = 0;
    /// Best score (run time; the best star count in this game).
    int32_t highScore = 0;

    const std::string& LevelName() const { return levelName; }
    const std::string& Description() const { return description; }
    const std::string& Icon() const { return icon; }
    bool IsUnlocked() const { return isUnlocked; }
    bool HasCompleted() const { return hasCompleted; }
    const std::shared_ptr<ironpaw::Template>& LevelTemplate() const { return levelTemplate; }
    int32_t Score() const { return currentScore; }
    int32_t HighScore() const { return highScore; }

    void Unlock(bool active) { isUnlocked = active; }
    void Complete(bool active) { hasCompleted = active; }
    /// Stores the score of this attempt and raises the high score when it is beaten.
    void SetScore(int value);
    void SetHighScore(int value) { highScore = value; }
};

/// The campaign in play order and the index of the level being played (or about to be).
class LevelsData : public ironpaw::AssetRecord {
public:
    /// Position 0 is the first level.
    std::vector<std::shared_ptr<LevelData>> levels;

    /// Index into `levels` of the current level; starts at 0 and lasts for the run (not stored).
    int CurrentLevelIndex() const { return currentLevelIndex_; }
    /// Stores the index as given, without clamping (the property setter).
    void CurrentLevelIndex(int index) { currentLevelIndex_ = index; }
    /// Stores the index clamped to the list: below 0 gives 0, beyond the end the last position;
    /// an empty list therefore gives -1 for any index >= 0.
    virtual void SetCurrentLevelIndex(int index);
    /// `levels[CurrentLevelIndex()]`; logs an out-of-range error and returns nullptr when the index
    /// is outside the list (an empty list, a direct write of the index) or the entry is empty.
    LevelData* CurrentLevel() const;
    int Count() const { return static_cast<int>(levels.size()); }

private:
    int currentLevelIndex_ = 0;
};

/// Sits on the root of every level template. It never decides by itself that a level is won or
/// lost: the character manager reports it, and the level hands the result on 2 real seconds later.
class Level : public ironpaw::Component {
public:
    /// Seconds of real time between a reported result and its hand-over (also while paused).
    static constexpr float kEndDelaySeconds = 2.0f;

    /// Raised when the level starts.
    ironpaw::EventList<> onLevelStart;
    /// Raised 2 real seconds after a win has been reported.
    ironpaw::EventList<> onLevelFinished;
    /// Raised 2 real seconds after a failure has been reported.
    ironpaw::EventList<> onLevelFailed;

    /// Raises `onLevelStart`.
    virtual void StartLevel();
    /// Reports a win: `LevelWin(true)`.
    virtual void FinishLevel();
    /// Reports a failure: `LevelWin(false)`.
    virtual void LevelFailed();
    /// Starts one level-end sequence: wait 2 real seconds, raise the level's own list, then call
    /// `FinishLevel()` or `LevelFailed()` of the first campaign level manager in the loaded scenes
    /// (nothing more when there is none). Every report starts its own sequence; they stop when the
    /// level object is deactivated or destroyed first.
    void LevelWin(bool win);

private:
    ironpaw::Sequence LevelEndSequence(bool win);
};

/// One level entry, or a start, finish or failure screen showing a level.
class LevelUI : public KRTOOLS::UI::KrUIElement {
public:
    /// Shows the level's name. Required.
    ironpaw::Ref<ironpaw::ui::Text> levelName;
    /// Shows the level's icon; may be empty.
    ironpaw::Ref<ironpaw::ui::Image> levelIcon;
    /// Shows the level's description; may be empty.
    ironpaw::Ref<ironpaw::ui::Text> levelDescription;
    /// Active exactly while the level is locked; may be empty.
    ironpaw::Ref<ironpaw::SceneObject> lockedStatus;
    /// The level shown (run time).
    ironpaw::Ref<LevelData> levelData;

    /// Stores the record, then `UpdateLevelUI()`.
    virtual void SetLevelUIData(LevelData* data);
    /// Writes the record's name, description and icon, and the lock marker. Logs an error when the
    /// required name text is missing; does nothing without a record.
    virtual void UpdateLevelUI();
    /// Bound to the entry's button: an unlocked level goes to the first `LevelSelection` of the
    /// loaded scenes (`LevelUIClicked`); a locked one does nothing.
    virtual void OnLevelUIClicked();
};

/// The base level-flow controller of the gameplay scene (the game uses its campaign subclass).
class LevelManager : public ironpaw::Component {
public:
    /// The campaign.
    std::shared_ptr<LevelsData> levelsData;
    /// Start the level at the end of the creation step.
    bool triggerStartOnCreation = false;
    /// Raised by `StartLevel`.
    ironpaw::EventList<> onLevelStart;
    /// Raised by `FinishLevel`.
    ironpaw::EventList<> onLevelFinished;
    /// Raised by `LevelFailed`.
    ironpaw::EventList<> onLevelFailed;
    /// Start, failure and finish screens; each may be empty.
    ironpaw::Ref<LevelUI> levelStartUI;
    ironpaw::Ref<LevelUI> levelFailedUI;
    ironpaw::Ref<LevelUI> levelFinishedUI;
    /// Path text of the level list; nothing reads it.
    std::string levelsDataPath;
    /// The instantiated level (run time).
    ironpaw::Ref<Level> currentLevel;

    /// Removes levels left under the manager, instantiates the current level's template (at the
    /// template's own pose, at the root of the manager's scene), shows the level on the present
    /// screens, and starts it when `triggerStartOnCreation` is set. Overrides run this first or last
    /// as they need; logs an error and stops when there is no current level or template.
    void OnCreate() override;
    /// Forwards to `levelsData->SetCurrentLevelIndex` (clamped).
    virtual void SetCurrentLevelIndex(int index);
    /// Raises `onLevelStart`, starts the current level, then sets the global time scale to 0 (the
    /// campaign override sets it to 1).
    virtual void StartLevel();
    /// Raises `onLevelFinished`.
    virtual void FinishLevel();
    /// Raises `onLevelFailed`.
    virtual void LevelFailed();
    /// Reloads the active scene through the toolkit scene manager.
    virtual void RestartLevel();
    /// Moves to the next level (clamped to the last), unlocks it, and loads build index 0.
    virtual void LoadNextLevel();
    /// Destroys the object of every `Level` on this object and its active descendants.
    virtual void DestroyAllLevels();
};

/// The toolkit's level-selection list.
class LevelSelection : public ironpaw::Component {
public:
    /// Build the entries on creation (and on `Initialize`).
    bool autoGenerate = false;
    /// Parent of the generated entries.
    ironpaw::Ref<ironpaw::ui::RectTransform> content;
    /// One entry; its root (or first descendant) carries a `LevelUI`.
    std::shared_ptr<ironpaw::Template> levelUITemplate;
    /// The campaign.
    std::shared_ptr<LevelsData> levelsData;

    void OnCreate() override;
    /// Same as the creation step.
    void Initialize();
    /// One entry per level, in order, under `content`, each shown with its level.
    virtual void AutoGenerateLevelSelectionButtons();
    /// Loads the gameplay scene (build index 1) through the toolkit scene manager; `data` is unused.
    virtual void LevelUIClicked(LevelData* data);
};

/// The play-mode switch.
class ModeManager : public ironpaw::Component {
public:
    ModeType currentMode = ModeType::Story;

    /// Stores the mode.
    virtual void SetCurrentMode(ModeType modeType);
    /// `SetCurrentMode` with the mode's number (what authored event lists pass; registered as
    /// "SetCurrentMode"). Numbers outside the enumeration are stored as they are.
    void SetCurrentModeByValue(int value) { SetCurrentMode(static_cast<ModeType>(value)); }
};

}  // namespace KRTOOLS::LevelManagement
