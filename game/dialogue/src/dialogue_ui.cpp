/*
 * Carries a dialogue line from the panel switch to one speaker panel and on to its typer, whose
 * sequence appends a character per pass. `TextTyper` keeps the full text and the sequence handle
 * as shared state: `Play` sets both, while `Complete` and `OnDeactivate` stop the sequence through
 * the handle. The tap handler reads that same handle to choose between finishing the current line
 * and advancing the dialogue system.
 */
#include "game/dialogue/dialogue_ui.h"

#include <algorithm>

using namespace ironpaw;
using namespace KRTOOLS::DialogueSystem;

namespace {

/// Bytes of the UTF-8 character that starts at `at` (a stray byte counts as one).
size_t CharacterLength(const std::string& s, size_t at) {
    // Plain char may be signed, in which case bytes from 0x80 up would be negative and pass the
    // one-byte test below.
    const auto lead = static_cast<unsigned char>(s[at]);
    size_t n = lead < 0x80           ? 1
               : (lead >> 5) == 0x6  ? 2
               : (lead >> 4) == 0xE  ? 3
               : (lead >> 3) == 0x1E ? 4
                                     : 1;
    // Keeps a character cut off at the end of the string inside it. The caller must pass `at`
    // below the size; the result is then at least 1, so the typing loop always advances.
    return std::min(n, s.size() - at);
}

void Show(const Ref<DialogueSpeakerUI>& panel, bool active) {
    if (DialogueSpeakerUI* p = panel.Get()) p->Object().SetActive(active);
}

TextTyper* TyperOf(const Ref<DialogueSpeakerUI>& panel) {
    DialogueSpeakerUI* p = panel.Get();
    // A typer on a hidden panel counts as none, so a tap ignores it.
    return p && p->Object().ActiveInHierarchy() ? p->dialogueText.Get() : nullptr;
}

}  // namespace

void TextTyper::Play(const std::string& value) {
    ui::Text* target = text.Get();
    // With no text to write to, the earlier target text and any running sequence stay as they are.
    if (!target) return;
    target->SetText("");
    targetText = value;
    // Two running sequences would both append to the same text, so the old one has to end first.
    if (typingSequence.IsRunning()) StopSequence(typingSequence);
    typingSequence = StartSequence(Typing());
}

void TextTyper::Complete() {
    if (typingSequence.IsRunning()) StopSequence(typingSequence);
    if (ui::Text* target = text.Get()) target->SetText(targetText);
}

void TextTyper::OnDeactivate() {
    // The text stays as far as it was typed.
    if (typingSequence.IsRunning()) StopSequence(typingSequence);
}

Sequence TextTyper::Typing() {
    co_await WaitEndOfFrame();
    size_t index = 0;
    for (;;) {
        // Looked up again on each pass because the text may have gone away during the wait.
        ui::Text* target = text.Get();
        // An empty line ends here at once, as the cleared text already equals it.
        if (!target || target->GetText() == targetText || index >= targetText.size()) co_return;
        const size_t length = CharacterLength(targetText, index);
        target->SetText(target->GetText() + targetText.substr(index, length));
        // Advances by bytes, not characters: for "é!" in UTF-8 the index goes 0, 2, 3, and no
        // partial character is ever shown.
        index += length;
        co_await WaitRealSeconds(delay);
    }
}

void DialogueSpeakerUI::UpdateUI(const std::string& speakerName, const std::string& speakerIcon,
                                 const std::string& dialogue) {
    if (ui::Text* name = nameText.Get()) name->SetText(speakerName);
    if (ui::Image* image = icon.Get()) image->SetSprite(speakerIcon);
    if (TextTyper* typer = dialogueText.Get()) typer->Play(dialogue);
}

void DialogueUI::UpdateUI(const Dialogue& dialogue) {
    const Ref<DialogueSpeakerUI>* shown = nullptr;
    switch (dialogue.dialogueType) {
        case DialogueType::DialogueOnly:
            Show(speaker2, false);
            Show(speaker1, false);
            shown = &dialogueOnly;
            break;
        case DialogueType::Speaker1:
            Show(dialogueOnly, false);
            Show(speaker2, false);
            shown = &speaker1;
            break;
        case DialogueType::Speaker2:
            Show(dialogueOnly, false);
            Show(speaker1, false);
            shown = &speaker2;
            break;
        default:
            return;
    }
    // The other two panels are hidden by now, and this one is switched on before it is filled, so
    // typing starts on an active panel.
    Show(*shown, true);
    if (DialogueSpeakerUI* panel = shown->Get())
        panel->UpdateUI(dialogue.speakerName, dialogue.speakerIcon, dialogue.value);
}

void DialogueTapHandler::Tap() {
    if (DialogueUI* panel = dialogueUI.Get()) {
        for (const auto* p : {&panel->dialogueOnly, &panel->speaker1, &panel->speaker2}) {
            TextTyper* typer = TyperOf(*p);
            if (typer && typer->IsTyping()) {
                typer->Complete();
                // Ends the tap here; otherwise the same tap would finish the line and also skip to
                // the next.
                return;
            }
        }
    }
    if (auto* system = dialogueSystem.Get()) system->ShowNextDialogue();
}

IRONPAW_REFLECT(TextTyper, "TextTyper")
    .Field("text", &TextTyper::text)
    .Field("delay", &TextTyper::delay)
    .Op("Play", &TextTyper::Play)
    .Op("Complete", &TextTyper::Complete);

IRONPAW_REFLECT(DialogueSpeakerUI, "DialogueSpeakerUI")
    .Field("nameText", &DialogueSpeakerUI::nameText)
    .Field("icon", &DialogueSpeakerUI::icon)
    .Field("dialogueText", &DialogueSpeakerUI::dialogueText)
    .Op("UpdateUI", &DialogueSpeakerUI::UpdateUI);

IRONPAW_REFLECT(DialogueUI, "KRTOOLS.DialogueSystem.DialogueUI")
    .Field("speaker2", &DialogueUI::speaker2)
    .Field("speaker1", &DialogueUI::speaker1)
    .Field("dialogueOnly", &DialogueUI::dialogueOnly)
    .Op("UpdateUI", &DialogueUI::UpdateUI);

IRONPAW_REFLECT(DialogueTapHandler, "DialogueTapHandler")
    .Field("dialogueUI", &DialogueTapHandler::dialogueUI)
    .Field("dialogueSystem", &DialogueTapHandler::dialogueSystem)
    .Op("Tap", &DialogueTapHandler::Tap);
