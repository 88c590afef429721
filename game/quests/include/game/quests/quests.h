#pragma once
// A level's quest chain as scene data. The manager starts quest 0 when it is created, shows only
// the current quest's objects, counts progress of the current quest's kind and raises its lists;
// moving on is left to authored bindings (`MoveToNextQuest`, `MoveToQuest`). Progress arrives
// through `QuestProgressor`, whose `QuestProgressed` authored lists call (a death, an arrival).

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "toolkit/quests/quests.h"
#include "ui/elements.h"

class QuestProgressDisplay;

/// One quest of the game's chain, with the objects that belong to it.
struct CampaignQuest : KRTOOLS::QuestSystem::Quest {
    /// Markers, enemies, triggers: active only while the quest is current.
    ironpaw::Ref<ironpaw::SceneObject> questGameObj;
    /// The quest's destination; nothing here reads it.
    ironpaw::Ref<ironpaw::SceneObject> questTargetLocation;
    ironpaw::EventList<> onQuestStart;
    ironpaw::EventList<> onQuestCompleted;
};

/// The quest chain of one level.
class CampaignQuestManager : public ironpaw::Component {
public:
    using IntEvent = ironpaw::EventList<int32_t>;

    /// At least one quest.
    std::vector<CampaignQuest> quests;
    /// After the current quest's own `onQuestStart`.
    ironpaw::EventList<> onCurrentQuestStart;
    /// The new counter, on every counted progress step.
    IntEvent onCurrentQuestProgressed;
    /// After the current quest's own `onQuestCompleted`.
    ironpaw::EventList<> onCurrentQuestCompleted;
    /// `MoveToNextQuest` on the last quest.
    ironpaw::EventList<> onQuestsCompleted;
    /// Run-time.
    int32_t curentQuestIndex = 0;

    CampaignQuest& currentQuest() { return quests.at(static_cast<size_t>(curentQuestIndex)); }

    /// Clears every counter and flag and starts quest 0.
    void ResetQuestTreeStatus();
    /// Counts `quantity` when `questType` is the current quest's kind; otherwise nothing happens.
    void CurrentQuestProgressed(int quantity, KRTOOLS::QuestSystem::QuestType questType);
    void HandleQuestComplete();
    /// The next quest, or `onQuestsCompleted` on the last one (the index stays).
    void MoveToNextQuest();
    /// Makes quest `index` current; its counter and flag are kept as they were. An index outside
    /// the chain is logged and ignored.
    void MoveToQuest(int index);
    void HandleQuestStart();

    /// The counter the last quest start found (may be empty).
    QuestProgressDisplay* ProgressDisplay() const { return questProgressDisplay.Get(); }

    void OnCreate() override;

private:
    ironpaw::Ref<QuestProgressDisplay> questProgressDisplay;
};

/// Reports progress of one kind to the scene's quest manager.
class QuestProgressor : public ironpaw::Component {
public:
    KRTOOLS::QuestSystem::QuestType questType = KRTOOLS::QuestSystem::QuestType::ReachDestination;

    /// Adds `quantity` (negative counts down) through the first active manager.
    void QuestProgressed(int quantity);
};

/// The on-screen counter of the current quest.
class QuestProgressDisplay : public ironpaw::Component {
public:
    ironpaw::Ref<ironpaw::ui::Text> progressText;

    /// "current / required".
    void HandleQuestProressed(const KRTOOLS::QuestSystem::Quest& quest);
};
