#pragma once
// Checks of authored campaigns that only the level types imply, for `AssetDatabase::ValidateAll`:
// - the template of every level has a `Level` on its root (the level manager looks for it there);
// - a campaign fits the preference store: the game keeps `keysPerLevel` entries for each level,
//   and the store holds at most `storeEntries` entries in all, so a campaign past that makes every
//   save of the player's progress fail.

#include <memory>

#include "runtime/assets.h"

namespace KRTOOLS::LevelManagement {

/// [Limit: keysPerLevel >= 1, storeEntries >= 1]
std::shared_ptr<ironpaw::AssetValidator> MakeLevelsValidator(int keysPerLevel, int storeEntries);

}  // namespace KRTOOLS::LevelManagement
