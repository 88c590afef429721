// Cutting a path into evenly spaced points along its route, and path lengths.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "support/quiet_log.h"
#include "toolkit/navigation/navigation.h"

using namespace ironpaw;
using KRTOOLS::NavigationSystem::NavigationSystem;
using KRTOOLS::NavigationSystem::Path;

namespace {

// The ASSERTs need a void function and leave only this helper, so one failing case does not stop
// the others. The size check also guards the indexing in the loop.
void ExpectPoints(const std::optional<Path>& actual, const Path& expected, const char* what) {
    ASSERT_TRUE(actual.has_value()) << what;
    ASSERT_EQ(actual->size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR((*actual)[i].x, expected[i].x, 1e-5f) << what << ", point " << i;
        EXPECT_NEAR((*actual)[i].y, expected[i].y, 1e-5f) << what << ", point " << i;
        EXPECT_NEAR((*actual)[i].z, expected[i].z, 1e-5f) << what << ", point " << i;
    }
}

TEST(PathAsSteps, SpacesPointsAStepApartAlongTheRouteAndDropsTheShortRemainder) {
    struct Case {
        const char* what;
        Path path;
        float step;
        Path expected;
    };
    // Points are spaced by distance along the route. Around the corner with step 1: the first leg
    // is 1.5 long, giving a point at 1 with 0.5 left over; the next point lies 0.5 into the second
    // leg, the one after at 1.5, and the last 0.5 is dropped. So the path's end appears only when
    // a step happens to land on it, and spacing can be shorter than a step where legs are short.
    const Case cases[] = {
        {"straight 2.5 with step 1", {{0, 0, 0}, {2.5f, 0, 0}}, 1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
        {"one point", {{4, 1, 2}}, 1, {{4, 1, 2}}},
        {"corners nearer than a step: the leftover ends on the next corner, not carried further",
         {{0, 0, 0}, {0.3f, 0, 0}, {0.6f, 0, 0}, {0.9f, 0, 0}},
         1,
         {{0, 0, 0}, {0.6f, 0, 0}, {0.9f, 0, 0}}},
        {"a leg of an exact multiple ends on its corner and the next step starts there",
         {{0, 0, 0}, {2, 0, 0}, {2, 0, 1.5f}},
         1,
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 1}}},
        {"around a corner the spacing is measured along the route",
         {{0, 0, 0}, {1.5f, 0, 0}, {1.5f, 0, 2}},
         1,
         {{0, 0, 0}, {1, 0, 0}, {1.5f, 0, 0.5f}, {1.5f, 0, 1.5f}}},
        {"a step longer than the whole route keeps only the start", {{0, 0, 0}, {0, 0, 3}}, 5, {{0, 0, 0}}},
        {"points in three dimensions", {{0, 0, 0}, {0, 3, 4}}, 2.5f, {{0, 0, 0}, {0, 1.5f, 2}, {0, 3, 4}}},
        {"an empty path stays empty", {}, 1, {}},
    };
    for (const Case& c : cases)
        ExpectPoints(NavigationSystem::PathAsSteps(c.path, c.step), c.expected, c.what);
}

TEST(PathAsSteps, NoPathStaysNoneAndAStepThatIsNotPositiveIsAnArgumentError) {
    // The absent path is handled before the step is looked at, so even a step of 0 gives none and
    // does not throw.
    EXPECT_FALSE(NavigationSystem::PathAsSteps(std::nullopt, 1).has_value());
    EXPECT_FALSE(NavigationSystem::PathAsSteps(std::nullopt, 0).has_value())
        << "none is returned before the check";
    const Path path{{0, 0, 0}, {1, 0, 0}};
    // NaN is listed because comparisons with it are false: a test for step <= 0 would let it
    // through, while one that demands step > 0 rejects it.
    for (float bad : {0.0f, -1.0f, NAN}) {
        try {
            (void)NavigationSystem::PathAsSteps(path, bad);
            // Reached only if the call returned. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "no error for step " << bad;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "stepLength must be > 0");
        }
    }
}

TEST(PathAsSteps, AStepTooSmallForTheRouteStopsAtTheCapInsteadOfRunningOn) {
    test::QuietLog quiet;
    // Far from the origin a step this small does not move a float: without a guard the loop
    // would never end; near it, it would ask for a billion points.
    const auto far = NavigationSystem::PathAsSteps(Path{{1e6f, 0, 0}, {1e6f + 1, 0, 0}}, 1e-9f);
    ASSERT_TRUE(far.has_value());
    // Neighbouring floats near 1,000,000 are 0.0625 apart, so adding 1e-9 changes nothing. Only
    // the upper bound is required, as the loop may give up before reaching it.
    EXPECT_LE(far->size(), 65536u);
    const auto near = NavigationSystem::PathAsSteps(Path{{0, 0, 0}, {1, 0, 0}}, 1e-9f);
    ASSERT_TRUE(near.has_value());
    // One unit in steps of 1e-9 would be a billion points, so here the cap is met exactly.
    EXPECT_EQ(near->size(), 65536u);
    EXPECT_TRUE(quiet.sink.HasContaining(LogLevel::Warning, "cut short"));
}

TEST(PathLengths, TotalIsTheSumOfTheLegsAndZeroWithoutTwoPoints) {
    EXPECT_FLOAT_EQ(NavigationSystem::CalculateTotalDistance(Path{{1, 2, 3}, {4, 6, 3}}),
                    NavigationSystem::CalculateLinearDistance({1, 2, 3}, {4, 6, 3}));
    // The legs are added, 3 + 4 = 7; the straight distance between the ends would be 5.
    EXPECT_FLOAT_EQ(NavigationSystem::CalculateTotalDistance(Path{{0, 0, 0}, {3, 0, 0}, {3, 0, 4}}), 7);
    // No path and a single point both have no leg, so both give 0 and callers need not check
    // first.
    EXPECT_EQ(NavigationSystem::CalculateTotalDistance(std::nullopt), 0);
    EXPECT_EQ(NavigationSystem::CalculateTotalDistance(Path{{5, 5, 5}}), 0);
    EXPECT_FLOAT_EQ(PathCalculator::CalculateDistance(Path{{0, 0, 0}, {3, 0, 0}, {3, 0, 4}}), 7);
    EXPECT_FLOAT_EQ(PathCalculator::CalculateDistance({0, 0, 0}, {0, 3, 4}), 5);
}

}  // namespace
