/*
 * Connects objects placed in a level to the CharacterManager. LevelCharacterEvents sets the
 * level's star time at the start and forwards calls to the manager, while PlayerTriggerPad raises
 * an event when the player's current body enters it. The manager is looked up at each use.
 */
#include "game/characters/characters.h"
#include "physics/colliders.h"

using namespace ironpaw;

namespace Game {

namespace {

// Logs the name of the calling object, so a failed link can be traced to its place in the level.
CharacterManager* Manager(const Component& from) {
    CharacterManager* manager = CharacterManager::Instance();
    if (!manager) Log::Error("'" + from.Object().Name() + "': there is no character manager");
    return manager;
}

}  // namespace

void LevelCharacterEvents::OnStart() {
    // Zero or less means the level sets no time of its own, and the manager keeps its value. This
    // runs before onLevelReady, whose handlers can rely on it.
    if (CharacterManager* manager = Manager(*this); manager && threeStarTime > 0)
        manager->threeStarTime = threeStarTime;
    // Raised even when there is no manager.
    onLevelReady.Invoke();
}

void LevelCharacterEvents::FinishLevel() {
    if (CharacterManager* manager = Manager(*this)) manager->FinishLevel();
}

void LevelCharacterEvents::Kill() {
    if (CharacterManager* manager = Manager(*this)) manager->Kill();
}

void LevelCharacterEvents::SetCharacterStatus(bool active) {
    if (CharacterManager* manager = Manager(*this)) manager->SetCharacterStatus(active);
}

void LevelCharacterEvents::UpdateCharacterNavigationSystemTarget(SceneObject* transform) {
    if (CharacterManager* manager = Manager(*this)) manager->UpdateCharacterNavigationSystemTarget(transform);
}

void LevelCharacterEvents::SetNavigationSystemStatus(bool active) {
    if (CharacterManager* manager = Manager(*this)) manager->SetNavigationSystemStatus(active);
}

void PlayerTriggerPad::OnTriggerEnter(Collider& other) {
    if (once && fired_) return;
    CharacterManager* manager = CharacterManager::Instance();
    Controller* body = manager ? manager->controller.Get() : nullptr;
    // Comparing roots lets any collider of the player's body set off the pad and ignores
    // everything else.
    if (!body || &other.Object().Root() != &body->Object().Root()) return;
    // Set before the event, so a handler that leads back here cannot fire a once-only pad twice.
    fired_ = true;
    onEnter.Invoke();
}

}  // namespace Game

IRONPAW_REFLECT(Game::LevelCharacterEvents, "Game.LevelCharacterEvents")
    .Field("threeStarTime", &Game::LevelCharacterEvents::threeStarTime)
    .Field("onLevelReady", &Game::LevelCharacterEvents::onLevelReady)
    .Op("FinishLevel", &Game::LevelCharacterEvents::FinishLevel)
    .Op("Kill", &Game::LevelCharacterEvents::Kill)
    .Op("SetCharacterStatus", &Game::LevelCharacterEvents::SetCharacterStatus)
    .Op("UpdateCharacterNavigationSystemTarget",
        &Game::LevelCharacterEvents::UpdateCharacterNavigationSystemTarget)
    .Op("SetNavigationSystemStatus", &Game::LevelCharacterEvents::SetNavigationSystemStatus);

IRONPAW_REFLECT(Game::PlayerTriggerPad, "Game.PlayerTriggerPad")
    .Field("once", &Game::PlayerTriggerPad::once)
    .Field("onEnter", &Game::PlayerTriggerPad::onEnter);
