#pragma once
/// The animation module in one include.
///
/// Quick guide:
/// - Author `AnimationClip` records (bone tracks of keyframed `AnimationCurve`s, optional root
///   motion) and an `AnimatorController` record (parameters, layers, states, transitions, state
///   behaviours); see animation_clip.h and animator_controller.h for the file forms.
/// - Put an `Animator` on the body's root object and set its `controller`; the `AnimationSystem`
///   of the world updates it every frame, in the animation phase (after per-frame hooks and
///   sequences, before late hooks), or in each fixed step with `AnimatePhysics`.
/// - Drive it with `SetBool` / `SetFloat` / `SetInteger` / `SetTrigger`; read the playing state with
///   `GetCurrentStateInfo`. Attach behaviour to states by deriving `StateBehaviour`
///   (state_behaviour.h lists the exact call order).
/// - `AnimationCurve` is also the authored shaping curve of game data (a force over a state's
///   normalized time).
///
/// Registered types: `ironpaw.Animator` (component), `ironpaw.AnimatorController`,
/// `ironpaw.AnimationClip` (records), `ironpaw.StateBehaviour` (base of behaviours). Executables
/// and tests must link `ironpaw_animation` whole for these registrations to exist.

#include "animation/animation_clip.h"
#include "animation/animation_curve.h"
#include "animation/animator.h"
#include "animation/animator_controller.h"
#include "animation/state_behaviour.h"
