// The authored form of a state's behaviour: execution modes by name, list or number, and the
// errors a wrong one gives.

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "fsm_test_support.h"

namespace fsm_test {
namespace {

namespace fs = std::filesystem;

// Writes small asset files to a temporary directory, loads an animator controller from them
// through the world's assets, and checks either the parsed execution mode or the reported error.
// SetUp must create the directory and the Dash action before any controller that refers to them is
// loaded. Load then writes one controller file per case around the given mode text and returns the
// result, with errors going to the caller's list. TearDown removes the directory again.
class AuthoringTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's directory.
        root = fs::temp_directory_path() / ("fsm_authoring_" + std::to_string(::getpid()));
        fs::create_directories(root / "actions");
        Write("actions/dash.asset", "type: KRTOOLS.Gameplay.FSM.Dash\n");
        world.SetAssetRoot(root.string());
    }
    void TearDown() override { fs::remove_all(root); }
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // anything tries to load it.
    void Write(const std::string& path, const std::string& text) { std::ofstream(root / path) << text; }
    /// A controller whose one state has a behaviour with `mode`.
    std::shared_ptr<AnimatorController> Load(const std::string& name, const std::string& mode,
                                             std::vector<LoadError>& errors) {
        Write(name,
              "type: ironpaw.AnimatorController\nlayers:\n  - name: Base\n    states:\n      - name: Dash\n"
              "        behaviours:\n          - type: KRTOOLS.Gameplay.FSM.StateMachineBehaviourController\n"
              "            executionMode: " +
                  mode + "\n            actionsData: [actions/dash.asset]\n");
        return world.Assets().Load<AnimatorController>(name, &errors);
    }

    QuietLog log;
    World world;
    fs::path root;
};

TEST_F(AuthoringTest, ModesAreNamesListsOfNamesOrNumbers) {
    struct Case {
        const char* text;
        int mode;
    };
    int n = 0;
    // Names in a list combine as bits: OnEnter 1 and OnExit 4 give 5. A plain number is taken as
    // the mode itself, and 0 selects no moment.
    for (const Case& c : {Case{"OnExit", 4}, Case{"[OnEnter, OnExit]", 5}, Case{"2", 2}, Case{"0", 0}}) {
        std::vector<LoadError> errors;
        auto controller = Load("c" + std::to_string(n++) + ".asset", c.text, errors);
        ASSERT_TRUE(controller) << c.text << ": " << (errors.empty() ? "" : errors[0].ToString());
        auto& prototype = controller->layers[0].states[0].behaviours.prototypes.at(0);
        auto* behaviour = dynamic_cast<StateMachineBehaviourController*>(prototype.get());
        ASSERT_NE(behaviour, nullptr);
        EXPECT_EQ(static_cast<int>(behaviour->executionMode), c.mode) << c.text;
        ASSERT_EQ(behaviour->actionsData.size(), 1u);
        EXPECT_NE(dynamic_cast<KRTOOLS::Gameplay::FSM::Dash*>(behaviour->actionsData[0].get()), nullptr);
    }
}

TEST_F(AuthoringTest, AWrongModeIsALoadErrorOnItsLine) {
    int n = 0;
    // 7 is all three moments together, so 8 is the first number past the range and -1 lies just
    // below it.
    for (const char* bad : {"Sideways", "[OnEnter, Later]", "8", "-1"}) {
        std::vector<LoadError> errors;
        EXPECT_FALSE(Load("bad" + std::to_string(n++) + ".asset", bad, errors)) << bad;
        ASSERT_FALSE(errors.empty()) << bad;
        EXPECT_EQ(errors[0].line, 8) << bad << ": " << errors[0].ToString();
    }
}

}  // namespace
}  // namespace fsm_test
