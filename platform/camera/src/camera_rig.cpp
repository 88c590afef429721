/*
 * Moves real cameras by choosing, evaluating and blending virtual ones. Once per frame
 * CameraWorld::OnLate updates each active brain, which takes the best virtual camera, has it
 * compute its state, mixes that with the last shown view during a blend, and writes the result to
 * its own object and Camera. A virtual camera builds its state in steps: ComputeState, then the
 * write to its object, then the enabled extensions. The lists, the activation counter and the
 * axis-input function are shared through the world's CameraWorld.
 */
#include "camera/camera_rig.h"

#include <cmath>

#include "camera/camera.h"
#include "camera_world.h"
#include "runtime/reflection.h"
#include "runtime/scene_object.h"
#include "runtime/world.h"

namespace ironpaw {

using camera_detail::CameraWorld;

IRONPAW_REFLECT(CameraAxis, "ironpaw.CameraAxis")
    .Field("value", &CameraAxis::value)
    .Field("maxSpeed", &CameraAxis::maxSpeed)
    .Field("inputAxisName", &CameraAxis::inputAxisName)
    .Field("invertInput", &CameraAxis::invertInput)
    .Field("minValue", &CameraAxis::minValue)
    .Field("maxValue", &CameraAxis::maxValue)
    .Field("wrap", &CameraAxis::wrap);

IRONPAW_REFLECT(CameraOrbitRig, "ironpaw.CameraOrbitRig")
    .Field("height", &CameraOrbitRig::height)
    .Field("radius", &CameraOrbitRig::radius);

IRONPAW_REFLECT(VirtualCamera, "ironpaw.VirtualCamera")
    .Field("priority", &VirtualCamera::priority)
    .Field("follow", &VirtualCamera::follow)
    .Field("lookAt", &VirtualCamera::lookAt)
    .Field("fieldOfView", &VirtualCamera::fieldOfView)
    .Op("SetPriority", &VirtualCamera::SetPriority)
    .Op("SetFollow", &VirtualCamera::SetFollow)
    .Op("SetLookAt", &VirtualCamera::SetLookAt);

IRONPAW_REFLECT(FreeLookCamera, "ironpaw.FreeLookCamera")
    .Base<VirtualCamera>()
    .Field("xAxis", &FreeLookCamera::xAxis)
    .Field("yAxis", &FreeLookCamera::yAxis)
    .Field("topRig", &FreeLookCamera::topRig)
    .Field("middleRig", &FreeLookCamera::middleRig)
    .Field("bottomRig", &FreeLookCamera::bottomRig)
    .Field("positionDamping", &FreeLookCamera::positionDamping)
    .Field("lookAtDamping", &FreeLookCamera::lookAtDamping);

IRONPAW_REFLECT(CameraExtension, "ironpaw.CameraExtension");

IRONPAW_REFLECT(CameraRecomposer, "ironpaw.CameraRecomposer")
    .Base<CameraExtension>()
    .Field("zoomScale", &CameraRecomposer::zoomScale)
    .Field("tilt", &CameraRecomposer::tilt)
    .Field("pan", &CameraRecomposer::pan)
    .Field("dutch", &CameraRecomposer::dutch);

IRONPAW_REFLECT(CameraBrain, "ironpaw.CameraBrain")
    .Field("defaultBlendTime", &CameraBrain::defaultBlendTime)
    .Field("ignoreTimeScale", &CameraBrain::ignoreTimeScale);

namespace {

// Share of a gap closed in `dt` seconds when `damping` seconds close 99% of it; independent of
// the frame rate (two half frames close as much as one whole one).
float DampFraction(float damping, float dt) {
    // No damping closes the whole gap at once, and this also keeps the division below away from 0.
    if (damping <= 0.0f) return 1.0f;
    constexpr float kLn100 = 4.60517019f;
    // With damping 1 and dt 0.5 this gives 1 - exp(-2.303) = 0.9; a second such step leaves 0.1 *
    // 0.1 of the gap, so 99% is closed after one second.
    return 1.0f - std::exp(-kLn100 * dt / damping);
}

const AxisInputFunction& NoAxisInput() {
    // Static because AxisInput returns a reference that must outlive the call.
    static const AxisInputFunction none;
    return none;
}

}  // namespace

// ---- axis input ------------------------------------------------------------------------------

void CameraRig::SetAxisInput(World& world, AxisInputFunction function) {
    if (!function) {
        // Clearing is what a deactivation does, also while the world is being torn down: it must
        // not bring the rig's state into being then.
        if (CameraWorld* cw = world.FindSystem<CameraWorld>()) cw->axisInput = nullptr;
        return;
    }
    CameraWorld::Of(world).axisInput = std::move(function);
}

const AxisInputFunction& CameraRig::AxisInput(const World& world) {
    const CameraWorld* cw = CameraWorld::Find(world);
    return cw ? cw->axisInput : NoAxisInput();
}

float CameraRig::ReadAxis(const World& world, const std::string& axisName) {
    const AxisInputFunction& fn = AxisInput(world);
    // Calling an empty std::function throws, so a world without an input function reads as 0.
    if (!fn) return 0.0f;
    float v = fn(axisName);
    // A broken reading must not poison the camera's angles for the rest of the run.
    return std::isfinite(v) ? v : 0.0f;
}

void CameraAxis::Update(const World& world, float deltaTime) {
    // The stored reading keeps its original sign; inversion affects only the movement below.
    inputAxisValue = inputAxisName.empty() ? 0.0f : CameraRig::ReadAxis(world, inputAxisName);
    const float input = invertInput ? -inputAxisValue : inputAxisValue;
    value += input * maxSpeed * deltaTime;
    const float range = maxValue - minValue;
    // An empty or reversed range cannot wrap and is clamped instead. Example with limits -180 and
    // 180: 170 plus a step of 30 is 200, Repeat(380, 360) is 20, and the value becomes -160.
    if (wrap && range > 0.0f) {
        value = minValue + Mathf::Repeat(value - minValue, range);
        // Rounding in the sum can land exactly on maxValue, which is the same point as minValue on
        // a wrapping axis; this keeps the range half-open.
        if (value >= maxValue) value = minValue;
    } else {
        value = Mathf::Clamp(value, minValue, maxValue);
    }
}

// ---- virtual cameras -------------------------------------------------------------------------

void VirtualCamera::SetFollow(SceneObject* target) {
    follow = Ref<SceneObject>(target);
}

void VirtualCamera::SetLookAt(SceneObject* target) {
    lookAt = Ref<SceneObject>(target);
}

bool VirtualCamera::IsLive() const {
    // A count and not a flag, because several brains can show the same virtual camera at once.
    return liveCount_ > 0;
}

void VirtualCamera::UpdateCameraState(float deltaTime) {
    const long frame = GetWorld().Time().frameCount;
    // A second brain asking in the same frame gets the stored state, so input and damping advance
    // once and its deltaTime is ignored. An invalidated state is recomputed even within the frame.
    if (updatedFrame_ == frame && stateValid_) return;
    updatedFrame_ = frame;

    SceneObject& o = Object();
    CameraState s;
    // The object's own pose is the starting point, so whatever ComputeState leaves alone stays as
    // placed, and rotation damping continues from the pose written last frame.
    s.position = o.Position();
    s.rotation = o.Rotation();
    s.fieldOfView = fieldOfView;
    ComputeState(s, deltaTime, stateValid_);
    // Written before the extensions run. If their changes reached the object, the next frame would
    // start from them and a constant tilt would add up frame after frame.
    o.SetPositionAndRotation(s.position, s.rotation);
    for (CameraExtension* ext : o.GetComponents<CameraExtension>())
        if (ext->IsActiveAndEnabled()) ext->PostPipeline(*this, s, deltaTime);
    state_ = s;
    stateValid_ = true;
}

void VirtualCamera::OnActivate() {
    CameraWorld& cw = CameraWorld::Of(GetWorld());
    cw.virtualCameras.emplace_back(this);
    // Later activations get larger stamps, which BestVirtualCamera uses to settle equal
    // priorities.
    activationStamp_ = ++cw.activationCounter;
    stateValid_ = false;
}

void VirtualCamera::OnDeactivate() {
    if (CameraWorld* cw = GetWorld().FindSystem<CameraWorld>()) CameraWorld::Remove(cw->virtualCameras, this);
    stateValid_ = false;
}

FreeLookCamera::FreeLookCamera() {
    xAxis.inputAxisName = "Mouse X";
    xAxis.maxSpeed = 300.0f;
    xAxis.minValue = -180.0f;
    xAxis.maxValue = 180.0f;
    xAxis.wrap = true;

    yAxis.inputAxisName = "Mouse Y";
    yAxis.value = 0.5f;
    yAxis.maxSpeed = 2.0f;
    yAxis.minValue = 0.0f;
    yAxis.maxValue = 1.0f;
    yAxis.invertInput = true;
}

CameraOrbitRig FreeLookCamera::RigAt(float y) const {
    // Clamping keeps t within 0..1 for the unclamped lerps. For y = 0.75 the pair is middle and
    // top with t = 0.5; at y = 0.5 the lower pair gives t = 1, exactly the middle rig, so the
    // halves join without a jump.
    y = Mathf::Clamp01(y);
    const CameraOrbitRig& a = y <= 0.5f ? bottomRig : middleRig;
    const CameraOrbitRig& b = y <= 0.5f ? middleRig : topRig;
    const float t = y <= 0.5f ? y * 2.0f : (y - 0.5f) * 2.0f;
    return {Mathf::LerpUnclamped(a.height, b.height, t), Mathf::LerpUnclamped(a.radius, b.radius, t)};
}

void FreeLookCamera::ComputeState(CameraState& state, float deltaTime, bool previousValid) {
    const World& world = GetWorld();
    // The axes advance even with no follow target. Position is settled before aiming, because the
    // look direction starts from the new position.
    xAxis.Update(world, deltaTime);
    yAxis.Update(world, deltaTime);

    if (const SceneObject* target = follow.Get()) {
        const Vector3 goal = target->Position();
        // Only the followed point is damped, not the camera's own position, so orbit input acts at
        // once while target movement lags. Without a valid previous state it snaps to the target.
        trackedPosition_ =
            previousValid ? Vector3::Lerp(trackedPosition_, goal, DampFraction(positionDamping, deltaTime))
                          : goal;
        const CameraOrbitRig rig = RigAt(yAxis.value);
        // The offset turns by the axis yaw alone and ignores the target's rotation; at yaw 0 the
        // camera sits at height and -radius on z from the tracked point.
        state.position = trackedPosition_ +
                         Quaternion::Euler(0.0f, xAxis.value, 0.0f) * Vector3{0.0f, rig.height, -rig.radius};
    }
    if (const SceneObject* aim = lookAt.Get()) {
        const Vector3 dir = aim->Position() - state.position;
        // Closer than about 1e-6 units there is no usable direction, so the rotation stays as it
        // was.
        if (dir.SqrMagnitude() > 1e-12f) {
            const Quaternion goal = Quaternion::LookRotation(dir);
            state.rotation = previousValid ? Quaternion::Slerp(state.rotation, goal,
                                                               DampFraction(lookAtDamping, deltaTime))
                                           : goal;
        }
    }
}

void CameraRecomposer::PostPipeline(VirtualCamera&, CameraState& state, float) {
    // Both the scale and the result are limited: 60 degrees at scale 0.5 gives 30, and at scale 4
    // the product 240 is held at 179.
    state.fieldOfView = Mathf::Clamp(state.fieldOfView * Mathf::Clamp(zoomScale, 0.01f, 10.0f), 1.0f, 179.0f);
    if (tilt != 0.0f || pan != 0.0f || dutch != 0.0f)
        state.rotation = (state.rotation * Quaternion::Euler(tilt, pan, dutch)).Normalized();
}

// ---- brain -----------------------------------------------------------------------------------

VirtualCamera* CameraWorld::BestVirtualCamera() const {
    VirtualCamera* best = nullptr;
    for (const Ref<VirtualCamera>& r : virtualCameras) {
        VirtualCamera* c = r.Get();
        if (!c || !c->IsActiveAndEnabled()) continue;
        // Equal priorities go to the larger stamp: of two cameras at priority 10 with stamps 3 and
        // 7, the second wins.
        if (!best || c->priority > best->priority ||
            (c->priority == best->priority && c->activationStamp_ > best->activationStamp_))
            best = c;
    }
    return best;
}

void CameraWorld::OnLate() {
    const Clock& clock = world_.Time();
    auto brainsNow = brains;  // a brain's update may not reshape the list under the walk
    // The copy can still hold a brain that an earlier one in this walk deactivated, hence the
    // check on each entry.
    for (const Ref<CameraBrain>& b : brainsNow)
        if (CameraBrain* brain = b.Get(); brain && brain->IsActiveAndEnabled())
            brain->ManualUpdate(brain->ignoreTimeScale ? clock.unscaledDeltaTime : clock.deltaTime);
}

void CameraBrain::SetLive(VirtualCamera* camera) {
    // The old camera may already be gone, in which case there is no count to lower. Passing
    // nullptr just releases the current one.
    if (VirtualCamera* old = live_.Get()) --old->liveCount_;
    live_ = Ref<VirtualCamera>(camera);
    if (camera) {
        ++camera->liveCount_;
        // It was not updated while another view was shown: its damping history is stale.
        camera->InvalidateState();
    }
}

void CameraBrain::ManualUpdate(float deltaTime) {
    VirtualCamera* best = CameraWorld::Of(GetWorld()).BestVirtualCamera();
    if (best != live_.Get()) {
        SetLive(best);
        // The first view after activation is a cut, as there is nothing to blend from. A switch in
        // the middle of a blend starts from the mixed view last shown, so the picture does not
        // jump.
        blending_ = best && hasShown_ && defaultBlendTime > 0.0f;
        if (blending_) {
            blendFromState_ = shown_;
            blendElapsed_ = 0.0f;
            blendDuration_ = defaultBlendTime;
        }
    }
    // hasShown_ is left set, so a virtual camera that turns up later blends in from the last view.
    if (!best) {
        blending_ = false;
        return;  // nothing to show: the camera stays where it was
    }

    // Must follow SetLive, whose invalidation makes a newly chosen camera start undamped at its
    // goal.
    best->UpdateCameraState(deltaTime);
    CameraState s = best->State();
    if (blending_) {
        blendElapsed_ += deltaTime;
        float t = Mathf::Clamp01(blendElapsed_ / blendDuration_);
        // Smoothstep eases both ends: a quarter of the way through, t = 0.0625 * 2.5 = 0.156. The
        // target state is fresh each frame, so the blend heads for a moving goal.
        t = t * t * (3.0f - 2.0f * t);
        s.position = Vector3::Lerp(blendFromState_.position, s.position, t);
        s.rotation = Quaternion::Slerp(blendFromState_.rotation, s.rotation, t);
        s.fieldOfView = Mathf::Lerp(blendFromState_.fieldOfView, s.fieldOfView, t);
        if (blendElapsed_ >= blendDuration_) blending_ = false;
    }
    shown_ = s;
    hasShown_ = true;
    Object().SetPositionAndRotation(s.position, s.rotation);
    // A brain on an object without a Camera still moves the object.
    if (Camera* cam = Object().GetComponent<Camera>()) cam->fieldOfView = s.fieldOfView;
}

void CameraBrain::OnActivate() {
    CameraWorld::Of(GetWorld()).brains.emplace_back(this);
    hasShown_ = false;
    blending_ = false;
}

void CameraBrain::OnDeactivate() {
    // Gives back the live count; otherwise the virtual camera would keep reporting itself live.
    SetLive(nullptr);
    blending_ = false;
    if (CameraWorld* cw = GetWorld().FindSystem<CameraWorld>()) CameraWorld::Remove(cw->brains, this);
}

}  // namespace ironpaw
