// Agents of a crowd on a baked mesh, stepped by hand (no world).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nav_test_support.h"
#include "navigation/nav_crowd.h"

using namespace ironpaw;
using namespace navtest;

namespace {

// Steps NavMeshCrowd directly, so a failure here points at the crowd and not at the components
// built on it. Make bakes geometry and hands the mesh to a new crowd. Tests then add agents, keep
// the returned ids, set destinations and advance time through RunUntil. Mesh and crowd share one
// NavMesh, so an obstacle or area cost changed on the mesh later also affects the crowd's
// planning.
constexpr float kStep = 1.0f / 50.0f;

// The mesh is declared before the crowd, so it is released after the crowd that plans on it.
struct CrowdFixture : ::testing::Test {
    std::shared_ptr<NavMesh> mesh;
    std::unique_ptr<NavMeshCrowd> crowd;

    // ASSERT_TRUE needs a function that returns void, so the results go into members. Calling it
    // again replaces both mesh and crowd, and ids from the earlier crowd must not be used with the
    // new one.
    void Make(const NavMeshGeometry& g) {
        mesh = MeshOf(NavMesh::Bake(g, {}));
        ASSERT_TRUE(mesh);
        crowd = std::make_unique<NavMeshCrowd>(mesh, 16);
    }
    /// Steps until `done` holds or `seconds` have passed; returns the seconds taken.
    template <class Done>
    float RunUntil(float seconds, Done done) {
        float t = 0;
        while (t < seconds && !done()) {
            // `done` is asked before every update, so predicates can also record values per step.
            // A timeout ends the loop silently, and the test has to check the outcome itself.
            crowd->Update(kStep);
            t += kStep;
        }
        return t;
    }
    float FlatDistance(const Vector3& a, const Vector3& b) {
        return Vector3::Distance({a.x, 0, a.z}, {b.x, 0, b.z});
    }
};

}  // namespace

TEST_F(CrowdFixture, WalksAroundAnObstacleAndStopsWithinStoppingDistance) {
    NavMeshGeometry g;
    AddFloor(g);
    Make(g);
    // Added after the crowd was created, so the path below only bends if the crowd plans on this
    // same mesh. An id of 0 would mean that the obstacle was not added.
    ASSERT_NE(mesh->AddCylinderObstacle({0, 0, 0}, 1.0f, 2.0f), 0u);
    NavMeshAgentParams p;
    p.stoppingDistance = 1.5f;
    const int id = crowd->AddAgent({0, 0, -6}, p);
    ASSERT_GE(id, 0);
    const Vector3 goal{0, 0, 6};
    ASSERT_TRUE(crowd->SetDestination(id, goal));
    EXPECT_TRUE(crowd->State(id).hasPath);
    EXPECT_FALSE(crowd->State(id).pathPending) << "paths are found at once";
    EXPECT_GT(crowd->RemainingDistance(id), 12.0f) << "longer than the straight line";

    float closest = 100;
    // The speed is also zero before the first step, so the remaining distance has to be part of
    // the condition.
    RunUntil(20, [&] {
        closest = std::min(closest, FlatDistance(crowd->State(id).position, {0, 0, 0}));
        return crowd->State(id).velocity.Magnitude() < 0.01f && crowd->RemainingDistance(id) < 2;
    });
    // Keep running: an arrived agent must stay put.
    RunUntil(1, [] { return false; });
    const NavMeshAgentState s = crowd->State(id);
    EXPECT_GT(closest, 1.3f) << "never inside the obstacle";
    EXPECT_LE(crowd->RemainingDistance(id), p.stoppingDistance + 0.05f);
    EXPECT_GT(FlatDistance(s.position, goal), p.stoppingDistance - 0.3f)
        << "stopped at the distance, not at the goal";
    EXPECT_LT(s.velocity.Magnitude(), 0.01f);
    // The agent no longer wants to move either, so it is not merely held in place while still
    // pushing toward the goal.
    EXPECT_LT(s.desiredVelocity.Magnitude(), 0.01f);
    EXPECT_TRUE(s.hasPath) << "arriving keeps the path";
    EXPECT_EQ(s.pathStatus, NavMeshPathStatus::Complete);
}

TEST_F(CrowdFixture, OffMeshDestinationSnapsToTheNearestMeshPoint) {
    NavMeshGeometry g;
    AddFloor(g);
    Make(g);
    const int id = crowd->AddAgent({0, 0, 0}, {});
    // Beyond the floor's +z edge and 5 units up, as a point around a target can be.
    ASSERT_TRUE(crowd->SetDestination(id, {2, 5, 14}));
    // The mesh ends near z = 9.5, so the nearest point is about 4.5 away on z and 5 down, some 6.7
    // units in all. The snap search has to reach at least that far, while the point at z = 1000
    // below must stay out of its range.
    const Vector3 d = crowd->State(id).destination;
    EXPECT_NEAR(d.x, 2, 0.1f);
    EXPECT_NEAR(d.y, 0, 0.2f);
    EXPECT_GT(d.z, 9.0f);
    EXPECT_LT(d.z, 10.0f);
    EXPECT_EQ(crowd->State(id).pathStatus, NavMeshPathStatus::Complete);
    RunUntil(10, [&] { return crowd->RemainingDistance(id) < 0.05f; });
    EXPECT_LT(FlatDistance(crowd->State(id).position, d), 0.1f);

    EXPECT_FALSE(crowd->SetDestination(id, {0, 0, 1000})) << "far beyond any search";
    EXPECT_FALSE(crowd->SetDestination(id, {std::numeric_limits<float>::quiet_NaN(), 0, 0}));
    EXPECT_TRUE(crowd->State(id).hasPath) << "a refused destination keeps the old path";
}

TEST_F(CrowdFixture, UnreachableDestinationWalksToTheNearestReachablePoint) {
    Make(FloorAndIsland());
    const int id = crowd->AddAgent({0, 0, 0}, {});
    ASSERT_TRUE(crowd->SetDestination(id, {30, 0, 0}));
    EXPECT_EQ(crowd->State(id).pathStatus, NavMeshPathStatus::Partial);
    // The distance is measured to the end of the partial path, so it can reach zero although the
    // island cannot be reached.
    RunUntil(10, [&] { return crowd->RemainingDistance(id) < 0.05f; });
    const NavMeshAgentState s = crowd->State(id);
    EXPECT_GT(s.position.x, 8.5f);
    EXPECT_LT(s.position.x, 10.0f);
    EXPECT_FALSE(s.pathPending) << "no endless replanning toward the island";
    EXPECT_EQ(s.pathStatus, NavMeshPathStatus::Partial);
}

TEST_F(CrowdFixture, StoppedAgentKeepsItsPathAndResetDropsIt) {
    NavMeshGeometry g;
    AddFloor(g);
    Make(g);
    NavMeshAgentParams p;
    // A high acceleration makes both starting and braking short, so each one-second run below is
    // long enough to show the settled behaviour.
    p.acceleration = 100;
    const int id = crowd->AddAgent({0, 0, -8}, p);
    ASSERT_TRUE(crowd->SetDestination(id, {0, 0, 8}));
    RunUntil(1, [] { return false; });
    const float before = crowd->State(id).position.z;
    EXPECT_GT(before, -6.0f);

    crowd->SetStopped(id, true);
    RunUntil(1, [] { return false; });
    // Taken a second after the stop, so that braking does not count as movement in the comparison.
    const float stoppedAt = crowd->State(id).position.z;
    RunUntil(1, [] { return false; });
    EXPECT_NEAR(crowd->State(id).position.z, stoppedAt, 0.01f);
    EXPECT_TRUE(crowd->State(id).hasPath);
    EXPECT_GT(crowd->RemainingDistance(id), 5.0f);

    // The stop is lifted before the reset, so that the agent stands still for lack of a path and
    // not because of the flag.
    crowd->SetStopped(id, false);
    crowd->ResetPath(id);
    RunUntil(1, [] { return false; });
    const NavMeshAgentState s = crowd->State(id);
    EXPECT_FALSE(s.hasPath);
    EXPECT_EQ(s.pathStatus, NavMeshPathStatus::Invalid);
    EXPECT_EQ(crowd->RemainingDistance(id), 0.0f);
    EXPECT_LT(s.velocity.Magnitude(), 0.01f);
    EXPECT_EQ(s.destination, s.position) << "no destination: the agent's own position";
}

TEST_F(CrowdFixture, WarpAndOutsideMovesKeepTheDestination) {
    Make(FloorWithWall());
    const int id = crowd->AddAgent({-5, 0, -5}, {});
    ASSERT_TRUE(crowd->SetDestination(id, {-5, 0, 5}));
    // A long jump through the wall is a warp: the agent lands on the far side.
    ASSERT_TRUE(crowd->Warp(id, {-5, 0, 4}));
    EXPECT_LT(FlatDistance(crowd->State(id).position, {-5, 0, 4}), 0.05f);
    // From z = 4 only one unit is left to the goal. The old route led around the end of the wall
    // and was many times longer.
    EXPECT_LT(crowd->RemainingDistance(id), 1.1f) << "the path is planned again from the new place";
    EXPECT_FALSE(crowd->Warp(id, {0, 0, 50}));

    // A short move slides along the surface and stops at the wall instead of passing it.
    crowd->ResetPath(id);
    ASSERT_TRUE(crowd->Warp(id, {-5, 0, 1.5f}));
    // Asks for a point closer to the wall than the mesh goes. The mesh ends about 0.75 from the
    // wall's middle, a quarter unit of wall plus an agent radius of 0.5, so the agent is held
    // there.
    crowd->MoveTo(id, {-5, 0, 0.5f});
    EXPECT_GT(crowd->State(id).position.z, 0.7f);
}

TEST_F(CrowdFixture, AgentAwayFromTheMeshWaitsUntilMovedNearIt) {
    NavMeshGeometry g;
    AddFloor(g);
    Make(g);
    // An agent far above the floor still gets a valid id. It takes up a place in the crowd but has
    // no position on the mesh and cannot accept a destination.
    const int id = crowd->AddAgent({0, 30, 0}, {});
    ASSERT_GE(id, 0);
    EXPECT_FALSE(crowd->State(id).isOnNavMesh);
    EXPECT_FALSE(crowd->SetDestination(id, {0, 0, 5}));
    crowd->Update(kStep);
    EXPECT_FALSE(crowd->State(id).isOnNavMesh);
    crowd->MoveTo(id, {1, 0.2f, 1});
    // The agent is expected on the mesh only after an update that follows the move.
    crowd->Update(kStep);
    EXPECT_TRUE(crowd->State(id).isOnNavMesh);
    EXPECT_TRUE(crowd->SetDestination(id, {0, 0, 5}));
}

TEST_F(CrowdFixture, AgentsPassingHeadOnAvoidEachOther) {
    NavMeshGeometry g;
    AddFloor(g);
    Make(g);
    const int a = crowd->AddAgent({0, 0, -6}, {});
    // The two lanes are only 0.1 apart, so without avoidance the agents would pass almost through
    // each other's centres.
    const int b = crowd->AddAgent({0.1f, 0, 6}, {});
    ASSERT_TRUE(crowd->SetDestination(a, {0, 0, 6}));
    ASSERT_TRUE(crowd->SetDestination(b, {0.1f, 0, -6}));
    float closest = 100;
    RunUntil(15, [&] {
        closest = std::min(closest, FlatDistance(crowd->State(a).position, crowd->State(b).position));
        return crowd->RemainingDistance(a) < 0.1f && crowd->RemainingDistance(b) < 0.1f;
    });
    // The centres of two agents that just touch are 1.0 apart, so this allows an overlap of up to
    // 0.3.
    EXPECT_GT(closest, 0.7f) << "two agents of radius 0.5 barely overlap at worst";
    EXPECT_LT(crowd->RemainingDistance(a), 0.1f);
    EXPECT_LT(crowd->RemainingDistance(b), 0.1f);
}

TEST_F(CrowdFixture, FullCrowdAndRemovedAgents) {
    NavMeshGeometry g;
    AddFloor(g);
    Make(g);
    // Replaces the crowd from Make with one that has room for two agents, on the same mesh.
    crowd = std::make_unique<NavMeshCrowd>(mesh, 2);
    const int a = crowd->AddAgent({0, 0, 0}, {});
    const int b = crowd->AddAgent({2, 0, 0}, {});
    EXPECT_GE(b, 0);
    EXPECT_EQ(crowd->AddAgent({4, 0, 0}, {}), -1);
    crowd->RemoveAgent(a);
    EXPECT_FALSE(crowd->IsValid(a));
    EXPECT_FALSE(crowd->SetDestination(a, {0, 0, 5}));
    EXPECT_EQ(crowd->AgentCount(), 1);
    // Only success is checked and not a particular id, since the test makes no promise about how
    // freed places are numbered.
    EXPECT_GE(crowd->AddAgent({4, 0, 0}, {}), 0);
}

TEST_F(CrowdFixture, DestinationAskedForAgainIsPlannedAgainOnceCostsOrAreasChanged) {
    // A floor crossed by a strip of area 3 from its -x edge to x = 6, leaving a way round at +x.
    constexpr int kStrip = 3;
    // The plain floors cover z from -10 to -1 and from 1 to 10. The strip joins them from x = -10
    // to 6 and an ordinary patch from x = 6 to 10, so the two ways across differ only in area and
    // length.
    NavMeshGeometry g;
    AddFloor(g, {0, 0, -5.5f}, {20, 0, 9});
    AddFloor(g, {0, 0, 5.5f}, {20, 0, 9});
    AddFloor(g, {-2, 0, 0}, {16, 0, 2}, kStrip);
    AddFloor(g, {8, 0, 0}, {4, 0, 2});
    const Vector3 from{-4, 0, -6}, to{-4, 0, 5};
    struct Change {
        const char* what;
        void (*apply)(NavMesh&, NavMeshCrowd&, int id);
    };
    const Change changes[] = {
        {"the strip's cost raised", [](NavMesh& m, NavMeshCrowd&, int) { m.SetAreaCost(kStrip, 50); }},
        {"the strip left out of the agent's areas",
         [](NavMesh&, NavMeshCrowd& c, int id) {
             // The current parameters are read, changed in one field and written back, so that
             // nothing but the area mask differs from before.
             NavMeshAgentParams p = c.Params(id);
             p.areaMask = NavMeshAreas::AllAreas & ~(1 << kStrip);
             c.SetParams(id, p);
         }},
    };
    for (const Change& change : changes) {
        // Each change starts with a fresh mesh, so the raised cost of the first case does not leak
        // into the second.
        Make(g);
        const int id = crowd->AddAgent(from, {});
        ASSERT_TRUE(crowd->SetDestination(id, to));
        NavMeshPath path;
        ASSERT_TRUE(crowd->GetPath(id, path));
        EXPECT_EQ(path.corners.size(), 2u) << change.what << ": in plain sight, the way is straight";
        EXPECT_NEAR(crowd->RemainingDistance(id), 11.0f, 0.1f) << change.what;
        RunUntil(0.5f, [] { return false; });
        ASSERT_TRUE(crowd->SetDestination(id, to)) << change.what;
        const float straight = crowd->RemainingDistance(id);
        EXPECT_LT(straight, 11.0f) << change.what << ": the same destination again keeps the way";

        change.apply(*mesh, *crowd, id);
        ASSERT_TRUE(crowd->SetDestination(id, to)) << change.what;
        // Going round by x = 6 takes about 24 units from the start against 11 straight across, so
        // a gain of more than 8 cannot come from small differences in the path.
        EXPECT_GT(crowd->RemainingDistance(id), straight + 8.0f) << change.what << ": round the strip";
        ASSERT_TRUE(crowd->GetPath(id, path));
        for (const Vector3& c : path.corners) {
            // Corners with z between -1 and 1 lie in the band of the strip, where the way must run
            // over the patch beyond x = 6. The bound of 5.5 leaves half a unit of tolerance.
            if (std::abs(c.z) < 1) {
                EXPECT_GT(c.x, 5.5f) << change.what << ": crosses the strip at x = " << c.x;
            }
        }
    }
}
