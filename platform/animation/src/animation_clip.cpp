/*
 * Samples position, scale and rotation curves, works out how long a clip lasts, and loads vector
 * and rotation curves from data nodes. Sampling relies on keys sorted by time, and both loaders
 * keep that order as they insert each key. A loader fills a local curve and assigns it at the end,
 * so one bad key is reported through the load context while the good ones still load, and a node
 * of the wrong shape leaves the target as it was.
 */
#include "animation/animation_clip.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ironpaw {

IRONPAW_REFLECT(BoneTrack, "ironpaw.BoneTrack")
    .Field("path", &BoneTrack::path)
    .Field("position", &BoneTrack::position)
    .Field("rotation", &BoneTrack::rotation)
    .Field("eulerRotation", &BoneTrack::eulerRotation)
    .Field("scale", &BoneTrack::scale);

IRONPAW_REFLECT(AnimationClip, "ironpaw.AnimationClip")
    .Field("length", &AnimationClip::length)
    .Field("loop", &AnimationClip::loop)
    .Field("tracks", &AnimationClip::tracks)
    .Field("rootBone", &AnimationClip::rootBone)
    .Field("rootPosition", &AnimationClip::rootPosition)
    .Field("rootRotation", &AnimationClip::rootRotation);

// Each axis falls back on its own. With keys on y only and a fallback of (1, 2, 3), the result is
// (1, value of the y curve, 3), where evaluating the empty curves would have given 0.
Vector3 Vector3Curve::Evaluate(float time, const Vector3& fallback) const {
    return {x.Empty() ? fallback.x : x.Evaluate(time), y.Empty() ? fallback.y : y.Evaluate(time),
            z.Empty() ? fallback.z : z.Evaluate(time)};
}

float Vector3Curve::LastKeyTime() const {
    float t = 0;
    // Reading only the last key is enough because keys stay in ascending time. Starting from 0
    // means a curve whose keys all lie before 0 reports 0.
    for (const AnimationCurve* c : {&x, &y, &z})
        if (!c->Empty()) t = std::max(t, c->keys.back().time);
    return t;
}

Quaternion QuaternionCurve::Evaluate(float time) const {
    if (keys.empty()) return Quaternion::Identity();
    // The negated comparison also catches NaN, which would otherwise reach the binary search.
    if (keys.size() == 1 || !(time > keys.front().time)) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    auto it = std::upper_bound(keys.begin(), keys.end(), time,
                               [](float t, const QuaternionKey& k) { return t < k.time; });
    // The checks above leave a time strictly inside the key range, so the search returns neither
    // begin nor end and `it - 1` is valid. With keys at 0, 1, 1, 2 and time 1, the second key at 1
    // starts the segment.
    const QuaternionKey& b = *it;
    const QuaternionKey& a = *(it - 1);
    float dt = b.time - a.time;
    if (dt <= 0) return b.value;
    return Quaternion::Slerp(a.value, b.value, (time - a.time) / dt);
}

float AnimationClip::Length() const {
    // A positive, finite authored length wins. Otherwise the latest key of the root curves and all
    // tracks decides, and a clip with no key after 0 counts as one second, so the result is above
    // zero in each case.
    if (length > 0 && std::isfinite(length)) return length;
    float t = std::max(rootPosition.LastKeyTime(), rootRotation.LastKeyTime());
    for (const BoneTrack& track : tracks) {
        t = std::max({t, track.position.LastKeyTime(), track.rotation.LastKeyTime(),
                      track.eulerRotation.LastKeyTime(), track.scale.LastKeyTime()});
    }
    return t > 0 ? t : 1.0f;
}

void AnimationClip::SampleRoot(float time, Vector3& position, Quaternion& rotation) const {
    time = Mathf::Clamp(time, 0.0f, Length());
    position = rootPosition.Evaluate(time, Vector3::Zero());
    // Angles are interpolated per axis before the conversion, so keys from 0 to 360 degrees turn
    // all the way round, where a slerp between the two end rotations would stand still.
    rotation = rootRotation.Any() ? Quaternion::Euler(rootRotation.Evaluate(time, Vector3::Zero()))
                                  : Quaternion::Identity();
}

// The reference points into `tracks`, so adding another track may invalidate it.
BoneTrack& AnimationClip::AddTrack(std::string path) {
    tracks.push_back(BoneTrack{});
    tracks.back().path = std::move(path);
    return tracks.back();
}

void FieldCodec<Vector3Curve>::Load(const DataNode& n, Vector3Curve& out, LoadContext& ctx) {
    Vector3Curve curve;
    if (n.IsNull()) {
        out = curve;
        return;
    }
    if (n.IsSequence()) {
        // Keys [t, x, y, z], one per item; each axis gets smooth automatic tangents.
        for (size_t i = 0; i < n.items.size(); ++i) {
            ctx.PushField("[" + std::to_string(i) + "]");
            float f[4];
            int count = 0;
            if (codec::LoadFloats(n.items[i], f, 4, 4, count, ctx)) {
                if (!std::isfinite(f[0]) || !std::isfinite(f[1]) || !std::isfinite(f[2]) ||
                    !std::isfinite(f[3])) {
                    ctx.Error(n.items[i], "a key's time and values must be finite");
                } else {
                    curve.x.AddKey(f[0], f[1]);
                    curve.y.AddKey(f[0], f[2]);
                    curve.z.AddKey(f[0], f[3]);
                }
            }
            ctx.PopField();
        }
        // Each accepted key went to all three axes, so one flag list fits them all. Tangents wait
        // until the loop is done because they depend on neighbouring keys.
        std::vector<bool> all(curve.x.keys.size(), true);
        SmoothTangents(curve.x, all);
        SmoothTangents(curve.y, all);
        SmoothTangents(curve.z, all);
        out = std::move(curve);
        return;
    }
    if (!n.IsMap()) {
        ctx.Error(n, "expected keys [[t, x, y, z], ...] or per-axis curves {x: ..., y: ..., z: ...}");
        return;
    }
    for (const auto& [key, value] : n.entries) {
        AnimationCurve* axis = key == "x"   ? &curve.x
                               : key == "y" ? &curve.y
                               : key == "z" ? &curve.z
                                            : nullptr;
        if (!axis) {
            ctx.Error(value, "unknown axis '" + key + "' (expected x, y, z)");
            continue;
        }
        ctx.PushField(key);
        FieldCodec<AnimationCurve>::Load(value, *axis, ctx);
        ctx.PopField();
    }
    out = std::move(curve);
}

void FieldCodec<QuaternionCurve>::Load(const DataNode& n, QuaternionCurve& out, LoadContext& ctx) {
    QuaternionCurve curve;
    if (n.IsNull()) {
        out = curve;
        return;
    }
    if (!n.IsSequence()) {
        ctx.Error(n, "expected rotation keys [[t, x, y, z], ...] (Euler degrees) or [[t, x, y, z, w], ...]");
        return;
    }
    for (size_t i = 0; i < n.items.size(); ++i) {
        ctx.PushField("[" + std::to_string(i) + "]");
        float f[5];
        int count = 0;
        if (codec::LoadFloats(n.items[i], f, 4, 5, count, ctx)) {
            bool finite = true;
            for (int k = 0; k < count; ++k)
                finite = finite && std::isfinite(f[k]);
            // Four numbers are a time and Euler angles, five a time and a quaternion; `f[4]` is
            // only filled, and only read, in the second case.
            Quaternion q =
                count == 4 ? Quaternion::Euler(f[1], f[2], f[3]) : Quaternion{f[1], f[2], f[3], f[4]};
            // This is the squared length, so the limit of 1e-12 refuses quaternions shorter than
            // 1e-6, which cannot be normalized reliably. Finiteness is tested first because a NaN
            // length would pass this limit.
            float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
            if (!finite) {
                ctx.Error(n.items[i], "a rotation key must be finite");
            } else if (norm < 1e-12f) {
                ctx.Error(n.items[i], "a quaternion key must not be zero");
            } else {
                QuaternionKey key{f[0], q.Normalized()};
                // Keys may be authored in any order; a key with the time of an earlier one goes
                // after it.
                auto it = std::upper_bound(curve.keys.begin(), curve.keys.end(), key.time,
                                           [](float t, const QuaternionKey& k) { return t < k.time; });
                curve.keys.insert(it, key);
            }
        }
        ctx.PopField();
    }
    out = std::move(curve);
}

}  // namespace ironpaw
