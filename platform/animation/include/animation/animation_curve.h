#pragma once
/// `AnimationCurve`: a keyframed function of one float, with wrap modes before the first and
/// after the last key. Used for bone tracks of clips and for authored shaping curves (a force
/// shaped over a state's normalized time, a speed over a jump).
///
/// Authored forms (field codec below):
/// - a number: a constant curve (`forceGraph: 1`);
/// - a map: `{keys: [[t, v, inTangent, outTangent], ...], preWrap: Clamp, postWrap: Loop}`;
///   both wrap entries are optional (default `Clamp`);
/// - a sequence of keys: `[[0, 0], [1, 1]]`, the same as `{keys: ...}` with both wraps `Clamp`.
/// A key is `[time, value]` or `[time, value, inTangent, outTangent]`. A key without tangents gets
/// smooth automatic ones: the slope between its two neighbours (one-sided at the ends), so two
/// such keys make a straight line. Keys are sorted by time on load (stable for equal times).
/// Tangents are slopes (value units per time unit). In curves built in code an infinite tangent
/// holds the key's value up to the next key (a step); authored numbers are always finite.

#include <vector>

#include "runtime/reflection.h"

namespace ironpaw {

/// What a curve does outside the time range of its keys.
enum class CurveWrapMode {
    /// The value of the nearest end key.
    Clamp = 0,
    /// The key range repeats.
    Loop = 1,
    /// The key range plays forwards, then backwards, and so on.
    PingPong = 2,
};

/// One key of a curve.
struct Keyframe {
    /// Time of the key (curve's own units: seconds for clips, normalized time for shaping curves).
    float time = 0;
    float value = 0;
    /// Slope arriving at the key (value per time unit); infinite: step.
    float inTangent = 0;
    /// Slope leaving the key (value per time unit); infinite: step to the next key.
    float outTangent = 0;
};

class AnimationCurve {
public:
    /// Keys in ascending time order. Code that edits this list directly must keep the order
    /// (`AddKey` does).
    std::vector<Keyframe> keys;
    /// Before the first key.
    CurveWrapMode preWrapMode = CurveWrapMode::Clamp;
    /// After the last key.
    CurveWrapMode postWrapMode = CurveWrapMode::Clamp;

    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> sortedKeys) : keys(std::move(sortedKeys)) {}

    /// Value at `time`: cubic Hermite between the two keys around it, wrapped outside the key
    /// range. An empty curve gives 0, a one-key curve that key's value everywhere. A NaN time
    /// gives the first key's value.
    float Evaluate(float time) const;

    /// Inserts a key keeping the time order (after keys of the same time); returns its index.
    int AddKey(const Keyframe& key);
    int AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0, 0}); }
    /// Number of keys; a curve without keys is "not authored" in clip tracks.
    int Length() const { return static_cast<int>(keys.size()); }
    bool Empty() const { return keys.empty(); }
    /// Time of the last key minus time of the first (0 with fewer than two keys).
    float Duration() const { return keys.size() < 2 ? 0.0f : keys.back().time - keys.front().time; }

    /// Straight line from (t0, v0) to (t1, v1), clamped outside.
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    /// S-shaped ease from (t0, v0) to (t1, v1): zero slope at both ends, clamped outside.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    /// The value `v` from t0 to t1 (and, clamped, everywhere).
    static AnimationCurve Constant(float t0, float t1, float v);
};

/// Sets automatic tangents (slope between neighbours, one-sided at the ends) on the keys of
/// `curve` whose index is flagged in `autoKeys`.
void SmoothTangents(AnimationCurve& curve, const std::vector<bool>& autoKeys);

template <>
struct FieldCodec<AnimationCurve> : TrivialCopy<AnimationCurve> {
    static void Load(const DataNode& n, AnimationCurve& out, LoadContext& ctx);
};

}  // namespace ironpaw
