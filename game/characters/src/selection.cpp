/*
 * Handles everything that earns, spends or shows coins, along with choosing a character. The total
 * lives in KrPrefs under one key: purchases, level rewards and advert rewards each read it, change
 * it and write it back. CharacterSelection browses the records, previews a model and saves the
 * chosen index, which CharacterManager reads when a level starts. LevelFinishUI pays for a
 * finished level. The advert and revive classes drive their own small screens.
 */
#include <algorithm>

#include "game/ads/ads_manager.h"
#include "game/characters/characters.h"
#include "toolkit/data/prefs.h"
#include "toolkit/ui/ui_animation.h"

using namespace ironpaw;
using KRTOOLS::DataManagement::KrPrefs;

namespace {

// Saved totals are found by this exact text, so altering it would make players' coins seem to
// vanish.
constexpr const char* kCoinsKey = "ToTAl_-_CoINs";
// CharacterManager spells out the same key in its own code; the two must stay equal.
constexpr const char* kSelectedKey = "selectedCharacterIndex";

// A missing total reads as zero and nothing is written; storing the starting sum is left to
// CoinsDisplay::UpdateUI.
int StoredCoins() {
    return KrPrefs::HasInt(kCoinsKey) ? KrPrefs::LoadInt(kCoinsKey) : 0;
}

void RefreshCoinsDisplay(World& world) {
    if (auto* display = world.FindFirstObjectByType<CoinsDisplay>()) display->UpdateUI();
}

}  // namespace

namespace Game {

void CharacterSelection::OnActivate() {
    // PauseGame may have left the time scale at 0.
    GetWorld().Time().timeScale = 1;
    coins = StoredCoins();
    UpdateUI();
}

void CharacterSelection::OnUpdate() {
    // Unscaled time keeps the model turning at the same speed whatever the time scale.
    if (SceneObject* model = selectedCharacterHolder.Get())
        model->Rotate(Vector3(0, turnSpeed * GetWorld().Time().unscaledDeltaTime, 0), false);
}

void CharacterSelection::UpdateUI() {
    // An empty list has to stop here: the upper bound would be -1, and std::clamp is undefined
    // when it lies below the lower one.
    if (characters.empty()) {
        Log::Error("CharacterSelection '" + Object().Name() + "': no characters");
        return;
    }
    const int last = static_cast<int>(characters.size()) - 1;
    // Move steps without checking the ends, so this brings it back: with three characters, index 3
    // becomes 2 and -1 becomes 0.
    selectedCharacterIndex = std::clamp(selectedCharacterIndex, 0, last);
    // This sets selectedCharacter, which the lines below depend on. An empty record counts as
    // locked.
    ShowSelectedVehicle();
    if (leftButton) leftButton->SetInteractable(selectedCharacterIndex > 0);
    if (rightButton) rightButton->SetInteractable(selectedCharacterIndex < last);
    const bool unlocked = selectedCharacter && selectedCharacter->isUnlocked;
    if (selectButton) selectButton->Object().SetActive(unlocked);
    if (buyButton) buyButton->Object().SetActive(!unlocked);
    if (priceText && selectedCharacter) priceText->SetText(std::to_string(selectedCharacter->price));
    if (lockedMarker) lockedMarker->SetActive(!unlocked);
    // Marks the saved choice, not merely the character on view; with nothing saved, index 0 counts
    // as chosen.
    if (selectedMarker)
        selectedMarker->SetActive(unlocked && (KrPrefs::HasInt(kSelectedKey) ? KrPrefs::LoadInt(kSelectedKey)
                                                                             : 0) == selectedCharacterIndex);
    RefreshCoinsDisplay(GetWorld());
}

void CharacterSelection::ShowSelectedVehicle() {
    // The old model goes first, so a record without a model leaves the stand empty rather than
    // showing the previous character.
    if (SceneObject* old = selectedCharacterHolder.Get()) GetWorld().Destroy(*old);
    selectedCharacterHolder.Reset();
    selectedCharacter = characters[static_cast<size_t>(selectedCharacterIndex)];
    if (!selectedCharacter || !selectedCharacter->selectionObj) return;
    const SceneObject* at = SpawnPoint.Get();
    SceneObject* model =
        GetWorld().Instantiate(*selectedCharacter->selectionObj, at ? at->Position() : Vector3(),
                               at ? at->Rotation() : Quaternion::Identity());
    if (model) selectedCharacterHolder = Ref<SceneObject>(model);
}

void CharacterSelection::Move(bool Increment) {
    selectedCharacterIndex += Increment ? 1 : -1;
    UpdateUI();
}

void CharacterSelection::Select() {
    // The value comes first and the key second in SaveInt.
    KrPrefs::SaveInt(selectedCharacterIndex, kSelectedKey);
    if (selectedMarker) selectedMarker->SetActive(true);
}

void CharacterSelection::Buy() {
    if (!selectedCharacter) return;
    // Coins may have been added since the screen opened (a reward advert watched on it): pay from
    // the stored total, so that writing the change back never drops them.
    coins = StoredCoins();
    // Having exactly the price is enough: 300 coins buy a character at 300 and leave 0.
    if (coins < selectedCharacter->price) return;
    coins -= selectedCharacter->price;
    KrPrefs::SaveInt(coins, kCoinsKey);
    ProcessPurchase();
}

void CharacterSelection::ProcessPurchase() {
    // The record is reached through a shared pointer, so the unlock is seen by whoever else holds
    // it. UpdateUI then swaps the buy button for the select button.
    if (auto& record = characters[static_cast<size_t>(selectedCharacterIndex)]) record->isUnlocked = true;
    UpdateUI();
}

void LevelFinishUI::OnActivate() {
    UpdateUI();
}

// Pays as well as draws: each call adds the reward to the stored coins, so it should run once per
// finished level.
void LevelFinishUI::UpdateUI() {
    CharacterManager* manager = CharacterManager::Instance();
    if (!manager) {
        Log::Error("LevelFinishUI: there is no character manager");
        return;
    }
    // The clock is stopped before the stars are worked out, and NetReward needs those stars, so
    // this order has to stay.
    manager->isPlaying = false;
    manager->CalculateStars();
    const int reward = manager->NetReward();
    KrPrefs::SaveInt(StoredCoins() + reward, kCoinsKey);
    // The counter starts playing after its own delay, so the goal set here is in time.
    if (KRTOOLS::UI::KrUITextCountingAnimation* counter = rewardCounter.Get())
        counter->SetTargetValue(static_cast<float>(reward));
    // Limited to the icons present; two stars with three icons light the first two and switch the
    // third off.
    const int count = std::min<int>(manager->stars, static_cast<int>(stars.size()));
    for (int i = 0; i < static_cast<int>(stars.size()); ++i)
        if (SceneObject* star = stars[static_cast<size_t>(i)].Get()) star->SetActive(i < count);
}

}  // namespace Game

void CoinsDisplay::OnActivate() {
    UpdateUI();
}

void CoinsDisplay::UpdateUI() {
    // The first display on a new device stores the starting coins, so later reads through
    // StoredCoins include them.
    if (!KrPrefs::HasInt(kCoinsKey)) KrPrefs::SaveInt(kStartingCoins, kCoinsKey);
    if (text) text->SetText(std::to_string(KrPrefs::LoadInt(kCoinsKey)));
}

// Shows the fill as a countdown: a fill of 0.5 with a multiplier of 5 is 2.5, which rounds to the
// even 2. The next screen opens at 0.05, slightly before the fill is empty.
void ReviveCounter::OnUpdate() {
    if (!fill) return;
    const float amount = fill->fillAmount;
    if (countText)
        countText->SetText(
            std::to_string(static_cast<int>(Mathf::RoundHalfEven(amount * static_cast<float>(multiplier)))));
    if (amount <= 0.05f && nextTimeScreen) nextTimeScreen->SetActive(true);
}

void RewaredAdsEvents::OnActivate() {
    AdsManager* ads = AdsManager::Instance();
    if (!ads) {
        Log::Warning("RewaredAdsEvents '" + Object().Name() + "': there is no advertising manager");
        return;
    }
    // A weak reference, so a reward arriving after this object is destroyed is ignored.
    Ref<RewaredAdsEvents> self(this);
    listener_ = ads->OnUserEarnedReward.AddListener([self] {
        if (RewaredAdsEvents* events = self.Get()) events->OnRewardedAdsDisplayed();
    });
    // Availability is read once per activation; the button does not follow later changes.
    if (auto* button = Object().GetComponent<ui::Button>())
        button->SetInteractable(ads->RewardedAdsAvailable());
}

void RewaredAdsEvents::OnDeactivate() {
    // A negative id means there is no subscription to remove.
    if (listener_ < 0) return;
    if (AdsManager* ads = AdsManager::Instance()) ads->OnUserEarnedReward.RemoveListener(listener_);
    listener_ = -1;
}

void RewaredAdsEvents::ShowRewaredAd() {
    // Nothing is granted here; the reward arrives later through OnUserEarnedReward, which raises
    // onRewardedAdsDisplayed.
    if (AdsManager* ads = AdsManager::Instance()) ads->ShowRewardAds();
}

void RewaredAdsEvents::OnRewardedAdsDisplayed() {
    onRewardedAdsDisplayed.Invoke();
}

void RewaredAdsEvents::AddCoins(int amount) {
    // Adds to the total as stored now, then redraws the coin display so that the change shows at
    // once.
    KrPrefs::SaveInt(StoredCoins() + amount, kCoinsKey);
    RefreshCoinsDisplay(GetWorld());
}

IRONPAW_REFLECT(Game::CharacterSelection, "Game.CharacterSelection")
    .Field("characters", &Game::CharacterSelection::characters)
    .Field("SpawnPoint", &Game::CharacterSelection::SpawnPoint)
    .Field("selectedCharacterIndex", &Game::CharacterSelection::selectedCharacterIndex)
    .Field("buyButton", &Game::CharacterSelection::buyButton)
    .Field("selectButton", &Game::CharacterSelection::selectButton)
    .Field("leftButton", &Game::CharacterSelection::leftButton)
    .Field("rightButton", &Game::CharacterSelection::rightButton)
    .Field("priceText", &Game::CharacterSelection::priceText)
    .Field("lockedMarker", &Game::CharacterSelection::lockedMarker)
    .Field("selectedMarker", &Game::CharacterSelection::selectedMarker)
    .Field("turnSpeed", &Game::CharacterSelection::turnSpeed)
    .Op("Move", &Game::CharacterSelection::Move)
    .Op("Select", &Game::CharacterSelection::Select)
    .Op("Buy", &Game::CharacterSelection::Buy)
    .Op("ProcessPurchase", &Game::CharacterSelection::ProcessPurchase)
    .Op("UpdateUI", &Game::CharacterSelection::UpdateUI)
    .Op("ShowSelectedVehicle", &Game::CharacterSelection::ShowSelectedVehicle);

IRONPAW_REFLECT(Game::LevelFinishUI, "Game.LevelFinishUI")
    .Field("stars", &Game::LevelFinishUI::stars)
    .Field("rewardCounter", &Game::LevelFinishUI::rewardCounter)
    .Op("UpdateUI", &Game::LevelFinishUI::UpdateUI);

IRONPAW_REFLECT(CoinsDisplay, "CoinsDisplay")
    .Field("text", &CoinsDisplay::text)
    .Op("UpdateUI", &CoinsDisplay::UpdateUI);

IRONPAW_REFLECT(ReviveCounter, "ReviveCounter")
    .Field("fill", &ReviveCounter::fill)
    .Field("countText", &ReviveCounter::countText)
    .Field("multiplier", &ReviveCounter::multiplier)
    .Field("nextTimeScreen", &ReviveCounter::nextTimeScreen);

IRONPAW_REFLECT(RewaredAdsEvents, "RewaredAdsEvents")
    .Field("onRewardedAdsDisplayed", &RewaredAdsEvents::onRewardedAdsDisplayed)
    .Op("ShowRewaredAd", &RewaredAdsEvents::ShowRewaredAd)
    .Op("OnRewardedAdsDisplayed", &RewaredAdsEvents::OnRewardedAdsDisplayed)
    .Op("AddCoins", &RewaredAdsEvents::AddCoins);
