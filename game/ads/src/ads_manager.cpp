/*
 * Requests adverts from two networks, shows whichever is ready and turns an earned reward into the
 * single event `OnUserEarnedReward`. Creation registers with the secondary network, initialises
 * both and requests the first interstitial and rewarded advert from the primary one. Each primary
 * request creates an ad object, attaches the handlers and only then loads it; closing an
 * interstitial or rewarded advert requests its successor. The show methods ask for readiness at
 * the moment of the call and do nothing to an advert that is not loaded. `AdsUIActions` forwards
 * button clicks to the current manager.
 */
#include "game/ads/ads_manager.h"

#include <algorithm>
#include <cctype>

using namespace ironpaw;
using ironpaw::ads::AdPosition;
using ironpaw::ads::AdRequest;
using ironpaw::ads::AdSize;
using ironpaw::ads::ShowResult;

namespace {

/// Attaches a manager method to an ad object's event. The ad object may outlive the manager (the
/// network can hold it while its events are queued), so the handler holds a reference that empties
/// when the manager is destroyed instead of the manager itself.
template <class... A, class M>
void Attach(EventList<A...>& event, AdsManager& manager, M method) {
    Ref<AdsManager> self(&manager);
    event.AddListener([self, method](const A&... args) {
        // The reference is asked at every event, so an event delivered after the manager's
        // destruction is dropped. The event's own argument types are passed on, so a handler whose
        // parameters do not fit fails to compile.
        if (AdsManager* m = self.Get()) (m->*method)(args...);
    });
}

/// A network that cannot make an ad object is broken; the request is dropped, the game goes on.
void ReportNoAdObject(const char* kind, const std::string& adUnitId) {
    Log::Error(std::string("The primary ad network made no ") + kind + " for ad unit '" + adUnitId + "'");
}

// Ignores case: "rewardedVideo" becomes "rewardedvideo" and matches, while "video" does not. This
// decides whether a finished secondary advert pays out.
bool ContainsReward(const std::string& placementId) {
    std::string lower = placementId;
    // `std::tolower` is undefined for negative values other than EOF, which a plain `char` above
    // 127 can be; taking the character as `unsigned char` avoids that.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("reward") != std::string::npos;
}

}  // namespace

void AdsManager::OnCreate() {
    // Goes first so that the base class settles which instance stays before any network work
    // begins.
    Singleton<AdsManager>::OnCreate();
    // Reaching the service makes the local test networks now, in a component hook, rather than
    // later from inside a button's click, while the world is walking its systems. It starts nothing.
    ads::Primary();
    // The remaining steps run on a duplicate as well; its object is already on its way out and
    // takes its requests with it.
    if (!adsEnabled) return;
    if (ads::SecondaryNetwork* secondary = ads::Secondary()) {
        // Registered before `Initialize`, so no event of the network can come before its listener.
        // `listening_` records it for `StopListening`.
        secondary->AddListener(*this);
        listening_ = true;
        secondary->Initialize(secondaryGameId, testMode);
    }
    // The completion callback is empty because nothing waits for it: the two requests below are
    // made straight away.
    if (ads::PrimaryNetwork* primary = ads::Primary())
        primary->Initialize([](const ads::InitializationStatus&) {});
    RequestInterstitial();
    RequestRewardedVideo();
}

void AdsManager::OnDeactivate() {
    StopListening();
}

void AdsManager::OnDestroy() {
    // A duplicate removes itself in its creation step and is never activated, so it never
    // deactivates either; it leaves the network here.
    StopListening();
}

void AdsManager::StopListening() {
    // Only a manager that registered has a network to leave; asking otherwise could start the
    // test networks during teardown.
    if (!listening_) return;
    // Deactivation and destruction both lead here; clearing the flag makes the second call return
    // early, so the listener is removed once per registration.
    listening_ = false;
    if (ads::SecondaryNetwork* secondary = ads::Secondary()) secondary->RemoveListener(*this);
}

void AdsManager::RequestInterstitial() {
    if (!adsEnabled) return;
    ads::PrimaryNetwork* primary = ads::Primary();
    if (!primary) return;
    // Overwrites the previous advert at once. If the network returns null the field stays empty,
    // which the show methods treat as not loaded.
    interstitial = primary->CreateInterstitial(primaryInterstitialId);
    if (!interstitial) return ReportNoAdObject("interstitial", primaryInterstitialId);
    // Handlers go on before `LoadAd`, so neither a successful nor a failed load can pass unheard.
    PrimaryInterstitialEvents();
    interstitial->LoadAd(AdRequest{});
}

// Unlike the interstitial request, this one does not look at `adsEnabled`, so a call made after
// start-up still fetches a rewarded advert with the switch off.
void AdsManager::RequestRewardedVideo() {
    ads::PrimaryNetwork* primary = ads::Primary();
    if (!primary) return;
    primaryRewardedAd = primary->CreateRewardedAd(primaryRewardedId);
    if (!primaryRewardedAd) return ReportNoAdObject("rewarded advert", primaryRewardedId);
    RewardedVideoEvents();
    primaryRewardedAd->LoadAd(AdRequest{});
}

void AdsManager::RequestBanner(AdSize size, AdPosition position) {
    if (!adsEnabled) return;
    // The old banner goes before the network is looked up, so it disappears even if no new one can
    // be made. With `adsEnabled` off the method has already returned and the old banner is left
    // alone.
    if (bannerView) bannerView->Destroy();
    ads::PrimaryNetwork* primary = ads::Primary();
    if (!primary) return;
    // Compares the size by value: `AdSize::Banner()` picks the standard unit, while
    // `AdSize::MediumRectangle()`, as used by `ShowBigBanner`, picks the big one.
    const std::string& adUnitId = size == AdSize::Banner() ? primaryBannerId : primaryBigBannerId;
    bannerView = primary->CreateBanner(adUnitId, size, position);
    if (!bannerView) return ReportNoAdObject("banner", adUnitId);
    PrimaryBannerEvents();
    bannerView->LoadAd(AdRequest{});
}

void AdsManager::DestoryBanner() {
    if (bannerView) bannerView->Destroy();
}

// Shows at most one advert per call. When neither network has one ready the call ends silently, so
// a caller must not wait for an advert to close.
void AdsManager::ShowInterstialAds() {
    if (!adsEnabled) return;
    ads::SecondaryNetwork* secondary = ads::Secondary();
    if (secondary && secondary->IsReady()) {
        secondary->Show();
    } else if (interstitial && interstitial->IsLoaded()) {
        ShowInterstitialPrimary();
    }
}

void AdsManager::ShowInterstitialPrimary() {
    // Repeats the checks of `ShowInterstialAds` because this method can also be called by name,
    // without passing through it.
    if (adsEnabled && interstitial && interstitial->IsLoaded()) interstitial->Show();
}

void AdsManager::ShowRewardAds() {
    ads::SecondaryNetwork* secondary = ads::Secondary();
    // Asks for the rewarded placement by name, whereas interstitials use `IsReady()` without one.
    // The name contains "reward", which `OnSecondaryAdsDidFinish` needs in order to pay out.
    if (secondary && secondary->IsReady(rewardedPlacementId)) {
        secondary->Show(rewardedPlacementId);
    } else if (primaryRewardedAd && primaryRewardedAd->IsLoaded()) {
        primaryRewardedAd->Show();
    }
}

void AdsManager::ShowPrimaryRewardAds() {
    if (primaryRewardedAd && primaryRewardedAd->IsLoaded()) primaryRewardedAd->Show();
}

// Stays with the secondary network: a loaded primary advert is not used as a substitute here,
// unlike in `ShowRewardAds`.
void AdsManager::ShowSecondaryRewardedVideo() {
    ads::SecondaryNetwork* secondary = ads::Secondary();
    if (secondary && secondary->IsReady(rewardedPlacementId)) {
        secondary->Show(rewardedPlacementId);
    } else {
        Log::Info("Rewarded video is not ready at the moment! Please try again later!");
    }
}

// Tests the same two conditions as `ShowRewardAds`, so true means that a call made now would find
// an advert to show. Keep both in step when either changes.
bool AdsManager::RewardedAdsAvailable() {
    ads::SecondaryNetwork* secondary = ads::Secondary();
    if (secondary && secondary->IsReady(rewardedPlacementId)) return true;
    return primaryRewardedAd && primaryRewardedAd->IsLoaded();
}

void AdsManager::PrimaryBannerEvents() {
    if (!bannerView) return;
    Attach(bannerView->onAdLoaded, *this, &AdsManager::HandleOnAdLoadedBanner);
    Attach(bannerView->onAdFailedToLoad, *this, &AdsManager::HandleOnAdFailedToLoadBanner);
    Attach(bannerView->onAdOpening, *this, &AdsManager::HandleOnAdOpenedBanner);
    Attach(bannerView->onAdClosed, *this, &AdsManager::HandleOnAdClosedBanner);
    Attach(bannerView->onAdLeavingApplication, *this, &AdsManager::HandleOnAdLeavingApplicationBanner);
}

void AdsManager::PrimaryInterstitialEvents() {
    if (!interstitial) return;
    Attach(interstitial->onAdLoaded, *this, &AdsManager::HandleOnAdLoaded);
    Attach(interstitial->onAdFailedToLoad, *this, &AdsManager::HandleOnAdFailedToLoad);
    Attach(interstitial->onAdOpening, *this, &AdsManager::HandleOnAdOpened);
    Attach(interstitial->onAdClosed, *this, &AdsManager::HandleOnAdClosed);
    Attach(interstitial->onAdLeavingApplication, *this, &AdsManager::HandleOnAdLeavingApplication);
}

// Meant to run once per ad object, as `RewardedVideoEvents` is called right after creation. A
// second call on the same object would attach a second set of handlers, and one earned reward
// would then be raised twice.
void AdsManager::RewardedVideoEvents() {
    if (!primaryRewardedAd) return;
    Attach(primaryRewardedAd->onAdLoaded, *this, &AdsManager::HandleRewardedAdLoaded);
    Attach(primaryRewardedAd->onAdFailedToLoad, *this, &AdsManager::HandleRewardedAdFailedToLoad);
    Attach(primaryRewardedAd->onAdOpening, *this, &AdsManager::HandleRewardedAdOpening);
    Attach(primaryRewardedAd->onAdFailedToShow, *this, &AdsManager::HandleRewardedAdFailedToShow);
    Attach(primaryRewardedAd->onUserEarnedReward, *this, &AdsManager::HandleUserEarnedReward);
    Attach(primaryRewardedAd->onAdClosed, *this, &AdsManager::HandleRewardedAdClosed);
}

// ---- Primary network handlers -------------------------------------------------------------------

void AdsManager::HandleOnAdLoadedBanner() {
    // The interstitial handler logs the same text, so the log alone does not tell which of the two
    // loaded.
    Log::Info("HandleAdLoaded event received");
}

void AdsManager::HandleOnAdFailedToLoadBanner(const std::string& message) {
    Log::Info("HandleFailedToReceiveAd event received with message: " + message);
}

void AdsManager::HandleOnAdOpenedBanner() {
    Log::Info("HandleAdOpened event received");
}

void AdsManager::HandleOnAdClosedBanner() {
    Log::Info("HandleAdClosed event received");
}

void AdsManager::HandleOnAdLeavingApplicationBanner() {
    Log::Info("HandleAdLeavingApplication event received");
}

void AdsManager::HandleOnAdLoaded() {
    Log::Info("HandleAdLoaded event received");
}

void AdsManager::HandleOnAdFailedToLoad(const std::string& message) {
    // Not retried: for the rest of the run interstitials come from the secondary network alone.
    Log::Info("HandleFailedToReceiveAd event received with message: " + message);
}

void AdsManager::HandleOnAdOpened() {
    Log::Info("HandleAdOpened event received");
}

void AdsManager::HandleOnAdClosed() {
    // A closed interstitial is replaced here so that the next break has one loading. If
    // `adsEnabled` was switched off in the meantime, the request returns without replacing it.
    RequestInterstitial();
    Log::Info("HandleAdClosed event received");
}

void AdsManager::HandleOnAdLeavingApplication() {
    Log::Info("HandleAdLeavingApplication event received");
}

void AdsManager::HandleRewardedAdLoaded() {
    Log::Info("HandleRewardedAdLoaded event received");
}

void AdsManager::HandleRewardedAdFailedToLoad(const std::string& message) {
    // A failed load leads straight to another request, with no delay or limit. This relies on
    // callbacks arriving in a later frame: a network that reported failure from inside `LoadAd`
    // would make the two methods call each other without end.
    RequestRewardedVideo();
    Log::Info("HandleRewardedAdFailedToLoad event received with message: " + message);
}

void AdsManager::HandleRewardedAdOpening() {
    Log::Info("HandleRewardedAdOpening event received");
}

void AdsManager::HandleRewardedAdFailedToShow(const std::string& message) {
    // The advert that could not be shown is given up and a new one is loaded in its place.
    RequestRewardedVideo();
    Log::Info("HandleRewardedAdFailedToShow event received with message: " + message);
}

// The network's reward details are ignored; the listeners decide what the player gets. Closing is
// a separate event, so an advert closed without this one is replaced but pays nothing.
void AdsManager::HandleUserEarnedReward(const ads::Reward&) {
    if (!OnUserEarnedReward.Empty()) OnUserEarnedReward.Invoke();
}

void AdsManager::HandleRewardedAdClosed() {
    RequestRewardedVideo();
    Log::Info("HandleRewardedAdClosed event received");
}

// ---- Secondary network listener -----------------------------------------------------------------

void AdsManager::OnSecondaryAdsReady(const std::string&) {}

// Needs no action: readiness is asked for with `IsReady` when an advert is about to be shown, so
// no state is kept from these events.
void AdsManager::OnSecondaryAdsDidError(const std::string&) {}

void AdsManager::OnSecondaryAdsDidStart(const std::string&) {}

void AdsManager::OnSecondaryAdsDidFinish(const std::string& placementId, ShowResult result) {
    switch (result) {
        case ShowResult::Failed:
            Log::Warning("The ad did not finish due to an error.");
            break;
        case ShowResult::Finished:
            // Only a finished advert pays, and only for a reward placement: "rewardedVideo" raises
            // the event, a finished "video" does not, and a skipped advert falls to the case
            // below.
            if (ContainsReward(placementId) && !OnUserEarnedReward.Empty()) OnUserEarnedReward.Invoke();
            break;
        case ShowResult::Skipped:
            break;
    }
}

// ---- UI actions -----------------------------------------------------------------------------------

void AdsUIActions::ShowBanner() {
    // The manager is looked up at each click, so a button works with whichever instance exists
    // then and does nothing without one.
    if (AdsManager* manager = AdsManager::Instance())
        manager->RequestBanner(AdSize::Banner(), bannerPosition);
}

void AdsUIActions::ShowBigBanner() {
    if (AdsManager* manager = AdsManager::Instance())
        manager->RequestBanner(AdSize::MediumRectangle(), bannerPosition);
}

void AdsUIActions::HideBanner() {
    if (AdsManager* manager = AdsManager::Instance()) manager->DestoryBanner();
}

void AdsUIActions::ShowInterstitial() {
    if (AdsManager* manager = AdsManager::Instance()) manager->ShowInterstialAds();
}

// `destroyOnLoad` is inherited rather than declared in `AdsManager`. `RequestBanner` is not
// registered as an operation; `AdsUIActions` offers it to buttons with the size already chosen.
IRONPAW_REFLECT(AdsManager, "AdsManager")
    .Field("destroyOnLoad", &AdsManager::destroyOnLoad)
    .Field("adsEnabled", &AdsManager::adsEnabled)
    .Field("primaryBannerId", &AdsManager::primaryBannerId)
    .Field("primaryBigBannerId", &AdsManager::primaryBigBannerId)
    .Field("primaryInterstitialId", &AdsManager::primaryInterstitialId)
    .Field("primaryRewardedId", &AdsManager::primaryRewardedId)
    .Field("secondaryGameId", &AdsManager::secondaryGameId)
    .Field("testMode", &AdsManager::testMode)
    .Op("RequestInterstitial", &AdsManager::RequestInterstitial)
    .Op("RequestRewardedVideo", &AdsManager::RequestRewardedVideo)
    .Op("DestoryBanner", &AdsManager::DestoryBanner)
    .Op("ShowInterstialAds", &AdsManager::ShowInterstialAds)
    .Op("ShowInterstitialPrimary", &AdsManager::ShowInterstitialPrimary)
    .Op("ShowRewardAds", &AdsManager::ShowRewardAds)
    .Op("ShowPrimaryRewardAds", &AdsManager::ShowPrimaryRewardAds)
    .Op("ShowSecondaryRewardedVideo", &AdsManager::ShowSecondaryRewardedVideo)
    .Op("RewardedAdsAvailable", &AdsManager::RewardedAdsAvailable);
IRONPAW_REFLECT(AdsUIActions, "AdsUIActions")
    .Field("bannerPosition", &AdsUIActions::bannerPosition)
    .Op("ShowBanner", &AdsUIActions::ShowBanner)
    .Op("ShowBigBanner", &AdsUIActions::ShowBigBanner)
    .Op("HideBanner", &AdsUIActions::HideBanner)
    .Op("ShowInterstitial", &AdsUIActions::ShowInterstitial);
