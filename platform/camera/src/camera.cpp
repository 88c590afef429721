/*
 * Keeps a world's active cameras findable and converts points between world, viewport and screen
 * space. Activation appends a camera to the list in CameraWorld and deactivation takes it out;
 * Main walks that list. World conversions start from MakeBasis, which gathers pose, lens and
 * display size, while the viewport and screen pair only scales by the display size. That size is
 * read from the world's display on each call, so a resize needs no notification here.
 */
#include "camera/camera.h"

#include <cmath>

#include "camera_world.h"
#include "runtime/display.h"
#include "runtime/reflection.h"
#include "runtime/scene_object.h"
#include "runtime/world.h"

namespace ironpaw {

using camera_detail::CameraWorld;

IRONPAW_REFLECT(Camera, "ironpaw.Camera")
    .Field("fieldOfView", &Camera::fieldOfView)
    .Field("nearClipPlane", &Camera::nearClipPlane)
    .Field("farClipPlane", &Camera::farClipPlane)
    .Field("backgroundColor", &Camera::backgroundColor);

ScreenSize GetScreenSize(const World& world) {
    const Vector2 size = Display::SizeOf(world);
    // The casts drop any fraction, so a width of 799.9 counts as 799 pixels.
    return {static_cast<int>(size.x), static_cast<int>(size.y)};
}

namespace Screen {
int Width() {
    const World* w = World::Current();
    return w ? GetScreenSize(*w).width : ScreenSize{}.width;
}
int Height() {
    const World* w = World::Current();
    return w ? GetScreenSize(*w).height : ScreenSize{}.height;
}
}  // namespace Screen

Camera* Camera::Main() {
    const World* w = World::Current();
    return w ? Main(*w) : nullptr;
}

Camera* Camera::Main(const World& world) {
    const CameraWorld* cw = CameraWorld::Find(world);
    if (!cw) return nullptr;
    // The list is in activation order, so among several enabled cameras with the tag the one
    // activated earliest wins.
    for (const Ref<Camera>& c : cw->cameras)
        if (c && c->IsActiveAndEnabled() && c->Object().CompareTag("MainCamera")) return c.Get();
    return nullptr;
}

void Camera::OnActivate() {
    CameraWorld::Of(GetWorld()).cameras.emplace_back(this);
}

void Camera::OnDeactivate() {
    // FindSystem instead of Of, so that leaving never creates the system.
    if (CameraWorld* cw = GetWorld().FindSystem<CameraWorld>()) CameraWorld::Remove(cw->cameras, this);
}

float Camera::ClampedFov() const {
    // At 0 degrees the half-angle tangent would be 0 and the projection would divide by it;
    // towards 180 it grows without bound.
    return Mathf::Clamp(fieldOfView, 1.0f, 179.0f);
}

int Camera::PixelWidth() const {
    return GetScreenSize(GetWorld()).width;
}

int Camera::PixelHeight() const {
    return GetScreenSize(GetWorld()).height;
}

float Camera::Aspect() const {
    ScreenSize s = GetScreenSize(GetWorld());
    return static_cast<float>(s.width) / static_cast<float>(s.height);
}

Matrix4x4 Camera::ViewMatrix() const {
    return Matrix4x4::View(Object().Position(), Object().Rotation());
}

Matrix4x4 Camera::ProjectionMatrix() const {
    return Matrix4x4::Perspective(ClampedFov(), Aspect(), nearClipPlane, farClipPlane);
}

// The conversions work on the camera's pose directly rather than through the matrices: the same
// numbers as the projection, without a matrix inverse per call.

Camera::Basis Camera::MakeBasis() const {
    const SceneObject& o = Object();
    const float fov = ClampedFov();
    // The tangent is recomputed only when the clamped angle differs from the cached one, so this
    // const method writes to the camera. An angle of 90 gives tan(45), which is 1.
    if (fov != tanFov_) {
        tanFov_ = fov;
        tanHalf_ = std::tan(fov * 0.5f * Mathf::Deg2Rad);
    }
    const ScreenSize s = GetScreenSize(GetWorld());
    const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
    return {o.Position(), o.Rotation(), tanHalf_, w / h, w, h};
}

// With a 90 degree view and aspect 2, a point at (2, 1, 2) in camera space maps to x = 0.5 + 0.5 *
// 2 / (2 * 1 * 2) = 0.75 and y = 0.75. The returned z is the unadjusted depth, negative behind the
// camera.
Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    const Basis b = MakeBasis();
    const Vector3 v = Quaternion::Inverse(b.rotation) * (world - b.position);
    float z = v.z;
    // A point in the camera's own plane has no projection; keep the sign and stay finite.
    if (std::fabs(z) < 1e-7f) z = std::signbit(z) ? -1e-7f : 1e-7f;
    return {0.5f + 0.5f * v.x / (z * b.tanHalfFov * b.aspect), 0.5f + 0.5f * v.y / (z * b.tanHalfFov), v.z};
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& viewport) const {
    const ScreenSize s = GetScreenSize(GetWorld());
    return {viewport.x * static_cast<float>(s.width), viewport.y * static_cast<float>(s.height), viewport.z};
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& screen) const {
    const ScreenSize s = GetScreenSize(GetWorld());
    return {screen.x / static_cast<float>(s.width), screen.y / static_cast<float>(s.height), screen.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    const Basis b = MakeBasis();
    const Vector3 v = Quaternion::Inverse(b.rotation) * (world - b.position);
    float z = v.z;
    if (std::fabs(z) < 1e-7f) z = std::signbit(z) ? -1e-7f : 1e-7f;
    return {(0.5f + 0.5f * v.x / (z * b.tanHalfFov * b.aspect)) * b.width,
            (0.5f + 0.5f * v.y / (z * b.tanHalfFov)) * b.height, v.z};
}

// Inverse of WorldToViewportPoint: z is depth along the view axis, not distance from the camera.
// At depth 0 every x and y lands on the camera's position.
Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
    const Basis b = MakeBasis();
    const float d = viewport.z;
    const Vector3 local{(viewport.x * 2.0f - 1.0f) * d * b.tanHalfFov * b.aspect,
                        (viewport.y * 2.0f - 1.0f) * d * b.tanHalfFov, d};
    return b.position + b.rotation * local;
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ViewportPointToRay(const Vector3& viewport) const {
    // The incoming z is ignored. The ray starts on the near plane, and its direction is the offset
    // from the camera to that point, so nearClipPlane must not be 0.
    Vector3 onNear = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
    return Ray{onNear, (onNear - Object().Position()).Normalized()};
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const {
    return ViewportPointToRay(ScreenToViewportPoint(screen));
}

}  // namespace ironpaw
