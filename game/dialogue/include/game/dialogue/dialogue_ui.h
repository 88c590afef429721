#pragma once
// The dialogue panel. `DialogueUI.UpdateUI` takes the line a `DialogueSystem` raises, shows the
// sub-panel of its kind and fills it; the sub-panel's `TextTyper` types the text out in real
// time (it goes on while the game is paused). `DialogueTapHandler` is what the panel's tap area
// calls: a tap during typing shows the whole line, a tap on a whole line asks for the next one.

#include <string>

#include "runtime/runtime.h"
#include "toolkit/dialogue/dialogue.h"
#include "ui/elements.h"

/// Types a text into a UI text, one character per `delay` real seconds.
class TextTyper : public ironpaw::Component {
public:
    ironpaw::Ref<ironpaw::ui::Text> text;
    /// Real seconds after each character.
    float delay = 0;

    /// Clears the text and types `value` from its first character, replacing any typing in
    /// progress.
    void Play(const std::string& value);
    /// Shows the whole text at once and stops typing.
    void Complete();
    bool IsTyping() const { return typingSequence.IsRunning(); }

    void OnDeactivate() override;

protected:
    std::string targetText;
    ironpaw::SequenceHandle typingSequence;

private:
    ironpaw::Sequence Typing();
};

/// Name, portrait and text of one kind of line.
class DialogueSpeakerUI : public ironpaw::Component {
public:
    /// Optional.
    ironpaw::Ref<ironpaw::ui::Text> nameText;
    /// Optional.
    ironpaw::Ref<ironpaw::ui::Image> icon;
    /// Required.
    ironpaw::Ref<TextTyper> dialogueText;

    void UpdateUI(const std::string& speakerName, const std::string& speakerIcon,
                  const std::string& dialogue);
};

namespace KRTOOLS::DialogueSystem {

/// Shows one sub-panel per kind of line.
class DialogueUI : public ironpaw::Component {
public:
    ironpaw::Ref<DialogueSpeakerUI> speaker2;
    ironpaw::Ref<DialogueSpeakerUI> speaker1;
    ironpaw::Ref<DialogueSpeakerUI> dialogueOnly;

    /// Shows and fills the panel of the line's kind; a line of another kind changes nothing.
    void UpdateUI(const Dialogue& dialogue);
};

}  // namespace KRTOOLS::DialogueSystem

/// The tap on the dialogue panel: completes the line being typed, else shows the next line.
class DialogueTapHandler : public ironpaw::Component {
public:
    ironpaw::Ref<KRTOOLS::DialogueSystem::DialogueUI> dialogueUI;
    ironpaw::Ref<KRTOOLS::DialogueSystem::DialogueSystem> dialogueSystem;

    void Tap();
};
