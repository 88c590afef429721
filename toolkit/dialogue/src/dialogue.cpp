/*
 * Steps through the lines of a shared conversation and reports each one to the component that
 * plays it. ShowNextDialogue asks the tree to advance; the tree moves its index and raises its own
 * event, and the listener that DialogueSystem added on activation passes the line on to the
 * authored list. Completion takes the same route. Index and completion flag live in the tree, so
 * systems that share a tree share its progress.
 */
#include "toolkit/dialogue/dialogue.h"

#include <algorithm>

using namespace ironpaw;

namespace KRTOOLS::DialogueSystem {

Dialogue DialogueTreeSO::currentDialogue() const {
    if (currentDialogueIndex < 0 || currentDialogueIndex >= static_cast<int>(dialogues.size())) return {};
    return dialogues[static_cast<size_t>(currentDialogueIndex)];
}

void DialogueTreeSO::MoveToDialogue(int index) {
    // The floor of 0 keeps the bounds in order for std::clamp, which requires low <= high. An
    // empty list gives last = 0 and index 0, and currentDialogue then returns an empty line.
    const int last = std::max(static_cast<int>(dialogues.size()) - 1, 0);
    currentDialogueIndex = std::clamp(index, 0, last);
    if (!onCurrentDialogueUpdated.Empty()) onCurrentDialogueUpdated.Invoke(currentDialogue());
}

void DialogueTreeSO::ProgressDialogueTree() {
    // The cast to int matters for an empty list: 0 - 1 stays -1 instead of wrapping, so the call
    // completes at once. With three lines, index 1 moves to 2, and index 2 completes.
    if (currentDialogueIndex < static_cast<int>(dialogues.size()) - 1) {
        MoveToDialogue(currentDialogueIndex + 1);
        return;
    }
    hasCompleted = true;
    if (!onDialoguesCompleted.Empty()) onDialoguesCompleted.Invoke();
}

void DialogueTreeSO::ResetDialogueTree() {
    hasCompleted = false;
    currentDialogueIndex = 0;
}

void DialogueSystem::ShowNextDialogue() {
    if (dialogueTree) dialogueTree->ProgressDialogueTree();
}

void DialogueSystem::OnCurrentDialogueUpdated(const Dialogue& dialogue) {
    onCurrentDialogueUpdated.Invoke(dialogue);
}

void DialogueSystem::OnDialoguesCompleted() {
    onDialoguesCompleted.Invoke();
}

void DialogueSystem::OnActivate() {
    if (!dialogueTree) return;
    // The tree outlives this component: its listeners reach it through a reference that empties.
    Ref<DialogueSystem> self(this);
    completedListener_ = dialogueTree->onDialoguesCompleted.AddListener([self] {
        if (DialogueSystem* s = self.Get()) s->OnDialoguesCompleted();
    });
    updatedListener_ = dialogueTree->onCurrentDialogueUpdated.AddListener([self](const Dialogue& d) {
        if (DialogueSystem* s = self.Get()) s->OnCurrentDialogueUpdated(d);
    });
    dialogueTree->MoveToDialogue(0);
}

void DialogueSystem::OnDeactivate() {
    if (!dialogueTree) return;
    // The ids belong to the tree used at activation, so dialogueTree has to stay the same until
    // here.
    dialogueTree->onCurrentDialogueUpdated.RemoveListener(updatedListener_);
    dialogueTree->onDialoguesCompleted.RemoveListener(completedListener_);
    updatedListener_ = completedListener_ = 0;
}

// This befriended struct hands out a pointer to the protected list, which the reflection table
// could not name itself.
struct DialogueTreeFields {
    static constexpr auto kDialogues = &DialogueTreeSO::dialogues;
};

IRONPAW_REFLECT_ENUM(DialogueType, "KRTOOLS.DialogueSystem.DialogueType",
                     {{"DialogueOnly", DialogueType::DialogueOnly},
                      {"Speaker1", DialogueType::Speaker1},
                      {"Speaker2", DialogueType::Speaker2}});

IRONPAW_REFLECT(Dialogue, "KRTOOLS.DialogueSystem.Dialogue")
    .Field("name", &Dialogue::name)
    .Field("value", &Dialogue::value)
    .Field("dialogueType", &Dialogue::dialogueType)
    .Field("speakerIcon", &Dialogue::speakerIcon)
    .Field("speakerName", &Dialogue::speakerName)
    .Field("listenerIcon", &Dialogue::listenerIcon)
    .Field("listenerName", &Dialogue::listenerName);

IRONPAW_REFLECT(DialogueTreeSO, "KRTOOLS.DialogueSystem.DialogueTreeSO")
    .Field("dialogues", DialogueTreeFields::kDialogues)
    .Field("hasCompleted", &DialogueTreeSO::hasCompleted)
    .Field("currentDialogueIndex", &DialogueTreeSO::currentDialogueIndex)
    .Op("MoveToDialogue", &DialogueTreeSO::MoveToDialogue)
    .Op("ProgressDialogueTree", &DialogueTreeSO::ProgressDialogueTree)
    .Op("ResetDialogueTree", &DialogueTreeSO::ResetDialogueTree);

IRONPAW_REFLECT(DialogueSystem, "KRTOOLS.DialogueSystem.DialogueSystem")
    .Field("dialogueTree", &DialogueSystem::dialogueTree)
    .Field("onCurrentDialogueUpdated", &DialogueSystem::onCurrentDialogueUpdated)
    .Field("onDialoguesCompleted", &DialogueSystem::onDialoguesCompleted)
    .Op("ShowNextDialogue", &DialogueSystem::ShowNextDialogue);

}  // namespace KRTOOLS::DialogueSystem
