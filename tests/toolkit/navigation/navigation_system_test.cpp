// The per-frame guidance: the path from the body to its destination in both kinds, the line that
// shows it, the arrow, the destination marker, and what stops or keeps them.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "camera/camera.h"
#include "navigation/components.h"
#include "render/components.h"
#include "support/quiet_log.h"
#include "toolkit/navigation/navigation.h"

using namespace ironpaw;
using KRTOOLS::NavigationSystem::NavigationRenderer;
using KRTOOLS::NavigationSystem::NavigationSystem;
using KRTOOLS::NavigationSystem::NavigationType;
using KRTOOLS::NavigationSystem::Path;
using KRTOOLS::UI::Indicators::Indicator;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

/// A 20 x 20 floor with a wall across its middle (x -6..6 at z = 0) that routes must go around.
std::shared_ptr<NavMesh> YardMesh() {
    // The plane spans -10..10 on x and z. The box is centred at the origin in x and z, so it
    // blocks x -6..6 and z -0.5..0.5, leaving a 4-unit gap at either end.
    NavMeshGeometry g;
    g.AddPlane(Matrix4x4::Identity(), {}, {20, 0, 20}, NavMeshAreas::Walkable);
    g.AddBox(Matrix4x4::Identity(), {0, 1, 0}, {12, 2, 1}, NavMeshAreas::NotWalkable);
    auto baked = NavMesh::Bake(g, {});
    EXPECT_TRUE(baked) << (baked ? "" : baked.GetError().message);
    // A failed bake has already failed the test above; null is returned so that the error result
    // is not read as a mesh.
    return baked ? std::shared_ptr<NavMesh>(std::move(baked).Get()) : nullptr;
}

/// A body, its destination, and the guidance between them: a line, an arrow and a marker.
struct Guidance : ::testing::Test {
    World world;
    SceneObject* body = nullptr;
    SceneObject* goal = nullptr;
    SceneObject* arrow = nullptr;
    LineRenderer* line = nullptr;
    Indicator* marker = nullptr;
    NavigationRenderer* renderer = nullptr;
    NavigationSystem* navigation = nullptr;

    void SetUp() override {
        world.CreateScene("Yard");
        SceneObject& cameraObject = world.CreateObject("Main Camera");
        cameraObject.SetTag("MainCamera");
        // 20 up and 20 back with a 45 degree pitch looks at the origin, midway between body and
        // goal, so both lie ahead of the camera.
        cameraObject.SetPosition({0, 20, -20});
        cameraObject.SetRotation(Quaternion::Euler(45, 0, 0));
        cameraObject.AddComponent<Camera>();
        body = &world.CreateObject("Body");
        body->SetPosition({0, 0, -6});
        goal = &world.CreateObject("Goal");
        goal->SetPosition({0, 0, 6});
        SceneObject& guidance = world.CreateObject("Guidance");
        arrow = &world.CreateObject("Arrow", &guidance);
        line = &world.CreateObject("Line", &guidance).AddComponent<LineRenderer>();
        SceneObject& markerObject = world.CreateObject("Marker");
        markerObject.AddComponent<ui::RectTransform>();
        marker = &markerObject.AddComponent<Indicator>();
        // The marker starts hidden, so a test that finds it active knows the renderer switched it
        // on.
        markerObject.SetActive(false);
        renderer = &guidance.AddComponent<NavigationRenderer>();
        renderer->pointer = Ref<SceneObject>(arrow);
        renderer->lineRenderer = Ref<LineRenderer>(line);
        renderer->targetIndicator = Ref<Indicator>(marker);
        // The system sits on the body, not on the guidance object, so switching the renderer's
        // object off does not stop the path from being computed.
        navigation = &body->AddComponent<NavigationSystem>();
        navigation->navigationRenderer = Ref<NavigationRenderer>(renderer);
        navigation->source = Ref<SceneObject>(body);
        navigation->target = Ref<SceneObject>(goal);
        // navigationType is left at its default, the mesh kind. Tests of straight paths must set
        // LinearPath before their first frame.
        navigation->autoUpdatePath = true;
    }

    void Frame() { world.Tick(kFrame); }
    void UseYardMesh() { world.GetSystem<NavMeshSystem>().SetMesh(YardMesh()); }
    Vector3 ArrowHeading() const { return arrow->Forward(); }
};

TEST_F(Guidance, ALinearPathWithoutStepsDrawsOnePointOnTheTargetAndTurnsTheArrowLevel) {
    navigation->navigationType = NavigationType::LinearPath;
    // From the body at (0, 0, -6) the offset is (3, 5, 4). Dropping the height leaves (3, 0, 4),
    // of length 5, hence the heading (0.6, 0, 0.8) expected below.
    goal->SetPosition({3, 5, -2});  // up and to the side: the arrow still lies level
    Frame();
    ASSERT_TRUE(navigation->path.has_value());
    ASSERT_EQ(navigation->path->size(), 2u);
    EXPECT_EQ((*navigation->path)[0], body->Position());
    // The line leaves out the path's first point, the source itself, so a two-point path draws one
    // point.
    ASSERT_EQ(line->PositionCount(), 1);
    EXPECT_EQ(line->GetPosition(0), goal->Position());
    const Vector3 heading = ArrowHeading();
    EXPECT_NEAR(heading.y, 0, 1e-5f);
    EXPECT_NEAR(heading.x, 0.6f, 1e-4f);
    EXPECT_NEAR(heading.z, 0.8f, 1e-4f);
    EXPECT_TRUE(marker->Object().ActiveSelf()) << "the marker shows once it is placed";
}

TEST_F(Guidance, ALinearPathWithStepsGivesEvenlySpacedLinePointsThatLandOnTheTarget) {
    navigation->navigationType = NavigationType::LinearPath;
    navigation->useStepLength = true;
    navigation->stepLength = 2;
    Frame();  // 12 units: six steps
    ASSERT_EQ(line->PositionCount(), 6);
    // The path has seven points, z = -6, -4, ... 6. The line skips the first, so its point k is at
    // -6 + 2(k + 1): point 0 at -4 and point 5 at 6, on the goal.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(line->GetPosition(k), Vector3(0, 0, -6 + 2.0f * (k + 1))) << k;
}

TEST_F(Guidance, TheMeshPathGoesAroundTheWallAndTheLineShowsEveryPointAfterTheFirst) {
    // The mesh is installed before the first frame, since without one that frame would find no
    // path.
    UseYardMesh();
    Frame();
    ASSERT_TRUE(navigation->path.has_value());
    const Path& path = *navigation->path;
    ASSERT_GE(path.size(), 3u) << "a detour has corners";
    EXPECT_NEAR(path.front().x, 0, 0.1f);
    EXPECT_NEAR(path.front().z, -6, 0.1f);
    EXPECT_NEAR(path.back().z, 6, 0.1f);
    // A corner may lie level with the wall only beyond its ends, or beside its ends only in front
    // of or behind it; anything else is inside the blocked rectangle.
    for (const Vector3& p : path)
        EXPECT_TRUE(std::fabs(p.z) > 0.5f || std::fabs(p.x) > 6) << "through the wall";
    // Kept as a number because the stepped frame further down replaces the path that `path` refers
    // to. Hugging the wall's end at (6, ±0.5) takes about 8.1 + 1 + 8.1 = 17.3 units, well over
    // the 13.5 limit.
    const float around = NavigationSystem::CalculateTotalDistance(path);
    EXPECT_GT(around, 13.5f) << "longer than the 12 units straight through";
    // A separate query between the same two ends must measure the same route that the frame
    // stored.
    EXPECT_FLOAT_EQ(
        navigation->CalculateNavigationMeshPathRemainingDistance(body->Position(), goal->Position(), -1),
        around);
    ASSERT_EQ(line->PositionCount(), static_cast<int>(path.size()) - 1);
    for (int k = 0; k + 1 < static_cast<int>(path.size()); ++k)
        EXPECT_EQ(line->GetPosition(k), path[k + 1]);

    // Stepped, the same route gives points a step apart all the way round.
    navigation->useStepLength = true;
    navigation->stepLength = 1;
    Frame();
    const Path& steps = *navigation->path;
    // The start plus one point per whole step: a route of 18.4 would give 19 points. One point of
    // tolerance is left for corners, where a short leg can change the count.
    EXPECT_NEAR(static_cast<float>(steps.size()), std::floor(around) + 1, 1.0f);
    EXPECT_EQ(line->PositionCount(), static_cast<int>(steps.size()) - 1);
}

TEST_F(Guidance, ThePathIsRecalculatedEveryFrameAsTheBodyMoves) {
    UseYardMesh();
    Frame();
    const float before = NavigationSystem::CalculateTotalDistance(navigation->path);
    // x = 8 is past the wall's end at 6, and the goal is about 10.6 units away in a straight line,
    // against a detour of more than 13.5 before.
    body->SetPosition({8, 0, -1});  // round the end of the wall: now nearly straight
    Frame();
    const float after = NavigationSystem::CalculateTotalDistance(navigation->path);
    EXPECT_LT(after, before);
    EXPECT_NEAR(navigation->path->front().x, 8, 0.1f);
    // Indexed from the end, so the check holds for any number of corners.
    EXPECT_EQ(line->GetPosition(line->PositionCount() - 1), navigation->path->back());
    // A new destination is followed at once as well.
    goal->SetPosition({-8, 0, 8});
    Frame();
    EXPECT_NEAR(navigation->path->back().x, -8, 0.1f);
}

TEST_F(Guidance, AFailedQueryKeepsTheLineWhileTheArrowAndMarkerFollowTheTarget) {
    test::QuietLog quiet;
    UseYardMesh();
    Frame();
    // The drawn state is copied before the goal moves, to compare with what is left after the
    // failed frame.
    const int drawn = line->PositionCount();
    const Vector3 lastPoint = line->GetPosition(drawn - 1);
    const Vector3 markerBefore = marker->Object().Position();
    // The floor ends at x = 10, so this goal is 90 units beyond it. Seen from the body the
    // direction is (100, 0, 6), which gives a heading with x of about 0.998.
    goal->SetPosition({100, 0, 0});  // far off the mesh
    Frame();
    // The path is emptied on failure while the line is not, so a drawn line is no proof that a
    // path exists.
    EXPECT_FALSE(navigation->path.has_value());
    EXPECT_EQ(line->PositionCount(), drawn);
    EXPECT_EQ(line->GetPosition(drawn - 1), lastPoint);
    EXPECT_GT(ArrowHeading().x, 0.9f) << "the arrow turned toward the new target";
    EXPECT_FALSE(marker->Object().Position() == markerBefore);
}

TEST_F(Guidance, WithoutAMeshTheMeshKindFindsNoPathAndDrawsNothing) {
    test::QuietLog quiet;
    Frame();
    EXPECT_FALSE(navigation->path.has_value());
    EXPECT_EQ(line->PositionCount(), 0);
    // The arrow is aimed from the two positions, not from the path: straight up z here, with the
    // wall playing no part.
    EXPECT_GT(ArrowHeading().z, 0.99f);
}

TEST_F(Guidance, ClearingTheTargetOrTheSwitchStopsTheUpdatesAndLeavesTheLastLine) {
    navigation->navigationType = NavigationType::LinearPath;
    Frame();
    ASSERT_EQ(line->PositionCount(), 1);
    // An empty target stops the whole update. The body is moved as well, so a recomputed path
    // would start at (5, 0, 5) instead of the (0, 0, -6) still expected.
    navigation->target = Ref<SceneObject>();
    body->SetPosition({5, 0, 5});
    Frame();
    EXPECT_EQ(line->GetPosition(0), goal->Position());
    EXPECT_EQ((*navigation->path)[0], Vector3(0, 0, -6)) << "the path is not recomputed";

    navigation->target = Ref<SceneObject>(goal);
    // The target is valid again before the switch goes off, so the switch alone is what holds the
    // line at (0, 0, 6).
    navigation->autoUpdatePath = false;
    goal->SetPosition({-4, 0, 0});
    Frame();
    EXPECT_EQ(line->GetPosition(0), Vector3(0, 0, 6));
    navigation->autoUpdatePath = true;
    Frame();
    EXPECT_EQ(line->GetPosition(0), Vector3(-4, 0, 0));
}

TEST_F(Guidance, ABadStepLengthIsReportedOnceAndThePathKeepsItsLastValue) {
    test::QuietLog quiet;
    navigation->navigationType = NavigationType::LinearPath;
    Frame();
    navigation->useStepLength = true;
    // Zero is rejected when the path is cut into steps. The goal moves too, so that a path which
    // had been updated would end at z = 10 and not at the old 6.
    navigation->stepLength = 0;
    goal->SetPosition({0, 0, 10});
    Frame();
    Frame();
    // Two frames ran with the bad value, yet one error is logged: the report is not repeated while
    // the fault lasts.
    EXPECT_EQ(quiet.sink.Count(LogLevel::Error), 1);
    EXPECT_TRUE(quiet.sink.HasContaining(LogLevel::Error, "stepLength must be > 0"));
    ASSERT_EQ(navigation->path->size(), 2u);
    EXPECT_EQ((*navigation->path)[1], Vector3(0, 0, 6));
    navigation->stepLength = 4;
    Frame();
    // The system recovers without a reset: 16 units in steps of 4 are four steps, and with the
    // start that makes five points.
    EXPECT_EQ(navigation->path->size(), 5u);
}

TEST_F(Guidance, SwitchingTheRendererOffHidesTheMarkerAndPausesTheDisplayUntilItIsBack) {
    navigation->navigationType = NavigationType::LinearPath;
    renderer->pointerFollowsSource = true;
    renderer->pointerOffset = {0, 2, 0};
    Frame();
    // The arrow stands at the source plus the offset: (0, 0, -6) + (0, 2, 0).
    EXPECT_EQ(arrow->Position(), Vector3(0, 2, -6));
    renderer->Object().SetActive(false);
    // No frame runs in between, so the hiding happens in the deactivation itself. The marker is
    // not a child of the guidance object and would otherwise stay visible.
    EXPECT_FALSE(marker->Object().ActiveSelf());
    // ActiveSelf ignores the parent's state, so the arrow was switched off itself and not merely
    // hidden along with its parent.
    EXPECT_FALSE(arrow->ActiveSelf());
    goal->SetPosition({2, 0, 0});
    Frame();
    EXPECT_EQ(line->GetPosition(0), Vector3(0, 0, 6)) << "nothing drawn while off";
    EXPECT_EQ(navigation->path->back(), Vector3(2, 0, 0)) << "the path itself is still kept up";
    renderer->Object().SetActive(true);
    // Reactivation needs a frame before the display catches up with the goal that moved meanwhile.
    Frame();
    EXPECT_TRUE(marker->Object().ActiveSelf());
    EXPECT_TRUE(arrow->ActiveSelf());
    EXPECT_EQ(line->GetPosition(0), Vector3(2, 0, 0));
}

TEST_F(Guidance, AGoneSourcePausesQuietlyAndAMissingRendererIsAnAuthoringErrorSaidOnce) {
    test::QuietLog quiet;
    navigation->navigationType = NavigationType::LinearPath;
    SceneObject& car = world.CreateObject("Car");
    car.SetPosition({1, 0, 0});
    navigation->source = Ref<SceneObject>(&car);
    Frame();
    EXPECT_EQ((*navigation->path)[0], Vector3(1, 0, 0));
    // The Ref notices the destruction and becomes empty. That is treated as a pause: the path is
    // not updated and nothing is logged.
    world.DestroyImmediate(car);  // the body was replaced
    goal->SetPosition({0, 0, 9});
    Frame();
    EXPECT_TRUE(quiet.sink.Entries().empty());
    EXPECT_EQ(line->GetPosition(0), Vector3(0, 0, 6)) << "the last line stays";

    // The source is made valid again first, because an empty source would pause the update before
    // the missing renderer could matter.
    navigation->source = Ref<SceneObject>(body);
    navigation->navigationRenderer = Ref<NavigationRenderer>();
    Frame();
    Frame();
    // The log was still empty above, so this one error stands for both frames.
    EXPECT_EQ(quiet.sink.Count(LogLevel::Error), 1);
}

}  // namespace
