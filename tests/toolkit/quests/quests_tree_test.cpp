// The shared quest chain: progress of any kind on the current quest, clamped, completing once.

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/quests/quests.h"

namespace {

using namespace KRTOOLS::QuestSystem;

// The test drives one tree through a single sequence, so each expectation builds on the reports
// before it: quest 0 starts at 4 of 5, quest 1 at nothing required.
TEST(QuestsTreeDataSO, ProgressClampsRaisesEveryStepAndCompletesOnce) {
    QuestsTreeDataSO tree;
    tree.quests.resize(2);
    tree.quests[0].requiredQuantity = 5;
    tree.quests[0].currentQuantity = 4;
    tree.quests[1].requiredQuantity = 0;
    std::vector<int> progressed;
    int completed = 0;
    tree.onCurrentQuestProgressed = [&](int n) { progressed.push_back(n); };
    tree.onCurrentQuestCompleted = [&] { ++completed; };

    tree.QuestProgressed(3);
    tree.QuestProgressed(1);
    tree.QuestProgressed(-9);
    // From 4, adding 3 gives 7, cut to 5; adding 1 stays at 5; subtracting 9 gives -4, raised to
    // 0.
    EXPECT_EQ(progressed, (std::vector<int>{5, 5, 0})) << "clamped, raised even when complete";
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(tree.quests[0].hasCompleted) << "falling back does not undo the completion";

    tree.curentQuestIndex = 1;
    tree.QuestProgressed(-1);
    EXPECT_EQ(completed, 2) << "a required quantity of 0 completes on the first report";

    tree.ResetQuestTreeStatus();
    EXPECT_EQ(tree.curentQuestIndex, 0);
    for (const Quest& q : tree.quests) {
        EXPECT_FALSE(q.hasCompleted);
        EXPECT_EQ(q.currentQuantity, 0);
    }
    EXPECT_EQ(completed, 2) << "a reset raises nothing";

    tree.curentQuestIndex = 7;
    tree.QuestProgressed(1);  // no current quest: nothing happens
    // Three reports went to quest 0 and one to quest 1; index 7 lies outside the two quests, so no
    // fifth value arrives.
    EXPECT_EQ(progressed.size(), 4u);
}

}  // namespace
