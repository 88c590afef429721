#pragma once
// The game's root object, the keep-across-loads root, and the toolkit's scene-wide search.

#include <vector>

#include "runtime/runtime.h"
#include "toolkit/core/singleton.h"

namespace KRTOOLS::Core {

/// The root singleton; its children carry the game-data owner and the toolkit scene manager.
/// Both classes sit in libraries above this one, so they are found by their registered types.
class GameManager : public Singleton<GameManager> {
public:
    void OnCreate() override;
    /// The first game-data owner (KRTOOLS.Core.GameDataManager) on this object or its active
    /// descendants, or nullptr.
    ironpaw::Component* GetGameDataManager() const { return gameDataManager_.Get(); }
    /// The first toolkit scene manager (KRTOOLS.LevelManagement.KrSceneManager) likewise.
    ironpaw::Component* GetSceneManager() const { return sceneManager_.Get(); }

private:
    ironpaw::Ref<ironpaw::Component> gameDataManager_;
    ironpaw::Ref<ironpaw::Component> sceneManager_;
};

/// The first component on `root` or its active descendants (depth first, `root` first) whose
/// registered type is, or derives from, the type registered as `typeName`; nullptr when none.
ironpaw::Component* FindComponentByTypeName(const ironpaw::SceneObject& root, const std::string& typeName);

/// A root under which authored objects survive scene changes, never twice.
class PersistentObjectsHandler : public Singleton<PersistentObjectsHandler> {};

}  // namespace KRTOOLS::Core

namespace KRTOOLS::Utils {

/// Scene-wide search over every held object (loaded scenes, kept across loads, loaded templates),
/// active or not, except those whose hide flags are exactly 8 or exactly 61.
class KrUtils {
public:
    static std::vector<ironpaw::SceneObject*> GetSceneObjectsInSceneAll();
    /// The first T of every object that passes the filter and has one.
    template <class T>
    static std::vector<T*> GetObjectsInSceneAll() {
        std::vector<T*> out;
        for (ironpaw::SceneObject* o : GetSceneObjectsInSceneAll())
            if (T* c = o->GetComponent<T>()) out.push_back(c);
        return out;
    }
    static bool PassesHideFlagFilter(uint32_t hideFlags) { return hideFlags != 8 && hideFlags != 61; }
};

}  // namespace KRTOOLS::Utils
