// The off-screen marker: on a visible point, pushed to the padded edge toward a point off screen,
// and mirrored back to its side for a point behind the camera.

#include <gtest/gtest.h>

#include <cmath>

#include "camera/camera.h"
#include "runtime/display.h"
#include "toolkit/ui/indicator.h"

using namespace ironpaw;
using KRTOOLS::UI::Indicators::Indicator;

namespace {

constexpr float kWidth = 1280;
constexpr float kHeight = 720;

/// A camera at the origin looking along +z on the default 1280 x 720 screen, and one marker.
struct IndicatorFixture : ::testing::Test {
    World world;
    Camera* camera = nullptr;
    Indicator* indicator = nullptr;
    ui::Text* label = nullptr;

    void SetUp() override {
        world.CreateScene("UI");
        SceneObject& cameraObject = world.CreateObject("Main Camera");
        cameraObject.SetTag("MainCamera");
        camera = &cameraObject.AddComponent<Camera>();
        SceneObject& marker = world.CreateObject("Marker");
        marker.AddComponent<ui::RectTransform>();
        indicator = &marker.AddComponent<Indicator>();
        SceneObject& text = world.CreateObject("Label");
        label = &text.AddComponent<ui::Text>();
    }

    /// The world point that the camera shows at viewport (x, y), `depth` along its view (negative:
    /// behind it, where the projection comes out mirrored).
    Vector3 AtViewport(float x, float y, float depth) const {
        const float tanHalf = std::tan(camera->fieldOfView * 0.5f * Mathf::Deg2Rad);
        return {(x - 0.5f) * 2 * depth * tanHalf * camera->Aspect(), (y - 0.5f) * 2 * depth * tanHalf, depth};
    }

    Vector3 Placed(const Vector3& world) {
        indicator->SetIndicatorPosition(world);
        return indicator->Object().Position();
    }
};

struct Case {
    const char* what;
    float viewportX, viewportY, depth;
    float expectedX, expectedY;
};

TEST_F(IndicatorFixture, PlacesTheMarkerOnScreenAtTheEdgeAndForPointsBehindTheCamera) {
    const float right = kWidth - 100, top = kHeight - 100;
    const Case cases[] = {
        {"in view, inside the padded screen: exactly on the point", 0.4f, 0.6f, 10, 0.4f * kWidth,
         0.6f * kHeight},
        {"in view, just inside the padding", 0.5f, 100.5f / kHeight, 10, 0.5f * kWidth, 100.5f},
        {"to the right of the screen: right edge, height follows", 1.6f, 0.3f, 10, right, 0.3f * kHeight},
        {"off the right and above: clamped into the corner", 2.0f, 1.5f, 10, right, top},
        {"below and to the left: lower-left corner", -1.0f, -0.5f, 10, 100, 100},
        // Behind the camera the viewport point comes out mirrored; the marker un-mirrors it.
        {"behind, mirrors to (0.7, 0.3): right edge at 30% height", 0.3f, 0.7f, -5, right, 0.3f * kHeight},
        {"behind, mirrors to (0.2, 0.8): top edge at 20% width", 0.8f, 0.2f, -5, 0.2f * kWidth, top},
        {"straight behind, mirrors to (0.5, 0.5): top-right corner", 0.5f, 0.5f, -5, right, top},
        // Mostly to the left (a mirrored x of -0.5 outweighs a y of 0.4): the left edge.
        {"behind, mirrors to (-0.5, 0.4): left edge at 40% height", 1.5f, 0.6f, -5, 100, 0.4f * kHeight},
        {"behind, mirrors to (0.3, -0.9): bottom edge at 30% width", 0.7f, 1.9f, -5, 0.3f * kWidth, 100},
    };
    for (const Case& c : cases) {
        const Vector3 at = Placed(AtViewport(c.viewportX, c.viewportY, c.depth));
        EXPECT_NEAR(at.x, c.expectedX, 0.05f) << c.what;
        EXPECT_NEAR(at.y, c.expectedY, 0.05f) << c.what;
        EXPECT_EQ(at.z, 0) << c.what;
    }
}

TEST_F(IndicatorFixture, PaddingSetsTheBandAndAPaddingWiderThanHalfTheScreenCentresTheMarker) {
    indicator->padding = 40;
    Vector3 at = Placed(AtViewport(3, -3, 10));
    EXPECT_NEAR(at.x, kWidth - 40, 0.01f);
    EXPECT_NEAR(at.y, 40, 0.01f);
    indicator->padding = 0;
    at = Placed(AtViewport(0, 1, 10));
    EXPECT_NEAR(at.x, 0, 0.01f);
    EXPECT_NEAR(at.y, kHeight, 0.01f);
    indicator->padding = 500;  // more than half the 720-pixel height
    at = Placed(AtViewport(0.9f, 0.9f, 10));
    EXPECT_NEAR(at.x, kWidth - 500, 0.01f);
    EXPECT_NEAR(at.y, kHeight / 2, 0.01f);
}

TEST_F(IndicatorFixture, TheScreenSizeComesFromTheWorldsDisplay) {
    world.GetSystem<Display>().SetSize(800, 600);
    const Vector3 at = Placed(AtViewport(2, 0.5f, 10));
    EXPECT_NEAR(at.x, 700, 0.01f);
    EXPECT_NEAR(at.y, 300, 0.01f);
}

TEST_F(IndicatorFixture, WithoutACameraOrForAPointThatIsNotFiniteTheMarkerStays) {
    Placed(AtViewport(0.4f, 0.6f, 10));
    const Vector3 before = indicator->Object().Position();
    EXPECT_EQ(Placed({NAN, 0, 5}), before);
    EXPECT_EQ(Placed({0, INFINITY, 5}), before);
    camera->Object().SetActive(false);
    EXPECT_EQ(Placed(AtViewport(0.9f, 0.9f, 10)), before);
}

TEST_F(IndicatorFixture, ShowingSetsTheLabelThenThePosition) {
    indicator->ShowIndicatorAtWorldPosition("Goal", AtViewport(0.25f, 0.5f, 8));
    EXPECT_NEAR(indicator->Object().Position().x, 0.25f * kWidth, 0.05f);
    indicator->infoText = Ref<ui::Text>(label);
    indicator->ShowIndicatorAtWorldPosition("Goal 12 m", AtViewport(0.25f, 0.5f, 8));
    EXPECT_EQ(label->GetText(), "Goal 12 m");
}

}  // namespace
