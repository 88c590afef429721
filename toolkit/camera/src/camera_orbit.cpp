/*
 * Turns a camera pivot toward two goal angles. Drags and the automatic turn only change the goal;
 * Orbit, run in each late update, limits it, eases the stored rotation toward it, and decides when
 * it returns to 0. The previous angles are kept to notice a change, which restarts the hold timer.
 */
#include "toolkit/camera/camera_control.h"

using namespace ironpaw;

namespace KRTOOLS::Gameplay::Control::CameraSystem {

namespace {
// How long the view stays where a drag left it before it eases back to the base direction.
constexpr float kOrbitHoldSeconds = 2;
}  // namespace

// Position comes first because it turns the offset by the pivot's current rotation, which
// MatchTargetRotation then changes.
void CameraOrbit::OnActivate() {
    MatchTargetPosition();
    MatchTargetRotation();
}

void CameraOrbit::OnLateUpdate() {
    if (autoOrbit) AutoOrbit();
    Orbit();
}

void CameraOrbit::AutoOrbit() {
    // Per frame on purpose: the turn is authored in thousandths of a degree a frame.
    orbitX += orbitXSpeed / 1000;
    // At speed 50 this adds 0.05 degrees a frame, or 3 degrees over 60 frames.
    orbitY += orbitYSpeed / 1000;
}

void CameraOrbit::UpdateOrbitXYInput(const ui::PointerEventData& pointerData) {
    orbitX += pointerData.delta.x * orbitXSpeed / 1000;
    // Drops the current hold; Orbit starts a new one when it sees the angles changed. That is why
    // Orbit compares the angles before it tests the timer: the reverse order would discard the
    // drag at once.
    orbitResetTimer = 0;
    orbitY -= pointerData.delta.y * orbitYSpeed / 1000;
}

void CameraOrbit::Orbit() {
    orbitY = Mathf::Clamp(orbitY, minOrbitY, maxOrbitY);
    // Takes off one full turn, which leaves the direction the same: 365 becomes 5.
    if (orbitX < -360)
        orbitX += 360;
    else if (orbitX > 360)
        orbitX -= 360;

    const Clock& clock = GetWorld().Time();
    const Quaternion goal = Quaternion::Euler(orbitY, orbitX, 0);
    // With orbitSmooth 10 and a fixed step of 0.02 the factor is 0.2 per frame. Clamping keeps
    // large rates from overshooting the goal.
    orbitRotation = Quaternion::Lerp(orbitRotation, goal, Mathf::Clamp01(orbitSmooth * clock.fixedDeltaTime));

    const float frameTime = clock.deltaTime;
    if (oldOrbitX != orbitX) {
        oldOrbitX = orbitX;
        orbitResetTimer = kOrbitHoldSeconds;
    }
    if (oldOrbitY != orbitY) {
        oldOrbitY = orbitY;
        // Takes off this frame's time here because the branch below is skipped. A change in either
        // angle therefore leaves the same hold: 1.98 seconds at a frame time of 0.02.
        orbitResetTimer = kOrbitHoldSeconds - frameTime;
    } else if (orbitResetTimer > 0) {
        orbitResetTimer -= frameTime;
    }
    if (orbitResetTimer <= 0 && !autoOrbit) {
        orbitX = 0;
        orbitY = 0;
    }
    Object().SetRotation(orbitRotation);
}

void CameraOrbit::MatchTargetPosition() {
    SceneObject* t = target.Get();
    if (!t) {
        Log::Error("CameraOrbit: no target to orbit", this);
        return;
    }
    Object().SetPosition(t->Position() + Object().Rotation() * positionOffSet);
}

void CameraOrbit::MatchTargetRotation() {
    // Adds to the present angles, so each further call turns the pivot by the offset again.
    Object().SetLocalEulerAngles(Object().LocalEulerAngles() + rotationOffSet);
}

IRONPAW_REFLECT(CameraOrbit, "KRTOOLS.Gameplay.Control.CameraSystem.CameraOrbit")
    .Field("target", &CameraOrbit::target)
    .Field("positionOffSet", &CameraOrbit::positionOffSet)
    .Field("rotationOffSet", &CameraOrbit::rotationOffSet)
    .Field("autoOrbit", &CameraOrbit::autoOrbit)
    .Field("minOrbitY", &CameraOrbit::minOrbitY)
    .Field("maxOrbitY", &CameraOrbit::maxOrbitY)
    .Field("orbitXSpeed", &CameraOrbit::orbitXSpeed)
    .Field("orbitYSpeed", &CameraOrbit::orbitYSpeed)
    .Field("orbitSmooth", &CameraOrbit::orbitSmooth)
    .Op("SetAutoOrbit", &CameraOrbit::SetAutoOrbit)
    .Op("AutoOrbit", &CameraOrbit::AutoOrbit)
    .Op("Orbit", &CameraOrbit::Orbit)
    .Op("UpdateOrbitXYInput", &CameraOrbit::UpdateOrbitXYInput)
    .Op("MatchTargetPosition", &CameraOrbit::MatchTargetPosition)
    .Op("MatchTargetRotation", &CameraOrbit::MatchTargetRotation);

}  // namespace KRTOOLS::Gameplay::Control::CameraSystem
