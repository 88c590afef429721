// A screen written as an authored scene file: every UI type, field and event list loads by name,
// and the loaded screen works.

#include "ui_fixture.h"

namespace ui_test {
namespace {

/// Receives calls bound in the scene file.
class Sink : public Component {
public:
    int clicks = 0;
    // Starts at -1, which neither the 0 to 10 slider nor the scroll bar can report, so a call that
    // never arrives cannot pass for one. Both controls write here, so each check must follow its
    // own input directly.
    float lastValue = -1;
    Vector2 lastDelta;
    void Clicked() { ++clicks; }
    void ValueChanged(float v) { lastValue = v; }
    void Dragged(const PointerEventData& e) { lastDelta = e.delta; }
};
/// Passes on drags through an authored list, as the toolkit's drag area does.
class DragSource : public Component, public IDragHandler {
public:
    // Filled from the scene file rather than in code. It hands on the event the handler received,
    // so the sink sees the same delta.
    EventList<PointerEventData> onDrag;
    void OnDrag(PointerEventData& e) override { onDrag.Invoke(e); }
};

// These strings are what the scene text below writes after type and op. Renaming one here without
// changing the scene breaks the binding, although the C++ still compiles.
IRONPAW_REFLECT(Sink, "test.ui.Sink")
    .Op("Clicked", &Sink::Clicked)
    .Op("ValueChanged", &Sink::ValueChanged)
    .Op("Dragged", &Sink::Dragged);
IRONPAW_REFLECT(DragSource, "test.ui.DragSource").Field("onDrag", &DragSource::onDrag);

// Objects and components refer to each other by id, and a reference may point forward: the scroll
// bar names barHandle, which belongs to a child written after it. List and Grid are never checked
// after loading; they are here so that their types, enum names and nested fields go through the
// loader, where a reported error fails the test.
const char* kScreen = R"(
objects:
  - id: canvas
    name: Canvas
    components:
      - type: ironpaw.RectTransform
      - type: ironpaw.Canvas
        scaleMode: ScaleWithScreenSize
        referenceResolution: [400, 300]
        sortingOrder: 2
      - type: ironpaw.CanvasGroup
        alpha: 0.5
      - type: test.ui.Sink
        id: sink
    children:
      - id: play
        name: Play
        components:
          - type: ironpaw.RectTransform
            anchorMin: [0, 0]
            anchorMax: [0, 0]
            pivot: [0, 0]
            anchoredPosition: [10, 10]
            sizeDelta: [100, 40]
          - type: ironpaw.Image
            id: playImage
            color: "#FF0000"
            fillMethod: Radial360
            fillAmount: 0.5
          - type: ironpaw.Button
            targetGraphic: {ref: playImage}
            colors: {normalColor: [0.5, 0.5, 0.5, 1]}
            onClick: [{target: sink, op: Clicked}]
        children:
          - name: Label
            components:
              - type: ironpaw.RectTransform
                anchorMin: [0, 0]
                anchorMax: [1, 1]
                sizeDelta: [0, 0]
              - type: ironpaw.Text
                text: Play
                fontSize: 18
                alignment: MiddleCenter
                raycastTarget: false
      - name: Volume
        components:
          - type: ironpaw.RectTransform
            anchorMin: [0, 1]
            anchorMax: [0, 1]
            pivot: [0, 1]
            sizeDelta: [200, 20]
          - type: ironpaw.Image
          - type: ironpaw.Slider
            maxValue: 10
            wholeNumbers: true
            direction: LeftToRight
            onValueChanged: [{target: sink, op: ValueChanged}]
      - name: Pad
        components:
          - type: ironpaw.RectTransform
            anchorMin: [1, 0]
            anchorMax: [1, 0]
            pivot: [1, 0]
            sizeDelta: [100, 100]
          - type: ironpaw.Image
          - type: test.ui.DragSource
            onDrag: [{target: sink, op: Dragged}]
      - name: List
        components:
          - type: ironpaw.RectTransform
          - type: ironpaw.VerticalLayoutGroup
            padding: {left: 1, right: 2, top: 3, bottom: 4}
            spacing: 5
            childAlignment: LowerCenter
          - type: ironpaw.LayoutElement
            ignoreLayout: true
          - type: ironpaw.RectMask
      - name: Grid
        components:
          - type: ironpaw.RectTransform
          - type: ironpaw.GridLayoutGroup
            cellSize: [10, 10]
            constraint: FixedRowCount
            startAxis: Vertical
          - type: ironpaw.Toggle
            isOn: false
          - type: ironpaw.ScrollRect
            vertical: false
      - name: Bar
        components:
          - type: ironpaw.RectTransform
            anchorMin: [1, 1]
            anchorMax: [1, 1]
            pivot: [1, 1]
            sizeDelta: [20, 100]
          - type: ironpaw.Image
          - type: ironpaw.Scrollbar
            id: bar
            handleRect: {ref: barHandle}
            direction: BottomToTop
            size: 0.25
            numberOfSteps: 5
            onValueChanged: [{target: sink, op: ValueChanged}]
          - type: ironpaw.ScrollBarIncrementer
            id: barStepper
            scrollbar: {ref: bar}
        children:
          - name: BarHandle
            components:
              - type: ironpaw.RectTransform
                id: barHandle
              - type: ironpaw.Image
      - name: Up
        components:
          - type: ironpaw.RectTransform
            sizeDelta: [40, 40]
          - type: ironpaw.Image
          - type: ironpaw.Button
            onClick: [{target: barStepper, op: Increment}]
      - name: Grids
        components:
          - type: ironpaw.RectTransform
          - type: ironpaw.AutoExpandGridLayoutGroup
            cellSize: [10, 10]
        children:
          - name: FlexGrid
            components:
              - type: ironpaw.RectTransform
              - type: ironpaw.FlexibleGridLayoutGroup
                constraint: FixedColumnCount
                constraintCount: 3
)";

TEST_F(UiFixture, AuthoredScreenLoadsAndWorks) {
    canvasObject->SetActive(false);  // only the authored canvas takes part
    auto parsed = ParseDataText(kScreen);
    // Must stop the test here, because the next statement moves the parsed value out without
    // checking again.
    ASSERT_TRUE(parsed.Ok()) << parsed.GetError().message;
    auto build = world.Assets().BeginSceneBuild("scenes/screen.scene", std::move(parsed).Get());
    StagedObjects staged;
    std::vector<LoadError> errors;
    // The build advances in steps and returns false until it is finished, so the empty loop drives
    // it to the end while staged and errors collect the results.
    while (!world.Assets().ContinueSceneBuild(*build, 0, staged, errors)) {
    }
    for (auto& e : errors)
        ADD_FAILURE() << e.ToString();
    // Fatal, since the next line dereferences the first root.
    ASSERT_EQ(staged.roots.size(), 1u);
    // Taken before the move below, which empties the staged pointer; the object itself is still
    // reached through this reference afterwards.
    SceneObject& root = *staged.roots[0];
    world.AdoptRoot(std::move(staged.roots[0]), *world.ActiveScene());

    Sink& sink = *root.GetComponent<Sink>();
    SceneObject& play = *root.FindChild("Play");
    // The canvas doubles 400 x 300 units onto the 800 x 600 screen.
    EXPECT_TRUE(RectNear(ScreenRectOf(play), {20, 20, 200, 80}));
    auto quads = QuadsOf(play);
    ASSERT_EQ(quads.size(), 1u);
    // Red (1, 0, 0, 1) times the button's normal tint 0.5 gives 0.5 red, and the canvas group's
    // alpha 0.5 halves the opacity.
    EXPECT_EQ(quads[0].color, (Color{0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(quads[0].fill, FillMethod::Radial360);

    // Inside the button's 20..220 by 20..100 pixels. The label stretched over it has raycastTarget
    // off, so it does not take the tap.
    Tap({100, 50});
    EXPECT_EQ(sink.clicks, 1);
    // The bar is pinned to the top left corner and covers 0..400 by 560..600 pixels. 121 / 400 of
    // the range 0 to 10 is 3.025, which wholeNumbers turns into 3.
    system.PointerDown(0, {121, 590});  // 30 % along the volume bar (400 px long)
    system.ProcessPointerEvents();
    EXPECT_EQ(sink.lastValue, 3);
    // A second pointer, since pointer 0 is still held on the slider. The pad covers 600..800 by
    // 0..200 pixels. The delta arrives in screen pixels, (700 - 750, 80 - 50), and is not divided
    // by the canvas scale of 2.
    system.PointerDown(1, {750, 50});
    system.PointerMove(1, {700, 80});
    system.ProcessPointerEvents();
    EXPECT_EQ(sink.lastDelta, (Vector2{-50, 30}));
    EXPECT_EQ(system.FindElement("Play"), play.GetComponent<RectTransform>());

    // The click runs through two authored bindings: the button calls Increment on the stepper, and
    // the bar it moves reports to the sink. Five steps lie 1 / (5 - 1) = 0.25 apart, so one step
    // up from 0 gives 0.25 and replaces the slider's 3.
    Tap({400, 300});  // the arrow button steps the scroll bar
    EXPECT_EQ(sink.lastValue, 0.25f);
    // The authored cell is 10 units wide, which would be 20 pixels at this scale; 200 pixels show
    // that the cell was stretched.
    EXPECT_EQ(ScreenRectOf(*root.FindChild("Grids")->FindChild("FlexGrid")).width, 200)
        << "a single cell of the auto-expanding grid fills its line";
}

}  // namespace
}  // namespace ui_test
