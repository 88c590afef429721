// What the renderer draws per frame, read from the null renderer's stats (it plans exactly as the
// GL renderer does).

#include <gtest/gtest.h>

#include <vector>

#include "render/renderer.h"
#include "runtime/log.h"

namespace ironpaw {
namespace {

FrameParams Camera(Vector3 eye = {0, 20, -40}, Vector3 target = {0, 0, 0}) {
    FrameParams f;
    f.view = Matrix4x4::View(eye, Quaternion::LookRotation(target - eye));
    f.projection = Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.1f, 500);
    f.screenWidth = 1280;
    f.screenHeight = 720;
    return f;
}

Matrix4x4 At(float x, float y, float z, float scale = 1) {
    return Matrix4x4::TRS({x, y, z}, Quaternion::Identity(), {scale, scale, scale});
}

class Batching : public ::testing::Test {
protected:
    NullRenderer r;
    MeshId box = r.Primitive(PrimitiveShape::Box);
    MeshId sphere = r.Primitive(PrimitiveShape::Sphere);
};

TEST_F(Batching, ALevelOfSeveralHundredObjectsDrawsInAFewCalls) {
    const TextureId crate = r.CreateTexture(1, 1, std::vector<uint8_t>{200, 150, 90, 255});
    const Color palette[3] = {Color::Red(), Color::Green(), Color::Blue()};
    r.BeginFrame(Camera());
    r.SetLight({});
    int n = 0;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j, ++n) {
            // Colours differ per object; they are per instance, so they do not split batches.
            MeshId mesh = n % 4 == 0 ? sphere : box;
            Material m{palette[n % 3]};
            if (n % 10 == 1) m.texture = crate;
            r.Submit(mesh, At(i * 2.0f - 20, 0, j * 2.0f - 20), m);
        }
    const RenderStats& s = r.EndFrame();
    EXPECT_EQ(s.meshesSubmitted, 400);
    EXPECT_EQ(s.meshesVisible, 400);
    // Spheres, plain boxes, textured boxes; the shadow pass batches by mesh alone.
    EXPECT_EQ(s.opaqueDrawCalls, 3);
    EXPECT_EQ(s.shadowDrawCalls, 2);
    EXPECT_EQ(s.drawCalls, 5);
    const int64_t boxes = 300, spheres = 100;
    const int64_t sceneTriangles = boxes * 12 + spheres * static_cast<int64_t>(r.MeshTriangleCount(sphere));
    EXPECT_EQ(s.shadowTriangles, sceneTriangles);
    EXPECT_EQ(s.triangles, 2 * sceneTriangles);
}

TEST_F(Batching, MaterialSwitchesSplitBatchesButSubmissionOrderDoesNot) {
    r.BeginFrame(Camera());
    for (int i = 0; i < 10; ++i) {
        r.Submit(box, At(static_cast<float>(i), 0, 0), {Color::White()});
        r.Submit(box, At(static_cast<float>(i), 2, 0), {Color::White(), {}, /*unlit=*/true});
        r.Submit(sphere, At(static_cast<float>(i), 4, 0), {Color::White()});
    }
    EXPECT_EQ(r.EndFrame().opaqueDrawCalls, 3);  // lit box, unlit box, sphere: interleaving is sorted out
}

TEST_F(Batching, ObjectsOutsideTheViewAreCulled) {
    r.BeginFrame(Camera({0, 0, -10}, {0, 0, 0}));
    r.Submit(box, At(0, 0, 0), {});
    r.Submit(box, At(0, 0, -20), {});        // behind the camera
    r.Submit(box, At(200, 0, 0), {});        // far to the side
    r.Submit(box, At(0, 0, 1000), {});       // beyond the far plane
    r.Submit(box, At(0, 0, -10.5f, 3), {});  // around the camera itself: its sphere touches the view
    const RenderStats& s = r.EndFrame();
    EXPECT_EQ(s.meshesSubmitted, 5);
    EXPECT_EQ(s.meshesVisible, 2);
    EXPECT_EQ(s.opaqueDrawCalls, 1);
}

TEST_F(Batching, ShadowPassFollowsTheSwitchesAndTheCasters) {
    struct Case {
        const char* name;
        bool rendererShadows;
        bool lightShadows;
        bool castShadows;
        float alpha;
        int expectedShadowCalls;
    };
    const Case cases[] = {
        {"all on", true, true, true, 1.0f, 1},
        {"renderer switch off", false, true, true, 1.0f, 0},
        {"light casts none", true, false, true, 1.0f, 0},
        {"objects cast none", true, true, false, 1.0f, 0},
        {"transparent objects cast none", true, true, true, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.SetShadows(c.rendererShadows);
        r.BeginFrame(Camera());
        DirectionalLightParams light;
        light.shadows = c.lightShadows;
        r.SetLight(light);
        for (int i = 0; i < 5; ++i) {
            Material m{Color{1, 1, 1, c.alpha}};
            m.castShadows = c.castShadows;
            r.Submit(box, At(static_cast<float>(i), 0, 0), m);
        }
        const RenderStats& s = r.EndFrame();
        EXPECT_EQ(s.shadowDrawCalls, c.expectedShadowCalls);
        EXPECT_EQ(s.shadowTriangles, c.expectedShadowCalls ? 5 * 12 : 0);
    }
    // No light at all: nothing to cast from.
    r.SetShadows(true);
    r.BeginFrame(Camera());
    r.Submit(box, At(0, 0, 0), {});
    EXPECT_EQ(r.EndFrame().shadowDrawCalls, 0);
}

TEST_F(Batching, CastersOutsideTheViewStillCastIntoIt) {
    r.BeginFrame(Camera({0, 5, -10}, {0, 0, 0}));
    r.SetLight({{0, -1, 0}});
    r.Submit(box, At(0, 30, 0), {});  // above the view, straight up the light's path
    const RenderStats& s = r.EndFrame();
    EXPECT_EQ(s.meshesVisible, 0);
    EXPECT_EQ(s.shadowDrawCalls, 1);
}

TEST_F(Batching, TransparentDrawsKeepFarToNearOrder) {
    // Alternating meshes along the view: sorting by depth must not regroup them, so each one is
    // its own draw; a run of one mesh at neighbouring depths still shares a draw.
    r.BeginFrame(Camera({0, 0, -10}, {0, 0, 0}));
    const Color glass{1, 1, 1, 0.5f};
    for (int i = 0; i < 4; ++i)
        r.Submit(i % 2 ? sphere : box, At(0, 0, static_cast<float>(i) * 3), {glass});
    for (int i = 0; i < 3; ++i)
        r.Submit(box, At(0, 0, 40 + static_cast<float>(i)), {glass});
    const RenderStats& s = r.EndFrame();
    EXPECT_EQ(s.transparentDrawCalls, 5);
    EXPECT_EQ(s.opaqueDrawCalls, 0);
}

TEST_F(Batching, LinesShareOneDrawAndSkipDegenerateInput) {
    r.BeginFrame(Camera());
    const std::vector<Vector3> path{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 1}, {2, 0, 2}};
    r.SubmitLine(path, 0.2f, Color::Yellow());  // the repeated point adds no segment
    r.SubmitLine(std::vector<Vector3>{{0, 1, 0}, {0, 2, 0}}, 0.1f, Color::Red());
    r.SubmitLine(std::vector<Vector3>{{0, 0, 0}}, 0.1f, Color::Red());                  // one point
    r.SubmitLine(std::vector<Vector3>{{0, 0, 0}, {0, 0, 0}}, 0.1f, Color::Red());       // no length
    r.SubmitLine(std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}}, 0.0f, Color::Red());       // no width
    r.SubmitLine(std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}}, 0.1f, Color{1, 0, 0, 0});  // invisible
    const RenderStats& s = r.EndFrame();
    EXPECT_EQ(s.lineSegments, 4);
    EXPECT_EQ(s.lineDrawCalls, 1);
    EXPECT_EQ(s.triangles, 8);
}

TEST_F(Batching, UiQuadsAndTextBatchUntilTheTextureSlotsRunOut) {
    std::vector<TextureId> textures;
    for (int i = 0; i < 5; ++i)
        textures.push_back(r.CreateTexture(1, 1, std::vector<uint8_t>{uint8_t(i * 40), 0, 0, 255}));

    r.BeginFrame(Camera());
    for (int i = 0; i < 1000; ++i)
        r.SubmitQuad({.rect = {static_cast<float>(i % 40) * 30, static_cast<float>(i / 40) * 25, 28, 20},
                      .color = Color::Gray()});
    r.SubmitText({.text = "Score 100", .size = 20, .rect = {10, 600, 300, 40}});
    const RenderStats& plain = r.EndFrame();
    EXPECT_EQ(plain.uiDrawCalls, 1);     // text shares the batch: glyphs have their own texture slot
    EXPECT_EQ(plain.uiQuads, 1000 + 8);  // "Score 100": eight glyphs, the space draws nothing

    // Four sprite textures fit in one draw however they alternate; a fifth starts another.
    r.BeginFrame(Camera());
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 4; ++i)
            r.SubmitQuad({.rect = {0, 0, 10, 10}, .texture = textures[i]});
    EXPECT_EQ(r.EndFrame().uiDrawCalls, 1);
    r.BeginFrame(Camera());
    for (TextureId t : textures)
        r.SubmitQuad({.rect = {0, 0, 10, 10}, .texture = t});
    EXPECT_EQ(r.EndFrame().uiDrawCalls, 2);
}

TEST_F(Batching, UiQuadsThatShowNothingAreDropped) {
    r.BeginFrame(Camera());
    r.SubmitQuad({.rect = {0, 0, 10, 10}, .color = Color{1, 1, 1, 0}});
    r.SubmitQuad({.rect = {0, 0, 0, 10}});
    r.SubmitQuad({.rect = {0, 0, 10, 10}, .fill = FillMethod::Radial360, .fillAmount = 0});
    r.SubmitQuad({.rect = {0, 0, 10, 10}, .clip = true, .clipRect = {50, 50, 10, 10}});
    r.SubmitText({.text = "far away",
                  .size = 20,
                  .rect = {0, 0, 100, 30},
                  .clip = true,
                  .clipRect = {500, 500, 5, 5}});
    r.SubmitQuad({.rect = {0, 0, 10, 10}, .clip = true, .clipRect = {5, 5, 10, 10}});  // partly inside: kept
    const RenderStats& s = r.EndFrame();
    EXPECT_EQ(s.uiQuads, 1);
    EXPECT_EQ(s.uiDrawCalls, 1);
}

TEST_F(Batching, FrameApiMisuseIsHarmless) {
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    Log::SetConsoleEnabled(false);
    r.Submit(box, At(0, 0, 0), {});  // outside a frame: ignored
    r.EndFrame();
    EXPECT_TRUE(sink.HasContaining(LogLevel::Warning, "EndFrame without BeginFrame"));
    r.BeginFrame(Camera());
    r.Submit(MeshId{}, At(0, 0, 0), {});
    r.Submit(MeshId{12345}, At(0, 0, 0), {});
    r.BeginFrame(Camera());  // the open frame is dropped
    EXPECT_TRUE(sink.HasContaining(LogLevel::Warning, "frame was open"));
    r.Submit(box, At(0, 0, 0), {});
    const RenderStats& s = r.EndFrame();
    EXPECT_EQ(s.meshesSubmitted, 1);
    EXPECT_EQ(s.opaqueDrawCalls, 1);
    EXPECT_FALSE(r.InFrame());
    Log::SetConsoleEnabled(true);
}

TEST(Quality, PresetsScaleWithTheLevelAndClamp) {
    NullRenderer r;
    EXPECT_EQ(r.Quality(), 2);
    QualityPreset low = QualityPresetFor(0), mid = QualityPresetFor(1), high = QualityPresetFor(2);
    EXPECT_LT(low.shadowMapSize, mid.shadowMapSize);
    EXPECT_LT(mid.shadowMapSize, high.shadowMapSize);
    EXPECT_LE(low.resolutionScale, mid.resolutionScale);
    EXPECT_LT(low.msaaSamples, high.msaaSamples);
    r.SetQuality(-3);
    EXPECT_EQ(r.Quality(), 0);
    r.SetQuality(9);
    EXPECT_EQ(r.Quality(), 2);
    EXPECT_EQ(r.CurrentPreset().shadowMapSize, high.shadowMapSize);
}

}  // namespace
}  // namespace ironpaw
