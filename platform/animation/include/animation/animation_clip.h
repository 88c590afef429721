#pragma once
/// `AnimationClip`: an authored record of keyframed bone poses, with optional root motion.
///
/// Authored form (`*.asset`):
/// ```
/// type: ironpaw.AnimationClip
/// length: 1.0                    # seconds; 0 or absent: the time of the latest key
/// loop: true
/// tracks:
///   - path: Pelvis/Spine         # bone under the animated object; "" is the object itself
///     position: [[0, 0, 1, 0], [0.5, 0, 1.1, 0], [1, 0, 1, 0]]   # keys [t, x, y, z]
///     rotation: [[0, 0, 0, 0], [0.5, 10, 0, 0], [1, 0, 0, 0]]    # [t, x, y, z] Euler degrees
///                                                                 # or [t, x, y, z, w]
///     eulerRotation: {x: [[0, 0], [1, 90]]}  # per-axis curves in degrees (instead of rotation)
///     scale: {y: {keys: [[0, 1], [1, 2]]}}   # per-axis curves; missing axes are not animated
/// rootBone: Pelvis               # optional: where root motion plays when it is not applied
/// rootPosition: [[0, 0, 0, 0], [1, 0, 0, 1.5]]   # root motion in the body's axes (metres)
/// rootRotation: {y: [[0, 0], [1, 90]]}           # root turn, Euler degrees
/// ```
/// Position and scale tracks, `eulerRotation` and the root curves are `Vector3Curve`s: either a
/// map of per-axis curves `{x: curve, y: curve, z: curve}` (see animation_curve.h) or a list of
/// keys `[t, x, y, z]`, each axis then getting smooth automatic tangents. Quaternion rotation keys
/// (`rotation`) are interpolated along the shortest arc, linearly in time.
///
/// A clip is shared by every animator that plays it and keeps no per-body state.

#include <memory>
#include <string>
#include <vector>

#include "animation/animation_curve.h"
#include "runtime/asset_record.h"
#include "runtime/math.h"

namespace ironpaw {

/// Three per-axis curves; an axis without keys is not animated.
struct Vector3Curve {
    AnimationCurve x, y, z;

    /// True when at least one axis has keys.
    bool Any() const { return !x.Empty() || !y.Empty() || !z.Empty(); }
    /// The animated axes at `time`; axes without keys keep `fallback`'s value.
    Vector3 Evaluate(float time, const Vector3& fallback) const;
    /// Time of the latest key of the three axes (0 when none).
    float LastKeyTime() const;
};

/// One rotation key.
struct QuaternionKey {
    float time = 0;
    Quaternion value;
};

/// Rotation keys, spherically interpolated between neighbours; clamped outside the key range.
struct QuaternionCurve {
    /// Keys in ascending time order.
    std::vector<QuaternionKey> keys;

    bool Empty() const { return keys.empty(); }
    /// The rotation at `time` (identity when there are no keys).
    Quaternion Evaluate(float time) const;
    float LastKeyTime() const { return keys.empty() ? 0.0f : keys.back().time; }
};

/// The animated channels of one bone.
struct BoneTrack {
    /// Slash-separated path of names under the animated object ("Pelvis/Spine/Head"); empty: the
    /// animated object itself.
    std::string path;
    /// Local position (metres, in the parent's space).
    Vector3Curve position;
    /// Local rotation keys; takes precedence over `eulerRotation` when both are authored.
    QuaternionCurve rotation;
    /// Local rotation as per-axis Euler curves (degrees, applied z, then x, then y); axes without
    /// keys keep the bone's rest angle.
    Vector3Curve eulerRotation;
    /// Local scale.
    Vector3Curve scale;

    bool AnimatesPosition() const { return position.Any(); }
    bool AnimatesRotation() const { return !rotation.Empty() || eulerRotation.Any(); }
    bool AnimatesScale() const { return scale.Any(); }
};

class AnimationClip : public AssetRecord {
public:
    /// Seconds. 0 or less: the time of the latest key of all curves (1 second when that is 0 too).
    float length = 0;
    /// The clip repeats; otherwise it holds its last pose once its length has played.
    bool loop = false;
    /// Bone tracks; several tracks may name the same bone (later tracks win per channel).
    std::vector<BoneTrack> tracks;
    /// Bone that shows the root motion when the animator does not apply it to the body; empty: the
    /// root motion is then simply not played.
    std::string rootBone;
    /// Root position over time, in the body's local axes (metres), relative to nothing: only its
    /// changes matter.
    Vector3Curve rootPosition;
    /// Root rotation over time as Euler degrees in the body's local axes; only its changes matter.
    Vector3Curve rootRotation;

    /// The length used for playback (see `length`), always > 0.
    float Length() const;
    /// True when the clip carries root-motion curves.
    bool HasRootMotion() const { return rootPosition.Any() || rootRotation.Any(); }
    /// Root pose at clip time `time` (clamped to 0..Length()).
    void SampleRoot(float time, Vector3& position, Quaternion& rotation) const;

    /// Appends a track for `path` and returns it (code-built clips, tests).
    BoneTrack& AddTrack(std::string path);
};

template <>
struct FieldCodec<Vector3Curve> : TrivialCopy<Vector3Curve> {
    static void Load(const DataNode& n, Vector3Curve& out, LoadContext& ctx);
};
template <>
struct FieldCodec<QuaternionCurve> : TrivialCopy<QuaternionCurve> {
    static void Load(const DataNode& n, QuaternionCurve& out, LoadContext& ctx);
};

}  // namespace ironpaw
