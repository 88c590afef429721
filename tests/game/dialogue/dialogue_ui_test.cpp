// The dialogue panel: the sub-panel of each kind of line, and the typed text and the tap.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/dialogue/dialogue_ui.h"
#include "runtime/runtime.h"

namespace {

using namespace ironpaw;
using namespace KRTOOLS::DialogueSystem;

// Lines made by this helper go either straight to the panels or through the dialogue system, whose
// update event passes them on to the panels, where a typer adds the text character by character. A
// tap finishes a line still being typed, and only a tap on a finished line moves on. Listener name
// and icon are the same in each line, so a panel that shows the listener in place of the speaker
// is noticed. Ticks are passed explicit lengths because the checks depend on which frame a
// character appears in.
Dialogue Line(std::string value, DialogueType kind, std::string speaker = "", std::string icon = "") {
    Dialogue d;
    d.value = std::move(value);
    d.dialogueType = kind;
    d.speakerName = std::move(speaker);
    d.speakerIcon = std::move(icon);
    d.listenerName = "Robot";
    d.listenerIcon = "sprites/robot.png";
    return d;
}

class DialogueUITest : public ::testing::Test {
protected:
    World world;
    // Initialised from the world, so it has to stay declared after it.
    Scene& scene = world.CreateScene("Gameplay");

    // Puts the typer and the text it writes to on one new object under `parent`. The delay is in
    // seconds per character.
    TextTyper& Typer(SceneObject& parent, float delay) {
        SceneObject& o = world.CreateObject("Text", &parent);
        auto& typer = o.AddComponent<TextTyper>();
        typer.text = &o.AddComponent<ui::Text>();
        typer.delay = delay;
        return typer;
    }
    // Builds a speaker panel with name, icon and typed text each on a child object, so switching
    // the panel's object off hides all three.
    DialogueSpeakerUI& Panel(const std::string& name, SceneObject& parent) {
        SceneObject& o = world.CreateObject(name, &parent);
        auto& panel = o.AddComponent<DialogueSpeakerUI>();
        SceneObject& n = world.CreateObject("Name", &o);
        panel.nameText = &n.AddComponent<ui::Text>();
        SceneObject& i = world.CreateObject("Icon", &o);
        panel.icon = &i.AddComponent<ui::Image>();
        panel.dialogueText = &Typer(o, 0.1f);
        return panel;
    }
    const std::string& Typed(const DialogueSpeakerUI& p) const { return p.dialogueText->text->GetText(); }
    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i)
            world.Tick(dt);
    }
};

TEST_F(DialogueUITest, EachKindShowsOnlyItsPanelAndAnotherKindChangesNothing) {
    SceneObject& root = world.CreateObject("Dialogue");
    auto& ui = root.AddComponent<DialogueUI>();
    ui.dialogueOnly = &Panel("Narration", root);
    ui.speaker1 = &Panel("Speaker1", root);
    ui.speaker2 = &Panel("Speaker2", root);
    auto shown = [&] {
        return std::vector<bool>{ui.dialogueOnly->Object().ActiveSelf(), ui.speaker1->Object().ActiveSelf(),
                                 ui.speaker2->Object().ActiveSelf()};
    };
    Dialogue line = Line("Hi", DialogueType::Speaker2, "Lion", "sprites/lion.png");
    ui.UpdateUI(line);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(ui.speaker2->nameText->GetText(), "Lion") << "the speaker, not the listener";
    EXPECT_EQ(ui.speaker2->icon->sprite, "sprites/lion.png");

    // The same line is sent again with only its kind changed, so the kind alone has to pick the
    // panel.
    line.dialogueType = DialogueType::Speaker1;
    ui.UpdateUI(line);
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
    line.dialogueType = DialogueType::DialogueOnly;
    ui.UpdateUI(line);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    // A value outside the three kinds the panels stand for: the narration panel from the step
    // before stays up, and the others stay hidden.
    line.dialogueType = static_cast<DialogueType>(7);
    ui.UpdateUI(line);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
}

TEST_F(DialogueUITest, TypesInRealTimeWhilePausedAndReplayRestartsFromTheFirstCharacter) {
    TextTyper& typer = Typer(world.CreateObject("Panel"), 0.1f);
    world.Time().timeScale = 0;
    typer.Play("abc");
    EXPECT_EQ(typer.text->GetText(), "");
    Frames(1, 0.05f);
    EXPECT_EQ(typer.text->GetText(), "a") << "the first character comes at the end of the frame";
    // The first character came at 0.05 s and the next is due 0.1 s later, which is two of these
    // frames.
    Frames(2, 0.05f);
    EXPECT_EQ(typer.text->GetText(), "ab") << "0.1 real seconds per character at time scale 0";

    // Started while "c" is still to come; typing that was not cancelled would mix it into the new
    // text. The ten frames are more than the five that "xyz" needs.
    typer.Play("xyz");
    EXPECT_EQ(typer.text->GetText(), "");
    Frames(10, 0.05f);
    EXPECT_EQ(typer.text->GetText(), "xyz") << "nothing of the old text is added";
    EXPECT_FALSE(typer.IsTyping());

    // In UTF-8 this letter takes two bytes, so stepping by bytes would show half a character after
    // the first frame.
    typer.Play("ü!");
    Frames(1, 0.05f);
    EXPECT_EQ(typer.text->GetText(), "ü") << "a character, not a byte";
}

TEST_F(DialogueUITest, ATapCompletesTheLineBeingTypedThenShowsTheNextLine) {
    auto tree = std::make_shared<DialogueTreeSO>();
    tree->SetDialogues({Line("Hello there", DialogueType::Speaker1), Line("Go", DialogueType::Speaker2)});
    SceneObject& root = world.CreateObject("Dialogue");
    // Kept inactive until panels, listeners and tap handler are wired, because activation starts
    // the conversation and its first line has to reach the panels.
    root.SetActive(false);
    auto& ui = root.AddComponent<DialogueUI>();
    ui.dialogueOnly = &Panel("Narration", root);
    ui.speaker1 = &Panel("Speaker1", root);
    ui.speaker2 = &Panel("Speaker2", root);
    auto& system = root.AddComponent<DialogueSystem>();
    system.dialogueTree = tree;
    // This listener is the link between the system and the panels; without it the lines would
    // advance but nothing would be shown.
    system.onCurrentDialogueUpdated.AddListener([&](const Dialogue& d) { ui.UpdateUI(d); });
    int done = 0;
    system.onDialoguesCompleted.AddListener([&] { ++done; });
    auto& tap = root.AddComponent<DialogueTapHandler>();
    tap.dialogueUI = &ui;
    tap.dialogueSystem = &system;
    root.SetActive(true);

    // One character comes per 0.1 s frame, the first in the first frame, so three frames give
    // "Hel".
    Frames(3, 0.1f);
    EXPECT_EQ(Typed(*ui.speaker1), "Hel") << "half typed";
    tap.Tap();
    EXPECT_EQ(Typed(*ui.speaker1), "Hello there");
    Frames(5, 0.1f);
    EXPECT_EQ(Typed(*ui.speaker1), "Hello there") << "the interrupted typing adds nothing";
    EXPECT_EQ(tree->currentDialogueIndex, 0) << "the first tap only completed the line";
    tap.Tap();
    EXPECT_EQ(tree->currentDialogueIndex, 1);
    EXPECT_TRUE(ui.speaker2->Object().ActiveSelf());
    // "Go" is complete after two frames. A tap before that would only finish the line, and `done`
    // would stay 0.
    Frames(3, 0.1f);
    tap.Tap();
    EXPECT_EQ(done, 1) << "the line was whole: the tap ends the conversation";
}

}  // namespace
