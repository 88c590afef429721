#include "levels_test_support.h"

namespace levels_test {

IRONPAW_REFLECT(TestCampaign, "TestCampaign").Base<LevelManager>();
IRONPAW_REFLECT(FakeAds, "FakeAds").Op("DestoryBanner", &FakeAds::DestoryBanner);

}  // namespace levels_test
