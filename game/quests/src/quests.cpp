/*
 * One index names the current quest, and everything else follows from it. Progress enters through
 * QuestProgressor, which finds the manager; the manager updates the counter, raises the progress
 * list, refreshes the on-screen text and, once the required quantity is reached, marks the quest
 * complete. Starting a quest swaps the visible quest objects, raises the start lists and then
 * looks for the counter display. Event lists run in the middle of these methods and may call back
 * into the manager, so the order of the steps matters.
 */
#include "game/quests/quests.h"

#include "game/characters/characters.h"

using namespace ironpaw;
using KRTOOLS::QuestSystem::Quest;
using KRTOOLS::QuestSystem::QuestType;

namespace {

/// The counter of the scene's gameplay interface: the first display under the `GameplayCore`'s
/// object (shown or hidden), else the first active one anywhere.
QuestProgressDisplay* FindProgressDisplay(World& world) {
    // A core with no display beneath it also falls through to the wider search.
    if (auto* core = world.FindFirstObjectByType<Game::GameplayCore>())
        if (auto* display = core->Object().GetComponentInChildren<QuestProgressDisplay>(true)) return display;
    return world.FindFirstObjectByType<QuestProgressDisplay>();
}

}  // namespace

void CampaignQuestManager::OnCreate() {
    ResetQuestTreeStatus();
}

// Counters are cleared before the move because starting quest 0 prints its counter; the other way
// round the display would show the old number.
void CampaignQuestManager::ResetQuestTreeStatus() {
    curentQuestIndex = 0;
    for (CampaignQuest& q : quests)
        q.ResetQuestProgress();
    MoveToQuest(curentQuestIndex);
}

// With 2 of 3 counted, a step of 1 makes the counter 3, raises the progress list, shows "3 / 3"
// and only then completes the quest.
void CampaignQuestManager::CurrentQuestProgressed(int quantity, QuestType questType) {
    if (quests.empty()) return;
    CampaignQuest& quest = currentQuest();
    if (questType != quest.questType) return;
    quest.AddProgress(quantity);
    onCurrentQuestProgressed.Invoke(quest.currentQuantity);
    if (QuestProgressDisplay* display = questProgressDisplay.Get()) display->HandleQuestProressed(quest);
    // Progress after completion is still counted and shown, but the completion lists are not
    // raised again.
    if (quest.hasCompleted) return;
    if (quest.currentQuantity >= quest.requiredQuantity) HandleQuestComplete();
}

// The flag is set before the lists run, so progress reported from inside them cannot complete the
// quest a second time. A direct call completes the quest whatever its counter says.
void CampaignQuestManager::HandleQuestComplete() {
    CampaignQuest& quest = currentQuest();
    quest.hasCompleted = true;
    quest.onQuestCompleted.Invoke();
    onCurrentQuestCompleted.Invoke();
}

// In a chain of three, index 1 moves to 2; at index 2 the test 3 < 3 fails and the final list is
// raised, again on each further call.
void CampaignQuestManager::MoveToNextQuest() {
    if (curentQuestIndex + 1 < static_cast<int>(quests.size()))
        MoveToQuest(curentQuestIndex + 1);
    else
        onQuestsCompleted.Invoke();
}

void CampaignQuestManager::MoveToQuest(int index) {
    if (index < 0 || index >= static_cast<int>(quests.size())) {
        Log::Error("CampaignQuestManager: no quest " + std::to_string(index) + " in a chain of " +
                   std::to_string(quests.size()));
        return;
    }
    curentQuestIndex = index;
    // All objects go off before the current one goes on, so an object shared by two quests ends up
    // active.
    for (CampaignQuest& q : quests)
        if (SceneObject* o = q.questGameObj.Get()) o->SetActive(false);
    HandleQuestStart();
}

void CampaignQuestManager::HandleQuestStart() {
    CampaignQuest& quest = currentQuest();
    if (SceneObject* o = quest.questGameObj.Get()) o->SetActive(true);
    quest.onQuestStart.Invoke();
    onCurrentQuestStart.Invoke();
    // The search follows the start lists so that a display they have just switched on can be
    // found. The quest is looked up afresh below because those lists may already have moved the
    // chain on.
    questProgressDisplay = FindProgressDisplay(GetWorld());
    if (QuestProgressDisplay* display = questProgressDisplay.Get())
        display->HandleQuestProressed(currentQuest());
}

// Without an active manager the progress is dropped, not kept for later.
void QuestProgressor::QuestProgressed(int quantity) {
    if (auto* manager = GetWorld().FindFirstObjectByType<CampaignQuestManager>())
        manager->CurrentQuestProgressed(quantity, questType);
}

void QuestProgressDisplay::HandleQuestProressed(const Quest& quest) {
    if (ui::Text* text = progressText.Get())
        text->SetText(std::to_string(quest.currentQuantity) + " / " + std::to_string(quest.requiredQuantity));
}

IRONPAW_REFLECT(CampaignQuest, "CampaignQuest")
    .Base<Quest>()
    .Field("questGameObj", &CampaignQuest::questGameObj)
    .Field("questTargetLocation", &CampaignQuest::questTargetLocation)
    .Field("onQuestStart", &CampaignQuest::onQuestStart)
    .Field("onQuestCompleted", &CampaignQuest::onQuestCompleted);

// CurrentQuestProgressed is not registered here; authored lists report through QuestProgressor,
// which supplies the quest type.
IRONPAW_REFLECT(CampaignQuestManager, "CampaignQuestManager")
    .Field("quests", &CampaignQuestManager::quests)
    .Field("onCurrentQuestStart", &CampaignQuestManager::onCurrentQuestStart)
    .Field("onCurrentQuestProgressed", &CampaignQuestManager::onCurrentQuestProgressed)
    .Field("onCurrentQuestCompleted", &CampaignQuestManager::onCurrentQuestCompleted)
    .Field("onQuestsCompleted", &CampaignQuestManager::onQuestsCompleted)
    .Op("ResetQuestTreeStatus", &CampaignQuestManager::ResetQuestTreeStatus)
    .Op("HandleQuestComplete", &CampaignQuestManager::HandleQuestComplete)
    .Op("MoveToNextQuest", &CampaignQuestManager::MoveToNextQuest)
    .Op("MoveToQuest", &CampaignQuestManager::MoveToQuest)
    .Op("HandleQuestStart", &CampaignQuestManager::HandleQuestStart);

IRONPAW_REFLECT(QuestProgressor, "QuestProgressor")
    .Field("questType", &QuestProgressor::questType)
    .Op("QuestProgressed", &QuestProgressor::QuestProgressed);

IRONPAW_REFLECT(QuestProgressDisplay, "QuestProgressDisplay")
    .Field("progressText", &QuestProgressDisplay::progressText)
    .Op("HandleQuestProressed", &QuestProgressDisplay::HandleQuestProressed);
