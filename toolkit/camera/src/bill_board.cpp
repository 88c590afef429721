/*
 * Copies the main camera's forward direction onto its object in the late update, so the object
 * stands parallel to the view rather than aimed at the camera's position.
 */
#include "camera/camera.h"
#include "toolkit/camera/camera_control.h"

using namespace ironpaw;

void BillBoard::OnLateUpdate() {
    const Camera* main = Camera::Main(GetWorld());
    if (!main) {
        // An authoring error; said once, not every frame.
        if (!reported_) Log::Error("BillBoard: there is no main camera", this);
        reported_ = true;
        return;
    }
    // Rearms the message, so losing the camera again is logged again.
    reported_ = false;
    Object().SetForward(main->Object().Forward());
}

IRONPAW_REFLECT(BillBoard, "BillBoard");
