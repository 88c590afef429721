#pragma once
/// `Animator`: the component that runs an `AnimatorController` on the scene object it is attached
/// to (the animated body) and writes the local poses of its bones. `AnimationSystem` updates
/// every active animator once per frame (or per fixed step, see `AnimatorUpdateMode`).
///
/// ## One update (`Update(dt)`)
/// 1. Each layer in order: a pending `Play` jumps; otherwise state times advance by dt × `speed` ×
///    the state's speed, a finished cross-fade ends, active states get their update callbacks and
///    at most one transition starts (see state_behaviour.h for the callback order and
///    animator_controller.h for transitions). The very first update enters the default states.
/// 2. The pose: each layer's clips are sampled, cross-fades blended, layers applied over each
///    other by weight, and the bones' local positions, rotations and scales written.
/// 3. Root motion (base layer only): the change of the playing clips' root curves over this
///    update, `DeltaPosition()` / `DeltaRotation()`. With `applyRootMotion` it moves the body
///    (`OnAnimatorMove`); without it, it plays on the clip's root bone, if it names one.
///
/// ## Parameters
/// Set and read by name. A name the controller lacks, or a parameter of another kind, gives a
/// warning once per name and controller and has no effect (getters then return false / 0).
/// Without a controller every call warns once per animator and does nothing.
///
/// ## Bones
/// Bound on the first update that evaluates a pose (and again by `Rebind()`): each path the
/// controller's clips animate is looked up under this object. A path that is missing gives one
/// warning per bind and its tracks are skipped. The pose a bone has when it is first bound is its
/// rest pose: a clip that animates only some axes of a channel takes the others from it.
///
/// Disabling the animator (or deactivating its object) pauses it where it is; enabling continues.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "animation/animator_controller.h"
#include "runtime/component.h"
#include "runtime/math.h"
#include "runtime/world.h"

namespace ironpaw {

class Animator;
class AnimationSystem;

namespace animation_detail {
struct AnimatorRuntime;
}

/// When the animation system advances an animator.
enum class AnimatorUpdateMode {
    /// Once per frame with the scaled frame time.
    Normal = 0,
    /// Once per fixed step with the fixed step, after the fixed hooks and before the physics step,
    /// so that root motion handed to a rigid body is simulated in the same step.
    AnimatePhysics = 1,
    /// Once per frame with the real frame time (keeps running while the time scale is 0).
    UnscaledTime = 2,
};

/// A component on the animator's object that takes root motion instead of the transform: when the
/// animator applies root motion and finds one (the first on its object), it calls
/// `OnAnimatorMove` instead of moving the object. A body with a rigid body implements it to turn
/// `DeltaPosition()` into a velocity.
class RootMotionReceiver {
public:
    virtual ~RootMotionReceiver() = default;
    /// Called after each animator update while `applyRootMotion` is on.
    virtual void OnAnimatorMove(Animator& animator) = 0;
};

class Animator : public Component {
public:
    Animator();
    ~Animator() override;

    /// The state machine to run; changing it restarts the animator in the new controller's
    /// default states with its default parameter values (at the next update or parameter call).
    std::shared_ptr<AnimatorController> controller;
    /// Root motion moves the body (or goes to its `RootMotionReceiver`) instead of playing on the
    /// root bone.
    bool applyRootMotion = false;
    /// Multiplies every state's playback speed and the cross-fade clock; 0 freezes time (transitions
    /// on parameters still start).
    float speed = 1;
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;

    // Parameters.
    void SetBool(std::string_view name, bool value);
    void SetFloat(std::string_view name, float value);
    void SetInteger(std::string_view name, int value);
    /// Sets a trigger; it stays set until a transition that tests it starts, or `ResetTrigger`.
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    bool GetBool(std::string_view name) const;
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    /// True while a trigger is set (not yet consumed).
    bool GetTrigger(std::string_view name) const;
    /// True when the controller has a parameter of that name (any kind); no warning.
    bool HasParameter(std::string_view name) const;
    /// The same by id, `StringToHash(name)`, for callers that set parameters every step: the id is
    /// worked out once, so no name is hashed and compared per call. An id no parameter has (or a
    /// parameter of another kind) warns once per id and controller and does nothing.
    void SetBool(int id, bool value);
    void SetFloat(int id, float value);
    void SetInteger(int id, int value);
    bool GetBool(int id) const;
    float GetFloat(int id) const;
    int GetInteger(int id) const;

    // Layers.
    /// Number of layers of the controller (0 without one).
    int LayerCount() const;
    /// Weight of a layer: kept as set (so a blend toward any target arrives) and applied clamped
    /// to 0..1; the first layer always plays at full weight whatever is set. An index out of range
    /// warns once per animator and is ignored (getter: 0); a weight that is not a number is ignored.
    void SetLayerWeight(int layerIndex, float weight);
    float GetLayerWeight(int layerIndex) const;
    /// Index of the layer with this name, or -1.
    int GetLayerIndex(std::string_view layerName) const;

    // States.
    /// The layer's current state; during a cross-fade, the state being left. Before the first
    /// update: the default state at time 0. Out of range or no controller: an empty info.
    AnimatorStateInfo GetCurrentStateInfo(int layerIndex) const;
    /// The destination of the layer's cross-fade; an empty info when there is none.
    AnimatorStateInfo GetNextStateInfo(int layerIndex) const;
    bool IsInTransition(int layerIndex) const;
    /// Jumps at the next update to `stateName` (no cross-fade). With `layerIndex` -1, the first
    /// layer having such a state. An unknown name warns and does nothing.
    void Play(const std::string& stateName);
    void Play(const std::string& stateName, int layerIndex, float normalizedTime = 0);

    // Evaluation.
    /// Advances by `deltaSeconds` of animator time (the system calls this; tests and tools may).
    /// Ignored when called from inside one of this animator's own behaviour callbacks.
    void Update(float deltaSeconds);
    /// Looks the bones up again (after the hierarchy changed); states and parameters are kept.
    void Rebind();
    /// Root motion of the last update in world space: the body moves by `DeltaPosition()` and
    /// turns by `DeltaRotation()` (new rotation = DeltaRotation() × old rotation).
    Vector3 DeltaPosition() const { return deltaPosition_; }
    Quaternion DeltaRotation() const { return deltaRotation_; }
    /// Takes the root motion of an update while `applyRootMotion` is on. The default hands it to a
    /// `RootMotionReceiver` on this object, or else moves and turns the object's transform
    /// (`ApplyBuiltinRootMotion`).
    virtual void OnAnimatorMove();
    /// Moves the object by `DeltaPosition()` and turns it by `DeltaRotation()`.
    void ApplyBuiltinRootMotion();

    /// This animator's own instances of behaviours of type T, in layer, state and list order.
    template <class T>
    std::vector<std::shared_ptr<T>> GetBehaviours() {
        std::vector<std::shared_ptr<T>> out;
        for (const auto& b : AllBehaviours())
            if (auto t = std::dynamic_pointer_cast<T>(b)) out.push_back(std::move(t));
        return out;
    }

    /// Stable 32-bit hash of a state name or "Layer.State" path (`AnimatorStateInfo::nameHash`).
    static int StringToHash(std::string_view name);

    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class AnimationSystem;
    bool EnsureController() const;
    /// Index of parameter `name` of kind `want`, or -1 after a warning.
    int ParameterIndex(std::string_view name, AnimatorParameterType want) const;
    int ParameterIndex(int id, AnimatorParameterType want) const;
    int CheckedKind(int p, std::string_view name, AnimatorParameterType want) const;
    std::vector<std::shared_ptr<StateBehaviour>> AllBehaviours();
    void WarnOnce(std::string key, const std::string& message) const;

    mutable std::unique_ptr<animation_detail::AnimatorRuntime> rt_;
    mutable std::unordered_set<std::string> warned_;  // keys of warnings already given
    Vector3 deltaPosition_;
    Quaternion deltaRotation_;
    AnimationSystem* system_ = nullptr;  // the system this animator is registered with
    bool updating_ = false;
    bool rebindRequested_ = false;
};

/// Updates every active and enabled animator of its world: `Normal` and `UnscaledTime` ones in the
/// animation phase of the frame, `AnimatePhysics` ones in each fixed step. Animators register
/// themselves on activation; nothing needs to create this system by hand.
class AnimationSystem : public WorldSystem {
public:
    explicit AnimationSystem(World& world);
    ~AnimationSystem() override;

    void OnAnimate() override;
    void OnFixedStep(float dt) override;
    /// Before physics and other systems of a phase, so that root motion reaches rigid bodies
    /// before they are simulated.
    int Order() const override { return -100; }

    /// Number of registered (active and enabled) animators.
    size_t AnimatorCount() const;

private:
    friend class Animator;
    void Add(Animator& animator);
    void Remove(Animator& animator);
    void UpdateAll(bool fixedStep, float dt);

    World& world_;
    std::vector<Animator*> animators_;  // entries are removed when an animator deactivates
    bool iterating_ = false;
    bool holes_ = false;
};

}  // namespace ironpaw
