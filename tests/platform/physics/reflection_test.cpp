// Authored physics components: registered names and fields, and the constraints' authored forms.

#include "physics_fixture.h"

namespace physics_test {
namespace {

using Authoring = PhysicsTest;

// Looks the components up by the names that scene files use. Renaming a type or field in the
// registry breaks authored scenes, and this test shows it first.
TEST_F(Authoring, ComponentsAreRegisteredWithTheirFields) {
    struct Case {
        const char* type;
        std::vector<const char*> fields;
    };
    for (const Case& c :
         {Case{"ironpaw.Rigidbody",
               {"mass", "drag", "angularDrag", "useGravity", "isKinematic", "constraints"}},
          Case{"ironpaw.BoxCollider", {"isTrigger", "center", "size"}},
          Case{"ironpaw.SphereCollider", {"isTrigger", "center", "radius"}},
          Case{"ironpaw.CapsuleCollider", {"isTrigger", "center", "radius", "height", "direction"}},
          Case{"ironpaw.MeshCollider", {"isTrigger", "vertices", "indices"}}}) {
        const TypeInfo* t = TypeRegistry::Instance().Find(c.type);
        // Stops here on a missing type, because the checks that follow read through the pointer.
        ASSERT_NE(t, nullptr) << c.type;
        EXPECT_TRUE(t->createComponent) << c.type;
        for (const char* f : c.fields)
            EXPECT_NE(t->FindField(f), nullptr) << c.type << "." << f;
    }
}

// The outcome of one scene build. The two component pointers refer to objects held in the staged
// set beside them, and stay null when the load failed or the component is absent.
struct Loaded {
    bool ok;
    std::string errors;
    Rigidbody* rb = nullptr;
    CapsuleCollider* capsule = nullptr;
    StagedObjects staged;
};

// Wraps component text in a scene with one object and builds it to the end. The text is pasted
// below the components key, so its list items must be indented by six spaces to nest correctly.
Loaded Load(World& world, const std::string& components) {
    Loaded out;
    auto parsed = ParseDataText("objects:\n  - name: Body\n    components:\n" + components);
    // A function that returns a value cannot use ASSERT, so a parse failure is recorded and an
    // empty node is built in place of the missing result.
    EXPECT_TRUE(parsed.Ok()) << parsed.GetError().message;
    auto build = world.Assets().BeginSceneBuild("scenes/test.scene",
                                                parsed.Ok() ? std::move(parsed).Get() : DataNode{});
    std::vector<LoadError> errors;
    // The build works in slices and returns true once finished; the loop calls it until then,
    // gathering objects and errors across calls.
    while (!world.Assets().ContinueSceneBuild(*build, 0, out.staged, errors)) {
    }
    out.ok = errors.empty();
    for (auto& e : errors)
        out.errors += e.ToString() + "\n";
    // Components are looked up only after an error-free build that produced a root, so callers
    // must check for null.
    if (out.ok && !out.staged.roots.empty()) {
        out.rb = out.staged.roots[0]->GetComponent<Rigidbody>();
        out.capsule = out.staged.roots[0]->GetComponent<CapsuleCollider>();
    }
    return out;
}

TEST_F(Authoring, ScenesSetFieldsAndConstraintsByNameListOrMask) {
    Loaded a = Load(world, R"(      - type: ironpaw.CapsuleCollider
        isTrigger: true
        center: [0, 0.9, 0]
        height: 1.8
        radius: 0.3
      - type: ironpaw.Rigidbody
        mass: 70
        isKinematic: true
        constraints: [FreezeRotation, FreezePositionY]
)");
    ASSERT_TRUE(a.ok) << a.errors;
    ASSERT_NE(a.rb, nullptr);
    EXPECT_FLOAT_EQ(a.rb->mass, 70);
    EXPECT_TRUE(a.rb->isKinematic);
    // A list of names is combined into one mask, as if the flags were joined with the or operator.
    EXPECT_EQ(a.rb->constraints,
              RigidbodyConstraints::FreezeRotation | RigidbodyConstraints::FreezePositionY);
    ASSERT_NE(a.capsule, nullptr);
    EXPECT_TRUE(a.capsule->isTrigger);
    EXPECT_EQ(a.capsule->center, Vector3(0, 0.9f, 0));

    struct Case {
        const char* value;
        bool ok;
        RigidbodyConstraints expected;
    };
    // The same field accepts a name or a number. 112 is 64 + 32 + 16, the three rotation bits
    // together. The number 1 is refused although it is a number, as are an unknown name and a map.
    for (const Case& c : {Case{"FreezeAll", true, RigidbodyConstraints::FreezeAll},
                          Case{"112", true, RigidbodyConstraints::FreezeRotation},
                          Case{"None", true, RigidbodyConstraints::None}, Case{"FreezeEverything", false, {}},
                          Case{"1", false, {}}, Case{"{a: 1}", false, {}}}) {
        Loaded l = Load(
            world, std::string("      - type: ironpaw.Rigidbody\n        constraints: ") + c.value + "\n");
        EXPECT_EQ(l.ok, c.ok) << c.value << "\n" << l.errors;
        // The pointer is null if a load failed unexpectedly; the check above has then reported it,
        // and this test avoids reading through it.
        if (c.ok && l.rb) {
            EXPECT_EQ(l.rb->constraints, c.expected) << c.value;
        }
        if (!c.ok) {
            // A refusal must also say which field it is about, not merely fail.
            EXPECT_NE(l.errors.find("constraint"), std::string::npos) << l.errors;
        }
    }
}

// Puts one fault in each of five colliders and steps the world. Four are left out of the
// simulation, while the flat capsule draws a warning yet still takes part.
TEST_F(Authoring, DegenerateShapesAreReportedOnceAndLeftOut) {
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    SceneObject& o = world.CreateObject("Odd");
    auto& sphere = o.AddComponent<SphereCollider>();
    sphere.radius = 0;
    auto& box = o.AddComponent<BoxCollider>();
    box.size = {1, -1, 1};
    auto& capsule = o.AddComponent<CapsuleCollider>();
    capsule.radius = 0.5f;
    capsule.height = 0;
    auto& mesh = o.AddComponent<MeshCollider>();
    // Three vertices allow indices 0 to 2, so 7 is out of range.
    mesh.SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 7});
    SceneObject& flat = world.CreateObject("Flat");
    flat.AddComponent<SphereCollider>();
    flat.SetLocalScale({0, 0, 0});
    // Three steps, so a warning repeated at each step would make the count 15 instead of 5.
    Step(3);
    EXPECT_TRUE(
        sink.Has(LogLevel::Warning,
                 "ironpaw.SphereCollider on 'Odd': radius must be greater than zero; it takes no part in the "
                 "simulation"));
    EXPECT_TRUE(
        sink.HasContaining(LogLevel::Warning, "ironpaw.BoxCollider on 'Odd': size must not be negative"));
    EXPECT_TRUE(
        sink.HasContaining(LogLevel::Warning, "ironpaw.MeshCollider on 'Odd': index 7 is out of range"));
    EXPECT_TRUE(
        sink.HasContaining(LogLevel::Warning, "ironpaw.SphereCollider on 'Flat': its world scale is zero"));
    EXPECT_TRUE(sink.HasContaining(LogLevel::Warning,
                                   "ironpaw.CapsuleCollider on 'Odd': height must be greater than zero"));
    EXPECT_EQ(sink.Count(LogLevel::Warning), 5) << "each problem once, not every step";
    EXPECT_FALSE(sphere.IsSimulated());
    EXPECT_FALSE(box.IsSimulated());
    EXPECT_FALSE(mesh.IsSimulated());
    EXPECT_TRUE(capsule.IsSimulated()) << "a capsule without height is a sphere";
    RaycastHit hit;
    // The sphere, box and mesh share the capsule's object at the origin, so the hit also shows
    // that they are absent. The capsule acts as a sphere of radius 0.5, hence 5 - 0.5 = 4.5.
    ASSERT_TRUE(physics.Raycast({0, 5, 0}, Vector3::Down(), hit));
    EXPECT_EQ(hit.collider.Get(), &capsule);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);

    sphere.radius = 0.25f;  // fixed: it joins at the next step
    // The radius was written straight to the field with no other call, so the step itself has to
    // notice that the shape has become valid.
    Step();
    EXPECT_TRUE(sphere.IsSimulated());
}

}  // namespace
}  // namespace physics_test
