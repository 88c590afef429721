#pragma once
/// State behaviours: authored objects attached to an animator state, called when the state is
/// entered, on every animator update while it is active, and when it is left.
///
/// ## Writing one
/// ```
/// class Footsteps : public ironpaw::StateBehaviour {
/// public:
///     float volume = 1;  // authored
///     void OnStateUpdate(Animator& animator, const AnimatorStateInfo& info, int layer) override;
/// };
/// IRONPAW_REFLECT(Footsteps, "Game.Footsteps").Base<ironpaw::StateBehaviour>().Field("volume",
/// &Footsteps::volume);
/// ```
/// and in the controller file, under a state: `behaviours: [{type: Game.Footsteps, volume: 0.5}]`.
///
/// ## Instances
/// The controller holds one authored prototype per entry. Each animator that plays the controller
/// makes its own copy of every prototype (a new instance of the registered type with its registered
/// fields copied), so run-time fields of a behaviour belong to one body. A behaviour type that is
/// not registered cannot be copied: it is left out with an error, unless it overrides `Clone`.
///
/// ## Call order (per layer, per animator update)
/// - A state is entered with `OnStateEnter` and left with `OnStateExit`; between them it gets one
///   `OnStateUpdate` per animator update, except in the update that entered it.
/// - A transition from A to B calls B's `OnStateEnter` when it starts and A's `OnStateExit` when it
///   ends (after the cross-fade); in the updates between, A's `OnStateUpdate` runs before B's. So the
///   next state's enter always comes before the previous state's exit, also for a transition of
///   zero duration, which starts and ends in one update (enter B, then exit A).
/// - `Animator::Play` acts like such a zero-duration transition in the next update: enter of the
///   played state, then exit of the state left (and of the destination of a transition it cut).
/// - A state of a transition to itself (an any-state transition with `canTransitionToSelf`) is
///   entered again before its previous run exits; both runs share the same behaviour instances.
/// An exception thrown by a callback is caught and logged as an error; the update goes on.

#include <memory>
#include <string>
#include <string_view>

#include "runtime/asset_record.h"

namespace ironpaw {

class Animator;

/// What a behaviour (and game code) learns about a playing state.
struct AnimatorStateInfo {
    /// `Animator::StringToHash` of the state's name; 0 for "no state".
    int nameHash = 0;
    /// `Animator::StringToHash` of "LayerName.StateName".
    int fullPathHash = 0;
    std::string name;
    std::string tag;
    /// Whole part: completed loops of the state; fraction: progress through the current loop.
    /// Keeps growing past 1 for a state that does not loop (its clip then holds the last pose).
    float normalizedTime = 0;
    /// Seconds of one loop at speed 1 (the clip's length; 1 for a state without a clip).
    float length = 0;
    /// The state's authored speed multiplier.
    float speed = 1;
    bool loop = false;

    /// True when `stateName` is the state's name or its "LayerName.StateName" path.
    bool IsName(std::string_view stateName) const;
    bool IsTag(std::string_view stateTag) const { return !tag.empty() && tag == stateTag; }
};

/// Base of every state behaviour. It is authored data like a record (hence the base class), but
/// each animator works with its own copies (see above).
class StateBehaviour : public AssetRecord {
public:
    /// The state was entered (see the call order above).
    virtual void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/,
                              int /*layerIndex*/) {}
    /// One animator update of the active state.
    virtual void OnStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/,
                               int /*layerIndex*/) {}
    /// The state was left.
    virtual void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/,
                             int /*layerIndex*/) {}

    /// A new instance for one animator: by default a fresh object of the registered type with the
    /// registered fields copied; nullptr (after an error) when the type is not registered.
    virtual std::shared_ptr<StateBehaviour> Clone() const;
};

}  // namespace ironpaw
