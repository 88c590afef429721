/*
 * Applies progress to the current quest of a chain and reports it through two optional callbacks.
 * Each step changes the counter, reports the new value, and then reports completion at most once
 * until a reset. The index stays put on completion, so later steps still act on the same quest.
 */
#include "toolkit/quests/quests.h"

#include <algorithm>

using namespace ironpaw;

namespace KRTOOLS::QuestSystem {

void Quest::AddProgress(int quantity) {
    const long long sum = static_cast<long long>(currentQuantity) + quantity;
    // The 64-bit sum cannot overflow, and max() keeps the upper bound from falling below 0, which
    // std::clamp requires. With 3 of 5 done, adding 4 gives 7 and stores 5; adding -10 stores 0.
    currentQuantity = static_cast<int32_t>(std::clamp<long long>(sum, 0, std::max(requiredQuantity, 0)));
}

Quest* QuestsTreeDataSO::currentQuest() {
    // Also covers an empty chain, where index 0 is already out of range.
    if (curentQuestIndex < 0 || curentQuestIndex >= static_cast<int>(quests.size())) return nullptr;
    return &quests[static_cast<size_t>(curentQuestIndex)];
}

void QuestsTreeDataSO::QuestProgressed(int quantity) {
    Quest* quest = currentQuest();
    if (!quest) return;
    quest->AddProgress(quantity);
    if (onCurrentQuestProgressed) onCurrentQuestProgressed(quest->currentQuantity);
    // Negative progress can lower the counter but not clear the flag, so reaching the quantity
    // again does not complete the quest twice.
    if (quest->hasCompleted) return;
    if (quest->currentQuantity >= quest->requiredQuantity) {
        // Set before the callback, so a listener that reports more progress cannot trigger a
        // second completion.
        quest->hasCompleted = true;
        if (onCurrentQuestCompleted) onCurrentQuestCompleted();
    }
}

void QuestsTreeDataSO::ResetQuestTreeStatus() {
    curentQuestIndex = 0;
    for (Quest& q : quests)
        q.ResetQuestProgress();
}

IRONPAW_REFLECT_ENUM(QuestType, "KRTOOLS.QuestSystem.QuestType",
                     {{"ReachDestination", QuestType::ReachDestination},
                      {"Assassination", QuestType::Assassination},
                      {"Fight", QuestType::Fight}});

IRONPAW_REFLECT(Quest, "KRTOOLS.QuestSystem.Quest")
    .Field("name", &Quest::name)
    .Field("description", &Quest::description)
    .Field("questType", &Quest::questType)
    .Field("requiredQuantity", &Quest::requiredQuantity)
    .Field("currentQuantity", &Quest::currentQuantity)
    .Field("hasCompleted", &Quest::hasCompleted);

IRONPAW_REFLECT(QuestsTreeDataSO, "KRTOOLS.QuestSystem.QuestsTreeDataSO")
    .Field("quests", &QuestsTreeDataSO::quests)
    .Field("curentQuestIndex", &QuestsTreeDataSO::curentQuestIndex)
    .Op("QuestProgressed", &QuestsTreeDataSO::QuestProgressed)
    .Op("ResetQuestTreeStatus", &QuestsTreeDataSO::ResetQuestTreeStatus);

IRONPAW_REFLECT(QuestSystem, "KRTOOLS.QuestSystem.QuestSystem").Field("quests", &QuestSystem::quests);

}  // namespace KRTOOLS::QuestSystem
