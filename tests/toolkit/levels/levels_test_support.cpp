#include "levels_test_support.h"

namespace levels_test {

IRONPAW_REFLECT(TestCampaign, "CampaignLevelManager").Base<LevelManager>();
IRONPAW_REFLECT(FakeAds, "AdsManager").Op("DestoryBanner", &FakeAds::DestoryBanner);

}  // namespace levels_test
