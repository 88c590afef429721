/*
 * Turns activations, button clicks and animation-state callbacks into one-shot sounds, all of
 * which go through PlayOneShot. That function puts each sound on its own temporary object, so the
 * components keep no playing source and need not stop one. What they do keep is bookkeeping: the
 * click listeners to take off again on deactivation, and the last step sounded per behaviour. The
 * reflection blocks at the end expose the fields and the Play operation under their registered
 * names.
 */
#include "toolkit/audio/sound_effects.h"

#include <cmath>
#include <filesystem>

using namespace ironpaw;
using KRTOOLS::Gameplay::FSM::StateMachineBehaviourController;

namespace KRTOOLS::Audio {

AudioSource* PlayOneShot(World& world, const std::shared_ptr<AudioClip>& clip, float volume) {
    if (!clip) return nullptr;
    // Named by the file (a loaded clip is named by its whole path): "Sound hit".
    SceneObject& holder = world.CreateObject("Sound " + std::filesystem::path(clip->Name()).stem().string());
    auto& source = holder.AddComponent<AudioSource>();
    // Playback starts only through the explicit Play below, once clip and volume are set.
    source.playOnAwake = false;
    source.clip = clip;
    source.volume = volume;
    source.Play();
    // A little past the end, so the last samples are mixed before the source goes.
    world.Destroy(holder, clip->Length() + 0.1f);
    // The pointer is good only until the holder is destroyed: a clip of 0.5 s gives it about 0.6
    // s.
    return &source;
}

// ---- KrSoundEffect ----

void KrSoundEffect::Play() {
    if (!IsActiveAndEnabled()) return;
    PlayOneShot(GetWorld(), clip, volume);
}

void KrSoundEffect::OnActivate() {
    if (playOnActivation) Play();
}

// ---- KrClickSounds ----

void KrClickSounds::OnActivate() {
    // The listeners hold a Ref instead of a bare pointer, so a click that comes after this
    // component is gone finds nothing and stays silent. Clip and volume are read at the click, so
    // later changes to them apply.
    Ref<KrClickSounds> self(this);
    for (ui::Button* button : Object().GetComponentsInChildren<ui::Button>(true)) {
        const int id = button->onClick.AddListener([self] {
            if (KrClickSounds* sounds = self.Get())
                PlayOneShot(sounds->GetWorld(), sounds->clip, sounds->volume);
        });
        listeners_.emplace_back(Ref<ui::Button>(button), id);
    }
}

void KrClickSounds::OnDeactivate() {
    // A button may have been destroyed since activation, hence the lookup through its Ref before
    // removing the listener.
    for (auto& [button, id] : listeners_)
        if (ui::Button* b = button.Get()) b->onClick.RemoveListener(id);
    // Without this, the next activation would append to stale entries.
    listeners_.clear();
}

// ---- PlaySound ----

void PlaySound::OnActionStarted(StateMachineBehaviourController&, Animator& animator,
                                const AnimatorStateInfo&, int) {
    PlayOneShot(animator.GetWorld(), clip, volume);
}

void PlaySound::PerformAction(StateMachineBehaviourController& controller, Animator& animator,
                              const AnimatorStateInfo& stateInfo, int) {
    if (timesPerLoop <= 0) return;
    // Steps count on across loops: with 2 per loop, a normalized time of 1.3 gives 2.6, so step 2.
    // A long frame that skips several steps sounds once.
    const long step =
        static_cast<long>(std::floor(stateInfo.normalizedTime * static_cast<float>(timesPerLoop)));
    // A new entry starts at step -1, so step 0 sounds at once.
    LastStep& last = lastSteps_[&controller];
    if (last.state == stateInfo.fullPathHash && last.step == step) return;
    last = {stateInfo.fullPathHash, step};
    PlayOneShot(animator.GetWorld(), clip, volume);
}

void PlaySound::OnActionEnded(StateMachineBehaviourController& controller, Animator&,
                              const AnimatorStateInfo&, int) {
    // Dropping the entry lets the first step sound again when the state is re-entered.
    lastSteps_.erase(&controller);
}

IRONPAW_REFLECT(KrSoundEffect, "KRTOOLS.Audio.KrSoundEffect")
    .Field("clip", &KrSoundEffect::clip)
    .Field("volume", &KrSoundEffect::volume)
    .Field("playOnActivation", &KrSoundEffect::playOnActivation)
    .Op("Play", &KrSoundEffect::Play);

IRONPAW_REFLECT(KrClickSounds, "KRTOOLS.Audio.KrClickSounds")
    .Field("clip", &KrClickSounds::clip)
    .Field("volume", &KrClickSounds::volume);

IRONPAW_REFLECT(PlaySound, "KRTOOLS.Audio.PlaySound")
    .Base<KRTOOLS::Gameplay::FSM::StateMachineActionData>()
    .Field("clip", &PlaySound::clip)
    .Field("volume", &PlaySound::volume)
    .Field("timesPerLoop", &PlaySound::timesPerLoop);

}  // namespace KRTOOLS::Audio
