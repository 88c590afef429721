#pragma once
/// The camera component and the screen it draws to.
///
/// Quick guide:
/// - A `Camera` looks along its object's +z (left-handed, y up) with a vertical field of view.
///   The renderer takes `ViewMatrix()`, `ProjectionMatrix()` and `backgroundColor` from the main
///   camera each frame.
/// - `Camera::Main()` is the first active and enabled camera, in the order cameras were
///   activated, whose object carries the tag "MainCamera"; nullptr when there is none.
/// - Coordinates: a viewport point has x and y from 0 (left, bottom) to 1 (right, top); a screen
///   point has x and y in pixels from the lower-left corner (y up). In both, z is the distance in
///   world units in front of the camera, measured along its forward axis (negative: behind it).
/// - The screen size is the world's display size (runtime/display.h): the app sets it from the
///   window's drawable size, a headless world keeps 1280 x 720.
///
/// Main thread only.

#include "runtime/component.h"
#include "runtime/math.h"

namespace ironpaw {

class World;

/// Size in pixels of the screen a world draws to.
struct ScreenSize {
    int width = 1280;
    int height = 720;
};

/// The display size of `world` (1280 x 720 until the app sets it on its `Display`).
ScreenSize GetScreenSize(const World& world);

/// Shorthands on the current world (`World::Current()`); 1280 x 720 without a world.
namespace Screen {
int Width();
int Height();
}  // namespace Screen

class Camera : public Component {
public:
    /// Vertical field of view in degrees. [Limit: 1..179; values outside are clamped when used]
    float fieldOfView = 60.0f;
    /// Distance of the near clip plane in world units. [Limit: > 0]
    float nearClipPlane = 0.3f;
    /// Distance of the far clip plane in world units. [Limit: > nearClipPlane]
    float farClipPlane = 1000.0f;
    /// Colour the frame is cleared to before drawing.
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};

    /// The main camera of the current world (see the guide above), or nullptr.
    static Camera* Main();
    /// The main camera of `world`, or nullptr.
    static Camera* Main(const World& world);

    /// Width over height of the world's screen.
    float Aspect() const;
    /// Screen size in pixels.
    int PixelWidth() const;
    int PixelHeight() const;

    /// World to view space: the camera at the origin looking along +z. Scale of the camera's
    /// object plays no part.
    Matrix4x4 ViewMatrix() const;
    /// View space to clip space (OpenGL depth range -1..1).
    Matrix4x4 ProjectionMatrix() const;

    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
    Vector3 ScreenToViewportPoint(const Vector3& screen) const;
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    /// The world point `screen.z` units in front of the camera under the screen point.
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    /// The ray from the near plane through the screen point (z is ignored); unit direction.
    Ray ScreenPointToRay(const Vector3& screen) const;
    Ray ViewportPointToRay(const Vector3& viewport) const;

    void OnActivate() override;
    void OnDeactivate() override;

private:
    /// What every conversion needs, gathered once per call.
    struct Basis {
        Vector3 position;
        Quaternion rotation;
        float tanHalfFov;
        float aspect;
        float width;
        float height;
    };
    Basis MakeBasis() const;
    float ClampedFov() const;

    // tan(fov / 2) for the last field of view seen: the field of view rarely changes.
    mutable float tanFov_ = -1.0f;
    mutable float tanHalf_ = 0.0f;
};

}  // namespace ironpaw
