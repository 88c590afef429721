#pragma once
/// The virtual-camera rig: virtual cameras compute where a view should be, a `CameraBrain` on the
/// real camera shows the best of them.
///
/// Quick guide:
/// - Put a `Camera` and a `CameraBrain` on one object, and one or more virtual cameras elsewhere.
///   Each frame, in the late phase (after every `OnLateUpdate`, before the UI builds its draw
///   list), each active brain picks the active virtual camera of highest `priority` (a tie goes to
///   the one activated last), updates it and copies its position, rotation and field of view to
///   its own object and `Camera`. When the choice changes, the brain blends from the old view to
///   the new one over `defaultBlendTime`.
///   Only the virtual cameras a brain shows are updated; one that becomes live snaps to its goal.
/// - `FreeLookCamera` orbits its `follow` target on three rings (top, middle, bottom) and aims at
///   its `lookAt` target. Its x axis is the yaw in degrees, its y axis blends the rings from 0
///   (bottom) through 0.5 (middle) to 1 (top). Both axes read named input axes ("Mouse X",
///   "Mouse Y") through the world's axis-input function (`CameraRig::SetAxisInput`); without one
///   installed every axis reads 0. There is one function per world, so that worlds (and tests)
///   stay apart; the touch-controls bridge installs it on activation and clears it on deactivation.
/// - Extensions (`CameraExtension`, e.g. `CameraRecomposer`) on a virtual camera's object adjust
///   its result after the rig has placed and aimed it, without moving its base pose.
/// - Time: scaled frame time, or real time when the brain's `ignoreTimeScale` is set.
///
/// Main thread only.

#include <functional>
#include <string>

#include "runtime/component.h"
#include "runtime/math.h"
#include "runtime/object.h"

namespace ironpaw {

class Camera;
class SceneObject;
class World;
namespace camera_detail {
class CameraWorld;
}

/// Reads a named input axis (e.g. "Mouse X"); returns the axis value for this frame.
using AxisInputFunction = std::function<float(const std::string& axisName)>;

namespace CameraRig {
/// Installs the world's axis-input function, replacing the one installed; an empty function
/// removes it (every axis then reads 0).
void SetAxisInput(World& world, AxisInputFunction function);
/// The installed function (empty when none).
const AxisInputFunction& AxisInput(const World& world);
/// Asks the installed function for `axisName`; 0 when none is installed.
float ReadAxis(const World& world, const std::string& axisName);
}  // namespace CameraRig

/// Where a view is: what a virtual camera produces and a brain shows.
struct CameraState {
    Vector3 position;
    Quaternion rotation;
    /// Vertical field of view, degrees.
    float fieldOfView = 60.0f;
};

class VirtualCamera;

/// Adjusts a virtual camera's result after it has been placed and aimed; sits on the virtual
/// camera's object. Extensions run in the order they were added.
class CameraExtension : public Component {
public:
    /// Changes `state` in place; `deltaTime` is the rig's frame time in seconds.
    virtual void PostPipeline(VirtualCamera& camera, CameraState& state, float deltaTime) = 0;
};

/// A view the rig can show. Subclasses compute the view in `ComputeState`; one that overrides
/// `OnActivate` or `OnDeactivate` calls the base version.
class VirtualCamera : public Component {
public:
    /// Higher wins. Ties: the one activated last.
    int priority = 10;
    /// What the camera follows (moves with); empty: it stays where its object is.
    Ref<SceneObject> follow;
    /// What the camera aims at; empty: it keeps its object's rotation.
    Ref<SceneObject> lookAt;
    /// Vertical field of view of the lens, degrees. [Limit: 1..179]
    float fieldOfView = 60.0f;

    void SetPriority(int value) { priority = value; }
    /// Sets the follow target (nullptr clears it).
    void SetFollow(SceneObject* target);
    /// Sets the look-at target (nullptr clears it).
    void SetLookAt(SceneObject* target);

    /// The view of the last update, extensions applied.
    const CameraState& State() const { return state_; }
    /// True while some brain shows this camera (or blends to it).
    bool IsLive() const;
    /// Makes the next update snap to its goal instead of easing (damping starts over).
    void InvalidateState() { stateValid_ = false; }

    /// Brings `State()` up to date for this frame (once per frame; later calls do nothing).
    void UpdateCameraState(float deltaTime);

    void OnActivate() override;
    void OnDeactivate() override;

protected:
    /// Computes the base view (no extensions) into `state`, which arrives holding this object's
    /// pose and the lens `fieldOfView`. `previousValid` is false on the first update after
    /// activation, after becoming live, or after `InvalidateState`: damping snaps then. The base
    /// pose is written back to this camera's own object (extensions never move the object).
    virtual void ComputeState(CameraState& state, float deltaTime, bool previousValid) = 0;

private:
    friend class CameraBrain;
    friend class camera_detail::CameraWorld;
    CameraState state_;
    bool stateValid_ = false;
    long updatedFrame_ = -1;
    uint64_t activationStamp_ = 0;
    int liveCount_ = 0;
};

/// One input axis of a free-look camera.
struct CameraAxis {
    /// Current value (degrees for yaw, 0..1 for the ring blend).
    float value = 0.0f;
    /// Change per second at an input of 1. [Limit: >= 0]
    float maxSpeed = 300.0f;
    /// Axis to read through the world's axis-input function; empty: no input.
    std::string inputAxisName;
    /// Negates the input.
    bool invertInput = false;
    float minValue = -180.0f;
    float maxValue = 180.0f;
    /// Wrap around between minValue and maxValue instead of stopping at them.
    bool wrap = false;
    /// Input read in the last update (run-time).
    float inputAxisValue = 0.0f;

    /// Reads the input, moves `value` by input x maxSpeed x deltaTime, then wraps or clamps.
    void Update(const World& world, float deltaTime);
};

/// One ring of a free-look camera: height above the follow target and horizontal radius.
struct CameraOrbitRig {
    float height = 0.0f;
    /// [Limit: >= 0]
    float radius = 1.0f;
};

/// Orbits its follow target on three rings, aims at its look-at target.
///
/// Position = damped follow position + yaw rotation about world up of (0, height, -radius), where
/// height and radius blend linearly from the bottom ring (y = 0) to the middle ring (y = 0.5) to
/// the top ring (y = 1). A yaw of 0 puts the camera behind the target (towards -z) looking +z.
class FreeLookCamera : public VirtualCamera {
public:
    FreeLookCamera();

    /// Yaw in degrees about world up, from "Mouse X"; wraps between -180 and 180.
    CameraAxis xAxis;
    /// Ring blend 0..1, from "Mouse Y" (inverted: pushing up lowers the camera).
    CameraAxis yAxis;
    CameraOrbitRig topRig{4.5f, 1.75f};
    CameraOrbitRig middleRig{2.5f, 3.0f};
    CameraOrbitRig bottomRig{0.4f, 1.3f};
    /// Seconds for the followed position to close 99% of a gap; 0: rigid. [Limit: >= 0]
    float positionDamping = 0.2f;
    /// Seconds for the aim to close 99% of a gap; 0: rigid. [Limit: >= 0]
    float lookAtDamping = 0.0f;

    /// Height and radius at a ring blend `y` (clamped to 0..1).
    CameraOrbitRig RigAt(float y) const;

protected:
    void ComputeState(CameraState& state, float deltaTime, bool previousValid) override;

private:
    Vector3 trackedPosition_;
};

/// Changes a virtual camera's final framing: zoom and small turns.
class CameraRecomposer : public CameraExtension {
public:
    /// Multiplies the field of view: below 1 zooms in. [Limit: 0.01..10]
    float zoomScale = 1.0f;
    /// Degrees about the camera's right axis (positive looks down).
    float tilt = 0.0f;
    /// Degrees about the camera's up axis (positive looks right).
    float pan = 0.0f;
    /// Degrees of roll about the camera's forward axis.
    float dutch = 0.0f;

    void PostPipeline(VirtualCamera& camera, CameraState& state, float deltaTime) override;
};

/// Shows the best virtual camera through the `Camera` on its own object.
class CameraBrain : public Component {
public:
    /// Seconds to blend from one live camera to the next (ease in and out); 0: cut.
    float defaultBlendTime = 1.0f;
    /// Uses real frame time instead of scaled (the rig then moves while the game is paused).
    bool ignoreTimeScale = false;

    /// The virtual camera shown (or blended to), or nullptr.
    VirtualCamera* ActiveVirtualCamera() const { return live_.Get(); }
    bool IsBlending() const { return blending_; }
    /// The view shown in the last update.
    const CameraState& CurrentState() const { return shown_; }

    /// One late-phase update (the rig's world system calls this).
    void ManualUpdate(float deltaTime);

    void OnActivate() override;
    void OnDeactivate() override;

private:
    void SetLive(VirtualCamera* camera);

    Ref<VirtualCamera> live_;
    // A blend starts from the view on screen at the switch, so a switch in the middle of a blend
    // continues smoothly from wherever the view was.
    CameraState blendFromState_;
    CameraState shown_;
    bool hasShown_ = false;
    bool blending_ = false;
    float blendElapsed_ = 0.0f;
    float blendDuration_ = 0.0f;
};

}  // namespace ironpaw
