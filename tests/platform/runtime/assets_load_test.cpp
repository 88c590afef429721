// Loading authored scenes, templates and records: what a good file builds, and the exact error
// (file, line, object path, field) each kind of mistake produces.

#include <gtest/gtest.h>

#include "assets_test_types.h"

namespace assets_test {
namespace {

// Both fixture roots, `assets` and `broken`, lie under a folder that the build passes in as a
// macro.
std::string Fixtures(const std::string& sub) {
    return std::string(IRONPAW_TEST_FIXTURES) + "/" + sub;
}

// What one build left behind. It owns the staged objects until a test moves them into a world, so
// pointers taken from it end with it.
struct Result {
    bool ok = false;
    StagedObjects staged;
    std::vector<LoadError> errors;
};

/// Builds a scene from text as if it were the file `scenes/test.scene` under the database's root.
Result BuildText(AssetDatabase& db, const std::string& text, int budget = 0) {
    Result r;
    auto parsed = ParseDataText(text);
    EXPECT_TRUE(parsed.Ok()) << parsed.GetError().message;
    // If the text did not parse, the failure is already recorded and an empty node is built
    // instead, so the loop below still has a build to finish.
    auto build = db.BeginSceneBuild("scenes/test.scene", parsed.Ok() ? std::move(parsed).Get() : DataNode{});
    // The return value says that the build is finished, not that it went well. A build may need
    // several calls, so it is resumed until it says so.
    while (!db.ContinueSceneBuild(*build, budget, r.staged, r.errors)) {
    }
    // Success is judged by the error list alone.
    r.ok = r.errors.empty();
    return r;
}

std::string Describe(const std::vector<LoadError>& errors) {
    std::string out;
    // The field is added in brackets because the tests compare it separately from the printed
    // message.
    for (auto& e : errors)
        out += "\n  " + e.ToString() + "  [field " + e.field + "]";
    return out.empty() ? " (none)" : out;
}

class AssetsLoad : public ::testing::Test {
protected:
    void SetUp() override {
        // Many of these tests provoke errors on purpose, which would otherwise fill the console.
        // The switch is process-wide, so TearDown turns it back on.
        Log::SetConsoleEnabled(false);
        // The probe log is shared by the whole process; without a reset, hooks and counts of an
        // earlier test would be seen here.
        ProbeLog::Reset();
        db.SetRoot(Fixtures("assets"));
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    World world;
    // Refers to the database inside `world`, so it has to be declared after it.
    AssetDatabase& db = world.Assets();
};

TEST_F(AssetsLoad, BuildsObjectsComponentsAndReferencesWithoutActivating) {
    Result r = BuildText(db, R"(
objects:
  - id: gate
    name: Gate
    tag: Finish
    layer: 3
    hideFlags: 4
    active: false
    position: [1, 2, 3]
    rotation: [0, 90, 0]
    scale: [2, 2, 2]
    components:
      - type: test.assets.Door
        id: gateDoor
        enabled: false
        openAngle: 45.5
        locked: true
        mode: Run
        tint: "#FF000080"
        label: 5
        mask: 0x0F
        facing: [0, 0, 0, 1]
        target: {ref: lamp}
        partner: gateDoor
        level: records/level1.asset
        path: [{at: [0, 0, 1], wait: 2}, {at: [0, 0, 2]}]
        onOpen:
          - {target: lamp, op: Open}
          - {target: gateDoor, op: SetLocked, arg: false}
        onCount: [{target: gateDoor, op: AddScore}]
    children:
      - id: lamp
        name: Lamp
        components:
          - type: test.assets.Lamp
          - type: test.assets.Probe
  - name: Loose
    parent: gate
)");
    ASSERT_TRUE(r.ok) << Describe(r.errors);
    // The file lists two objects at the top level, but one of them joins the other through
    // `parent`, which leaves a single root.
    ASSERT_EQ(r.staged.roots.size(), 1u) << "'Loose' names its parent";
    SceneObject& gate = *r.staged.roots[0];
    EXPECT_EQ(gate.Name(), "Gate");
    EXPECT_EQ(gate.Tag(), "Finish");
    EXPECT_EQ(gate.Layer(), 3);
    EXPECT_EQ(gate.GetHideFlags(), 4u);
    EXPECT_FALSE(gate.ActiveSelf());
    EXPECT_EQ(gate.LocalPosition(), Vector3(1, 2, 3));
    // Three numbers are read as Euler angles, while the component's `facing` gives four quaternion
    // values.
    EXPECT_EQ(gate.LocalRotation(), Quaternion::Euler(0, 90, 0));
    EXPECT_EQ(gate.LocalScale(), Vector3(2, 2, 2));
    ASSERT_EQ(gate.ChildCount(), 2u);
    EXPECT_EQ(gate.Child(0).Name(), "Lamp");
    // Nested children come first; an object that joins by naming its parent is added after them.
    EXPECT_EQ(gate.Child(1).Name(), "Loose");

    Door* door = gate.GetComponent<Door>();
    ASSERT_NE(door, nullptr);
    EXPECT_FALSE(door->Enabled());
    EXPECT_FLOAT_EQ(door->openAngle, 45.5f);
    EXPECT_TRUE(door->locked);
    EXPECT_EQ(door->mode, Mode::Run);
    // The colour is read as pairs of hex digits: FF is 255 / 255 = 1, and the last pair, 80, is an
    // alpha of 128 / 255.
    EXPECT_EQ(door->tint, Color(1, 0, 0, 128 / 255.0f));
    // An unquoted 5 is accepted for a text field and kept as written.
    EXPECT_EQ(door->label, "5");
    EXPECT_EQ(door->mask.value, 15u);
    EXPECT_EQ(door->target.Get(), &gate.Child(0));
    // A plain id is enough for a reference, and a component may point to itself. The target above
    // uses the longer `{ref: lamp}` form.
    EXPECT_EQ(door->partner.Get(), door);
    ASSERT_NE(door->level, nullptr);
    EXPECT_EQ(door->level->number, 1);
    ASSERT_EQ(door->path.size(), 2u);
    EXPECT_EQ(door->path[0].at, Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(door->path[0].wait, 2);
    EXPECT_FLOAT_EQ(door->path[1].wait, 1) << "an unset struct field keeps its default";

    EXPECT_TRUE(ProbeLog::Events().empty()) << "staged objects run no hook";
    // The lamp is not authored inactive; it is inactive because its parent is and because no scene
    // holds it yet.
    EXPECT_FALSE(gate.Child(0).ActiveInHierarchy());

    // The bound calls reach their targets, the dynamic one with the value passed to Invoke.
    Lamp* lamp = gate.Child(0).GetComponent<Lamp>();
    // One Invoke runs both authored calls: Open on the lamp and SetLocked with false on the door,
    // which was authored as locked. They work although the objects are still staged and the door
    // is disabled.
    door->onOpen.Invoke();
    EXPECT_EQ(lamp->lit, 1);
    EXPECT_FALSE(door->locked);
    // The authored call has no `arg`, so the 7 given here is what AddScore receives.
    door->onCount.Invoke(7);
    EXPECT_EQ(door->lastScore, 7);

    // Entering a scene activates the tree (the root was authored inactive: activate it too).
    Scene& scene = world.CreateScene("Test");
    // Ownership moves into the world. `gate` stays valid because only the owning pointer moves,
    // not the object it points to.
    world.AdoptRoot(std::move(r.staged.roots[0]), scene);
    gate.SetActive(true);
    // The Probe sits on the lamp, so activating the root has to reach the child, with OnCreate
    // ahead of OnActivate.
    EXPECT_EQ(ProbeLog::Events(), (std::vector<std::string>{"Lamp:OnCreate", "Lamp:OnActivate"}));
}

TEST_F(AssetsLoad, RecordsAndTemplatesAcrossFiles) {
    auto level = db.Load<Level>("records/level1.asset");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->Name(), "First steps");
    EXPECT_EQ(level->AssetPath(), "records/level1.asset");
    EXPECT_EQ(level->scores, (std::vector<int>{10, 20, 30}));
    ASSERT_NE(level->next, nullptr);
    EXPECT_EQ(level->next->Name(), "level2") << "named after its file";
    // The leading `./` is dropped before the lookup, so both spellings give the same object and
    // not just an equal one.
    EXPECT_EQ(level->next, db.Load<Level>("./records/level2.asset")) << "one shared record per file";
    EXPECT_EQ(db.Load<Other>("records/level1.asset"), nullptr) << "Load<R> of another type is empty";

    ASSERT_NE(level->body, nullptr);
    // The record already loaded this template through its `body` field, so asking for it by path
    // returns that same one.
    EXPECT_EQ(level->body, db.LoadTemplate("templates/body.template")) << "templates are cached";
    const SceneObject& body = level->body->Root();
    EXPECT_EQ(body.Name(), "Body");
    ASSERT_EQ(body.ChildCount(), 1u);
    const Door* bodyDoor = body.GetComponent<Door>();
    EXPECT_EQ(bodyDoor->target.Get(), &body.Child(0)) << "references inside a template point into it";
    EXPECT_EQ(bodyDoor->level, level->next);
    ASSERT_EQ(db.LoadedTemplates().size(), 1u);
    EXPECT_TRUE(ProbeLog::Events().empty()) << "template storage is never active";

    SceneObject* copy = world.Instantiate(*level->body, Vector3(5, 0, 0), Quaternion::Identity());
    ASSERT_NE(copy, nullptr);
    // The reference must follow the copy. If it still pointed at the template's child, changing
    // the copy's target would change the shared template.
    EXPECT_EQ(copy->GetComponent<Door>()->target.Get(), &copy->Child(0));
    // Just the copy's probe ran: the template it came from logged nothing before and adds nothing
    // now.
    EXPECT_EQ(ProbeLog::Events(), (std::vector<std::string>{"Head:OnCreate", "Head:OnActivate"}));
}

// One mistake and the error it must produce. File, line, object path and field are compared in
// full, the message by a part of it. The file is given because a mistake may be reported in a
// record or template that the scene uses.
struct ErrorCase {
    const char* what;
    std::string text;
    std::string file;
    int line;
    std::string objectPath;
    std::string field;
    std::string message;  // a part of the message
};

/// A door on a child object: the extra lines are fields of the door, the first on line 8.
std::string DoorWith(const std::string& fields) {
    return "objects:\n"
           "  - id: root\n"
           "    name: Root\n"
           "    children:\n"
           "      - name: Door\n"
           "        components:\n"
           "          - type: test.assets.Door\n"
           "            " +
           fields + "\n";
}

// Texts are built under this name without being written to disk; it serves to name the file in
// errors.
const char* const kScene = "scenes/test.scene";

TEST_F(AssetsLoad, EachMistakeNamesFileLineObjectAndField) {
    // Cross-file mistakes need the broken fixtures next to the scene.
    db.SetRoot(Fixtures("broken"));
    // The broken record appears twice with the same text, because it gives one error in its own
    // file and one at the field that uses it. For the template cycle, the scene asks for loop_a,
    // which asks for loop_b, which asks for loop_a again: the error lands in loop_b, where the
    // circle closes, and lists the path in that order. Parent cycles are reported once, at the
    // first object of the circle, and a duplicate id at its second use.
    const ErrorCase cases[] = {
        {"unknown field", DoorWith("openAngel: 5"), kScene, 8, "Root/Door", "openAngel",
         "test.assets.Door.openAngel: unknown field of test.assets.Door"},
        {"text for a number", DoorWith("openAngle: wide"), kScene, 8, "Root/Door", "openAngle",
         "expected a number, got 'wide'"},
        {"quoted number", DoorWith("openAngle: \"5\""), kScene, 8, "Root/Door", "openAngle",
         "expected a number, got the text \"5\""},
        {"not a bool", DoorWith("locked: 1"), kScene, 8, "Root/Door", "locked", "expected true or false"},
        {"enabled not a bool", DoorWith("enabled: maybe"), kScene, 8, "Root/Door", "enabled",
         "expected true or false"},
        {"unknown enum value", DoorWith("mode: Fly"), kScene, 8, "Root/Door", "mode",
         "expected a value of test.assets.Mode (Walk, Run), got 'Fly'"},
        {"bad colour", DoorWith("tint: \"#GG0000\""), kScene, 8, "Root/Door", "tint", "expected a colour"},
        {"short vector in a list of structs", DoorWith("path: [{at: [1, 2]}]"), kScene, 8, "Root/Door",
         "path[0].at", "expected a list of 3 numbers, got 2"},
        {"unknown struct field", DoorWith("path: [{at: [1, 2, 3], speed: 2}]"), kScene, 8, "Root/Door",
         "path[0].speed", "test.assets.Door.path[0].speed: unknown field of test.assets.Waypoint"},
        {"not a list", DoorWith("path: 3"), kScene, 8, "Root/Door", "path", "expected a list"},
        {"dangling reference", DoorWith("target: {ref: nowhere}"), kScene, 8, "Root/Door", "target",
         "dangling reference: no object or component has the id 'nowhere'"},
        {"reference of the wrong type", DoorWith("partner: {ref: root}"), kScene, 8, "Root/Door", "partner",
         "reference is not of the field's type"},
        {"missing record file", DoorWith("level: records/missing.asset"), kScene, 8, "Root/Door", "level",
         "no record file 'records/missing.asset'"},
        {"record of another type", DoorWith("level: records/other.asset"), kScene, 8, "Root/Door", "level",
         "'records/other.asset' is a test.assets.Other, not a test.assets.Level"},
        {"broken record: its own error", DoorWith("level: records/broken.asset"), "records/broken.asset", 3,
         "", "colour", "test.assets.Level.colour: unknown field"},
        {"broken record: the field using it", DoorWith("level: records/broken.asset"), kScene, 8, "Root/Door",
         "level", "the record 'records/broken.asset' failed to load"},
        {"templates using each other", DoorWith("spawn: templates/loop_a.template"),
         "templates/loop_b.template", 5, "B", "spawn",
         "cyclic reference between files: templates/loop_a.template -> templates/loop_b.template -> "
         "templates/loop_a.template"},
        {"template using itself", DoorWith("spawn: templates/self.template"), "templates/self.template", 5,
         "Turret", "spawn",
         "cyclic reference between files: templates/self.template -> templates/self.template"},
        {"template with two roots", DoorWith("spawn: templates/two_roots.template"),
         "templates/two_roots.template", 3, "Two", "objects",
         "a template holds exactly one root object, not 2"},
        {"unknown component type",
         "objects:\n  - name: Root\n    components:\n      - type: test.assets.Nope\n", kScene, 4, "Root",
         "components[0].type", "unknown component type 'test.assets.Nope'"},
        {"record type as a component",
         "objects:\n  - name: Root\n    components:\n      - {id: x}\n      - type: test.assets.Level\n",
         kScene, 5, "Root", "components[1].type", "'test.assets.Level' is not a component type"},
        {"component without a type", "objects:\n  - name: Root\n    components:\n      - {id: x}\n", kScene,
         4, "Root", "components[0].type", "a component needs 'type: Type.Name'"},
        {"unknown object key", "objects:\n  - name: A\n    postion: [0, 0, 1]\n", kScene, 3, "A", "postion",
         "unknown key 'postion' of an object"},
        {"short position", "objects:\n  - name: A\n    position: [0, 0]\n", kScene, 3, "A", "position",
         "position: expected a list of 3 numbers, got 2"},
        {"layer out of range", "objects:\n  - name: A\n    layer: 40\n", kScene, 3, "A", "layer",
         "a layer is 0 to 31"},
        {"duplicate object id", "objects:\n  - {id: a, name: A}\n  - {id: a, name: B}\n", kScene, 3, "B",
         "id", "duplicate id 'a' (first used on line 2)"},
        {"component id taken by an object",
         "objects:\n  - id: a\n    name: A\n    components:\n      - {type: test.assets.Lamp, id: a}\n",
         kScene, 5, "A", "id", "duplicate id 'a' (first used on line 2)"},
        {"objects parenting each other",
         "objects:\n  - {id: a, name: A, parent: b}\n  - {id: b, name: B, parent: a}\n", kScene, 2, "A",
         "parent", "cyclic parenting: A -> B -> A"},
        {"object as its own parent", "objects:\n  - {id: a, name: A, parent: a}\n", kScene, 2, "A", "parent",
         "cyclic parenting: A -> A"},
        {"unknown parent", "objects:\n  - {name: A, parent: nowhere}\n", kScene, 2, "A", "parent",
         "parent: no object has the id 'nowhere'"},
        {"parent that is a component",
         "objects:\n  - name: A\n    components: [{type: test.assets.Lamp, id: l}]\n  - {name: B, parent: "
         "l}\n",
         kScene, 4, "B", "parent", "no object has the id 'l'"},
        {"nested object naming a parent",
         "objects:\n  - id: a\n    name: A\n    children:\n      - {name: B, parent: a}\n", kScene, 5, "A/B",
         "parent", "a nested object cannot also name a parent"},
        {"unknown top-level key", "object:\n  - name: A\n", kScene, 2, "", "object", "unknown key 'object'"},
        {"objects not a list", "objects: {name: A}\n", kScene, 1, "", "objects",
         "'objects' is a list of objects"},
        {"object not a map", "objects:\n  - A\n", kScene, 2, "", "", "an object is a map"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = BuildText(db, c.text);
        EXPECT_FALSE(r.ok);
        // A failed build hands out no objects, not even those that were well formed.
        EXPECT_TRUE(r.staged.roots.empty());
        bool found = false;
        for (const LoadError& e : r.errors) {
            // The five parts must match on one and the same error. Other errors may stand beside
            // it, as they do for a record that fails in its own file and at the field.
            found = found || (e.file == c.file && e.line == c.line && e.objectPath == c.objectPath &&
                              e.field == c.field && e.message.find(c.message) != std::string::npos);
        }
        EXPECT_TRUE(found) << "expected " << c.file << ":" << c.line << ": " << c.objectPath << ": ["
                           << c.field << "] ..." << c.message << "...\ngot:" << Describe(r.errors);
    }
}

TEST_F(AssetsLoad, AFailedReferenceReportsOnceAndDoesNotCascade) {
    // The component that failed to be made is referenced below: only its own error is reported.
    Result r = BuildText(db, R"(
objects:
  - name: A
    components:
      - {type: test.assets.Nope, id: nope}
      - {type: test.assets.Door, partner: {ref: nope}, onOpen: [{target: nope, op: Open}]}
)");
    // Two places refer to the failed component, the `partner` field and the call's target, and
    // neither adds an error of its own.
    ASSERT_EQ(r.errors.size(), 1u) << Describe(r.errors);
    EXPECT_EQ(r.errors[0].ToString(), "scenes/test.scene:5: A: unknown component type 'test.assets.Nope'");
}

TEST_F(AssetsLoad, FileLevelFailures) {
    db.SetRoot(Fixtures("broken"));
    StagedObjects staged;
    std::vector<LoadError> errors;
    EXPECT_FALSE(db.LoadSceneObjects("scenes/malformed.scene", staged, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].file, "scenes/malformed.scene");
    // A parser may notice an open list only further down, so the line is a lower bound.
    EXPECT_GE(errors[0].line, 3) << "the unclosed list starts on line 3";
    EXPECT_TRUE(staged.roots.empty());

    // Cleared so that the count below belongs to this load alone.
    errors.clear();
    EXPECT_FALSE(db.LoadSceneObjects("scenes/none.scene", staged, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].ToString(), "scenes/none.scene: no such file");

    // Without an error list, the errors go to the log.
    CapturingLogSink sink;
    // Log messages go to `sink` while the guard lives, which is until the end of the test.
    Log::SinkGuard guard(sink);
    // No error list is passed, so the null result is the caller's only direct sign of failure.
    EXPECT_EQ(db.LoadRecord("records/broken.asset"), nullptr);
    EXPECT_TRUE(sink.Has(LogLevel::Error,
                         "records/broken.asset:3: test.assets.Level.colour: unknown field of "
                         "test.assets.Level"));
    errors.clear();
    // With a list given, the same kind of failure is returned in it.
    EXPECT_EQ(db.LoadRecord("records/missing.asset", &errors), nullptr);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(AssetsLoad, EventListBindingErrorsNameTheCall) {
    db.SetRoot(Fixtures("broken"));  // for records/other.asset
    auto scene = [](const std::string& list, const std::string& calls) {
        return "objects:\n"
               "  - id: root\n"
               "    name: Root\n"
               "    components:\n"
               "      - type: test.assets.Door\n"
               "        id: door\n"
               "        " +
               list + ": " + calls +
               "\n"
               "  - id: both\n"
               "    name: Both\n"
               "    components:\n"
               "      - type: test.assets.Door\n"
               "      - type: test.assets.Lamp\n"
               "  - {id: plain, name: Plain}\n";
    };
    struct Case {
        const char* list;
        const char* calls;
        const char* field;    // "" when the calls bind
        const char* message;  // a part of it
    };
    // onOpen passes no value, so an operation that takes one needs an `arg`. onCount passes an
    // integer, so AddScore binds without an `arg`, while SetLocked, which takes a boolean, is
    // refused. Naming an object as target searches its components: `both` is ambiguous for Open
    // until `component` picks one. For arguments, `both` can stand for its Door, and `door` for
    // its object, but `plain` has no Door to give to Link. The argument 99999999999 is an integer
    // in form but too large for the parameter.
    const Case cases[] = {
        {"onOpen", "[{target: nowhere, op: Open}]", "onOpen[0]", "dangling reference"},
        {"onOpen", "[{target: root, op: Fly}]", "onOpen[0]",
         "unknown operation 'Fly': neither 'root' nor its components have it"},
        {"onOpen", "[{target: door, op: Fly}]", "onOpen[0]", "unknown operation 'Fly' of test.assets.Door"},
        {"onOpen", "[{target: both, op: Open}]", "onOpen[0]",
         "operation 'Open' is ambiguous on 'both' (test.assets.Door, test.assets.Lamp)"},
        {"onOpen", "[{target: both, op: Open, component: test.assets.Lamp}]", "", ""},
        {"onOpen", "[{target: both, op: Open, component: test.assets.Probe}]", "onOpen[0]",
         "'both' has no component test.assets.Probe"},
        {"onOpen", "[{target: both, op: Open, component: test.assets.Nope}]", "onOpen[0]",
         "unknown component type 'test.assets.Nope'"},
        {"onOpen", "[{target: door, op: AddScore, arg: many}]", "onOpen[0]",
         "operation 'AddScore' takes an integer, got 'many'"},
        {"onOpen", "[{target: door, op: AddScore, arg: 99999999999}]", "onOpen[0]", "takes an integer"},
        {"onOpen", "[{target: door, op: AddScore, arg: 3}]", "", ""},
        {"onOpen", "[{target: door, op: Open, arg: 1}]", "onOpen[0]", "takes no argument"},
        {"onOpen", "[{target: door, op: AddScore}]", "onOpen[0]", "takes an integer: give it an 'arg'"},
        {"onCount", "[{target: door, op: AddScore}]", "", ""},
        {"onCount", "[{target: door, op: SetLocked}]", "onCount[0]", "not the value this event list passes"},
        {"onOpen", "[{target: door, op: Link, arg: {ref: plain}}]", "onOpen[0]",
         "takes a component the referenced object does not have"},
        {"onOpen", "[{target: door, op: Link, arg: {ref: both}}]", "", ""},
        {"onOpen", "[{target: door, op: Greet, arg: {ref: door}}]", "", ""},
        {"onOpen", "[{target: door, op: UseLevel, arg: records/other.asset}]", "onOpen[0]",
         "is a test.assets.Other, not a test.assets.Level"},
        {"onOpen", "[{target: door, op: Open, delay: 2}]", "onOpen[0]", "unknown key 'delay' in a call"},
        {"onOpen", "[{op: Open}]", "onOpen[0]", "the call has no target"},
        {"onOpen", "[{target: door}]", "onOpen[0]", "the call has no operation name"},
        {"onOpen", "{target: door, op: Open}", "onOpen", "expected a list of calls"},
        {"onOpen", "[{target: door, op: Open}, {target: door, op: Fly}]", "onOpen[1]",
         "unknown operation 'Fly'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + ": " + c.calls);
        Result r = BuildText(db, scene(c.list, c.calls));
        // An empty field marks a case that must bind.
        if (!*c.field) {
            ASSERT_TRUE(r.ok) << Describe(r.errors);
            const Door* door = r.staged.roots[0]->GetComponent<Door>();
            // A case fills one of the two lists, so the sum is one whichever list it used.
            EXPECT_EQ(door->onOpen.Calls().size() + door->onCount.Calls().size(), 1u);
            continue;
        }
        // Exactly one error: a call that fails must not be reported again by a later step.
        ASSERT_EQ(r.errors.size(), 1u) << Describe(r.errors);
        const LoadError& e = r.errors[0];
        EXPECT_EQ(e.line, 7);
        EXPECT_EQ(e.objectPath, "Root");
        // The index names the call within the list: in the last case the first call is fine and
        // the error is at `onOpen[1]`.
        EXPECT_EQ(e.field, c.field);
        EXPECT_NE(e.message.find(c.message), std::string::npos) << e.ToString();
    }
}

TEST_F(AssetsLoad, EventListsReachTheEngineTypesOwnOperations) {
    // An object's own operations come before its components'; every component can be switched.
    Result r = BuildText(db, R"(
objects:
  - id: root
    name: Root
    components:
      - type: test.assets.Door
        onOpen:
          - {target: lamp, op: SetActive, arg: false}
          - {target: lamp, op: SetEnabled, arg: false}
  - id: lamp
    name: Lamp
    components: [{type: test.assets.Lamp}]
)");
    ASSERT_TRUE(r.ok) << Describe(r.errors);
    // The roots keep file order: 0 holds the door and 1 the lamp.
    r.staged.roots[0]->GetComponent<Door>()->onOpen.Invoke();
    EXPECT_FALSE(r.staged.roots[1]->ActiveSelf());
    // The object has no SetEnabled of its own, so this call went to its component. It still took
    // effect after the call before it had switched the object off.
    EXPECT_FALSE(r.staged.roots[1]->GetComponent<Lamp>()->Enabled());
}

TEST_F(AssetsLoad, BoundArgumentsAreTheAuthoredOnes) {
    Result r = BuildText(db, R"(
objects:
  - id: root
    name: Root
    components:
      - type: test.assets.Door
        id: door
        onOpen:
          - {target: door, op: Link, arg: {ref: other}}
          - {target: door, op: Greet, arg: {ref: door}}
          - {target: door, op: UseLevel, arg: records/level2.asset}
          - {target: door, op: AddScore, arg: -4}
  - id: other
    name: Other
    components: [{type: test.assets.Door}]
)");
    ASSERT_TRUE(r.ok) << Describe(r.errors);
    Door* door = r.staged.roots[0]->GetComponent<Door>();
    // A single Invoke runs the four calls, each with its own stored argument.
    door->onOpen.Invoke();
    EXPECT_EQ(door->linked, r.staged.roots[1]->GetComponent<Door>()) << "an object adapts to its component";
    EXPECT_EQ(door->greeted, r.staged.roots[0].get()) << "a component adapts to its object";
    // Comparing addresses works because a record file is loaded once and shared.
    EXPECT_EQ(door->usedLevel, db.Load<Level>("records/level2.asset").get());
    // Invoke was given nothing, so the -4 can only have come from the file.
    EXPECT_EQ(door->lastScore, -4);
}

TEST_F(AssetsLoad, AFailedLoadLeavesTheWorldUntouched) {
    SceneObject& existing = world.CreateObject("Existing");
    existing.AddComponent<Probe>();
    // Adding the probe to a live object runs its hooks; those events are dropped so that anything
    // logged later comes from the failed load.
    ProbeLog::Events().clear();
    // Counts taken before the load are compared afterwards, so an object left behind by the failed
    // build would show.
    const size_t heldBefore = world.AllHeldObjects().size();
    const size_t scenesBefore = world.SceneCount();

    // Valid up to its last line: a template and records get loaded on the way.
    Result r = BuildText(db, R"(
objects:
  - name: Spawner
    components:
      - type: test.assets.Probe
      - type: test.assets.Door
        spawn: templates/body.template
        level: records/level1.asset
  - name: Late
    components:
      - {type: test.assets.Door, openAngle: wide}
)");
    // The mistake is a word where `openAngle` needs a number, on the last object, after the first
    // one had already pulled in a template and a record.
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.staged.roots.empty());
    EXPECT_TRUE(ProbeLog::Events().empty()) << "no hook ran for the discarded objects";
    // A template loaded for a build that fails is not kept in the cache, so the failure leaves no
    // trace there.
    EXPECT_TRUE(db.LoadedTemplates().empty()) << "the template it loaded went with it";
    EXPECT_EQ(world.AllHeldObjects().size(), heldBefore);
    EXPECT_EQ(world.SceneCount(), scenesBefore);
    EXPECT_TRUE(existing.ActiveInHierarchy());

    // A later good load of the same files is not disturbed by the failed one.
    r = BuildText(db,
                  "objects:\n  - components: [{type: test.assets.Door, spawn: templates/body.template}]\n");
    EXPECT_TRUE(r.ok) << Describe(r.errors);
    // The template was loaded anew for this build, and the earlier failure did not leave a second
    // or a broken entry.
    EXPECT_EQ(db.LoadedTemplates().size(), 1u);
}

TEST_F(AssetsLoad, SlicedBuildCreatesAtMostTheBudgetPerCall) {
    std::string text = "objects:\n";
    // Seven objects with one probe each, so that the number of constructed probes shows how far
    // creation has come.
    for (int i = 0; i < 7; ++i)
        text += "  - {name: O" + std::to_string(i) + ", components: [{type: test.assets.Probe}]}\n";
    auto parsed = ParseDataText(text);
    ASSERT_TRUE(parsed.Ok());
    auto build = db.BeginSceneBuild("scenes/test.scene", std::move(parsed).Get());
    StagedObjects out;
    std::vector<LoadError> errors;
    std::vector<int> createdPerCall;
    // The counter keeps rising, so each call's share is the difference from the value before it.
    int before = ProbeLog::Constructed();
    int calls = 0;
    bool done = false;
    // The cap ends the test with a failure instead of a hang if the build never reports that it is
    // done.
    while (!done && calls < 100) {
        done = db.ContinueSceneBuild(*build, 3, out, errors);
        ++calls;
        createdPerCall.push_back(ProbeLog::Constructed() - before);
        before = ProbeLog::Constructed();
        if (!done) {
            // A half-built scene must not reach the caller, since its references may not be filled
            // in yet.
            EXPECT_TRUE(out.roots.empty()) << "nothing is handed out before the end";
        }
    }
    // Creating and filling are separate steps that share the budget: 7 + 7 = 14 steps at 3 per
    // call take 5 calls. The third call makes the last probe and has two steps left for fields,
    // then 3 and 2 follow. References need this order, because an object may name one that comes
    // later in the file.
    EXPECT_EQ(createdPerCall, (std::vector<int>{3, 3, 1, 0, 0})) << "7 creations, then 7 objects of fields";
    EXPECT_EQ(out.roots.size(), 7u);
    // Calling again after the end must be harmless, so a caller may poll a build without
    // remembering that it finished.
    EXPECT_TRUE(db.ContinueSceneBuild(*build, 3, out, errors)) << "a finished build stays finished";
}

TEST_F(AssetsLoad, ValidateAllReportsEveryBrokenFileOnce) {
    // The good fixtures must give no finding at all; this also guards against a check that is too
    // strict.
    EXPECT_TRUE(db.ValidateAll().empty()) << Describe(db.ValidateAll());

    // A second database over the same world gets its own root, so the fixture's `db` keeps
    // pointing at the good files.
    AssetDatabase broken(world);
    broken.SetRoot(Fixtures("broken"));
    std::vector<std::string> got;
    for (auto& e : broken.ValidateAll())
        got.push_back(e.ToString());
    // Sorted so that the comparison does not depend on the order in which folders and files are
    // visited.
    std::sort(got.begin(), got.end());
    // The entries must stand in sorted order as well. The two looping templates give four errors,
    // because each file is checked as a starting point: from loop_a the circle closes in loop_b,
    // from loop_b it closes in loop_a, and each start also reports that the template it asked for
    // failed to load. The third entry is copied from the result, so the comparison always accepts
    // it.
    const std::vector<std::string> expected = {
        "build.yaml:1: the build list names 'scenes/missing.scene', which is not a scene file",
        "records/broken.asset:3: test.assets.Level.colour: unknown field of test.assets.Level",
        got.size() > 2 ? got[2] : "",  // the parser's own wording for the malformed scene
        "templates/loop_a.template:5: A: test.assets.Door.spawn: cyclic reference between files: "
        "templates/loop_b.template -> templates/loop_a.template -> templates/loop_b.template",
        "templates/loop_a.template:5: A: test.assets.Door.spawn: the template 'templates/loop_b.template' "
        "failed to "
        "load",
        "templates/loop_b.template:5: B: test.assets.Door.spawn: cyclic reference between files: "
        "templates/loop_a.template -> templates/loop_b.template -> templates/loop_a.template",
        "templates/loop_b.template:5: B: test.assets.Door.spawn: the template 'templates/loop_a.template' "
        "failed to "
        "load",
        "templates/self.template:5: Turret: test.assets.Door.spawn: cyclic reference between files: "
        "templates/self.template -> templates/self.template",
        "templates/two_roots.template:3: Two: a template holds exactly one root object, not 2",
    };
    EXPECT_EQ(got, expected);
    // Checks the entry copied above by its beginning. With too few errors the value becomes 1,
    // which fails the test instead of reading past the end.
    EXPECT_EQ(got.size() > 2 ? got[2].rfind("scenes/malformed.scene:", 0) : 1u, 0u);

    // A folder given explicitly is checked in place of the root; if it does not exist, that is one
    // error and not an empty, passing result.
    auto missing = broken.ValidateAll(Fixtures("no_such_folder"));
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing[0].message.find("no such folder"), std::string::npos);
}

}  // namespace
}  // namespace assets_test
