#pragma once
// Sound effects that authored wiring plays: a component whose `Play` an event list calls, one that
// gives every button under a UI object a tap sound, and an animation-state action that plays a
// sound when a state is entered or at even steps through it (footsteps).
//
// Every effect is a one-shot: it plays on a short-lived object of its own that removes itself when
// the clip has ended. So sounds overlap (two shots in a row both sound), and a sound outlives the
// object that raised it (a picked-up coin, a destroyed enemy). Effects obey the master volume like
// every source; the settings screen sets it (sound off: silent).
//
// Registered names: "KRTOOLS.Audio.KrSoundEffect", "KRTOOLS.Audio.KrClickSounds",
// "KRTOOLS.Audio.PlaySound" (an action record).

#include <memory>
#include <unordered_map>
#include <vector>

#include "audio/audio.h"
#include "runtime/runtime.h"
#include "toolkit/fsm/fsm.h"
#include "ui/controls.h"

namespace KRTOOLS::Audio {

/// Plays `clip` at `volume` (0..1) once, on a new object named "Sound <clip file name>" that destroys
/// itself after the clip's length. Without a clip, does nothing. Returns the source (tests look at
/// it), or nullptr.
ironpaw::AudioSource* PlayOneShot(ironpaw::World& world, const std::shared_ptr<ironpaw::AudioClip>& clip,
                                  float volume);

/// A sound that authored event lists play: `{target: hitSound, op: Play}`.
class KrSoundEffect : public ironpaw::Component {
public:
    std::shared_ptr<ironpaw::AudioClip> clip;
    /// [Limit: 0..1]
    float volume = 1.0f;
    /// Play once whenever this component is activated (an explosion as it appears, a shot as the
    /// bullet is fired).
    bool playOnActivation = false;

    /// One-shot of `clip`; nothing while this component is inactive.
    void Play();
    void OnActivate() override;
};

/// Gives every button under this object (inactive ones included, as found at activation) a tap
/// sound: one `clip` per click. Buttons added under it later are not heard until the next
/// activation.
class KrClickSounds : public ironpaw::Component {
public:
    std::shared_ptr<ironpaw::AudioClip> clip;
    float volume = 1.0f;

    void OnActivate() override;
    void OnDeactivate() override;

private:
    std::vector<std::pair<ironpaw::Ref<ironpaw::ui::Button>, int>> listeners_;
};

/// Animation-state action: plays `clip` when its behaviour starts the state (jumps, attacks) and,
/// in updates, `timesPerLoop` times per loop of the state at even points, the first as the state
/// begins (footsteps: 2 for a two-step walk cycle; 0 plays nothing in updates).
class PlaySound : public KRTOOLS::Gameplay::FSM::StateMachineActionData {
public:
    std::shared_ptr<ironpaw::AudioClip> clip;
    float volume = 1.0f;
    int timesPerLoop = 0;

    void OnActionStarted(KRTOOLS::Gameplay::FSM::StateMachineBehaviourController& controller,
                         ironpaw::Animator& animator, const ironpaw::AnimatorStateInfo& stateInfo,
                         int layerIndex) override;
    void PerformAction(KRTOOLS::Gameplay::FSM::StateMachineBehaviourController& controller,
                       ironpaw::Animator& animator, const ironpaw::AnimatorStateInfo& stateInfo,
                       int layerIndex) override;
    void OnActionEnded(KRTOOLS::Gameplay::FSM::StateMachineBehaviourController& controller,
                       ironpaw::Animator& animator, const ironpaw::AnimatorStateInfo& stateInfo,
                       int layerIndex) override;

private:
    // The record is shared by every body, so the step last sounded is kept per behaviour (one per
    // state and animator); the entry goes when the state is left.
    struct LastStep {
        int state = 0;
        long step = -1;
    };
    std::unordered_map<const void*, LastStep> lastSteps_;
};

}  // namespace KRTOOLS::Audio
