// The menu's character selection, the coin display, the reward buttons and the level-won screen,
// in small worlds made in code over the same fixture records (a free character, one for 1000 coins
// and one for 600).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ads/test_networks.h"
#include "game/ads/ads_manager.h"
#include "game/characters/characters.h"
#include "game/levels/campaign.h"
#include "prefs/preference_store.h"
#include "runtime/runtime.h"
#include "toolkit/data/prefs.h"
#include "toolkit/ui/ui_animation.h"
#include "ui/ui_system.h"

using namespace ironpaw;
using namespace Game;
using KRTOOLS::DataManagement::KrPrefs;

namespace {

// The tests build a menu or a finish screen in code, act through the components' own methods or
// events, and then compare the stored coins with what is shown. MenuWorld supplies the store,
// world and canvas, and the other fixtures add the selection screen, the adverts or the level-won
// screen. The preference store is the state they share: coins are written there before a component
// is activated if it should start from them. Time moves only through Frames, at 60 frames to the
// second, so 24 frames are 0.4 s.
constexpr float kFrame = 1.0f / 60;
// The spelling has to match the key the game code uses letter for letter: the new-player test
// reads back under it the 1000 that the coin display stored.
constexpr const char* kCoins = "ToTAl_-_CoINs";

// The store is made current before the world gets any objects, and it is cleared in the destructor
// body, while world and store still exist. Both happen for each test, so no coins carry over from
// one to the next.
struct MenuWorld : ::testing::Test {
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
    PreferenceStore store;
    World world;
    SceneObject* canvas = nullptr;
    ui::Text* coinsText = nullptr;

    MenuWorld() {
        Log::SetConsoleEnabled(false);
        store.MakeCurrent();
        world.SetAssetRoot(IRONPAW_TEST_FIXTURES "/assets");
        world.CreateScene("Menu");
        ui::UiSystem::Of(world).SetScreenSize({1280, 720});
        canvas = &world.CreateObject("Canvas");
        canvas->AddComponent<ui::RectTransform>();
        canvas->AddComponent<ui::Canvas>();
    }
    ~MenuWorld() override {
        PreferenceStore::ClearCurrent();
        Log::SetConsoleEnabled(true);
    }

    // Creates a canvas child with a T on it. The active flag is set before any component is added,
    // so with false the caller can finish wiring and activate the object afterwards.
    template <class T>
    T& Ui(const std::string& name, bool active = true) {
        SceneObject& o = world.CreateObject(name, canvas);
        o.SetActive(active);
        o.AddComponent<ui::RectTransform>();
        return o.AddComponent<T>();
    }
    CoinsDisplay& AddCoinsDisplay() {
        coinsText = &Ui<ui::Text>("Coins");
        SceneObject& o = coinsText->Object();
        // Switched off while the display gets its text, so that activation, which may store the
        // starting coins and write the label, finds the label assigned.
        o.SetActive(false);
        auto& display = o.AddComponent<CoinsDisplay>();
        display.text = coinsText;
        o.SetActive(true);
        return display;
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i)
            world.Tick(kFrame);
    }
};

struct SelectionWorld : MenuWorld {
    CharacterSelection* selection = nullptr;
    ui::Button* buy = nullptr;
    ui::Button* select = nullptr;
    ui::Button* left = nullptr;
    ui::Button* right = nullptr;
    SceneObject* stand = nullptr;

    /// Shows the screen with `coins` stored beforehand (none when negative).
    void Open(int coins) {
        // This has to come before the display is added, which puts 1000 in an empty store. A
        // negative count therefore opens the screen with those 1000 coins.
        if (coins >= 0) KrPrefs::SaveInt(coins, kCoins);
        AddCoinsDisplay();
        buy = &Ui<ui::Button>("Buy");
        select = &Ui<ui::Button>("Select");
        left = &Ui<ui::Button>("Left");
        right = &Ui<ui::Button>("Right");
        stand = &world.CreateObject("Stand");
        stand->SetPosition(Vector3(1, 0, 3));
        SceneObject& o = world.CreateObject("CharacterSelection");
        o.SetActive(false);
        selection = &o.AddComponent<CharacterSelection>();
        // The order fixes the indices the tests use: 0 is the free character, 1 costs 1000 and 2
        // costs 600.
        for (const char* path : {"hero.asset", "rival.asset", "cheap.asset"})
            selection->characters.push_back(world.Assets().Load<TransformerData>(path));
        selection->SpawnPoint = stand;
        selection->buyButton = buy;
        selection->selectButton = select;
        selection->leftButton = left;
        selection->rightButton = right;
        o.SetActive(true);
    }
    bool BuyShown() { return buy->Object().ActiveSelf(); }
    bool SelectShown() { return select->Object().ActiveSelf(); }
    // Collects the root objects with the display model's name. Models already marked for
    // destruction are left out, so one just replaced does not count as a second.
    std::vector<SceneObject*> DisplayModels() {
        std::vector<SceneObject*> out;
        for (size_t i = 0; i < world.ActiveScene()->RootCount(); ++i)
            if (SceneObject& r = world.ActiveScene()->Root(i);
                r.Name() == "DisplayModel" && !r.IsDestroying())
                out.push_back(&r);
        return out;
    }
};

TEST_F(SelectionWorld, BrowsingStopsAtBothEndsAndShowsOneDisplayModel) {
    Open(1000);
    EXPECT_FALSE(left->interactable);
    EXPECT_TRUE(right->interactable);
    EXPECT_TRUE(SelectShown());
    EXPECT_FALSE(BuyShown());
    // From index 0 the four moves give 1, 2, 2, 2: a move past the last character is ignored and
    // does not wrap round. The three moves back below give 1, 0, 0.
    for (int i = 0; i < 4; ++i)
        selection->Move(true);
    Frames(1);
    EXPECT_EQ(selection->selectedCharacterIndex, 2);
    EXPECT_FALSE(right->interactable);
    EXPECT_TRUE(left->interactable);
    EXPECT_TRUE(BuyShown());
    EXPECT_FALSE(SelectShown());
    ASSERT_EQ(DisplayModels().size(), 1u);
    EXPECT_EQ(DisplayModels()[0]->Position(), stand->Position());
    selection->Move(false);
    selection->Move(false);
    selection->Move(false);
    EXPECT_EQ(selection->selectedCharacterIndex, 0);
}

TEST_F(SelectionWorld, TheDisplayModelTurnsOnItsStand) {
    Open(1000);
    world.Time().timeScale = 0;  // real time: it turns behind a paused screen as well
    // 60 frames are one second, so the angle in degrees should equal the turn speed.
    Frames(60);
    ASSERT_EQ(DisplayModels().size(), 1u);
    EXPECT_NEAR(DisplayModels()[0]->EulerAngles().y, selection->turnSpeed, 0.5f);
}

// A refused purchase has to leave four things as they were: the stored total, the screen's own
// count, the unlock flag and the two buttons.
TEST_F(SelectionWorld, BuyingWithTooFewCoinsChangesNothing) {
    Open(900);
    selection->Move(true);  // 1000 coins
    selection->Buy();
    EXPECT_EQ(KrPrefs::LoadInt(kCoins), 900);
    EXPECT_EQ(selection->coins, 900);
    EXPECT_FALSE(selection->characters[1]->isUnlocked);
    EXPECT_TRUE(BuyShown());
    EXPECT_FALSE(SelectShown());
}

TEST_F(SelectionWorld, BuyingPaysUnlocksAndOffersTheSelection) {
    Open(1000);
    selection->Move(true);
    selection->Move(true);  // 600 coins
    // 1000 - 600 leaves 400. The label is checked without running a frame, so the purchase itself
    // has to refresh the coin display.
    selection->Buy();
    EXPECT_EQ(KrPrefs::LoadInt(kCoins), 400);
    EXPECT_EQ(coinsText->text, "400");
    EXPECT_TRUE(selection->characters[2]->isUnlocked);
    EXPECT_FALSE(BuyShown());
    EXPECT_TRUE(SelectShown());
    selection->Select();
    EXPECT_EQ(KrPrefs::LoadInt("selectedCharacterIndex"), 2);
    selection->Move(false);  // 1000 coins: 400 is too few now
    selection->Buy();
    EXPECT_EQ(KrPrefs::LoadInt(kCoins), 400);
    EXPECT_FALSE(selection->characters[1]->isUnlocked);
}

// The screen read 900 when it opened, which would not pay for this character. Buying has to go by
// the stored total instead: 1400 - 1000 = 400, and the 500 earned meanwhile is neither lost nor
// ignored.
TEST_F(SelectionWorld, CoinsEarnedWhileTheScreenIsOpenAreKeptWhenBuying) {
    Open(900);
    selection->Move(true);           // 1000 coins
    KrPrefs::SaveInt(1400, kCoins);  // a reward advert paid 500 meanwhile
    selection->Buy();
    EXPECT_EQ(KrPrefs::LoadInt(kCoins), 400);
    EXPECT_TRUE(selection->characters[1]->isUnlocked);
}

TEST_F(MenuWorld, ANewPlayerStartsWithAThousandCoins) {
    AddCoinsDisplay();
    EXPECT_EQ(KrPrefs::LoadInt(kCoins), 1000);
    EXPECT_EQ(coinsText->text, "1000");
    // A stored 0 has to be told apart from no entry at all; treating both as a new player would
    // hand out another 1000 each time the coins ran out.
    KrPrefs::SaveInt(0, kCoins);  // a spent total is not topped up again
    coinsText->Object().GetComponent<CoinsDisplay>()->UpdateUI();
    EXPECT_EQ(coinsText->text, "0");
}

TEST_F(MenuWorld, ReviveCounterCountsDownWithItsFill) {
    auto& fill = Ui<ui::Image>("Fill");
    auto& count = Ui<ui::Text>("Count");
    SceneObject& next = world.CreateObject("NextTime");
    next.SetActive(false);
    auto& counter = world.CreateObject("Revive").AddComponent<ReviveCounter>();
    counter.fill = fill;
    counter.countText = count;
    counter.multiplier = 10;
    counter.nextTimeScreen = next;
    // The number is fill times multiplier, rounded to the nearest whole with halves going to the
    // even one: 2.5 shows 2, 0.6 shows 1 and 0.5 shows 0. Plain truncation would fail the 0.06
    // row, and rounding halves up the 0.25 row. The next screen comes on in the row that reaches
    // 0.
    const struct {
        float fill;
        const char* shown;
        bool next;
    } cases[] = {
        {1, "10", false}, {0.5f, "5", false}, {0.25f, "2", false}, {0.06f, "1", false}, {0.05f, "0", true}};
    for (const auto& c : cases) {
        fill.SetFillAmount(c.fill);
        Frames(1);
        EXPECT_EQ(count.text, c.shown) << c.fill;
        EXPECT_EQ(next.ActiveSelf(), c.next) << c.fill;
    }
}

struct AdsWorld : MenuWorld {
    // Initialised from the base's world, which is already constructed when this member is.
    ads::TestAdNetworks& networks = ads::TestAdNetworks::Of(world);
    AdsManager* adverts = nullptr;

    AdsWorld() {
        // The settings are changed before the manager is activated and before a frame runs, so the
        // loads that follow have no delay to wait out.
        for (ads::TestNetworkSettings* s :
             {&networks.Primary().Settings(), &networks.Secondary().Settings()}) {
            s->loadDelaySeconds = 0;
            s->retrySeconds = -1;
        }
        SceneObject& o = world.CreateObject("AdsManager");
        o.SetActive(false);
        adverts = &o.AddComponent<AdsManager>();
        adverts->primaryRewardedId = "rewarded";
        adverts->primaryInterstitialId = "interstitial";
        adverts->secondaryGameId = "game";
        o.SetActive(true);
        // Gives the adverts a few frames to load; the watched-advert test relies on one being
        // available from the start.
        Frames(5);
    }
    // Makes a reward button whose event counts into `raised`. The listener is attached before the
    // object is activated. It keeps the raw pointer, so the caller's counter has to outlive the
    // last reward raised.
    RewaredAdsEvents& RewardButton(const std::string& name, int* raised) {
        auto& button = Ui<ui::Button>(name, false);
        auto& events = button.Object().AddComponent<RewaredAdsEvents>();
        events.onRewardedAdsDisplayed.AddListener([raised] { ++*raised; });
        button.Object().SetActive(true);
        return events;
    }
};

TEST_F(AdsWorld, EveryActiveRewardButtonHearsAnEarnedReward) {
    int first = 0;
    int second = 0;
    RewaredAdsEvents& a = RewardButton("RewardA", &first);
    RewardButton("RewardB", &second);
    EXPECT_EQ(a.Object().GetComponent<ui::Button>()->interactable, adverts->RewardedAdsAvailable());
    adverts->OnUserEarnedReward.Invoke();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // An inactive button has to stop hearing rewards: the second one moves only the other count,
    // from 1 to 2.
    a.Object().SetActive(false);
    adverts->OnUserEarnedReward.Invoke();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

TEST_F(AdsWorld, AddCoinsAddsToTheStoreAndRefreshesTheDisplay) {
    // Stored before the display is added, so the display starts from 1200 and not from a new
    // player's 1000. The 500 then makes 1700.
    KrPrefs::SaveInt(1200, kCoins);
    AddCoinsDisplay();
    int raised = 0;
    RewaredAdsEvents& events = RewardButton("Reward", &raised);
    events.AddCoins(500);
    EXPECT_EQ(KrPrefs::LoadInt(kCoins), 1700);
    EXPECT_EQ(coinsText->text, "1700");
}

TEST_F(AdsWorld, AWatchedRewardedAdvertPaysThroughTheButtonsList) {
    KrPrefs::SaveInt(100, kCoins);
    int raised = 0;
    RewaredAdsEvents& events = RewardButton("Reward", &raised);
    RewaredAdsEvents* target = &events;
    // A second listener beside the counting one, in the way a scene would wire its payment: 100 +
    // 250 = 350 if the reward is raised once, 600 if it were raised twice.
    events.onRewardedAdsDisplayed.AddListener([target] { target->AddCoins(250); });
    ASSERT_TRUE(adverts->RewardedAdsAvailable());
    events.ShowRewaredAd();
    // The test network shows its advert; close it and the reward is earned.
    for (int i = 0; i < 400 && raised == 0; ++i) {
        Frames(1);
        auto& ui = ui::UiSystem::Of(world);
        if (ui::RectTransform* close = ui.FindElement("AdClose")) {
            // The close button is pressed and released at its centre, through the same pointer
            // path a player's tap takes.
            const Vector2 centre = close->ScreenRect().Center();
            ui.PointerDown(100, centre);
            ui.PointerUp(100, centre);
        }
    }
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(KrPrefs::LoadInt(kCoins), 350);
}

struct FinishWorld : MenuWorld {
    CampaignLevelManager* campaign = nullptr;
    CharacterManager* manager = nullptr;
    std::vector<SceneObject*> starImages;

    FinishWorld() {
        SceneObject& levels = world.CreateObject("LevelManager");
        levels.SetActive(false);
        campaign = &levels.AddComponent<CampaignLevelManager>();
        // Assigned while the level manager is inactive, so the campaign has its levels when it
        // wakes; the finish screen records its high score in the current one.
        campaign->levelsData = world.Assets().Load<KRTOOLS::LevelManagement::LevelsData>("campaign.asset");
        levels.SetActive(true);
        manager = &world.CreateObject("CharacterManager").AddComponent<CharacterManager>();
    }
    // The screen as the gameplay scene authors it: each star pops in (a scale animation that
    // starts after its own delay) and a counter counts the reward up from 0.
    Game::LevelFinishUI& Screen() {
        SceneObject& screen = world.CreateObject("FinishScreen", canvas);
        screen.SetActive(false);
        auto& finish = screen.AddComponent<Game::LevelFinishUI>();
        for (int i = 0; i < 3; ++i) {
            SceneObject& star = world.CreateObject("Star" + std::to_string(i), &screen);
            // Stars start hidden, and the finish screen activates as many as were earned. An
            // unearned star keeps its animation but stays inactive.
            star.SetActive(false);
            star.AddComponent<ui::RectTransform>();
            // The start scale and the offset below add up to full size: 0.01 + 0.99 = 1.
            star.SetLocalScale({0.01f, 0.01f, 1});
            auto& pop = star.AddComponent<KRTOOLS::UI::KrUITransformAnimation>();
            // The delays are 0.3, 0.6 and 0.9 s, all before the reward counter starts at 1.0 s.
            pop.timeToStart = 0.3f * static_cast<float>(i + 1);
            pop.scaleSpeed = 4;
            pop.targetScaleOffset = {0.99f, 0.99f, 0};
            starImages.push_back(&star);
            finish.stars.emplace_back(star);
        }
        SceneObject& reward = world.CreateObject("Reward", &screen);
        reward.AddComponent<ui::RectTransform>();
        rewardText = &reward.AddComponent<ui::Text>();
        auto& counter = reward.AddComponent<KRTOOLS::UI::KrUITextCountingAnimation>();
        counter.timeToStart = 1.0f;
        counter.countSpeed = 1;
        counter.useWholeNumbers = true;
        finish.rewardCounter = Ref<KRTOOLS::UI::KrUITextCountingAnimation>(&counter);
        return finish;
    }
    // Counts the stars' own active flags, so the result does not depend on whether the screen
    // around them is active.
    int Lit() {
        int n = 0;
        for (SceneObject* s : starImages)
            n += s->ActiveSelf() ? 1 : 0;
        return n;
    }
    float Size(int star) const { return starImages[static_cast<size_t>(star)]->LocalScale().x; }
    ui::Text* rewardText = nullptr;
};

TEST_F(FinishWorld, TheWonScreenStopsTheClockPaysOnceAndPopsTheStarsInOneByOne) {
    KrPrefs::SaveInt(1000, kCoins);
    manager->isPlaying = true;
    // 80 seconds earn two stars here, while the 45 seconds of the next test earn three.
    manager->timeSpentPlaying = 80;
    Game::LevelFinishUI& finish = Screen();
    finish.Object().SetActive(true);
    // No frame has run yet: the clock, stars, high score and payment all have to be settled by the
    // activation itself. The reward is 704, so 1000 becomes 1704.
    EXPECT_FALSE(manager->isPlaying);
    EXPECT_EQ(manager->stars, 2);
    EXPECT_EQ(campaign->CurrentLevelData()->HighScore(), 2);
    EXPECT_EQ(KrPrefs::LoadInt(kCoins), 1704);
    EXPECT_EQ(Lit(), 2) << "two stars, the third stays hidden";
    world.Time().timeScale = 0;  // the animations run in real time
    Frames(24);                  // 0.4 s: the first star is popping, the second still waits
    EXPECT_GT(Size(0), 0.3f);
    EXPECT_FLOAT_EQ(Size(1), 0.01f);
    Frames(30);  // 0.9 s
    EXPECT_FLOAT_EQ(Size(0), 1);
    EXPECT_GT(Size(1), 0.3f);
    EXPECT_EQ(rewardText->GetText(), "") << "the counter waits for the stars";
    // 66 frames in all, so the counter has been running for 0.1 s and has to show something
    // between 0 and the full 704.
    Frames(12);  // 1.1 s
    const int partway = std::stoi(rewardText->GetText());
    EXPECT_GT(partway, 0);
    EXPECT_LT(partway, 704) << "counting up";
    // 126 frames or 2.1 s in all, enough for the count to end exactly on 704. The store must still
    // hold 1704, as the counter only displays the reward and does not pay it.
    Frames(60);
    EXPECT_EQ(rewardText->GetText(), "704");
    EXPECT_FLOAT_EQ(Size(1), 1);
    EXPECT_FALSE(starImages[2]->ActiveSelf());
    EXPECT_EQ(KrPrefs::LoadInt(kCoins), 1704) << "paid once";
}

// With no coins stored and no coin display to put the starting 1000 there, the total begins at 0
// and 1057 is the reward alone.
TEST_F(FinishWorld, AFirstWinAddsToNothingStored) {
    manager->timeSpentPlaying = 45;
    Game::LevelFinishUI& finish = Screen();
    // The counter is optional: without one the screen still has to pay and light its stars.
    finish.rewardCounter = {};
    finish.Object().SetActive(true);
    EXPECT_EQ(KrPrefs::LoadInt(kCoins), 1057);
    EXPECT_EQ(Lit(), 3);
}

}  // namespace
