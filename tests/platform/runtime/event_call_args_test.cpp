// Event-list calls of operations with several parameters: static argument lists checked against
// the operation's parameters at load, and the calls they make.

#include <gtest/gtest.h>

#include "runtime/runtime.h"

namespace args_test {
namespace {

using namespace ironpaw;

// Its operations turn the arguments they receive into a line of text in calls, so a test can
// compare order, values and null handling with one vector comparison.
class Blender : public Component {
public:
    EventList<> onFire;
    EventList<int> onScore;

    std::vector<std::string> calls;
    // std::to_string prints a float with six decimals and an int with none, so the record shows
    // which conversion an argument went through: authored 1, 2, 0.5 becomes "Lerp 1.000000 2
    // 0.500000".
    void LerpAnimatorLayerWeight(float targetWeight, int layerIndex, float speed) {
        calls.push_back("Lerp " + std::to_string(targetWeight) + " " + std::to_string(layerIndex) + " " +
                        std::to_string(speed));
    }
    // One digit per flag, in parameter order: (true, false) gives "Kill 10", and swapped arguments
    // would give "Kill 01".
    void Kill(bool ragdoll, bool disable) {
        calls.push_back(std::string("Kill ") + (ragdoll ? "1" : "0") + (disable ? "1" : "0"));
    }
    // Has a return value that an event list has no use for; registering it shows that such an
    // operation can still be called.
    SceneObject* GetBone(std::string name, bool fixedMatch) {
        calls.push_back("GetBone " + name + (fixedMatch ? " fixed" : ""));
        return nullptr;
    }
    // Takes an object and a component, so the same authored {ref: other} has to resolve to the
    // object for who and to the Blender on that object for peer. A null argument prints as "-"
    // instead of being dereferenced.
    void Aim(SceneObject* who, Blender* peer, int times) {
        calls.push_back("Aim " + (who ? who->Name() : "-") + " " + (peer ? peer->Object().Name() : "-") +
                        " " + std::to_string(times));
    }
    void SetSpeed(float speed) { calls.push_back("SetSpeed " + std::to_string(speed)); }
    // Adds nothing to calls. That is why eight authored calls in the test below leave seven
    // entries.
    int Count() const { return static_cast<int>(calls.size()); }
};

// calls is not registered, and instantiation copies registered fields. A copy therefore starts
// with an empty record even when its source has already logged calls; the count of 7 on the copy
// depends on this.
IRONPAW_REFLECT(Blender, "test.args.Blender")
    .Field("onFire", &Blender::onFire)
    .Field("onScore", &Blender::onScore)
    .Op("LerpAnimatorLayerWeight", &Blender::LerpAnimatorLayerWeight)
    .Op("Kill", &Blender::Kill)
    .Op("GetBone", &Blender::GetBone)
    .Op("Aim", &Blender::Aim)
    .Op("SetSpeed", &Blender::SetSpeed)
    .Op("Count", &Blender::Count);

// Puts `calls` into the field `list` of the Blender on object b. The eight spaces before the field
// name line it up with `type`, which makes it a key of the same component. The child with the id
// other carries a second Blender, so it can be referred to both as an object and as a component.
std::string SceneText(const std::string& list, const std::string& calls) {
    return "objects:\n"
           "  - id: b\n"
           "    name: B\n"
           "    components:\n"
           "      - type: test.args.Blender\n"
           "        " +
           list + ": " + calls +
           "\n"
           "    children:\n"
           "      - id: other\n"
           "        name: Other\n"
           "        components: [{type: test.args.Blender}]\n";
}

class EventCallArgs : public ::testing::Test {
protected:
    void SetUp() override { Log::SetConsoleEnabled(false); }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    // May run several times in one test, so the results of the previous build are dropped first.
    // Text that does not parse is reported as a test failure of its own; otherwise a typo in a
    // case would pass for the load error that the case expects.
    bool Build(const std::string& text) {
        staged.roots.clear();
        errors.clear();
        auto parsed = ParseDataText(text);
        EXPECT_TRUE(parsed.Ok()) << (parsed.Ok() ? "" : parsed.GetError().message);
        if (!parsed.Ok()) return false;
        auto build = world.Assets().BeginSceneBuild("scenes/test.scene", std::move(parsed).Get());
        // The build goes on in steps until the call returns true. The loop body is empty because
        // objects and errors arrive through staged and errors.
        while (!world.Assets().ContinueSceneBuild(*build, 0, staged, errors)) {
        }
        return errors.empty();
    }
    std::string Describe() const {
        std::string out;
        for (auto& e : errors)
            out += "\n  " + e.ToString() + "  [field " + e.field + "]";
        return out.empty() ? " (none)" : out;
    }

    // Members are destroyed in reverse order, so the staged objects go before the world whose
    // asset database built them.
    World world;
    StagedObjects staged;
    std::vector<LoadError> errors;
};

TEST_F(EventCallArgs, StaticArgumentListsReachTheOperationInOrder) {
    ASSERT_TRUE(Build(SceneText("onFire", R"([
          {target: b, op: LerpAnimatorLayerWeight, args: [1, 2, 0.5]},
          {target: b, op: Kill, args: [true, false]},
          {target: b, op: GetBone, args: [spine, true]},
          {target: b, op: Aim, args: [{ref: other}, {ref: other}, 3]},
          {target: b, op: Aim, args: [null, null, 0]},
          {target: b, op: SetSpeed, args: [4]},
          {target: b, op: SetSpeed, arg: 5},
          {target: b, op: Count, args: []}])")))
        << Describe();
    // Refers to the object itself, not to the slot in staged.roots, so it stays usable after the
    // slot is moved from further down.
    SceneObject& b = *staged.roots[0];
    Blender* blender = b.GetComponent<Blender>();
    blender->onFire.Invoke();
    const std::vector<std::string> expected = {
        "Lerp 1.000000 2 0.500000", "Kill 10",   "GetBone spine fixed",
        "Aim Other Other 3",        "Aim - - 0", "SetSpeed 4.000000",
        "SetSpeed 5.000000",
    };
    EXPECT_EQ(blender->calls, expected);

    // A copy's reference arguments follow the copy.
    Scene& scene = world.CreateScene("Test");
    // Hands ownership of the root to the world. The object does not move in memory, so b can still
    // serve as the source of the copy.
    world.AdoptRoot(std::move(staged.roots[0]), scene);
    SceneObject* copy = world.Instantiate(b, {}, Quaternion::Identity());
    ASSERT_NE(copy, nullptr);
    Blender* copied = copy->GetComponent<Blender>();
    // Renaming the copied child after the copy was made tells the two trees apart: arguments that
    // still pointed into the source would log "Aim Other Other 3".
    copy->FindChild("Other")->SetName("CopyOfOther");
    copied->onFire.Invoke();
    ASSERT_EQ(copied->calls.size(), 7u);
    EXPECT_EQ(copied->calls[3], "Aim CopyOfOther CopyOfOther 3");
}

// The field path tells how precise an error is: a wrong number of arguments is reported on the
// call, as onFire[0], and a wrong kind on the argument, as onFire[0].args[1].
TEST_F(EventCallArgs, WrongCountOrKindIsALoadError) {
    struct Case {
        const char* list;
        const char* calls;
        const char* field;
        const char* message;
    };
    // The onScore case shows that the int which the list passes along does not stand in for an
    // argument list: Kill takes two parameters, so they have to be written out.
    const Case cases[] = {
        {"onFire", "[{target: b, op: LerpAnimatorLayerWeight, args: [1.0, 2]}]", "onFire[0]",
         "operation 'LerpAnimatorLayerWeight' of 'b' takes 3 arguments (float, int, float), not 2"},
        {"onFire", "[{target: b, op: Kill, args: [true, false, true]}]", "onFire[0]",
         "takes 2 arguments (bool, bool), not 3"},
        {"onFire", "[{target: b, op: LerpAnimatorLayerWeight, args: [1.0, two, 0.5]}]", "onFire[0].args[1]",
         "operation 'LerpAnimatorLayerWeight' takes an integer, got 'two'"},
        {"onFire", "[{target: b, op: Aim, args: [{ref: b}, {ref: nowhere}, 1]}]", "onFire[0].args[1]",
         "dangling reference"},
        {"onFire", "[{target: b, op: Kill, args: [yes, 1]}]", "onFire[0].args[1]",
         "takes true or false, got '1'"},
        {"onFire", "[{target: b, op: Kill, arg: true}]", "onFire[0]",
         "takes 2 arguments (bool, bool): give them as 'args: [...]'"},
        {"onFire", "[{target: b, op: Kill}]", "onFire[0]", "give them as 'args: [...]'"},
        {"onScore", "[{target: b, op: Kill}]", "onScore[0]", "give them as 'args: [...]'"},
        {"onFire", "[{target: b, op: Count, args: [1]}]", "onFire[0]", "takes 0 arguments (), not 1"},
        {"onFire", "[{target: b, op: SetSpeed, arg: 1, args: [1]}]", "onFire[0]", "not both"},
        {"onFire", "[{target: b, op: Kill, args: true}]", "onFire[0]",
         "args: a list of the operation's arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + ": " + c.calls);
        EXPECT_FALSE(Build(SceneText(c.list, c.calls)));
        bool found = false;
        // The field has to match exactly, the message just in part. One matching error is enough,
        // so further errors from the same text do not fail the case.
        for (auto& e : errors)
            found |= e.field == c.field && e.message.find(c.message) != std::string::npos;
        EXPECT_TRUE(found) << Describe();
    }
}

}  // namespace
}  // namespace args_test
