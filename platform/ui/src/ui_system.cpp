/*
 * Lays out canvases, finds what a pointer touches, calls its event handlers and builds the draw
 * list. LayoutAll orders the canvases and walks each one depth first, filling one flat node list
 * that drawing reads forwards and hit testing reads backwards, so what is drawn last is hit first.
 * Pointer calls only queue input; OnInput delivers it after a fresh layout, and OnLate builds the
 * draw list. Running a handler marks the layout dirty, so the next hit test lays out again. Nodes
 * hold plain pointers and are valid only while the objects of the last layout live.
 */
#include "ui/ui_system.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <typeinfo>

#include "runtime/display.h"
#include "runtime/log.h"
#include "runtime/reflection.h"
#include "runtime/scene_object.h"

namespace ironpaw::ui {

// ---- Default resources ------------------------------------------------------------------------

namespace {
// Counts the bytes that do not have the UTF-8 continuation form 10xxxxxx. The two bytes C3 A9 of
// "é" therefore count as one.
size_t CountCodepoints(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

Vector2 UiResources::MeasureText(std::string_view text, const std::string&, float size, float maxWidth) {
    if (text.empty()) return {};
    const float advance = 0.5f * size;
    float widest = 0;
    int lines = 0;
    size_t start = 0;
    // Equality is allowed so that a trailing newline adds an empty line: "a\n" gives two lines.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view para = text.substr(start, end - start);
        // Greedy word wrap by character count.
        float line = 0;
        int paraLines = 1;
        size_t i = 0;
        while (i < para.size()) {
            size_t wordEnd = para.find(' ', i);
            if (wordEnd == std::string_view::npos) wordEnd = para.size();
            float word = static_cast<float>(CountCodepoints(para.substr(i, wordEnd - i))) * advance;
            float withSpace = line > 0 ? line + advance + word : word;
            // Wrapping needs something on the line already, so a word wider than maxWidth stays
            // whole on its own line.
            if (maxWidth > 0 && line > 0 && withSpace > maxWidth) {
                widest = std::max(widest, line);
                ++paraLines;
                line = word;
            } else {
                line = withSpace;
            }
            i = wordEnd + 1;
        }
        widest = std::max(widest, line);
        lines += paraLines;
        if (end == text.size()) break;
        start = end + 1;
    }
    return {widest, static_cast<float>(lines) * 1.2f * size};
}

// A zero size means unknown; BuildDrawList then leaves the rectangle unfitted.
Vector2 UiResources::SpriteSize(const std::string&) {
    return {};
}

// ---- Internals --------------------------------------------------------------------------------

namespace {

/// The UI components of one object (the first enabled one of each kind).
struct Parts {
    RectTransform* rect = nullptr;
    Canvas* canvas = nullptr;
    CanvasGroup* group = nullptr;
    RectMask* mask = nullptr;
    Graphic* graphic = nullptr;
    LayoutGroup* layout = nullptr;
    LayoutElement* element = nullptr;
    // The union over all enabled components apart from rectangles, so it also covers those that
    // were not first of their kind.
    uint32_t kinds = 0;
    bool anyUi = false;
};

/// Which component types are UI behaviours. A dynamic cast per component per layout costs more
/// than the layout itself (type names are compared as strings), so the answer is kept per dynamic
/// type. UiBehaviour is a plain first base, so the downcast needs no adjustment.
class UiTypes {
public:
    // Compares type_info addresses, which is cheap. Should one type have two addresses, it merely
    // gets a second entry with the same answer. Negative answers are remembered too.
    UiBehaviour* AsUi(Component& c) {
        const std::type_info* type = &typeid(c);
        for (const auto& [t, isUi] : known_)
            if (t == type) return isUi ? static_cast<UiBehaviour*>(&c) : nullptr;
        auto* b = dynamic_cast<UiBehaviour*>(&c);
        known_.emplace_back(type, b != nullptr);
        return b;
    }

private:
    std::vector<std::pair<const std::type_info*, bool>> known_;
};

// A rectangle counts even when its component is disabled, since the object still needs a place.
// The other kinds count only when enabled, and the first of each wins.
Parts Classify(const SceneObject& o, UiTypes& types) {
    Parts p;
    for (size_t i = 0; i < o.ComponentCount(); ++i) {
        UiBehaviour* b = types.AsUi(o.ComponentAt(i));
        if (!b || b->IsDestroying()) continue;
        p.anyUi = true;
        const uint32_t k = b->UiKinds();
        if (k & detail::kRectTransform) {
            if (!p.rect) p.rect = static_cast<RectTransform*>(b);
            continue;
        }
        if (!b->Enabled()) continue;
        p.kinds |= k;
        if ((k & detail::kCanvas) && !p.canvas) p.canvas = static_cast<Canvas*>(b);
        if ((k & detail::kCanvasGroup) && !p.group) p.group = static_cast<CanvasGroup*>(b);
        if ((k & detail::kRectMask) && !p.mask) p.mask = static_cast<RectMask*>(b);
        if ((k & detail::kGraphic) && !p.graphic) p.graphic = static_cast<Graphic*>(b);
        if ((k & detail::kLayoutGroup) && !p.layout) p.layout = static_cast<LayoutGroup*>(b);
        if ((k & detail::kLayoutElement) && !p.element) p.element = static_cast<LayoutElement*>(b);
    }
    return p;
}

/// An object under a canvas that lacks a rectangle gets one that fills its parent, so that
/// grouping objects need not be authored with one.
RectTransform* EnsureRect(SceneObject& o, Parts& p) {
    if (p.rect) return p.rect;
    RectTransform& rt = o.AddComponent<RectTransform>();
    rt.anchorMin = {0, 0};
    rt.anchorMax = {1, 1};
    rt.sizeDelta = {0, 0};
    // Parts is updated as well, because the caller goes on to read parts.rect in the same pass.
    p.rect = &rt;
    return p.rect;
}

// Rectangles that do not meet give a zero size rather than a negative one: spans 0 to 10 and 20 to
// 30 give x 20 and width max(0, 10 - 20) = 0.
Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

/// What flows down the hierarchy while laying out.
struct Inherited {
    float alpha = 1;
    bool blocks = true;
    bool interactable = true;
    bool clipped = false;
    Rect clip;
};

// One visited object with the values in force after all groups and masks above it. Objects without
// a graphic get a node too, so that FindElement can find them by name.
struct Node {
    SceneObject* object = nullptr;
    RectTransform* rect = nullptr;
    Graphic* graphic = nullptr;
    float alpha = 1;
    bool blocks = true;
    bool clipped = false;
    Rect clip;
};

struct PointerState {
    PointerEventData data;
    bool down = false;
    bool hasPosition = false;
    /// The hit object and its ancestors, hit first.
    std::vector<Ref<SceneObject>> hovered;
    // Set when a click is delivered; the next press compares against both to count repeated
    // clicks.
    Ref<SceneObject> lastClickObject;
    float lastClickTime = -1;
};

// The anchor is read as a cell of a 3 by 3 grid: the remainder is the column and the quotient the
// row. Value 5 gives column 2, right, and row 1, middle.
UiAlignH AlignH(TextAnchor a) {
    switch (static_cast<int>(a) % 3) {
        case 1:
            return UiAlignH::Center;
        case 2:
            return UiAlignH::Right;
        default:
            return UiAlignH::Left;
    }
}
UiAlignV AlignV(TextAnchor a) {
    switch (static_cast<int>(a) / 3) {
        case 1:
            return UiAlignV::Middle;
        case 2:
            return UiAlignV::Bottom;
        default:
            return UiAlignV::Top;
    }
}

}  // namespace

struct UiSystem::Impl {
    explicit Impl(UiSystem& s) : system(s) {}
    UiSystem& system;
    struct CanvasEntry {
        Ref<Canvas> canvas;
        // Settles equal sorting orders: the canvas registered later comes later in the node list
        // and so lies on top.
        uint64_t serial;
    };
    std::vector<CanvasEntry> canvases;
    uint64_t nextSerial = 1;
    std::vector<Node> nodes;
    // Filled during the walk with each selectable and whether its groups let it interact; used up
    // at the end of LayoutAll.
    std::vector<std::pair<Selectable*, bool>> selectables;
    std::vector<PointerInput> queue;
    // A map keeps each state at its address when other pointers are added, so a reference to one
    // survives such additions during handler calls.
    std::map<int, PointerState> pointers;
    UiTypes types;
    // Tells Hit that the nodes may be stale. Other entry points lay out without asking.
    bool dirty = true;
    /// The display's version at the last layout: a new screen size lays out again.
    uint64_t laidOutDisplay = 0;

    uint64_t DisplayVersion() const {
        const Display* d = system.world_.FindSystem<Display>();
        return d ? d->Version() : 0;
    }

    // Layout.
    void LayoutAll();
    void Visit(SceneObject& object, Parts& parts, Inherited inherited);
    void BuildChildren(SceneObject& object, const RectTransform& rect, std::vector<LayoutChild>& out);
    LayoutSizes SizesOf(SceneObject& object, Parts& parts, int axis, Vector2 size);

    // Pointers.
    SceneObject* Hit(Vector2 position);
    void Down(PointerState& st, int id, Vector2 position);
    void Move(PointerState& st, Vector2 position);
    void Up(PointerState& st, Vector2 position);
    void UpdateHover(PointerState& st, SceneObject* hit);
    float Now() const { return static_cast<float>(system.world_.Time().realtimeSinceStartup); }

    // Calls each enabled component of the object that implements I. Returns true if there was one,
    // even if it threw.
    template <class I, class F>
    bool Execute(SceneObject* object, F&& call);
    // Climbs from start through its parents and stops at the first object that handled the call;
    // returns that object or null.
    template <class I, class F>
    SceneObject* ExecuteHierarchy(SceneObject* start, F&& call);
    // Makes the same climb without calling anything, to learn who would take an event.
    template <class I>
    static SceneObject* FindHandler(SceneObject* start);
};

// ---- Layout -----------------------------------------------------------------------------------

void UiSystem::Impl::LayoutAll() {
    // The old nodes go first, since their objects may no longer exist.
    nodes.clear();
    selectables.clear();
    // Must come before the sort, whose comparison reads through each reference without a check.
    std::erase_if(canvases, [](const CanvasEntry& e) { return !e.canvas; });
    // Walks a copy, so a canvas registered or removed by a hook during layout does not disturb the
    // loop.
    std::vector<CanvasEntry> order = canvases;
    std::stable_sort(order.begin(), order.end(), [](const CanvasEntry& a, const CanvasEntry& b) {
        int sa = a.canvas->sortingOrder, sb = b.canvas->sortingOrder;
        return sa != sb ? sa < sb : a.serial < b.serial;
    });
    const Vector2 screen = system.ScreenSize();
    // Read before the walk, so a display change during the walk still makes the next Hit lay out
    // again.
    laidOutDisplay = DisplayVersion();
    for (const CanvasEntry& entry : order) {
        // Checked again because visiting an earlier canvas runs component hooks, which may have
        // destroyed or disabled this one.
        Canvas* canvas = entry.canvas.Get();
        if (!canvas || !canvas->IsActiveAndEnabled()) continue;
        SceneObject& object = canvas->Object();
        // A canvas inside another is a plain rectangle of the outer one.
        bool nested = false;
        for (SceneObject* p = object.Parent(); p && !nested; p = p->Parent())
            if (Canvas* outer = p->GetComponent<Canvas>(); outer && outer->IsActiveAndEnabled())
                nested = true;
        if (nested) continue;

        const float scale = canvas->ScaleFor(screen);
        canvas->currentScale_ = scale;
        Vector3 centre{screen.x * 0.5f, screen.y * 0.5f, 0};
        // Compared first, so a canvas that is already in place causes no transform write.
        if (!(object.Position() == centre)) object.SetPosition(centre);
        Vector3 s{scale, scale, 1};
        if (!(object.LocalScale() == s)) object.SetLocalScale(s);

        Parts parts = Classify(object, types);
        RectTransform* rect = EnsureRect(object, parts);
        // The root is sized in canvas units: a 1920 by 1080 screen at scale 2 gives 960 by 540,
        // and the object's own scale brings that back to pixels.
        rect->LayoutAsRoot({screen.x / scale, screen.y / scale});
        Visit(object, parts, Inherited{});
    }
    // Runs after all canvases are walked, so no transition changes a graphic while layout is still
    // reading it.
    for (auto& [selectable, allow] : selectables)
        selectable->ApplyTransition(allow);
    dirty = false;
}

// Collects the children a layout group has to place, with their sizes on both axes. SizesOf calls
// back here for nested groups, so sizes are worked out from the bottom up.
void UiSystem::Impl::BuildChildren(SceneObject& object, const RectTransform& rect,
                                   std::vector<LayoutChild>& out) {
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        SceneObject& child = object.Child(i);
        if (!child.ActiveInHierarchy() || child.IsDestroying()) continue;
        Parts parts = Classify(child, types);
        RectTransform* rt = EnsureRect(child, parts);
        // Such a child is left out of the arrangement but has its rectangle by now, and Visit
        // still lays it out from its own anchors.
        if (parts.element && parts.element->ignoreLayout) continue;
        LayoutChild c;
        c.rect = rt;
        c.ownSize = rt->SizeInParent(rect.Size());
        c.sizes[0] = SizesOf(child, parts, 0, c.ownSize);
        // The height of wrapping text is measured at the child's own width, the one it has before
        // the group arranges it.
        c.sizes[1] = SizesOf(child, parts, 1, c.ownSize);
        out.push_back(c);
    }
}

// A layout group answers from its children and takes precedence over a graphic on the same object.
// A LayoutElement then overrides single values. Axis 0 is width and 1 is height.
LayoutSizes UiSystem::Impl::SizesOf(SceneObject& object, Parts& parts, int axis, Vector2 size) {
    LayoutSizes s;
    if (parts.layout) {
        std::vector<LayoutChild> children;
        BuildChildren(object, *parts.rect, children);
        s = parts.layout->ComputeSizes(children, axis);
    } else if (parts.graphic && (parts.kinds & detail::kText)) {
        auto* text = static_cast<Text*>(parts.graphic);
        bool wrap = text->horizontalOverflow == HorizontalWrapMode::Wrap;
        // The preferred width is taken unwrapped, with limit 0. Only the height depends on the
        // given width, and only when the text wraps.
        Vector2 m =
            text->Measure(*system.resources_, system.resourcesVersion_, axis == 1 && wrap ? size.x : 0);
        s.preferred = axis == 0 ? m.x : m.y;
    } else if (parts.graphic && !(parts.kinds & detail::kText)) {
        auto* image = static_cast<Image*>(parts.graphic);
        if (!image->sprite.empty()) {
            Vector2 native = system.resources_->SpriteSize(image->sprite);
            s.preferred = axis == 0 ? native.x : native.y;
        }
    }
    if (const LayoutElement* e = parts.element) {
        float mn = axis == 0 ? e->minWidth : e->minHeight;
        float pr = axis == 0 ? e->preferredWidth : e->preferredHeight;
        float fl = axis == 0 ? e->flexibleWidth : e->flexibleHeight;
        // Negative means not set, so an explicit 0 still overrides.
        if (mn >= 0) s.min = mn;
        if (pr >= 0) s.preferred = pr;
        if (fl >= 0) s.flexible = fl;
    }
    // Keeps preferred at or above min: min 50 with preferred 30 becomes 50.
    s.preferred = std::max(s.preferred, s.min);
    return s;
}

// The inherited values come by copy, so what a group or mask changes here reaches this object and
// its descendants but not its siblings. The rectangle must already be laid out.
void UiSystem::Impl::Visit(SceneObject& object, Parts& parts, Inherited in) {
    RectTransform& rect = *parts.rect;
    if (CanvasGroup* g = parts.group) {
        // Only the group values start afresh; a clip from an outer mask stays in force.
        if (g->ignoreParentGroups) {
            in.alpha = 1;
            in.blocks = true;
            in.interactable = true;
        }
        // Alphas multiply down the tree: 0.5 inside 0.5 draws at 0.25. The two flags below can
        // only turn off, until a group ignores its parents.
        in.alpha *= Mathf::Clamp01(g->alpha);
        in.blocks = in.blocks && g->blocksRaycasts;
        in.interactable = in.interactable && g->interactable;
    }
    if (parts.mask) {
        Rect r = rect.ScreenRect();
        // Nested masks can only shrink the clip. It is set before the node is stored, so it also
        // applies to the masked object's own graphic.
        in.clip = in.clipped ? Intersect(in.clip, r) : r;
        in.clipped = true;
    }
    // Parts keeps one component per kind, but every one of these has to be reached, hence a second
    // scan for the objects that have them.
    if (parts.kinds & (detail::kPreLayout | detail::kSelectable)) {
        for (size_t i = 0; i < object.ComponentCount(); ++i) {
            UiBehaviour* b = types.AsUi(object.ComponentAt(i));
            if (!b || !b->Enabled() || b->IsDestroying()) continue;
            // Called before the children are measured, so what the hook changes counts in this
            // same pass.
            if (b->UiKinds() & detail::kPreLayout) b->OnPreLayout();
            if (b->UiKinds() & detail::kSelectable)
                selectables.emplace_back(static_cast<Selectable*>(b), in.interactable);
        }
    }
    // Stored before the children, which puts a parent behind them in both drawing and hit testing.
    nodes.push_back(Node{&object, &rect, parts.graphic, in.alpha, in.blocks, in.clipped, in.clip});

    if (parts.layout) {
        std::vector<LayoutChild> children;
        BuildChildren(object, rect, children);
        // The group arranges before the loop below calls Layout on each child, so its result is in
        // force there.
        parts.layout->Arrange(children);
    }
    // Children are visited in sibling order; a visit may not change the hierarchy.
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        SceneObject& child = object.Child(i);
        if (!child.ActiveInHierarchy() || child.IsDestroying()) continue;
        Parts cp = Classify(child, types);
        RectTransform* rt = EnsureRect(child, cp);
        rt->Layout(rect.GetRect());
        // The child's rectangle has to be settled by now, since its mask and its own children are
        // computed from it.
        Visit(child, cp, in);
    }
}

// ---- Pointer dispatch -------------------------------------------------------------------------

template <class I, class F>
bool UiSystem::Impl::Execute(SceneObject* object, F&& call) {
    if (!object || !object->ActiveInHierarchy()) return false;
    // A handler may destroy the object, and the loop then ends. The component count is read anew
    // at each step because a handler may change that too.
    Ref<SceneObject> alive(object);
    bool handled = false;
    for (size_t i = 0; alive && i < object->ComponentCount(); ++i) {
        Component& c = object->ComponentAt(i);
        if (!c.IsActiveAndEnabled() || c.IsDestroying()) continue;
        // A cast across to the interface, so components that are not UI behaviours can handle
        // pointer events as well.
        I* handler = dynamic_cast<I*>(&c);
        if (!handler) continue;
        handled = true;
        // A handler may move, hide or create elements, so the next Hit must lay out before it
        // searches.
        dirty = true;
        // An exception is logged and goes no further, so the object's other components and the
        // rest of the input still get their turn.
        try {
            call(*handler);
        } catch (const std::exception& e) {
            Log::Error(std::string("UI event handler on '") + object->Name() + "' threw: " + e.what());
        } catch (...) {
            Log::Error("UI event handler on '" + object->Name() + "' threw");
        }
    }
    return handled;
}

template <class I, class F>
SceneObject* UiSystem::Impl::ExecuteHierarchy(SceneObject* start, F&& call) {
    for (SceneObject* o = start; o; o = o->Parent())
        if (Execute<I>(o, call)) return o;
    return nullptr;
}

template <class I>
SceneObject* UiSystem::Impl::FindHandler(SceneObject* start) {
    for (SceneObject* o = start; o; o = o->Parent()) {
        if (!o->ActiveInHierarchy()) continue;
        for (size_t i = 0; i < o->ComponentCount(); ++i) {
            Component& c = o->ComponentAt(i);
            if (c.IsActiveAndEnabled() && !c.IsDestroying() && dynamic_cast<I*>(&c)) return o;
        }
    }
    return nullptr;
}

SceneObject* UiSystem::Impl::Hit(Vector2 position) {
    if (dirty || laidOutDisplay != DisplayVersion()) LayoutAll();
    // Backwards, so the first match is the topmost element.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const Node& n = *it;
        if (!n.graphic || !n.graphic->raycastTarget || !n.blocks) continue;
        // An element scrolled out of its mask cannot be hit, even where its rectangle lies under
        // the pointer.
        if (n.clipped && !n.clip.Contains(position)) continue;
        if (n.rect->ContainsScreenPoint(position)) return n.object;
    }
    return nullptr;
}

// Notifies only the difference between the old and new chains. Going from button A to button B in
// one panel, A exits and B enters while the panel hears nothing. Exits run from the innermost
// object outwards and enters from the outermost inwards.
void UiSystem::Impl::UpdateHover(PointerState& st, SceneObject* hit) {
    std::vector<Ref<SceneObject>> chain;
    for (SceneObject* o = hit; o; o = o->Parent())
        chain.emplace_back(o);
    auto contains = [](const std::vector<Ref<SceneObject>>& list, SceneObject* o) {
        return std::any_of(list.begin(), list.end(), [o](const Ref<SceneObject>& r) { return r.Get() == o; });
    };
    std::vector<Ref<SceneObject>> old = std::move(st.hovered);
    // Stored before any handler runs, so IsPointerOverUi already gives the new answer inside one.
    // The references let both loops pass over objects that a handler destroyed.
    st.hovered = chain;
    for (const Ref<SceneObject>& r : old)
        if (SceneObject* o = r.Get(); o && !contains(chain, o))
            Execute<IPointerExitHandler>(o, [&](IPointerExitHandler& h) { h.OnPointerExit(st.data); });
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (SceneObject* o = it->Get(); o && !contains(old, o))
            Execute<IPointerEnterHandler>(o, [&](IPointerEnterHandler& h) { h.OnPointerEnter(st.data); });
}

void UiSystem::Impl::Down(PointerState& st, int id, Vector2 position) {
    // A second press without a release first ends the earlier one, so its press and drag targets
    // still get their closing calls.
    if (st.down) Up(st, position);
    PointerEventData& d = st.data;
    d.pointerId = id;
    d.delta = {};
    d.position = position;
    d.pressPosition = position;
    d.pressTime = Now();
    d.dragging = false;
    d.eligibleForClick = true;
    // Set before OnInitializePotentialDrag, which receives this same data and may turn the
    // threshold off for this press.
    d.useDragThreshold = true;
    st.hasPosition = true;
    st.down = true;

    SceneObject* hit = Hit(position);
    d.pointerCurrentRaycast = Ref<SceneObject>(hit);
    UpdateHover(st, hit);
    SceneObject* press =
        ExecuteHierarchy<IPointerDownHandler>(hit, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
    // An object that handles only clicks must still become the press target, or Up would have
    // nothing to match its click against.
    if (!press) press = FindHandler<IPointerClickHandler>(hit);
    // Timed from the last delivered click to this press. A press on the same object 0.2 seconds
    // later raises the count from 1 to 2; after 0.3 seconds or more it starts again at 1.
    if (press && st.lastClickObject.Get() == press && Now() - st.lastClickTime < 0.3f)
        ++d.clickCount;
    else
        d.clickCount = 1;
    d.pointerPress = Ref<SceneObject>(press);
    // Only looked up here; the drag itself begins in Move.
    SceneObject* drag = FindHandler<IDragHandler>(hit);
    d.pointerDrag = Ref<SceneObject>(drag);
    if (drag)
        Execute<IInitializePotentialDragHandler>(
            drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(d); });
}

void UiSystem::Impl::Move(PointerState& st, Vector2 position) {
    PointerEventData& d = st.data;
    // Without an earlier position there is nothing to compare with, so the first move has a zero
    // delta.
    d.delta = st.hasPosition ? position - d.position : Vector2{};
    d.position = position;
    st.hasPosition = true;
    SceneObject* hit = Hit(position);
    d.pointerCurrentRaycast = Ref<SceneObject>(hit);
    // Touches only exist while down; the mouse hovers.
    if (st.down || d.pointerId < 0) UpdateHover(st, hit);
    if (!st.down) return;
    SceneObject* drag = d.pointerDrag.Get();
    if (!drag) return;
    // A move to the same position neither starts a drag nor sends OnDrag.
    const bool moving = d.delta.SqrMagnitude() > 0;
    if (!d.dragging && moving) {
        float threshold = system.dragThreshold;
        // Measured from where the press began, not from the last move, so slow movement adds up.
        // Squares avoid a root: with threshold 10, an offset of (6, 8) gives 100 >= 100 and the
        // drag starts.
        bool far =
            !d.useDragThreshold || (position - d.pressPosition).SqrMagnitude() >= threshold * threshold;
        if (far) {
            Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
            // Set after the call, so OnBeginDrag itself still sees dragging as false.
            d.dragging = true;
            SceneObject* press = d.pointerPress.Get();
            if (press != drag) {
                // The drag belongs to another object (a scroll view under a button): the press is off.
                if (press) Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
                d.eligibleForClick = false;
                // Cleared so that Up does not send OnPointerUp a second time. When one object
                // takes both press and drag, the press stays, and a release over it can still
                // click.
                d.pointerPress.Reset();
            }
        }
    }
    // The move that starts a drag also sends its first OnDrag. The target is read again because
    // OnBeginDrag may have destroyed it.
    if (d.dragging && moving)
        if (SceneObject* target = d.pointerDrag.Get())
            Execute<IDragHandler>(target, [&](IDragHandler& h) { h.OnDrag(d); });
}

void UiSystem::Impl::Up(PointerState& st, Vector2 position) {
    if (!st.down) return;
    PointerEventData& d = st.data;
    // A release away from the last position is first played as a move, so a drag reaches its final
    // point before it ends.
    if (!st.hasPosition || !(position == d.position)) Move(st, position);
    d.delta = {};
    SceneObject* hit = Hit(position);
    d.pointerCurrentRaycast = Ref<SceneObject>(hit);
    SceneObject* press = d.pointerPress.Get();
    if (press) Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
    // Read again, since OnPointerUp may have destroyed the object.
    press = d.pointerPress.Get();
    // Tested anew because the handler above may have changed the layout. A click needs the pressed
    // object to be the click handler under the pointer, so sliding off a button before release
    // cancels it.
    SceneObject* clickHandler = FindHandler<IPointerClickHandler>(Hit(position));
    if (press && press == clickHandler && d.eligibleForClick) {
        Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
        st.lastClickObject = Ref<SceneObject>(press);
        st.lastClickTime = Now();
    }
    // The end of the drag comes after the up and click calls, which still see dragging as true.
    if (d.dragging)
        if (SceneObject* drag = d.pointerDrag.Get())
            Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(d); });
    // The targets are cleared only now, as the handlers above receive this same data.
    d.pointerPress.Reset();
    d.pointerDrag.Reset();
    d.dragging = false;
    d.eligibleForClick = false;
    st.down = false;
    // A lifted touch no longer hovers, so everything under it gets its exit. The mouse, with a
    // negative id, stays where it is.
    if (d.pointerId >= 0) UpdateHover(st, nullptr);
}

// ---- UiSystem ---------------------------------------------------------------------------------

UiSystem::UiSystem(World& world)
    : world_(world), resources_(std::make_shared<UiResources>()), impl_(std::make_unique<Impl>(*this)) {}

// Defined here because deleting Impl needs its full type, which only this file has.
UiSystem::~UiSystem() = default;

Vector2 UiSystem::ScreenSize() const {
    return Display::SizeOf(world_);
}

void UiSystem::SetScreenSize(Vector2 pixels) {
    // The negated comparisons also reject NaN. From 0.5 up, lround gives at least 1, and the upper
    // bound keeps the result within an int.
    if (!(pixels.x >= 0.5f) || !(pixels.y >= 0.5f) || !(pixels.x < 1e9f) || !(pixels.y < 1e9f)) {
        Log::Warning("Ignored a screen size that is not positive");
        return;
    }
    Display::Of(world_).SetSize(static_cast<int>(std::lround(pixels.x)),
                                static_cast<int>(std::lround(pixels.y)));
}

void UiSystem::SetResources(std::shared_ptr<UiResources> resources) {
    // Null brings back the default estimates, so resources_ is never null.
    resources_ = resources ? std::move(resources) : std::make_shared<UiResources>();
    // The version goes along with every text measurement, which lets sizes from different
    // resources be told apart.
    ++resourcesVersion_;
    impl_->dirty = true;
}

// Only queues, like the two calls below; no handler runs before the queue is processed.
void UiSystem::PointerDown(int pointerId, Vector2 screenPosition) {
    impl_->queue.push_back({PointerInput::Phase::Down, pointerId, screenPosition});
}
void UiSystem::PointerMove(int pointerId, Vector2 screenPosition) {
    impl_->queue.push_back({PointerInput::Phase::Move, pointerId, screenPosition});
}
void UiSystem::PointerUp(int pointerId, Vector2 screenPosition) {
    impl_->queue.push_back({PointerInput::Phase::Up, pointerId, screenPosition});
}

void UiSystem::ProcessPointerEvents() {
    if (impl_->queue.empty()) return;
    // Handlers may queue more; those wait for the next frame.
    std::vector<PointerInput> queue = std::move(impl_->queue);
    // A moved-from vector has no specified content, so it is emptied explicitly before handlers
    // can add to it.
    impl_->queue.clear();
    DeliverPointerEvents(queue);
}

void UiSystem::DeliverPointerEvents(std::span<const PointerInput> events) {
    if (events.empty()) return;
    // Done even when nothing is marked dirty, since changes to rectangles or texts do not set that
    // flag.
    impl_->LayoutAll();
    // For moves M1, M2, M3 and then an up of one pointer, only M3 and the up are delivered.
    // Nothing is lost from the delta, as it counts from the last delivered position. An event of
    // another pointer in between breaks the run.
    for (size_t i = 0; i < events.size(); ++i) {
        const PointerInput& e = events[i];
        // Only the last of a run of moves of one pointer matters (a mouse reports many a frame).
        if (e.phase == PointerInput::Phase::Move && i + 1 < events.size() &&
            events[i + 1].phase == PointerInput::Phase::Move && events[i + 1].pointerId == e.pointerId)
            continue;
        PointerState& st = impl_->pointers[e.pointerId];
        st.data.pointerId = e.pointerId;
        switch (e.phase) {
            case PointerInput::Phase::Down:
                impl_->Down(st, e.pointerId, e.position);
                break;
            case PointerInput::Phase::Move:
                impl_->Move(st, e.position);
                break;
            case PointerInput::Phase::Up:
                impl_->Up(st, e.position);
                break;
        }
        // A touch is forgotten with all its state once it is up, and so is one that moves without
        // having been pressed. Negative ids stay, which keeps the mouse hover between batches.
        if (e.pointerId >= 0 && !st.down) impl_->pointers.erase(e.pointerId);
    }
}

// Answers from the last delivered event without a new hit test. Objects destroyed since then no
// longer count.
bool UiSystem::IsPointerOverUi(int pointerId) const {
    auto it = impl_->pointers.find(pointerId);
    if (it == impl_->pointers.end()) return false;
    return std::any_of(it->second.hovered.begin(), it->second.hovered.end(),
                       [](const Ref<SceneObject>& r) { return static_cast<bool>(r); });
}

void UiSystem::Layout() {
    impl_->LayoutAll();
}

SceneObject* UiSystem::Raycast(Vector2 screenPosition) {
    impl_->LayoutAll();
    return impl_->Hit(screenPosition);
}

// Object names come first over the whole list, and only then the shown texts, so a name always
// beats a matching label. Among equals the one furthest back wins. Without layOut it reads the
// nodes of the last layout, whose objects must all still exist.
RectTransform* UiSystem::FindElement(std::string_view name, bool layOut) {
    if (layOut) impl_->LayoutAll();
    for (const Node& n : impl_->nodes)
        if (n.object->Name() == name) return n.rect;
    for (const Node& n : impl_->nodes)
        if (n.graphic && (n.graphic->UiKinds() & detail::kText) &&
            static_cast<Text*>(n.graphic)->text == name)
            return n.rect;
    return nullptr;
}

// Returns a list the system owns and refills, so its content holds only until the next call.
const UiDrawList& UiSystem::BuildDrawList() {
    impl_->LayoutAll();
    drawList_.items.clear();
    drawList_.screenSize = ScreenSize();
    for (const Node& n : impl_->nodes) {
        Graphic* g = n.graphic;
        if (!g) continue;
        Color color = g->DrawColor();
        color.a *= n.alpha;
        // Fully transparent graphics are not drawn, but Hit does not look at alpha, so they can
        // still take pointers.
        if (color.a <= 0) continue;
        const RectTransform& rt = *n.rect;
        const SceneObject& o = *n.object;
        const Rect local = rt.GetRect();
        if (g->UiKinds() & detail::kText) {
            auto* t = static_cast<Text*>(g);
            if (t->text.empty()) continue;
            UiDrawText item;
            item.text = t->text;
            item.font = t->font;
            // Covers the scale of the object and all its parents: font size 20 on a canvas scaled
            // by 1.5 is drawn at 30.
            float scaleY = o.TransformVector({0, 1, 0}).Magnitude();
            item.size = t->fontSize * scaleY;
            item.color = color;
            item.rect = rt.ScreenRect();
            item.alignH = AlignH(t->alignment);
            item.alignV = AlignV(t->alignment);
            item.wrap = t->horizontalOverflow == HorizontalWrapMode::Wrap;
            if (t->verticalOverflow == VerticalWrapMode::Truncate) {
                // Clip above and below only; a text that overflows sideways stays visible.
                Rect own{item.rect.x - 1e6f, item.rect.y, item.rect.width + 2e6f, item.rect.height};
                item.clipRect = n.clipped ? Intersect(n.clip, own) : own;
                item.clip = true;
            } else if (n.clipped) {
                item.clipRect = n.clip;
                item.clip = true;
            }
            item.objectId = o.InstanceId();
            drawList_.items.emplace_back(std::move(item));
            continue;
        }
        Image* image = nullptr;
        RawImage* raw = nullptr;
        // Filled in only where the proportions are to be kept; otherwise the fitting below is
        // skipped.
        Vector2 native;
        if (g->UiKinds() & detail::kRawImage) {
            raw = static_cast<RawImage*>(g);
            const PixelSource* source = raw->Source().get();
            // A source without pixels draws nothing yet, while a raw image with no source at all
            // goes on and yields a quad without pixels.
            if (source && source->Pixels().empty()) continue;  // no picture yet
            if (source && raw->preserveAspect)
                native = {static_cast<float>(source->Width()), static_cast<float>(source->Height())};
        } else {
            image = static_cast<Image*>(g);
            // Written as a negated comparison so that NaN is skipped along with zero and negative
            // amounts.
            if (image->fillMethod != FillMethod::None && !(image->fillAmount > 0)) continue;
            if (image->preserveAspect && !image->sprite.empty())
                native = resources_->SpriteSize(image->sprite);
        }
        Rect r = local;
        // Keeping the picture's proportions: the widest centred rectangle of its aspect.
        if (native.x > 0 && native.y > 0 && r.width > 0 && r.height > 0) {
            // A square picture in a 200 by 100 rectangle has aspect 1 against 2, so the width
            // shrinks to 100 and x moves in by 50 to keep the centre.
            float aspect = native.x / native.y;
            Vector2 c = r.Center();
            if (r.width / r.height > aspect)
                r.width = r.height * aspect;
            else
                r.height = r.width / aspect;
            r.x = c.x - r.width * 0.5f;
            r.y = c.y - r.height * 0.5f;
        }
        if (!(r.width > 0) || !(r.height > 0)) continue;
        UiDrawQuad q;
        // The transformed unit axes carry the scale and rotation of all parents: their lengths
        // give the scale, and the direction of the x axis gives the angle.
        Vector3 xAxis = o.TransformVector({1, 0, 0});
        Vector3 yAxis = o.TransformVector({0, 1, 0});
        float sx = Vector2{xAxis.x, xAxis.y}.Magnitude();
        float sy = Vector2{yAxis.x, yAxis.y}.Magnitude();
        Vector3 origin = o.Position();  // the pivot, in pixels
        // The quad turns about the object's pivot, which lies at (0, 0) of the local rectangle.
        q.rect = {origin.x + r.x * sx, origin.y + r.y * sy, r.width * sx, r.height * sy};
        // Taken from the fitted rectangle, because fitting may have moved its edges relative to
        // the pivot. With x -50 and width 100 it is 0.5, the middle.
        q.pivot = {-r.x / r.width, -r.y / r.height};
        q.rotation = std::atan2(xAxis.y, xAxis.x) * Mathf::Rad2Deg;
        // Removes rounding noise, so an unrotated element gets exactly 0.
        if (std::fabs(q.rotation) < 1e-4f) q.rotation = 0;
        q.color = color;
        if (image) {
            q.sprite = image->sprite;
            q.fill = image->fillMethod;
            q.fillAmount = Mathf::Clamp01(image->fillAmount);
            q.fillOrigin = image->fillOrigin;
            q.fillClockwise = image->fillClockwise;
        } else if (const std::shared_ptr<PixelSource>& source = raw->Source()) {
            q.pixels = source;
            // The address only identifies the source for the texture cache. The list does not keep
            // the picture alive, so the source is locked and checked again on submission.
            q.pixelsKey = reinterpret_cast<uintptr_t>(source.get());
            q.pixelsVersion = source->Version();
            q.uv = raw->uvRect;
        }
        q.clip = n.clipped;
        q.clipRect = n.clip;
        q.objectId = o.InstanceId();
        drawList_.items.emplace_back(std::move(q));
    }
    return drawList_;
}

void UiSystem::OnInput() {
    ProcessPointerEvents();
}

void UiSystem::OnLate() {
    // With this switched off, nothing is laid out here, and the list changes only when
    // BuildDrawList is called directly.
    if (buildDrawListEachFrame) BuildDrawList();
}

void UiSystem::RegisterCanvas(Canvas& canvas) {
    // Registering twice changes nothing, so the canvas keeps its serial and its place among
    // equals. After being unregistered it gets a new serial and comes last among them.
    for (auto& e : impl_->canvases)
        if (e.canvas.Get() == &canvas) return;
    impl_->canvases.push_back({Ref<Canvas>(canvas), impl_->nextSerial++});
    impl_->dirty = true;
}

void UiSystem::UnregisterCanvas(Canvas& canvas) {
    // Entries whose canvas is already gone are swept out in the same pass.
    std::erase_if(impl_->canvases,
                  [&](const Impl::CanvasEntry& e) { return !e.canvas || e.canvas.Get() == &canvas; });
    impl_->dirty = true;
}

// ---- Registrations ----------------------------------------------------------------------------

IRONPAW_REFLECT(PointerEventData, "ironpaw.PointerEventData")
    .Field("pointerId", &PointerEventData::pointerId)
    .Field("position", &PointerEventData::position)
    .Field("delta", &PointerEventData::delta)
    .Field("pressPosition", &PointerEventData::pressPosition)
    .Field("dragging", &PointerEventData::dragging)
    .Field("clickCount", &PointerEventData::clickCount);

}  // namespace ironpaw::ui
