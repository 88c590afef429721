// Pointer routing: which object a pointer hits, and the exact order of the events it receives.

#include "ui_fixture.h"

namespace ui_test {
namespace {

/// Writes every pointer event it receives, with the drag deltas.
class Recorder : public Component,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IInitializePotentialDragHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
public:
    // Borrowed, not owned: Note dereferences it unchecked, so it must be set before the first
    // event arrives. Recorders on different objects share one list, which makes the order between
    // objects testable.
    std::vector<std::string>* journal = nullptr;
    bool dragAtOnce = false;
    Vector2 dragged;

    void Note(const std::string& what) { journal->push_back(Object().Name() + "." + what); }
    // The casts cut fractions toward zero, so expected strings suit whole-pixel positions: a delta
    // of 0.9 would read as 0.
    static std::string Xy(Vector2 v) {
        return "(" + std::to_string(static_cast<int>(v.x)) + "," + std::to_string(static_cast<int>(v.y)) +
               ")";
    }
    void OnPointerEnter(PointerEventData&) override { Note("enter"); }
    void OnPointerExit(PointerEventData&) override { Note("exit"); }
    void OnPointerDown(PointerEventData&) override { Note("down"); }
    void OnPointerUp(PointerEventData&) override { Note("up"); }
    void OnPointerClick(PointerEventData&) override { Note("click"); }
    // Leaves no journal entry, so expected strings show no sign of this call. Clearing the flag on
    // the event data lets a movement of one pixel begin the drag.
    void OnInitializePotentialDrag(PointerEventData& e) override {
        if (dragAtOnce) e.useDragThreshold = false;
    }
    // Reports the whole way from the press, while OnDrag reports the step since the previous
    // position; the two differ when a move below the threshold was processed in between.
    void OnBeginDrag(PointerEventData& e) override { Note("begin" + Xy(e.position - e.pressPosition)); }
    void OnDrag(PointerEventData& e) override {
        dragged += e.delta;
        Note("drag" + Xy(e.delta));
    }
    void OnEndDrag(PointerEventData&) override { Note("end"); }
};

/// Only receives presses (a button-like target inside a draggable area).
class PressOnly : public Component,
                  public IPointerDownHandler,
                  public IPointerUpHandler,
                  public IPointerClickHandler {
public:
    std::vector<std::string>* journal = nullptr;
    void OnPointerDown(PointerEventData&) override { journal->push_back(Object().Name() + ".down"); }
    void OnPointerUp(PointerEventData&) override { journal->push_back(Object().Name() + ".up"); }
    void OnPointerClick(PointerEventData&) override { journal->push_back(Object().Name() + ".click"); }
};

class Events : public UiFixture {
protected:
    Recorder& RecorderOn(SceneObject& o) {
        auto& r = o.AddComponent<Recorder>();
        r.journal = &journal;
        return r;
    }
    // Joins the entries with spaces and empties the list, so a call covers what happened since the
    // previous one.
    std::string Journal() {
        std::string out;
        for (auto& l : journal)
            out += (out.empty() ? "" : " ") + l;
        journal.clear();
        return out;
    }
    std::vector<std::string> journal;
};

TEST_F(Events, TopmostRaycastTargetWinsUnlessItsGroupLetsPointersThrough) {
    SceneObject& back = ImageAt("Back", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}).Object();
    SceneObject& panel = Element("Panel", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    auto& group = panel.AddComponent<CanvasGroup>();
    // Spans x 350 to 450 and y 250 to 350 on the 800 x 600 screen: (400,300) lies on it, while
    // (100,100) misses it and falls through the panel, which has no graphic, to Back.
    SceneObject& front =
        ImageAt("Front", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100}}, &panel).Object();
    SceneObject& label = Element("Label", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, &front);
    // The label covers Front completely and is its child, so as a target it would take the hit in
    // Front's place.
    label.AddComponent<Text>().raycastTarget = false;

    EXPECT_EQ(system.Raycast({400, 300}), &front) << "drawn last, hit first; the label is no target";
    EXPECT_EQ(system.Raycast({100, 100}), &back);
    group.blocksRaycasts = false;
    EXPECT_EQ(system.Raycast({400, 300}), &back);
    // A nested group that ignores its parents blocks again.
    auto& inner = front.AddComponent<CanvasGroup>();
    inner.ignoreParentGroups = true;
    EXPECT_EQ(system.Raycast({400, 300}), &front);
    front.GetComponent<Image>()->SetEnabled(false);
    EXPECT_EQ(system.Raycast({400, 300}), &back) << "a disabled graphic is not hit";
}

TEST_F(Events, CanvasSortOrderAndMasksDecideHits) {
    SceneObject& low = ImageAt("Low", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}).Object();
    SceneObject& overlayObject = world.CreateObject("Overlay");
    overlayObject.AddComponent<RectTransform>();
    auto& overlay = overlayObject.AddComponent<Canvas>();
    SceneObject& high =
        ImageAt("High", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, &overlayObject).Object();
    EXPECT_EQ(system.Raycast({10, 10}), &high);
    overlay.sortingOrder = -1;
    EXPECT_EQ(system.Raycast({10, 10}), &low);

    // A mask clips the hit area of everything below it.
    overlay.sortingOrder = 1;
    // The mask covers 0 to 100 on both axes and Content 0 to 400 from the same corner, so (50,50)
    // lies in both and (150,150) in Content alone.
    SceneObject& viewport = Element("Viewport", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 100}}, &low);
    viewport.AddComponent<RectMask>();
    SceneObject& content =
        ImageAt("Content", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {400, 400}}, &viewport).Object();
    // High fills the screen on the canvas now sorted in front again, so left active it would take
    // both hits below.
    high.SetActive(false);
    EXPECT_EQ(system.Raycast({50, 50}), &content);
    EXPECT_EQ(system.Raycast({150, 150}), &low) << "outside the mask the content is neither hit nor drawn";
    auto quads = QuadsOf(content);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_TRUE(quads[0].clip);
    EXPECT_TRUE(RectNear(quads[0].clipRect, {0, 0, 100, 100}));
}

TEST_F(Events, TapSendsDownUpClickToTheNearestHandlerAbove) {
    SceneObject& button =
        ImageAt("Button", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}}).Object();
    button.AddComponent<PressOnly>().journal = &journal;
    ImageAt("Icon", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {20, 20}}, &button);
    Tap({400, 300});  // hits the icon, handled by the button above it
    EXPECT_EQ(Journal(), "Button.down Button.up Button.click");

    // Released elsewhere: up, but no click.
    system.PointerDown(0, {400, 300});
    // (10,10) is off the button, which spans x 300 to 500 and y 250 to 350. The up still goes to
    // the object that was pressed; a click would need the release to land there too.
    system.PointerUp(0, {10, 10});
    system.ProcessPointerEvents();
    EXPECT_EQ(Journal(), "Button.down Button.up");

    // A drag handler turns the same gesture into a drag instead.
    RecorderOn(button);
    system.PointerDown(0, {400, 300});
    system.PointerUp(0, {10, 10});
    system.ProcessPointerEvents();
    // Down and up appear twice because PressOnly and Recorder both sit on the button. The offset
    // is (10 - 400, 10 - 300) = (-390,-290), the same for begin and drag since no move was
    // processed between press and release.
    EXPECT_EQ(
        Journal(),
        "Button.enter Button.down Button.down Button.exit Button.begin(-390,-290) Button.drag(-390,-290) "
        "Button.up Button.up Button.end")
        << "every handler on the object receives the event";
}

TEST_F(Events, DragBeginsPastTheThresholdAndReportsDeltas) {
    SceneObject& pad = ImageAt("Pad", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}).Object();
    auto& rec = RecorderOn(pad);
    system.PointerDown(3, {100, 100});
    system.PointerMove(3, {104, 103});  // 5 px: still a press
    system.ProcessPointerEvents();
    EXPECT_EQ(Journal(), "Pad.enter Pad.down");
    system.PointerMove(3, {110, 108});  // 12.8 px from the press
    system.PointerMove(3, {115, 100});  // several moves in one frame: only the last is delivered
    system.PointerMove(3, {130, 90});
    system.ProcessPointerEvents();
    // Begin counts from the press: (130 - 100, 90 - 100). Drag counts from (104,103), the position
    // handled in the previous pass, although that move raised no event: (130 - 104, 90 - 103).
    EXPECT_EQ(Journal(), "Pad.begin(30,-10) Pad.drag(26,-13)");
    system.PointerMove(3, {130, 90});  // no movement, no drag event
    // The release carries its own position, so it yields a last drag of (120 - 130, 95 - 90)
    // before the up.
    system.PointerUp(3, {120, 95});
    system.ProcessPointerEvents();
    EXPECT_EQ(Journal(), "Pad.drag(-10,5) Pad.up Pad.click Pad.end Pad.exit")
        << "press and drag on one object: the click survives the drag";
    EXPECT_EQ(rec.dragged, (Vector2{16, -8}));

    // A handler may drag at once; the first move then begins the drag.
    rec.dragAtOnce = true;
    system.PointerDown(3, {100, 100});
    system.PointerMove(3, {101, 100});
    system.PointerUp(3, {101, 100});
    system.ProcessPointerEvents();
    EXPECT_EQ(Journal(), "Pad.enter Pad.down Pad.begin(1,0) Pad.drag(1,0) Pad.up Pad.click Pad.end Pad.exit");
}

TEST_F(Events, DragOfAnotherObjectCancelsThePress) {
    SceneObject& list = ImageAt("List", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}).Object();
    RecorderOn(list);
    SceneObject& item =
        ImageAt("Item", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}}, &list).Object();
    // Item handles presses but no drags, so the drag goes to List, its parent, and press and drag
    // end up on different objects.
    item.AddComponent<PressOnly>().journal = &journal;
    system.PointerDown(0, {400, 300});
    system.PointerMove(0, {400, 330});
    // Still inside Item, whose top edge is at y 350, so the missing click comes from the drag
    // taking over and not from where the pointer was released. Item gets its up before List's
    // first drag event.
    system.PointerUp(0, {400, 330});
    system.ProcessPointerEvents();
    EXPECT_EQ(Journal(), "List.enter Item.down List.begin(0,30) Item.up List.drag(0,30) List.end List.exit");
}

TEST_F(Events, ExitAndEnterFollowTheMouseAcrossObjects) {
    SceneObject& a = ImageAt("A", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 100}}).Object();
    // B spans x 50 to 70 and y 0 to 20, inside its parent A, so (55,5) is over both.
    SceneObject& b = ImageAt("B", {{0, 0}, {0, 0}, {0, 0}, {50, 0}, {20, 20}}, &a).Object();
    RecorderOn(a);
    RecorderOn(b);
    system.PointerMove(-1, {10, 10});
    system.ProcessPointerEvents();
    EXPECT_EQ(Journal(), "A.enter");
    system.PointerMove(-1, {55, 5});  // into the child: the parent is still under the pointer
    system.ProcessPointerEvents();
    EXPECT_EQ(Journal(), "B.enter");
    system.PointerMove(-1, {300, 300});
    system.ProcessPointerEvents();
    EXPECT_EQ(Journal(), "B.exit A.exit");
    EXPECT_FALSE(system.IsPointerOverUi(-1));
}

TEST_F(Events, HandlerThatThrowsIsLoggedAndTheRestStillRun) {
    struct Throwing : Component, IPointerDownHandler {
        void OnPointerDown(PointerEventData&) override { throw std::runtime_error("boom"); }
    };
    SceneObject& o = ImageAt("Bad", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}).Object();
    // Added before the recorder, so the throw comes first and Bad.down in the journal shows that
    // the remaining handler was still called.
    o.AddComponent<Throwing>();
    RecorderOn(o);
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    // Keeps the expected error off the console while the sink still captures it. The setting is
    // not tied to the guard, so it has to be turned back on by hand.
    Log::SetConsoleEnabled(false);
    Tap({5, 5});
    Log::SetConsoleEnabled(true);
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "boom"));
    EXPECT_EQ(Journal(), "Bad.enter Bad.down Bad.up Bad.click Bad.exit");
}

TEST_F(Events, DestroyedTargetsReceiveNothingMore) {
    SceneObject& pad = ImageAt("Pad", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}).Object();
    RecorderOn(pad).dragAtOnce = true;
    system.PointerDown(0, {10, 10});
    // The press must be delivered before the pad is destroyed, so that the pointer already holds
    // it as a target when the later move and release arrive.
    system.ProcessPointerEvents();
    world.DestroyImmediate(pad);
    // Drops the enter and down, so anything found afterwards comes from the later events. The list
    // belongs to the fixture and stays valid without the recorder.
    journal.clear();
    system.PointerMove(0, {20, 20});
    system.PointerUp(0, {20, 20});
    system.ProcessPointerEvents();
    EXPECT_TRUE(journal.empty());
}

TEST_F(Events, PointerEventsArriveInTheInputPhaseOfTheNextFrame) {
    SceneObject& o = ImageAt("B", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}).Object();
    RecorderOn(o);
    system.PointerDown(0, {10, 10});
    EXPECT_TRUE(journal.empty());
    world.Tick(0.016f);
    EXPECT_EQ(Journal(), "B.enter B.down");
}

TEST_F(Events, FindElementByObjectNameThenByText) {
    // PlayButton merely starts with the searched name and must not match: names are compared
    // whole.
    SceneObject& play = ImageAt("PlayButton", {}).Object();
    SceneObject& label = Element("Label", {}, &play);
    label.AddComponent<Text>().text = "Play";
    SceneObject& hidden = ImageAt("Play", {}).Object();
    hidden.SetActive(false);
    EXPECT_EQ(system.FindElement("Play"), label.GetComponent<RectTransform>())
        << "inactive names do not count";
    hidden.SetActive(true);
    EXPECT_EQ(system.FindElement("Play"), hidden.GetComponent<RectTransform>()) << "a name beats a text";
    EXPECT_EQ(system.FindElement("Nothing"), nullptr);
}

TEST(PointerEventDataType, IsRegisteredForEventLists) {
    const TypeInfo* type = TypeRegistry::Instance().Find("ironpaw.PointerEventData");
    ASSERT_NE(type, nullptr);
    EXPECT_NE(type->FindField("delta"), nullptr);
    EventList<PointerEventData> list;
    Vector2 seen;
    list.AddListener([&](const PointerEventData& e) { seen = e.delta; });
    PointerEventData e;
    e.delta = {3, -4};
    // Invoke runs the listener before it returns, so seen is already set when it is checked.
    list.Invoke(e);
    EXPECT_EQ(seen, (Vector2{3, -4}));
}

}  // namespace
}  // namespace ui_test
