/*
 * Implements the state changes behind the level assets and the current game mode, and registers
 * these types by name so that authored content can set their fields and call their operations. A
 * level list keeps its selection as an index: SetCurrentLevelIndex limits it when stored, and
 * CurrentLevel checks it again when it is turned into a level.
 */
#include "toolkit/levels/levels.h"

using namespace ironpaw;

namespace KRTOOLS::LevelManagement {

// The high score only ever rises here: with a high score of 50, a value of 30 sets the current
// score to 30 and leaves 50 standing.
void LevelData::SetScore(int value) {
    currentScore = value;
    if (highScore < value) highScore = value;
}

// With three levels, 7 becomes 2 and -4 becomes 0. On an empty list an index of 0 becomes -1,
// which CurrentLevel then rejects.
void LevelsData::SetCurrentLevelIndex(int index) {
    if (index < 0)
        index = 0;
    else if (index > Count() - 1)
        index = Count() - 1;
    currentLevelIndex_ = index;
}

// Callers must handle nullptr, which is returned both for an index outside the list and for an
// empty slot within it.
LevelData* LevelsData::CurrentLevel() const {
    const int index = currentLevelIndex_;
    if (index < 0 || index >= Count()) {
        Log::Error("Level index " + std::to_string(index) + " is out of range: the level list '" + Name() +
                   "' has " + std::to_string(Count()) + " levels");
        return nullptr;
    }
    LevelData* level = levels[static_cast<size_t>(index)].get();
    if (!level) Log::Error("Level " + std::to_string(index) + " of the level list '" + Name() + "' is empty");
    return level;
}

void ModeManager::SetCurrentMode(ModeType modeType) {
    currentMode = modeType;
}

IRONPAW_REFLECT_ENUM(SceneType, "KRTOOLS.LevelManagement.SceneType",
                     {{"MainMenu", SceneType::MainMenu}, {"Gameplay", SceneType::Gameplay}});
IRONPAW_REFLECT_ENUM(ModeType, "KRTOOLS.LevelManagement.ModeType",
                     {{"Story", ModeType::Story}, {"Endless", ModeType::Endless}});

IRONPAW_REFLECT(LevelData, "KRTOOLS.LevelManagement.LevelData")
    .Field("levelName", &LevelData::levelName)
    .Field("description", &LevelData::description)
    .Field("icon", &LevelData::icon)
    .Field("isUnlocked", &LevelData::isUnlocked)
    .Field("hasCompleted", &LevelData::hasCompleted)
    .Field("levelTemplate", &LevelData::levelTemplate)
    .Op("Unlock", &LevelData::Unlock)
    .Op("Complete", &LevelData::Complete)
    .Op("SetScore", &LevelData::SetScore)
    .Op("SetHighScore", &LevelData::SetHighScore);

IRONPAW_REFLECT(LevelsData, "KRTOOLS.LevelManagement.LevelsData")
    .Field("levels", &LevelsData::levels)
    .Op("SetCurrentLevelIndex", &LevelsData::SetCurrentLevelIndex);

IRONPAW_REFLECT(ModeManager, "KRTOOLS.LevelManagement.ModeManager")
    .Field("currentMode", &ModeManager::currentMode)
    .Op("SetCurrentMode", &ModeManager::SetCurrentModeByValue);

}  // namespace KRTOOLS::LevelManagement
