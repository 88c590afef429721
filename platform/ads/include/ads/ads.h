#pragma once
/// The two advertising networks the game shows adverts from, and the service that reaches them.
///
/// ## The networks
/// - The *primary* network serves ad objects: a banner, an interstitial and a rewarded advert. Each
///   is made for an ad unit id (`PrimaryNetwork::Create...`), loaded with a default request
///   (`LoadAd`), asked whether it is loaded, shown and destroyed, and reports its life through its
///   events (`onAdLoaded`, ...).
/// - The *secondary* network is initialised once with a game id, serves adverts by placement id
///   (a default placement, or a named one), and reports to the listeners registered with it.
///
/// ## Delivery
/// Every event and listener callback arrives on the main thread, in a frame after the call that
/// caused it, never inside that call, as a real network's callbacks do. A handler may make new
/// requests, replace or drop the ad object that raised it.
///
/// ## The service
/// `ads::Primary()` and `ads::Secondary()` return the networks in use: the ones installed with
/// `SetPrimary` / `SetSecondary` by whoever creates real ones, otherwise the local test networks of
/// the current world (ads/test_networks.h), which never reach the network. Ask each time instead of
/// keeping the pointer: the test networks live as long as their world.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "runtime/event_list.h"

namespace ironpaw::ads {

/// The default request: no targeting, no keywords.
struct AdRequest {};

/// Where a banner sits on the screen.
enum class AdPosition : int32_t { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

/// A banner's size, in density-independent pixels (canvas units of the overlay).
struct AdSize {
    int width = 320;
    int height = 50;

    /// The standard banner, 320 x 50.
    static constexpr AdSize Banner() { return {320, 50}; }
    /// The medium rectangle ("big banner"), 300 x 250.
    static constexpr AdSize MediumRectangle() { return {300, 250}; }
    bool operator==(const AdSize&) const = default;
};

/// What a rewarded advert grants.
struct Reward {
    std::string type;
    double amount = 0;
};

/// What the primary network reports when its initialisation has completed.
struct InitializationStatus {
    bool initialized = true;
};

/// Base of the primary network's ad objects. Events carry the network's message where they have one.
class Ad {
public:
    virtual ~Ad() = default;
    Ad(const Ad&) = delete;
    Ad& operator=(const Ad&) = delete;

    const std::string& AdUnitId() const { return adUnitId_; }
    /// Asks for an advert; `onAdLoaded` or `onAdFailedToLoad` follows. Ignored while a load is
    /// under way and once destroyed.
    virtual void LoadAd(const AdRequest& request) = 0;
    /// An advert has arrived and was not shown yet (a banner: has arrived).
    virtual bool IsLoaded() const = 0;
    /// Shows the loaded advert (a banner: makes it visible again after `Hide`).
    virtual void Show() = 0;
    /// Removes the advert and its view; no event follows, and later calls are ignored.
    virtual void Destroy() = 0;
    virtual bool IsDestroyed() const = 0;

    EventList<> onAdLoaded;
    /// The message says why.
    EventList<std::string> onAdFailedToLoad;
    /// The advert covers the game (full-screen adverts), or a banner was tapped.
    EventList<> onAdOpening;
    /// The player is back in the game.
    EventList<> onAdClosed;

protected:
    explicit Ad(std::string adUnitId) : adUnitId_(std::move(adUnitId)) {}

private:
    std::string adUnitId_;
};

/// A banner, shown by the network at its position as soon as it has loaded.
class BannerView : public Ad {
public:
    virtual AdSize Size() const = 0;
    virtual AdPosition Position() const = 0;
    /// Hides the banner without destroying it (`Show` brings it back).
    virtual void Hide() = 0;
    /// A tap on the banner leaves the game for the advertiser.
    EventList<> onAdLeavingApplication;

protected:
    using Ad::Ad;
};

/// A full-screen advert shown between levels.
class InterstitialAd : public Ad {
public:
    /// A tap on the advert leaves the game for the advertiser.
    EventList<> onAdLeavingApplication;

protected:
    using Ad::Ad;
};

/// A full-screen advert that grants a reward when watched to the end.
class RewardedAd : public Ad {
public:
    /// `Show` could not show it; the message says why.
    EventList<std::string> onAdFailedToShow;
    /// Watched long enough: raised before `onAdClosed`.
    EventList<Reward> onUserEarnedReward;

protected:
    using Ad::Ad;
};

/// The primary network: a factory of ad objects.
class PrimaryNetwork {
public:
    virtual ~PrimaryNetwork() = default;
    /// Starts the network; `onComplete` (may be empty) is called once, in a later frame.
    virtual void Initialize(std::function<void(const InitializationStatus&)> onComplete) = 0;
    /// A banner of `size` at `position` for the ad unit; not loaded yet.
    virtual std::shared_ptr<BannerView> CreateBanner(const std::string& adUnitId, AdSize size,
                                                     AdPosition position) = 0;
    virtual std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) = 0;
    virtual std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId) = 0;
};

/// How a secondary advert ended.
enum class ShowResult : int32_t { Failed = 0, Skipped = 1, Finished = 2 };

/// Receives the secondary network's callbacks.
class ISecondaryAdsListener {
public:
    virtual ~ISecondaryAdsListener() = default;
    /// The placement has an advert ready to show.
    virtual void OnSecondaryAdsReady(const std::string& placementId) = 0;
    /// Initialisation, a placement's load or a show went wrong.
    virtual void OnSecondaryAdsDidError(const std::string& message) = 0;
    /// The placement's advert is now on screen.
    virtual void OnSecondaryAdsDidStart(const std::string& placementId) = 0;
    /// The placement's advert is gone: watched to the end, skipped, or it could not be shown.
    virtual void OnSecondaryAdsDidFinish(const std::string& placementId, ShowResult result) = 0;
};

/// The secondary network: placements that load themselves once the network is initialised.
class SecondaryNetwork {
public:
    virtual ~SecondaryNetwork() = default;
    /// Starts the network for a game; later calls are ignored. The placements then load on their own.
    virtual void Initialize(const std::string& gameId, bool testMode) = 0;
    virtual bool IsInitialized() const = 0;
    /// Registers a listener (once, however often it is added). Remove it before it is destroyed;
    /// a listener that is an engine object is also dropped once destroyed.
    virtual void AddListener(ISecondaryAdsListener& listener) = 0;
    virtual void RemoveListener(ISecondaryAdsListener& listener) = 0;
    /// The default placement has an advert ready.
    virtual bool IsReady() const = 0;
    virtual bool IsReady(const std::string& placementId) const = 0;
    /// Shows the default placement's advert.
    virtual void Show() = 0;
    /// Shows the placement's advert; one that is not ready reports an error and `Failed`.
    virtual void Show(const std::string& placementId) = 0;
};

/// The primary network in use: the installed one, else the current world's test network;
/// nullptr when neither exists.
PrimaryNetwork* Primary();
/// The secondary network in use (as `Primary`).
SecondaryNetwork* Secondary();
/// Installs a network for the rest of the run; nullptr goes back to the test network.
void SetPrimary(std::shared_ptr<PrimaryNetwork> network);
void SetSecondary(std::shared_ptr<SecondaryNetwork> network);

}  // namespace ironpaw::ads
