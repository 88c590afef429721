/*
 * Plays a controller's layered state machines on a tree of scene objects. Each animator owns a
 * runtime, built on first use from the controller's compiled form, that holds parameter values,
 * the progress of each layer, behaviour copies and bone bindings. An update steps the layers in
 * order, then samples and blends their clips into one pose, writes it to the bones, and last turns
 * the root step into world deltas for the root motion handler. Parameter setters and `Play` only
 * store a request that the layer step reads. While an update runs, controller changes and rebinds
 * wait, because the step holds references into the runtime.
 */
#include "animation/animator.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "compiled_controller.h"
#include "runtime/log.h"
#include "runtime/reflection.h"
#include "runtime/scene_object.h"

namespace ironpaw {

IRONPAW_REFLECT_ENUM(AnimatorUpdateMode, "ironpaw.AnimatorUpdateMode",
                     {{"Normal", AnimatorUpdateMode::Normal},
                      {"AnimatePhysics", AnimatorUpdateMode::AnimatePhysics},
                      {"UnscaledTime", AnimatorUpdateMode::UnscaledTime}});

// The cast on `Play` picks the one-argument overload, since the bare name would be ambiguous.
IRONPAW_REFLECT(Animator, "ironpaw.Animator")
    .Field("controller", &Animator::controller)
    .Field("applyRootMotion", &Animator::applyRootMotion)
    .Field("speed", &Animator::speed)
    .Field("updateMode", &Animator::updateMode)
    .Op("SetTrigger", &Animator::SetTrigger)
    .Op("ResetTrigger", &Animator::ResetTrigger)
    .Op("Play", static_cast<void (Animator::*)(const std::string&)>(&Animator::Play))
    .Op("Rebind", &Animator::Rebind);

namespace animation_detail {

// Each parameter has all three fields, and its compiled type decides which one counts. Triggers
// share `b` with bools.
struct ParamValue {
    float f = 0;
    int i = 0;
    bool b = false;
};

struct BonePose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale = Vector3::One();
};

/// A state playing on a layer and its normalized time (before and after this update's advance).
struct StateTime {
    // -1 stands for no state. Times count loops, so 2.25 is a quarter of the way through the third
    // run. `prev` lets exit times and root motion see what the last advance passed over.
    int state = -1;
    float time = 0;
    float prev = 0;
};

// `cur` is valid once `started` is set, `next` only while `inTransition` is. A `pendingPlay` of 0
// or more is a state index waiting for the next layer step.
struct LayerRuntime {
    float weight = 1;
    bool started = false;
    StateTime cur;
    StateTime next;
    bool inTransition = false;
    float elapsed = 0;
    float duration = 0;
    int pendingPlay = -1;
    float pendingTime = 0;
    /// This animator's behaviour instances, per state.
    std::vector<std::vector<std::shared_ptr<StateBehaviour>>> behaviours;

    // The share of the next state: 0.1 s into a 0.4 s transition gives 0.25. A zero duration
    // counts as complete, which also avoids dividing by it.
    float BlendWeight() const {
        if (!inTransition) return 0;
        return duration > 0 ? Mathf::Clamp01(elapsed / duration) : 1.0f;
    }
};

/// A root-motion step in the frame of the root at its start.
struct RootStep {
    Vector3 position;
    Quaternion rotation;

    // `b` is given in the frame where this step ended, so its movement is turned by this step's
    // rotation first. A step forward with a half turn, followed by the same step, ends where it
    // began.
    RootStep Then(const RootStep& b) const {
        return {position + rotation * b.position, rotation * b.rotation};
    }
    // Chosen so that `Then(Inverse())` cancels out: moving back has to undo the rotation before
    // the position.
    RootStep Inverse() const {
        Quaternion inv = Quaternion::Inverse(rotation);
        return {-(inv * position), inv};
    }
};

enum class Callback { Enter, Update, Exit };

// Blends that give exactly the end values at weights 0 and 1, so a fully weighted clip writes
// its keys unchanged.
Vector3 BlendV(const Vector3& a, const Vector3& b, float t) {
    if (t >= 1) return b;
    if (t <= 0) return a;
    return Vector3::LerpUnclamped(a, b, t);
}
Quaternion BlendQ(const Quaternion& a, const Quaternion& b, float t) {
    if (t >= 1) return b;
    if (t <= 0) return a;
    return Quaternion::Slerp(a, b, t);
}

/// The three parts of a bone's pose that clips animate and layers blend separately.
enum class PoseChannel : int { Position = 0, Rotation = 1, Scale = 2 };
constexpr int kPoseChannels = 3;

// All state indices, slot indices and array sizes here refer to `compiled`, which is held so that
// they stay meaningful. Another compiled form therefore needs a new runtime, not an edit of this
// one.
struct AnimatorRuntime {
    std::shared_ptr<AnimatorController> controller;
    std::shared_ptr<const CompiledController> compiled;
    std::vector<ParamValue> params;
    std::vector<LayerRuntime> layers;

    // Bones, per slot of the compiled controller.
    bool bonesBound = false;
    std::vector<Ref<SceneObject>> bones;
    std::vector<uint8_t> bound;
    std::vector<BonePose> rest;
    std::vector<Vector3> restEuler;
    std::vector<BonePose> pose;
    std::vector<BonePose> layerPose;
    /// Per slot and channel (`kPoseChannels` per slot): how much weight the layer being sampled
    /// has given that channel so far.
    std::vector<float> layerCoverage;
    std::vector<uint8_t> touched;
    std::vector<int> touchedList;
    /// Rest poses by bone instance id; kept when the controller changes, so that a new binding
    /// does not take an animated pose for the rest pose.
    std::unordered_map<uint64_t, BonePose> restById;

    // The base layer's step for this update. `Animator::Update` resets it first, because a layer
    // step that enters a state directly does not write it.
    RootStep root;

    // ---- construction

    void Build() {
        const CompiledController& c = *compiled;
        params.resize(c.parameters.size());
        for (size_t i = 0; i < c.parameters.size(); ++i) {
            params[i].f = c.parameters[i].defaultFloat;
            params[i].i = c.parameters[i].defaultInt;
            params[i].b = c.parameters[i].defaultBool;
        }
        layers.resize(c.layers.size());
        for (size_t l = 0; l < c.layers.size(); ++l) {
            LayerRuntime& lr = layers[l];
            lr.weight = c.layers[l].weight;
            // The lists match the states by index, but a list can be shorter than the authored
            // one, since a prototype whose `Clone` returns null is left out.
            lr.behaviours.resize(c.layers[l].states.size());
            for (size_t s = 0; s < c.layers[l].states.size(); ++s)
                for (const auto& proto : c.layers[l].states[s].behaviours)
                    if (auto copy = proto->Clone()) lr.behaviours[s].push_back(std::move(copy));
        }
    }

    // Fills one entry per compiled slot. A slot whose bone is not found keeps `bound` at 0, and
    // both sampling and writing skip it, so the other arrays can stay aligned with the slots.
    void BindBones(Animator& a) {
        const CompiledController& c = *compiled;
        const size_t n = c.slots.size();
        bones.assign(n, Ref<SceneObject>());
        bound.assign(n, 0);
        rest.assign(n, BonePose{});
        restEuler.assign(n, Vector3::Zero());
        pose.assign(n, BonePose{});
        layerPose.assign(n, BonePose{});
        layerCoverage.assign(n * kPoseChannels, 0.0f);
        touched.assign(n, 0);
        touchedList.clear();
        touchedList.reserve(n);
        for (size_t s = 0; s < n; ++s) {
            const BoneSlot& slot = c.slots[s];
            // An empty path means the animator's own object.
            SceneObject* bone = slot.path.empty() ? &a.Object() : a.Object().FindByPath(slot.path);
            if (!bone) {
                Log::Warning("Animator on '" + a.Object().Name() + "': bone '" + slot.path +
                             "' (animated by clip '" + slot.clipName +
                             "') does not exist under it; its tracks are skipped");
                continue;
            }
            bones[s] = Ref<SceneObject>(bone);
            bound[s] = 1;
            // The transform is read only the first time a bone is seen. Later bindings, after
            // `Rebind` too, reuse that first pose even if the bone has been moved since.
            auto it = restById.find(bone->InstanceId());
            if (it == restById.end()) {
                BonePose p{bone->LocalPosition(), bone->LocalRotation(), bone->LocalScale()};
                it = restById.emplace(bone->InstanceId(), p).first;
            }
            rest[s] = it->second;
            // Kept as angles because an Euler track may key only some axes, and the others fall
            // back to these.
            restEuler[s] = rest[s].rotation.EulerAngles();
        }
        bonesBound = true;
    }

    // ---- state machine

    AnimatorStateInfo Info(int layer, const StateTime& st) const {
        AnimatorStateInfo info;
        const CompiledLayer& cl = compiled->layers[layer];
        // An index of -1 gives the default info, whose name hash is 0.
        if (st.state < 0 || st.state >= static_cast<int>(cl.states.size())) return info;
        const CompiledState& cs = cl.states[st.state];
        info.nameHash = cs.nameHash;
        info.fullPathHash = cs.fullPathHash;
        info.name = cs.name;
        info.tag = cs.tag;
        info.normalizedTime = st.time;
        info.length = cs.length;
        info.speed = cs.speed;
        info.loop = cs.loop;
        return info;
    }

    // `st` is taken by value because callers pass layer fields that can change. The info is built
    // once, so all behaviours of the state see the same snapshot, and an exception from one does
    // not keep the later ones from being called.
    void Call(Animator& a, Callback kind, int layer, StateTime st) {
        const auto& list = layers[layer].behaviours[st.state];
        if (list.empty()) return;
        AnimatorStateInfo info = Info(layer, st);
        for (size_t i = 0; i < list.size(); ++i) {
            // The copied pointer keeps the behaviour alive for the length of its callback.
            std::shared_ptr<StateBehaviour> b = list[i];
            try {
                switch (kind) {
                    case Callback::Enter:
                        b->OnStateEnter(a, info, layer);
                        break;
                    case Callback::Update:
                        b->OnStateUpdate(a, info, layer);
                        break;
                    case Callback::Exit:
                        b->OnStateExit(a, info, layer);
                        break;
                }
            } catch (const std::exception& e) {
                Log::Error("Animator on '" + a.Object().Name() + "': a behaviour of state '" + info.name +
                           "' threw: " + e.what());
            } catch (...) {
                Log::Error("Animator on '" + a.Object().Name() + "': a behaviour of state '" + info.name +
                           "' threw an exception");
            }
        }
    }

    void Advance(StateTime& st, const CompiledState& cs, float dt) {
        st.prev = st.time;
        // Converts seconds to loops: 0.1 s at speed 2 in a clip of 0.5 s advances by 0.4. A step
        // that is not finite is dropped, which leaves `time` equal to `prev`, so no root motion
        // comes of it either.
        float d = dt * cs.speed / cs.length;
        if (std::isfinite(d)) st.time += d;
    }

    bool Holds(const CompiledCondition& c) const {
        const ParamValue& p = params[c.parameter];
        AnimatorParameterType type = compiled->parameters[c.parameter].type;
        // Int parameters are compared as floats because thresholds are floats. Bools and triggers
        // do not use this value; they are tested through `b`.
        float value = type == AnimatorParameterType::Int ? static_cast<float>(p.i) : p.f;
        switch (c.mode) {
            case AnimatorConditionMode::If:
                return p.b;
            case AnimatorConditionMode::IfNot:
                return !p.b;
            case AnimatorConditionMode::Greater:
                return value > c.threshold;
            case AnimatorConditionMode::Less:
                return value < c.threshold;
            case AnimatorConditionMode::Equals:
                return value == c.threshold;
            case AnimatorConditionMode::NotEqual:
                return value != c.threshold;
        }
        return false;
    }

    static bool ExitReached(const CompiledTransition& t, const CompiledState& cs, const StateTime& st) {
        // A negative exit time means the transition does not wait for one.
        if (t.exitTime < 0) return true;
        // Here the exit time counts from the start of the state: 2.5 is reached after two and a
        // half loops and then stays reached.
        if (t.exitTime >= 1 || !cs.loop) return st.time >= t.exitTime;
        // Once per loop: the first point exitTime + k (k >= 0) after the previous time must have
        // been reached by now.
        float k = std::max(0.0f, std::floor(st.prev - t.exitTime) + 1.0f);
        // Take an exit time of 0.75. Going from 1.5 to 1.8 gives k = 1, and 1.75 has been reached.
        // If the previous time was already 1.8, k is 2 and the transition waits for 2.75. So
        // conditions that turn true after the exit point wait for the next loop.
        return st.time >= t.exitTime + k;
    }

    bool Ready(const CompiledTransition& t, const CompiledState& cs, const StateTime& st) const {
        if (!ExitReached(t, cs, st)) return false;
        // All conditions must hold; with none, the exit time alone decides.
        for (const CompiledCondition& c : t.conditions)
            if (!Holds(c)) return false;
        return true;
    }

    // Starts at most one transition per step: the first that is ready wins, so authored order is
    // priority. Exit times of any-state transitions are measured on the state now playing.
    void TryTransitions(Animator& a, int l) {
        LayerRuntime& lr = layers[l];
        const CompiledLayer& cl = compiled->layers[l];
        const CompiledState& cs = cl.states[lr.cur.state];
        const CompiledTransition* fire = nullptr;
        // Transitions from any state come first, in authored order; then the current state's own.
        for (const CompiledTransition& t : cl.anyState) {
            // Without this check, a condition that stays true would keep restarting the state it
            // leads to.
            if (t.to == lr.cur.state && !t.canTransitionToSelf) continue;
            if (Ready(t, cs, lr.cur)) {
                fire = &t;
                break;
            }
        }
        if (!fire) {
            for (const CompiledTransition& t : cs.transitions) {
                if (Ready(t, cs, lr.cur)) {
                    fire = &t;
                    break;
                }
            }
        }
        if (!fire) return;
        // The triggers it used are spent; the next state starts at the transition's offset.
        for (int p : fire->consumes)
            params[p].b = false;
        // The transition is fully set up before the enter callback, so a behaviour that queries
        // the animator sees it running. The used triggers are already cleared by then, so one that
        // the callback sets again is kept for a later transition.
        lr.next = {fire->to, fire->offset, fire->offset};
        lr.elapsed = 0;
        lr.duration = fire->duration;
        lr.inTransition = true;
        Call(a, Callback::Enter, l, lr.next);
        // A transition of no length ends at once.
        if (lr.duration <= 0) FinishTransition(a, l);
    }

    void FinishTransition(Animator& a, int l) {
        LayerRuntime& lr = layers[l];
        // The old state is copied and the layer switched over before the exit callback runs, so a
        // behaviour sees the new state as current there. The new state keeps the time it reached
        // during the cross-fade and does not start over.
        StateTime old = lr.cur;
        lr.cur = lr.next;
        lr.next = StateTime{};
        lr.inTransition = false;
        Call(a, Callback::Exit, l, old);
    }

    // Moves one layer through one update. The numbered steps depend on their order: root motion
    // needs the times just advanced and both states of a transition, and transitions are looked
    // for last so that a newly entered state gets no update callback in the same step.
    void StepLayer(Animator& a, int l, float dt) {
        LayerRuntime& lr = layers[l];
        const CompiledLayer& cl = compiled->layers[l];
        if (cl.states.empty()) return;
        // 1. The first step, or a `Play`: jump to the state without advancing time.
        if (!lr.started || lr.pendingPlay >= 0) {
            bool first = !lr.started;
            StateTime oldCur = lr.cur;
            StateTime oldNext = lr.next;
            bool wasInTransition = lr.inTransition;
            // A `Play` made before the first step replaces the default state, which is then never
            // entered on that step.
            int state = lr.pendingPlay >= 0 ? lr.pendingPlay : cl.defaultState;
            float time = lr.pendingPlay >= 0 ? lr.pendingTime : 0.0f;
            lr.started = true;
            // Cleared before the callbacks, so a `Play` called from one of them is kept for the
            // next update.
            lr.pendingPlay = -1;
            lr.cur = {state, time, time};
            lr.next = StateTime{};
            lr.inTransition = false;
            Call(a, Callback::Enter, l, lr.cur);
            // On the first step no state was entered before, so there is nothing to exit. Later, a
            // `Play` that cuts a transition leaves two entered states behind, and both get their
            // exit.
            if (!first) {
                Call(a, Callback::Exit, l, oldCur);
                if (wasInTransition) Call(a, Callback::Exit, l, oldNext);
            }
            return;
        }
        // 2. Advance the current state, and the next one while a transition runs.
        Advance(lr.cur, cl.states[lr.cur.state], dt);
        if (lr.inTransition) {
            Advance(lr.next, cl.states[lr.next.state], dt);
            // The absolute value lets a transition finish even when the animator runs backwards.
            lr.elapsed += std::fabs(dt);
        }
        // 3. The base layer moves the root by what its states moved in this step.
        if (l == 0) AccumulateRoot();
        // 4. End a transition that has run its length.
        if (lr.inTransition && lr.elapsed >= lr.duration) FinishTransition(a, l);
        // 5. Behaviours of the states playing hear of the update.
        Call(a, Callback::Update, l, lr.cur);
        if (lr.inTransition) Call(a, Callback::Update, l, lr.next);
        // 6. Outside a transition, start the first one whose exit time and conditions hold.
        if (!lr.inTransition) TryTransitions(a, l);
    }

    // ---- root motion

    RootStep Segment(const AnimationClip& clip, float t0, float t1) const {
        // The movement is turned into the frame of the root at `t0`, which is what `Then` expects
        // when it joins segments. Applying the returned rotation after `r0` gives `r1`.
        Vector3 p0, p1;
        Quaternion r0, r1;
        clip.SampleRoot(t0, p0, r0);
        clip.SampleRoot(t1, p1, r1);
        Quaternion inv = Quaternion::Inverse(r0);
        return {inv * (p1 - p0), inv * r1};
    }

    RootStep StateRoot(const StateTime& st, const CompiledState& cs) const {
        RootStep none{Vector3::Zero(), Quaternion::Identity()};
        if (cs.clip < 0) return none;
        const CompiledClip& cc = compiled->clips[cs.clip];
        // Equal times mean the state did not advance, so sampling can be skipped.
        if (!cc.hasRootMotion || st.time == st.prev) return none;
        const AnimationClip& clip = *cc.clip;
        const float len = cc.length;
        // `a` and `b` are clip seconds that may lie beyond one length. For a state that does not
        // loop, going from 0.9 to 1.2 in a clip of 2 s moves the root only from 1.8 to 2.0.
        float a = st.prev * len;
        float b = st.time * len;
        // A clip that does not loop moves only within its length.
        if (!cs.loop) return Segment(clip, Mathf::Clamp(a, 0.0f, len), Mathf::Clamp(b, 0.0f, len));
        // A looping clip: walk forward from the earlier time, loop by loop, and invert when playing
        // backwards.
        bool backwards = b < a;
        if (backwards) std::swap(a, b);
        // With a length of 1, going from 0.8 to 2.3 gives n0 = 0 and n1 = 2: the tail from 0.8 to
        // 1, one full loop, then the start up to 0.3. Sampling only the wrapped ends, 0.8 and 0.3,
        // would pull the root back at each loop.
        float n0 = std::floor(a / len);
        float n1 = std::floor(b / len);
        float f0 = a - n0 * len;
        float f1 = b - n1 * len;
        RootStep step;
        if (n0 == n1) {
            step = Segment(clip, f0, f1);
        } else {
            step = Segment(clip, f0, len);
            // A frame never spans many loops in play; the cap keeps a huge step bounded.
            int loops = static_cast<int>(std::min(n1 - n0 - 1, 64.0f));
            if (loops > 0) {
                RootStep full = Segment(clip, 0, len);
                for (int i = 0; i < loops; ++i)
                    step = step.Then(full);
            }
            step = step.Then(Segment(clip, 0, f1));
        }
        // The walk went from the earlier to the later time, so playing backwards undoes it, seen
        // from the later pose.
        return backwards ? step.Inverse() : step;
    }

    /// The root step of this frame: the base layer's current state, blended toward the next
    /// state by the transition's weight.
    void AccumulateRoot() {
        // Must run before `FinishTransition`, which overwrites the state being left and would lose
        // its part of this step. The weight already includes this step's elapsed time and is
        // clamped at 1 when the step overshoots.
        const LayerRuntime& lr = layers[0];
        const CompiledLayer& cl = compiled->layers[0];
        RootStep a = StateRoot(lr.cur, cl.states[lr.cur.state]);
        if (lr.inTransition) {
            RootStep b = StateRoot(lr.next, cl.states[lr.next.state]);
            float w = lr.BlendWeight();
            a = {Vector3::LerpUnclamped(a.position, b.position, w),
                 Quaternion::Slerp(a.rotation, b.rotation, w)};
        }
        root = a;
    }

    // ---- pose

    /// Adds one clip's value for a channel of a slot to the layer's pose, weighted against what
    /// the layer's other clips gave it before.
    void Accumulate(int slot, PoseChannel channel, float weight, const Vector3* vector,
                    const Quaternion* rotation) {
        // Each slot is listed once, so that blending and clearing visit only the slots this layer
        // used.
        if (!touched[slot]) {
            touched[slot] = 1;
            touchedList.push_back(slot);
        }
        float& covered = layerCoverage[slot * kPoseChannels + static_cast<int>(channel)];
        BonePose& target = layerPose[slot];
        // The first clip to touch the channel sets it; later ones blend in by their share.
        const float total = covered + weight;
        // In a cross-fade at 0.25, the current clip arrives first with 0.75 and sets the channel
        // outright; the next clip then blends in by 0.25 / 1. If only one of the two drives the
        // channel, its value stays pure and the coverage records the smaller weight for the layer
        // blend.
        const float share = covered <= 0 ? 1.0f : weight / total;
        switch (channel) {
            case PoseChannel::Position:
                target.position = covered <= 0 ? *vector : BlendV(target.position, *vector, share);
                break;
            case PoseChannel::Rotation:
                target.rotation = covered <= 0 ? *rotation : BlendQ(target.rotation, *rotation, share);
                break;
            case PoseChannel::Scale:
                target.scale = covered <= 0 ? *vector : BlendV(target.scale, *vector, share);
                break;
        }
        covered = covered <= 0 ? weight : total;
    }

    // Adds one clip at one time to the layer's scratch pose. Only slots listed by the compiled
    // clip take part, so bones it does not animate keep no coverage and show the layers below.
    void Sample(int clipIndex, float normalizedTime, bool loop, float weight, bool applyRootMotion) {
        const CompiledClip& cc = compiled->clips[clipIndex];
        const AnimationClip& clip = *cc.clip;
        // Clip time: wrapped for a loop, held at the ends otherwise.
        float t = normalizedTime * cc.length;
        t = loop ? Mathf::Repeat(t, cc.length) : Mathf::Clamp(t, 0.0f, cc.length);
        const size_t trackCount = clip.tracks.size();
        for (const SlotTracks& st : cc.slots) {
            const int s = st.slot;
            if (!bound[s]) continue;
            // Untracked channels keep the rest pose; tracked ones are evaluated at t.
            const BonePose& r = rest[s];
            Vector3 position = r.position;
            Quaternion rotation = r.rotation;
            // A negative index means the clip has no such track. The size check guards against an
            // index past the clip's present track list; in both cases the rest value is used.
            if (st.position >= 0 && static_cast<size_t>(st.position) < trackCount)
                position = clip.tracks[st.position].position.Evaluate(t, r.position);
            if (st.rotation >= 0 && static_cast<size_t>(st.rotation) < trackCount) {
                const BoneTrack& track = clip.tracks[st.rotation];
                // Quaternion keys win when a track has both kinds.
                rotation = !track.rotation.Empty()
                               ? track.rotation.Evaluate(t)
                               : Quaternion::Euler(track.eulerRotation.Evaluate(t, restEuler[s]));
            }
            // Without root motion the root bone itself carries the clip's root movement.
            if (st.root && !applyRootMotion) {
                // Only the movement since the start of the clip is added: a root curve that starts
                // at x = 5 and is now at 7 shifts the bone by 2, so the bone stays at its tracked
                // place at time 0. With root motion on, this part is left to the body instead.
                Vector3 p0, p;
                Quaternion q0, q;
                clip.SampleRoot(0, p0, q0);
                clip.SampleRoot(t, p, q);
                position = position + (p - p0);
                rotation = q * Quaternion::Inverse(q0) * rotation;
            }
            // Each call passes just the pointer its channel reads; the other stays null and is not
            // touched by `Accumulate`.
            if (st.channels & kPosition) Accumulate(s, PoseChannel::Position, weight, &position, nullptr);
            if (st.channels & kRotation) Accumulate(s, PoseChannel::Rotation, weight, nullptr, &rotation);
            if (st.channels & kScale) {
                Vector3 scale = r.scale;
                if (st.scale >= 0 && static_cast<size_t>(st.scale) < trackCount)
                    scale = clip.tracks[st.scale].scale.Evaluate(t, r.scale);
                Accumulate(s, PoseChannel::Scale, weight, &scale, nullptr);
            }
        }
    }

    void EvaluatePose(Animator& a) {
        // Binding happens here, on the first pose and again after `Rebind` has cleared the flag.
        if (!bonesBound) BindBones(a);
        const CompiledController& c = *compiled;
        const size_t n = c.slots.size();
        if (n == 0) return;
        // Start from the rest pose; each layer, bottom up, blends its clips over it.
        std::copy(rest.begin(), rest.end(), pose.begin());
        // Because the pose restarts from rest each time, a bound channel that no playing clip
        // drives returns to its rest value and does not keep what the last state left there.
        for (size_t l = 0; l < layers.size(); ++l) {
            const LayerRuntime& lr = layers[l];
            const CompiledLayer& cl = c.layers[l];
            if (!lr.started || cl.states.empty()) continue;
            // The base layer always counts fully, whatever weight was set for it.
            const float layerWeight = l == 0 ? 1.0f : Mathf::Clamp01(lr.weight);
            if (layerWeight <= 0) continue;
            // The current state by 1 - blend, the next one (in a transition) by the blend.
            const float bw = lr.BlendWeight();
            const CompiledState& cur = cl.states[lr.cur.state];
            // At a blend of 1 the current state no longer shows, so its clip is not sampled.
            if (cur.clip >= 0 && 1 - bw > 0)
                Sample(cur.clip, lr.cur.time, cur.loop, 1 - bw, a.applyRootMotion);
            if (lr.inTransition && bw > 0) {
                const CompiledState& next = cl.states[lr.next.state];
                if (next.clip >= 0) Sample(next.clip, lr.next.time, next.loop, bw, a.applyRootMotion);
            }
            // Lay the layer's pose over the layers below, by the layer's weight times how much of
            // each channel its clips covered, then clear the layer's scratch for the next one.
            for (int slot : touchedList) {
                float* covered = &layerCoverage[slot * kPoseChannels];
                BonePose& result = pose[slot];
                const BonePose& layered = layerPose[slot];
                const float position = covered[static_cast<int>(PoseChannel::Position)];
                const float rotation = covered[static_cast<int>(PoseChannel::Rotation)];
                const float scale = covered[static_cast<int>(PoseChannel::Scale)];
                // Halfway from a state that animates this channel to one that does not, coverage
                // is 0.5; on a layer of weight 0.5 the result moves 0.25 of the way from the
                // layers below.
                if (position > 0)
                    result.position = BlendV(result.position, layered.position, layerWeight * position);
                if (rotation > 0)
                    result.rotation = BlendQ(result.rotation, layered.rotation, layerWeight * rotation);
                if (scale > 0) result.scale = BlendV(result.scale, layered.scale, layerWeight * scale);
                // Left in place, this coverage would count as the next layer's own.
                std::fill(covered, covered + kPoseChannels, 0.0f);
                touched[slot] = 0;
            }
            touchedList.clear();
        }
        // Write the pose to the bones, only where a channel changed (setting marks transforms dirty).
        for (size_t s = 0; s < n; ++s) {
            if (!bound[s]) continue;
            // A bone can be gone since it was bound; its slot is then passed over.
            SceneObject* bone = bones[s].Get();
            if (!bone) continue;
            // Channels that no clip of the controller animates on this bone are not written, so
            // other code can move them freely.
            const uint8_t ch = c.slots[s].channels;
            const BonePose& p = pose[s];
            if (ch & kPosition) {
                Vector3 cur = bone->LocalPosition();
                if (cur.x != p.position.x || cur.y != p.position.y || cur.z != p.position.z)
                    bone->SetLocalPosition(p.position);
            }
            if (ch & kRotation) {
                Quaternion cur = bone->LocalRotation();
                if (cur.x != p.rotation.x || cur.y != p.rotation.y || cur.z != p.rotation.z ||
                    cur.w != p.rotation.w)
                    bone->SetLocalRotation(p.rotation);
            }
            if (ch & kScale) {
                Vector3 cur = bone->LocalScale();
                if (cur.x != p.scale.x || cur.y != p.scale.y || cur.z != p.scale.z)
                    bone->SetLocalScale(p.scale);
            }
        }
    }
};

}  // namespace animation_detail

using namespace animation_detail;

Animator::Animator() = default;

Animator::~Animator() {
    // Without this the system would keep a dangling pointer.
    if (system_) system_->Remove(*this);
}

int Animator::StringToHash(std::string_view name) {
    return HashName(name);
}

void Animator::WarnOnce(std::string key, const std::string& message) const {
    // `insert` reports success only the first time a key is seen, so each message appears once per
    // animator. The `warned` set of the compiled controller does the same for all animators
    // sharing it.
    if (warned_.insert(std::move(key)).second) Log::Warning(message);
}

// Makes `rt_` match the present controller and returns false without one. Const queries call it
// too, so merely reading a parameter can build the runtime. Callers must run it before they touch
// `rt_`, and must not keep references from before the call.
bool Animator::EnsureController() const {
    if (!controller) return false;
    // The usual case: the same controller, still in the form the runtime was built from, needs no
    // call to `Compiled`.
    if (rt_ && rt_->controller == controller && controller->IsCompiledForm(rt_->compiled.get())) return true;
    auto compiled = controller->Compiled();
    if (rt_ && rt_->controller == controller && rt_->compiled == compiled) return true;
    // Mid-update the running form stays; the change is picked up by the next call after it.
    if (updating_ && rt_) return true;
    // A new runtime starts from the controller's defaults. Parameter values, playing states and a
    // waiting `Play` are lost; only the rest poses carry over.
    auto fresh = std::make_unique<AnimatorRuntime>();
    if (rt_) fresh->restById = std::move(rt_->restById);
    fresh->controller = controller;
    fresh->compiled = std::move(compiled);
    fresh->Build();
    rt_ = std::move(fresh);
    return true;
}

// Turns a name into an index into `rt_->params`, or -1 when the call should do nothing. Use the
// index at once, since a later call may rebuild the runtime with another parameter list.
int Animator::ParameterIndex(std::string_view name, AnimatorParameterType want) const {
    if (!EnsureController()) {
        WarnOnce("no-controller",
                 "Animator on '" + Object().Name() + "' has no controller; parameter calls do nothing");
        return -1;
    }
    const CompiledController& c = *rt_->compiled;
    int p = c.FindParameter(name);
    if (p < 0) {
        // Once per name and controller: a hundred bodies sharing one mistake give one line.
        if (c.warned.insert("missing|" + std::string(name)).second)
            Log::Warning("Animator on '" + Object().Name() + "': controller '" + c.name +
                         "' has no parameter '" + std::string(name) + "'; calls with that name do nothing");
        return -1;
    }
    return CheckedKind(p, name, want);
}

int Animator::ParameterIndex(int id, AnimatorParameterType want) const {
    if (!EnsureController()) {
        WarnOnce("no-controller",
                 "Animator on '" + Object().Name() + "' has no controller; parameter calls do nothing");
        return -1;
    }
    const CompiledController& c = *rt_->compiled;
    // A result of -2 means two parameter names share this id. The call is refused, as picking one
    // could change the wrong parameter.
    const int p = c.FindParameter(id);
    if (p < 0) {
        if (c.warned.insert("missing-id|" + std::to_string(id)).second)
            Log::Warning("Animator on '" + Object().Name() + "': controller '" + c.name + "' has " +
                         (p == -2 ? "two parameters" : "no parameter") + " with id " + std::to_string(id) +
                         "; calls with that id do nothing");
        return -1;
    }
    return CheckedKind(p, c.parameters[static_cast<size_t>(p)].name, want);
}

// Expects a valid index and rejects it when the type differs. The wanted type is part of the
// warning key, so a float call and a bool call on the same int parameter each get their own line.
int Animator::CheckedKind(int p, std::string_view name, AnimatorParameterType want) const {
    const CompiledController& c = *rt_->compiled;
    AnimatorParameterType have = c.parameters[static_cast<size_t>(p)].type;
    if (have != want) {
        if (c.warned.insert(std::string("kind|") + ParameterTypeName(want) + "|" + std::string(name)).second)
            Log::Warning("Animator on '" + Object().Name() + "': parameter '" + std::string(name) +
                         "' is a " + ParameterTypeName(have) + ", not a " + ParameterTypeName(want) +
                         "; the call does nothing");
        return -1;
    }
    return p;
}

void Animator::SetBool(int id, bool value) {
    int p = ParameterIndex(id, AnimatorParameterType::Bool);
    // The value is only stored. Conditions read it when a layer next looks for a transition, so a
    // change that is undone before then has no effect.
    if (p >= 0) rt_->params[p].b = value;
}

void Animator::SetFloat(int id, float value) {
    int p = ParameterIndex(id, AnimatorParameterType::Float);
    if (p >= 0) rt_->params[p].f = value;
}

void Animator::SetInteger(int id, int value) {
    int p = ParameterIndex(id, AnimatorParameterType::Int);
    if (p >= 0) rt_->params[p].i = value;
}

bool Animator::GetBool(int id) const {
    int p = ParameterIndex(id, AnimatorParameterType::Bool);
    return p >= 0 && rt_->params[p].b;
}

float Animator::GetFloat(int id) const {
    int p = ParameterIndex(id, AnimatorParameterType::Float);
    // A failed lookup also reads as 0; `HasParameter` can tell the two apart.
    return p >= 0 ? rt_->params[p].f : 0.0f;
}

int Animator::GetInteger(int id) const {
    int p = ParameterIndex(id, AnimatorParameterType::Int);
    return p >= 0 ? rt_->params[p].i : 0;
}

void Animator::SetBool(std::string_view name, bool value) {
    int p = ParameterIndex(name, AnimatorParameterType::Bool);
    if (p >= 0) rt_->params[p].b = value;
}

void Animator::SetFloat(std::string_view name, float value) {
    int p = ParameterIndex(name, AnimatorParameterType::Float);
    if (p >= 0) rt_->params[p].f = value;
}

void Animator::SetInteger(std::string_view name, int value) {
    int p = ParameterIndex(name, AnimatorParameterType::Int);
    if (p >= 0) rt_->params[p].i = value;
}

void Animator::SetTrigger(const std::string& name) {
    int p = ParameterIndex(name, AnimatorParameterType::Trigger);
    // The trigger stays set across updates until a transition that consumes it starts or
    // `ResetTrigger` clears it.
    if (p >= 0) rt_->params[p].b = true;
}

void Animator::ResetTrigger(const std::string& name) {
    int p = ParameterIndex(name, AnimatorParameterType::Trigger);
    if (p >= 0) rt_->params[p].b = false;
}

bool Animator::GetBool(std::string_view name) const {
    int p = ParameterIndex(name, AnimatorParameterType::Bool);
    return p >= 0 && rt_->params[p].b;
}

float Animator::GetFloat(std::string_view name) const {
    int p = ParameterIndex(name, AnimatorParameterType::Float);
    return p >= 0 ? rt_->params[p].f : 0.0f;
}

int Animator::GetInteger(std::string_view name) const {
    int p = ParameterIndex(name, AnimatorParameterType::Int);
    return p >= 0 ? rt_->params[p].i : 0;
}

bool Animator::GetTrigger(std::string_view name) const {
    int p = ParameterIndex(name, AnimatorParameterType::Trigger);
    return p >= 0 && rt_->params[p].b;
}

bool Animator::HasParameter(std::string_view name) const {
    // True for a parameter of any type. It gives no warning for an unknown name, so code can use
    // it to probe.
    return EnsureController() && rt_->compiled->FindParameter(name) >= 0;
}

int Animator::LayerCount() const {
    return EnsureController() ? static_cast<int>(rt_->layers.size()) : 0;
}

int Animator::GetLayerIndex(std::string_view layerName) const {
    if (!EnsureController()) return -1;
    const auto& layers = rt_->compiled->layers;
    for (size_t l = 0; l < layers.size(); ++l)
        if (layers[l].name == layerName) return static_cast<int>(l);
    return -1;
}

void Animator::SetLayerWeight(int layerIndex, float weight) {
    // `EnsureController` has to come first, because the range check reads the runtime it builds.
    if (!EnsureController() || layerIndex < 0 || layerIndex >= static_cast<int>(rt_->layers.size())) {
        WarnOnce("layer|" + std::to_string(layerIndex),
                 "Animator on '" + Object().Name() + "': there is no layer " + std::to_string(layerIndex) +
                     "; the call does nothing");
        return;
    }
    // A NaN weight would spread into the blended pose. Finite weights are stored as given and
    // clamped to 0..1 only when blending, so `GetLayerWeight` returns exactly what was set.
    if (!std::isfinite(weight)) {
        WarnOnce("layer-weight-nan", "Animator on '" + Object().Name() +
                                         "': a layer weight that is not a number "
                                         "is ignored");
        return;
    }
    rt_->layers[layerIndex].weight = weight;
}

float Animator::GetLayerWeight(int layerIndex) const {
    if (!EnsureController() || layerIndex < 0 || layerIndex >= static_cast<int>(rt_->layers.size())) {
        WarnOnce("layer|" + std::to_string(layerIndex),
                 "Animator on '" + Object().Name() + "': there is no layer " + std::to_string(layerIndex) +
                     "; the call does nothing");
        return 0;
    }
    return rt_->layers[layerIndex].weight;
}

AnimatorStateInfo Animator::GetCurrentStateInfo(int layerIndex) const {
    if (!EnsureController() || layerIndex < 0 || layerIndex >= static_cast<int>(rt_->layers.size()))
        return {};
    const LayerRuntime& lr = rt_->layers[layerIndex];
    // Before the first update this reports the state that the first step will enter, including one
    // asked for by `Play`. Once the layer has started, a waiting `Play` does not show until the
    // next update.
    if (!lr.started) {
        const CompiledLayer& cl = rt_->compiled->layers[layerIndex];
        if (cl.states.empty()) return {};
        int state = lr.pendingPlay >= 0 ? lr.pendingPlay : cl.defaultState;
        float time = lr.pendingPlay >= 0 ? lr.pendingTime : 0.0f;
        return rt_->Info(layerIndex, {state, time, time});
    }
    return rt_->Info(layerIndex, lr.cur);
}

AnimatorStateInfo Animator::GetNextStateInfo(int layerIndex) const {
    if (!EnsureController() || layerIndex < 0 || layerIndex >= static_cast<int>(rt_->layers.size()))
        return {};
    const LayerRuntime& lr = rt_->layers[layerIndex];
    // Outside a transition the default info is returned, with a name hash of 0.
    if (!lr.inTransition) return {};
    return rt_->Info(layerIndex, lr.next);
}

bool Animator::IsInTransition(int layerIndex) const {
    if (!EnsureController() || layerIndex < 0 || layerIndex >= static_cast<int>(rt_->layers.size()))
        return false;
    return rt_->layers[layerIndex].inTransition;
}

void Animator::Play(const std::string& stateName) {
    // -1 searches all layers, and the state starts from its beginning.
    Play(stateName, -1, 0);
}

void Animator::Play(const std::string& stateName, int layerIndex, float normalizedTime) {
    if (!EnsureController()) {
        WarnOnce("no-controller",
                 "Animator on '" + Object().Name() + "' has no controller; parameter calls do nothing");
        return;
    }
    const auto& layers = rt_->compiled->layers;
    if (!std::isfinite(normalizedTime)) normalizedTime = 0;
    // Only the first layer that has the state is affected, counted from the base layer up. A
    // second `Play` on that layer before the next update replaces the first.
    for (size_t l = 0; l < layers.size(); ++l) {
        if (layerIndex >= 0 && static_cast<int>(l) != layerIndex) continue;
        auto it = layers[l].stateByName.find(stateName);
        if (it == layers[l].stateByName.end()) continue;
        rt_->layers[l].pendingPlay = it->second;
        rt_->layers[l].pendingTime = normalizedTime;
        return;
    }
    WarnOnce("play|" + stateName + "|" + std::to_string(layerIndex),
             "Animator on '" + Object().Name() + "': Play('" + stateName + "'): no such state" +
                 (layerIndex >= 0 ? " in layer " + std::to_string(layerIndex) : std::string()) +
                 "; the call does nothing");
}

void Animator::Update(float deltaSeconds) {
    // A behaviour that calls `Update` from a callback would step the layers in the middle of a
    // step, so the inner call is ignored.
    if (updating_) return;
    if (!EnsureController()) return;
    // Set after `EnsureController`, which keeps the old runtime while this flag is on and would
    // not pick up a changed controller.
    updating_ = true;
    // A controller swapped by a behaviour is picked up after this update (see EnsureController).
    AnimatorRuntime* rt = rt_.get();
    float dt = deltaSeconds * speed;
    if (!std::isfinite(dt)) dt = 0;
    rt->root = RootStep{Vector3::Zero(), Quaternion::Identity()};
    for (size_t l = 0; l < rt->layers.size(); ++l)
        rt->StepLayer(*this, static_cast<int>(l), dt);
    rt->EvaluatePose(*this);
    Quaternion bodyRotation = Object().Rotation();
    // The root step is in the body's own frame, and the body's rotation takes it to world space.
    // For rotation B and step r the delta is B * r * inverse(B), so multiplying it onto B from the
    // left gives B * r. The body is read after the pose was written, because a clip may animate
    // the body itself.
    deltaPosition_ = bodyRotation * rt->root.position;
    deltaRotation_ = (bodyRotation * rt->root.rotation * Quaternion::Inverse(bodyRotation)).Normalized();
    if (applyRootMotion) {
        try {
            OnAnimatorMove();
        } catch (const std::exception& e) {
            Log::Error("Animator on '" + Object().Name() + "': root motion handler threw: " + e.what());
        } catch (...) {
            Log::Error("Animator on '" + Object().Name() + "': root motion handler threw an exception");
        }
    }
    // Cleared before the postponed rebind, as `Rebind` would otherwise only record the request
    // again.
    updating_ = false;
    if (rebindRequested_) {
        rebindRequested_ = false;
        Rebind();
    }
}

void Animator::Rebind() {
    if (updating_) {
        rebindRequested_ = true;
        return;
    }
    // Only marks the bindings as stale; bones are looked up again with the next pose. Parameters
    // and playing states go on unchanged.
    if (rt_) rt_->bonesBound = false;
}

void Animator::OnAnimatorMove() {
    for (size_t i = 0; i < Object().ComponentCount(); ++i) {
        Component& c = Object().ComponentAt(i);
        if (c.IsDestroying()) continue;
        // The first receiver on the object that is not being destroyed takes over completely. The
        // built-in movement is then not applied, so the receiver has to move the body if it should
        // move.
        if (auto* receiver = dynamic_cast<RootMotionReceiver*>(&c)) {
            receiver->OnAnimatorMove(*this);
            return;
        }
    }
    ApplyBuiltinRootMotion();
}

void Animator::ApplyBuiltinRootMotion() {
    // Skipping an empty step avoids writing the transform for a body that stands still.
    if (deltaPosition_ == Vector3::Zero() && Quaternion::Dot(deltaRotation_, Quaternion::Identity()) >= 1.0f)
        return;
    SceneObject& body = Object();
    // Both deltas are in world space, hence the rotation is applied from the left. Normalizing
    // keeps rounding errors from building up over many updates.
    body.SetPositionAndRotation(body.Position() + deltaPosition_,
                                (deltaRotation_ * body.Rotation()).Normalized());
}

// Returns this animator's own copies, layer by layer and state by state, so changing them does not
// affect other bodies. They belong to the present runtime: after a controller change the returned
// pointers still live, but they are no longer called.
std::vector<std::shared_ptr<StateBehaviour>> Animator::AllBehaviours() {
    std::vector<std::shared_ptr<StateBehaviour>> out;
    if (!EnsureController()) return out;
    for (const LayerRuntime& lr : rt_->layers)
        for (const auto& list : lr.behaviours)
            for (const auto& b : list)
                out.push_back(b);
    return out;
}

void Animator::OnActivate() {
    GetWorld().GetSystem<AnimationSystem>().Add(*this);
}

void Animator::OnDeactivate() {
    // `system_` is null if the animator is not registered or the system was destroyed first.
    if (system_) system_->Remove(*this);
}

}  // namespace ironpaw
