// Rectangle placement: anchors, pivots, offsets, canvas scaling, and the two ways of moving an
// element (its rectangle fields or its scene object).

#include "ui_fixture.h"

namespace ui_test {
namespace {

struct PlacementCase {
    const char* what;
    Box box;
    Rect expected;  // screen pixels on the 800 x 600 canvas
};

class Placement : public UiFixture, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, ScreenRectFollowsAnchorsPivotAndOffsets) {
    const PlacementCase& c = GetParam();
    SceneObject& o = Element("E", c.box);
    EXPECT_TRUE(RectNear(ScreenRectOf(o), c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    ::testing::Values(
        PlacementCase{"centred, moved",
                      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 20}, {100, 50}},
                      {360, 295, 100, 50}},
        PlacementCase{"pivot at the lower-left corner",
                      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 100}},
                      {400, 300, 100, 100}},
        PlacementCase{"stretched with a margin",
                      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}},
                      {10, 10, 780, 580}},
        PlacementCase{"stretched, margins from offsets",
                      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {5, 0}, {-30, -40}},
                      {20, 20, 770, 560}},
        PlacementCase{
            "top-right corner, inset", {{1, 1}, {1, 1}, {1, 1}, {-5, -5}, {50, 50}}, {745, 545, 50, 50}},
        PlacementCase{"bottom bar", {{0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {0, 40}}, {0, 10, 800, 40}},
        PlacementCase{"left column, pivot ignored by the span",
                      {{0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {120, 0}},
                      {0, 0, 120, 600}},
        PlacementCase{"anchors apart, pivot blends the reference",
                      {{0.25f, 0.5f}, {0.75f, 0.5f}, {1, 0.5f}, {0, 0}, {0, 20}},
                      {200, 290, 400, 20}}),
    [](const ::testing::TestParamInfo<PlacementCase>& p) { return "case" + std::to_string(p.index); });

TEST_F(UiFixture, NestedRectanglesAreRelativeToTheParent) {
    SceneObject& panel = Element("Panel", {{0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 100}});
    SceneObject& child = Element("Child", {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {50, 20}}, &panel);
    EXPECT_TRUE(RectNear(ScreenRectOf(child), {250, 180, 50, 20}));
    // The object's world position is the pivot in pixels; its local one is relative to the parent's pivot.
    EXPECT_EQ(child.Position(), (Vector3{300, 200, 0}));
    EXPECT_EQ(child.LocalPosition(), (Vector3{200, 100, 0}));
    EXPECT_TRUE(RectNear(RectOf(child).CanvasRect(), {250, 180, 50, 20}));
}

TEST_F(UiFixture, CanvasScalesFromTheReferenceResolution) {
    canvas->scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    canvas->referenceResolution = {400, 300};
    SceneObject& o = Element("E", {{0, 0}, {0, 0}, {0, 0}, {10, 10}, {100, 50}});
    EXPECT_TRUE(RectNear(ScreenRectOf(o), {20, 20, 200, 100}));
    EXPECT_FLOAT_EQ(canvas->CurrentScale(), 2);
    // Canvas units stay those of the reference: the canvas rectangle is 400 x 300.
    EXPECT_TRUE(RectNear(RectOf(o).CanvasRect(), {10, 10, 100, 50}));

    // Half way between matching the width (x4) and the height (x1) on a log scale: x2.
    system.SetScreenSize({1600, 300});
    canvas->matchWidthOrHeight = 0.5f;
    EXPECT_TRUE(RectNear(ScreenRectOf(o), {20, 20, 200, 100}));
    canvas->matchWidthOrHeight = 1;
    EXPECT_TRUE(RectNear(ScreenRectOf(o), {10, 10, 100, 50}));
}

TEST_F(UiFixture, MovingTheObjectMovesTheRectangleAndBack) {
    SceneObject& o = Element("E", {{0, 0}, {0, 0}, {0.5f, 0.5f}, {100, 100}, {40, 40}});
    RectTransform& r = RectOf(o);
    system.Layout();
    // Screen-space elements are placed by their world position (an indicator does this).
    o.SetPosition({300, 200, 0});
    EXPECT_EQ(r.AnchoredPosition(), (Vector2{300, 200}));
    EXPECT_TRUE(RectNear(ScreenRectOf(o), {280, 180, 40, 40}));
    // ...and by the anchored position, which moves the object at once.
    r.SetAnchoredPosition({50, 60});
    EXPECT_EQ(o.Position(), (Vector3{50, 60, 0}));
    EXPECT_TRUE(RectNear(ScreenRectOf(o), {30, 40, 40, 40}));
    // A resize of the screen keeps the anchored position, not the pixel position.
    r.SetAnchorMin({1, 1});
    r.SetAnchorMax({1, 1});
    EXPECT_TRUE(RectNear(ScreenRectOf(o), {830, 640, 40, 40}));
}

TEST_F(UiFixture, OffsetsMoveOneCornerAndKeepTheOther) {
    SceneObject& o = Element("E", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    RectTransform& r = RectOf(o);
    system.Layout();
    r.SetOffsetMin({10, 20});
    EXPECT_EQ(r.OffsetMax(), (Vector2{0, 0}));
    r.SetOffsetMax({-30, -40});
    EXPECT_EQ(r.OffsetMin(), (Vector2{10, 20}));
    EXPECT_TRUE(RectNear(ScreenRectOf(o), {10, 20, 760, 540}));
}

TEST_F(UiFixture, TurnedAndScaledElementsHitAndDrawTurned) {
    SceneObject& o = Element("E", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0.5f}, {0, 0}, {200, 20}});
    o.AddComponent<Image>();
    o.SetLocalEulerAngles({0, 0, 90});
    o.SetLocalScale({0.5f, 1, 1});
    system.Layout();
    // Whichever way the engine's z turn goes on screen, the bar lies along y, 100 px long.
    Rect box = RectOf(o).ScreenRect();
    EXPECT_NEAR(box.width, 20, 1e-3);
    EXPECT_NEAR(box.height, 100, 1e-3);
    Vector2 inside = box.Center();
    EXPECT_EQ(system.Raycast(inside), &o);
    EXPECT_EQ(system.Raycast({400 + 50, 300}), nullptr) << "the unturned extent is not hit";
    auto quads = QuadsOf(o);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NEAR(std::fabs(quads[0].rotation), 90, 1e-3);
    EXPECT_TRUE(RectNear(quads[0].rect, {400, 290, 100, 20}));
    EXPECT_EQ(quads[0].pivot, (Vector2{0, 0.5f}));
}

}  // namespace
}  // namespace ui_test
