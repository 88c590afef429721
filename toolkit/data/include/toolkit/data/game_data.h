#pragma once
// The persistent game data record (a debug switch and a bounded coin counter) and its owner, which
// loads the save file when activated and saves it when deactivated.

#include "runtime/runtime.h"
#include "toolkit/data/save_system.h"

namespace KRTOOLS::DataManagement::SaveSystem {

class GameData : public ironpaw::AssetRecord {
public:
    bool debugMode = false;
    int coins = 0;
    /// x: lower bound, y: upper bound of `coins`.
    ironpaw::Vector2Int minMaxCoins;
    /// Raised after every change of `coins` through the operations below.
    ironpaw::EventList<> onCoinsUpdated;

    bool DebugMode() const { return debugMode; }
    int Coins() const { return coins; }
    void AddCoins(int amount);
    void SubtractCoins(int amount);
    void SetCoins(int amount);
    void ClampCoins();
    Value CaptureState() const;
    bool RestoreState(const Value& state);
};

}  // namespace KRTOOLS::DataManagement::SaveSystem

namespace KRTOOLS::Core {

class GameDataManager : public ironpaw::Component, public KRTOOLS::DataManagement::SaveSystem::ISaveable {
public:
    bool autoSave = false;
    bool autoLoad = false;
    std::shared_ptr<KRTOOLS::DataManagement::SaveSystem::GameData> gameData;

    KRTOOLS::DataManagement::SaveSystem::GameData* GetGameData() const { return gameData.get(); }
    KRTOOLS::DataManagement::SaveSystem::KrSaveSystem* GetSaveSystem() const { return saveSystem_.Get(); }

    /// Initialize(); an owner that stays (not the copy a newly loaded scene brings) also saves when
    /// a scene is about to unload, if `autoSave`.
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void Initialize();
    void Load();
    void Save();
    bool SaveFileExists();
    void DeleteSaveFile();
    KRTOOLS::DataManagement::SaveSystem::Value CaptureState() override;
    bool RestoreState(const KRTOOLS::DataManagement::SaveSystem::Value& state) override;

private:
    ironpaw::Ref<KRTOOLS::DataManagement::SaveSystem::KrSaveSystem> saveSystem_;
};

}  // namespace KRTOOLS::Core
