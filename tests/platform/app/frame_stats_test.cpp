// The frame statistics' percentiles, read from a histogram whose buckets are made as frames land.

#include <gtest/gtest.h>

#include "frame_stats.h"

using namespace ironpaw;
using ironpaw::detail::FrameStatsCollector;

TEST(FrameStats, PercentilesSpanBucketPagesAndTheOverflow) {
    // 98 frames at 1.5 ms, one at 7.2 ms (another page of buckets), one past the last bucket.
    std::vector<double> ms(98, 1.5);
    ms.push_back(7.2);
    ms.push_back(450.0);
    FrameStatsCollector stats(false);
    for (double t : ms)
        stats.Add(t, {});
    FrameStats s = stats.Summary();
    EXPECT_EQ(s.frames, 100);
    EXPECT_DOUBLE_EQ(s.cpuMedianMs, 1.5);
    EXPECT_DOUBLE_EQ(s.cpuP99Ms, 7.2);
    EXPECT_DOUBLE_EQ(s.cpuMaxMs, 450.0);  // kept exactly, though counted in the last bucket
}
