// The behaviour's execution modes, list order and body lookup, on hand-driven states and on a
// real animator.

#include "fsm_test_support.h"

namespace fsm_test {
namespace {

/// Writes "label:moment:body" for every call.
class Recording : public StateMachineActionData {
public:
    std::string label;
    // Not owned: Rec points it at the fixture's journal. It must be set before the state runs,
    // because Note writes through it.
    std::vector<std::string>* journal = nullptr;
    void OnActionStarted(StateMachineBehaviourController& c, Animator& a, const AnimatorStateInfo&,
                         int) override {
        Note(c, a, "start");
    }
    void PerformAction(StateMachineBehaviourController& c, Animator& a, const AnimatorStateInfo&,
                       int) override {
        Note(c, a, "perform");
    }
    void OnActionEnded(StateMachineBehaviourController& c, Animator& a, const AnimatorStateInfo&,
                       int) override {
        Note(c, a, "end");
    }

private:
    void Note(StateMachineBehaviourController& c, Animator& a, const char* moment) {
        // Asking the behaviour for the body also makes the behaviour keep it, so running a
        // Recording is what fills the characterControl that the shared-record test reads later.
        CharacterControl* body = c.GetCharacterControl(a);
        journal->push_back(label + ":" + moment + ":" + (body ? body->Object().Name() : "none"));
    }
};

class FrameworkTest : public ::testing::Test {
protected:
    QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Yard");
    std::vector<std::string> journal;

    std::shared_ptr<Recording> Rec(const std::string& label) {
        auto r = std::make_shared<Recording>();
        r->label = label;
        r->journal = &journal;
        return r;
    }
};

TEST_F(FrameworkTest, TheModeChoosesWhichMomentsRunTheList) {
    struct Case {
        int mode;
        std::vector<std::string> expected;
    };
    CharacterControl& body = MakeBody(world, "Robot");
    for (const Case& c :
         {Case{0, {}}, Case{5, {"a:start:Robot", "a:end:Robot"}}, Case{2, {"a:perform:Robot"}},
          Case{7, {"a:start:Robot", "a:perform:Robot", "a:end:Robot"}}}) {
        journal.clear();
        // Each case gets a new behaviour, so neither the mode nor the looked-up body carries over
        // from the one before.
        StateRun run(body, c.mode, {Rec("a")});
        // All three moments are called in every case, so an entry absent from the journal can only
        // be due to the mode: 5 is entry 1 plus exit 4 and skips the update.
        run.Enter();
        run.Update();
        run.Exit();
        EXPECT_EQ(journal, c.expected) << "mode " << c.mode;
    }
    journal.clear();
    // Even with all moments enabled, a list without actions is valid and does nothing.
    StateRun empty(body, 7, {});
    empty.Enter();
    empty.Update();
    empty.Exit();
    EXPECT_TRUE(journal.empty());
}

TEST_F(FrameworkTest, ActionsRunInListOrderAndARecordTwiceRunsTwice) {
    CharacterControl& body = MakeBody(world, "Robot");
    auto a = Rec("a");
    // The null entry is skipped without ending the walk: the second "a" after it still runs.
    StateRun run(body, 7, {a, Rec("b"), nullptr, a});
    run.Enter();
    // The exit walks the list from the front as well, not in reverse of the entry.
    run.Exit();
    EXPECT_EQ(journal, (std::vector<std::string>{"a:start:Robot", "b:start:Robot", "a:start:Robot",
                                                 "a:end:Robot", "b:end:Robot", "a:end:Robot"}));
}

TEST_F(FrameworkTest, TheBodyIsLookedUpOnceFoundAndThenKept) {
    SceneObject& bare = world.CreateObject("Bare");
    // This object has an animator but no CharacterControl, so the lookup has nothing to find and
    // returns null.
    bare.AddComponent<Animator>().controller = body_test::BodyController();
    StateMachineBehaviourController behaviour;
    EXPECT_EQ(behaviour.GetCharacterControl(*bare.GetComponent<Animator>()), nullptr);
    CharacterControl& robot = MakeBody(world, "Robot");
    EXPECT_EQ(behaviour.GetCharacterControl(*robot.animator), &robot) << "still empty: looked up again";
    CharacterControl& lion = MakeBody(world, "Lion");
    // The kept body wins even over a different animator, so one behaviour must not serve two
    // animators. The next test shows how a controller used by several avoids that.
    EXPECT_EQ(behaviour.GetCharacterControl(*lion.animator), &robot) << "kept once found";
}

TEST_F(FrameworkTest, OneRecordUnderTwoAnimatorsActsOnEachBody) {
    auto controller = std::make_shared<AnimatorController>();
    auto prototype = std::make_shared<StateMachineBehaviourController>();
    prototype->executionMode = StateMachineBehaviourExecutionMode::OnEnter;
    prototype->actionsData = {Rec("a")};
    controller->AddLayer("Base").AddState("Idle").AddBehaviour(prototype);
    CharacterControl& robot = MakeBody(world, "Robot");
    CharacterControl& lion = MakeBody(world, "Lion");
    robot.animator->controller = controller;
    lion.animator->controller = controller;
    // The first update puts the animator into its state, which triggers the OnEnter list; no
    // moment is called by hand here.
    robot.animator->Update(0.1f);
    lion.animator->Update(0.1f);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:start:Robot", "a:start:Lion"}));
    // Each animator works with its own copy of the prototype, which is why the two can keep
    // different bodies although they use the same controller.
    auto robotBehaviours = robot.animator->GetBehaviours<StateMachineBehaviourController>();
    ASSERT_EQ(robotBehaviours.size(), 1u);
    EXPECT_EQ(robotBehaviours[0]->characterControl.Get(), &robot);
    EXPECT_EQ(lion.animator->GetBehaviours<StateMachineBehaviourController>()[0]->characterControl.Get(),
              &lion);
    // The copies hold the same action objects, so a value that an action stores in itself is
    // visible to all the bodies that run it.
    EXPECT_EQ(robotBehaviours[0]->actionsData[0], prototype->actionsData[0]) << "the record is shared";
}

}  // namespace
}  // namespace fsm_test
