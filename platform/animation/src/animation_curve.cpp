/*
 * Evaluates scalar keyframe curves as cubic Hermite segments, builds a few standard shapes and
 * loads curves from data. Everything rests on keys being in ascending time: `AddKey` inserts in
 * place, the loader sorts, and evaluation finds its segment by binary search. When loading, keys
 * written without tangents get them from their neighbours, which can only happen after the sort.
 */
#include "animation/animation_curve.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeindex>

namespace ironpaw {

IRONPAW_REFLECT_ENUM(CurveWrapMode, "ironpaw.CurveWrapMode",
                     {{"Clamp", CurveWrapMode::Clamp},
                      {"Loop", CurveWrapMode::Loop},
                      {"PingPong", CurveWrapMode::PingPong}});

namespace {

// Maps a time outside [start, end] back into it by the wrap mode; `end > start`.
float Wrap(float t, float start, float end, CurveWrapMode mode) {
    float span = end - start;
    // For keys from 1 to 3 and a time of 4.5, the offset is 3.5 over a span of 2. Loop gives 1 +
    // 1.5 = 2.5; PingPong is on its way back and gives 1 + 0.5 = 1.5.
    switch (mode) {
        case CurveWrapMode::Loop:
            return start + Mathf::Repeat(t - start, span);
        case CurveWrapMode::PingPong:
            return start + Mathf::PingPong(t - start, span);
        case CurveWrapMode::Clamp:
        default:
            return Mathf::Clamp(t, start, end);
    }
}

float Hermite(const Keyframe& a, const Keyframe& b, float t) {
    float dt = b.time - a.time;
    if (dt <= 0) return b.value;
    // An infinite tangent on either side of the segment makes it a step that holds the first value
    // until the second key. This must come before the arithmetic, where infinity times a zero
    // weight would give NaN.
    if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return t >= b.time ? b.value : a.value;
    // Tangents are in value per unit of time, so they are scaled by `dt` to suit `s`, which runs
    // from 0 to 1. From (0, 0) to (2, 4) with both tangents 2, time 1 gives 0.125*2*2 + 0.5*4 -
    // 0.125*2*2 = 2.
    float s = (t - a.time) / dt;
    float s2 = s * s;
    float s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace

float AnimationCurve::Evaluate(float time) const {
    const size_t n = keys.size();
    if (n == 0) return 0;
    if (n == 1 || std::isnan(time)) return keys.front().value;
    const float start = keys.front().time;
    const float end = keys.back().time;
    if (time < start || time > end) {
        CurveWrapMode mode = time < start ? preWrapMode : postWrapMode;
        // Wrapping needs a span above zero and a finite time; without them the nearer end value is
        // held, as for Clamp. A time exactly on the last key never gets here, so a looping curve
        // still returns its last value there.
        if (!(end > start) || mode == CurveWrapMode::Clamp || !std::isfinite(time))
            return time < start ? keys.front().value : keys.back().value;
        time = Wrap(time, start, end, mode);
    }
    // First key strictly after `time`; the segment ends there (the last segment at the very end).
    auto it = std::upper_bound(keys.begin(), keys.end(), time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    // At the very end the search returns `n`, which is pulled back to the last segment. The lower
    // bound keeps `hi - 1` from wrapping round as an unsigned number.
    size_t hi = static_cast<size_t>(it - keys.begin());
    if (hi >= n) hi = n - 1;
    if (hi == 0) hi = 1;
    return Hermite(keys[hi - 1], keys[hi], time);
}

int AnimationCurve::AddKey(const Keyframe& key) {
    auto it = std::upper_bound(keys.begin(), keys.end(), key.time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    it = keys.insert(it, key);
    return static_cast<int>(it - keys.begin());
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Equal slopes that match the line make the Hermite segment straight.
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    // Flat tangents at both ends give 3s^2 - 2s^3: a quarter of the way through, about 0.156 of
    // the change is done.
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
    return AnimationCurve({{t0, v, 0, 0}, {t1, v, 0, 0}});
}

void SmoothTangents(AnimationCurve& curve, const std::vector<bool>& autoKeys) {
    auto& k = curve.keys;
    const size_t n = k.size();
    auto slope = [&](size_t a, size_t b) {
        float dt = k[b].time - k[a].time;
        return dt > 0 ? (k[b].value - k[a].value) / dt : 0.0f;
    };
    // An inner key takes the slope between its two neighbours, an end key that of its only
    // segment. Keys (0, 0), (1, 2), (4, 3) get 2, 0.75 and 1/3. Keys whose flag is false keep
    // their authored tangents.
    for (size_t i = 0; i < n && i < autoKeys.size(); ++i) {
        if (!autoKeys[i]) continue;
        float m = 0;
        if (n >= 2) {
            if (i == 0)
                m = slope(0, 1);
            else if (i == n - 1)
                m = slope(n - 2, n - 1);
            else
                m = slope(i - 1, i + 1);
        }
        k[i].inTangent = k[i].outTangent = m;
    }
}

namespace {

void LoadKeys(const DataNode& n, AnimationCurve& out, LoadContext& ctx) {
    if (!n.IsSequence()) {
        ctx.Error(n, "expected a list of keys [time, value] or [time, value, inTangent, outTangent]");
        return;
    }
    struct Loaded {
        Keyframe key;
        // Stored beside the key so that the flag moves with it through the sort.
        bool automatic;
    };
    std::vector<Loaded> loaded;
    loaded.reserve(n.items.size());
    for (size_t i = 0; i < n.items.size(); ++i) {
        ctx.PushField("keys[" + std::to_string(i) + "]");
        float f[4] = {0, 0, 0, 0};
        int count = 0;
        if (codec::LoadFloats(n.items[i], f, 2, 4, count, ctx)) {
            if (count == 3) {
                ctx.Error(n.items[i], "a key is [time, value] or [time, value, inTangent, outTangent]");
            } else if (!std::isfinite(f[0]) || !std::isfinite(f[1])) {
                ctx.Error(n.items[i], "a key's time and value must be finite");
            } else {
                loaded.push_back({{f[0], f[1], f[2], f[3]}, count == 2});
            }
        }
        ctx.PopField();
    }
    // A stable sort keeps keys of equal time in authored order, so a jump written as two keys at
    // one time goes the way it was written.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const Loaded& a, const Loaded& b) { return a.key.time < b.key.time; });
    out.keys.clear();
    std::vector<bool> autoKeys;
    for (const Loaded& l : loaded) {
        out.keys.push_back(l.key);
        autoKeys.push_back(l.automatic);
    }
    SmoothTangents(out, autoKeys);
}

void LoadWrap(const DataNode& n, CurveWrapMode& out, LoadContext& ctx) {
    int v = 0;
    if (codec::LoadEnum(n, std::type_index(typeid(CurveWrapMode)), v, ctx))
        out = static_cast<CurveWrapMode>(v);
}

}  // namespace

void FieldCodec<AnimationCurve>::Load(const DataNode& n, AnimationCurve& out, LoadContext& ctx) {
    if (n.IsNull()) {
        out = AnimationCurve();
        return;
    }
    // A bare number is a constant curve: with a single key, evaluation returns its value at any
    // time.
    if (n.IsScalar()) {
        double v = 0;
        if (!codec::LoadFloat(n, v, ctx)) return;
        out = AnimationCurve({{0, static_cast<float>(v), 0, 0}});
        return;
    }
    AnimationCurve curve;
    if (n.IsSequence()) {
        LoadKeys(n, curve, ctx);
        out = std::move(curve);
        return;
    }
    // Entries may come in any order, since loading keys leaves the wrap modes alone.
    for (const auto& [key, value] : n.entries) {
        if (key == "keys") {
            LoadKeys(value, curve, ctx);
        } else if (key == "preWrap") {
            LoadWrap(value, curve.preWrapMode, ctx);
        } else if (key == "postWrap") {
            LoadWrap(value, curve.postWrapMode, ctx);
        } else {
            ctx.Error(value, "unknown curve entry '" + key + "' (expected keys, preWrap, postWrap)");
        }
    }
    out = std::move(curve);
}

}  // namespace ironpaw
