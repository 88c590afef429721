#pragma once
/// `AnimatorController`: the authored state machine an `Animator` runs: parameters, layers of
/// states with clips and behaviours, and the transitions between them.
///
/// Authored form (`*.asset`):
/// ```
/// type: ironpaw.AnimatorController
/// parameters:
///   - {name: Move, type: Bool}
///   - {name: Speed, type: Float, default: 1}
///   - {name: AttackType, type: Int}
///   - {name: Hit, type: Trigger}
/// layers:
///   - name: Base                 # the first layer always has full weight
///     defaultState: Idle         # optional: the first state
///     states:
///       - name: Idle
///         clip: anim/robot_idle.asset
///         transitions:
///           - {to: Walk, duration: 0.2, conditions: [Move]}
///       - name: Walk
///         clip: anim/robot_walk.asset
///         speed: 1.2
///         behaviours: [{type: Game.Footsteps, volume: 0.5}]
///         transitions:
///           - {to: Idle, duration: 0.2, conditions: ["!Move"]}
///       - name: Attack
///         clip: anim/robot_attack.asset
///         loop: false            # optional: overrides the clip's own loop flag
///         transitions:
///           - {to: Idle, exitTime: 0.9, duration: 0.1}
///     anyStateTransitions:
///       - {to: Attack, conditions: ["AttackType > 0", Hit]}
///   - name: UpperBody
///     weight: 0.5
///     states: [...]
/// ```
/// Conditions are strings: `Name` (If: bool or trigger is set), `!Name` (IfNot: bool is clear),
/// `Name > x`, `Name < x` (float or int), `Name == x`, `Name != x` (int or float), or maps
/// `{mode: Greater, parameter: Speed, threshold: 0.5}`.
///
/// ## Semantics
/// - Each layer plays one state, or two during a cross-fade. While a layer is in a transition no
///   other transition of that layer starts (no interruption); `Animator::Play` still jumps.
/// - At most one transition starts per layer per update. Any-state transitions are tested first,
///   in list order, then the current state's, in list order; the first whose conditions all hold
///   (and whose exit time is reached, when it has one) starts. Triggers in its conditions are then
///   reset (consumed); a trigger not used stays set until a transition uses it or `ResetTrigger`.
/// - Exit time (normalized time of the source state): for `exitTime` >= 1, or a state that does
///   not loop, it is reached while the normalized time is at or past it; for `exitTime` < 1 on a
///   looping state it is reached once per loop, in the update in which the time passes it. Exit
///   times are reached going forwards only (not by a state played backwards).
/// - `duration` is the cross-fade in seconds of animator time; the destination starts at
///   normalized time `offset`.
/// - Layers blend by overriding: each layer's pose replaces the pose below by the layer's weight,
///   for the bone channels its playing clips animate (during a cross-fade, a channel animated by
///   only one of the two clips is blended by that clip's share only). Channels no clip animates keep
///   whatever the transform holds.
///
/// ## Bad input (logged once per controller when it is first used, then ignored)
/// A transition to an unknown state, a condition on an unknown parameter or of the wrong kind (If
/// on a float, Greater on a bool), a transition with neither conditions nor exit time: the
/// transition is left out (error). A state without a clip holds the pose and lasts 1 second
/// (warning). A duplicate state or parameter name: the later one is left out (error). An unknown
/// default state: the first state (error).

#include <memory>
#include <string>
#include <vector>

#include "animation/animation_clip.h"
#include "animation/state_behaviour.h"
#include "runtime/asset_record.h"
#include "runtime/reflection.h"

namespace ironpaw {

namespace animation_detail {
struct CompiledController;
}

/// Kinds of animator parameters.
enum class AnimatorParameterType {
    Float = 1,
    Int = 3,
    Bool = 4,
    /// A bool that a transition using it resets.
    Trigger = 9,
};

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class AnimatorConditionMode {
    /// The bool or trigger is set.
    If = 1,
    /// The bool is clear.
    IfNot = 2,
    /// The float or int is greater than the threshold.
    Greater = 3,
    /// The float or int is less than the threshold.
    Less = 4,
    /// The int (or float) equals the threshold.
    Equals = 6,
    /// The int (or float) differs from the threshold.
    NotEqual = 7,
};

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    std::string parameter;
    float threshold = 0;
};

struct AnimatorTransition {
    /// Name of the destination state in the same layer.
    std::string to;
    /// All must hold.
    std::vector<AnimatorCondition> conditions;
    /// Normalized time of the source state at which the transition may start; negative: none.
    float exitTime = -1;
    /// Cross-fade in seconds of animator time. [Limit: >= 0]
    float duration = 0.1f;
    /// Normalized time at which the destination starts.
    float offset = 0;
    /// Any-state transitions only: may start while the destination is already playing.
    bool canTransitionToSelf = false;

    bool HasExitTime() const { return exitTime >= 0; }
    /// Adds a condition and returns this transition (code-built controllers).
    AnimatorTransition& When(AnimatorConditionMode mode, std::string parameter, float threshold = 0);
};

/// Loop setting of a state: the clip's own, or forced on or off.
struct StateLoop {
    /// -1: the clip's flag; 0: never loops; 1: loops.
    int value = -1;
};

/// The authored behaviour prototypes of a state.
struct StateBehaviourList {
    std::vector<std::shared_ptr<StateBehaviour>> prototypes;
};

struct AnimatorState {
    /// Unique in its layer.
    std::string name;
    /// Free label that `AnimatorStateInfo::IsTag` tests.
    std::string tag;
    /// May be empty: the state then holds the pose and lasts 1 second.
    std::shared_ptr<AnimationClip> clip;
    /// Playback multiplier (negative plays backwards).
    float speed = 1;
    StateLoop loop;
    StateBehaviourList behaviours;
    std::vector<AnimatorTransition> transitions;

    /// Adds a transition to `to` and returns it; valid until the next transition is added.
    AnimatorTransition& AddTransition(std::string to, float duration = 0);
    /// Adds a behaviour prototype (code-built controllers).
    void AddBehaviour(std::shared_ptr<StateBehaviour> behaviour) {
        behaviours.prototypes.push_back(std::move(behaviour));
    }
};

struct AnimatorLayer {
    std::string name;
    /// 0..1; the first layer always plays at 1.
    float weight = 1;
    /// Name of the state the layer starts in; empty: the first state.
    std::string defaultState;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyStateTransitions;

    /// Adds a state and returns it; valid until the next state is added.
    AnimatorState& AddState(std::string name, std::shared_ptr<AnimationClip> clip = nullptr);
    AnimatorTransition& AddAnyStateTransition(std::string to, float duration = 0);
};

class AnimatorController : public AssetRecord {
public:
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;

    /// Adds a parameter; `defaultValue` is read as the kind's value (non-zero: true).
    AnimatorController& AddParameter(std::string name, AnimatorParameterType type, float defaultValue = 0);
    /// Adds a layer and returns it; valid until the next layer is added.
    AnimatorLayer& AddLayer(std::string name, float weight = 1);

    /// Drops the checked form built on first use, so that animators pick up edits made in code
    /// after they started (they restart from the default states with default parameters).
    void MarkChanged() { compiled_.reset(); }
    /// The checked, indexed form (built and validated on first call; problems are logged then).
    std::shared_ptr<const animation_detail::CompiledController> Compiled() const;
    /// Whether `form` is the compiled form in use; animators ask on every parameter call, so this
    /// takes no reference.
    bool IsCompiledForm(const animation_detail::CompiledController* form) const {
        return form && compiled_.get() == form;
    }
    /// Name used in messages: the record's name, else its file, else "(unnamed)".
    std::string DisplayName() const;

private:
    mutable std::shared_ptr<const animation_detail::CompiledController> compiled_;
};

template <>
struct FieldCodec<AnimatorParameter> : TrivialCopy<AnimatorParameter> {
    static void Load(const DataNode& n, AnimatorParameter& out, LoadContext& ctx);
};
template <>
struct FieldCodec<AnimatorCondition> : TrivialCopy<AnimatorCondition> {
    static void Load(const DataNode& n, AnimatorCondition& out, LoadContext& ctx);
};
template <>
struct FieldCodec<StateLoop> : TrivialCopy<StateLoop> {
    static void Load(const DataNode& n, StateLoop& out, LoadContext& ctx);
};
template <>
struct FieldCodec<StateBehaviourList> {
    static void Load(const DataNode& n, StateBehaviourList& out, LoadContext& ctx);
    /// Shares the prototypes: they are authored data, copied per animator when it binds.
    static void Copy(StateBehaviourList& dst, const StateBehaviourList& src, const CopyContext&) {
        dst = src;
    }
};

}  // namespace ironpaw
