#pragma once
/// Local test networks: both advertising networks of ads.h, answered inside the game. Nothing
/// reaches the network.
///
/// A load is filled or failed after `loadDelaySeconds` of real time: by the next scripted outcome
/// of its kind if there is one, else by a draw from the network's own generator against
/// `fillRate` (seeded with `seed`, so a seeded run replays exactly). An advert is shown as a
/// full-screen overlay made of UI objects (ui module) that are kept across scene loads and exist in
/// headless runs too:
///
/// ```
/// AdOverlay        Canvas, sorting order `sortingOrder`
///   AdPanel        Image covering the screen (blocks the game's UI)
///     AdTitle      Text "Test advert"
///     AdInfo       Text: format and ad unit, or placement
///     AdCountdown  Text "Reward in N" / "Ends in N" while the advert runs
///     AdClose      Button (tap it to close); appears once the advert may be closed
/// AdBanner         Canvas with a banner strip "AdBannerPanel" (Button: tap opens the advertiser)
/// ```
///
/// Primary interstitials may be closed at once; primary rewarded adverts run `advertSeconds`, then
/// grant their reward and show the close button. Secondary placements may be closed at once
/// (closing before `advertSeconds` have passed is `Skipped`, after is `Finished`), except the
/// `unskippablePlacements`, which show the close button only after `advertSeconds`. With
/// `autoCloseSeconds` >= 0 an overlay closes itself that long after its close button appeared.
///
/// Events are queued and delivered by the `TestAdNetworks` system from its input phase, at the
/// earliest in the frame after the one that queued them.

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "runtime/component.h"
#include "runtime/world.h"

namespace ironpaw::ads {

namespace detail {
class AdsCore;
struct TestAdAccess;
}  // namespace detail

/// The primary network's ad kinds.
enum class AdFormat : int32_t { Banner, Interstitial, Rewarded };

/// How a test network answers one load.
struct LoadOutcome {
    bool fill = true;
    /// The failure message.
    std::string message;

    static LoadOutcome Fill() { return {true, {}}; }
    static LoadOutcome Fail(std::string message = "No fill") { return {false, std::move(message)}; }
};

/// Behaviour of one test network (authored through `TestAdNetworkSettings`).
struct TestNetworkSettings {
    /// Share of loads that fill when no outcome is scripted. [Limit: 0..1]
    float fillRate = 1;
    /// Seed of the network's generator; changing it restarts the generator.
    int seed = 1;
    /// Real seconds before a load, or the secondary initialisation, is answered. [Limit: >= 0]
    float loadDelaySeconds = 0.5f;
    /// Secondary network: real seconds before a placement whose load failed tries again; < 0: never.
    float retrySeconds = 10;
    /// Real seconds a rewarded advert or a secondary advert runs. [Limit: >= 0]
    float advertSeconds = 5;
    /// < 0: an overlay stays until its close button is tapped; otherwise it closes itself this many
    /// real seconds after its close button appeared (headless runs).
    float autoCloseSeconds = -1;
    /// What a primary rewarded advert grants.
    std::string rewardType = "coins";
    float rewardAmount = 10;
    /// Secondary network: its placements, the one `Show()` uses, and those that cannot be skipped.
    std::vector<std::string> placements{"video", "rewardedVideo"};
    std::string defaultPlacement = "video";
    std::vector<std::string> unskippablePlacements{"rewardedVideo"};
    /// Drawing order of the overlays' canvases (above the game's own UI).
    int sortingOrder = 1000;
};

/// The primary network, answered locally.
class TestPrimaryNetwork final : public PrimaryNetwork {
public:
    /// Read at every decision; a changed seed restarts the generator at the next draw.
    TestNetworkSettings& Settings() { return settings_; }

    void Initialize(std::function<void(const InitializationStatus&)> onComplete) override;
    std::shared_ptr<BannerView> CreateBanner(const std::string& adUnitId, AdSize size,
                                             AdPosition position) override;
    std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) override;
    std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId) override;

    /// Appends outcomes for the next loads of a kind; they are used before the fill rate.
    void ScriptLoads(AdFormat format, std::vector<LoadOutcome> outcomes);
    /// The next rewarded `Show` fails with this message instead of showing.
    void ScriptShowFailure(std::string message);

    bool IsInitialized() const { return initialized_; }
    /// Ad objects created, loads started and adverts shown, of a kind, since the start.
    int CreatedCount(AdFormat format) const { return created_[Index(format)]; }
    int LoadCount(AdFormat format) const { return loads_[Index(format)]; }
    int ShowCount(AdFormat format) const { return shows_[Index(format)]; }
    /// Banners on screen now (loaded, not hidden, not destroyed).
    int VisibleBannerCount() const;

private:
    friend class detail::AdsCore;
    friend struct detail::TestAdAccess;
    explicit TestPrimaryNetwork(detail::AdsCore& core) : core_(core) {}
    static size_t Index(AdFormat f) { return static_cast<size_t>(f); }
    LoadOutcome NextOutcome(AdFormat format, const std::string& adUnitId);

    detail::AdsCore& core_;
    TestNetworkSettings settings_;
    std::mt19937_64 rng_;
    int seededWith_ = 0;
    bool seeded_ = false;
    bool initialized_ = false;
    bool initializing_ = false;
    std::vector<LoadOutcome> scripted_[3];
    std::vector<std::string> showFailures_;
    int created_[3] = {0, 0, 0};
    int loads_[3] = {0, 0, 0};
    int shows_[3] = {0, 0, 0};
};

/// The secondary network, answered locally.
class TestSecondaryNetwork final : public SecondaryNetwork {
public:
    /// Read at every decision; placements are taken from it at initialisation.
    TestNetworkSettings& Settings() { return settings_; }

    void Initialize(const std::string& gameId, bool testMode) override;
    bool IsInitialized() const override { return initialized_; }
    void AddListener(ISecondaryAdsListener& listener) override;
    void RemoveListener(ISecondaryAdsListener& listener) override;
    bool IsReady() const override { return IsReady(settings_.defaultPlacement); }
    bool IsReady(const std::string& placementId) const override;
    void Show() override { Show(settings_.defaultPlacement); }
    void Show(const std::string& placementId) override;

    /// Appends outcomes for the next loads of a placement; they are used before the fill rate.
    void ScriptLoads(const std::string& placementId, std::vector<LoadOutcome> outcomes);
    /// The next show of the placement ends with `result` (`Failed`: without showing anything).
    void ScriptShow(const std::string& placementId, ShowResult result);

    const std::string& GameId() const { return gameId_; }
    bool TestMode() const { return testMode_; }
    size_t ListenerCount() const { return listeners_.size(); }
    int ShowCount(const std::string& placementId) const;

private:
    friend class detail::AdsCore;
    friend struct detail::TestAdAccess;
    explicit TestSecondaryNetwork(detail::AdsCore& core) : core_(core) {}

    struct Placement {
        bool ready = false;
        bool loading = false;
        bool showing = false;
        int shows = 0;
        std::vector<LoadOutcome> scripted;
        std::vector<ShowResult> scriptedShows;
    };
    struct ListenerEntry {
        ISecondaryAdsListener* listener;
        /// Set when the listener is an engine object: empty once it is destroyed.
        Ref<EngineObject> life;
        bool isEngineObject;
    };
    void Load(const std::string& placementId, float delaySeconds);
    void FinishShow(const std::string& placementId, ShowResult result);
    template <class F>
    void Notify(F&& call);
    bool Unskippable(const std::string& placementId) const;

    detail::AdsCore& core_;
    TestNetworkSettings settings_;
    std::mt19937_64 rng_;
    int seededWith_ = 0;
    bool seeded_ = false;
    bool initialized_ = false;
    std::string gameId_;
    bool testMode_ = false;
    std::map<std::string, Placement> placements_;
    std::vector<ListenerEntry> listeners_;
};

/// Runs a world's test networks: answers their requests after their delays, counts their overlays
/// down and delivers every queued event. Made by `ads::Primary()` / `Secondary()` on first use.
class TestAdNetworks final : public WorldSystem {
public:
    explicit TestAdNetworks(World& world);
    ~TestAdNetworks() override;

    static TestAdNetworks& Of(World& world) { return world.GetSystem<TestAdNetworks>(); }

    TestPrimaryNetwork& Primary();
    TestSecondaryNetwork& Secondary();
    /// Overlays open now (full-screen adverts and banners).
    size_t OverlayCount() const;
    /// Events queued and not yet delivered.
    size_t PendingEventCount() const;

    /// Delivers the due events, then counts the overlays down.
    void OnInput() override;
    /// After the UI system, so that a tap on a close button is seen in its own frame.
    int Order() const override { return 10; }

private:
    std::shared_ptr<detail::AdsCore> core_;
};

/// Authored settings of the world's test networks, applied when the component is activated.
class TestAdNetworkSettings final : public Component {
public:
    TestNetworkSettings primary;
    TestNetworkSettings secondary;

    void OnActivate() override;
};

}  // namespace ironpaw::ads
