/*
 * Simulates two advert networks for one world without any real service. Loads take their outcome
 * from a scripted list or, when that is empty, from a seeded draw, and shows open an overlay in
 * the shared AdsCore. Results and events are posted to the core's queue, which
 * TestAdNetworks::OnInput drains through Update, so callers hear nothing before their own call
 * returns. The primary network hands out ad objects that hold the core weakly, while the secondary
 * one keeps its state per placement, reloads by itself and tells registered listeners. The
 * secondary reads its placement list once, in Initialize, so settings must be in place before that
 * call. The free functions at the end prefer an installed network over the current world's test
 * network.
 */
#include "ads/test_networks.h"

#include <algorithm>
#include <exception>
#include <string>

#include "core.h"
#include "runtime/log.h"
#include "runtime/reflection.h"
#include "ui/ui_system.h"

namespace ironpaw::ads {

namespace detail {

/// The ad objects' way into their network's private counters and scripts.
struct TestAdAccess {
    static TestPrimaryNetwork& Network(AdsCore& core) { return *core.primary; }
    static LoadOutcome NextOutcome(AdsCore& core, AdFormat format, const std::string& adUnitId) {
        return core.primary->NextOutcome(format, adUnitId);
    }
    // Counts requests, not fills: LoadAd calls this before the outcome is known, so a load that
    // later fails is included.
    static void CountLoad(AdsCore& core, AdFormat format) { ++core.primary->loads_[Index(format)]; }
    static void CountShow(AdsCore& core, AdFormat format) { ++core.primary->shows_[Index(format)]; }
    // Takes the oldest scripted message, first in first out. With none left it returns false and
    // leaves `message` untouched, which the caller relies on to tell the cases apart.
    static bool TakeShowFailure(AdsCore& core, std::string& message) {
        auto& failures = core.primary->showFailures_;
        if (failures.empty()) return false;
        message = failures.front();
        failures.erase(failures.begin());
        return true;
    }
    // The enumerator's number is the subscript into the counters, so renumbering AdFormat moves
    // the slots.
    static size_t Index(AdFormat f) { return static_cast<size_t>(f); }
};

namespace {

/// Draws a fill against the rate from a generator restarted whenever the seed setting changed.
bool DrawFill(std::mt19937_64& rng, bool& seeded, int& seededWith, const TestNetworkSettings& settings) {
    // Only a changed seed restarts the sequence. Assigning settings that carry the same seed again
    // goes on from where the draws had got to.
    if (!seeded || seededWith != settings.seed) {
        // Going through 32 bits first keeps a negative seed from being sign-extended: -1 seeds
        // with 4294967295, not with the largest 64-bit value.
        rng.seed(static_cast<uint64_t>(static_cast<uint32_t>(settings.seed)));
        seeded = true;
        seededWith = settings.seed;
    }
    // 53 random bits as a real in [0, 1): the same on every standard library, unlike the
    // distributions, so a seeded run gives the same answers everywhere.
    const double u = static_cast<double>(rng() >> 11) * (1.0 / 9007199254740992.0);
    // Since u stays below 1, a rate of 1 always fills and a rate of 0 never does; at 0.25 a draw
    // of 0.2499 fills and one of 0.25 does not.
    return u < settings.fillRate;
}

/// State and behaviour the three primary ad objects share. Events are raised through the queue
/// with a weak reference, so a dropped or destroyed ad object hears nothing more.
template <class Base, AdFormat kFormat>
class TestAd : public Base, public std::enable_shared_from_this<TestAd<Base, kFormat>> {
public:
    // A dropped ad object leaves its overlay to the core, which owns the objects: a full-screen
    // advert stays until closed (the player is looking at it), a banner's strip is swept.
    TestAd(std::weak_ptr<AdsCore> core, std::string adUnitId)
        : Base(std::move(adUnitId)), core_(std::move(core)) {}

    void LoadAd(const AdRequest&) override {
        auto core = core_.lock();
        // While a load is in flight further calls are dropped without an event or a count, so one
        // request gives one answer.
        if (!core || destroyed_ || loading_) return;
        loading_ = true;
        TestAdAccess::CountLoad(*core, kFormat);
        // The outcome is fixed when the load is requested, not when it is delivered, so scripted
        // outcomes go to ads in the order of their LoadAd calls even if the delays differ.
        LoadOutcome outcome = TestAdAccess::NextOutcome(*core, kFormat, this->AdUnitId());
        auto self = this->weak_from_this();
        const float delay = TestAdAccess::Network(*core).Settings().loadDelaySeconds;
        core->Post(delay, [self, outcome] {
            auto ad = self.lock();
            if (!ad || ad->destroyed_) return;
            // Cleared before the event is raised, so a handler may call LoadAd again from inside
            // onAdFailedToLoad.
            ad->loading_ = false;
            if (outcome.fill) {
                ad->loaded_ = true;
                // Runs ahead of onAdLoaded so that a banner's strip already exists when the
                // handler calls Hide or Destroy.
                ad->OnFilled();
                ad->onAdLoaded.Invoke();
            } else {
                // `loaded_` is left alone here: an advert filled by an earlier load can still be
                // shown after a later load fails.
                ad->onAdFailedToLoad.Invoke(outcome.message);
            }
        });
    }
    bool IsLoaded() const override { return loaded_ && !destroyed_; }
    // Ends the ad for good; a second call does nothing. Events already in the queue are not taken
    // out but find `destroyed_` set when they run and stay silent.
    void Destroy() override {
        if (destroyed_) return;
        destroyed_ = true;
        loaded_ = false;
        // RemoveOverlay does not run onClose, so destroying an ad raises no closed event. An
        // `overlay_` of 0 means there is none, as the core never gives out that id.
        if (auto core = core_.lock(); core && overlay_) core->RemoveOverlay(overlay_);
        overlay_ = 0;
    }
    bool IsDestroyed() const override { return destroyed_; }

    // Open to the derived ads' callbacks, which reach them through a pointer to this base.
    virtual void OnFilled() {}
    /// Queues one of this ad's own events; skipped once the ad is dropped or destroyed.
    template <class F>
    void Raise(float delay, F&& raise) {
        // Without a core there is no queue, so the event is dropped.
        auto core = core_.lock();
        if (!core) return;
        auto self = this->weak_from_this();
        core->Post(delay, [self, raise = std::forward<F>(raise)] {
            auto ad = self.lock();
            if (ad && !ad->destroyed_) raise(*ad);
        });
    }
    TestNetworkSettings& Settings(AdsCore& core) { return TestAdAccess::Network(core).Settings(); }

    std::weak_ptr<AdsCore> core_;
    bool loading_ = false;
    bool loaded_ = false;
    bool destroyed_ = false;
    bool showing_ = false;
    uint64_t overlay_ = 0;
};

// A banner has no separate show step: its strip opens when the first load fills, and Show and Hide
// only switch its visibility.
class TestBanner final : public TestAd<BannerView, AdFormat::Banner> {
public:
    TestBanner(std::weak_ptr<AdsCore> core, std::string adUnitId, AdSize size, AdPosition position)
        : TestAd(std::move(core), std::move(adUnitId)), size_(size), position_(position) {}

    AdSize Size() const override { return size_; }
    AdPosition Position() const override { return position_; }
    void Show() override {
        // Remembered even when no strip exists yet; OnFilled applies the last wish once it opens
        // one.
        hidden_ = false;
        if (auto core = core_.lock(); core && overlay_) core->SetOverlayVisible(overlay_, true);
    }
    void Hide() override {
        hidden_ = true;
        if (auto core = core_.lock(); core && overlay_) core->SetOverlayVisible(overlay_, false);
    }

private:
    void OnFilled() override {
        auto core = core_.lock();
        // A later fill keeps the strip that is already open, so reloading a banner never stacks a
        // second one; onAdLoaded is still raised.
        if (!core || overlay_) return;
        OverlayOptions options;
        options.kind = OverlayOptions::Kind::Banner;
        options.size = size_;
        options.position = position_;
        options.sortingOrder = Settings(*core).sortingOrder;
        // Lets the core sweep the strip once the last outside reference to the banner is dropped
        // without Destroy.
        options.owner = weak_from_this();
        std::weak_ptr<TestAd> self = weak_from_this();
        // The core stores this callback, so it must hold the ad weakly. A strong reference would
        // keep the banner alive through its own overlay, and the owner above would never expire.
        options.onVisit = [self] {
            auto ad = self.lock();
            if (!ad) return;
            // A tap opens the advertiser and leaves the game; coming back closes the advert.
            ad->Raise(0, [](BannerView& b) { b.onAdOpening.Invoke(); });
            ad->Raise(0, [](BannerView& b) { b.onAdLeavingApplication.Invoke(); });
            ad->Raise(0, [](BannerView& b) { b.onAdClosed.Invoke(); });
        };
        overlay_ = core->OpenOverlay(std::move(options));
        // Covers Hide called before the fill: the strip is opened and then made invisible at once.
        if (hidden_) core->SetOverlayVisible(overlay_, false);
    }

    AdSize size_;
    AdPosition position_;
    bool hidden_ = false;
};

// One fill pays for one show: Show uses up `loaded_`, and LoadAd may fetch the next advert while
// this one is still on screen.
class TestInterstitial final : public TestAd<InterstitialAd, AdFormat::Interstitial> {
public:
    using TestAd::TestAd;

    void Show() override {
        auto core = core_.lock();
        // Unlike the rewarded ad, an interstitial that is not ready ignores Show without raising
        // an event.
        if (!core || destroyed_ || !loaded_ || showing_) return;
        loaded_ = false;
        showing_ = true;
        TestAdAccess::CountShow(*core, AdFormat::Interstitial);
        const TestNetworkSettings& s = Settings(*core);
        OverlayOptions options;
        options.info = std::string("Interstitial - ") + AdUnitId();
        // The run length stays at its default of 0 and the close button shows at once, so this
        // time counts from the opening; a negative value leaves closing to the player.
        options.autoCloseSeconds = s.autoCloseSeconds;
        options.sortingOrder = s.sortingOrder;
        options.visitButton = true;
        std::weak_ptr<TestAd> self = weak_from_this();
        options.onVisit = [self] {
            if (auto ad = self.lock())
                ad->Raise(0, [](InterstitialAd& a) { a.onAdLeavingApplication.Invoke(); });
        };
        options.onClose = [self](bool) {
            auto ad = self.lock();
            if (!ad) return;
            // State is reset right away while the event waits in the queue, so an onAdClosed
            // handler finds the ad able to show again if another load has filled. If the ad was
            // dropped, the overlay still closes but nobody is told.
            ad->showing_ = false;
            ad->overlay_ = 0;
            ad->Raise(0, [](InterstitialAd& a) { a.onAdClosed.Invoke(); });
        };
        overlay_ = core->OpenOverlay(std::move(options));
        Raise(0, [](InterstitialAd& a) { a.onAdOpening.Invoke(); });
    }
};

// Like the interstitial, but it reports a refused show, runs a countdown before it can be closed,
// and hands out a reward.
class TestRewarded final : public TestAd<RewardedAd, AdFormat::Rewarded> {
public:
    using TestAd::TestAd;

    void Show() override {
        auto core = core_.lock();
        if (!core || destroyed_ || showing_) return;
        std::string failure;
        // The scripted failure is tried first, so it is used up even when the ad is not loaded,
        // and its message wins over the default one. An empty scripted message falls through to
        // the default text below.
        if (TestAdAccess::TakeShowFailure(*core, failure) || !loaded_) {
            if (failure.empty()) failure = "The ad is not ready to be shown.";
            // A failed show also spends the fill, so the ad needs a new LoadAd before it can be
            // shown.
            loaded_ = false;
            Raise(0, [failure](RewardedAd& a) { a.onAdFailedToShow.Invoke(failure); });
            return;
        }
        loaded_ = false;
        showing_ = true;
        TestAdAccess::CountShow(*core, AdFormat::Rewarded);
        const TestNetworkSettings& s = Settings(*core);
        OverlayOptions options;
        options.info = std::string("Rewarded - ") + AdUnitId();
        options.countdownPrefix = "Reward in ";
        options.runSeconds = s.advertSeconds;
        options.closableAtOnce = false;
        // Counted from when the close button appears, which is after the run. With 5 advert
        // seconds and 2 here, the reward is due at about 5 seconds and the overlay closes at about
        // 7.
        options.autoCloseSeconds = s.autoCloseSeconds;
        options.sortingOrder = s.sortingOrder;
        // Copied now, so changing the settings during the advert does not change what this show
        // pays.
        Reward reward{s.rewardType, s.rewardAmount};
        std::weak_ptr<TestAd> self = weak_from_this();
        // The reward hangs on the end of the run alone; closing the overlay neither grants nor
        // cancels it, which is why onClose ignores its argument.
        options.onRunEnd = [self, reward] {
            if (auto ad = self.lock())
                ad->Raise(0, [reward](RewardedAd& a) { a.onUserEarnedReward.Invoke(reward); });
        };
        options.onClose = [self](bool) {
            auto ad = self.lock();
            if (!ad) return;
            ad->showing_ = false;
            ad->overlay_ = 0;
            ad->Raise(0, [](RewardedAd& a) { a.onAdClosed.Invoke(); });
        };
        overlay_ = core->OpenOverlay(std::move(options));
        Raise(0, [](RewardedAd& a) { a.onAdOpening.Invoke(); });
    }
};

}  // namespace
}  // namespace detail

// ---- Primary ----------------------------------------------------------------------------------

void TestPrimaryNetwork::Initialize(std::function<void(const InitializationStatus&)> onComplete) {
    if (initialized_ || initializing_) {
        // A second start changes nothing, but its caller still hears that the network is up.
        if (onComplete) core_.Post(0, [onComplete] { onComplete(InitializationStatus{}); });
        return;
    }
    initializing_ = true;
    // `this` can be captured plainly because the core owns both the network and the queue holding
    // the callback. The state flips only on delivery, so until then the network counts as
    // initializing.
    core_.Post(settings_.loadDelaySeconds, [this, onComplete] {
        initialized_ = true;
        initializing_ = false;
        if (onComplete) onComplete(InitializationStatus{});
    });
}

std::shared_ptr<BannerView> TestPrimaryNetwork::CreateBanner(const std::string& adUnitId, AdSize size,
                                                             AdPosition position) {
    ++created_[Index(AdFormat::Banner)];
    // The caller gets the only strong reference. weak_from_this works here because the core itself
    // is made with make_shared in the TestAdNetworks constructor.
    return std::make_shared<detail::TestBanner>(core_.weak_from_this(), adUnitId, size, position);
}

std::shared_ptr<InterstitialAd> TestPrimaryNetwork::CreateInterstitial(const std::string& adUnitId) {
    ++created_[Index(AdFormat::Interstitial)];
    return std::make_shared<detail::TestInterstitial>(core_.weak_from_this(), adUnitId);
}

std::shared_ptr<RewardedAd> TestPrimaryNetwork::CreateRewardedAd(const std::string& adUnitId) {
    ++created_[Index(AdFormat::Rewarded)];
    return std::make_shared<detail::TestRewarded>(core_.weak_from_this(), adUnitId);
}

// Appends, so several calls build one list, and each load of this format takes one entry whichever
// ad unit asks.
void TestPrimaryNetwork::ScriptLoads(AdFormat format, std::vector<LoadOutcome> outcomes) {
    auto& queue = scripted_[Index(format)];
    queue.insert(queue.end(), std::make_move_iterator(outcomes.begin()),
                 std::make_move_iterator(outcomes.end()));
}

// Taken by the next rewarded Show; interstitials do not look at this list.
void TestPrimaryNetwork::ScriptShowFailure(std::string message) {
    showFailures_.push_back(std::move(message));
}

int TestPrimaryNetwork::VisibleBannerCount() const {
    return core_.CountOverlays(detail::OverlayOptions::Kind::Banner, true);
}

LoadOutcome TestPrimaryNetwork::NextOutcome(AdFormat format, const std::string& adUnitId) {
    // A real network refuses an empty ad unit whatever it would serve; scripts cannot change that.
    if (adUnitId.empty()) return LoadOutcome::Fail("Invalid ad unit id");
    auto& queue = scripted_[Index(format)];
    if (!queue.empty()) {
        LoadOutcome o = std::move(queue.front());
        queue.erase(queue.begin());
        return o;
    }
    // Reached only when no script is left, so scripted loads do not advance the generator and
    // leave the later draws of a seeded run unchanged.
    return detail::DrawFill(rng_, seeded_, seededWith_, settings_) ? LoadOutcome::Fill()
                                                                   : LoadOutcome::Fail();
}

// ---- Secondary --------------------------------------------------------------------------------

template <class F>
void TestSecondaryNetwork::Notify(F&& call) {
    // A listener may add or remove listeners while it is called: walk a copy, and skip entries
    // removed meanwhile and engine objects destroyed since they registered.
    std::erase_if(listeners_, [](const ListenerEntry& e) { return e.isEngineObject && !e.life; });
    // Listeners added during the round are not in the copy and hear from the next event on.
    auto snapshot = listeners_;
    for (const ListenerEntry& e : snapshot) {
        const bool still = std::any_of(listeners_.begin(), listeners_.end(),
                                       [&](const ListenerEntry& l) { return l.listener == e.listener; });
        // `life` is null for listeners that are not engine objects too, so it only counts as a
        // sign of destruction together with the flag.
        if (!still || (e.isEngineObject && !e.life)) continue;
        // One failing listener must not keep the event from the others.
        try {
            call(*e.listener);
        } catch (const std::exception& ex) {
            Log::Error(std::string("Secondary advert listener failed: ") + ex.what());
        } catch (...) {
            Log::Error("Secondary advert listener failed: it threw something other than an exception");
        }
    }
}

void TestSecondaryNetwork::Initialize(const std::string& gameId, bool testMode) {
    if (initialized_) return;
    // `initialized_` stays false on this path, so a later call with a real id can still start the
    // network.
    if (gameId.empty()) {
        core_.Post(settings_.loadDelaySeconds, [this] {
            Notify([](ISecondaryAdsListener& l) {
                l.OnSecondaryAdsDidError("Initialization failed: the game id is empty");
            });
        });
        return;
    }
    initialized_ = true;
    gameId_ = gameId;
    testMode_ = testMode;
    for (const std::string& id : settings_.placements) {
        placements_[id];
        // A name listed twice loads once: the second call finds the placement already loading and
        // returns.
        Load(id, settings_.loadDelaySeconds);
    }
}

void TestSecondaryNetwork::AddListener(ISecondaryAdsListener& listener) {
    for (const ListenerEntry& e : listeners_)
        if (e.listener == &listener) return;
    // Engine objects are tracked through a reference and drop out when destroyed. Other listeners
    // are held as a bare pointer, so they must call RemoveListener before they die.
    auto* object = dynamic_cast<EngineObject*>(&listener);
    listeners_.push_back({&listener, Ref<EngineObject>(object), object != nullptr});
}

void TestSecondaryNetwork::RemoveListener(ISecondaryAdsListener& listener) {
    std::erase_if(listeners_, [&](const ListenerEntry& e) { return e.listener == &listener; });
}

bool TestSecondaryNetwork::IsReady(const std::string& placementId) const {
    auto it = placements_.find(placementId);
    return initialized_ && it != placements_.end() && it->second.ready;
}

int TestSecondaryNetwork::ShowCount(const std::string& placementId) const {
    // Uses find rather than the subscript so that asking about an unknown placement does not
    // create it.
    auto it = placements_.find(placementId);
    return it == placements_.end() ? 0 : it->second.shows;
}

void TestSecondaryNetwork::ScriptLoads(const std::string& placementId, std::vector<LoadOutcome> outcomes) {
    // Creates the placement if needed, so scripts can be laid down before Initialize; this alone
    // starts no load.
    auto& queue = placements_[placementId].scripted;
    queue.insert(queue.end(), std::make_move_iterator(outcomes.begin()),
                 std::make_move_iterator(outcomes.end()));
}

void TestSecondaryNetwork::ScriptShow(const std::string& placementId, ShowResult result) {
    placements_[placementId].scriptedShows.push_back(result);
}

bool TestSecondaryNetwork::Unskippable(const std::string& placementId) const {
    const auto& list = settings_.unskippablePlacements;
    return std::find(list.begin(), list.end(), placementId) != list.end();
}

void TestSecondaryNetwork::Load(const std::string& placementId, float delaySeconds) {
    Placement& p = placements_[placementId];
    // Keeps one load per placement in flight; a second request takes no scripted outcome and is
    // not queued for later.
    if (p.loading) return;
    p.loading = true;
    p.ready = false;
    LoadOutcome outcome;
    if (!p.scripted.empty()) {
        outcome = std::move(p.scripted.front());
        p.scripted.erase(p.scripted.begin());
    } else {
        outcome = detail::DrawFill(rng_, seeded_, seededWith_, settings_) ? LoadOutcome::Fill()
                                                                          : LoadOutcome::Fail();
    }
    core_.Post(delaySeconds, [this, placementId, outcome] {
        Placement& placement = placements_[placementId];
        placement.loading = false;
        if (outcome.fill) {
            // Set before the listeners are told, so one of them may call Show straight from
            // OnSecondaryAdsReady.
            placement.ready = true;
            Notify([&](ISecondaryAdsListener& l) { l.OnSecondaryAdsReady(placementId); });
            return;
        }
        const std::string message = "Placement " + placementId + " failed to load: " + outcome.message;
        Notify([&](ISecondaryAdsListener& l) { l.OnSecondaryAdsDidError(message); });
        // A negative retry time leaves the placement unready after a failure. Otherwise the retry
        // delay is the whole wait: scripts of fail then fill, with a load delay of 1 and a retry
        // of 5, give a ready advert at about 6 seconds.
        if (settings_.retrySeconds >= 0) Load(placementId, settings_.retrySeconds);
    });
}

void TestSecondaryNetwork::Show(const std::string& placementId) {
    auto it = placements_.find(placementId);
    // A second Show during an advert is ignored without any event, so each advert on screen
    // finishes once.
    if (it != placements_.end() && it->second.showing) return;
    if (!IsReady(placementId)) {
        // Error and finish go out from one queued callback, so the error always comes first. No
        // show is counted and no scripted show is used up.
        core_.Post(0, [this, placementId] {
            const std::string message = "Placement " + placementId + " is not ready";
            Notify([&](ISecondaryAdsListener& l) { l.OnSecondaryAdsDidError(message); });
            Notify([&](ISecondaryAdsListener& l) {
                l.OnSecondaryAdsDidFinish(placementId, ShowResult::Failed);
            });
        });
        return;
    }
    // IsReady was true, so `it` points at an existing placement.
    Placement& p = it->second;
    p.ready = false;
    p.showing = true;
    // Counts before the script is looked at, so a show scripted to fail is included.
    ++p.shows;
    bool scripted = false;
    ShowResult scriptedResult = ShowResult::Finished;
    if (!p.scriptedShows.empty()) {
        scripted = true;
        scriptedResult = p.scriptedShows.front();
        p.scriptedShows.erase(p.scriptedShows.begin());
    }
    // Only a scripted failure skips the overlay and the start event. The other scripted results
    // still run the advert and replace the result when it closes.
    if (scripted && scriptedResult == ShowResult::Failed) {
        core_.Post(0, [this, placementId] {
            const std::string message = "Placement " + placementId + " failed to show";
            Notify([&](ISecondaryAdsListener& l) { l.OnSecondaryAdsDidError(message); });
        });
        FinishShow(placementId, ShowResult::Failed);
        return;
    }
    detail::OverlayOptions options;
    options.info = "Placement " + placementId + (testMode_ ? " (test mode)" : "");
    options.countdownPrefix = "Ends in ";
    options.runSeconds = settings_.advertSeconds;
    options.closableAtOnce = !Unskippable(placementId);
    options.autoCloseSeconds = settings_.autoCloseSeconds;
    options.sortingOrder = settings_.sortingOrder;
    // Unscripted, closing at 3 of 5 seconds gives Skipped and closing after the run gives
    // Finished; scripted as Skipped, even a full run reports Skipped.
    options.onClose = [this, placementId, scripted, scriptedResult](bool ranToEnd) {
        FinishShow(placementId,
                   scripted ? scriptedResult : (ranToEnd ? ShowResult::Finished : ShowResult::Skipped));
    };
    core_.OpenOverlay(std::move(options));
    core_.Post(0, [this, placementId] {
        Notify([&](ISecondaryAdsListener& l) { l.OnSecondaryAdsDidStart(placementId); });
    });
}

void TestSecondaryNetwork::FinishShow(const std::string& placementId, ShowResult result) {
    // Cleared at once, but the placement is not ready again until the load started below fills, so
    // a Show from the finish event normally has to wait for it.
    placements_[placementId].showing = false;
    core_.Post(0, [this, placementId, result] {
        Notify([&](ISecondaryAdsListener& l) { l.OnSecondaryAdsDidFinish(placementId, result); });
    });
    // Like a real network, the placement fetches its next advert on its own.
    Load(placementId, settings_.loadDelaySeconds);
}

// ---- System, settings, service ----------------------------------------------------------------

TestAdNetworks::TestAdNetworks(World& world) : core_(std::make_shared<detail::AdsCore>(world)) {
    // The overlays' canvases need the UI system; making it now keeps it from being made while the
    // world walks its systems (which happens when the first overlay opens in our input phase).
    ui::UiSystem::Of(world);
}

// Once the core is gone, ad objects the game still holds fail to lock it, and their LoadAd and
// Show return without effect.
TestAdNetworks::~TestAdNetworks() = default;

TestPrimaryNetwork& TestAdNetworks::Primary() {
    return *core_->primary;
}

TestSecondaryNetwork& TestAdNetworks::Secondary() {
    return *core_->secondary;
}

size_t TestAdNetworks::OverlayCount() const {
    return core_->OverlayCount();
}

size_t TestAdNetworks::PendingEventCount() const {
    return core_->PendingCount();
}

void TestAdNetworks::OnInput() {
    // The one place that drives the queue and the countdowns; without it no posted event is
    // delivered.
    core_->Update();
}

void TestAdNetworkSettings::OnActivate() {
    TestAdNetworks& networks = TestAdNetworks::Of(GetWorld());
    // Copies the values on activation, replacing the whole of each network's settings. Later edits
    // to this component do not reach the networks until it is activated again.
    networks.Primary().Settings() = primary;
    networks.Secondary().Settings() = secondary;
}

namespace {
struct Installed {
    std::shared_ptr<PrimaryNetwork> primary;
    std::shared_ptr<SecondaryNetwork> secondary;
};
// The documented ads service: the networks installed for the run, if any.
Installed& InstalledNetworks() {
    // One set for the whole process, made at first use and independent of any world.
    static Installed installed;
    return installed;
}
}  // namespace

PrimaryNetwork* Primary() {
    if (auto& p = InstalledNetworks().primary) return p.get();
    // With nothing installed the answer depends on the current world, so callers must handle null
    // when there is none and should not keep the pointer beyond that world.
    World* world = World::Current();
    return world ? &TestAdNetworks::Of(*world).Primary() : nullptr;
}

SecondaryNetwork* Secondary() {
    if (auto& s = InstalledNetworks().secondary) return s.get();
    World* world = World::Current();
    return world ? &TestAdNetworks::Of(*world).Secondary() : nullptr;
}

void SetPrimary(std::shared_ptr<PrimaryNetwork> network) {
    // Passing null goes back to the current world's test network. Replacing a network releases
    // this reference to the old one, so pointers from Primary() may dangle afterwards.
    InstalledNetworks().primary = std::move(network);
}

void SetSecondary(std::shared_ptr<SecondaryNetwork> network) {
    InstalledNetworks().secondary = std::move(network);
}

IRONPAW_REFLECT_ENUM(AdPosition, "ironpaw.AdPosition",
                     {{"Top", AdPosition::Top},
                      {"Bottom", AdPosition::Bottom},
                      {"TopLeft", AdPosition::TopLeft},
                      {"TopRight", AdPosition::TopRight},
                      {"BottomLeft", AdPosition::BottomLeft},
                      {"BottomRight", AdPosition::BottomRight},
                      {"Center", AdPosition::Center}});
IRONPAW_REFLECT(TestNetworkSettings, "ironpaw.TestNetworkSettings")
    .Field("fillRate", &TestNetworkSettings::fillRate)
    .Field("seed", &TestNetworkSettings::seed)
    .Field("loadDelaySeconds", &TestNetworkSettings::loadDelaySeconds)
    .Field("retrySeconds", &TestNetworkSettings::retrySeconds)
    .Field("advertSeconds", &TestNetworkSettings::advertSeconds)
    .Field("autoCloseSeconds", &TestNetworkSettings::autoCloseSeconds)
    .Field("rewardType", &TestNetworkSettings::rewardType)
    .Field("rewardAmount", &TestNetworkSettings::rewardAmount)
    .Field("placements", &TestNetworkSettings::placements)
    .Field("defaultPlacement", &TestNetworkSettings::defaultPlacement)
    .Field("unskippablePlacements", &TestNetworkSettings::unskippablePlacements)
    .Field("sortingOrder", &TestNetworkSettings::sortingOrder);
IRONPAW_REFLECT(TestAdNetworkSettings, "ironpaw.TestAdNetworkSettings")
    .Field("primary", &TestAdNetworkSettings::primary)
    .Field("secondary", &TestAdNetworkSettings::secondary);

}  // namespace ironpaw::ads
