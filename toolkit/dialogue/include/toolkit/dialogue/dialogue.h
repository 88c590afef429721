#pragma once
// Conversations: lines in a shared record, and the component that plays one. Activating a
// `DialogueSystem` shows line 0; `ShowNextDialogue` shows the next, and past the last line the
// conversation completes (again at every further call). The panel that shows the lines is the
// game's (`DialogueUI`), reached through authored event lists.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/runtime.h"

namespace KRTOOLS::DialogueSystem {

/// Which panel shows a line.
enum class DialogueType : int32_t { DialogueOnly = 0, Speaker1 = 1, Speaker2 = 2 };

/// One line; copied whenever it is passed.
struct Dialogue {
    /// A label; not shown.
    std::string name;
    /// The text typed out on screen.
    std::string value;
    DialogueType dialogueType = DialogueType::DialogueOnly;
    /// Portrait: a sprite path under the asset root.
    std::string speakerIcon;
    std::string speakerName;
    /// Carried, not shown.
    std::string listenerIcon;
    std::string listenerName;
};

/// Raised with the line that comes on screen.
using DialogueEvent = ironpaw::EventList<Dialogue>;

/// A conversation, shared for the whole run.
class DialogueTreeSO : public ironpaw::AssetRecord {
public:
    /// Set once progressed past the last line; only `ResetDialogueTree` clears it.
    bool hasCompleted = false;
    /// The line on screen.
    int32_t currentDialogueIndex = 0;
    /// Run-time listeners: the systems playing this tree.
    ironpaw::EventList<> onDialoguesCompleted;
    DialogueEvent onCurrentDialogueUpdated;

    /// A copy of the line on screen (an empty line when the tree has none).
    Dialogue currentDialogue() const;
    /// Shows line `index`, clamped to the list.
    void MoveToDialogue(int index);
    /// The next line, or the completion on the last one (the index stays).
    void ProgressDialogueTree();
    /// Back to line 0, not completed; raises nothing.
    void ResetDialogueTree();

    const std::vector<Dialogue>& Dialogues() const { return dialogues; }
    void SetDialogues(std::vector<Dialogue> lines) { dialogues = std::move(lines); }

protected:
    friend struct DialogueTreeFields;
    /// At least one line.
    std::vector<Dialogue> dialogues;
};

/// Plays one conversation while active.
class DialogueSystem : public ironpaw::Component {
public:
    std::shared_ptr<DialogueTreeSO> dialogueTree;
    /// Each line that comes on screen.
    DialogueEvent onCurrentDialogueUpdated;
    /// The end of the conversation.
    ironpaw::EventList<> onDialoguesCompleted;

    void ShowNextDialogue();
    void OnCurrentDialogueUpdated(const Dialogue& dialogue);
    void OnDialoguesCompleted();

    void OnActivate() override;
    void OnDeactivate() override;

private:
    int updatedListener_ = 0;
    int completedListener_ = 0;
};

}  // namespace KRTOOLS::DialogueSystem
