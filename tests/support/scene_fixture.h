#pragma once
// Sets up a world on one of the game's real scenes, for the tests that play a yard or a level end to
// end. The test target defines IRONPAW_SOURCE_DIR (the repository root) so the assets are found.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/runtime.h"

#ifndef IRONPAW_SOURCE_DIR
#error "scene_fixture.h needs IRONPAW_SOURCE_DIR, the repository root"
#endif

namespace ironpaw::test {

/// Points the world at the real assets and loads `file` (e.g. "scenes/combat_yard.scene") into a new
/// scene named `sceneName`. Every load error is a test failure; false when the file could not be read.
inline bool LoadRealScene(World& world, const std::string& file, const std::string& sceneName) {
    world.SetAssetRoot(std::string(IRONPAW_SOURCE_DIR) + "/assets");
    StagedObjects staged;
    std::vector<LoadError> errors;
    const bool loaded = world.Assets().LoadSceneObjects(file, staged, errors);
    for (auto& e : errors)
        ADD_FAILURE() << e.ToString();
    Scene& scene = world.CreateScene(sceneName);
    for (auto& root : staged.roots)
        world.AdoptRoot(std::move(root), scene);
    return loaded;
}

/// Ticks the world in steps of `frame` seconds until `seconds` have passed.
inline void TickFor(World& world, float seconds, float frame) {
    for (float t = 0; t < seconds; t += frame)
        world.Tick(frame);
}

}  // namespace ironpaw::test
