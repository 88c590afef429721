// Scripted input: what a script may say, the errors it gets (with their lines), and how it plays
// through the same paths as real input.

#include "input/input_script.h"
#include "input/input.h"
#include "ui_fixture.h"

namespace input_test {
namespace {

using namespace ironpaw;
using ui_test::UiFixture;

std::vector<std::string> StandardNames() {
    World world;
    return Input::Of(world).Names();
}

struct BadScript {
    const char* text;
    const char* error;  // the whole message
};

class ScriptErrors : public ::testing::TestWithParam<BadScript> {};

TEST_P(ScriptErrors, NameTheLineAndTheReason) {
    InputScript script;
    std::string error;
    EXPECT_FALSE(InputScript::Parse(GetParam().text, StandardNames(), script, error));
    EXPECT_EQ(error, GetParam().error);
    EXPECT_TRUE(script.actions.empty()) << "nothing of a bad script is kept";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptErrors,
    ::testing::Values(BadScript{"abc tap Play", "line 1: malformed time 'abc'"},
                      BadScript{"-1 tap Play", "line 1: malformed time '-1'"},
                      BadScript{"0.5 tap Play\n# fine\n\n1.0 jump", "line 4: unknown action 'jump'"},
                      BadScript{"2", "line 1: missing action after the time"},
                      BadScript{"0 tap", "line 1: 'tap' takes an element name"},
                      BadScript{"0 tap Play now", "line 1: 'tap' takes an element name"},
                      BadScript{"0 tap \"Play", "line 1: unterminated quoted name"},
                      BadScript{"0 axis Vertical x", "line 1: malformed number 'x'"},
                      BadScript{"0 axis Vertical 1e999", "line 1: malformed number '1e999'"},
                      BadScript{"0 axis Sideways 1", "line 1: unknown axis 'Sideways'"},
                      BadScript{"1 press Jump\n2 release Fly", "line 2: unknown button or key 'Fly'"},
                      BadScript{"0 drag Pad 1 2", "line 1: 'drag' takes an element name, dx, dy and seconds"},
                      BadScript{"0 drag Pad 1 2 -1", "line 1: malformed duration '-1'"},
                      BadScript{"0 drag Pad 1 y 1", "line 1: malformed number 'y'"},
                      BadScript{"0 screenshot", "line 1: 'screenshot' takes a file name"}),
    [](const ::testing::TestParamInfo<BadScript>& p) { return "case" + std::to_string(p.index); });

TEST(InputScriptParse, ReadsEveryActionInTimeOrder) {
    InputScript script;
    std::string error;
    ASSERT_TRUE(
        InputScript::Parse("# a menu run\n"
                           "2.0  drag CameraPad 120 -40 0.5   # look around\n"
                           "0.5  tap \"Start Game\"\n"
                           "1.0\taxis Vertical -1\r\n"
                           "1.0  press Escape\n"
                           "1.0  tap-button Jump\n"
                           "9    screenshot menu#1.png\n",
                           StandardNames(), script, error))
        << error;
    ASSERT_EQ(script.actions.size(), 6u);
    const auto& a = script.actions;
    EXPECT_EQ(a[0].kind, InputAction::Kind::Tap);
    EXPECT_EQ(a[0].name, "Start Game");
    EXPECT_EQ(a[0].line, 3);
    EXPECT_EQ(a[1].kind, InputAction::Kind::Axis);
    EXPECT_FLOAT_EQ(a[1].value, -1);
    EXPECT_TRUE(a[2].isKey) << "Escape is no named input, but a key";
    EXPECT_EQ(a[3].kind, InputAction::Kind::TapButton);
    EXPECT_FALSE(a[3].isKey);
    EXPECT_EQ(a[4].kind, InputAction::Kind::Drag);
    EXPECT_EQ(a[4].delta, (Vector2{120, -40}));
    EXPECT_FLOAT_EQ(a[4].duration, 0.5f);
    EXPECT_EQ(a[5].name, "menu#1.png") << "a # inside a word is no comment";

    EXPECT_FALSE(InputScript::Load("/nonexistent/run.txt", StandardNames(), script, error));
    EXPECT_EQ(error, "cannot read input script '/nonexistent/run.txt'");
}

/// Records drags with their deltas, dragging at once.
class DragLog : public Component,
                public ui::IInitializePotentialDragHandler,
                public ui::IBeginDragHandler,
                public ui::IDragHandler,
                public ui::IEndDragHandler {
public:
    Vector2 total;
    int begins = 0, ends = 0;
    void OnInitializePotentialDrag(ui::PointerEventData& e) override { e.useDragThreshold = false; }
    void OnBeginDrag(ui::PointerEventData&) override { ++begins; }
    void OnDrag(ui::PointerEventData& e) override { total += e.delta; }
    void OnEndDrag(ui::PointerEventData&) override { ++ends; }
};

class ScriptPlay : public UiFixture {
protected:
    ScriptPlay() {
        Log::SetConsoleEnabled(false);
        ui::Image& image = ImageAt("PlayButton", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 50}});
        play = &image.Object().AddComponent<ui::Button>();
        play->onClick.AddListener([this] { clickFrames.push_back(world.Time().frameCount); });
        SceneObject& label =
            Element("Label", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, &image.Object());
        label.AddComponent<ui::Text>().text = "Play";
        drags = &ImageAt("CameraPad", {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {300, 300}})
                     .Object()
                     .AddComponent<DragLog>();
    }
    ~ScriptPlay() override { Log::SetConsoleEnabled(true); }
    void Frame() { world.Tick(0.1f); }
    bool Play(const char* text) {
        std::string error;
        bool ok = input.PlayScriptText(text, error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    Input& input = Input::Of(world);
    ui::Button* play = nullptr;
    DragLog* drags = nullptr;
    std::vector<long> clickFrames;
};

TEST_F(ScriptPlay, TapsButtonsAtTheirTimeThroughTheUi) {
    ASSERT_TRUE(Play("0.5 tap Play\n0.5 tap PlayButton"));
    for (int i = 0; i < 7; ++i)
        Frame();
    // Both taps go down in frame 5 (0.5 s) and up in frame 6: the click comes with the release.
    EXPECT_EQ(clickFrames, (std::vector<long>{6, 6}));
    EXPECT_TRUE(input.ScriptFinished());
}

TEST_F(ScriptPlay, HoldsAxesAndButtonsAndKeys) {
    ASSERT_TRUE(
        Play("0.1 axis Vertical 1\n0.2 tap-button Jump\n0.2 press Escape\n0.4 release Escape\n"
             "0.5 axis Vertical 0"));
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 1);
    Frame();
    EXPECT_TRUE(input.GetButtonDown("Jump"));
    EXPECT_TRUE(input.GetKeyDown(KeyCode::Escape));
    Frame();
    EXPECT_TRUE(input.GetButtonUp("Jump")) << "a frame apart";
    EXPECT_TRUE(input.GetKey(KeyCode::Escape));
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 1) << "held until changed";
    Frame();
    EXPECT_TRUE(input.GetKeyUp(KeyCode::Escape));
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 0);
}

TEST_F(ScriptPlay, DragsAcrossAnElementOverItsDuration) {
    ASSERT_TRUE(Play("0.1 drag CameraPad 120 -40 0.4"));
    Frame();  // down at the pad's centre
    EXPECT_EQ(drags->begins, 0);
    Frame();
    EXPECT_EQ(drags->total, (Vector2{30, -10})) << "a quarter of the way";
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(drags->total, (Vector2{120, -40}));
    EXPECT_EQ(drags->ends, 0);
    EXPECT_FALSE(input.ScriptFinished());
    Frame();  // up in the frame after reaching the end
    EXPECT_EQ(drags->ends, 1);
    EXPECT_EQ(drags->total, (Vector2{120, -40}));
    EXPECT_TRUE(input.ScriptFinished());
}

TEST_F(ScriptPlay, UnknownElementsAndScreenshotsAreReportedWhenTheyRun) {
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    ASSERT_TRUE(Play("0.1 tap Quit\n0.1 screenshot a.png\n0.3 screenshot b.png"));
    Frame();
    EXPECT_TRUE(sink.Has(LogLevel::Error, "input script line 1: no active UI element named 'Quit'"));
    EXPECT_TRUE(sink.Has(LogLevel::Info, "input script line 2: screenshot a.png skipped (no window)"));
    std::vector<std::string> shots;
    input.SetScreenshotHandler([&](const std::string& file) { shots.push_back(file); });
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(shots, (std::vector<std::string>{"b.png"}));
}

}  // namespace
}  // namespace input_test
