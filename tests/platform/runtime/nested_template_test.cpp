// Templates nested in authored files: the copy, references across the nesting, ids seen from the
// outer file, overrides, and the errors a nesting can produce.

#include <gtest/gtest.h>

#include "runtime/runtime.h"

namespace nested_test {
namespace {

using namespace ironpaw;

// Offers a plain value to override, an object and a component reference to remap, and an event
// list whose calls can cross from one file into another.
class Bone : public Component {
public:
    float length = 0;
    Ref<SceneObject> target;
    Ref<Bone> peer;
    EventList<> onHit;
    int hits = 0;
    void Hit() { ++hits; }
};

// hits stays out of the registration: it is the test's counter, not authored data.
IRONPAW_REFLECT(Bone, "test.nested.Bone")
    .Field("length", &Bone::length)
    .Field("target", &Bone::target)
    .Field("peer", &Bone::peer)
    .Field("onHit", &Bone::onHit)
    .Op("Hit", &Bone::Hit);

// Formats errors for failure messages, with a visible placeholder when there are none.
std::string Describe(const std::vector<LoadError>& errors) {
    std::string out;
    for (auto& e : errors)
        out += "\n  " + e.ToString();
    return out.empty() ? " (none)" : out;
}

class NestedTemplates : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        // Template paths in the tests are relative to this folder, and the validator test goes
        // through the files found here.
        db.SetRoot(std::string(IRONPAW_TEST_FIXTURES) + "/nested");
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    /// Builds `text` as the scene file `scenes/test.scene`.
    bool Build(const std::string& text) {
        // Errors are appended, not replaced, and the return value looks at the whole list. A test
        // that builds more than once has to clear errors itself between builds.
        auto parsed = ParseDataText(text);
        EXPECT_TRUE(parsed.Ok()) << (parsed.Ok() ? "" : parsed.GetError().message);
        if (!parsed.Ok()) return false;
        auto build = db.BeginSceneBuild("scenes/test.scene", std::move(parsed).Get());
        while (!db.ContinueSceneBuild(*build, 0, staged, errors)) {
        }
        return errors.empty();
    }
    // Searches the full text of an error, so a case can also check the file, line and object path
    // in front of the message.
    bool HasError(const std::string& part) const {
        for (auto& e : errors)
            if (e.ToString().find(part) != std::string::npos) return true;
        return false;
    }

    World world;
    // Bound to the world declared just above it; the order of the two declarations matters.
    AssetDatabase& db = world.Assets();
    StagedObjects staged;
    std::vector<LoadError> errors;
};

// Nests the humanoid template twice, once with overrides and once untouched, so that a change
// leaking from one instance into the other or into the template would show. An inner id is written
// as the ids on the way down joined by '/', as in hero/skeleton/headBone.
TEST_F(NestedTemplates, CopiesTheNestingWithReferencesOverridesAndInnerIds) {
    ASSERT_TRUE(Build(R"(
objects:
  - id: hero
    template: templates/humanoid.template
    name: Hero
    position: [1, 0, 0]
    overrides:
      skeleton/headBone: {length: 5, target: {ref: lamp}}
      skeleton/head: {active: false, name: Skull}
    components:
      - {type: test.nested.Bone, id: heroBone, target: {ref: hero/skeleton/head}}
  - id: lamp
    name: Lamp
    components:
      - type: test.nested.Bone
        onHit: [{target: hero/skeleton/headBone, op: Hit}]
  - name: Hat
    parent: hero/skeleton/head
  - id: other
    template: templates/humanoid.template
)")) << Describe(errors);
    // Four objects are authored but three are roots: Hat names a parent inside hero and ends up
    // there.
    ASSERT_EQ(staged.roots.size(), 3u);
    SceneObject& hero = *staged.roots[0];
    SceneObject& lamp = *staged.roots[1];
    SceneObject& other = *staged.roots[2];
    EXPECT_EQ(hero.Name(), "Hero");
    EXPECT_EQ(other.Name(), "Humanoid") << "without a name the template root's is kept";
    EXPECT_EQ(hero.LocalPosition(), Vector3(1, 0, 0));

    SceneObject* pelvis = hero.FindChild("Pelvis");
    ASSERT_NE(pelvis, nullptr);
    SceneObject* head = pelvis->FindChild("Skull");
    ASSERT_NE(head, nullptr) << "an object override renames the inner object";
    EXPECT_FALSE(head->ActiveSelf());
    ASSERT_NE(head->FindChild("Hat"), nullptr) << "parented inside the nested template";

    // The component that comes with the template precedes the one added by the outer file, and the
    // indices below rely on this order.
    auto bones = hero.GetComponents<Bone>();
    ASSERT_EQ(bones.size(), 2u);
    Bone* bodyBone = bones[0];
    Bone* heroBone = bones[1];
    Bone* pelvisBone = pelvis->GetComponent<Bone>();
    Bone* headBone = head->GetComponent<Bone>();
    EXPECT_EQ(bodyBone->target.Get(), head) << "a reference into the nested template is remapped";
    EXPECT_EQ(heroBone->target.Get(), head) << "the outer file reaches inner ids as instance/inner";
    EXPECT_EQ(pelvisBone->target.Get(), head);
    EXPECT_EQ(pelvisBone->peer.Get(), headBone);
    EXPECT_FLOAT_EQ(pelvisBone->length, 1);
    // The humanoid itself sets this length to 3, as the untouched instance shows below; the
    // scene's override of 5 is applied on top of it.
    EXPECT_FLOAT_EQ(headBone->length, 5) << "the outermost override wins";
    EXPECT_EQ(headBone->target.Get(), &lamp) << "an override refers to the outer file's objects";

    // The untouched instance keeps the humanoid's own override and its own copies.
    SceneObject* otherHead = other.FindByPath("Pelvis/Head");
    ASSERT_NE(otherHead, nullptr);
    EXPECT_FLOAT_EQ(otherHead->GetComponent<Bone>()->length, 3);
    EXPECT_EQ(other.GetComponent<Bone>()->target.Get(), otherHead);

    // Event lists: the nested call hits this copy's pelvis, the outer one this copy's head.
    headBone->onHit.Invoke();
    EXPECT_EQ(pelvisBone->hits, 1);
    // The second instance has a pelvis of its own. A hit here would mean that the nested event
    // call was bound to the wrong copy.
    EXPECT_EQ(other.FindChild("Pelvis")->GetComponent<Bone>()->hits, 0);
    lamp.GetComponent<Bone>()->onHit.Invoke();
    EXPECT_EQ(headBone->hits, 1);

    // The template keeps its inner ids for the files that nest it.
    auto humanoid = db.LoadTemplate("templates/humanoid.template");
    // The ids belong to the loaded template, which resolves a nested path to its own object. The
    // scene's bones are different components, so changing one does not alter the template.
    ASSERT_NE(humanoid, nullptr);
    EXPECT_NE(humanoid->FindById("skeleton/headBone"), nullptr);
    EXPECT_NE(humanoid->FindById("skeleton/headBone"), headBone) << "the scene holds copies";
}

// Takes the other way to a copy: Instantiate on a loaded template instead of a scene build. The
// references run from the humanoid's root into the nested skeleton and between its bones, and must
// land in the new copy.
TEST_F(NestedTemplates, InstantiatingANestingTemplateRemapsAcrossIt) {
    auto humanoid = db.LoadTemplate("templates/humanoid.template");
    ASSERT_NE(humanoid, nullptr);
    SceneObject* copy = world.Instantiate(*humanoid);
    ASSERT_NE(copy, nullptr);
    SceneObject* head = copy->FindByPath("Pelvis/Head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(copy->GetComponent<Bone>()->target.Get(), head);
    EXPECT_EQ(copy->FindChild("Pelvis")->GetComponent<Bone>()->peer.Get(), head->GetComponent<Bone>());
}

TEST_F(NestedTemplates, BadNestingsAreLoadErrors) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The cases cover cycles and missing files, overrides with an unknown id, field or key, and
    // ids with a '/' that lead nowhere or are not permitted. The spelling lenght is deliberate: it
    // has to be an unknown field.
    const Case cases[] = {
        {"objects: [{name: X, template: templates/cycle_a.template}]",
         "cyclic reference between files: templates/cycle_a.template -> templates/cycle_b.template -> "
         "templates/cycle_a.template"},
        {"objects: [{name: X, template: templates/missing.template}]",
         "no template file 'templates/missing.template'"},
        {"objects: [{name: X, template: templates/skeleton.template, overrides: {nose: {length: 1}}}]",
         "has no object or component with the id 'nose'"},
        {"objects: [{name: X, template: templates/skeleton.template, overrides: {headBone: {lenght: 1}}}]",
         "test.scene:1: X/Head: test.nested.Bone.lenght: unknown field of test.nested.Bone"},
        {"objects: [{name: X, template: templates/skeleton.template, overrides: {head: {components: []}}}]",
         "an object override sets name, active"},
        {"objects: [{name: X, template: templates/skeleton.template, overrides: {headBone: {type: Y}}}]",
         "cannot change 'type'"},
        {"objects: [{name: X, overrides: {head: {active: false}}}]",
         "overrides belong to an object made from a"},
        {"objects: [{id: x, template: templates/skeleton.template}, {name: Y, parent: x/nose}]",
         "the template 'templates/skeleton.template' has no object with the id 'nose'"},
        {"objects: [{id: x}, {name: Y, parent: x/head}]", "'x' is not an instance of a template"},
        {"objects: [{id: a/b}]", "'/' separates the ids of a nested template"},
        {"objects: [{name: X, components: [{type: test.nested.Bone, target: {ref: x/head}}]}]",
         "no object or component has the id 'x/head'"},
    };
    for (const Case& c : cases) {
        // Without this the error of an earlier case would remain in the list and could satisfy a
        // later one.
        errors.clear();
        EXPECT_FALSE(Build(c.text)) << c.text;
        EXPECT_TRUE(HasError(c.error)) << c.text << Describe(errors);
        // A failed build hands over no roots, not even those objects of the text that were valid.
        EXPECT_TRUE(staged.roots.empty()) << c.text;
    }
}

// A fault in a nested file is reported twice: in the file that contains it, with the unknown
// field, and in the file that nests it, with the name of the template that failed.
TEST_F(NestedTemplates, TheValidatorNamesTheNestedFile) {
    std::vector<LoadError> found = db.ValidateAll();
    bool inner = false, outer = false;
    for (auto& e : found) {
        // Other fixture files are broken on purpose too, so the list can hold unrelated errors.
        // The flags gather over the whole list instead of expecting fixed positions.
        inner |= e.file == "templates/broken_bone.template" && e.message.find("lenght") != std::string::npos;
        outer |= e.file == "templates/uses_broken.template" &&
                 e.message.find("'templates/broken_bone.template' failed to load") != std::string::npos;
    }
    EXPECT_TRUE(inner) << Describe(found);
    EXPECT_TRUE(outer) << Describe(found);
}

}  // namespace
}  // namespace nested_test
