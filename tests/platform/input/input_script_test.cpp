// Scripted input: what a script may say, the errors it gets (with their lines), and how it plays
// through the same paths as real input.

#include "input/input_script.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "input/input.h"
#include "ui_fixture.h"

namespace input_test {
namespace {

using namespace ironpaw;
using ui_test::UiFixture;

// The axis and button names a fresh world knows, which the parser checks scripts against. They are
// returned by value because the world ends with this function.
std::vector<std::string> StandardNames() {
    World world;
    return Input::Of(world).Names();
}

// One script that must be refused, with the message it must give.
struct BadScript {
    const char* text;
    const char* error;  // the whole message
};

class ScriptErrors : public ::testing::TestWithParam<BadScript> {};

// Comparing the whole message pins the line number, the echoed word and the reason together.
TEST_P(ScriptErrors, NameTheLineAndTheReason) {
    Result<InputScript> script = InputScript::Parse(GetParam().text, StandardNames());
    ASSERT_FALSE(script.Ok());
    EXPECT_EQ(script.GetError().message, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptErrors,
    ::testing::Values(
        BadScript{"abc tap Play", "line 1: malformed time 'abc'"},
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
        BadScript{"0 screenshot", "line 1: 'screenshot' takes a file name"},
        BadScript{"0 finger-down 0 10", "line 1: 'finger-down' takes a finger id, x and y"},
        BadScript{"0 finger-move 1.5 10 10", "line 1: malformed finger id '1.5' (0..99)"},
        BadScript{"0 finger-up 100", "line 1: malformed finger id '100' (0..99)"},
        BadScript{"0 finger-down 0 10 y", "line 1: malformed number 'y'"},
        // Echoed words are cut, however long the line.
        BadScript{
            "0 axis "
            "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
            "AAAA"
            " 1",
            "line 1: unknown axis 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA... (100 "
            "characters)'"}),
    [](const ::testing::TestParamInfo<BadScript>& p) { return "case" + std::to_string(p.index); });

// The drag at 2.0 is written first but must come out fifth, after the tap at 0.5 and the three
// actions at 1.0. Those three keep the order they have in the script. The text also mixes in a
// trailing comment, a quoted name, a tab and a Windows line ending, none of which may leak into
// the parsed values.
TEST(InputScriptParse, ReadsEveryActionInTimeOrder) {
    Result<InputScript> script = InputScript::Parse(
        "# a menu run\n"
        "2.0  drag CameraPad 120 -40 0.5   # look around\n"
        "0.5  tap \"Start Game\"\n"
        "1.0\taxis Vertical -1\r\n"
        "1.0  press Escape\n"
        "1.0  tap-button Jump\n"
        "9    screenshot menu#1.png\n"
        "9.5  finger-down 3 200 150.5\n"
        "9.6  finger-up 3\n",
        StandardNames());
    ASSERT_TRUE(script.Ok()) << script.GetError().message;
    // An ASSERT, because the indexing below needs all eight actions to be there.
    ASSERT_EQ(script.Get().actions.size(), 8u);
    const auto& a = script.Get().actions;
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
    EXPECT_EQ(a[6].kind, InputAction::Kind::FingerDown);
    EXPECT_EQ(a[6].finger, 3);
    EXPECT_EQ(a[6].position, (Vector2{200, 150.5f}));
    EXPECT_EQ(a[7].kind, InputAction::Kind::FingerUp);
}

// One path that cannot be loaded as a script, and how the refusal must begin.
struct BadFile {
    // Also the test's name, so it must be unique and hold only letters, digits and underscores.
    const char* what;
    /// A path, or "@name": a file made for the case in the temporary folder.
    std::string path;
    /// The start of the message ("@" stands for the path).
    std::string error;
};

class ScriptFileErrors : public ::testing::TestWithParam<BadFile> {};

// Replaces the first "@" only, and returns text without one unchanged.
std::string Expand(std::string text, const std::string& path) {
    if (size_t at = text.find('@'); at != std::string::npos) text.replace(at, 1, path);
    return text;
}

// Files that are no script are refused, oversized ones before anything is read, always with the
// file's name.
TEST_P(ScriptFileErrors, NameTheFile) {
    // A copy, since it is overwritten below with the real path; the later checks for "@" names go
    // back to the parameter.
    std::string path = GetParam().path;
    if (path[0] == '@') {
        // The process id keeps test runs going on at the same time apart: in process 42, "@loop"
        // becomes ironpaw_script_42_loop.
        path = (std::filesystem::temp_directory_path() /
                ("ironpaw_script_" + std::to_string(::getpid()) + "_" + path.substr(1)))
                   .string();
        // Clears what an aborted run may have left, as create_symlink fails on an existing path.
        // On a link this removes the link itself and does not follow it.
        std::filesystem::remove(path);
        if (GetParam().path == "@loop") {
            // A link to itself never resolves, so opening it fails with the system's link loop
            // error.
            std::filesystem::create_symlink(path, path);
        } else {
            // The unnamed stream closes at the end of this statement, so the text is on disk
            // before the file is resized or loaded. Its second line is the error that the
            // "@malformed" case expects.
            std::ofstream(path) << "0 tap Play\n1 fly\n";
            if (GetParam().path == "@oversized")
                std::filesystem::resize_file(path, InputScript::kMaxFileBytes + 1);
        }
    }
    Result<InputScript> script = InputScript::Load(path, StandardNames());
    // Comes before the assertions, since a failing ASSERT returns at once and would leave the file
    // behind.
    if (GetParam().path[0] == '@') std::filesystem::remove(path);
    ASSERT_FALSE(script.Ok());
    const std::string expected = Expand(GetParam().error, path);
    // Only the beginning has to match, so a message may go on with further detail.
    EXPECT_EQ(script.GetError().message.substr(0, expected.size()), expected);
}

// The oversized file is one byte past the limit, 4194304 + 1 = 4194305. It also holds the bad
// "fly" line, so getting the size message shows that the size is checked before the text is
// parsed. /dev/zero never reaches an end, so it has to be refused by its type and not by reading
// it. The folder and device cases need a system that has /tmp and /dev/zero.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptFileErrors,
    ::testing::Values(
        BadFile{"missing", "/nonexistent/run.txt",
                "cannot read input script '/nonexistent/run.txt': no such file"},
        BadFile{"folder", "/tmp", "cannot read input script '/tmp': it is a folder"},
        BadFile{"linkLoop", "@loop", "cannot read input script '@': Too many levels of symbolic links"},
        BadFile{"device", "/dev/zero", "cannot read input script '/dev/zero': it is not a regular file"},
        BadFile{"oversized", "@oversized",
                "input script '@' is 4194305 bytes, over the limit of 4194304 bytes"},
        BadFile{"malformed", "@malformed", "@: line 2: unknown action 'fly'"}),
    [](const ::testing::TestParamInfo<BadFile>& p) { return std::string(p.param.what); });

/// Records drags with their deltas, dragging at once.
class DragLog : public Component,
                public ui::IInitializePotentialDragHandler,
                public ui::IBeginDragHandler,
                public ui::IDragHandler,
                public ui::IEndDragHandler {
public:
    // The sum of all deltas, which shows both how far a drag has come and that no movement is lost
    // or counted twice.
    Vector2 total;
    int begins = 0, ends = 0;
    // The drag test checks the total after the very first step, so that step must not be held back
    // by a threshold.
    void OnInitializePotentialDrag(ui::PointerEventData& e) override { e.useDragThreshold = false; }
    void OnBeginDrag(ui::PointerEventData&) override { ++begins; }
    void OnDrag(ui::PointerEventData& e) override { total += e.delta; }
    void OnEndDrag(ui::PointerEventData&) override { ++ends; }
};

// A screen with a labelled button and a pad to drag on, driven only by script text and ticks.
class ScriptPlay : public UiFixture {
protected:
    ScriptPlay() {
        // The setting is shared by the whole process, so the destructor switches it back for the
        // tests that follow.
        Log::SetConsoleEnabled(false);
        ui::Image& image = ImageAt("PlayButton", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 50}});
        play = &image.Object().AddComponent<ui::Button>();
        // Stores the frame number of each click, so that tests can check when it came as well as
        // how often.
        play->onClick.AddListener([this] { clickFrames.push_back(world.Time().frameCount); });
        SceneObject& label =
            Element("Label", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, &image.Object());
        // Gives the button a second name for scripts: "tap Play" finds it by this text, "tap
        // PlayButton" by its object.
        label.AddComponent<ui::Text>().text = "Play";
        drags = &ImageAt("CameraPad", {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {300, 300}})
                     .Object()
                     .AddComponent<DragLog>();
    }
    ~ScriptPlay() override { Log::SetConsoleEnabled(true); }
    // At 0.1 s a frame, an action at 0.5 runs in the fifth frame.
    void Frame() { world.Tick(0.1f); }
    // Reports the parse error here and returns false, so that a caller can stop with ASSERT_TRUE.
    bool Play(const char* text) {
        Status played = input.PlayScriptText(text);
        EXPECT_TRUE(played.Ok()) << played.GetError().message;
        return played.Ok();
    }

    Input& input = Input::Of(world);
    ui::Button* play = nullptr;
    DragLog* drags = nullptr;
    std::vector<long> clickFrames;
};

TEST_F(ScriptPlay, TapsButtonsAtTheirTimeThroughTheUi) {
    ASSERT_TRUE(Play("0.5 tap Play\n0.5 tap PlayButton"));
    // One frame more than the clicks need, so a stray third click would show.
    for (int i = 0; i < 7; ++i)
        Frame();
    // Both taps go down in frame 5 (0.5 s) and up in frame 6: the click comes with the release.
    EXPECT_EQ(clickFrames, (std::vector<long>{6, 6}));
    EXPECT_TRUE(input.ScriptFinished());
}

// Far more taps than the 100 finger ids a script can name. They all go down in frame 1 and up in
// frame 2, and the touch count of 0 shows that none stays held.
TEST_F(ScriptPlay, ManyTapsAtOneTimeAllArrive) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "0.1 tap Play\n";
    ASSERT_TRUE(Play(text.c_str()));
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(clickFrames.size(), 2000u);
    EXPECT_EQ(input.TouchCount(), 0);
}

TEST_F(ScriptPlay, ActionsNotYetRunAreListedForTheEndOfTheRun) {
    ASSERT_TRUE(Play("0.1 tap Play\n5 tap Play\n6 axis Vertical 1"));
    Frame();
    Frame();
    std::span<const InputAction> unplayed = input.UnplayedScriptActions();
    ASSERT_EQ(unplayed.size(), 2u);
    EXPECT_EQ(unplayed.front().line, 2);
    // The temporary world lives until the end of this statement, long enough for empty() to read
    // the span.
    EXPECT_TRUE(World().GetSystem<Input>().UnplayedScriptActions().empty()) << "no script, nothing unplayed";
}

TEST_F(ScriptPlay, HoldsAxesAndButtonsAndKeys) {
    ASSERT_TRUE(
        Play("0.1 axis Vertical 1\n0.2 tap-button Jump\n0.2 press Escape\n0.4 release Escape\n"
             "0.5 axis Vertical 0"));
    Frame();
    // A scripted axis has its full value at once, without the smoothing that keys get.
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 1);
    Frame();
    EXPECT_TRUE(input.GetButtonDown("Jump"));
    EXPECT_TRUE(input.GetKeyDown(KeyCode::Escape));
    Frame();
    // The script has no release for Jump: tap-button adds its own in the frame after the press,
    // while Escape stays down until its release at 0.4.
    EXPECT_TRUE(input.GetButtonUp("Jump")) << "a frame apart";
    EXPECT_TRUE(input.GetKey(KeyCode::Escape));
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 1) << "held until changed";
    Frame();
    EXPECT_TRUE(input.GetKeyUp(KeyCode::Escape));
    Frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 0);
}

// 0.4 s are four frames, so each moves by (120 / 4, -40 / 4) = (30, -10). Frame 1 only presses,
// frames 2 to 5 move, and frame 6 releases.
TEST_F(ScriptPlay, DragsAcrossAnElementOverItsDuration) {
    ASSERT_TRUE(Play("0.1 drag CameraPad 120 -40 0.4"));
    Frame();  // down at the pad's centre
    EXPECT_EQ(drags->begins, 0);
    Frame();
    EXPECT_EQ(drags->total, (Vector2{30, -10})) << "a quarter of the way";
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(drags->total, (Vector2{120, -40}));
    // The end point is reached but the pointer is still down, so neither the drag nor the script
    // is over yet.
    EXPECT_EQ(drags->ends, 0);
    EXPECT_FALSE(input.ScriptFinished());
    Frame();  // up in the frame after reaching the end
    EXPECT_EQ(drags->ends, 1);
    EXPECT_EQ(drags->total, (Vector2{120, -40}));
    EXPECT_TRUE(input.ScriptFinished());
}

// An element name is looked up when its action runs and not when the script is parsed, so Play
// succeeds even though "Quit" does not exist.
TEST_F(ScriptPlay, UnknownElementsAndScreenshotsAreReportedWhenTheyRun) {
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    ASSERT_TRUE(Play("0.1 tap Quit\n0.1 screenshot a.png\n0.3 screenshot b.png"));
    Frame();
    EXPECT_TRUE(sink.Has(LogLevel::Error, "input script line 1: no active UI element named 'Quit'"));
    EXPECT_TRUE(sink.Has(LogLevel::Info, "input script line 2: screenshot a.png skipped (no window)"));
    std::vector<std::string> shots;
    // Set after frame 1, so a.png found no handler and was skipped, while b.png at 0.3 reaches
    // this one.
    input.SetScreenshotHandler([&](const std::string& file) { shots.push_back(file); });
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(shots, (std::vector<std::string>{"b.png"}));
}

}  // namespace
}  // namespace input_test
