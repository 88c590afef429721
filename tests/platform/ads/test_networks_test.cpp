// The local test networks: fills and failures, the overlays, and when events arrive.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "ads_test_helpers.h"

using namespace ironpaw;
using namespace ironpaw::ads;
using namespace adstest;

namespace {

using Events = std::vector<std::string>;

// Subscribes one line of text per event, so a test can compare a whole sequence in a single
// expectation. The handlers hold `out` by reference: the vector has to outlive the deliveries, and
// a test may clear it midway without subscribing again.
template <class AdT>
void Record(AdT& ad, Events& out) {
    ad.onAdLoaded.AddListener([&out] { out.push_back("loaded"); });
    ad.onAdFailedToLoad.AddListener([&out](const std::string& m) { out.push_back("failed " + m); });
    ad.onAdOpening.AddListener([&out] { out.push_back("opening"); });
    ad.onAdClosed.AddListener([&out] { out.push_back("closed"); });
    // Rewarded adverts have the show-failure and reward events, the other formats the leaving one.
    // The branch has to be `if constexpr`, because the one not taken is then not instantiated and
    // may name members that AdT lacks. The reward amount is cut to an int, so 5 reads as "reward
    // gems 5".
    if constexpr (std::is_base_of_v<RewardedAd, AdT>) {
        ad.onAdFailedToShow.AddListener([&out](const std::string& m) { out.push_back("show failed " + m); });
        ad.onUserEarnedReward.AddListener([&out](const Reward& r) {
            out.push_back("reward " + r.type + " " + std::to_string(static_cast<int>(r.amount)));
        });
    } else {
        ad.onAdLeavingApplication.AddListener([&out] { out.push_back("leaving"); });
    }
}

// Members are initialised in the order written: the references at the end are taken from `world`,
// which must therefore stay above them. `log` stands before `world` and so is destroyed after it,
// which keeps it in place while the world is built and torn down.
struct AdWorld {
    QuietLog log;
    World world;
    Scene& game = world.CreateScene("Game");
    TestAdNetworks& networks = TestAdNetworks::Of(world);
    TestPrimaryNetwork& primary = networks.Primary();
    TestSecondaryNetwork& secondary = networks.Secondary();
};

}  // namespace

// With frames of 0.1 s a delay of 0.5 s takes five ticks: nothing after four, and the event in
// frame 5. The handler notes the frame, the loaded flag and the thread instead of checking them
// itself, so a handler that is not called shows up as the untouched -1.
TEST(TestPrimaryNetwork, EventsArriveOnTheMainThreadInALaterFrameAfterTheDelay) {
    AdWorld w;
    w.primary.Settings().loadDelaySeconds = 0.5f;
    auto ad = w.primary.CreateInterstitial("unit");
    long loadedFrame = -1;
    bool loadedInHandler = false;
    std::thread::id thread;
    // `ad` is captured by reference. A copy of the shared pointer inside the advert's own handler
    // would make the advert own itself, and it would not be freed.
    ad->onAdLoaded.AddListener([&] {
        loadedFrame = w.world.Time().frameCount;
        loadedInHandler = ad->IsLoaded();
        thread = std::this_thread::get_id();
    });
    ad->LoadAd({});
    EXPECT_EQ(loadedFrame, -1) << "never inside the call";
    Frames(w.world, 4);
    EXPECT_EQ(loadedFrame, -1) << "not before the delay";
    Frames(w.world, 1);
    EXPECT_EQ(loadedFrame, 5);
    EXPECT_TRUE(loadedInHandler) << "loaded by the time its handlers run";
    EXPECT_EQ(thread, std::this_thread::get_id());

    // Without a delay an event still waits for the next frame, also when a handler caused it.
    w.primary.Settings().loadDelaySeconds = 0;
    auto first = w.primary.CreateRewardedAd("unit");
    auto second = w.primary.CreateRewardedAd("unit");
    long firstFrame = -1, secondFrame = -1;
    // The second load starts inside the first one's handler, while events are being delivered in
    // frame 6. Its own event has to wait for frame 7 even though the delay is zero; delivering it
    // in the same pass would let handlers that load again keep one frame going.
    first->onAdLoaded.AddListener([&] {
        firstFrame = w.world.Time().frameCount;
        second->LoadAd({});
    });
    second->onAdLoaded.AddListener([&] { secondFrame = w.world.Time().frameCount; });
    first->LoadAd({});
    Frames(w.world, 2);
    EXPECT_EQ(firstFrame, 6);
    EXPECT_EQ(secondFrame, 7);
}

// The cases fix the order in which a load is decided: the empty ad unit first, then the script,
// then the fill rate. A fresh world per case keeps load counts and unused script entries from
// leaking into the next one.
TEST(TestPrimaryNetwork, LoadOutcomes) {
    struct Case {
        const char* what;
        std::string adUnitId;
        std::vector<LoadOutcome> script;
        float fillRate;
        std::string expected;
    };
    const Case cases[] = {
        {"a scripted failure comes before the fill rate", "u", {LoadOutcome::Fail("boom")}, 1, "failed boom"},
        {"a scripted fill beats a zero fill rate", "u", {LoadOutcome::Fill()}, 0, "loaded"},
        {"nothing scripted, zero fill rate", "u", {}, 0, "failed No fill"},
        {"an empty ad unit fails even when scripted to fill",
         "",
         {LoadOutcome::Fill()},
         1,
         "failed Invalid ad unit id"},
    };
    for (const Case& c : cases) {
        AdWorld w;
        w.primary.Settings().fillRate = c.fillRate;
        w.primary.ScriptLoads(AdFormat::Interstitial, c.script);
        auto ad = w.primary.CreateInterstitial(c.adUnitId);
        Events events;
        Record(*ad, events);
        ad->LoadAd({});
        // The two loads must give one event and a load count of 1, so the repeated call neither
        // queues a second result nor uses up a scripted one.
        ad->LoadAd({});  // ignored while the first load is under way
        Seconds(w.world, 1);
        EXPECT_EQ(events, Events{c.expected}) << c.what;
        EXPECT_EQ(w.primary.LoadCount(AdFormat::Interstitial), 1) << c.what;
    }
}

TEST(TestPrimaryNetwork, SeededFillRateReplays) {
    // Builds a new world for the seed and turns 24 loads into a string, '1' for a fill and '0' for
    // a failure. The tick belongs inside the loop: with no delay the result comes in the next
    // frame, and `ad` must still be alive then, since a dropped advert hears nothing.
    auto run = [](int seed) {
        QuietLog log;
        World world;
        auto& net = TestAdNetworks::Of(world).Primary();
        net.Settings().fillRate = 0.5f;
        net.Settings().seed = seed;
        net.Settings().loadDelaySeconds = 0;
        std::string pattern;
        for (int i = 0; i < 24; ++i) {
            auto ad = net.CreateRewardedAd("u");
            ad->onAdLoaded.AddListener([&] { pattern += '1'; });
            ad->onAdFailedToLoad.AddListener([&](const std::string&) { pattern += '0'; });
            ad->LoadAd({});
            world.Tick(kFrame);
        }
        return pattern;
    };
    const std::string a = run(7);
    // One character per load proves that no result was lost or doubled. Finding both digits shows
    // that the rate of 0.5 really mixes outcomes. These checks depend on the number generator, so
    // replacing it may call for other seeds.
    EXPECT_EQ(a.size(), 24u);
    EXPECT_EQ(a, run(7));
    EXPECT_NE(a, run(8));
    EXPECT_NE(a.find('0'), std::string::npos);
    EXPECT_NE(a.find('1'), std::string::npos);
}

TEST(TestPrimaryNetwork, InterstitialOverlayCoversTheGameSurvivesLoadsAndClosesOnTap) {
    AdWorld w;
    w.primary.Settings().loadDelaySeconds = 0;
    // A game button filling the screen beneath the advert.
    auto& gameUi = w.world.CreateObject("GameCanvas");
    gameUi.AddComponent<ui::Canvas>();
    auto& gameButton = w.world.CreateObject("GameButton", &gameUi);
    auto& rt = gameButton.AddComponent<ui::RectTransform>();
    // Anchors from 0 to 1 with no extra size stretch the button over its whole parent. The point
    // tested by Raycast below is therefore covered by the button as well as by the advert, and the
    // drawing order decides which one is hit.
    rt.anchorMin = {0, 0};
    rt.anchorMax = {1, 1};
    rt.sizeDelta = {0, 0};
    gameButton.AddComponent<ui::Image>();
    int gameTaps = 0;
    gameButton.AddComponent<ui::Button>().onClick.AddListener([&] { ++gameTaps; });

    auto ad = w.primary.CreateInterstitial("inter-unit");
    Events events;
    Record(*ad, events);
    ad->LoadAd({});
    Frames(w.world, 1);
    ASSERT_TRUE(ad->IsLoaded());
    // Show does two things at different times: the overlay objects exist and the loaded flag is
    // gone as soon as it returns, while the "opening" event is queued for the next frame. That is
    // why the events still read "loaded" alone until another frame has run.
    ad->Show();
    EXPECT_FALSE(ad->IsLoaded()) << "an advert is shown once";
    SceneObject* overlay = w.world.FindObject("AdOverlay");
    ASSERT_NE(overlay, nullptr) << "made at once, as scene objects";
    EXPECT_EQ(overlay->GetScene(), &w.world.KeptAcrossLoads());
    EXPECT_EQ(TextOf(w.world, "AdTitle"), "Test advert");
    EXPECT_NE(TextOf(w.world, "AdInfo").find("inter-unit"), std::string::npos);
    EXPECT_TRUE(Visible(w.world, "AdClose")) << "an interstitial may be closed at once";
    EXPECT_EQ(events, (Events{"loaded"}));
    Frames(w.world, 1);
    EXPECT_EQ(events, (Events{"loaded", "opening"}));

    SceneObject* hit = ui::UiSystem::Of(w.world).Raycast({640, 360});
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit->IsChildOf(*overlay)) << "the advert is drawn over the game's UI and takes its taps";

    // Unloading the game's scene leaves the overlay in place because it lives in the scene kept
    // across loads. Were it made in the game's scene, the taps that follow would find no element
    // and the test would stop there.
    w.world.UnloadScene(w.game);
    Frames(w.world, 1);
    ASSERT_TRUE(Tap(w.world, "AdVisit"));
    // Tap runs a frame of its own, in which the click reaches the button. "closed" is queued by
    // that click and so needs the extra frame below, by which time the overlay object is gone too.
    ASSERT_TRUE(Tap(w.world, "AdClose"));
    EXPECT_EQ(events, (Events{"loaded", "opening", "leaving"})) << "closed arrives a frame after the tap";
    Frames(w.world, 1);
    EXPECT_EQ(events, (Events{"loaded", "opening", "leaving", "closed"}));
    EXPECT_EQ(w.networks.OverlayCount(), 0u);
    EXPECT_EQ(w.world.FindObject("AdOverlay"), nullptr);
    EXPECT_EQ(gameTaps, 0);
    EXPECT_EQ(w.primary.ShowCount(AdFormat::Interstitial), 1);
}

// Three seconds are 30 frames. After 11 of them 1.9 s are left and the text reads 2, so the
// remainder is not cut down to 1. Stopping at 11 instead of 10 keeps the check away from exactly
// 2.0 s, where float rounding could tip the number.
TEST(TestPrimaryNetwork, RewardedAdvertCountsDownThenRewardsThenCloses) {
    AdWorld w;
    auto& s = w.primary.Settings();
    s.loadDelaySeconds = 0;
    s.advertSeconds = 3;
    s.rewardType = "gems";
    s.rewardAmount = 5;
    auto ad = w.primary.CreateRewardedAd("reward-unit");
    Events events;
    Record(*ad, events);
    ad->LoadAd({});
    Frames(w.world, 1);
    ad->Show();
    EXPECT_EQ(TextOf(w.world, "AdCountdown"), "Reward in 3");
    EXPECT_FALSE(Visible(w.world, "AdClose")) << "no way out before the countdown ends";
    Frames(w.world, 11);
    EXPECT_EQ(TextOf(w.world, "AdCountdown"), "Reward in 2");
    EXPECT_EQ(events, (Events{"loaded", "opening"}));
    // Frame 30 swaps the countdown for the close button, and the reward event follows one frame
    // later. The reward therefore does not wait for the advert to be closed; "closed" comes
    // separately, after the tap.
    Frames(w.world, 19);
    EXPECT_TRUE(Visible(w.world, "AdClose"));
    EXPECT_FALSE(Visible(w.world, "AdCountdown"));
    Frames(w.world, 1);
    EXPECT_EQ(events, (Events{"loaded", "opening", "reward gems 5"}));
    Seconds(w.world, 5);
    EXPECT_EQ(events.size(), 3u) << "stays until tapped";
    ASSERT_TRUE(Tap(w.world, "AdClose"));
    Frames(w.world, 1);
    EXPECT_EQ(events, (Events{"loaded", "opening", "reward gems 5", "closed"}));
}

// Two overlays run side by side with separate clocks. The interstitial can be closed from the
// start, so it goes after 1 s, and the eleventh frame delivers its event. The rewarded one gets
// its button after 2 s and goes at 3 s; 11 + 25 = 36 frames leave room for that and for its event.
TEST(TestPrimaryNetwork, AutoCloseCountsFromTheCloseButton) {
    AdWorld w;
    auto& s = w.primary.Settings();
    s.loadDelaySeconds = 0;
    s.advertSeconds = 2;
    s.autoCloseSeconds = 1;
    auto rewarded = w.primary.CreateRewardedAd("r");
    auto interstitial = w.primary.CreateInterstitial("i");
    Events rewardedEvents, interstitialEvents;
    Record(*rewarded, rewardedEvents);
    Record(*interstitial, interstitialEvents);
    rewarded->LoadAd({});
    interstitial->LoadAd({});
    Frames(w.world, 1);
    rewarded->Show();
    interstitial->Show();
    EXPECT_EQ(w.networks.OverlayCount(), 2u);
    Frames(w.world, 11);
    EXPECT_EQ(interstitialEvents.back(), "closed") << "closable at once: gone after 1 s";
    EXPECT_EQ(w.networks.OverlayCount(), 1u);
    Seconds(w.world, 2.5f);
    EXPECT_EQ(rewardedEvents, (Events{"loaded", "opening", "reward coins 10", "closed"}));
    EXPECT_EQ(w.networks.OverlayCount(), 0u);
}

// Showing an advert that is not loaded and a scripted failure both end in one "show failed" event
// in the next frame. The overlay count is read before that frame, so it also rules out an overlay
// that appears briefly and is then removed.
TEST(TestPrimaryNetwork, RewardedShowFailures) {
    AdWorld w;
    w.primary.Settings().loadDelaySeconds = 0;
    auto ad = w.primary.CreateRewardedAd("r");
    Events events;
    Record(*ad, events);
    ad->Show();
    Frames(w.world, 1);
    EXPECT_EQ(events, (Events{"show failed The ad is not ready to be shown."}));

    events.clear();
    ad->LoadAd({});
    Frames(w.world, 1);
    w.primary.ScriptShowFailure("Internal error");
    ad->Show();
    EXPECT_EQ(w.networks.OverlayCount(), 0u);
    Frames(w.world, 1);
    EXPECT_EQ(events, (Events{"loaded", "show failed Internal error"}));
}

// A banner needs no Show call after loading. Hide and Show act at once, without a frame in
// between, and add no events: the list checked after the tap holds the load and the three events
// of that one tap.
TEST(TestPrimaryNetwork, BannerShowsAtItsPositionHidesAndGoesAway) {
    AdWorld w;
    w.primary.Settings().loadDelaySeconds = 0;
    auto banner = w.primary.CreateBanner("b", AdSize::MediumRectangle(), AdPosition::TopLeft);
    Events events;
    Record(*banner, events);
    banner->LoadAd({});
    EXPECT_EQ(w.primary.VisibleBannerCount(), 0);
    Frames(w.world, 1);
    EXPECT_EQ(w.primary.VisibleBannerCount(), 1) << "shown by the network once loaded";
    auto* strip = ui::UiSystem::Of(w.world).FindElement("AdBannerPanel");
    ASSERT_NE(strip, nullptr);
    EXPECT_NEAR(strip->Size().x, 300, 1e-3);
    EXPECT_NEAR(strip->Size().y, 250, 1e-3);
    const Rect r = strip->ScreenRect();
    EXPECT_NEAR(r.x, 0, 1e-2);
    // Screen coordinates start at the bottom left with y growing upwards, so the top edge of the
    // strip is y + height. On a screen 720 high, a strip of 250 at the top has its y at 470.
    EXPECT_NEAR(r.y + r.height, 720, 1e-2) << "top-left corner of the screen";

    banner->Hide();
    EXPECT_EQ(w.primary.VisibleBannerCount(), 0);
    banner->Show();
    EXPECT_EQ(w.primary.VisibleBannerCount(), 1);
    ASSERT_TRUE(Tap(w.world, "AdBannerPanel"));
    Frames(w.world, 1);
    EXPECT_EQ(events, (Events{"loaded", "opening", "leaving", "closed"}));

    banner->Destroy();
    // Loading after Destroy has to be ignored. With no delay a result would come in the next
    // frame, so two frames are enough to expose a late event or a strip that comes back.
    banner->LoadAd({});
    Frames(w.world, 2);
    EXPECT_EQ(w.primary.VisibleBannerCount(), 0);
    EXPECT_EQ(w.networks.OverlayCount(), 0u);
    EXPECT_EQ(events.size(), 4u) << "nothing after Destroy";

    // A banner dropped without Destroy takes its strip with it.
    auto dropped = w.primary.CreateBanner("b", AdSize::Banner(), AdPosition::Bottom);
    dropped->LoadAd({});
    Frames(w.world, 1);
    EXPECT_EQ(w.networks.OverlayCount(), 1u);
    // `dropped` is the last owner on the test's side. The strip can go away only if the network
    // itself does not keep the banner alive through a shared pointer of its own.
    dropped.reset();
    Frames(w.world, 1);
    EXPECT_EQ(w.networks.OverlayCount(), 0u);
}

// First an advert dies while its load event is still queued: the event is thrown away and the
// queue ends up empty. Then an overlay is destroyed before "opening" has been delivered; both
// events still come, in the usual order, so code that waits for "closed" is not left hanging.
TEST(TestPrimaryNetwork, DroppedAdHearsNothingAndOverlayDestroyedUnderneathCountsAsClosed) {
    AdWorld w;
    w.primary.Settings().loadDelaySeconds = 0;
    int heard = 0;
    {
        auto ad = w.primary.CreateInterstitial("i");
        ad->onAdLoaded.AddListener([&] { ++heard; });
        ad->LoadAd({});
    }
    Frames(w.world, 1);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(w.networks.PendingEventCount(), 0u);

    auto ad = w.primary.CreateInterstitial("i");
    Events events;
    Record(*ad, events);
    ad->LoadAd({});
    Frames(w.world, 1);
    ad->Show();
    w.world.DestroyImmediate(*w.world.FindObject("AdOverlay"));
    Frames(w.world, 2);
    EXPECT_EQ(events, (Events{"loaded", "opening", "closed"}));
    EXPECT_EQ(w.networks.OverlayCount(), 0u);
}

// A delay of 0.2 s is two frames. Adding the same listener twice registers it once, otherwise each
// "ready" line would appear twice. IsReady and Show without a name refer to the placement "video".
TEST(TestSecondaryNetwork, PlacementsLoadShowAndReload) {
    AdWorld w;
    auto& s = w.secondary.Settings();
    s.loadDelaySeconds = 0.2f;
    s.advertSeconds = 2;
    RecordingListener listener;
    w.secondary.AddListener(listener);
    w.secondary.AddListener(listener);
    EXPECT_EQ(w.secondary.ListenerCount(), 1u);
    w.secondary.Initialize("game-1", true);
    EXPECT_TRUE(w.secondary.IsInitialized());
    EXPECT_EQ(w.secondary.GameId(), "game-1");
    EXPECT_FALSE(w.secondary.IsReady());
    Seconds(w.world, 0.2f);
    EXPECT_EQ(listener.calls, (Events{"ready video", "ready rewardedVideo"}));
    EXPECT_TRUE(w.secondary.IsReady());
    EXPECT_TRUE(w.secondary.IsReady("rewardedVideo"));
    EXPECT_FALSE(w.secondary.IsReady("other"));

    // The default placement may be closed at once: that is a skip.
    listener.calls.clear();
    w.secondary.Show();
    EXPECT_NE(TextOf(w.world, "AdInfo").find("video (test mode)"), std::string::npos);
    EXPECT_FALSE(w.secondary.IsReady());
    Frames(w.world, 1);
    ASSERT_TRUE(Tap(w.world, "AdClose"));
    Frames(w.world, 1);
    // The number is the ShowResult as an int: 1 for a skip, 2 for an advert watched to the end, 0
    // for a failure. Three frames, 0.3 s, have passed since Show and no new "ready" has come, so
    // the reload is timed from the end of the show and not from its start.
    EXPECT_EQ(listener.calls, (Events{"start video", "finish video 1"}));
    Seconds(w.world, 0.2f);
    EXPECT_TRUE(w.secondary.IsReady()) << "reloads on its own after a show";

    // Watched to the end it finishes; an unskippable placement offers no close button before.
    listener.calls.clear();
    w.secondary.Show("rewardedVideo");
    EXPECT_FALSE(Visible(w.world, "AdClose"));
    Seconds(w.world, 2);
    ASSERT_TRUE(Tap(w.world, "AdClose"));
    Frames(w.world, 1);
    EXPECT_EQ(listener.calls, (Events{"start rewardedVideo", "finish rewardedVideo 2"}));
    EXPECT_EQ(w.secondary.ShowCount("rewardedVideo"), 1);
}

// An empty game id gives one error and no "ready" during the whole second. A show that cannot
// happen reports an error and then a finish with result 0, so code waiting for the finish still
// gets it.
TEST(TestSecondaryNetwork, Failures) {
    {
        AdWorld w;
        RecordingListener listener;
        w.secondary.AddListener(listener);
        w.secondary.Initialize("", false);
        Seconds(w.world, 1);
        EXPECT_FALSE(w.secondary.IsInitialized());
        EXPECT_EQ(listener.calls, (Events{"error Initialization failed: the game id is empty"}));
        listener.calls.clear();
        w.secondary.Show();
        Frames(w.world, 1);
        EXPECT_EQ(listener.calls, (Events{"error Placement video is not ready", "finish video 0"}));
        EXPECT_EQ(w.networks.OverlayCount(), 0u);
    }
    {
        AdWorld w;
        auto& s = w.secondary.Settings();
        s.loadDelaySeconds = 0;
        s.retrySeconds = 1;
        RecordingListener listener;
        w.secondary.AddListener(listener);
        // The scripts are queued before Initialize because that call starts the loads. The one
        // scripted failure is used up by the first load of rewardedVideo, so the retry a second
        // later can fill.
        w.secondary.ScriptLoads("rewardedVideo", {LoadOutcome::Fail("no ads")});
        w.secondary.ScriptShow("video", ShowResult::Failed);
        w.secondary.Initialize("g", true);
        Frames(w.world, 1);
        EXPECT_EQ(listener.calls,
                  (Events{"ready video", "error Placement rewardedVideo failed to load: no ads"}));
        EXPECT_FALSE(w.secondary.IsReady("rewardedVideo"));
        Seconds(w.world, 1);
        EXPECT_TRUE(w.secondary.IsReady("rewardedVideo")) << "tries again after retrySeconds";

        listener.calls.clear();
        w.secondary.Show();
        EXPECT_EQ(w.networks.OverlayCount(), 0u) << "a failed show shows nothing";
        Frames(w.world, 1);
        EXPECT_EQ(listener.calls,
                  (Events{"error Placement video failed to show", "finish video 0", "ready video"}))
            << "and the placement loads again";
    }
}

namespace {
// Records the call before throwing, so `calls` shows that the listener was reached even though it
// failed. The int covers exceptions that do not derive from std::exception and would slip past a
// handler for that type alone.
struct ThrowingListener : RecordingListener {
    bool standard = true;
    void OnSecondaryAdsReady(const std::string& p) override {
        RecordingListener::OnSecondaryAdsReady(p);
        if (standard) throw std::runtime_error("listener broke");
        throw 42;
    }
};
}  // namespace

// The throwing listener is added first, so an exception that escaped the loop would cost the
// second one its calls. Two placements become ready and one listener throws for each, which makes
// exactly two logged errors.
TEST(TestSecondaryNetwork, AThrowingListenerIsLoggedAndTheOthersStillHear) {
    for (const bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "std::exception" : "an int");
        AdWorld w;
        w.secondary.Settings().loadDelaySeconds = 0;
        ThrowingListener first;
        first.standard = standard;
        RecordingListener second;
        w.secondary.AddListener(first);
        w.secondary.AddListener(second);
        w.secondary.Initialize("g", true);
        EXPECT_NO_THROW(Frames(w.world, 1));
        EXPECT_EQ(first.calls, (Events{"ready video", "ready rewardedVideo"}));
        EXPECT_EQ(second.calls, (Events{"ready video", "ready rewardedVideo"}));
        EXPECT_EQ(w.log.sink.Count(LogLevel::Error), 2);
        EXPECT_TRUE(
            w.log.sink.HasContaining(LogLevel::Error, standard ? "listener broke" : "something other"));
    }
}

namespace {
// A listener whose lifetime belongs to a scene object, so destroying the object also destroys the
// listener while the network still has it registered.
struct ListenerComponent : Component, RecordingListener {};
}  // namespace

TEST(TestSecondaryNetwork, RemovedAndDestroyedListenersHearNothing) {
    AdWorld w;
    w.secondary.Settings().loadDelaySeconds = 0;
    RecordingListener removed;
    auto& object = w.world.CreateObject("Listener");
    auto& component = object.AddComponent<ListenerComponent>();
    w.secondary.AddListener(removed);
    w.secondary.AddListener(component);
    w.secondary.RemoveListener(removed);
    w.world.DestroyImmediate(object);  // never removed itself
    w.secondary.Initialize("g", true);
    Frames(w.world, 1);
    EXPECT_TRUE(removed.calls.empty());
    // The destroyed component cannot be asked what it heard, since the reference to it is dead by
    // now. The listener count stands in for it: it must drop to zero without a call to
    // RemoveListener.
    EXPECT_EQ(w.secondary.ListenerCount(), 0u);
}

namespace {
// Serves as an address to compare. The factories return null, which is enough because the test
// does not create adverts through it.
struct FakePrimary : PrimaryNetwork {
    void Initialize(std::function<void(const InitializationStatus&)>) override {}
    std::shared_ptr<BannerView> CreateBanner(const std::string&, AdSize, AdPosition) override {
        return nullptr;
    }
    std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string&) override { return nullptr; }
    std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string&) override { return nullptr; }
};
}  // namespace

// The first check has to come before AdWorld, while no world exists. An installed network replaces
// the primary alone and leaves the secondary at its default. Passing null brings the default back,
// and without it the fake would stay installed for tests that run later in the same process.
TEST(AdsService, DefaultsToTheCurrentWorldsTestNetworksUnlessOneIsInstalled) {
    EXPECT_EQ(ads::Primary(), nullptr) << "no world, nothing installed";
    AdWorld w;
    EXPECT_EQ(ads::Primary(), &w.primary);
    EXPECT_EQ(ads::Secondary(), &w.secondary);
    auto fake = std::make_shared<FakePrimary>();
    ads::SetPrimary(fake);
    EXPECT_EQ(ads::Primary(), fake.get());
    EXPECT_EQ(ads::Secondary(), &w.secondary);
    ads::SetPrimary(nullptr);
    EXPECT_EQ(ads::Primary(), &w.primary);
}
