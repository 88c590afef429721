#pragma once
// The player's characters: the one body in play and its manager, the spawn points and play modes
// of the gameplay scene, the character selection screen, the level rewards and the car's driver.
//
// - `Game::CharacterManager` owns the body: it instantiates the selected character's body of the
//   requested kind, carries the hit points over from body to body, points the camera rig at it,
//   shows the matching controls group, runs the play clock and turns it into stars and coins.
// - Every body template carries a `Game::Controller` (its link to the manager) and a `Health`.
// - `Game::GameplayCore` holds the in-game interface and switches between playing, paused and
//   cut-scene; `LevelCore` forwards a level template's authored calls to it.
// - `Game::CharacterSpawner` moves the manager onto itself and spawns (or replaces) the body.
// - The menu's `Game::CharacterSelection` browses, buys and selects characters; coins live in the
//   preference store under "ToTAl_-_CoINs", the choice under "selectedCharacterIndex".
//
// Registered names: "Game.ControllerType", "Game.TransformerData", "Game.Controller",
// "Game.CharacterManager", "Game.GameplayCore", "Game.CharacterSpawner", "LevelCore",
// "HealthBarDisplay", "Game.CharacterSelection", "Game.LevelFinishUI", "CoinsDisplay",
// "ReviveCounter", "RewaredAdsEvents", "Game.CarUserControl", "Game.LevelCharacterEvents",
// "Game.PlayerTriggerPad".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/enemies/enemies.h"
#include "runtime/runtime.h"
#include "toolkit/body/body.h"
#include "toolkit/projectiles/projectiles.h"
#include "toolkit/ui/indicator.h"
#include "ui/controls.h"
#include "ui/elements.h"

namespace KRTOOLS::UI {
class KrUITextCountingAnimation;
}  // namespace KRTOOLS::UI

namespace ironpaw {
class VirtualCamera;
class RaycastVehicle;
}  // namespace ironpaw

namespace KRTOOLS::NavigationSystem {
class NavigationSystem;
}

/// The player's health bar; the character manager drives its slider as a fraction 0..1.
class HealthBarDisplay : public ironpaw::Component {
public:
    ironpaw::Ref<ironpaw::ui::Slider> slider;

    /// Sets the slider's value to `currentHealth` unchanged.
    void UpdateUI(float currentHealth);
};

namespace Game {

/// The three kinds of body.
enum class ControllerType : int32_t { Robot = 0, Car = 1, Animal = 2 };

class Controller;

/// One selectable character: its three bodies, its display model, its price and its lock.
class TransformerData : public ironpaw::AssetRecord {
public:
    /// Body templates; each root (or a descendant) carries a `Controller`.
    std::shared_ptr<ironpaw::Template> robot;
    std::shared_ptr<ironpaw::Template> animal;
    std::shared_ptr<ironpaw::Template> car;
    /// Shown on the selection screen.
    std::shared_ptr<ironpaw::Template> selectionObj;
    /// Coins. [Limit: >= 0]
    int32_t price = 0;
    /// Authored start value; buying sets it for the rest of the run (not stored).
    bool isUnlocked = false;

    /// The body template of `kind` (nullptr for a value outside the three).
    const std::shared_ptr<ironpaw::Template>* BodyOf(ControllerType kind) const;
};

/// The link between a body and the character manager; one on each body template.
class Controller : public ironpaw::Component {
public:
    /// What the camera rig follows and looks at; robots and turrets aim at the body through it.
    ironpaw::Ref<ironpaw::SceneObject> followTarget;
    ironpaw::Ref<Health> health;

    /// Destroys the root object of this body's tree.
    void DestroyController();
    /// Reports damage to the manager; bound to the body's `Health.onDamage`.
    void Damage();
    /// Reports death to the manager; bound to the body's `Health.onDeath`.
    void Kill();
};

/// The gameplay scene's owner of the player's body, the play clock, the stars and the reward.
/// Walking robots and turrets find the body to chase and aim at through it.
class CharacterManager : public ironpaw::Component, public CurrentPlayerBodySource {
public:
    /// The root object of the current body, or nullptr before the first spawn.
    ironpaw::SceneObject* CurrentBodyObject() override;
    /// The current body's hit points, or nullptr.
    Health* CurrentBodyHealth() override;

    /// The manager of the running scene (empty when none exists).
    static CharacterManager* Instance();

    /// Index into `transfromers`; read from "selectedCharacterIndex" on activation.
    int32_t selectedCharacterIndex = 0;
    /// The character records, in the order of the selection screen.
    std::vector<std::shared_ptr<TransformerData>> transfromers;
    /// Authored: the starting hit points; at run time: the current body's as of its last damage.
    float health = 100;
    /// The authored `health` as taken on activation: 100 % of the bar.
    float originalHealth = 0;
    /// Controls groups and health bar, taken from the scene's `GameplayCore` on activation.
    ironpaw::Ref<ironpaw::SceneObject> robotControls;
    ironpaw::Ref<ironpaw::SceneObject> carControls;
    ironpaw::Ref<ironpaw::SceneObject> lionControls;
    /// The orbit camera rig pointed at every new body. May be empty.
    ironpaw::Ref<ironpaw::VirtualCamera> freeLook;
    int32_t rewardPerStar = 350;
    int32_t threeStarTimeReward = 300;
    /// Seconds within which a level earns 3 stars.
    int32_t threeStarTime = 60;
    /// Scaled seconds accumulated while `isPlaying`.
    float timeSpentPlaying = 0;
    bool isPlaying = false;
    int32_t stars = 0;
    /// The current body; empty until the first spawn.
    ironpaw::Ref<Controller> controller;
    ironpaw::Ref<HealthBarDisplay> healthBar;
    /// The scene's path guidance, used for a body that carries no `NavigationSystem` of its own:
    /// each spawn points its `source` at the new body. May be empty.
    ironpaw::Ref<KRTOOLS::NavigationSystem::NavigationSystem> navigationSystem;
    /// The destination last given (run time); every new body is guided to it.
    ironpaw::Ref<ironpaw::SceneObject> navigationTarget;
    /// Whether the path display is shown (run time); carried over to every new body.
    bool navigationShown = true;

    void OnCreate() override;
    /// Reads the selected character, takes the interface from `GameplayCore`, fills the bar.
    void OnActivate() override;
    void OnDestroy() override;
    /// Runs the clock while playing.
    void OnUpdate() override;

    /// Replaces the current body (if any) by the selected character's body of `controllerType`, at
    /// this object's pose, with the carried-over hit points, and shows its controls group. Logs an
    /// error and does nothing more when the character or its body template is missing.
    void SpawnController(ControllerType controllerType);
    /// `SpawnController` for authored calls (0 robot, 1 car, 2 animal).
    void SpawnControllerKind(int controllerType) {
        SpawnController(static_cast<ControllerType>(controllerType));
    }
    /// Moves onto the checkpoint's world position and rotation (physics sees it at once).
    void SetSpawnLocation(ironpaw::SceneObject* checkpoint);
    /// Destroys the current body, if any.
    void DestroyCurrentCharacter();
    /// Shows only the controls group of `controllerType`.
    void EnableControls(ControllerType controllerType);
    /// While playing: keeps the body's hit points and shows them on the bar.
    void Damage();
    /// While playing: the level is failed with 1 star.
    void Kill();
    /// While playing: the level is won with the stars of the time taken.
    void FinishLevel();
    /// 3 stars within `threeStarTime`, 2 within 1.5 times it, else 1; stored and reported to the
    /// campaign level manager.
    void CalculateStars();
    /// Guides the current body to `transform` (none stops the guidance where it is). Kept, so the
    /// next body spawned is guided there too.
    void UpdateCharacterNavigationSystemTarget(ironpaw::SceneObject* transform);
    /// Shows or hides the current body's path display (the object of its navigation renderer).
    /// Kept for the next body as well.
    void SetNavigationSystemStatus(bool active);
    /// The guidance of the current body: its own `NavigationSystem`, else the scene's
    /// `navigationSystem`; nullptr without a body or guidance.
    KRTOOLS::NavigationSystem::NavigationSystem* CurrentNavigationSystem() const;
    /// Shows or hides the current body (cut-scenes).
    void SetCharacterStatus(bool active);
    /// Sets `threeStarTime`: levels call it when they start, so each carries its own.
    void SetThreeStarTime(int seconds) { threeStarTime = seconds; }

    /// `stars` × `rewardPerStar`.
    int Reward() const;
    /// `threeStarTimeReward` / `timeSpentPlaying`, rounded half to even. A level finished with no
    /// playing time at all earns `threeStarTimeReward` itself (as if it had taken one second), so
    /// the reward stays finite and never exceeds the one-second value.
    int TimeReward() const;
    /// `TimeReward` + `Reward`: what the finish screen pays.
    int NetReward() const;

private:
    /// Hands the kept destination and display switch to the new body's guidance.
    void GuideCurrentBody();
};

/// The gameplay scene's interface holder and its switch between playing, paused and cut-scene.
/// It also owns the on-screen enemy marker, which the player's homing launcher finds through
/// `EnemyIndicatorSource`.
class GameplayCore : public ironpaw::Component, public EnemyIndicatorSource {
public:
    /// Root of the in-game interface: shown while playing.
    ironpaw::Ref<ironpaw::SceneObject> gameplayUI;
    ironpaw::Ref<ironpaw::SceneObject> robotControls;
    ironpaw::Ref<ironpaw::SceneObject> carControls;
    ironpaw::Ref<ironpaw::SceneObject> lionControls;
    /// The marker on the enemy the player aims at. May be empty.
    ironpaw::Ref<KRTOOLS::UI::Indicators::Indicator> enemyIndicator;
    ironpaw::Ref<HealthBarDisplay> healthBar;

    /// The marker's object, or nullptr without a marker.
    ironpaw::SceneObject* EnemyIndicatorObject() override;
    /// Places the marker on `worldPosition` with `text` (nothing without a marker).
    void ShowEnemyIndicatorAtWorldPosition(const std::string& text,
                                           const ironpaw::Vector3& worldPosition) override;

    /// Playing: the manager's clock runs, the interface is shown.
    void EnterGameplay();
    /// Cut-scene: the clock stops, the interface is hidden; the time scale is left alone.
    void EnterCutScene();
    /// Pause on: time scale 0, clock stopped, interface hidden; off: time scale 1, playing.
    void PauseGame(bool active);
    /// Shows or hides the interface only.
    void EnableControls(bool active);

    /// While active, listens to the app's lifecycle: a trip to the background pauses a level that
    /// is being played, and the return resumes it; a level already paused stays paused.
    void OnActivate() override;
    void OnDeactivate() override;
    /// Whether the last trip to the background paused play (run time).
    bool PausedForBackground() const { return pausedForBackground_; }

private:
    void OnAppEvent(ironpaw::AppEvent event);
    int lifecycleListener_ = 0;
    bool pausedForBackground_ = false;
};

/// A spawn point of the player's body.
class CharacterSpawner : public ironpaw::Component {
public:
    bool spawnOnActivation = false;
    /// After one spawn, ignore further calls.
    bool spawnOnce = false;
    ControllerType controllerType = ControllerType::Robot;
    /// A spawn happened with `spawnOnce` set (run time).
    bool hasSpawned = false;

    void OnActivate() override;
    /// Moves the manager here, has it spawn a body of `controllerType`, and enters play.
    void Spawn();
    /// Shows or hides the scene's gameplay interface.
    void SetControlsStatus(bool active);
};

}  // namespace Game

/// A level template's link to the scene's `GameplayCore` (looked up at every call).
class LevelCore : public ironpaw::Component {
public:
    /// Nothing reads it.
    bool disableMiniMap = true;

    void OnCreate() override;
    void PauseGame(bool active);
    void EnableControls(bool active);
    void EnterGameplay();
    void EnterCutScene();
};

namespace Game {

/// The menu's character screen: browse the records, buy locked ones with coins, select one.
class CharacterSelection : public ironpaw::Component {
public:
    /// In the order of the character manager's `transfromers`.
    std::vector<std::shared_ptr<TransformerData>> characters;
    /// Where the browsed character's display model stands.
    ironpaw::Ref<ironpaw::SceneObject> SpawnPoint;
    /// The browsed record; always clamped into `characters`.
    int32_t selectedCharacterIndex = 0;
    /// Coins as loaded on activation, less purchases.
    int32_t coins = 0;
    ironpaw::Ref<ironpaw::ui::Button> buyButton;
    ironpaw::Ref<ironpaw::ui::Button> selectButton;
    ironpaw::Ref<ironpaw::ui::Button> leftButton;
    ironpaw::Ref<ironpaw::ui::Button> rightButton;
    /// Optional: shows the browsed character's price while it is locked.
    ironpaw::Ref<ironpaw::ui::Text> priceText;
    /// Optional: shown while the browsed character is locked.
    ironpaw::Ref<ironpaw::SceneObject> lockedMarker;
    /// Optional: shown while the browsed character is the one stored as selected.
    ironpaw::Ref<ironpaw::SceneObject> selectedMarker;
    /// Degrees per second the display model turns on its stand (real time: the menu may be paused).
    float turnSpeed = 30;
    /// Run time.
    std::shared_ptr<TransformerData> selectedCharacter;
    ironpaw::Ref<ironpaw::SceneObject> selectedCharacterHolder;

    /// Time scale 1, coins loaded, `UpdateUI()`.
    void OnActivate() override;
    /// Turns the display model.
    void OnUpdate() override;
    /// Browse right (true) or left; stops at both ends.
    void Move(bool Increment);
    /// Stores the browsed index under "selectedCharacterIndex".
    void Select();
    /// With enough coins: pays, stores the coins and unlocks; otherwise nothing changes. Pays from
    /// the stored total (coins added while the screen is open count).
    void Buy();
    void ProcessPurchase();
    void UpdateUI();
    void ShowSelectedVehicle();
};

/// The level-won screen: stops the clock, lights the stars and pays the reward, once per showing.
class LevelFinishUI : public ironpaw::Component {
public:
    /// Star images in order; at least 3. The first `stars` are shown when the screen opens; how
    /// each one enters (a delayed pop, say) is the animation authored on it.
    std::vector<ironpaw::Ref<ironpaw::SceneObject>> stars;
    /// Optional: counts up to the reward paid, from its authored start value, as it plays.
    ironpaw::Ref<KRTOOLS::UI::KrUITextCountingAnimation> rewardCounter;

    void OnActivate() override;
    void UpdateUI();
};

}  // namespace Game

/// Shows the coin total; gives a new player the starting 1000.
class CoinsDisplay : public ironpaw::Component {
public:
    static constexpr int kStartingCoins = 1000;
    ironpaw::Ref<ironpaw::ui::Text> text;

    void OnActivate() override;
    void UpdateUI();
};

/// A countdown number over a draining radial fill; opens the follow-up screen near empty.
class ReviveCounter : public ironpaw::Component {
public:
    ironpaw::Ref<ironpaw::ui::Image> fill;
    ironpaw::Ref<ironpaw::ui::Text> countText;
    /// The number shown at a full fill.
    int32_t multiplier = 0;
    ironpaw::Ref<ironpaw::SceneObject> nextTimeScreen;

    void OnUpdate() override;
};

/// Behind a reward button: shows a rewarded advert and relays the earned reward.
class RewaredAdsEvents : public ironpaw::Component {
public:
    ironpaw::EventList<> onRewardedAdsDisplayed;

    void OnActivate() override;
    void OnDeactivate() override;
    void ShowRewaredAd();
    void OnRewardedAdsDisplayed();
    /// Adds `amount` to the stored coins and refreshes the scene's coin display.
    void AddCoins(int amount);

private:
    int listener_ = -1;
};

namespace Game {

/// Drives the `RaycastVehicle` on its object from the named inputs: "Vertical" is the throttle,
/// "Horizontal" the steering, the held `brakeButton` the brake. Letting go of the throttle rolls
/// the car to a stop with a light brake.
class CarUserControl : public ironpaw::Component {
public:
    /// Master switch: while false the car gets no input (and keeps the last).
    bool canControl = true;
    /// The button that brakes (Space on a keyboard, A on a gamepad, the car's brake button).
    std::string brakeButton = "Jump";
    /// Brake applied while no throttle is given, 0..1.
    float idleBrake = 0.1f;
    /// The car; taken from this object when empty.
    ironpaw::Ref<ironpaw::RaycastVehicle> vehicle;

    void OnCreate() override;
    void OnUpdate() override;
};

}  // namespace Game

namespace Game {

/// A level template's link to the scene's character manager: level files cannot name the scene's
/// objects, so their objectives, pads and buttons call the manager through this component.
class LevelCharacterEvents : public ironpaw::Component {
public:
    /// The level's 3-star time in seconds, given to the manager when the level starts; 0 leaves
    /// the manager's own value.
    int32_t threeStarTime = 0;
    /// Raised once the scene is fully loaded (the manager and the interface exist): the level's
    /// first spawn goes here.
    ironpaw::EventList<> onLevelReady;

    void OnStart() override;
    void FinishLevel();
    void Kill();
    void SetCharacterStatus(bool active);
    void UpdateCharacterNavigationSystemTarget(ironpaw::SceneObject* transform);
    void SetNavigationSystemStatus(bool active);
};

/// A trigger volume (a trigger collider on this object) that reacts to the player's current body
/// only: raises `onEnter` when a collider of that body enters it.
class PlayerTriggerPad : public ironpaw::Component {
public:
    /// Ignore every entry after the first.
    bool once = false;
    ironpaw::EventList<> onEnter;

    void OnTriggerEnter(ironpaw::Collider& other) override;

private:
    bool fired_ = false;
};

}  // namespace Game
