// Controls and graphics as the player sees them: tints, toggles, sliders, scroll views, fills,
// fades and texts in the draw list.

#include "ui_fixture.h"

namespace ui_test {
namespace {

class Controls : public UiFixture {
protected:
    // Meant for objects that draw exactly one quad. The check is not fatal, as a function that
    // returns a value cannot use ASSERT, so an empty list needs its own fallback before quads[0]
    // is read.
    Color ColorOf(const SceneObject& o) {
        auto quads = QuadsOf(o);
        EXPECT_EQ(quads.size(), 1u) << o.Name();
        return quads.empty() ? Color::Clear() : quads[0].color;
    }
};

TEST_F(Controls, ButtonTintsItsGraphicByStateAndClicksOnlyWhenInteractable) {
    // Centred on the 800 x 600 screen, so it covers 300..500 by 250..350: (400, 300) hits it and
    // (10, 10) misses.
    Image& image = ImageAt("Play", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}});
    image.color = {1, 0.5f, 0, 1};
    auto& button = image.Object().AddComponent<Button>();
    button.targetGraphic = Ref<Graphic>(image);
    button.colors.highlightedColor = {0.8f, 0.8f, 0.8f, 1};
    button.colors.pressedColor = {0.5f, 0.5f, 0.5f, 1};
    button.colors.disabledColor = {0.5f, 0.5f, 0.5f, 0.5f};
    int clicks = 0;
    button.onClick.AddListener([&] { ++clicks; });

    EXPECT_EQ(ColorOf(image.Object()), (Color{1, 0.5f, 0, 1}));
    system.PointerMove(-1, {400, 300});  // the mouse hovers
    system.ProcessPointerEvents();
    // The tint multiplies the graphic's own colour channel by channel: (1, 0.5, 0) times 0.8 is
    // (0.8, 0.4, 0). The image's color field itself is left alone, which is why the later states
    // start again from (1, 0.5, 0).
    EXPECT_EQ(ColorOf(image.Object()), (Color{0.8f, 0.4f, 0, 1}));
    // The mouse leaves first; otherwise its hover could still tint the button once the finger
    // lifts, and the normal colour expected below would not come back.
    system.PointerMove(-1, {10, 10});
    system.PointerDown(0, {400, 300});  // a finger presses
    system.ProcessPointerEvents();
    EXPECT_EQ(button.CurrentState(), SelectionState::Pressed);
    EXPECT_EQ(ColorOf(image.Object()), (Color{0.5f, 0.25f, 0, 1}));
    system.PointerUp(0, {400, 300});
    system.ProcessPointerEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ColorOf(image.Object()), (Color{1, 0.5f, 0, 1}));

    button.SetInteractable(false);
    // The disabled tint also has alpha 0.5, so the button fades as well as darkens. No pointer
    // event is needed for the change to show.
    EXPECT_EQ(ColorOf(image.Object()), (Color{0.5f, 0.25f, 0, 0.5f}));
    Tap({400, 300});
    EXPECT_EQ(clicks, 1);

    // A canvas group above switches interaction off just the same.
    button.SetInteractable(true);
    auto& group = canvasObject->AddComponent<CanvasGroup>();
    // The button's own flag stays true here; IsInteractable also takes the groups above it into
    // account.
    group.interactable = false;
    EXPECT_FALSE(button.IsInteractable());
    EXPECT_EQ(ColorOf(image.Object()), (Color{0.5f, 0.25f, 0, 0.5f}));
    Tap({400, 300});
    EXPECT_EQ(clicks, 1);
    // Clearing the group's flag is enough to bring clicks back, with no call on the button.
    group.interactable = true;
    Tap({400, 300});
    EXPECT_EQ(clicks, 2);
}

TEST_F(Controls, ButtonWithoutATargetTintsTheGraphicBesideIt) {
    Image& image = ImageAt("Quit");
    auto& button = image.Object().AddComponent<Button>();
    button.interactable = false;
    // Nothing assigned targetGraphic; the button found the image on its own object, which was
    // added before it.
    EXPECT_EQ(button.targetGraphic.Get(), &image);
    // The image's own colour was not set, and a white image leaves the tint unchanged, so the
    // drawn colour can be compared with the tint directly.
    EXPECT_EQ(ColorOf(image.Object()), button.colors.disabledColor);
}

TEST_F(Controls, ToggleFlipsOnTapAndShowsItsGraphicOnlyWhileOn) {
    SceneObject& box =
        ImageAt("Sound", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 40}}).Object();
    // Stretched over the box with a size delta of -8, so it sits 4 pixels inside each edge. The
    // tap at (400, 300) therefore falls on this child, and the toggle on its parent still flips.
    Image& check = ImageAt("Check", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-8, -8}}, &box);
    auto& toggle = box.AddComponent<Toggle>();
    toggle.graphic = Ref<Graphic>(check);
    std::vector<bool> changes;
    toggle.onValueChanged.AddListener([&](bool on) { changes.push_back(on); });

    // A new toggle starts on, so the check mark shows before the first tap.
    EXPECT_EQ(QuadsOf(check.Object()).size(), 1u);
    Tap({400, 300});
    EXPECT_FALSE(toggle.IsOn());
    EXPECT_TRUE(QuadsOf(check.Object()).empty());
    toggle.SetIsOn(true);
    toggle.SetIsOn(true);  // no change, no event
    toggle.SetIsOnWithoutNotify(false);
    // The tap reported false and the first SetIsOn reported true. The repeated call and the silent
    // one add nothing, though the silent one still hides the check mark, as the next line
    // confirms.
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
    EXPECT_TRUE(QuadsOf(check.Object()).empty());
}

/// A slider 200 x 20 at (100, 100): fill area and handle area stretched over it.
class SliderFixture : public Controls {
protected:
    SliderFixture() {
        SceneObject& root = Element("Slider", {{0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 20}});
        root.AddComponent<Image>();
        slider = &root.AddComponent<Slider>();
        SceneObject& area = Element("Fill Area", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, &root);
        fill = &ImageAt("Fill", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, &area).Object();
        SceneObject& slide = Element("Handle Area", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, &root);
        // Fixed 20 pixels wide and as high as the bar, with its pivot in the middle, so the handle
        // is centred on the value's point and overhangs the bar by 10 pixels at either end.
        handle = &ImageAt("Handle", {{0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {20, 0}}, &slide).Object();
        slider->fillRect = Ref<RectTransform>(RectOf(*fill));
        slider->handleRect = Ref<RectTransform>(RectOf(*handle));
        slider->onValueChanged.AddListener([this](float v) { changes.push_back(v); });
    }
    Slider* slider = nullptr;
    SceneObject* fill = nullptr;
    SceneObject* handle = nullptr;
    // Each reported value in order, so a test can catch a repeated event as well as a wrong value.
    std::vector<float> changes;
};

TEST_F(SliderFixture, PressAndDragSetTheValueAndMoveFillAndHandle) {
    // At value 0 the handle covers 90..110, so this press lands on the bar beside it and the value
    // jumps to the pointer: (150 - 100) / 200 = 0.25.
    system.PointerDown(0, {150, 110});
    system.ProcessPointerEvents();
    EXPECT_FLOAT_EQ(slider->Value(), 0.25f);
    EXPECT_TRUE(RectNear(QuadsOf(*fill).at(0).rect, {100, 100, 50, 20}));
    system.PointerMove(0, {252, 130});  // the drag starts at once, and off the bar still counts
    system.ProcessPointerEvents();
    EXPECT_FLOAT_EQ(slider->Value(), 0.76f);
    // Past the end the value is held at 1, which centres the handle on x = 300. The release at the
    // same point reports no further change.
    system.PointerMove(0, {900, 110});
    system.PointerUp(0, {900, 110});
    system.ProcessPointerEvents();
    EXPECT_FLOAT_EQ(slider->Value(), 1);
    EXPECT_TRUE(RectNear(ScreenRectOf(*handle), {290, 100, 20, 20}));
    EXPECT_EQ(changes, (std::vector<float>{0.25f, 0.76f, 1}));
}

TEST_F(SliderFixture, GrabbingTheHandleDoesNotJump) {
    slider->SetValue(0.5f);
    // SetValue notified the listener with 0.5; dropping that leaves only what the drag reports.
    changes.clear();
    // The press keeps its 5 pixel offset from the handle's centre and changes nothing by itself.
    // At 255 the centre goes to 250, giving (250 - 100) / 200 = 0.75; without the offset it would
    // be 0.775.
    system.PointerDown(0, {205, 110});  // on the handle, 5 px right of its centre
    system.PointerMove(0, {255, 110});
    system.ProcessPointerEvents();
    EXPECT_FLOAT_EQ(slider->Value(), 0.75f);
    EXPECT_EQ(changes, (std::vector<float>{0.75f}));
}

TEST_F(SliderFixture, RangeWholeNumbersAndDirection) {
    slider->minValue = 0;
    slider->maxValue = 10;
    slider->wholeNumbers = true;
    // Out of range values are held at the nearer end, here 10.
    slider->SetValue(42);
    EXPECT_FLOAT_EQ(slider->Value(), 10);
    slider->SetValue(2.5f);
    EXPECT_FLOAT_EQ(slider->Value(), 2) << "halves round to the even neighbour";
    slider->direction = SliderDirection::RightToLeft;
    // The point is clear of the handle, so the value jumps: 0.67 of 10 is 6.7, rounded to 7. The
    // fill then grows from the right end, 0.7 x 200 = 140 pixels wide from x = 160.
    system.PointerDown(0, {166, 110});  // 33 % from the left: 67 % from the right
    system.ProcessPointerEvents();
    EXPECT_FLOAT_EQ(slider->Value(), 7);
    EXPECT_TRUE(RectNear(QuadsOf(*fill).at(0).rect, {160, 100, 140, 20}));
    EXPECT_EQ(changes, (std::vector<float>{10, 2, 7}));
    // Switched off while pointer 0 is still down, so a drag already under way must stop having an
    // effect too.
    slider->interactable = false;
    system.PointerMove(0, {290, 110});
    system.ProcessPointerEvents();
    EXPECT_FLOAT_EQ(slider->Value(), 7);
}

/// A scroll bar whose track is 200 x 100 at (100, 100), its handle a child the bar stretches.
class ScrollbarFixture : public Controls {
protected:
    ScrollbarFixture() {
        SceneObject& track = ImageAt("Scrollbar", {{0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 100}}).Object();
        bar = &track.AddComponent<Scrollbar>();
        // The full stretch is only a starting point: once assigned as handleRect, the handle is
        // placed by the bar from its value and size.
        handle = &ImageAt("Handle", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, &track).Object();
        bar->handleRect = Ref<RectTransform>(RectOf(*handle));
        bar->onValueChanged.AddListener([this](float v) { changes.push_back(v); });
    }
    Scrollbar* bar = nullptr;
    SceneObject* handle = nullptr;
    std::vector<float> changes;
};

TEST_F(ScrollbarFixture, ValueAndSizePlaceTheHandleAlongItsDirection) {
    struct Case {
        ScrollbarDirection direction;
        Rect handle;
    };
    // Value 0.25 of the room a 0.2 handle leaves: it starts 0.2 of the way along.
    const Case cases[] = {{ScrollbarDirection::LeftToRight, {140, 100, 40, 100}},
                          {ScrollbarDirection::RightToLeft, {220, 100, 40, 100}},
                          {ScrollbarDirection::BottomToTop, {100, 120, 200, 20}},
                          {ScrollbarDirection::TopToBottom, {100, 160, 200, 20}}};
    // Along the 200 pixel width the handle is 40 long and has 160 to travel, so 0.25 puts it 40
    // from the starting end: x = 140 from the left, or 300 - 40 - 40 = 220 from the right. Along
    // the 100 pixel height it is 20 long with 80 to travel, giving y = 120 from the bottom and 160
    // from the top.
    for (const Case& c : cases) {
        bar->direction = c.direction;
        bar->size = 0.2f;
        bar->SetValue(0.25f);
        EXPECT_TRUE(RectNear(ScreenRectOf(*handle), c.handle)) << static_cast<int>(c.direction);
    }
    bar->SetValue(7);
    EXPECT_FLOAT_EQ(bar->Value(), 1);
    // NaN compares false with both ends of the range, so an ordinary clamp may let it through; the
    // bar has to turn it into 0.
    bar->SetValue(std::nanf(""));
    EXPECT_FLOAT_EQ(bar->Value(), 0);
    // The loop sets 0.25 four times but only the first is a change, so it appears once.
    EXPECT_EQ(changes, (std::vector<float>{0.25f, 1, 0}));
}

TEST_F(ScrollbarFixture, StepsSnapAndTheIncrementerMovesByOne) {
    bar->numberOfSteps = 5;
    // Five steps allow 0, 0.25, 0.5, 0.75 and 1. 0.3 is 1.2 steps along and snaps to the first.
    bar->SetValue(0.3f);
    EXPECT_FLOAT_EQ(bar->Value(), 0.25f);
    EXPECT_FLOAT_EQ(bar->StepSize(), 0.25f);
    // The stepper sits on an object outside the canvas and works through its reference alone. With
    // step left unset, it moves by the bar's own StepSize.
    auto& stepper = world.CreateObject("Arrows").AddComponent<ScrollBarIncrementer>();
    stepper.scrollbar = Ref<Scrollbar>(bar);
    stepper.Increment();
    stepper.Increment();
    stepper.Increment();
    stepper.Increment();
    EXPECT_FLOAT_EQ(bar->Value(), 1) << "held at the end";
    // An explicit step replaces the bar's step size, so one Decrement goes from 1 to 0.5.
    stepper.step = 0.5f;
    stepper.Decrement();
    EXPECT_FLOAT_EQ(bar->Value(), 0.5f);
    bar->interactable = false;
    stepper.Decrement();
    EXPECT_FLOAT_EQ(bar->Value(), 0.5f) << "a bar that is not interactable stays";
    // The fourth Increment, at the end already, and the Decrement on the disabled bar report
    // nothing.
    EXPECT_EQ(changes, (std::vector<float>{0.25f, 0.5f, 0.75f, 1, 0.5f}));
}

TEST_F(ScrollbarFixture, DraggingTheHandleKeepsTheGrabAndTheTrackPages) {
    bar->size = 0.2f;
    bar->SetValue(0.5f);  // handle 180..220
    changes.clear();
    system.PointerDown(0, {210, 150});  // on the handle, 10 right of its centre
    // 40 / 160 adds 0.25 to 0.5. The divisor is the room left beside the handle, not the 200 pixel
    // track.
    system.PointerMove(0, {250, 150});  // 40 of the 160 the handle can travel
    system.ProcessPointerEvents();
    EXPECT_FLOAT_EQ(bar->Value(), 0.75f);
    system.PointerUp(0, {250, 150});
    system.ProcessPointerEvents();
    // The handle now covers 220..260. Unlike the slider, a press beside it does not jump to the
    // pointer but moves by the handle's size: 0.75 - 0.2 = 0.55, which starts the handle at 100 +
    // 0.55 x 160 = 188.
    system.PointerDown(0, {105, 150});  // on the track near its start: one page (0.2) back
    system.PointerUp(0, {105, 150});
    system.ProcessPointerEvents();
    EXPECT_FLOAT_EQ(bar->Value(), 0.55f);
    EXPECT_TRUE(RectNear(ScreenRectOf(*handle), {188, 100, 40, 100}));
}

TEST_F(ScrollbarFixture, ScrollViewAndBarFollowEachOther) {
    // Placed at x = 400, clear of the bar's 100..300, so the two do not overlap.
    SceneObject& view = ImageAt("View", {{0, 0}, {0, 0}, {0, 0}, {400, 0}, {100, 100}}).Object();
    SceneObject& content = Element("Content", {{0, 1}, {1, 1}, {0, 1}, {0, 0}, {0, 400}}, &view);
    auto& scroll = view.AddComponent<ScrollRect>();
    scroll.content = Ref<RectTransform>(RectOf(content));
    scroll.horizontal = false;
    scroll.verticalScrollbar = Ref<Scrollbar>(bar);
    bar->direction = ScrollbarDirection::BottomToTop;
    // The view and the bar write into each other, so two passes run before the results are read,
    // letting both settle.
    system.Layout();
    system.Layout();
    EXPECT_FLOAT_EQ(bar->size, 0.25f) << "a quarter of the content shows";
    EXPECT_FLOAT_EQ(bar->Value(), 1) << "the top is shown";
    bar->SetValue(0);
    system.Layout();
    system.Layout();
    EXPECT_TRUE(RectNear(ScreenRectOf(content), {400, 0, 100, 400})) << "scrolled to the bottom";
    // The view must follow the bar without pushing its old position back into it.
    EXPECT_FLOAT_EQ(bar->Value(), 0);
}

TEST_F(Controls, FillAndFadesReachTheDrawList) {
    Image& bar = ImageAt("Bar", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 10}});
    bar.fillMethod = FillMethod::Horizontal;
    bar.fillOrigin = 1;
    bar.SetFillAmount(0.3f);
    auto quads = QuadsOf(bar.Object());
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].fill, FillMethod::Horizontal);
    EXPECT_FLOAT_EQ(quads[0].fillAmount, 0.3f);
    EXPECT_EQ(quads[0].fillOrigin, 1);
    // Held at 0, and a fill of 0 puts no quad in the list at all. The 7 that follows is held at 1,
    // which also makes the bar visible again for the alpha checks.
    bar.SetFillAmount(-2);
    EXPECT_TRUE(QuadsOf(bar.Object()).empty()) << "nothing left to show";
    bar.SetFillAmount(7);
    EXPECT_FLOAT_EQ(bar.fillAmount, 1);

    // Nested groups multiply their alphas into the colour; a transparent element is still hit.
    auto& outer = canvasObject->AddComponent<CanvasGroup>();
    outer.alpha = 0.5f;
    auto& inner = bar.Object().AddComponent<CanvasGroup>();
    inner.alpha = 0.5f;
    bar.color = {1, 1, 1, 0.8f};
    // 0.8 x 0.5 x 0.5 = 0.2: the image's own alpha, the group on its object and the group on the
    // canvas.
    EXPECT_FLOAT_EQ(QuadsOf(bar.Object()).at(0).color.a, 0.2f);
    inner.alpha = 0;
    EXPECT_TRUE(QuadsOf(bar.Object()).empty());
    EXPECT_EQ(system.Raycast({5, 5}), &bar.Object());
}

TEST_F(Controls, PreservedAspectUsesTheSpriteSize) {
    struct Sized : UiResources {
        // Answers the same size for any name, so no picture file has to exist.
        Vector2 SpriteSize(const std::string&) override { return {200, 100}; }
    };
    system.SetResources(std::make_shared<Sized>());
    Image& icon = ImageAt("Icon", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 100}});
    icon.sprite = "ui/icon.png";
    icon.preserveAspect = true;
    auto quads = QuadsOf(icon.Object());
    ASSERT_EQ(quads.size(), 1u);
    // A 2:1 sprite in a 100 x 100 box is limited by the width: 100 x 50, centred with 25 pixels
    // free above and below.
    EXPECT_TRUE(RectNear(quads[0].rect, {0, 25, 100, 50}));
    EXPECT_EQ(quads[0].sprite, "ui/icon.png");
}

TEST_F(Controls, TextsDrawAtCanvasScaleWithTheirAlignment) {
    canvas->scaleFactor = 2;
    SceneObject& o = Element("Title", {{0, 0}, {0, 0}, {0, 0}, {10, 10}, {100, 20}});
    auto& text = o.AddComponent<Text>();
    text.text = "Level 1";
    text.fontSize = 12;
    text.alignment = TextAnchor::LowerRight;
    std::vector<UiDrawText> texts;
    for (auto& item : system.BuildDrawList().items)
        if (auto* t = std::get_if<UiDrawText>(&item)) texts.push_back(*t);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Level 1");
    // The scale of 2 applies to the font size, 12 to 24, as well as to the rectangle.
    EXPECT_FLOAT_EQ(texts[0].size, 24);
    EXPECT_TRUE(RectNear(texts[0].rect, {20, 20, 200, 40}));
    EXPECT_EQ(texts[0].alignH, UiAlignH::Right);
    EXPECT_EQ(texts[0].alignV, UiAlignV::Bottom);
    EXPECT_TRUE(texts[0].clip) << "truncated above and below";
    EXPECT_FLOAT_EQ(texts[0].clipRect.y, 20);
    EXPECT_FLOAT_EQ(texts[0].clipRect.height, 40);
}

TEST_F(Controls, ScrollViewDragsItsContentWithinTheViewport) {
    SceneObject& view = ImageAt("View", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 100}}).Object();
    view.AddComponent<RectMask>();
    // Hung from the view's top edge, 300 high in a 100 pixel view, so it starts at y = -200 and
    // has 200 pixels to scroll.
    SceneObject& content = Element("Content", {{0, 1}, {1, 1}, {0, 1}, {0, 0}, {0, 300}}, &view);
    auto& scroll = view.AddComponent<ScrollRect>();
    scroll.content = Ref<RectTransform>(RectOf(content));
    scroll.horizontal = false;
    system.Layout();
    EXPECT_FLOAT_EQ(scroll.NormalizedPosition().y, 1) << "the top is shown";

    system.PointerDown(0, {50, 50});
    // The content follows the pointer from -200 to -130, while the 10 pixels sideways are dropped
    // because horizontal is off.
    system.PointerMove(0, {60, 120});  // up by 70 (sideways is locked)
    system.ProcessPointerEvents();
    EXPECT_TRUE(RectNear(ScreenRectOf(content), {0, -130, 100, 300}));
    system.PointerMove(0, {50, 900});  // far past the end: the bottom stops at the bottom
    system.PointerUp(0, {50, 900});
    system.ProcessPointerEvents();
    EXPECT_TRUE(RectNear(ScreenRectOf(content), {0, 0, 100, 300}));
    EXPECT_FLOAT_EQ(scroll.NormalizedPosition().y, 0);
    // Half of the 200 pixel range puts the content at y = -100. Vertically 1 is the top and 0 the
    // bottom.
    scroll.SetNormalizedPosition({0, 0.5f});
    EXPECT_TRUE(RectNear(ScreenRectOf(content), {0, -100, 100, 300}));
}

}  // namespace
}  // namespace ui_test
