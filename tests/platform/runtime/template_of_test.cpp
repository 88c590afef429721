// Typed template references: the root's component is checked at load and returned by Instantiate.

#include <gtest/gtest.h>

#include "runtime/runtime.h"

namespace typed_test {
namespace {

using namespace ironpaw;

// Checks that a typed template reference guarantees a component on the template's root, and that
// Instantiate returns that component on the copy. Spawner holds one such reference and a list of
// them, filled from scene text by the fixture's Build. A template lacking the component makes the
// build fail. A reference made in code skips the scene build, so there the mismatch shows as null
// and a logged error when it is instantiated.
class Pilot : public Component {
public:
    int seats = 1;
};
class Wing : public Component {};
class Spawner : public Component {
public:
    TemplateOf<Pilot> body;
    std::vector<TemplateOf<Pilot>> spares;
};

// The registered name, not the C++ one, is what scene text uses and what the load error quotes.
IRONPAW_REFLECT(Pilot, "test.typed.Pilot").Field("seats", &Pilot::seats);
IRONPAW_REFLECT(Wing, "test.typed.Wing");
IRONPAW_REFLECT(Spawner, "test.typed.Spawner")
    .Field("body", &Spawner::body)
    .Field("spares", &Spawner::spares);

class TypedTemplates : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        world.Assets().SetRoot(std::string(IRONPAW_TEST_FIXTURES) + "/typed");
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    // True only when the build ran to its end without errors. Staged objects and errors from an
    // earlier call are dropped first, so a test can build twice.
    bool Build(const std::string& text) {
        staged.roots.clear();
        errors.clear();
        auto parsed = ParseDataText(text);
        EXPECT_TRUE(parsed.Ok());
        if (!parsed.Ok()) return false;
        auto build = world.Assets().BeginSceneBuild("scenes/test.scene", std::move(parsed).Get());
        while (!world.Assets().ContinueSceneBuild(*build, 0, staged, errors)) {
        }
        return errors.empty();
    }

    World world;
    StagedObjects staged;
    std::vector<LoadError> errors;
};

TEST_F(TypedTemplates, InstantiateReturnsTheRootsComponent) {
    ASSERT_TRUE(
        Build("objects: [{name: S, components: [{type: test.typed.Spawner, body: templates/pilot.template, "
              "spares: [templates/pilot.template, null]}]}]"));
    Spawner* spawner = staged.roots[0]->GetComponent<Spawner>();
    ASSERT_TRUE(spawner->body);
    // The class default is 1, so 2 proves that the value came from the template's data.
    EXPECT_EQ(spawner->body.RootComponent()->seats, 2);
    // A null entry keeps its place in the list as an empty reference, so indices match the text.
    ASSERT_EQ(spawner->spares.size(), 2u);
    EXPECT_FALSE(spawner->spares[1]);

    Pilot* pilot = world.Instantiate(spawner->body, {1, 2, 3}, Quaternion::Identity());
    ASSERT_NE(pilot, nullptr);
    EXPECT_NE(pilot, spawner->body.RootComponent()) << "a copy, not the template's own";
    EXPECT_EQ(pilot->seats, 2);
    EXPECT_EQ(pilot->Object().Position(), Vector3(1, 2, 3));
    EXPECT_TRUE(pilot->Object().ActiveInHierarchy());
    // This overload takes a parent instead of a position and rotation; the copy hangs under the
    // first pilot.
    Pilot* under = world.Instantiate(spawner->body, &pilot->Object());
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->Object().Parent(), &pilot->Object());
}

TEST_F(TypedTemplates, ATemplateWithoutTheComponentIsALoadError) {
    EXPECT_FALSE(Build(
        "objects: [{name: S, components: [{type: test.typed.Spawner, body: templates/wing.template}]}]"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].ToString(),
              "scenes/test.scene:1: S: test.typed.Spawner.body: the template "
              "'templates/wing.template' has no test.typed.Pilot on its root object");
    EXPECT_TRUE(staged.roots.empty());

    // The component on a child is not the root's.
    EXPECT_FALSE(
        Build("objects: [{name: S, components: [{type: test.typed.Spawner, spares: "
              "[templates/pilot_below.template]}]}]"));
    // List errors carry the index of the entry, here spares[0], so the bad one can be found.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find("spares[0]: the template 'templates/pilot_below.template' has no"),
              std::string::npos)
        << errors[0].ToString();
}

TEST_F(TypedTemplates, AnEmptyOrMismatchedReferenceInstantiatesNothingAndSaysSo) {
    // Declared before the guard, so the guard is destroyed first and the sink outlives its use.
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    EXPECT_EQ(world.Instantiate(TemplateOf<Pilot>()), nullptr);
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "empty template reference"));
    // Loading without a type succeeds for any root; the Pilot requirement comes only from the
    // TemplateOf wrapped around it below.
    auto wing = world.Assets().LoadTemplate("templates/wing.template");
    ASSERT_NE(wing, nullptr);
    EXPECT_EQ(world.Instantiate(TemplateOf<Pilot>(wing)), nullptr);
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "has no component of the type its reference names"));
}

}  // namespace
}  // namespace typed_test
