#pragma once
/// Layout groups: they place and size their direct children (the active ones with a
/// `RectTransform` and no `LayoutElement.ignoreLayout`) every layout.
///
/// A child's sizes come, in this order, from a `LayoutElement` on it (values of 0 or more), from
/// what it holds (a text's measured size, a nested group's children), else 0. A group that
/// controls a child's size gives it at least its minimum, its preferred size when there is room,
/// and a share of the leftover space by flexible weight (`childForceExpand` gives every child a
/// weight of at least 1). A group that does not control a child's size keeps the child's own size
/// and only places it. Children placed by a group get their anchors and pivot offsets rewritten
/// (anchors at the group's upper-left corner).

#include <vector>

#include "ui/elements.h"

namespace ironpaw::ui {

/// Space kept free inside a group's rectangle, in canvas units.
struct RectOffset {
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;
};

/// Overrides the sizes a layout group reads from an object. A negative value means "not set".
class LayoutElement final : public UiBehaviour {
public:
    LayoutElement();
    /// The parent group leaves this object alone.
    bool ignoreLayout = false;
    float minWidth = -1;
    float minHeight = -1;
    float preferredWidth = -1;
    float preferredHeight = -1;
    /// Weight in the share of leftover space.
    float flexibleWidth = -1;
    float flexibleHeight = -1;
};

/// Minimum, preferred and flexible size of one layout item along one axis.
struct LayoutSizes {
    float min = 0;
    float preferred = 0;
    float flexible = 0;
};

/// What a group sees of one child.
struct LayoutChild {
    RectTransform* rect = nullptr;
    /// Along x and y.
    LayoutSizes sizes[2];
    /// The child's own size inside the group's current rectangle (what a group that does not
    /// control its size keeps).
    Vector2 ownSize;
};

/// Base of the layout groups. A group of its own (the toolkit's grids) derives from it and
/// implements `Arrange` and `ComputeSizes`.
class LayoutGroup : public UiBehaviour {
public:
    RectOffset padding;
    /// Where the children sit when they do not fill the group.
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    /// Places the children inside this object's rectangle (call `SetChildRect` for each).
    virtual void Arrange(std::vector<LayoutChild>& children) = 0;
    /// This group's own sizes along `axis` (0: x, 1: y) from its children's.
    virtual LayoutSizes ComputeSizes(const std::vector<LayoutChild>& children, int axis) const = 0;

protected:
    LayoutGroup() : UiBehaviour(detail::kLayoutGroup) {}
    /// Gives `child` the rectangle whose upper-left corner lies `x` right of the group's left edge
    /// and `y` below its top edge, `width` by `height` canvas units.
    void SetChildRect(RectTransform& child, float x, float y, float width, float height) const;
    /// Moves `child` without resizing it, upper-left corner as above.
    void SetChildPosition(RectTransform& child, float x, float y) const;
    /// The group's rectangle size minus the padding.
    Vector2 InnerSize() const;
};

/// Children in a row (`Horizontal`) or a column (`Vertical`).
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    /// Canvas units between neighbours.
    float spacing = 0;
    bool childControlWidth = true;
    bool childControlHeight = true;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;

    void Arrange(std::vector<LayoutChild>& children) override;
    LayoutSizes ComputeSizes(const std::vector<LayoutChild>& children, int axis) const override;

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}

private:
    bool vertical_;
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};

enum class GridAxis : int32_t { Horizontal, Vertical };
enum class GridConstraint : int32_t { Flexible, FixedColumnCount, FixedRowCount };

/// Children in equal cells, filled row by row (`Horizontal`) or column by column (`Vertical`)
/// from the upper-left corner.
class GridLayoutGroup : public LayoutGroup {
public:
    GridLayoutGroup() = default;
    /// Size of every cell (and of every child), canvas units.
    Vector2 cellSize{100, 100};
    Vector2 spacing;
    GridAxis startAxis = GridAxis::Horizontal;
    /// Flexible: as many columns as fit the width.
    GridConstraint constraint = GridConstraint::Flexible;
    /// Columns or rows with a fixed constraint. [Limit: >= 1]
    int constraintCount = 2;

    /// Columns and rows used for `count` children.
    void GridShape(int count, int& columns, int& rows) const;
    void Arrange(std::vector<LayoutChild>& children) override;
    LayoutSizes ComputeSizes(const std::vector<LayoutChild>& children, int axis) const override;

protected:
    /// Places the children in cells of `cell` size on a grid of `columns` by `rows`, the block
    /// aligned by `childAlignment` (a line that is not full does not widen it).
    void PlaceCells(std::vector<LayoutChild>& children, Vector2 cell, int columns, int rows) const;
};

/// A grid whose cells stretch to fill the group along its start axis. The shape is the plain
/// grid's (as many `cellSize` cells as fit a line, or the fixed count); then with `Horizontal` the
/// columns share the inner width equally (spacing kept) and rows stay `cellSize.y` high, with
/// `Vertical` the rows share the inner height and columns stay `cellSize.x` wide (only the lines
/// in use share it when there are fewer children than one line holds). So a line is
/// always full width: cells are never narrower than `cellSize` with the flexible constraint, and
/// may be with a fixed count that does not fit.
class AutoExpandGridLayoutGroup final : public GridLayoutGroup {
public:
    AutoExpandGridLayoutGroup() = default;
    void Arrange(std::vector<LayoutChild>& children) override;
};

/// A grid whose cells are sized so that its columns and rows fill the whole inner rectangle.
/// Columns and rows come from the constraint (a fixed column or row count, the other from the
/// number of children); with `Flexible` the grid is as square as it can be: ceil(sqrt(n)) lines
/// along the start axis. Each cell is (inner size - spacing) / count on each axis, never below 0;
/// `cellSize` only gives the group's preferred size to its own parent.
class FlexibleGridLayoutGroup final : public GridLayoutGroup {
public:
    FlexibleGridLayoutGroup() = default;
    /// Columns and rows for `count` children, as described above.
    void FlexibleShape(int count, int& columns, int& rows) const;
    void Arrange(std::vector<LayoutChild>& children) override;
};

}  // namespace ironpaw::ui
