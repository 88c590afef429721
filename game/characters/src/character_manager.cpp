/*
 * Runs one attempt at a level: it spawns the player's body, carries hit points from one body to
 * the next, times the play and turns that time into stars and coins. SpawnController builds a body
 * at the manager's own position, so SetSpawnLocation has to come first. It then hooks up camera,
 * health, on-screen controls and navigation. A body reports back through its Controller, which
 * finds the manager by the shared instance. isPlaying gates the clock and the calls that damage,
 * kill or finish, and the first kill or finish of an attempt clears it.
 */
#include <cstdio>

#include "camera/camera_rig.h"
#include "game/characters/characters.h"
#include "game/levels/campaign.h"
#include "physics/physics.h"
#include "toolkit/data/prefs.h"
#include "toolkit/levels/levels.h"
#include "toolkit/navigation/navigation.h"

using namespace ironpaw;
using KRTOOLS::DataManagement::KrPrefs;

namespace Game {

namespace {

// Weak, so a manager destroyed with its scene leaves no dangling instance behind.
Ref<CharacterManager>& CurrentInstance() {
    // OnCreate fills this slot and OnDestroy empties it; before and after that it yields null, so
    // callers of Instance have to check.
    static Ref<CharacterManager> instance;
    return instance;
}

// The end of every attempt goes to the log with the exact clock, so that a scripted run can
// account for the reward the finish screen pays.
void LogResult(const char* outcome, int stars, float seconds) {
    char text[96];
    // Nine significant digits are enough to read back exactly the same float.
    std::snprintf(text, sizeof text, "Level %s: %d star%s after %.9g s", outcome, stars,
                  stars == 1 ? "" : "s", static_cast<double>(seconds));
    Log::Info(text);
}

}  // namespace

// There are two ways to find nothing: null for a kind outside the enum, and a pointer to an empty
// shared_ptr for a body that was not assigned. SpawnController tests both.
const std::shared_ptr<Template>* TransformerData::BodyOf(ControllerType kind) const {
    switch (kind) {
        case ControllerType::Robot:
            return &robot;
        case ControllerType::Car:
            return &car;
        case ControllerType::Animal:
            return &animal;
    }
    return nullptr;
}

void Controller::DestroyController() {
    // The Controller may sit below the top of its body, so the root is destroyed to take the whole
    // body with it.
    GetWorld().Destroy(Object().Root());
}

// No amount is passed: the manager reads the hit points of its current body, whichever controller
// makes the call.
void Controller::Damage() {
    if (CharacterManager* manager = CharacterManager::Instance()) manager->Damage();
}

void Controller::Kill() {
    if (CharacterManager* manager = CharacterManager::Instance()) manager->Kill();
}

CharacterManager* CharacterManager::Instance() {
    return CurrentInstance().Get();
}

// Gives the root of the body, not the object that holds the Controller, or null while there is no
// body.
SceneObject* CharacterManager::CurrentBodyObject() {
    Controller* current = controller.Get();
    return current ? &current->Object().Root() : nullptr;
}

Health* CharacterManager::CurrentBodyHealth() {
    Controller* current = controller.Get();
    return current ? current->health.Get() : nullptr;
}

void CharacterManager::OnCreate() {
    // A later manager simply replaces an earlier one.
    CurrentInstance() = Ref<CharacterManager>(this);
}

void CharacterManager::OnDestroy() {
    // The test matters when a new manager has registered before the old one is destroyed: the old
    // one must not clear its successor's entry.
    if (CurrentInstance().Get() == this) CurrentInstance().Reset();
}

void CharacterManager::OnActivate() {
    // CharacterSelection::Select saves under this same key; with nothing saved the first character
    // is used.
    selectedCharacterIndex =
        KrPrefs::HasInt("selectedCharacterIndex") ? KrPrefs::LoadInt("selectedCharacterIndex") : 0;
    if (GameplayCore* core = GetWorld().FindFirstObjectByType<GameplayCore>()) {
        robotControls = core->robotControls;
        carControls = core->carControls;
        lionControls = core->lionControls;
        healthBar = core->healthBar;
    } else {
        Log::Warning("CharacterManager: the scene has no GameplayCore");
    }
    // Each activation takes the current health as the full amount that Damage later scales the bar
    // against, hence the slider at 1.
    originalHealth = health;
    if (HealthBarDisplay* bar = healthBar.Get())
        if (bar->slider) bar->slider->SetValue(1);
}

void CharacterManager::OnUpdate() {
    // Cut scenes and pauses clear isPlaying, so they do not count against the star times.
    if (isPlaying) timeSpentPlaying += GetWorld().Time().deltaTime;
}

// The old body is given up before any check, so an early return below leaves the player without a
// new one. Its hit points are not lost, because Damage has copied them into health.
void CharacterManager::SpawnController(ControllerType controllerType) {
    DestroyCurrentCharacter();
    // The index comes from saved preferences and may not fit the list of this level; a list entry
    // may also be empty.
    if (selectedCharacterIndex < 0 || selectedCharacterIndex >= static_cast<int>(transfromers.size()) ||
        !transfromers[static_cast<size_t>(selectedCharacterIndex)]) {
        Log::Error("CharacterManager: no character record at index " +
                   std::to_string(selectedCharacterIndex));
        return;
    }
    const auto* body = transfromers[static_cast<size_t>(selectedCharacterIndex)]->BodyOf(controllerType);
    if (!body || !*body) {
        Log::Error("CharacterManager: the character has no body of kind " +
                   std::to_string(static_cast<int>(controllerType)));
        return;
    }
    World& world = GetWorld();
    SceneObject* root = nullptr;
    Scene* own = Object().GetScene();
    // The detour is for a manager in a scene that is neither the active one nor the one kept
    // across loads. In the other cases a plain Instantiate is enough.
    if (own && own != &world.KeptAcrossLoads() && own != world.ActiveScene()) {
        // At the root the body would join the active scene (during a load, the scene being left):
        // enter through our own root, then step out into our scene.
        root = world.Instantiate(**body, Object().Position(), Object().Rotation(), &Object().Root());
        if (root) root->SetParent(nullptr, true);
    } else {
        root = world.Instantiate(**body, Object().Position(), Object().Rotation());
    }
    Controller* spawned = root ? root->GetComponentInChildren<Controller>(true) : nullptr;
    if (!spawned) {
        Log::Error("CharacterManager: the body template '" + (*body)->Path() + "' has no Controller");
        // Without a Controller the body could be neither followed nor removed later by
        // DestroyCurrentCharacter, so it is destroyed here.
        if (root) GetWorld().Destroy(*root);
        return;
    }
    controller = Ref<Controller>(spawned);
    if (VirtualCamera* rig = freeLook.Get()) {
        rig->SetFollow(spawned->followTarget.Get());
        rig->SetLookAt(spawned->followTarget.Get());
    }
    // The manager's figure overrides the one in the template: if Damage last left health at 40,
    // the next body starts with 40, whatever its kind.
    if (Health* hp = spawned->health.Get()) hp->hp = health;
    // Which body the player now drives and the hit points it took over, for scripted runs.
    char text[96];
    std::snprintf(text, sizeof text, "Body spawned: %s with %.9g hit points",
                  controllerType == ControllerType::Car      ? "car"
                  : controllerType == ControllerType::Animal ? "lion"
                                                             : "robot",
                  static_cast<double>(health));
    Log::Info(text);
    EnableControls(controllerType);
    GuideCurrentBody();
}

// Hands the remembered target and visibility to the navigation system in charge of the new body.
// Both are kept in the manager because they can be set before a body exists and have to outlast a
// change of body.
void CharacterManager::GuideCurrentBody() {
    Controller* current = controller.Get();
    if (!current) return;
    using KRTOOLS::NavigationSystem::NavigationSystem;
    NavigationSystem* guidance = current->Object().GetComponent<NavigationSystem>();
    if (!guidance) {
        guidance = navigationSystem.Get();
        if (!guidance) return;
        // The shared system has to be pointed at each new body in turn; a system found on the body
        // itself keeps its own source.
        guidance->source = Ref<SceneObject>(&current->Object());
    }
    // An empty target is copied too, so a target left from before does not linger.
    guidance->target = navigationTarget;
    if (auto* renderer = guidance->navigationRenderer.Get()) renderer->Object().SetActive(navigationShown);
}

// Moves the manager itself, since SpawnController places bodies at the manager's position and
// rotation. A null checkpoint leaves the last location in force.
void CharacterManager::SetSpawnLocation(SceneObject* checkpoint) {
    if (!checkpoint) return;
    Object().SetPosition(checkpoint->Position());
    Object().SetRotation(checkpoint->Rotation());
    // Physics is synced straight after the move, ahead of the spawn that may follow in the same
    // call chain.
    if (Physics* physics = GetWorld().FindSystem<Physics>()) physics->SyncTransforms();
}

void CharacterManager::DestroyCurrentCharacter() {
    if (Controller* current = controller.Get()) current->DestroyController();
}

void CharacterManager::EnableControls(ControllerType controllerType) {
    // All groups go off first, so changing from robot to car cannot leave both sets of controls on
    // screen. An unknown kind leaves every group hidden.
    for (SceneObject* group : {robotControls.Get(), carControls.Get(), lionControls.Get()})
        if (group) group->SetActive(false);
    Ref<SceneObject>* shown = controllerType == ControllerType::Robot    ? &robotControls
                              : controllerType == ControllerType::Car    ? &carControls
                              : controllerType == ControllerType::Animal ? &lionControls
                                                                         : nullptr;
    if (shown && *shown) (*shown)->SetActive(true);
}

// Takes nothing off by itself: the body's Health must already hold the reduced value. This copies
// it into health for the next body and redraws the bar as a fraction, so 50 left of 200 shows
// 0.25. A full amount of zero shows an empty bar instead of dividing by zero.
void CharacterManager::Damage() {
    if (!isPlaying) return;
    Controller* current = controller.Get();
    if (!current || !current->health) return;
    health = current->health->hp;
    if (HealthBarDisplay* bar = healthBar.Get())
        if (bar->slider) bar->slider->SetValue(originalHealth != 0 ? health / originalHealth : 0);
}

void CharacterManager::Kill() {
    if (!isPlaying) return;
    // Cleared before anything else is told, so a second Kill or a FinishLevel in the same attempt
    // returns at once. A failed attempt still records one star.
    isPlaying = false;
    stars = 1;
    LogResult("failed", stars, timeSpentPlaying);
    if (auto* campaign = GetWorld().FindFirstObjectByType<CampaignLevelManager>())
        campaign->SetStar(1);
    else
        Log::Error("CharacterManager: the scene has no campaign level manager");
    if (auto* level = GetWorld().FindFirstObjectByType<KRTOOLS::LevelManagement::Level>())
        level->LevelFailed();
    else
        Log::Error("CharacterManager: the scene has no level object");
}

void CharacterManager::FinishLevel() {
    if (!isPlaying) return;
    isPlaying = false;
    // The stars are settled before the log line prints them and before the level is told, so
    // anything the level sets off can read the final count.
    CalculateStars();
    LogResult("won", stars, timeSpentPlaying);
    if (auto* level = GetWorld().FindFirstObjectByType<KRTOOLS::LevelManagement::Level>())
        level->FinishLevel();
    else
        Log::Error("CharacterManager: the scene has no level object");
}

void CharacterManager::CalculateStars() {
    const float t = timeSpentPlaying;
    const auto T = static_cast<float>(threeStarTime);
    // Both limits are inclusive. With threeStarTime at 60, a time of 60 s earns three stars, 90 s
    // two and 91 s one. LevelFinishUI calls this again, which gives the same answer as long as the
    // clock stands still.
    stars = t <= T ? 3 : t <= 1.5f * T ? 2 : 1;
    if (auto* campaign = GetWorld().FindFirstObjectByType<CampaignLevelManager>())
        campaign->SetStar(stars);
    else
        Log::Error("CharacterManager: the scene has no campaign level manager");
}

// Prefers the body's own system to the shared one, as GuideCurrentBody does. With no body it
// returns null even if a shared system is set.
KRTOOLS::NavigationSystem::NavigationSystem* CharacterManager::CurrentNavigationSystem() const {
    using KRTOOLS::NavigationSystem::NavigationSystem;
    Controller* current = controller.Get();
    if (!current) return nullptr;
    if (auto* own = current->Object().GetComponent<NavigationSystem>()) return own;
    return navigationSystem.Get();
}

void CharacterManager::UpdateCharacterNavigationSystemTarget(SceneObject* transform) {
    // Stored even when there is no body to guide; the next spawn picks it up.
    navigationTarget = Ref<SceneObject>(transform);
    if (auto* guidance = CurrentNavigationSystem()) guidance->target = navigationTarget;
}

void CharacterManager::SetNavigationSystemStatus(bool active) {
    // Remembered in the same way, so a body spawned later starts with the route shown or hidden as
    // last asked.
    navigationShown = active;
    if (auto* guidance = CurrentNavigationSystem())
        if (auto* renderer = guidance->navigationRenderer.Get()) renderer->Object().SetActive(active);
}

void CharacterManager::SetCharacterStatus(bool active) {
    // Acts on the present body only and is not remembered: a body spawned afterwards does not
    // inherit it.
    if (Controller* current = controller.Get()) current->Object().Root().SetActive(active);
}

int CharacterManager::Reward() const {
    return stars * rewardPerStar;
}

// The faster the run, the more it pays: a threeStarTimeReward of 100 over 20 s gives 5. Halves
// round to the even number, so 40 s makes 2.5 and pays 2. A clock still at zero counts as one
// second to avoid dividing by zero.
int CharacterManager::TimeReward() const {
    const float seconds = timeSpentPlaying > 0 ? timeSpentPlaying : 1.0f;
    return static_cast<int>(Mathf::RoundHalfEven(static_cast<float>(threeStarTimeReward) / seconds));
}

// This sum of time part and star part is what LevelFinishUI pays out, so stars must have been
// calculated first.
int CharacterManager::NetReward() const {
    return TimeReward() + stars * rewardPerStar;
}

}  // namespace Game

IRONPAW_REFLECT_ENUM(Game::ControllerType, "Game.ControllerType",
                     {{"Robot", Game::ControllerType::Robot},
                      {"Car", Game::ControllerType::Car},
                      {"Animal", Game::ControllerType::Animal}});

IRONPAW_REFLECT(Game::TransformerData, "Game.TransformerData")
    .Field("robot", &Game::TransformerData::robot)
    .Field("animal", &Game::TransformerData::animal)
    .Field("car", &Game::TransformerData::car)
    .Field("selectionObj", &Game::TransformerData::selectionObj)
    .Field("price", &Game::TransformerData::price)
    .Field("isUnlocked", &Game::TransformerData::isUnlocked);

IRONPAW_REFLECT(Game::Controller, "Game.Controller")
    .Field("followTarget", &Game::Controller::followTarget)
    .Field("health", &Game::Controller::health)
    .Op("DestroyController", &Game::Controller::DestroyController)
    .Op("Damage", &Game::Controller::Damage)
    .Op("Kill", &Game::Controller::Kill);

// The operation name SpawnController is bound to SpawnControllerKind, not to the method called
// SpawnController, so a call by name enters there.
IRONPAW_REFLECT(Game::CharacterManager, "Game.CharacterManager")
    .Field("transfromers", &Game::CharacterManager::transfromers)
    .Field("health", &Game::CharacterManager::health)
    .Field("freeLook", &Game::CharacterManager::freeLook)
    .Field("rewardPerStar", &Game::CharacterManager::rewardPerStar)
    .Field("threeStarTimeReward", &Game::CharacterManager::threeStarTimeReward)
    .Field("threeStarTime", &Game::CharacterManager::threeStarTime)
    .Field("navigationSystem", &Game::CharacterManager::navigationSystem)
    .Op("SpawnController", &Game::CharacterManager::SpawnControllerKind)
    .Op("SetSpawnLocation", &Game::CharacterManager::SetSpawnLocation)
    .Op("DestroyCurrentCharacter", &Game::CharacterManager::DestroyCurrentCharacter)
    .Op("Damage", &Game::CharacterManager::Damage)
    .Op("Kill", &Game::CharacterManager::Kill)
    .Op("FinishLevel", &Game::CharacterManager::FinishLevel)
    .Op("CalculateStars", &Game::CharacterManager::CalculateStars)
    .Op("UpdateCharacterNavigationSystemTarget",
        &Game::CharacterManager::UpdateCharacterNavigationSystemTarget)
    .Op("SetNavigationSystemStatus", &Game::CharacterManager::SetNavigationSystemStatus)
    .Op("SetCharacterStatus", &Game::CharacterManager::SetCharacterStatus)
    .Op("SetThreeStarTime", &Game::CharacterManager::SetThreeStarTime);
