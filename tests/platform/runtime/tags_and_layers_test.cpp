// Named layers and tags: the project table in the build list, layer masks and layers written as
// names, tags checked at load, and the errors a misspelled name gives.

#include <gtest/gtest.h>

#include "runtime/runtime.h"

namespace names_test {
namespace {

using namespace ironpaw;

// Checks how layer and tag names become numbers and masks, first through the table itself and then
// through scene text. A test sets the asset root, which loads the project's table, and then builds
// scenes from strings whose Sensor fields use those names. Build parses the text, runs the scene
// build to its end and leaves objects in staged and problems in errors. The tests then compare the
// loaded fields, or the exact wording and line of each error. The last one loads a broken table
// instead and expects the built-in names to survive.
class Sensor : public Component {
public:
    LayerMask mask;                             // empty by default
    LayerMask probe = LayerMask::Everything();  // every layer unless authored
    std::string targetTag = "Player";
    int heldLayer = 0;
};

// TagField and LayerField mark a plain string and a plain int as names to be checked against the
// table; LayerMask has a type of its own, so Field is enough for it.
IRONPAW_REFLECT(Sensor, "test.names.Sensor")
    .Field("mask", &Sensor::mask)
    .Field("probe", &Sensor::probe)
    .TagField("targetTag", &Sensor::targetTag)
    .LayerField("heldLayer", &Sensor::heldLayer);

std::string Fixtures(const std::string& sub) {
    return std::string(IRONPAW_TEST_FIXTURES) + "/" + sub;
}

std::string Describe(const std::vector<LoadError>& errors) {
    std::string out;
    for (auto& e : errors)
        out += "\n  " + e.ToString();
    return out.empty() ? " (none)" : out;
}

// The asset root is set before each test, so the name table is in place by the time a scene is
// built.
class Names : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        world.SetAssetRoot(Fixtures("names"));
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    bool Build(const std::string& text) {
        // Cleared first because one test may call Build many times, and each result must stand
        // alone.
        staged.roots.clear();
        errors.clear();
        auto parsed = ParseDataText(text);
        // The ASSERT macros can only be used in functions returning void, so the failure is
        // recorded with EXPECT and the function returns by hand.
        EXPECT_TRUE(parsed.Ok()) << (parsed.Ok() ? "" : parsed.GetError().message);
        if (!parsed.Ok()) return false;
        auto build = world.Assets().BeginSceneBuild("scenes/test.scene", std::move(parsed).Get());
        // The build advances in steps and returns true when finished; errors are complete only
        // after that.
        while (!world.Assets().ContinueSceneBuild(*build, 0, staged, errors)) {
        }
        return errors.empty();
    }

    // Members are destroyed in reverse order, so the staged objects go before the world that built
    // them.
    World world;
    StagedObjects staged;
    std::vector<LoadError> errors;
};

TEST_F(Names, TheProjectTableAddsToTheBuiltInNames) {
    const TagsAndLayers& table = world.Layers();
    EXPECT_EQ(table.NameToLayer("Default"), 0);
    EXPECT_EQ(table.NameToLayer("Ignore Raycast"), 1);
    EXPECT_EQ(table.NameToLayer("UI"), 2);
    EXPECT_EQ(table.NameToLayer("Enemy"), 9);
    // An unknown name gives -1, which must not be used as a shift count for a mask.
    EXPECT_EQ(table.NameToLayer("Enemey"), -1);
    EXPECT_EQ(table.LayerToName(10), "Ground");
    // An index without a name (11) and one beyond the last layer, 31 (40), both give an empty
    // string.
    EXPECT_EQ(table.LayerToName(11), "");
    EXPECT_EQ(table.LayerToName(40), "");
    // Each layer sets the bit of its index: 9 and 10 give 512 + 1024 = 1536.
    EXPECT_EQ(table.GetMask({"Enemy", "Ground"}).value, (1u << 9) | (1u << 10));
    for (const char* tag : {"Untagged", "MainCamera", "Player", "Enemy", "Checkpoint"})
        EXPECT_TRUE(table.IsTag(tag)) << tag;
    EXPECT_FALSE(table.IsTag("Plyer"));

    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    // Player is layer 8, so the known name still contributes 256 while the misspelled one is only
    // logged.
    EXPECT_EQ(table.GetMask({"Player", "Enemey"}).value, 1u << 8) << "an unknown name is left out";
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "No layer is named 'Enemey'"));
}

TEST_F(Names, ObjectsAndFieldsNameLayersAndTags) {
    ASSERT_TRUE(Build(R"(
objects:
  - name: Guard
    tag: Enemy
    layer: Enemy
    components:
      - {type: test.names.Sensor, mask: [Player, Ground], probe: Nothing, targetTag: Checkpoint, heldLayer: Ground}
  - name: Numbers
    layer: 12
    components:
      - {type: test.names.Sensor, mask: 0x0F, probe: [], heldLayer: 3}
  - name: Defaults
    components:
      - {type: test.names.Sensor}
  - name: All
    components:
      - {type: test.names.Sensor, mask: Everything}
)")) << Describe(errors);
    // Roots are staged in the order of the text, so index 0 is Guard and index 3 is All.
    SceneObject& guard = *staged.roots[0];
    EXPECT_EQ(guard.Tag(), "Enemy");
    EXPECT_EQ(guard.Layer(), 9);
    Sensor* s = guard.GetComponent<Sensor>();
    EXPECT_EQ(s->mask.value, (1u << 8) | (1u << 10));
    EXPECT_EQ(s->probe.value, 0u);
    EXPECT_EQ(s->targetTag, "Checkpoint");
    EXPECT_EQ(s->heldLayer, 10);

    EXPECT_EQ(staged.roots[1]->Layer(), 12) << "an index needs no name";
    Sensor* numbers = staged.roots[1]->GetComponent<Sensor>();
    // A number is taken as the mask itself: 0x0F means layers 0 to 3, not layer 15.
    EXPECT_EQ(numbers->mask.value, 0x0Fu);
    EXPECT_EQ(numbers->probe.value, 0u) << "an empty list is an empty mask";
    EXPECT_EQ(numbers->heldLayer, 3);

    Sensor* defaults = staged.roots[2]->GetComponent<Sensor>();
    EXPECT_EQ(defaults->mask.value, 0u) << "an unset field keeps its declared default";
    EXPECT_EQ(defaults->probe.value, LayerMask::Everything().value);
    EXPECT_EQ(staged.roots[2]->Tag(), "Untagged");
    EXPECT_EQ(staged.roots[3]->GetComponent<Sensor>()->mask.value, 0xFFFFFFFFu);
}

TEST_F(Names, MisspelledNamesAreErrorsWithFileAndLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The expected texts are matched as substrings, so some cases pin the file, line and object
    // while others pin only the wording.
    const Case cases[] = {
        {"objects:\n  - name: A\n    tag: Plyer\n",
         "scenes/test.scene:3: A: tag: unknown tag 'Plyer' (tags: Untagged, MainCamera, Player, Respawn, "
         "Finish, "
         "Enemy, Checkpoint)"},
        {"objects:\n  - name: A\n    layer: Enemey\n",
         "scenes/test.scene:3: A: layer: unknown layer 'Enemey' (layers: "
         "Default, Ignore Raycast, UI, Player, Enemy, Ground)"},
        {"objects:\n  - name: A\n    layer: 32\n", "layer: a layer is 0 to 31"},
        {"objects:\n  - name: A\n    components:\n      - {type: test.names.Sensor, mask: [Player, "
         "Enemey]}\n",
         "scenes/test.scene:4: A: test.names.Sensor.mask: unknown layer 'Enemey'"},
        {"objects:\n  - name: A\n    components:\n      - {type: test.names.Sensor, mask: {Player: true}}\n",
         "expected a list of layers ([Enemy, Ground]), Everything, Nothing or a bit mask, got a map"},
        {"objects:\n  - name: A\n    components:\n      - {type: test.names.Sensor, targetTag: Checkpiont}\n",
         "test.names.Sensor.targetTag: unknown tag 'Checkpiont'"},
        {"objects:\n  - name: A\n    components:\n      - {type: test.names.Sensor, heldLayer: Sky}\n",
         "test.names.Sensor.heldLayer: unknown layer 'Sky'"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Build(c.text)) << c.text;
        bool found = false;
        // A build may report several errors; the case holds if one of them contains the text.
        for (auto& e : errors)
            found |= e.ToString().find(c.error) != std::string::npos;
        EXPECT_TRUE(found) << c.text << Describe(errors);
        // A build with errors hands over no objects, not even the parts that were valid.
        EXPECT_TRUE(staged.roots.empty());
    }
}

// Uses no fixture because the sink has to be in place before SetAssetRoot, where the table's
// errors are logged.
TEST(NamesTable, ABrokenTableIsReportedByLineAndKeepsTheBuiltIns) {
    Log::SetConsoleEnabled(false);
    World world;
    CapturingLogSink sink;
    {
        // The guard ends with this block, so the sink holds only what loading the table logged.
        Log::SinkGuard guard(sink);
        world.SetAssetRoot(Fixtures("names_broken"));
    }
    EXPECT_EQ(world.Layers().NameToLayer("Default"), 0);
    EXPECT_EQ(world.Layers().NameToLayer("Ground"), -1);
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "build.yaml:3: layers: layer 0 is already 'Default'"));

    std::vector<std::string> found;
    // Validation reports the table's problems again as a list, independent of the log.
    for (auto& e : world.Assets().ValidateAll())
        found.push_back(e.ToString());
    Log::SetConsoleEnabled(true);
    // Compared as a whole, so an extra, missing or reordered error fails. 'Everything' is refused
    // as a layer name although no layer has it: in mask fields that word stands for all 32 layers.
    const std::vector<std::string> expected = {
        "build.yaml:3: layers: layer 0 is already 'Default'",
        "build.yaml:4: layers: '32' is not a layer index (0 to 31)",
        "build.yaml:5: layers: the name 'UI' is taken",
        "build.yaml:6: layers: layer 9 needs a name",
        "build.yaml:7: layers: the name 'Everything' is taken",
        "build.yaml:8: tags: a list of names",
    };
    EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace names_test
