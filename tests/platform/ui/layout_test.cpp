// Layout groups: how rows, columns and grids share space among their children.

#include "ui_fixture.h"

namespace ui_test {
namespace {

/// A container whose lower-left corner sits at the screen's lower-left corner.
class LayoutFixture : public UiFixture {
protected:
    // Anchors and pivot are all at (0,0), so positions inside the group equal screen pixels and
    // expected rectangles can be worked out without an offset.
    SceneObject& Container(Vector2 size) { return Element("Group", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, size}); }
    SceneObject& Child(SceneObject& parent, const std::string& name, Vector2 size = {100, 100}) {
        return Element(name, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size}, &parent);
    }
    // An argument of -1 leaves that size unspecified, so a test names the ones it depends on. A
    // call adds a new LayoutElement, so use it once for an object.
    static LayoutElement& Sizes(SceneObject& o, float minW, float prefW, float flexW, float minH = -1,
                                float prefH = -1, float flexH = -1) {
        auto& e = o.AddComponent<LayoutElement>();
        e.minWidth = minW;
        e.preferredWidth = prefW;
        e.flexibleWidth = flexW;
        e.minHeight = minH;
        e.preferredHeight = prefH;
        e.flexibleHeight = flexH;
        return e;
    }
};

TEST_F(LayoutFixture, RowExpandsChildrenIntoEqualShares) {
    SceneObject& g = Container({330, 50});
    auto& row = g.AddComponent<HorizontalLayoutGroup>();
    // Room for the children: 330 - 10 - 10 - 2 * 5 = 300 wide, so 100 for each of the three, and
    // 50 - 5 - 5 = 40 high. Left edges are 100 + 5 apart, giving 10, 115 and 220.
    row.padding = {10, 10, 5, 5};
    row.spacing = 5;
    SceneObject& a = Child(g, "A");
    SceneObject& b = Child(g, "B");
    SceneObject& c = Child(g, "C");
    EXPECT_TRUE(RectNear(ScreenRectOf(a), {10, 5, 100, 40}));
    EXPECT_TRUE(RectNear(ScreenRectOf(b), {115, 5, 100, 40}));
    EXPECT_TRUE(RectNear(ScreenRectOf(c), {220, 5, 100, 40}));
}

TEST_F(LayoutFixture, ColumnUsesPreferredSizesAndAlignsTheRest) {
    SceneObject& g = Container({200, 200});
    auto& col = g.AddComponent<VerticalLayoutGroup>();
    col.spacing = 10;
    // With expansion off on both axes the children stay at their preferred sizes, which leaves
    // free space for the alignment to share out.
    col.childForceExpandWidth = false;
    col.childForceExpandHeight = false;
    col.childAlignment = TextAnchor::MiddleCenter;
    SceneObject& a = Child(g, "A");
    SceneObject& b = Child(g, "B");
    Sizes(a, -1, 80, -1, -1, 20);
    Sizes(b, -1, 80, -1, -1, 30);
    // 60 units of content in 200: 70 free above and below; 80 wide, centred.
    EXPECT_TRUE(RectNear(ScreenRectOf(a), {60, 110, 80, 20}));
    // The column runs from the top while y points up: A's bottom edge is 200 - 70 - 20 = 110, and
    // B's is 110 - 10 - 30 = 70.
    EXPECT_TRUE(RectNear(ScreenRectOf(b), {60, 70, 80, 30}));
}

TEST_F(LayoutFixture, ShortOfRoomSizesBlendFromMinimumToPreferred) {
    SceneObject& g = Container({150, 40});
    auto& row = g.AddComponent<HorizontalLayoutGroup>();
    row.childForceExpandWidth = false;
    SceneObject& a = Child(g, "A");
    SceneObject& b = Child(g, "B");
    // Minimum widths add up to 100 and preferred ones to 200, so 150 is half way: 50 + 0.5 * (100
    // - 50) = 75 for both.
    Sizes(a, 50, 100, -1);
    Sizes(b, 50, 100, -1);
    EXPECT_TRUE(RectNear(ScreenRectOf(a), {0, 0, 75, 40}));
    EXPECT_TRUE(RectNear(ScreenRectOf(b), {75, 0, 75, 40}));
}

TEST_F(LayoutFixture, LeftoverSpaceFollowsFlexibleWeights) {
    SceneObject& g = Container({400, 40});
    auto& row = g.AddComponent<HorizontalLayoutGroup>();
    row.childForceExpandWidth = false;
    SceneObject& a = Child(g, "A");
    SceneObject& b = Child(g, "B");
    // Without preferred widths the whole 400 is left over and is split 1 to 3: 400 / (1 + 3) = 100
    // for A and 300 for B.
    Sizes(a, -1, -1, 1);
    Sizes(b, -1, -1, 3);
    EXPECT_TRUE(RectNear(ScreenRectOf(a), {0, 0, 100, 40}));
    EXPECT_TRUE(RectNear(ScreenRectOf(b), {100, 0, 300, 40}));
}

TEST_F(LayoutFixture, WithoutSizeControlChildrenKeepTheirSizeAndOnlyMove) {
    SceneObject& g = Container({200, 100});
    auto& row = g.AddComponent<HorizontalLayoutGroup>();
    row.childControlWidth = row.childControlHeight = false;
    row.childForceExpandWidth = row.childForceExpandHeight = false;
    row.spacing = 10;
    row.childAlignment = TextAnchor::UpperRight;
    // The two laid-out children take 30 + 10 + 30 = 70, so the right-aligned row starts at 200 -
    // 70 = 130 and B at 130 + 40 = 170. Their tops meet the upper edge: 100 - 30 = 70 and 100 - 20
    // = 80.
    SceneObject& a = Child(g, "A", {30, 30});
    SceneObject& b = Child(g, "B", {30, 20});
    SceneObject& ignored = Child(g, "Ignored", {10, 10});
    ignored.AddComponent<LayoutElement>().ignoreLayout = true;
    // An inactive child takes neither room nor spacing; if it did, the row would be 110 wide and A
    // would start at 90.
    SceneObject& hidden = Child(g, "Hidden", {30, 30});
    hidden.SetActive(false);
    EXPECT_TRUE(RectNear(ScreenRectOf(a), {130, 70, 30, 30}));
    EXPECT_TRUE(RectNear(ScreenRectOf(b), {170, 80, 30, 20}));
    EXPECT_TRUE(RectNear(ScreenRectOf(ignored), {95, 45, 10, 10})) << "left where its own anchors put it";
}

TEST_F(LayoutFixture, GridFillsRowsAndAligns) {
    SceneObject& g = Container({200, 200});
    auto& grid = g.AddComponent<GridLayoutGroup>();
    grid.cellSize = {50, 40};
    grid.spacing = {10, 5};
    grid.constraint = GridConstraint::FixedColumnCount;
    grid.constraintCount = 2;
    std::vector<SceneObject*> cells;
    for (int i = 0; i < 5; ++i)
        cells.push_back(&Child(g, "Cell" + std::to_string(i), {1, 1}));
    for (int i = 0; i < 5; ++i) {
        // Steps are cell plus spacing, 50 + 10 and 40 + 5. Remainder and integer division turn the
        // index into column and row: cell 4 has column 0, row 2, so top is 90 and its bottom edge
        // 200 - 90 - 40 = 70.
        float x = (i % 2) * 60.0f, top = (i / 2) * 45.0f;
        EXPECT_TRUE(RectNear(ScreenRectOf(*cells[i]), {x, 200 - top - 40, 50, 40})) << "cell " << i;
    }
    // Column by column with as many rows as fit (200 + 5 over 45: 4 rows), centred as a block.
    grid.constraint = GridConstraint::Flexible;
    // constraintCount still holds 2 from the first half, but the flexible constraint takes the
    // count from the room, so cell 3 ends the first column and cell 4 opens the second.
    grid.startAxis = GridAxis::Vertical;
    grid.childAlignment = TextAnchor::MiddleCenter;
    // Blocks of 2 columns x 4 rows: 110 x 175, so 45 free left and right, 12.5 above and below.
    EXPECT_TRUE(RectNear(ScreenRectOf(*cells[0]), {45, 200 - 12.5f - 40, 50, 40}));
    EXPECT_TRUE(RectNear(ScreenRectOf(*cells[3]), {45, 200 - 12.5f - 3 * 45 - 40, 50, 40}));
    EXPECT_TRUE(RectNear(ScreenRectOf(*cells[4]), {105, 200 - 12.5f - 40, 50, 40}));
}

/// One grid case: the group's settings, the number of children, and the screen rectangles of the
/// first and last child in a 200 x 200 group at the screen's corner (y up).
struct GridCase {
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique and made of letters and digits.
    const char* name;
    bool flexible;  // FlexibleGridLayoutGroup, else AutoExpandGridLayoutGroup
    GridAxis startAxis;
    GridConstraint constraint;
    int constraintCount;
    int children;
    Rect first;
    Rect last;
};

class StretchingGrids : public LayoutFixture, public ::testing::WithParamInterface<GridCase> {};

TEST_P(StretchingGrids, FillTheGroup) {
    const GridCase& c = GetParam();
    SceneObject& g = Container({200, 200});
    GridLayoutGroup* grid = c.flexible
                                ? static_cast<GridLayoutGroup*>(&g.AddComponent<FlexibleGridLayoutGroup>())
                                : &g.AddComponent<AutoExpandGridLayoutGroup>();
    // Auto-expand keeps this size across the start axis and recomputes it along that axis, so four
    // fixed columns shrink to (190 - 30) / 4 = 40. Flexible replaces both sides: five children
    // without a constraint make 3 columns and 2 rows of (190 - 20) / 3 = 56.67 by (190 - 10) / 2 =
    // 90.
    grid->cellSize = {60, 40};
    grid->spacing = {10, 10};
    grid->padding = {5, 5, 5, 5};
    grid->startAxis = c.startAxis;
    grid->constraint = c.constraint;
    grid->constraintCount = c.constraintCount;
    std::vector<SceneObject*> cells;
    for (int i = 0; i < c.children; ++i)
        cells.push_back(&Child(g, "Cell" + std::to_string(i), {1, 1}));
    // Read once the settings and children are all in place. With five flexible cells the last has
    // column 1, row 1: x = 5 + 56.67 + 10 = 71.67 and y = 5.
    EXPECT_TRUE(RectNear(ScreenRectOf(*cells.front()), c.first)) << "first";
    EXPECT_TRUE(RectNear(ScreenRectOf(*cells.back()), c.last)) << "last";
}

// Inner room 190 x 190. Auto-expand: 60-wide cells fit 2 a row (60 + 10 + 60 <= 190, 3 do not),
// then widen to (190 - 10) / 2 = 90. Flexible: the cells split the whole room.
INSTANTIATE_TEST_SUITE_P(
    Table, StretchingGrids,
    ::testing::Values(
        GridCase{"AutoRowsWiden",
                 false,
                 GridAxis::Horizontal,
                 GridConstraint::Flexible,
                 0,
                 3,
                 {5, 155, 90, 40},
                 {5, 105, 90, 40}},
        GridCase{"AutoOneChildFillsTheLine",
                 false,
                 GridAxis::Horizontal,
                 GridConstraint::Flexible,
                 0,
                 1,
                 {5, 155, 190, 40},
                 {5, 155, 190, 40}},
        GridCase{"AutoFixedColumns",
                 false,
                 GridAxis::Horizontal,
                 GridConstraint::FixedColumnCount,
                 4,
                 4,
                 {5, 155, 40, 40},
                 {155, 155, 40, 40}},
        // Column by column: 40-high cells fit 4 a column, then grow to (190 - 30) / 4 = 40 high.
        GridCase{"AutoColumnsHeighten",
                 false,
                 GridAxis::Vertical,
                 GridConstraint::Flexible,
                 0,
                 5,
                 {5, 155, 60, 40},
                 {75, 155, 60, 40}},
        GridCase{"FlexibleSquare",
                 true,
                 GridAxis::Horizontal,
                 GridConstraint::Flexible,
                 0,
                 4,
                 {5, 105, 90, 90},
                 {105, 5, 90, 90}},
        GridCase{"FlexibleSquareNotFull",
                 true,
                 GridAxis::Horizontal,
                 GridConstraint::Flexible,
                 0,
                 5,
                 {5, 105, 56.6667f, 90},
                 {71.6667f, 5, 56.6667f, 90}},
        GridCase{"FlexibleFixedRows",
                 true,
                 GridAxis::Horizontal,
                 GridConstraint::FixedRowCount,
                 1,
                 3,
                 {5, 5, 56.6667f, 190},
                 {138.3333f, 5, 56.6667f, 190}},
        GridCase{"FlexibleFixedColumnsColumnWise",
                 true,
                 GridAxis::Vertical,
                 GridConstraint::FixedColumnCount,
                 2,
                 4,
                 {5, 105, 90, 90},
                 {105, 5, 90, 90}}),
    [](const ::testing::TestParamInfo<GridCase>& p) { return std::string(p.param.name); });

TEST_F(LayoutFixture, NestedGroupsReportTheirChildrensSizes) {
    SceneObject& g = Container({300, 300});
    auto& col = g.AddComponent<VerticalLayoutGroup>();
    col.childForceExpandHeight = false;
    col.spacing = 4;
    SceneObject& row = Child(g, "Row");
    auto& rowGroup = row.AddComponent<HorizontalLayoutGroup>();
    // Row asks for Tall's 35 plus 5 + 5 = 45, which puts its bottom edge at 300 - 45 = 255 and
    // Tall's at 255 + 5 = 260.
    rowGroup.padding = {0, 0, 5, 5};
    rowGroup.childForceExpandWidth = false;
    rowGroup.childForceExpandHeight = false;  // else the row would ask for the column's leftover
    Sizes(Child(row, "Small"), -1, 30, -1, -1, 20);
    SceneObject& tall = Child(row, "Tall");
    Sizes(tall, -1, 40, -1, -1, 35);
    // A text sizes itself from its measure: 0.5 em a character and 1.2 em a line by default.
    SceneObject& label = Child(g, "Label");
    label.AddComponent<Text>().text = "abcd";
    // The line height is 1.2 * 20 = 24. The measured width, 4 * 0.5 * 20 = 40, does not show in
    // the result, because the column stretches its children to the full 300.
    label.GetComponent<Text>()->fontSize = 20;

    EXPECT_TRUE(RectNear(ScreenRectOf(row), {0, 255, 300, 45})) << "tallest child plus padding";
    EXPECT_TRUE(RectNear(ScreenRectOf(tall), {30, 260, 40, 35}));
    EXPECT_TRUE(RectNear(ScreenRectOf(label), {0, 300 - 45 - 4 - 24, 300, 24}));
}

}  // namespace
}  // namespace ui_test
