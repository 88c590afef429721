/*
 * Switches a level between play, cut scene and pause, and starts play by spawning the player's
 * body. GameplayCore holds the scene's interface objects and changes state through isPlaying on
 * the CharacterManager, the interface's visibility and, for pauses, the time scale.
 * CharacterSpawner places and spawns the body, then enters gameplay. LevelCore passes its calls on
 * to whichever GameplayCore the scene has.
 */
#include "game/characters/characters.h"

using namespace ironpaw;

void HealthBarDisplay::UpdateUI(float currentHealth) {
    // The value goes to the slider unscaled. CharacterManager writes fractions of full health to
    // the same slider, so callers need to pass that range.
    if (slider) slider->SetValue(currentHealth);
}

namespace Game {

namespace {

void ShowInterface(const Ref<SceneObject>& ui, bool shown) {
    if (ui) ui->SetActive(shown);
}

void SetPlaying(bool playing) {
    // Without a manager the request is dropped, while the caller's other changes still take
    // effect.
    if (CharacterManager* manager = CharacterManager::Instance()) manager->isPlaying = playing;
}

}  // namespace

SceneObject* GameplayCore::EnemyIndicatorObject() {
    KRTOOLS::UI::Indicators::Indicator* marker = enemyIndicator.Get();
    return marker ? &marker->Object() : nullptr;
}

void GameplayCore::ShowEnemyIndicatorAtWorldPosition(const std::string& text, const Vector3& worldPosition) {
    if (KRTOOLS::UI::Indicators::Indicator* marker = enemyIndicator.Get())
        marker->ShowIndicatorAtWorldPosition(text, worldPosition);
}

void GameplayCore::EnterGameplay() {
    // From here the level clock runs and the manager accepts damage, kills and finishes.
    SetPlaying(true);
    ShowInterface(gameplayUI, true);
}

void GameplayCore::EnterCutScene() {
    // Unlike a pause, this leaves the time scale alone, so the world keeps moving while the level
    // clock stands still.
    SetPlaying(false);
    ShowInterface(gameplayUI, false);
}

// Leaving a pause sets the time scale to 1 and isPlaying to true whatever they were before; no
// earlier state is restored.
void GameplayCore::PauseGame(bool active) {
    GetWorld().Time().timeScale = active ? 0.0f : 1.0f;
    SetPlaying(!active);
    ShowInterface(gameplayUI, !active);
}

void GameplayCore::EnableControls(bool active) {
    // Only the interface changes here; the clock and isPlaying carry on.
    ShowInterface(gameplayUI, active);
}

void GameplayCore::OnActivate() {
    // The listener holds a weak reference, so an event arriving after this object is gone does
    // nothing.
    Ref<GameplayCore> self(*this);
    lifecycleListener_ = AppLifecycle::Of(GetWorld()).AddListener([self](AppEvent event) {
        if (GameplayCore* core = self.Get()) core->OnAppEvent(event);
    });
}

void GameplayCore::OnDeactivate() {
    AppLifecycle::Of(GetWorld()).RemoveListener(lifecycleListener_);
    lifecycleListener_ = 0;
}

void GameplayCore::OnAppEvent(AppEvent event) {
    CharacterManager* manager = CharacterManager::Instance();
    // Only running play is paused, and the flag marks that pause as made here. A pause the player
    // had already chosen leaves the flag unset, so returning to the foreground does not end it.
    if (event == AppEvent::WillEnterBackground && manager && manager->isPlaying) {
        PauseGame(true);
        pausedForBackground_ = true;
        Log::Info("Play paused: the app went to the background");
    } else if (event == AppEvent::DidEnterForeground && pausedForBackground_) {
        pausedForBackground_ = false;
        PauseGame(false);
        Log::Info("Play resumed: the app is back in the foreground");
    }
}

void CharacterSpawner::OnActivate() {
    if (spawnOnActivation) Spawn();
}

void CharacterSpawner::Spawn() {
    if (hasSpawned) return;
    CharacterManager* manager = CharacterManager::Instance();
    if (!manager) {
        Log::Error("CharacterSpawner '" + Object().Name() + "': there is no character manager");
        return;
    }
    // The location has to be set before the spawn, which reads it from the manager.
    manager->SetSpawnLocation(&Object());
    manager->SpawnController(controllerType);
    if (GameplayCore* core = GetWorld().FindFirstObjectByType<GameplayCore>())
        core->EnterGameplay();
    else
        Log::Warning("CharacterSpawner '" + Object().Name() + "': the scene has no GameplayCore");
    // With spawnOnce off this stays false and every call spawns afresh. The return for a missing
    // manager skips it, so a later call can try again.
    hasSpawned = spawnOnce;
}

void CharacterSpawner::SetControlsStatus(bool active) {
    if (GameplayCore* core = GetWorld().FindFirstObjectByType<GameplayCore>()) core->EnableControls(active);
}

}  // namespace Game

namespace {

Game::GameplayCore* SceneCore(const Component& from) {
    Game::GameplayCore* core = from.GetWorld().FindFirstObjectByType<Game::GameplayCore>();
    if (!core) Log::Warning("LevelCore '" + from.Object().Name() + "': the scene has no GameplayCore");
    return core;
}

}  // namespace

void LevelCore::OnCreate() {
    // Called only for its warning, so that a scene without a GameplayCore shows up in the log at
    // creation.
    SceneCore(*this);
}

// The core is looked up on each call, so no reference is held that could go stale.
void LevelCore::PauseGame(bool active) {
    if (auto* core = SceneCore(*this)) core->PauseGame(active);
}

void LevelCore::EnableControls(bool active) {
    if (auto* core = SceneCore(*this)) core->EnableControls(active);
}

void LevelCore::EnterGameplay() {
    if (auto* core = SceneCore(*this)) core->EnterGameplay();
}

void LevelCore::EnterCutScene() {
    if (auto* core = SceneCore(*this)) core->EnterCutScene();
}

IRONPAW_REFLECT(HealthBarDisplay, "HealthBarDisplay")
    .Field("slider", &HealthBarDisplay::slider)
    .Op("UpdateUI", &HealthBarDisplay::UpdateUI);

IRONPAW_REFLECT(Game::GameplayCore, "Game.GameplayCore")
    .Field("gameplayUI", &Game::GameplayCore::gameplayUI)
    .Field("robotControls", &Game::GameplayCore::robotControls)
    .Field("carControls", &Game::GameplayCore::carControls)
    .Field("lionControls", &Game::GameplayCore::lionControls)
    .Field("enemyIndicator", &Game::GameplayCore::enemyIndicator)
    .Field("healthBar", &Game::GameplayCore::healthBar)
    .Op("EnterGameplay", &Game::GameplayCore::EnterGameplay)
    .Op("EnterCutScene", &Game::GameplayCore::EnterCutScene)
    .Op("PauseGame", &Game::GameplayCore::PauseGame)
    .Op("EnableControls", &Game::GameplayCore::EnableControls);

IRONPAW_REFLECT(Game::CharacterSpawner, "Game.CharacterSpawner")
    .Field("spawnOnActivation", &Game::CharacterSpawner::spawnOnActivation)
    .Field("spawnOnce", &Game::CharacterSpawner::spawnOnce)
    .Field("controllerType", &Game::CharacterSpawner::controllerType)
    .Op("Spawn", &Game::CharacterSpawner::Spawn)
    .Op("SetControlsStatus", &Game::CharacterSpawner::SetControlsStatus);

IRONPAW_REFLECT(LevelCore, "LevelCore")
    .Field("disableMiniMap", &LevelCore::disableMiniMap)
    .Op("PauseGame", &LevelCore::PauseGame)
    .Op("EnableControls", &LevelCore::EnableControls)
    .Op("EnterGameplay", &LevelCore::EnterGameplay)
    .Op("EnterCutScene", &LevelCore::EnterCutScene);
