// The render components in a world: what the render system submits each frame as objects come
// and go, how authored files set the components up, and the overlays the UI draws through.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "render/components.h"
#include "runtime/runtime.h"

namespace ironpaw {
namespace {

// Fixture with a live world, one scene and a fixed camera. Tests change components, call Frame()
// and read the counts the render system gathered, so they check what is submitted and batched
// rather than pixels.
class RenderWorld : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        world.CreateScene("test");
        const Vector3 eye{0, 30, -60};
        // The camera looks at the origin: the direction from eye to target is 0 - eye, hence -eye.
        // Objects placed around the origin are therefore in view.
        system.SetCamera(Matrix4x4::View(eye, Quaternion::LookRotation(-eye)),
                         Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.1f, 500));
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    // The returned reference points at a component owned by the world's object, so it must not be
    // used once that object has been destroyed.
    MeshRenderer& AddMesh(Vector3 at, PrimitiveShape shape = PrimitiveShape::Box,
                          Color color = Color::White()) {
        SceneObject& o = world.CreateObject("mesh");
        o.SetPosition(at);
        auto& m = o.AddComponent<MeshRenderer>();
        m.mesh = shape;
        m.color = color;
        return m;
    }
    // Drawing happens inside the world's tick, so one call applies pending changes, such as
    // destroyed objects, and then renders. The stats describe that frame.
    const RenderStats& Frame() {
        world.Tick(1.0f / 60);
        return system.Stats();
    }

    World world;
    // A reference into world, so world has to be declared first; members are initialised in
    // declaration order. The same holds for sink and the guard built from it.
    RenderSystem& system = world.GetSystem<RenderSystem>();
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
};

// The grid is 25 wide and 20 deep, x from -25 to 23 and z from -20 to 18. Every fifth object is a
// sphere, giving 100 spheres and 400 boxes. The four colours do not split batches, so each pass
// needs one draw per mesh: 2 opaque and 2 shadow.
TEST_F(RenderWorld, FiveHundredObjectsDrawInAHandfulOfCalls) {
    const Color palette[4] = {Color::Red(), Color::Green(), Color::Blue(), Color::Gray()};
    for (int i = 0; i < 500; ++i)
        AddMesh({static_cast<float>(i % 25) * 2 - 25, 0, static_cast<float>(i / 25) * 2 - 20},
                i % 5 == 0 ? PrimitiveShape::Sphere : PrimitiveShape::Box, palette[i % 4]);
    world.CreateObject("sun").AddComponent<DirectionalLight>();
    const RenderStats& s = Frame();
    EXPECT_EQ(s.meshesSubmitted, 500);
    EXPECT_EQ(s.opaqueDrawCalls, 2);
    EXPECT_EQ(s.shadowDrawCalls, 2);
    EXPECT_LT(s.drawCalls, 200);
}

TEST_F(RenderWorld, OnlyActiveEnabledRenderersAreSubmitted) {
    MeshRenderer& a = AddMesh({0, 0, 0});
    MeshRenderer& b = AddMesh({2, 0, 0});
    MeshRenderer& c = AddMesh({4, 0, 0});
    SceneObject& parent = world.CreateObject("parent");
    SceneObject& child = world.CreateObject("child", &parent);
    child.AddComponent<MeshRenderer>();
    // The three meshes from AddMesh plus the one on the child object.
    EXPECT_EQ(Frame().meshesSubmitted, 4);

    // Four different ways to stop drawing, one for each renderer: component disabled, own object
    // inactive, parent inactive, object destroyed.
    a.SetEnabled(false);
    b.Object().SetActive(false);
    parent.SetActive(false);  // the child goes with it
    world.Destroy(c.Object());
    EXPECT_EQ(Frame().meshesSubmitted, 0);  // c is destroyed at the end of the frame, before drawing

    // Only a and the child come back. b still exists on its inactive object, yet the system's
    // count leaves it out as well, so the count follows the renderers that can draw and not those
    // that exist.
    a.SetEnabled(true);
    parent.SetActive(true);
    EXPECT_EQ(Frame().meshesSubmitted, 2);
    EXPECT_EQ(system.MeshRendererCount(), 2u);
}

TEST_F(RenderWorld, ShapesArePlacedAndSizedByTheirParameters) {
    struct Case {
        PrimitiveShape shape;
        Vector3 size;
        float radius, height;
        Vector3 local;  // a point of the unit mesh
        Vector3 world;  // where it must land for an object at (5, 0, 0) with centre (0, 1, 0)
    };
    // Each expected point is the local point scaled by the shape's parameters, then moved by the
    // centre and the object position. Cylinder: radius 1 scales x by 2 and height 4 scales y by 4,
    // so (0.5, 0.5, 0) becomes (1, 2, 0), and adding (0, 1, 0) and (5, 0, 0) gives (6, 3, 0).
    // Capsule: its mesh is built for height / radius = 6, so the top is at y = 3; scaling by
    // radius 0.5 gives 1.5, plus 1 is 2.5. Plane takes its extents from size x and z, Quad from x
    // and y.
    const Case cases[] = {
        {PrimitiveShape::Box, {2, 1, 3}, 0.5f, 2, {0.5f, 0.5f, 0.5f}, {6, 1.5f, 1.5f}},
        {PrimitiveShape::Sphere, {}, 2, 2, {0.5f, 0, 0}, {7, 1, 0}},
        {PrimitiveShape::Cylinder, {}, 1, 4, {0.5f, 0.5f, 0}, {6, 3, 0}},
        {PrimitiveShape::Capsule, {}, 0.5f, 3, {0, 3, 0}, {5, 2.5f, 0}},  // the mesh has radius 1
        {PrimitiveShape::Plane, {10, 7, 4}, 0.5f, 2, {0.5f, 0, 0.5f}, {10, 1, 2}},
        {PrimitiveShape::Quad, {10, 7, 4}, 0.5f, 2, {0.5f, 0.5f, 0}, {10, 4.5f, 0}},
    };
    for (const Case& c : cases) {
        MeshRenderer& m = AddMesh({5, 0, 0}, c.shape);
        m.size = c.size;
        m.radius = c.radius;
        m.height = c.height;
        m.center = {0, 1, 0};
        EXPECT_EQ(m.ShapeToWorld().MultiplyPoint(c.local), c.world) << static_cast<int>(c.shape);
    }
}

// A capsule mesh depends on the ratio of height to radius, because the transform can scale it
// evenly without distorting the caps. 1 / 0.25 and 2 / 0.5 are both 4 and share a draw; 3 / 0.5 is
// 6 and needs a second mesh.
TEST_F(RenderWorld, CapsulesOfOneProportionShareAMesh) {
    auto capsule = [&](float height, float radius) {
        MeshRenderer& m = AddMesh({0, 0, 0}, PrimitiveShape::Capsule);
        m.height = height;
        m.radius = radius;
    };
    capsule(1, 0.25f);
    capsule(2, 0.5f);
    EXPECT_EQ(Frame().opaqueDrawCalls, 1);
    capsule(3, 0.5f);
    EXPECT_EQ(Frame().opaqueDrawCalls, 2);
}

// The spare light has shadows off, so the shadow draw count reveals which light is in use: 1 for
// the sun, 0 for the spare.
TEST_F(RenderWorld, TheFirstActiveLightCastsTheShadows) {
    AddMesh({0, 0, 0});
    auto& sun = world.CreateObject("sun").AddComponent<DirectionalLight>();
    sun.Object().SetEulerAngles({50, 30, 0});
    auto& spare = world.CreateObject("spare").AddComponent<DirectionalLight>();
    spare.shadows = false;
    EXPECT_EQ(Frame().shadowDrawCalls, 1);
    sun.SetEnabled(false);  // the spare one takes over, and casts none
    EXPECT_EQ(Frame().shadowDrawCalls, 0);
    sun.SetEnabled(true);
    // The system-wide switch overrides a light that asks for shadows.
    system.SetShadows(false);
    EXPECT_EQ(Frame().shadowDrawCalls, 0);
    EXPECT_EQ(sun.Direction(), sun.Object().Forward());
}

// A line of n points has n - 1 segments, so 4, 2 and 1 points give 3, 1 and 0, and a single point
// costs no draw call.
TEST_F(RenderWorld, LinesFollowTheirPointListAsGameCodeEditsIt) {
    auto& line = world.CreateObject("path").AddComponent<LineRenderer>();
    line.SetPositionCount(4);
    for (int k = 0; k < 4; ++k)
        line.SetPosition(k, {static_cast<float>(k), 0, static_cast<float>(k * k)});
    EXPECT_EQ(line.GetPosition(3), Vector3(3, 0, 9));
    EXPECT_EQ(Frame().lineSegments, 3);
    line.SetPositionCount(2);
    EXPECT_EQ(Frame().lineSegments, 1);
    line.SetPositionCount(1);
    EXPECT_EQ(Frame().lineDrawCalls, 0);
    // A negative count is clamped to zero and leaves the list empty, which makes every index below
    // out of range.
    line.SetPositionCount(-5);
    EXPECT_EQ(line.PositionCount(), 0);

    // Cleared so that the error count covers just the two calls that follow. The write is rejected
    // and the read returns zero, with one error logged for each.
    sink.Clear();
    line.SetPosition(0, {1, 1, 1});
    EXPECT_EQ(line.GetPosition(7), Vector3::Zero());
    EXPECT_EQ(sink.Count(LogLevel::Error), 2);
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "LineRenderer.SetPosition: index 0"));
}

TEST_F(RenderWorld, WithoutACameraOrWithSceneDrawingOffOnlyOverlaysDraw) {
    AddMesh({0, 0, 0});
    world.CreateObject("path").AddComponent<LineRenderer>().SetPositions({{0, 0, 0}, {1, 0, 0}});
    int calls = 0;
    // The token must stay in scope although nothing reads it, since the overlay is registered only
    // as long as the token lives.
    OverlayToken ui = system.AddOverlay([&](Renderer& r) {
        ++calls;
        r.SubmitQuad({.rect = {0, 0, 100, 20}});
    });
    for (const char* why : {"no camera", "scene drawing off"}) {
        SCOPED_TRACE(why);
        // Reset on each pass, because the closing Frame() of the previous pass ran the overlay
        // too.
        calls = 0;
        // Converted to std::string because comparing the two char pointers would compare
        // addresses, not text.
        if (std::string(why) == "no camera")
            system.ClearCamera();
        else
            system.SetSceneDrawing(false);
        const RenderStats& s = Frame();
        EXPECT_EQ(s.meshesSubmitted, 0);
        EXPECT_EQ(s.lineSegments, 0);
        EXPECT_EQ(s.uiQuads, 1);
        EXPECT_EQ(calls, 1);
        // Runs the whole fixture setup again, including CreateScene. The mesh from the start of
        // the test survives this, as the count of 1 below shows.
        SetUp();  // the camera again
        system.SetSceneDrawing(true);
        EXPECT_EQ(Frame().meshesSubmitted, 1) << "the scene is drawn again";
    }
}

// Lower order values run first, whatever the order of registration: early is added second but runs
// before late. The throwing overlay sits between them at 0, so seeing 2 in the list proves that
// its exception stops neither the later overlays nor the end of the frame.
TEST_F(RenderWorld, OverlaysRunInOrderWhileTheirTokenLives) {
    // Declared before the tokens so that it outlives the overlays, whose callbacks hold a
    // reference to it.
    std::vector<int> order;
    OverlayToken late = system.AddOverlay([&](Renderer&) { order.push_back(2); }, 10);
    OverlayToken early = system.AddOverlay([&](Renderer&) { order.push_back(1); }, -10);
    OverlayToken broken = system.AddOverlay([&](Renderer&) { throw std::runtime_error("boom"); }, 0);
    Frame();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "boom"));
    EXPECT_FALSE(system.GetRenderer().InFrame());  // the frame still ended

    // Releasing a token removes its overlay, so only early is left to run.
    late.reset();
    broken.reset();
    order.clear();
    Frame();
    EXPECT_EQ(order, (std::vector<int>{1}));
}

TEST_F(RenderWorld, ANewRendererKeepsSettingsAndResolvesMeshesAgain) {
    AddMesh({0, 0, 0});
    AddMesh({2, 0, 0}, PrimitiveShape::Capsule);
    // Quality 0 differs from the 2 a new NullRenderer starts with, so reading 0 after the swap
    // shows that the system carried the setting over.
    system.SetQuality(0);
    system.SetShadows(false);
    // This frame makes the components resolve their meshes against the old renderer. The new one
    // has to be asked again, or the box and the capsule would not both draw below.
    Frame();
    system.SetRenderer(std::make_unique<NullRenderer>());
    EXPECT_EQ(system.Quality(), 0);
    EXPECT_FALSE(system.Shadows());
    const RenderStats& s = Frame();
    EXPECT_EQ(s.meshesSubmitted, 2);
    EXPECT_EQ(s.opaqueDrawCalls, 2);
}

// Two objects over two frames ask for the same missing file four times, yet one error is logged:
// the failed load is remembered instead of being retried for each object or frame.
TEST_F(RenderWorld, MissingTexturesShowTheFallbackWithOneError) {
    world.Assets().SetRoot("/nonexistent-assets");
    MeshRenderer& a = AddMesh({0, 0, 0});
    MeshRenderer& b = AddMesh({2, 0, 0});
    a.texture = b.texture = "textures/crate.png";
    Frame();
    Frame();
    ASSERT_EQ(sink.Count(LogLevel::Error), 1);
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "/nonexistent-assets/textures/crate.png"));
    EXPECT_EQ(system.Stats().opaqueDrawCalls, 1);  // both show the same fallback texture
}

TEST_F(RenderWorld, AuthoredFilesSetEveryFieldByName) {
    // Covers a shape given by name, a colour as a hex string and as number lists, and a nested
    // list of points.
    auto parsed = ParseDataText(R"(
objects:
  - id: body
    name: Body
    components:
      - type: ironpaw.MeshRenderer
        mesh: Capsule
        radius: 0.3
        height: 1.8
        center: [0, 0.9, 0]
        color: "#FF8000"
        texture: textures/skin.png
        castShadows: false
        unlit: true
      - type: ironpaw.LineRenderer
        positions: [[0, 0, 0], [1, 2, 3]]
        width: 0.25
        color: [0, 1, 0, 0.5]
        useWorldSpace: false
      - type: ironpaw.DirectionalLight
        color: [1, 0.9, 0.8]
        intensity: 1.5
        shadows: false
        shadowStrength: 0.4
)");
    ASSERT_TRUE(parsed.Ok()) << parsed.GetError().message;
    auto build = world.Assets().BeginSceneBuild("scenes/test.scene", std::move(parsed).Get());
    StagedObjects staged;
    std::vector<LoadError> errors;
    // The build proceeds in steps and returns false until it is finished, so it must be called
    // repeatedly before staged or errors can be judged.
    while (!world.Assets().ContinueSceneBuild(*build, 0, staged, errors)) {
    }
    ASSERT_TRUE(errors.empty()) << errors[0].ToString();
    ASSERT_EQ(staged.roots.size(), 1u);
    SceneObject& body = *staged.roots[0];
    auto* mesh = body.GetComponent<MeshRenderer>();
    auto* line = body.GetComponent<LineRenderer>();
    auto* light = body.GetComponent<DirectionalLight>();
    // Stops the test here if a component is absent, as the pointers are dereferenced from here on.
    ASSERT_TRUE(mesh && line && light);
    EXPECT_EQ(mesh->mesh, PrimitiveShape::Capsule);
    EXPECT_FLOAT_EQ(mesh->radius, 0.3f);
    EXPECT_FLOAT_EQ(mesh->height, 1.8f);
    EXPECT_EQ(mesh->center, Vector3(0, 0.9f, 0));
    // Hex 80 is 128, so the green channel is 128 / 255, about 0.502.
    EXPECT_EQ(mesh->color, Color(1, 128 / 255.0f, 0));
    EXPECT_EQ(mesh->texture, "textures/skin.png");
    EXPECT_FALSE(mesh->castShadows);
    EXPECT_TRUE(mesh->unlit);
    EXPECT_EQ(line->PositionCount(), 2);
    EXPECT_EQ(line->GetPosition(1), Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(line->width, 0.25f);
    EXPECT_FALSE(line->useWorldSpace);
    EXPECT_FLOAT_EQ(light->intensity, 1.5f);
    EXPECT_FALSE(light->shadows);
    EXPECT_FLOAT_EQ(light->shadowStrength, 0.4f);

    // Entering a scene registers them with the render system.
    world.AdoptRoot(std::move(staged.roots[0]), *world.ActiveScene());
    EXPECT_EQ(system.MeshRendererCount(), 1u);
}

// The box shape is named Box, so Cube matches nothing. The error quotes the bad value, and the
// object is left out of the staged roots altogether instead of appearing with a default shape.
TEST_F(RenderWorld, AnUnknownShapeNameIsALoadError) {
    auto parsed = ParseDataText(R"(
objects:
  - id: thing
    components:
      - type: ironpaw.MeshRenderer
        mesh: Cube
)");
    ASSERT_TRUE(parsed.Ok()) << parsed.GetError().message;
    auto build = world.Assets().BeginSceneBuild("scenes/test.scene", std::move(parsed).Get());
    StagedObjects staged;
    std::vector<LoadError> errors;
    while (!world.Assets().ContinueSceneBuild(*build, 0, staged, errors)) {
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].ToString().find("Cube"), std::string::npos) << errors[0].ToString();
    EXPECT_TRUE(staged.roots.empty());
}

TEST_F(RenderWorld, CopiesKeepTheAuthoredValues) {
    SceneObject& original = world.CreateObject("path");
    auto& line = original.AddComponent<LineRenderer>();
    line.SetPositions({{0, 0, 0}, {0, 0, 5}});
    line.width = 0.4f;
    auto& mesh = original.AddComponent<MeshRenderer>();
    mesh.mesh = PrimitiveShape::Cylinder;
    mesh.color = Color::Yellow();
    // The values are set in code before copying, so this checks that Instantiate carries over the
    // current fields, including the point list, and not just what a file supplied.
    SceneObject* copy = world.Instantiate(original, {1, 0, 0}, Quaternion::Identity());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetComponent<LineRenderer>()->GetPosition(1), Vector3(0, 0, 5));
    EXPECT_FLOAT_EQ(copy->GetComponent<LineRenderer>()->width, 0.4f);
    EXPECT_EQ(copy->GetComponent<MeshRenderer>()->mesh, PrimitiveShape::Cylinder);
    EXPECT_EQ(copy->GetComponent<MeshRenderer>()->color, Color::Yellow());
    // One segment from the original and one from the copy, so the copy is registered for drawing
    // as well.
    EXPECT_EQ(Frame().lineSegments, 2);
}

}  // namespace
}  // namespace ironpaw
