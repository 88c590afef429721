// Playing a conversation: line 0 on activation, the next line on request, completion past the end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "toolkit/dialogue/dialogue.h"

namespace {

using namespace ironpaw;
using namespace KRTOOLS::DialogueSystem;
using Lines = std::vector<std::string>;

// Hangs dialogue systems on small trees built from plain strings and compares everything they
// report. Tree makes one Dialogue per string, Player wires a system to a tree, and both of its
// events write "who:text" or "who:done" into the fixture's `heard`, so one list shows order, count
// and speaker together. The tests activate the object themselves, then drive the conversation
// through the system or directly through the tree, which several systems may share.
std::shared_ptr<DialogueTreeSO> Tree(std::vector<std::string> texts) {
    auto tree = std::make_shared<DialogueTreeSO>();
    std::vector<Dialogue> lines;
    for (auto& t : texts)
        lines.emplace_back().value = t;
    tree->SetDialogues(std::move(lines));
    return tree;
}

class DialogueSystemTest : public ::testing::Test {
protected:
    World world;
    Scene& scene = world.CreateScene("Yard");
    Lines heard;

    DialogueSystem& Player(const std::shared_ptr<DialogueTreeSO>& tree, const std::string& who) {
        SceneObject& o = world.CreateObject(who);
        o.SetActive(false);
        auto& system = o.AddComponent<DialogueSystem>();
        system.dialogueTree = tree;
        system.onCurrentDialogueUpdated.AddListener(
            [this, who](const Dialogue& d) { heard.push_back(who + ":" + d.value); });
        system.onDialoguesCompleted.AddListener([this, who] { heard.push_back(who + ":done"); });
        return system;
    }
};

TEST_F(DialogueSystemTest, PastTheLastLineCompletesOncePerCallAndTheIndexStays) {
    auto tree = Tree({"Hello", "Bye"});
    tree->hasCompleted = true;  // from an earlier play: activation leaves it
    // Starts on the last line on purpose: hearing "Hello" after activation shows that the index
    // was put back to 0.
    tree->currentDialogueIndex = 1;
    DialogueSystem& system = Player(tree, "a");
    system.Object().SetActive(true);
    EXPECT_EQ(heard, (Lines{"a:Hello"}));
    EXPECT_TRUE(tree->hasCompleted);

    tree->ResetDialogueTree();
    // With two lines the first request moves the index from 0 to 1 and shows "Bye"; the second
    // finds nothing after index 1 and completes instead.
    system.ShowNextDialogue();
    system.ShowNextDialogue();
    EXPECT_EQ(heard, (Lines{"a:Hello", "a:Bye", "a:done"}));
    EXPECT_TRUE(tree->hasCompleted);
    system.ShowNextDialogue();
    EXPECT_EQ(heard.back(), "a:done");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "a:done"), 2) << "once more for the extra call";
    EXPECT_EQ(tree->currentDialogueIndex, 1);

    // Deactivated, it hears nothing; reactivated, it starts again at line 0 without doubling up.
    heard.clear();
    system.Object().SetActive(false);
    tree->ProgressDialogueTree();
    EXPECT_TRUE(heard.empty());
    system.Object().SetActive(true);
    system.ShowNextDialogue();
    system.ShowNextDialogue();
    // A leftover subscription from the first activation would put each entry in the list twice.
    EXPECT_EQ(heard, (Lines{"a:Hello", "a:Bye", "a:done"}));
}

TEST_F(DialogueSystemTest, MoveToDialogueClampsAndSharedTreesReachEverySystem) {
    auto tree = Tree({"One", "Two", "Three"});
    Player(tree, "a").Object().SetActive(true);
    Player(tree, "b").Object().SetActive(true);
    heard.clear();
    // -4 is clamped to index 0 and 9 to index 2, the last of three. Each move notifies both
    // systems, "a" before "b", the order in which they were activated.
    tree->MoveToDialogue(-4);
    tree->MoveToDialogue(9);
    EXPECT_EQ(heard, (Lines{"a:One", "b:One", "a:Three", "b:Three"}));

    auto single = Tree({"Only"});
    heard.clear();
    DialogueSystem& c = Player(single, "c");
    c.Object().SetActive(true);
    c.ShowNextDialogue();
    EXPECT_EQ(heard, (Lines{"c:Only", "c:done"})) << "one line: the first request completes";
}

}  // namespace
