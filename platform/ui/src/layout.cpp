/*
 * Places children inside a group's rectangle in a row, a column or a grid, and reports how much
 * space they ask for. ComputeSizes totals minimum, preferred and flexible sizes for one axis;
 * Arrange chooses sizes and places and hands them to SetChildRect. That writes just the child's
 * fields, so RectTransform::Layout has to run on the child before its rect and object follow.
 * Positions count from the group's top-left corner with y downward. The grids share PlaceCells and
 * differ in how they pick the shape and cell size.
 */
#include "ui/layout.h"

#include <algorithm>
#include <cmath>

#include "runtime/reflection.h"
#include "runtime/scene_object.h"

namespace ironpaw::ui {

LayoutElement::LayoutElement() : UiBehaviour(detail::kLayoutElement) {}

// Pins both anchors to the parent's top-left corner, so sizeDelta is the full size, and negates y
// because UI space points up. For x 10, y 20, size 100 x 40 and a centred pivot, the anchored
// position is (60, -40). The old anchors are lost; the pivot is kept.
void LayoutGroup::SetChildRect(RectTransform& child, float x, float y, float width, float height) const {
    child.anchorMin = {0, 1};
    child.anchorMax = {0, 1};
    child.sizeDelta = {width, height};
    child.anchoredPosition = {x + width * child.pivot.x, -(y + height * (1 - child.pivot.y))};
}

void LayoutGroup::SetChildPosition(RectTransform& child, float x, float y) const {
    const RectTransform* self = Object().GetComponent<RectTransform>();
    // Must be read before SetChildRect overwrites the anchors: a child stretched over a 300 wide
    // group with sizeDelta.x of -20 becomes a fixed 280.
    Vector2 size = self ? child.SizeInParent(self->Size()) : child.sizeDelta;
    SetChildRect(child, x, y, size.x, size.y);
}

Vector2 LayoutGroup::InnerSize() const {
    const RectTransform* self = Object().GetComponent<RectTransform>();
    Vector2 size = self ? self->Size() : Vector2{};
    // Not clamped: padding larger than the group gives a negative size, which callers have to cope
    // with.
    return {size.x - padding.left - padding.right, size.y - padding.top - padding.bottom};
}

namespace {
float Axis(Vector2 v, int axis) {
    return axis == 0 ? v.x : v.y;
}
}  // namespace

// ---- Horizontal and vertical ------------------------------------------------------------------

LayoutSizes HorizontalOrVerticalLayoutGroup::ComputeSizes(const std::vector<LayoutChild>& children,
                                                          int axis) const {
    // Along the main axis children add up; across it the largest decides. Preferred widths of 50
    // and 70 with spacing 10 and padding of 5 on both sides ask for 140 in a row but 80 in a
    // column.
    const int main = vertical_ ? 1 : 0;
    const bool control = axis == 0 ? childControlWidth : childControlHeight;
    const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    const float pad = axis == 0 ? padding.left + padding.right : padding.top + padding.bottom;
    LayoutSizes total;
    for (const LayoutChild& c : children) {
        LayoutSizes s =
            control ? c.sizes[axis] : LayoutSizes{Axis(c.ownSize, axis), Axis(c.ownSize, axis), 0};
        if (expand) s.flexible = std::max(s.flexible, 1.0f);
        if (axis == main) {
            total.min += s.min;
            total.preferred += s.preferred;
            total.flexible += s.flexible;
        } else {
            total.min = std::max(total.min, s.min);
            total.preferred = std::max(total.preferred, s.preferred);
            total.flexible = std::max(total.flexible, s.flexible);
        }
    }
    // Gaps lie between neighbours, and the check keeps the unsigned size() - 1 from wrapping
    // around on an empty list.
    if (axis == main && children.size() > 1) {
        float gaps = spacing * static_cast<float>(children.size() - 1);
        total.min += gaps;
        total.preferred += gaps;
    }
    total.min += pad;
    total.preferred += pad;
    return total;
}

void HorizontalOrVerticalLayoutGroup::Arrange(std::vector<LayoutChild>& children) {
    if (children.empty()) return;
    const int main = vertical_ ? 1 : 0;
    const int cross = 1 - main;
    const Vector2 inner = InnerSize();
    const Vector2 align = AnchorFractions(childAlignment);
    const bool control[2] = {childControlWidth, childControlHeight};
    const bool expand[2] = {childForceExpandWidth, childForceExpandHeight};

    // Has to follow the same rule as ComputeSizes, or the space asked for and the space handed out
    // would disagree.
    auto sizesOf = [&](const LayoutChild& c, int axis) {
        LayoutSizes s =
            control[axis] ? c.sizes[axis] : LayoutSizes{Axis(c.ownSize, axis), Axis(c.ownSize, axis), 0};
        if (expand[axis]) s.flexible = std::max(s.flexible, 1.0f);
        return s;
    };

    float sumMin = 0, sumPref = 0, sumFlex = 0;
    for (const LayoutChild& c : children) {
        LayoutSizes s = sizesOf(c, main);
        sumMin += s.min;
        sumPref += s.preferred;
        sumFlex += s.flexible;
    }
    const float gaps = spacing * static_cast<float>(children.size() - 1);
    const float available = Axis(inner, main) - gaps;

    // Below the preferred total, sizes blend from their minimums toward their preferred sizes;
    // above it, the leftover is shared by flexible weight.
    float blend = 1, perFlex = 0;
    if (available < sumPref) {
        // With totals of 100 minimum and 200 preferred, 150 available gives 0.5, so a child
        // ranging from 20 to 60 gets 40. Less room than the minimums clamps to 0 and the children
        // overflow. Equal totals avoid a division by zero.
        blend = sumPref > sumMin ? Mathf::Clamp01((available - sumMin) / (sumPref - sumMin)) : 0;
    } else if (sumFlex > 0) {
        // With 300 available, 200 preferred and weights 1 and 3, perFlex is 25 and the children
        // gain 25 and 75.
        perFlex = (available - sumPref) / sumFlex;
    }

    std::vector<float> slots(children.size());
    float used = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        LayoutSizes s = sizesOf(children[i], main);
        slots[i] = s.min + (s.preferred - s.min) * blend + s.flexible * perFlex;
        used += slots[i];
    }
    const float mainAlign = Axis(align, main);
    // Alignment shifts the whole run by its share of any space left unused. The max keeps an
    // overfull run at the leading padding instead of starting it further out.
    float pos = (main == 0 ? padding.left : padding.top) + std::max(0.0f, available - used) * mainAlign;
    const float crossStart = cross == 0 ? padding.left : padding.top;
    const float crossInner = Axis(inner, cross);

    for (size_t i = 0; i < children.size(); ++i) {
        LayoutChild& c = children[i];
        float mainSize = control[main] ? slots[i] : Axis(c.ownSize, main);
        // Force-expand can make a slot larger than an uncontrolled child, which is then aligned
        // within it: slot 150, child 100 and centre alignment give 25. A controlled child fills
        // its slot.
        float inSlot = (slots[i] - mainSize) * mainAlign;
        float crossSize;
        if (control[cross]) {
            LayoutSizes s = sizesOf(c, cross);
            // Flexible children fill the cross axis and others stop at their preferred size, but
            // the minimum beats the available space: inner 100 and preferred 140 give 100, or 120
            // if that is the minimum.
            float upper = s.flexible > 0 ? crossInner : s.preferred;
            crossSize = std::max(s.min, std::min(crossInner, upper));
        } else {
            crossSize = Axis(c.ownSize, cross);
        }
        float crossPos = crossStart + (crossInner - crossSize) * Axis(align, cross);
        float x = main == 0 ? pos + inSlot : crossPos;
        float y = main == 0 ? crossPos : pos + inSlot;
        float w = main == 0 ? mainSize : crossSize;
        float h = main == 0 ? crossSize : mainSize;
        SetChildRect(*c.rect, x, y, w, h);
        pos += slots[i] + spacing;
    }
}

// ---- Grid -------------------------------------------------------------------------------------

void GridLayoutGroup::GridShape(int count, int& columns, int& rows) const {
    const Vector2 inner = InnerSize();
    // Far more cells a line than any grid shows; keeps the counts (and sums of them) in int range
    // when a size is huge or not finite.
    constexpr int kMaxLine = 1 << 24;
    const int fixed = std::clamp(constraintCount, 1, kMaxLine);
    auto fit = [](float space, float cell, float gap) {
        float step = cell + gap;
        if (!(step > 0)) return 1;
        // n cells need n * cell + (n - 1) * gap, so one gap is added before dividing: 320 with
        // cells of 100 and gaps of 10 gives 330 / 110 = 3. The 0.001 keeps rounding from losing an
        // exact fit.
        const float n = std::floor((space + gap + 0.001f) / step);
        if (!(n >= 1)) return 1;  // also NaN
        return n >= static_cast<float>(kMaxLine) ? kMaxLine : static_cast<int>(n);
    };
    auto ceilDiv = [](int a, int b) { return b > 0 ? a / b + (a % b != 0 ? 1 : 0) : 0; };
    switch (constraint) {
        case GridConstraint::FixedColumnCount:
            columns = fixed;
            rows = ceilDiv(count, columns);
            break;
        case GridConstraint::FixedRowCount:
            rows = fixed;
            columns = ceilDiv(count, rows);
            break;
        case GridConstraint::Flexible:
            // Children fill along the start axis, so that direction is fitted to the inner size
            // and the other follows from the child count.
            if (startAxis == GridAxis::Horizontal) {
                columns = fit(inner.x, cellSize.x, spacing.x);
                rows = ceilDiv(count, columns);
            } else {
                rows = fit(inner.y, cellSize.y, spacing.y);
                columns = ceilDiv(count, rows);
            }
            break;
    }
}

void GridLayoutGroup::Arrange(std::vector<LayoutChild>& children) {
    const int count = static_cast<int>(children.size());
    if (count == 0) return;
    int columns = 1, rows = 1;
    GridShape(count, columns, rows);
    PlaceCells(children, cellSize, columns, rows);
}

void GridLayoutGroup::PlaceCells(std::vector<LayoutChild>& children, Vector2 cell, int columns,
                                 int rows) const {
    const int count = static_cast<int>(children.size());
    if (count == 0) return;
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    // A row (or column) that is not full does not widen the block that gets aligned.
    int usedColumns = std::min(columns, count), usedRows = std::min(rows, count);
    // The second count is worked out afresh from the number of children, so a larger argument is
    // not honoured: 5 children in 2 columns with rows at 4 use 3 rows.
    if (startAxis == GridAxis::Horizontal)
        usedRows = (count + usedColumns - 1) / usedColumns;
    else
        usedColumns = (count + usedRows - 1) / usedRows;
    const Vector2 inner = InnerSize();
    const Vector2 align = AnchorFractions(childAlignment);
    Vector2 block{usedColumns * cell.x + (usedColumns - 1) * spacing.x,
                  usedRows * cell.y + (usedRows - 1) * spacing.y};
    float x0 = padding.left + (inner.x - block.x) * align.x;
    float y0 = padding.top + (inner.y - block.y) * align.y;
    for (int i = 0; i < count; ++i) {
        // Counting from 0 with 3 per line, child 5 lands in column 2, row 1 when rows fill first,
        // and in column 1, row 2 when columns do.
        int col = startAxis == GridAxis::Horizontal ? i % usedColumns : i / usedRows;
        int row = startAxis == GridAxis::Horizontal ? i / usedColumns : i % usedRows;
        SetChildRect(*children[i].rect, x0 + col * (cell.x + spacing.x), y0 + row * (cell.y + spacing.y),
                     cell.x, cell.y);
    }
}

namespace {
/// The size of each of `count` cells that share `space` with `gap` between neighbours.
float Share(float space, float gap, int count) {
    // 320 with gaps of 10 and a count of 3 gives 100. The count must be at least 1; gaps wider
    // than the space, or a result that is not finite, give 0.
    const float each = (space - gap * static_cast<float>(count - 1)) / static_cast<float>(count);
    return std::isfinite(each) ? std::max(0.0f, each) : 0.0f;
}
}  // namespace

void AutoExpandGridLayoutGroup::Arrange(std::vector<LayoutChild>& children) {
    const int count = static_cast<int>(children.size());
    if (count == 0) return;
    int columns = 1, rows = 1;
    // cellSize still decides how many cells fit under Flexible; stretching comes after. An inner
    // width of 350 with cells of 100 and gaps of 10 holds 3 columns, which then grow to 110.
    GridShape(count, columns, rows);
    const Vector2 inner = InnerSize();
    Vector2 cell = cellSize;
    // Only the lines in use share the space: three children in a five-column grid fill it too.
    if (startAxis == GridAxis::Horizontal)
        cell.x = Share(inner.x, spacing.x, std::min(columns, count));
    else
        cell.y = Share(inner.y, spacing.y, std::min(rows, count));
    PlaceCells(children, cell, columns, rows);
}

void FlexibleGridLayoutGroup::FlexibleShape(int count, int& columns, int& rows) const {
    count = std::max(count, 1);
    auto ceilDiv = [](int a, int b) { return a / b + (a % b != 0 ? 1 : 0); };
    constexpr int kMaxLine = 1 << 24;
    const int fixed = std::clamp(constraintCount, 1, kMaxLine);
    switch (constraint) {
        case GridConstraint::FixedColumnCount:
            columns = fixed;
            rows = ceilDiv(count, columns);
            break;
        case GridConstraint::FixedRowCount:
            rows = fixed;
            columns = ceilDiv(count, rows);
            break;
        case GridConstraint::Flexible: {
            // The rounded-up square root gives a near-square grid without looking at cell size or
            // room: 5 children make 3 columns and 2 rows when the start axis is horizontal.
            const int lines = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
            if (startAxis == GridAxis::Horizontal) {
                columns = lines;
                rows = ceilDiv(count, columns);
            } else {
                rows = lines;
                columns = ceilDiv(count, rows);
            }
            break;
        }
    }
}

void FlexibleGridLayoutGroup::Arrange(std::vector<LayoutChild>& children) {
    const int count = static_cast<int>(children.size());
    if (count == 0) return;
    int columns = 1, rows = 1;
    FlexibleShape(count, columns, rows);
    const Vector2 inner = InnerSize();
    // Space is divided by the full shape, not by the lines in use: 3 children in 5 fixed columns
    // get cells sized for 5, and childAlignment places the block. cellSize plays no part.
    PlaceCells(children, {Share(inner.x, spacing.x, columns), Share(inner.y, spacing.y, rows)}, columns,
               rows);
}

LayoutSizes GridLayoutGroup::ComputeSizes(const std::vector<LayoutChild>& children, int axis) const {
    const int count = static_cast<int>(children.size());
    int columns = 1, rows = 1;
    // An empty grid is measured as if it held one child. GridShape reads the current inner size,
    // so with Flexible and a horizontal start the width must be settled before the height is asked
    // for.
    GridShape(std::max(count, 1), columns, rows);
    if (axis == 0) {
        float pad = padding.left + padding.right;
        // In this mode the column count comes from the width, so it cannot be used to request one.
        // The minimum is one column and the preference near-square: 10 children give 4 columns, or
        // 430 with cells of 100, gaps of 10 and no padding.
        int prefColumns = constraint == GridConstraint::Flexible && startAxis == GridAxis::Horizontal
                              ? static_cast<int>(std::ceil(std::sqrt(static_cast<float>(std::max(count, 1)))))
                              : columns;
        int minColumns =
            constraint == GridConstraint::Flexible && startAxis == GridAxis::Horizontal ? 1 : columns;
        auto width = [&](int n) { return pad + n * cellSize.x + std::max(0, n - 1) * spacing.x; };
        return {width(minColumns), width(prefColumns), 0};
    }
    float pad = padding.top + padding.bottom;
    float h = pad + rows * cellSize.y + std::max(0, rows - 1) * spacing.y;
    return {h, h, 0};
}

// ---- Registrations ----------------------------------------------------------------------------

IRONPAW_REFLECT(RectOffset, "ironpaw.RectOffset")
    .Field("left", &RectOffset::left)
    .Field("right", &RectOffset::right)
    .Field("top", &RectOffset::top)
    .Field("bottom", &RectOffset::bottom);

IRONPAW_REFLECT(LayoutElement, "ironpaw.LayoutElement")
    .Base<UiBehaviour>()
    .Field("ignoreLayout", &LayoutElement::ignoreLayout)
    .Field("minWidth", &LayoutElement::minWidth)
    .Field("minHeight", &LayoutElement::minHeight)
    .Field("preferredWidth", &LayoutElement::preferredWidth)
    .Field("preferredHeight", &LayoutElement::preferredHeight)
    .Field("flexibleWidth", &LayoutElement::flexibleWidth)
    .Field("flexibleHeight", &LayoutElement::flexibleHeight);

IRONPAW_REFLECT(LayoutGroup, "ironpaw.LayoutGroup")
    .Base<UiBehaviour>()
    .Field("padding", &LayoutGroup::padding)
    .Field("childAlignment", &LayoutGroup::childAlignment);

IRONPAW_REFLECT(HorizontalOrVerticalLayoutGroup, "ironpaw.HorizontalOrVerticalLayoutGroup")
    .Base<LayoutGroup>()
    .Field("spacing", &HorizontalOrVerticalLayoutGroup::spacing)
    .Field("childControlWidth", &HorizontalOrVerticalLayoutGroup::childControlWidth)
    .Field("childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight)
    .Field("childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::childForceExpandWidth)
    .Field("childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::childForceExpandHeight);

IRONPAW_REFLECT(HorizontalLayoutGroup, "ironpaw.HorizontalLayoutGroup")
    .Base<HorizontalOrVerticalLayoutGroup>();
IRONPAW_REFLECT(VerticalLayoutGroup, "ironpaw.VerticalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>();

IRONPAW_REFLECT_ENUM(GridAxis, "ironpaw.GridAxis",
                     {{"Horizontal", GridAxis::Horizontal}, {"Vertical", GridAxis::Vertical}});
IRONPAW_REFLECT_ENUM(GridConstraint, "ironpaw.GridConstraint",
                     {{"Flexible", GridConstraint::Flexible},
                      {"FixedColumnCount", GridConstraint::FixedColumnCount},
                      {"FixedRowCount", GridConstraint::FixedRowCount}});

// constraintCount is read just under the two fixed constraints, where values below 1 count as 1.
IRONPAW_REFLECT(GridLayoutGroup, "ironpaw.GridLayoutGroup")
    .Base<LayoutGroup>()
    .Field("cellSize", &GridLayoutGroup::cellSize)
    .Field("spacing", &GridLayoutGroup::spacing)
    .Field("startAxis", &GridLayoutGroup::startAxis)
    .Field("constraint", &GridLayoutGroup::constraint)
    .Field("constraintCount", &GridLayoutGroup::constraintCount);

// Neither this grid nor the next adds fields; their settings are those of GridLayoutGroup.
IRONPAW_REFLECT(AutoExpandGridLayoutGroup, "ironpaw.AutoExpandGridLayoutGroup").Base<GridLayoutGroup>();
IRONPAW_REFLECT(FlexibleGridLayoutGroup, "ironpaw.FlexibleGridLayoutGroup").Base<GridLayoutGroup>();

}  // namespace ironpaw::ui
