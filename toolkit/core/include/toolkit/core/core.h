#pragma once
// The game's root object, the keep-across-loads root, and the toolkit's scene-wide search.

#include <typeindex>
#include <vector>

#include "runtime/runtime.h"
#include "toolkit/core/singleton.h"

namespace KRTOOLS::Core {

/// The two kinds of component the root object points at. Their classes sit in libraries above
/// this one, which register them (`RegisterGameManagerPart`) beside the class.
enum class GameManagerPart { GameDataManager, SceneManager };

/// Names the component class that holds `part`; the last registration wins. Call it from a
/// static initialiser: `[[maybe_unused]] const bool registered = RegisterGameManagerPart<T>(part);`.
void RegisterGameManagerPart(GameManagerPart part, std::type_index type);
template <class T>
bool RegisterGameManagerPart(GameManagerPart part) {
    RegisterGameManagerPart(part, std::type_index(typeid(T)));
    return true;
}

/// The root singleton; its children carry the game-data owner and the toolkit scene manager.
class GameManager : public Singleton<GameManager> {
public:
    void OnCreate() override;
    /// The first game-data owner on this object or its active descendants (depth first, the
    /// object itself first), or nullptr; also nullptr while no class is registered for it.
    ironpaw::Component* GetGameDataManager() const { return gameDataManager_.Get(); }
    /// The first toolkit scene manager likewise.
    ironpaw::Component* GetSceneManager() const { return sceneManager_.Get(); }

private:
    ironpaw::Ref<ironpaw::Component> gameDataManager_;
    ironpaw::Ref<ironpaw::Component> sceneManager_;
};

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
