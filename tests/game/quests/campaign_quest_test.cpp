// The level's quest chain: quest objects, progress of the current kind, completion and moving on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/characters/characters.h"
#include "game/quests/quests.h"
#include "runtime/runtime.h"
#include "support/quiet_log.h"

namespace {

using namespace ironpaw;
using KRTOOLS::QuestSystem::QuestType;
using Lines = std::vector<std::string>;

// Build makes a hidden counter and a quest chain under an inactive root, attaches listeners that
// write to heard, and then activates the root, which starts quest 0. Tests report progress through
// a Reporter or move the chain by hand, and compare the exact order of events, the counter's text
// and which quest objects are active. Tests clear heard between steps so that each comparison
// covers only the latest calls.
class CampaignQuestTest : public ::testing::Test {
protected:
    test::QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Gameplay");
    Lines heard;
    ui::Text* counter = nullptr;
    CampaignQuestManager* manager = nullptr;
    std::vector<SceneObject*> questObjects;

    void Note(EventList<>& list, std::string what) {
        // The text is captured by value because the listener runs long after this call has
        // returned.
        list.AddListener([this, what] { heard.push_back(what); });
    }

    /// A gameplay interface with the counter, and a chain of the given kinds and quantities.
    void Build(std::vector<std::pair<QuestType, int>> chain) {
        SceneObject& core = world.CreateObject("GameplayCore");
        core.AddComponent<Game::GameplayCore>();
        SceneObject& ui = world.CreateObject("Counter", &core);
        counter = &ui.AddComponent<ui::Text>();
        ui.AddComponent<QuestProgressDisplay>().progressText = counter;
        ui.SetActive(false);  // hidden interfaces still count

        SceneObject& root = world.CreateObject("Quests");
        // The root stays inactive until the quests and listeners are in place; otherwise the start
        // events could be raised before anything listens.
        root.SetActive(false);
        auto& m = root.AddComponent<CampaignQuestManager>();
        for (size_t i = 0; i < chain.size(); ++i) {
            CampaignQuest q;
            q.name = "Quest " + std::to_string(i);
            q.questType = chain[i].first;
            q.requiredQuantity = chain[i].second;
            q.currentQuantity = 3;  // left over from an earlier run: cleared on creation
            SceneObject& o = world.CreateObject("Objects" + std::to_string(i), &root);
            questObjects.push_back(&o);
            q.questGameObj = &o;
            m.quests.push_back(std::move(q));
            // The quest was moved into the vector, so the listeners go on the stored element and
            // not on the emptied local.
            Note(m.quests.back().onQuestStart, "start " + std::to_string(i));
            Note(m.quests.back().onQuestCompleted, "completed " + std::to_string(i));
        }
        Note(m.onCurrentQuestStart, "manager start");
        Note(m.onCurrentQuestCompleted, "manager completed");
        Note(m.onQuestsCompleted, "all completed");
        // This event carries a count, so it cannot go through Note, which takes only lists without
        // arguments.
        m.onCurrentQuestProgressed.AddListener(
            [this](int n) { heard.push_back("progress " + std::to_string(n)); });
        manager = &m;
        root.SetActive(true);
    }
    // Only the kind is set. The reporter gets no reference to the manager or to a quest, so
    // matching rests on questType alone.
    QuestProgressor& Reporter(QuestType kind) {
        auto& p = world.CreateObject("Reporter").AddComponent<QuestProgressor>();
        p.questType = kind;
        return p;
    }
    std::vector<bool> Shown() const {
        std::vector<bool> out;
        for (SceneObject* o : questObjects)
            out.push_back(o->ActiveSelf());
        return out;
    }
};

TEST_F(CampaignQuestTest, CreationStartsQuestZeroWithOnlyItsObjectsAndACounterAtZero) {
    Build({{QuestType::ReachDestination, 1}, {QuestType::Fight, 2}});
    EXPECT_EQ(heard, (Lines{"start 0", "manager start"}));
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false}));
    EXPECT_EQ(counter->GetText(), "0 / 1");
    // The leftover 3 is cleared on quests that have not started too, not just on the current one.
    EXPECT_EQ(manager->quests[1].currentQuantity, 0);
}

TEST_F(CampaignQuestTest, CompletesAtExactlyTheRequiredCountOnceAndIgnoresOtherKinds) {
    Build({{QuestType::Assassination, 5}});
    auto& kills = Reporter(QuestType::Assassination);
    auto& fights = Reporter(QuestType::Fight);
    heard.clear();

    kills.QuestProgressed(4);
    EXPECT_EQ(heard, (Lines{"progress 4"}));
    EXPECT_FALSE(manager->currentQuest().hasCompleted) << "one short";
    fights.QuestProgressed(1);
    EXPECT_EQ(heard, (Lines{"progress 4"})) << "another kind changes nothing";
    EXPECT_EQ(counter->GetText(), "4 / 5");

    // 4 + 3 would be 7, but the count is capped at the required 5, and the progress event carries
    // the capped value. Progress is raised before the quest's own completion, and the manager's
    // completion comes last.
    kills.QuestProgressed(3);
    EXPECT_EQ(heard, (Lines{"progress 4", "progress 5", "completed 0", "manager completed"}));
    EXPECT_EQ(counter->GetText(), "5 / 5");

    heard.clear();
    kills.QuestProgressed(1);
    // The count stops at 0 instead of going to -2. A quest that has completed stays completed even
    // when its count falls back.
    kills.QuestProgressed(-7);
    EXPECT_EQ(heard, (Lines{"progress 5", "progress 0"})) << "no second completion";
    EXPECT_EQ(counter->GetText(), "0 / 5");
    EXPECT_TRUE(manager->currentQuest().hasCompleted);
}

TEST_F(CampaignQuestTest, ARequiredQuantityOfZeroCompletesOnTheFirstReportNotOnStart) {
    Build({{QuestType::Fight, 0}});
    EXPECT_FALSE(manager->currentQuest().hasCompleted);
    // The reported 2 is capped to 0, which already meets the requirement. Completion is checked
    // when progress is reported, so the start alone does not trigger it.
    Reporter(QuestType::Fight).QuestProgressed(2);
    EXPECT_TRUE(manager->currentQuest().hasCompleted);
    EXPECT_EQ(counter->GetText(), "0 / 0");
}

TEST_F(CampaignQuestTest, MovingOnPastTheLastQuestRaisesOnlyTheChainsEnd) {
    Build({{QuestType::ReachDestination, 1}, {QuestType::Fight, 1}});
    Reporter(QuestType::ReachDestination).QuestProgressed(1);
    // Completing a quest does not advance the chain by itself; a separate call does.
    manager->MoveToNextQuest();
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true}));
    EXPECT_EQ(counter->GetText(), "0 / 1");

    heard.clear();
    // Past the end, the index and the shown objects stay on the last quest, and every further call
    // raises the end event again.
    manager->MoveToNextQuest();
    manager->MoveToNextQuest();
    EXPECT_EQ(heard, (Lines{"all completed", "all completed"}));
    EXPECT_EQ(manager->curentQuestIndex, 1);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true}));

    // Back to an earlier quest: restarted, its counter and flag kept.
    heard.clear();
    manager->MoveToQuest(0);
    EXPECT_EQ(heard, (Lines{"start 0", "manager start"}));
    EXPECT_TRUE(manager->currentQuest().hasCompleted);
    EXPECT_EQ(counter->GetText(), "1 / 1");
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false}));

    heard.clear();
    manager->MoveToQuest(5);
    EXPECT_TRUE(heard.empty()) << "an index outside the chain is refused";
    EXPECT_EQ(manager->curentQuestIndex, 0);
    // The count covers the whole test, so moving past the last quest logged no error; only the
    // refused index did.
    EXPECT_EQ(log.sink.Count(LogLevel::Error), 1);
}

}  // namespace
