// The advertising manager against the local test networks, scripted to fill, fail and close.

#include <gtest/gtest.h>

#include <functional>

#include "ads_test_helpers.h"
#include "game/ads/ads_manager.h"

using namespace ironpaw;
using namespace ironpaw::ads;
using namespace adstest;

namespace {

// A fresh world with both test networks for each test. The references are taken from the world, so
// the world has to be declared before them.
struct ManagerWorld {
    QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Menu");
    TestAdNetworks& networks = TestAdNetworks::Of(world);
    TestPrimaryNetwork& primary = networks.Primary();
    TestSecondaryNetwork& secondary = networks.Secondary();
    int rewards = 0;

    ManagerWorld() {
        // With no load delay, a requested advert is loaded after the next frame. A negative retry
        // time means that a failed secondary load is not tried again, which keeps a scripted
        // failure in force for the whole test.
        for (TestNetworkSettings* s : {&primary.Settings(), &secondary.Settings()}) {
            s->loadDelaySeconds = 0;
            s->advertSeconds = 1;
            s->retrySeconds = -1;
        }
    }
    /// Script before making the manager: it starts both networks in its creation step.
    AdsManager& Make(bool adsEnabled = true, const std::string& name = "AdsManager") {
        auto& o = world.CreateObject(name);
        // The object stays inactive while the ids are filled in. Activating it at the end runs the
        // creation step, which already reads them: the secondary network has its game id as soon
        // as Make returns.
        o.SetActive(false);
        auto& m = o.AddComponent<AdsManager>();
        m.adsEnabled = adsEnabled;
        m.primaryBannerId = "banner";
        m.primaryBigBannerId = "big-banner";
        m.primaryInterstitialId = "interstitial";
        m.primaryRewardedId = "rewarded";
        m.secondaryGameId = "game-7";
        m.testMode = false;
        // The listener holds this fixture's address, so a ManagerWorld must stay where it was
        // built and not be copied or moved.
        m.OnUserEarnedReward.AddListener([this] { ++rewards; });
        o.SetActive(true);
        return m;
    }
    /// The secondary placement never becomes ready.
    void NoSecondary(const std::string& placementId) {
        // One failure is enough only while retrySeconds is negative. A test that sets a retry time
        // gets a failed first load and a filled second one.
        secondary.ScriptLoads(placementId, {LoadOutcome::Fail("no ads")});
    }
    // Looks at Info entries only, and at everything since the last Clear, so a text logged earlier
    // in the test also counts.
    bool Logged(const std::string& text) const { return log.sink.Has(LogLevel::Info, text); }
};

}  // namespace

TEST(AdsManager, StartUpInitialisesBothNetworksAndRequestsOneOfEachFullScreenAdvert) {
    ManagerWorld w;
    AdsManager& m = w.Make();
    EXPECT_TRUE(w.secondary.IsInitialized());
    EXPECT_EQ(w.secondary.GameId(), "game-7");
    EXPECT_FALSE(w.secondary.TestMode());
    EXPECT_EQ(w.secondary.ListenerCount(), 1u);
    // No frame has run yet: the full-screen adverts are requested inside the creation step, while
    // their loading is checked only after the frames below.
    EXPECT_EQ(w.primary.CreatedCount(AdFormat::Interstitial), 1);
    EXPECT_EQ(w.primary.CreatedCount(AdFormat::Rewarded), 1);
    EXPECT_EQ(w.primary.CreatedCount(AdFormat::Banner), 0) << "banners only on request";
    EXPECT_EQ(m.CurrentInterstitial()->AdUnitId(), "interstitial");
    EXPECT_EQ(m.CurrentRewardedAd()->AdUnitId(), "rewarded");
    // The manager has moved out of the Menu scene into the one that survives scene loads.
    EXPECT_EQ(m.Object().GetScene(), &w.world.KeptAcrossLoads());
    Frames(w.world, 2);
    EXPECT_TRUE(w.primary.IsInitialized());
    EXPECT_TRUE(m.CurrentInterstitial()->IsLoaded());
    EXPECT_TRUE(m.RewardedAdsAvailable());
    EXPECT_TRUE(w.Logged("HandleAdLoaded event received"));
    EXPECT_TRUE(w.Logged("HandleRewardedAdLoaded event received"));

    m.Object().SetActive(false);
    EXPECT_EQ(w.secondary.ListenerCount(), 0u) << "leaves the secondary network when deactivated";
}

TEST(AdsManager, DuplicateStillStartsThenGoesAndStopsListening) {
    ManagerWorld w;
    AdsManager& first = w.Make();
    w.Make(true, "Copy");
    EXPECT_TRUE(w.log.sink.Has(LogLevel::Warning, "Duplicate Instance of T has been Destroyed!"));
    EXPECT_EQ(w.primary.CreatedCount(AdFormat::Interstitial), 2) << "the remaining steps run on the copy too";
    // Destruction of the copy waits for the frame. Until then it runs its start-up like the first
    // manager, which is why two interstitials were created; afterwards only the first one's
    // listener is left.
    Frames(w.world, 1);
    EXPECT_EQ(w.world.FindObject("Copy"), nullptr);
    EXPECT_EQ(AdsManager::Instance(), &first);
    EXPECT_EQ(w.secondary.ListenerCount(), 1u);
}

TEST(AdsManager, AdsDisabledStartsNothingAndGatesBannersAndInterstitials) {
    ManagerWorld w;
    AdsManager& m = w.Make(false);
    EXPECT_FALSE(w.secondary.IsInitialized());
    EXPECT_EQ(w.secondary.ListenerCount(), 0u);
    EXPECT_FALSE(w.primary.IsInitialized());
    // Requests and shows are both tried, since each has to respect the switch by itself.
    m.RequestInterstitial();
    m.RequestBanner(AdSize::Banner(), AdPosition::Bottom);
    m.ShowInterstialAds();
    m.ShowInterstitialPrimary();
    Frames(w.world, 2);
    for (AdFormat f : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded})
        EXPECT_EQ(w.primary.CreatedCount(f), 0);
    EXPECT_EQ(w.networks.OverlayCount(), 0u);

    // Rewarded adverts are not gated: without a primary one, the secondary network alone decides.
    EXPECT_FALSE(m.RewardedAdsAvailable());
    m.ShowRewardAds();
    m.ShowPrimaryRewardAds();
    EXPECT_EQ(w.networks.OverlayCount(), 0u);
    // The manager has not started the secondary network, so the test does it in another owner's
    // name. One frame later its rewarded placement is filled, and that alone makes rewarded
    // adverts available.
    w.secondary.Initialize("other-owner", true);
    Frames(w.world, 1);
    EXPECT_TRUE(m.RewardedAdsAvailable());
    m.ShowRewardAds();
    EXPECT_EQ(w.secondary.ShowCount("rewardedVideo"), 1);

    m.RequestRewardedVideo();
    EXPECT_EQ(w.primary.CreatedCount(AdFormat::Rewarded), 1) << "requests a rewarded advert anyway";
}

TEST(AdsManager, InterstitialTriesTheSecondaryDefaultPlacementFirst) {
    ManagerWorld w;
    AdsManager& m = w.Make();
    Frames(w.world, 1);
    // Both networks have an advert ready here, so the outcome of the call shows the order of
    // preference and not mere availability.
    ASSERT_TRUE(w.secondary.IsReady());
    ASSERT_TRUE(m.CurrentInterstitial()->IsLoaded());
    m.ShowInterstialAds();
    EXPECT_EQ(w.secondary.ShowCount("video"), 1);
    EXPECT_EQ(w.primary.ShowCount(AdFormat::Interstitial), 0);
    EXPECT_TRUE(m.CurrentInterstitial()->IsLoaded()) << "left for a later call";

    // While the secondary placement is busy, the primary interstitial serves.
    m.ShowInterstialAds();
    EXPECT_EQ(w.primary.ShowCount(AdFormat::Interstitial), 1);
    // No frame runs between the two calls, so the secondary advert is still open when the primary
    // one joins it.
    EXPECT_EQ(w.networks.OverlayCount(), 2u);
}

TEST(AdsManager, ClosingThePrimaryInterstitialRequestsANewOneAtOnce) {
    ManagerWorld w;
    // With the secondary placement out of the way, the show call falls through to the primary
    // interstitial.
    w.NoSecondary("video");
    AdsManager& m = w.Make();
    Frames(w.world, 1);
    auto first = m.CurrentInterstitial();
    m.ShowInterstialAds();
    Frames(w.world, 1);
    EXPECT_TRUE(w.Logged("HandleAdOpened event received"));
    // An interstitial can be closed right after it opens, while a rewarded advert offers its close
    // button only once its running time is over.
    ASSERT_TRUE(Tap(w.world, "AdClose"));
    // The tap alone changes nothing yet: the closed event arrives with the next frame, and its
    // handler makes the second advert. That one needs a further frame to load.
    EXPECT_EQ(w.primary.CreatedCount(AdFormat::Interstitial), 1);
    Frames(w.world, 1);
    EXPECT_EQ(w.primary.CreatedCount(AdFormat::Interstitial), 2) << "in the closed handler";
    EXPECT_NE(m.CurrentInterstitial(), first);
    EXPECT_TRUE(w.Logged("HandleAdClosed event received"));
    Frames(w.world, 1);
    EXPECT_TRUE(m.CurrentInterstitial()->IsLoaded());
}

TEST(AdsManager, AfterAFailedInterstitialLoadOnlyTheSecondaryNetworkServes) {
    ManagerWorld w;
    // Only the first load is scripted to fail. A second request would fill, so a retry by the
    // manager would show up in the counts at the end.
    w.primary.ScriptLoads(AdFormat::Interstitial, {LoadOutcome::Fail("No fill")});
    // The default placement fails its first load and fills when it tries again after 3 s.
    w.secondary.Settings().retrySeconds = 3;
    w.NoSecondary("video");
    AdsManager& m = w.Make();
    // One second is short of the 3 s retry time, so the secondary placement is still empty when
    // the show call comes. The further 3 s below bring the total to 4 s, past the retry.
    Seconds(w.world, 1);
    EXPECT_TRUE(w.Logged("HandleFailedToReceiveAd event received with message: No fill"));
    m.ShowInterstialAds();
    EXPECT_EQ(w.networks.OverlayCount(), 0u) << "nothing to show from either network";

    Seconds(w.world, 3);
    ASSERT_TRUE(w.secondary.IsReady());
    m.ShowInterstialAds();
    EXPECT_EQ(w.secondary.ShowCount("video"), 1);
    // A failed interstitial is left alone, unlike a failed rewarded advert, which the manager
    // requests again from its handler.
    EXPECT_EQ(w.primary.CreatedCount(AdFormat::Interstitial), 1) << "the failed load was never retried";
    EXPECT_EQ(w.primary.ShowCount(AdFormat::Interstitial), 0);
}

TEST(AdsManager, SecondaryFinishResults) {
    struct Case {
        const char* placement;
        ShowResult result;
        int rewards;
        bool warning;
    };
    // A reward takes both a Finished result and a placement name containing "reward": "video"
    // watched to the end earns nothing, and a skipped "rewardedVideo" earns nothing either. Only
    // Failed logs the warning.
    const Case cases[] = {
        {"rewardedVideo", ShowResult::Finished, 1, false},
        {"rewardedVideo", ShowResult::Skipped, 0, false},
        {"video", ShowResult::Finished, 0, false},
        {"Big_REWARD_Clip", ShowResult::Finished, 1, false},  // any letter case
        {"rewardedVideo", ShowResult::Failed, 0, true},
    };
    for (const Case& c : cases) {
        // Each case gets its own world, so the reward count starts at 0 and no warning is carried
        // over from the case before.
        ManagerWorld w;
        AdsManager& m = w.Make();
        // The handler is called directly, with no advert on screen, which allows placement names
        // that the networks never load.
        m.OnSecondaryAdsDidFinish(c.placement, c.result);
        EXPECT_EQ(w.rewards, c.rewards) << c.placement << " " << static_cast<int>(c.result);
        EXPECT_EQ(w.log.sink.Has(LogLevel::Warning, "The ad did not finish due to an error."), c.warning)
            << c.placement << " " << static_cast<int>(c.result);
    }
    // Without listeners a reward goes nowhere, quietly.
    ManagerWorld w;
    AdsManager& m = w.Make();
    m.OnUserEarnedReward.RemoveAllListeners();
    m.OnSecondaryAdsDidFinish("rewardedVideo", ShowResult::Finished);
    EXPECT_EQ(w.log.sink.Count(LogLevel::Warning), 0);
}

TEST(AdsManager, SecondaryRewardedPlacementWatchedToTheEndRewardsOnce) {
    ManagerWorld w;
    AdsManager& m = w.Make();
    Frames(w.world, 1);
    m.ShowRewardAds();
    EXPECT_EQ(w.secondary.ShowCount("rewardedVideo"), 1);
    EXPECT_EQ(w.primary.ShowCount(AdFormat::Rewarded), 0) << "secondary first";
    // Matches the advert's running time of 1 s, after which the close button can be tapped. The
    // frame after the tap delivers the result to the manager.
    Seconds(w.world, 1);
    ASSERT_TRUE(Tap(w.world, "AdClose"));
    Frames(w.world, 1);
    EXPECT_EQ(w.rewards, 1);
}

TEST(AdsManager, PrimaryRewardedAdvertRewardsAndIsRequestedAgainAfterEveryEnd) {
    ManagerWorld w;
    w.NoSecondary("rewardedVideo");
    // The first load fails and later ones fill. The created count then tells the story: 1 at
    // start-up, 2 after the failed load, 3 after the close, 4 after the failed show.
    w.primary.ScriptLoads(AdFormat::Rewarded, {LoadOutcome::Fail("Timeout")});
    AdsManager& m = w.Make();
    EXPECT_FALSE(m.RewardedAdsAvailable());
    Frames(w.world, 1);
    EXPECT_TRUE(w.Logged("HandleRewardedAdFailedToLoad event received with message: Timeout"));
    EXPECT_EQ(w.primary.CreatedCount(AdFormat::Rewarded), 2) << "a failed load is requested again at once";
    // The replacement was requested during the previous frame, so it needs this one to load.
    Frames(w.world, 1);
    ASSERT_TRUE(m.RewardedAdsAvailable());

    m.ShowRewardAds();
    Frames(w.world, 1);
    EXPECT_TRUE(w.Logged("HandleRewardedAdOpening event received"));
    EXPECT_FALSE(Visible(w.world, "AdClose"));
    Seconds(w.world, 1);
    ASSERT_TRUE(Tap(w.world, "AdClose"));
    // The reward is counted before the frame that delivers the closed event. The check after that
    // frame makes sure closing does not reward a second time.
    EXPECT_EQ(w.rewards, 1) << "earned before the close";
    Frames(w.world, 1);
    EXPECT_TRUE(w.Logged("HandleRewardedAdClosed event received"));
    EXPECT_EQ(w.primary.CreatedCount(AdFormat::Rewarded), 3);
    EXPECT_EQ(w.rewards, 1);

    // Lets the third advert load, so that the next show fails because of the script and not for
    // want of an advert.
    Frames(w.world, 1);
    w.primary.ScriptShowFailure("Internal error");
    // Goes straight to the primary network, without asking the secondary one first. A failed show
    // earns nothing but still uses up the advert, so the handler requests another.
    m.ShowPrimaryRewardAds();
    Frames(w.world, 1);
    EXPECT_TRUE(w.Logged("HandleRewardedAdFailedToShow event received with message: Internal error"));
    EXPECT_EQ(w.primary.CreatedCount(AdFormat::Rewarded), 4);
    EXPECT_EQ(w.rewards, 1);
}

TEST(AdsManager, ShowSecondaryRewardedVideoWhenNotReady) {
    ManagerWorld w;
    w.NoSecondary("rewardedVideo");
    AdsManager& m = w.Make();
    // After this frame the primary rewarded advert is loaded and could be shown. That no overlay
    // appears therefore proves this call has no fallback, unlike ShowRewardAds.
    Frames(w.world, 1);
    m.ShowSecondaryRewardedVideo();
    EXPECT_TRUE(w.Logged("Rewarded video is not ready at the moment! Please try again later!"));
    EXPECT_EQ(w.networks.OverlayCount(), 0u) << "and the primary rewarded advert is not used";
}

TEST(AdsManager, BannersOneAtATimeWithTheAdUnitOfTheirSize) {
    ManagerWorld w;
    AdsManager& m = w.Make();
    m.DestoryBanner();  // never requested: nothing to do
    EXPECT_EQ(m.CurrentBanner(), nullptr);

    m.RequestBanner(AdSize::Banner(), AdPosition::Top);
    // The shared pointer keeps the first banner alive after the manager replaces it, so its
    // destroyed state can still be read.
    auto first = m.CurrentBanner();
    EXPECT_EQ(first->AdUnitId(), "banner");
    m.RequestBanner(AdSize::MediumRectangle(), AdPosition::Center);
    EXPECT_TRUE(first->IsDestroyed()) << "destroyed before the second is made";
    // The requested size picks the ad unit: the standard banner uses primaryBannerId, the medium
    // rectangle primaryBigBannerId.
    EXPECT_EQ(m.CurrentBanner()->AdUnitId(), "big-banner");
    Frames(w.world, 1);
    EXPECT_EQ(w.primary.VisibleBannerCount(), 1);

    m.DestoryBanner();
    EXPECT_EQ(w.primary.VisibleBannerCount(), 0);
    ASSERT_NE(m.CurrentBanner(), nullptr) << "the field keeps the destroyed banner";
    EXPECT_TRUE(m.CurrentBanner()->IsDestroyed());
    // Since the field still points to the destroyed banner, a repeated call meets a non-null but
    // dead banner and has to tolerate it.
    m.DestoryBanner();
}

TEST(AdsManager, PrimaryHandlersLogTheirTexts) {
    ManagerWorld w;
    AdsManager& m = w.Make();
    m.RequestBanner(AdSize::Banner(), AdPosition::Bottom);
    // The adverts are held here because some handlers replace the manager's current one: closing
    // the interstitial requests another. The cases keep raising events on the held adverts, whose
    // handlers stay connected after the replacement.
    auto banner = m.CurrentBanner();
    auto interstitial = m.CurrentInterstitial();
    auto rewarded = m.CurrentRewardedAd();
    struct Case {
        std::function<void()> raise;
        const char* text;
    };
    const Case cases[] = {
        {[&] { banner->onAdLoaded.Invoke(); }, "HandleAdLoaded event received"},
        {[&] { banner->onAdFailedToLoad.Invoke("b-msg"); },
         "HandleFailedToReceiveAd event received with message: b-msg"},
        {[&] { banner->onAdOpening.Invoke(); }, "HandleAdOpened event received"},
        {[&] { banner->onAdClosed.Invoke(); }, "HandleAdClosed event received"},
        {[&] { banner->onAdLeavingApplication.Invoke(); }, "HandleAdLeavingApplication event received"},
        {[&] { interstitial->onAdLoaded.Invoke(); }, "HandleAdLoaded event received"},
        {[&] { interstitial->onAdFailedToLoad.Invoke("i-msg"); },
         "HandleFailedToReceiveAd event received with message: i-msg"},
        {[&] { interstitial->onAdOpening.Invoke(); }, "HandleAdOpened event received"},
        {[&] { interstitial->onAdClosed.Invoke(); }, "HandleAdClosed event received"},
        {[&] { interstitial->onAdLeavingApplication.Invoke(); }, "HandleAdLeavingApplication event received"},
        {[&] { rewarded->onAdLoaded.Invoke(); }, "HandleRewardedAdLoaded event received"},
        {[&] { rewarded->onAdFailedToLoad.Invoke("r-msg"); },
         "HandleRewardedAdFailedToLoad event received with message: r-msg"},
        {[&] { rewarded->onAdOpening.Invoke(); }, "HandleRewardedAdOpening event received"},
        {[&] { rewarded->onAdFailedToShow.Invoke("s-msg"); },
         "HandleRewardedAdFailedToShow event received with message: s-msg"},
        {[&] { rewarded->onAdClosed.Invoke(); }, "HandleRewardedAdClosed event received"},
    };
    for (const Case& c : cases) {
        w.log.sink.Clear();
        c.raise();
        // Exactly one entry is expected even where the handler requests a new advert. No frame
        // runs in this loop, so the loading of that advert cannot add its own text.
        ASSERT_EQ(w.log.sink.Entries().size(), 1u) << c.text;
        EXPECT_EQ(w.log.sink.Entries()[0].level, LogLevel::Info) << c.text;
        EXPECT_EQ(w.log.sink.Entries()[0].message, c.text);
    }
    // The earned reward logs nothing and only relays; its type and amount are not used.
    w.log.sink.Clear();
    rewarded->onUserEarnedReward.Invoke(Reward{"anything", 99});
    // An amount of 99 still gives one call of the listener. The total of 1 also shows that none of
    // the events raised above gave a reward.
    EXPECT_EQ(w.rewards, 1);
    EXPECT_TRUE(w.log.sink.Entries().empty());
}

TEST(AdsManager, HandlersOfADestroyedManagerAreNotCalled) {
    ManagerWorld w;
    AdsManager& m = w.Make();
    auto interstitial = m.CurrentInterstitial();  // kept alive past the manager
    w.world.DestroyImmediate(m.Object());
    // Cleared after the destruction, so that only what the event causes is looked at. On a living
    // manager this event would log its text and request a new interstitial.
    w.log.sink.Clear();
    interstitial->onAdClosed.Invoke();
    EXPECT_TRUE(w.log.sink.Entries().empty());
    EXPECT_EQ(w.secondary.ListenerCount(), 0u);
}

TEST(AdsManager, AuthoredMenuBindsFieldsSettingsAndButtons) {
    // ManagerWorld is not used here, because its constructor would replace the network settings
    // that the scene file is meant to supply.
    QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Menu");
    world.Assets().SetRoot(IRONPAW_SOURCE_DIR "/tests/game/ads/fixtures");
    StagedObjects staged;
    std::vector<LoadError> errors;
    // Loading only fills the staged roots. The manager becomes the instance once the world has
    // taken ownership of them in the loop below. The message guards against a failure that reports
    // no error entry.
    ASSERT_TRUE(world.Assets().LoadSceneObjects("menu.scene", staged, errors))
        << (errors.empty() ? "" : errors[0].ToString());
    for (auto& root : staged.roots)
        world.AdoptRoot(std::move(root), scene);

    AdsManager* m = AdsManager::Instance();
    ASSERT_NE(m, nullptr);
    auto& networks = TestAdNetworks::Of(world);
    EXPECT_EQ(networks.Secondary().GameId(), "1234567");
    EXPECT_EQ(m->CurrentInterstitial()->AdUnitId(), "menu-interstitial");
    Frames(world, 1);
    EXPECT_TRUE(m->CurrentInterstitial()->IsLoaded()) << "the authored network settings apply (no delay)";
    EXPECT_FALSE(networks.Secondary().IsReady()) << "authored fill rate 0";

    // The tap reaches the manager through the button's authored binding, so the ad unit and the
    // Top position below come from the scene file and not from a call in this test.
    ASSERT_TRUE(Tap(world, "ShowBannerButton"));
    ASSERT_NE(m->CurrentBanner(), nullptr);
    EXPECT_EQ(m->CurrentBanner()->AdUnitId(), "menu-banner");
    EXPECT_EQ(m->CurrentBanner()->Position(), AdPosition::Top);
    Frames(world, 1);
    EXPECT_EQ(networks.Primary().VisibleBannerCount(), 1);

    // Headless: the authored auto-close ends the interstitial without a tap.
    m->ShowInterstialAds();
    // The banner and the interstitial each count as an overlay. When the interstitial closes
    // itself, the banner remains as the one.
    EXPECT_EQ(networks.OverlayCount(), 2u);
    Frames(world, 2);
    EXPECT_EQ(networks.OverlayCount(), 1u);
    EXPECT_TRUE(log.sink.Has(LogLevel::Info, "HandleAdClosed event received"));
}

namespace {
/// An installed network that cannot make ad objects.
struct BrokenPrimary : PrimaryNetwork {
    // The callback is dropped, so this network never reports that it has finished initialising.
    void Initialize(std::function<void(const InitializationStatus&)>) override {}
    std::shared_ptr<BannerView> CreateBanner(const std::string&, AdSize, AdPosition) override {
        return nullptr;
    }
    std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string&) override { return nullptr; }
    std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string&) override { return nullptr; }
};
// Puts a network in place for the length of a scope. The setting lives outside the test's world,
// so the destructor clears it even when an assertion leaves the test early.
struct InstalledPrimary {
    explicit InstalledPrimary(std::shared_ptr<PrimaryNetwork> n) { ads::SetPrimary(std::move(n)); }
    ~InstalledPrimary() { ads::SetPrimary(nullptr); }
};
}  // namespace

TEST(AdsManager, ABrokenNetworkIsReportedAndTheGameGoesOn) {
    ManagerWorld w;
    // Has to come before Make, because the manager asks the primary network for adverts in its
    // creation step.
    InstalledPrimary installed(std::make_shared<BrokenPrimary>());
    AdsManager& m = w.Make();
    m.RequestBanner(AdSize::Banner(), AdPosition::Bottom);
    // The primary network returned null for every advert, so these show calls and the destroy call
    // below have to cope with empty fields.
    m.ShowInterstialAds();
    m.ShowRewardAds();
    m.DestoryBanner();
    Frames(w.world, 2);
    EXPECT_TRUE(w.log.sink.Has(LogLevel::Error,
                               "The primary ad network made no interstitial for ad unit 'interstitial'"));
    EXPECT_TRUE(
        w.log.sink.Has(LogLevel::Error, "The primary ad network made no banner for ad unit 'banner'"));
    // One error for each kind of advert: interstitial and rewarded at start-up, the banner on
    // request. The show and destroy calls add none.
    EXPECT_EQ(w.log.sink.Count(LogLevel::Error), 3);
    EXPECT_TRUE(w.secondary.IsInitialized()) << "the secondary network still serves";
}
