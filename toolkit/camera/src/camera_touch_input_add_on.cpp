/*
 * Feeds the camera rig's axis queries from the input system and eases the zoom. Activation
 * installs a callback on the world's rig and deactivation clears it; between them, each update
 * turns scroll readings into a zoom goal that is kept until the other axis is used.
 */
#include "input/input.h"
#include "toolkit/camera/camera_control.h"

using namespace ironpaw;

namespace {
// Zoom goals of the two scroll axes: the first zooms in, the second back out to the lens.
constexpr float kZoomedIn = 0.6f;
constexpr float kZoomedOut = 1.0f;
constexpr float kScrollThreshold = 0.1f;
}  // namespace

void CameraTouchInputAddOn::OnActivate() {
    cameraRecomposer = Object().GetComponent<CameraRecomposer>();
    if (!cameraRecomposer) Log::Error("CameraTouchInputAddOn: needs a CameraRecomposer on its object", this);
    // The callback holds a reference rather than a bare pointer, so it reads 0 if this component
    // is gone when the rig asks.
    Ref<CameraTouchInputAddOn> self(this);
    CameraRig::SetAxisInput(GetWorld(), [self](const std::string& axisName) {
        CameraTouchInputAddOn* addOn = self.Get();
        return addOn ? addOn->HandleAxisInputDelegate(axisName) : 0.0f;
    });
}

void CameraTouchInputAddOn::OnDeactivate() {
    CameraRig::SetAxisInput(GetWorld(), {});
}

void CameraTouchInputAddOn::OnUpdate() {
    Input& input = Input::Of(GetWorld());
    // The first axis wins when both pass the threshold.
    if (input.GetAxisRaw("Mouse ScrollWheel") > kScrollThreshold)
        targetZoomScale = kZoomedIn;
    else if (input.GetAxisRaw("Mouse ScrollWheel Secondary") > kScrollThreshold)
        targetZoomScale = kZoomedOut;
    // The frame time is the blend factor: at 0.02, a scale of 1 heading for 0.6 moves to 0.992.
    // The clamp stops a frame longer than a second from overshooting.
    if (CameraRecomposer* recomposer = cameraRecomposer.Get())
        recomposer->zoomScale =
            Mathf::Lerp(recomposer->zoomScale, targetZoomScale, Mathf::Clamp01(GetWorld().Time().deltaTime));
}

float CameraTouchInputAddOn::HandleAxisInputDelegate(const std::string& axisName) {
    if (axisName == "Mouse X" || axisName == "Mouse Y") return Input::Of(GetWorld()).GetAxis(axisName);
    Log::Warning("Input <" + axisName + "> not recognized.", this);
    return 0;
}

IRONPAW_REFLECT(CameraTouchInputAddOn, "CameraTouchInputAddOn")
    .Field("targetZoomScale", &CameraTouchInputAddOn::targetZoomScale);
