#pragma once
// Quest chains: the quest record and its kinds, a shared chain record and the component that
// makes a chain reachable from a scene object. Progress is reported from outside (authored event
// lists); a chain never moves on by itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/runtime.h"

namespace KRTOOLS::QuestSystem {

/// Which kind of progress counts for a quest.
enum class QuestType : int32_t { ReachDestination = 0, Assassination = 1, Fight = 2 };

/// One quest: a kind, a required quantity and a running counter.
struct Quest {
    std::string name;
    std::string description;
    QuestType questType = QuestType::ReachDestination;
    /// The counter value at which the quest completes.
    int32_t requiredQuantity = 1;
    /// Run-time; within 0..requiredQuantity after every progress step.
    int32_t currentQuantity = 0;
    /// Run-time; set once the quest has completed.
    bool hasCompleted = false;

    void ResetQuestProgress() {
        hasCompleted = false;
        currentQuantity = 0;
    }
    /// Adds `quantity` and clamps the counter to 0..requiredQuantity.
    void AddProgress(int quantity);
};

/// A shared quest chain.
class QuestsTreeDataSO : public ironpaw::AssetRecord {
public:
    std::vector<Quest> quests;
    /// Index of the current quest; only `ResetQuestTreeStatus` changes it.
    int32_t curentQuestIndex = 0;
    /// Set by listeners at run time; may be empty.
    std::function<void()> onCurrentQuestCompleted;
    /// Receives the new counter; may be empty.
    std::function<void(int)> onCurrentQuestProgressed;

    /// `quests[curentQuestIndex]`, or nullptr when the index is outside the chain.
    Quest* currentQuest();
    /// A progress step of any kind on the current quest; nothing happens when there is none.
    void QuestProgressed(int quantity);
    /// Back to quest 0 with every counter and flag cleared; raises nothing.
    void ResetQuestTreeStatus();
};

/// Makes a chain reachable from a scene object.
class QuestSystem : public ironpaw::Component {
public:
    std::shared_ptr<QuestsTreeDataSO> quests;
};

}  // namespace KRTOOLS::QuestSystem
