/*
 * Bounds a coin count, turns the record into a map and back, and ties saving and loading to
 * activation, scene unloads and app events. GameDataManager looks up its KrSaveSystem once, in
 * Initialize, so OnCreate must run before Load or Save can reach a file. The save system then
 * comes back to CaptureState and RestoreState through the SaveableEntity on the manager's object,
 * and these nest the record's map under "gameDATA".
 */
#include "toolkit/data/game_data.h"

#include "toolkit/core/core.h"

using namespace ironpaw;

namespace KRTOOLS::DataManagement::SaveSystem {

// The sum is formed before it is clamped, so it must fit in an int. With bounds 0 to 100 and 95
// coins, adding 10 gives 105, which is stored as 100.
void GameData::AddCoins(int amount) {
    coins += amount;
    ClampCoins();
}

void GameData::SubtractCoins(int amount) {
    coins -= amount;
    ClampCoins();
}

void GameData::SetCoins(int amount) {
    coins = amount;
    ClampCoins();
}

// Raises the event even when the count did not move: at 100 of 100, adding 5 still notifies the
// listeners.
void GameData::ClampCoins() {
    int lo = minMaxCoins.x, hi = minMaxCoins.y;
    if (coins < lo)
        coins = lo;
    else if (coins > hi)
        coins = hi;
    if (!onCoinsUpdated.Empty()) onCoinsUpdated.Invoke();
}

// The bounds are not part of the state, so a restore clamps to those the record holds at that
// time.
Value GameData::CaptureState() const {
    Map map;
    map.Set("debugMode", Value(debugMode));
    map.Set("coins", Value(static_cast<int32_t>(coins)));
    return Value(std::move(map));
}

bool GameData::RestoreState(const Value& state) {
    const Map* map = state.AsMap();
    const Value* debug = map ? map->Find("debugMode") : nullptr;
    const Value* count = map ? map->Find("coins") : nullptr;
    // Both entries are checked before either is assigned, so a refused state leaves the record as
    // it was.
    if (!debug || !debug->AsBool() || !count || !count->AsInt32()) {
        Log::Error("The saved game data needs a boolean \"debugMode\" and an integer \"coins\"");
        return false;
    }
    debugMode = *debug->AsBool();
    coins = *count->AsInt32();
    // The bounds may have become tighter since the save: 500 saved coins under an upper bound of
    // 100 come back as 100. This also notifies the listeners of the restored count.
    ClampCoins();
    return true;
}

IRONPAW_REFLECT(GameData, "KRTOOLS.DataManagement.SaveSystem.GameData")
    .Field("debugMode", &GameData::debugMode)
    .Field("coins", &GameData::coins)
    .Field("minMaxCoins", &GameData::minMaxCoins)
    .Op("AddCoins", &GameData::AddCoins)
    .Op("SubtractCoins", &GameData::SubtractCoins)
    .Op("SetCoins", &GameData::SetCoins)
    .Op("ClampCoins", &GameData::ClampCoins);

}  // namespace KRTOOLS::DataManagement::SaveSystem

namespace KRTOOLS::Core {

using KRTOOLS::DataManagement::SaveSystem::KrSaveSystem;
using KRTOOLS::DataManagement::SaveSystem::Map;
using KRTOOLS::DataManagement::SaveSystem::Value;

void GameDataManager::OnCreate() {
    Initialize();
    // The copy of the root object that the next scene brings loads the file when it is activated.
    // Saving first, as the scene goes, lets that load read this session's values, not older ones.
    // Only the kept owner listens: copies go within the frame, and the listener list never shrinks.
    auto* root = Object().Root().GetComponent<GameManager>();
    // A root without a GameManager does not count as a duplicate, so its owner listens too.
    if (root && root->IsDuplicate()) return;
    // The listeners can outlive this component, so they hold a Ref and test it on each call
    // instead of capturing this.
    Ref<GameDataManager> self(*this);
    GetWorld().Scenes().AddSceneUnloadingListener([self](Scene&) {
        if (GameDataManager* manager = self.Get();
            manager && manager->autoSave && manager->IsActiveAndEnabled())
            manager->Save();
    });
    // A phone app can be killed without another word once it is in the background, short of
    // memory or being ended: the save file is written before any of them.
    GetWorld().GetSystem<AppLifecycle>().AddListener([self](AppEvent event) {
        if (event == AppEvent::DidEnterForeground) return;
        if (GameDataManager* manager = self.Get();
            manager && manager->autoSave && manager->IsActiveAndEnabled())
            manager->Save();
    });
}

// The save system is looked up before the record is checked, so Load and Save still find it when
// the record is missing. The log switch is then left as it was.
void GameDataManager::Initialize() {
    saveSystem_ = Ref<KrSaveSystem>(Object().GetComponentInChildren<KrSaveSystem>());
    if (!gameData) {
        Log::Error("GameDataManager on '" + Object().Name() + "' has no game data record");
        return;
    }
    Log::SetEnabled(gameData->debugMode);
}

void GameDataManager::OnActivate() {
    if (autoLoad) Load();
}

// The listeners set up in OnCreate skip an inactive owner; its values are written here, as it goes
// inactive.
void GameDataManager::OnDeactivate() {
    if (autoSave) Save();
}

void GameDataManager::Load() {
    if (KrSaveSystem* s = saveSystem_.Get())
        s->Load();
    else
        Log::Error("GameDataManager on '" + Object().Name() + "' has no save system below it");
}

void GameDataManager::Save() {
    if (KrSaveSystem* s = saveSystem_.Get())
        s->Save();
    else
        Log::Error("GameDataManager on '" + Object().Name() + "' has no save system below it");
}

bool GameDataManager::SaveFileExists() {
    KrSaveSystem* s = saveSystem_.Get();
    return s && s->SaveFileExists();
}

void GameDataManager::DeleteSaveFile() {
    if (KrSaveSystem* s = saveSystem_.Get()) s->Delete();
}

Value GameDataManager::CaptureState() {
    Map map;
    if (gameData) map.Set("gameDATA", gameData->CaptureState());
    return Value(std::move(map));
}

// One message covers three cases: a state that is not a map, a map without the entry, and an owner
// without a record. Returning false also ends RestoreAll, so entities after this one get nothing
// back.
bool GameDataManager::RestoreState(const Value& state) {
    const Map* map = state.AsMap();
    const Value* data = map ? map->Find("gameDATA") : nullptr;
    if (!data || !gameData) {
        Log::Error("The saved state of the game data manager has no \"gameDATA\"");
        return false;
    }
    return gameData->RestoreState(*data);
}

namespace {
// The constant exists so that the registration runs during static initialization, before
// GameManager::OnCreate searches for the part. FindPart also needs the class in the TypeRegistry,
// so the reflection below has to stay.
[[maybe_unused]] const bool registeredAsPart =
    RegisterGameManagerPart<GameDataManager>(GameManagerPart::GameDataManager);
}

IRONPAW_REFLECT(GameDataManager, "KRTOOLS.Core.GameDataManager")
    .Field("autoSave", &GameDataManager::autoSave)
    .Field("autoLoad", &GameDataManager::autoLoad)
    .Field("gameData", &GameDataManager::gameData)
    .Op("Load", &GameDataManager::Load)
    .Op("Save", &GameDataManager::Save)
    .Op("DeleteSaveFile", &GameDataManager::DeleteSaveFile);

}  // namespace KRTOOLS::Core
