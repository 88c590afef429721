#pragma once
// The game's advertising service: banners, interstitials between levels and rewarded adverts from
// the two ad networks (ads/ads.h), and the reward callback the reward buttons relay.

#include <memory>
#include <string>

#include "ads/ads.h"
#include "runtime/runtime.h"
#include "toolkit/core/singleton.h"
#include "toolkit/levels/scene_manager.h"

/// The one advertising service (reach it through `AdsManager::Instance()`). Interstitial and
/// rewarded requests try the secondary network first and the primary one second. Every network
/// callback arrives in a later frame; handlers only log, request a new advert or raise
/// `OnUserEarnedReward`.
class AdsManager : public KRTOOLS::Core::Singleton<AdsManager>,
                   public ironpaw::ads::ISecondaryAdsListener,
                   public KRTOOLS::LevelManagement::BannerAdvertService {
public:
    /// Gates the whole start-up and, afterwards, banners and interstitials (not rewarded adverts).
    bool adsEnabled = true;
    /// Primary network ad units of the standard banner, the big banner, interstitials and rewarded adverts.
    std::string primaryBannerId;
    std::string primaryBigBannerId;
    std::string primaryInterstitialId;
    std::string primaryRewardedId;
    /// Secondary network game id and test-mode flag, passed to its initialisation.
    std::string secondaryGameId;
    bool testMode = true;

    /// Raised once for every earned reward (primary earned-reward event, or a secondary placement
    /// holding "reward" that finished). Listeners are added and removed at run time.
    ironpaw::EventList<> OnUserEarnedReward;

    /// The single-instance step, then (with `adsEnabled`) both networks are initialised and an
    /// interstitial and a rewarded advert are requested. Runs on a duplicate too.
    void OnCreate() override;
    /// Stops listening to the secondary network.
    void OnDeactivate() override;
    /// Also stops listening (a duplicate is destroyed without ever being activated).
    void OnDestroy() override;

    void RequestInterstitial();
    void RequestRewardedVideo();
    /// The standard banner size takes `primaryBannerId`, any other size `primaryBigBannerId`; the
    /// previous banner is destroyed first.
    void RequestBanner(ironpaw::ads::AdSize size, ironpaw::ads::AdPosition position);
    /// Destroys the banner if there is one (the field keeps the destroyed banner).
    void DestoryBanner() override;
    /// The secondary default placement if ready, else the loaded primary interstitial.
    void ShowInterstialAds();
    void ShowInterstitialPrimary();
    /// The secondary rewarded placement if ready, else the loaded primary rewarded advert.
    void ShowRewardAds();
    void ShowPrimaryRewardAds();
    /// Logs "Rewarded video is not ready at the moment! Please try again later!" when not ready.
    void ShowSecondaryRewardedVideo();
    bool RewardedAdsAvailable();

    /// Attach the handlers below to the current ad objects.
    void PrimaryBannerEvents();
    void PrimaryInterstitialEvents();
    void RewardedVideoEvents();

    // Primary network handlers.
    void HandleOnAdLoadedBanner();
    void HandleOnAdFailedToLoadBanner(const std::string& message);
    void HandleOnAdOpenedBanner();
    void HandleOnAdClosedBanner();
    void HandleOnAdLeavingApplicationBanner();
    void HandleOnAdLoaded();
    void HandleOnAdFailedToLoad(const std::string& message);
    void HandleOnAdOpened();
    void HandleOnAdClosed();
    void HandleOnAdLeavingApplication();
    void HandleRewardedAdLoaded();
    void HandleRewardedAdFailedToLoad(const std::string& message);
    void HandleRewardedAdOpening();
    void HandleRewardedAdFailedToShow(const std::string& message);
    void HandleUserEarnedReward(const ironpaw::ads::Reward& reward);
    void HandleRewardedAdClosed();

    // Secondary network listener.
    void OnSecondaryAdsReady(const std::string& placementId) override;
    void OnSecondaryAdsDidError(const std::string& message) override;
    void OnSecondaryAdsDidStart(const std::string& placementId) override;
    void OnSecondaryAdsDidFinish(const std::string& placementId, ironpaw::ads::ShowResult result) override;

    /// The ad objects last requested (empty until then), for tools and tests.
    const std::shared_ptr<ironpaw::ads::BannerView>& CurrentBanner() const { return bannerView; }
    const std::shared_ptr<ironpaw::ads::InterstitialAd>& CurrentInterstitial() const { return interstitial; }
    const std::shared_ptr<ironpaw::ads::RewardedAd>& CurrentRewardedAd() const { return primaryRewardedAd; }

private:
    std::shared_ptr<ironpaw::ads::BannerView> bannerView;
    std::shared_ptr<ironpaw::ads::InterstitialAd> interstitial;
    std::shared_ptr<ironpaw::ads::RewardedAd> primaryRewardedAd;
    std::string rewardedPlacementId = "rewardedVideo";
    // Kept with the configuration; interstitials use the secondary network's default placement.
    std::string interstitialPlacementId = "video";
    bool listening_ = false;

    void StopListening();
};

/// UI actions for buttons: banners at an authored screen position, and the interstitial.
class AdsUIActions : public ironpaw::Component {
public:
    /// Where `ShowBanner` and `ShowBigBanner` place the banner.
    ironpaw::ads::AdPosition bannerPosition = ironpaw::ads::AdPosition::Bottom;

    /// A standard banner.
    void ShowBanner();
    /// A medium-rectangle banner.
    void ShowBigBanner();
    void HideBanner();
    void ShowInterstitial();
};
