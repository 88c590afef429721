// The quest yard on the real assets, played through its input: the briefing is tapped through (two
// speakers with their portraits), the robot walks onto the beacon, the sentry conversation is
// tapped through, the sentry is brought down with homing missiles, and then the alerted squad.
// Each quest completes by what happens in the yard, and the counter follows every step.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/enemies/enemies.h"
#include "game/quests/quests.h"
#include "input/input.h"
#include "navigation/components.h"
#include "runtime/runtime.h"
#include "support/scene_fixture.h"
#include "ui/elements.h"
#include "ui/ui_system.h"

namespace {

using namespace ironpaw;
using KRTOOLS::QuestSystem::QuestType;

constexpr float kFrame = 1.0f / 60;

class QuestYardTest : public ::testing::Test {
protected:
    std::string cache =
        (std::filesystem::temp_directory_path() / ("ironpaw_quest_yard_nav_" + std::to_string(::getpid())))
            .string();

    void SetUp() override {
        Log::SetConsoleEnabled(std::getenv("QUEST_TRACE") != nullptr);
        Random::InitState(5);
        world.GetSystem<NavMeshSystem>().SetCacheFolder(cache);
        ui::UiSystem::Of(world).SetScreenSize({1280, 720});
        ASSERT_TRUE(test::LoadRealScene(world, "scenes/quest_yard.scene", "QuestYard"));
        manager = world.FindFirstObjectByType<CampaignQuestManager>();
        player = world.FindObject("Robot");
        ASSERT_TRUE(manager && player);
    }
    void TearDown() override {
        Log::SetConsoleEnabled(true);
        std::filesystem::remove_all(cache);
    }

    void Run(float seconds) { test::TickFor(world, seconds, kFrame); }
    SceneObject& Find(const char* name) {
        SceneObject* o = world.FindObject(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    bool Shown(const char* name) {
        SceneObject* o = world.FindObject(name);
        return o && o->ActiveInHierarchy();
    }
    std::string TextOf(const char* name) {
        auto* text = Find(name).GetComponent<ui::Text>();
        return text ? text->GetText() : "";
    }
    /// A tap on the named element, as a finger would do it.
    void Tap(const char* element) {
        auto& ui = ui::UiSystem::Of(world);
        ui::RectTransform* rect = ui.FindElement(element);
        ASSERT_NE(rect, nullptr) << element << " is not on screen";
        const Vector2 centre = rect->ScreenRect().Center();
        ui.PointerDown(1, centre);
        world.Tick(kFrame);
        ui.PointerUp(1, centre);
        world.Tick(kFrame);
    }
    std::string Counter() { return TextOf("QuestCounter"); }
    std::string Title() { return TextOf("QuestTitle"); }
    int Quest() const { return manager->curentQuestIndex; }

    /// Turns the robot toward the first living enemy under `group` and launches a missile, then
    /// lets it fly; until the quest moves on or the rounds run out.
    void FightUntilTheQuestMovesOn(const char* group, int quest) {
        Input& input = Input::Of(world);
        for (int round = 0; round < 90 && Quest() == quest && !Shown("QuestsDone"); ++round) {
            for (AIControl* e : Find(group).GetComponentsInChildren<AIControl>())
                if (e->characterControl->isAlive) {
                    const Vector3 to = e->Object().Position() - player->Position();
                    player->SetRotation(Quaternion::LookRotation({to.x, 0, to.z}));
                    break;
                }
            input.PressButton("Use");
            world.Tick(kFrame);
            input.ReleaseButton("Use");
            Run(0.6f);
        }
    }

    World world;
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
    CampaignQuestManager* manager = nullptr;
    SceneObject* player = nullptr;
};

TEST_F(QuestYardTest, EachKindOfQuestCompletesByPlay) {
    // The chain starts on the beacon; the briefing comes up half a second in.
    Run(0.2f);
    EXPECT_EQ(Quest(), 0);
    EXPECT_EQ(Title(), "Reach the beacon");
    EXPECT_EQ(Counter(), "0 / 1");
    EXPECT_FALSE(Shown("DialoguePanel"));
    EXPECT_FALSE(Shown("SentryGroup")) << "a later quest's objects wait for it";
    EXPECT_FALSE(Shown("VictoryFlag"));

    // The briefing: the captain on the left, typing; a tap shows the whole line, the next shows
    // Bolt on the right.
    Run(0.5f);
    ASSERT_TRUE(Shown("DialoguePanel"));
    EXPECT_TRUE(Shown("Speaker1Panel"));
    EXPECT_FALSE(Shown("Speaker2Panel"));
    EXPECT_EQ(TextOf("Speaker1Name"), "Captain Mara");
    EXPECT_EQ(Find("Speaker1Portrait").GetComponent<ui::Image>()->sprite, "scenes/quest_yard/captain.png");
    const std::string first = "Bolt, the yard is yours today. First, walk up to the beacon.";
    const std::string typed = TextOf("Speaker1Line");
    EXPECT_FALSE(typed.empty());
    EXPECT_LT(typed.size(), first.size()) << "still typing";
    EXPECT_EQ(first.compare(0, typed.size(), typed), 0);
    Tap("BriefingTapArea");
    EXPECT_EQ(TextOf("Speaker1Line"), first);
    Tap("BriefingTapArea");
    EXPECT_FALSE(Shown("Speaker1Panel"));
    EXPECT_TRUE(Shown("Speaker2Panel"));
    EXPECT_EQ(TextOf("Speaker2Name"), "Bolt");
    EXPECT_EQ(Find("Speaker2Portrait").GetComponent<ui::Image>()->sprite, "scenes/quest_yard/bolt.png");
    for (int i = 0; i < 4; ++i)  // complete, next, complete, past the last line
        Tap("BriefingTapArea");
    EXPECT_FALSE(Shown("DialoguePanel")) << "the briefing is over";
    EXPECT_EQ(Quest(), 0) << "talking does not move the chain";

    // Reach: the robot walks onto the beacon's pad.
    Input::Of(world).SetAxis("Vertical", 1);
    for (int i = 0; i < 60 * 12 && !manager->currentQuest().hasCompleted; ++i)
        world.Tick(kFrame);
    Input::Of(world).SetAxis("Vertical", 0);
    EXPECT_TRUE(manager->currentQuest().hasCompleted) << "the robot stopped at z " << player->Position().z;
    EXPECT_EQ(Counter(), "1 / 1");
    EXPECT_NEAR(player->Position().z, 9, 2.5f);
    ASSERT_TRUE(Shown("DialoguePanel")) << "the sentry conversation follows";
    EXPECT_TRUE(Shown("Speaker1Panel"));
    Run(0.5f);
    for (int i = 0; i < 4; ++i)
        Tap("SentryTapArea");
    EXPECT_FALSE(Shown("DialoguePanel"));

    // Assassination: the sentry has come out; missiles bring it down.
    ASSERT_EQ(Quest(), 1);
    EXPECT_EQ(manager->currentQuest().questType, QuestType::Assassination);
    EXPECT_EQ(Title(), "Take out the sentry");
    EXPECT_EQ(Counter(), "0 / 1");
    EXPECT_TRUE(Shown("SentryGroup"));
    EXPECT_FALSE(Shown("Beacon"));
    FightUntilTheQuestMovesOn("SentryGroup", 1);
    ASSERT_EQ(Quest(), 2) << "the sentry still stands";
    EXPECT_TRUE(manager->quests[1].hasCompleted);

    // Fight: the squad is alerted as the quest starts; each of the three deaths counts.
    EXPECT_EQ(Title(), "Win the fight");
    EXPECT_EQ(Counter(), "0 / 3");
    const auto squad = Find("SquadGroup").GetComponentsInChildren<AIControl>();
    ASSERT_EQ(squad.size(), 3u);
    for (AIControl* e : squad)
        EXPECT_TRUE(e->isAlerted);
    FightUntilTheQuestMovesOn("SquadGroup", 2);
    EXPECT_TRUE(manager->quests[2].hasCompleted);
    EXPECT_EQ(Counter(), "3 / 3");
    // The end of the chain is broadcast; each of the three listeners answers.
    EXPECT_TRUE(Shown("QuestsDone")) << "the end of the chain";
    EXPECT_EQ(Title(), "All done");
    EXPECT_TRUE(Shown("VictoryFlag"));
    EXPECT_GT(player->GetComponent<Health>()->hp, 0.0f) << "the robot survives the yard";
    if (std::getenv("QUEST_TRACE"))
        std::printf("done at %.1f s, z %.1f\n", static_cast<double>(world.Time().time),
                    static_cast<double>(player->Position().z));
}

}  // namespace
