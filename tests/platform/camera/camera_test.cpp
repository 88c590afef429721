/*
 * Tests how a camera converts between world, viewport and screen space, the per-world screen size
 * those conversions scale by, and which camera counts as the main one. The fixture tests share one
 * world and one camera, and compare results either with the camera's own matrices or with values
 * simple enough to work out by hand. The main camera test builds its own world, because it has to
 * begin before a camera exists and then follow several through enabling, tagging and destruction.
 */
#include "camera/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/display.h"
#include "runtime/runtime.h"
#include "support/near.h"

namespace ironpaw {
namespace {

using test::Near;

class CameraTest : public ::testing::Test {
protected:
    // Must stay first: the object is created in this world and the camera on that object, and
    // members initialise in declaration order.
    World world;
    SceneObject& object = world.CreateObject("Camera");
    Camera& camera = object.AddComponent<Camera>();
};

TEST_F(CameraTest, ScreenSizeDefaultsPerWorldAndRefusesEmptySizes) {
    EXPECT_EQ(camera.PixelWidth(), 1280);
    EXPECT_EQ(camera.PixelHeight(), 720);
    Display::Of(world).SetSize(800, 600);
    EXPECT_EQ(Screen::Width(), 800);
    EXPECT_EQ(Screen::Height(), 600);

    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    // One zero side refuses the whole size, so the earlier 800 stays in force.
    EXPECT_FALSE(Display::Of(world).SetSize(0, 600));
    EXPECT_EQ(GetScreenSize(world).width, 800);
    EXPECT_EQ(sink.Count(LogLevel::Warning), 1);

    World other;  // another world has its own screen
    EXPECT_EQ(GetScreenSize(other).width, 1280);
}

TEST_F(CameraTest, ConversionsAgreeWithTheMatricesAndRoundTrip) {
    Display::Of(world).SetSize(800, 600);
    // Moved and turned, so that swapping translation and rotation would change the results.
    object.SetPositionAndRotation({1, 2, -10}, Quaternion::Euler(10, 30, 0));
    camera.fieldOfView = 50;

    const Matrix4x4 viewProjection = camera.ProjectionMatrix() * camera.ViewMatrix();
    const Vector3 points[] = {{0, 0, 0}, {3, -1, 4}, {-5, 8, 30}, {1, 2, 0.5f}, {20, 0, -2}};
    for (const Vector3& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y << "," << p.z);
        const Vector3 screen = camera.WorldToScreenPoint(p);
        // What the renderer draws: clip space through the matrices, mapped to pixels.
        const Vector4 clip = viewProjection.Multiply({p.x, p.y, p.z, 1});
        // Clip x / w runs from -1 to 1 across the screen: 0.5 maps to 0.75 * 800 = 600 pixels.
        EXPECT_NEAR(screen.x, (clip.x / clip.w * 0.5f + 0.5f) * 800, 1e-2f);
        EXPECT_NEAR(screen.y, (clip.y / clip.w * 0.5f + 0.5f) * 600, 1e-2f);
        // Screen z is the distance along the view axis, which is what lets ScreenToWorldPoint undo
        // the projection.
        EXPECT_NEAR(screen.z, camera.ViewMatrix().MultiplyPoint(p).z, 1e-4f);

        EXPECT_TRUE(Near(camera.ScreenToWorldPoint(screen), p, 1e-3f));
        const Ray ray = camera.ScreenPointToRay(screen);
        EXPECT_NEAR(ray.direction.Magnitude(), 1, 1e-5f);
        // Measured from the ray's own origin, which lies on the near plane and not at the camera.
        const Vector3 toPoint = p - ray.origin;
        EXPECT_TRUE(Near(ray.GetPoint(toPoint.Magnitude()), p, 1e-3f)) << "the ray passes through the point";
    }
}

TEST_F(CameraTest, ViewportEdgesFollowTheFieldOfView) {
    camera.fieldOfView = 90;  // tan(45) = 1: the top edge is as high as it is far
    // The field of view is vertical, so the right edge at distance 5 is 5 * 1.778 = 8.89 away.
    const float aspect = 1280.0f / 720.0f;
    struct Case {
        Vector3 world;
        Vector3 viewport;
    } cases[] = {
        {{0, 0, 5}, {0.5f, 0.5f, 5}},       {{0, 5, 5}, {0.5f, 1, 5}},     {{0, -2, 2}, {0.5f, 0, 2}},
        {{5 * aspect, 0, 5}, {1, 0.5f, 5}}, {{-aspect, -1, 1}, {0, 0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near(camera.WorldToViewportPoint(c.world), c.viewport, 1e-5f));
    EXPECT_TRUE(Near(camera.ViewportToScreenPoint({1, 1, 3}), {1280, 720, 3}, 1e-4f));

    EXPECT_LT(camera.WorldToViewportPoint({0, 0, -4}).z, 0) << "behind the camera";
    // Depth 0 would make the perspective divide a division by zero; the result must still be
    // finite.
    const Vector3 inPlane = camera.WorldToViewportPoint({1, 0, 0});
    EXPECT_TRUE(inPlane.IsFinite());
    EXPECT_EQ(inPlane.z, 0);

    const Ray centre = camera.ScreenPointToRay({640, 360, 0});
    EXPECT_TRUE(Near(centre.origin, {0, 0, camera.nearClipPlane}, 1e-5f));
    EXPECT_TRUE(Near(centre.direction, {0, 0, 1}, 1e-6f));
}

TEST(MainCamera, FirstActiveTaggedCameraInActivationOrder) {
    World world;
    EXPECT_EQ(Camera::Main(world), nullptr) << "no camera module state yet";

    auto makeCamera = [&](const char* name, const char* tag) -> Camera& {
        SceneObject& o = world.CreateObject(name);
        o.SetTag(tag);
        return o.AddComponent<Camera>();
    };
    // Activated earliest, yet passed over for want of the tag.
    makeCamera("Untagged", "Untagged");
    Camera& first = makeCamera("First", "MainCamera");
    Camera& second = makeCamera("Second", "MainCamera");
    EXPECT_EQ(Camera::Main(world), &first);
    EXPECT_EQ(Camera::Main(), &first) << "the current world";

    first.SetEnabled(false);
    EXPECT_EQ(Camera::Main(world), &second);
    first.SetEnabled(true);
    EXPECT_EQ(Camera::Main(world), &second) << "re-enabled, it now comes after the second";

    second.Object().SetTag("Untagged");
    EXPECT_EQ(Camera::Main(world), &first) << "the tag is read at each call";

    first.Object().SetActive(false);
    EXPECT_EQ(Camera::Main(world), nullptr);
    // Active again before it is destroyed, so that the null below comes from the destruction.
    first.Object().SetActive(true);
    world.Destroy(first.Object());
    world.Tick(0.02f);
    EXPECT_EQ(Camera::Main(world), nullptr) << "a destroyed camera is gone";
}

}  // namespace
}  // namespace ironpaw
