#pragma once
// The advertising service lives in a library that this one does not link: it is reached through
// its registered name and operations, like an authored event list would.

#include <string>

namespace campaign_detail {

/// Calls the no-argument operation `op` of the first active "AdsManager". Without one, logs the
/// singleton's missing-instance error; returns false when nothing was called.
bool CallAdverts(const std::string& op);

/// "DestoryBanner" then "ShowInterstialAds".
void BannerOffInterstitialOn();

}  // namespace campaign_detail
