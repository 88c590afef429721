/*
 * Keeps the list of registered animators and updates each in one of two passes: the fixed step for
 * those animating with physics, the frame pass for the others. The list and each animator's
 * `system_` pointer change together. A removal during a pass leaves a null hole, swept out after
 * the loop, so that indices stay valid.
 */
#include <algorithm>
#include <exception>

#include "animation/animator.h"
#include "runtime/log.h"

namespace ironpaw {

AnimationSystem::AnimationSystem(World& world) : world_(world) {}

AnimationSystem::~AnimationSystem() {
    // An animator that outlives the system must not call `Remove` on it later.
    for (Animator* a : animators_)
        if (a) a->system_ = nullptr;
}

size_t AnimationSystem::AnimatorCount() const {
    return static_cast<size_t>(
        std::count_if(animators_.begin(), animators_.end(), [](Animator* a) { return a; }));
}

void AnimationSystem::Add(Animator& animator) {
    // A second entry would update the animator twice in a pass.
    if (animator.system_ == this) return;
    if (animator.system_) animator.system_->Remove(animator);
    animators_.push_back(&animator);
    animator.system_ = this;
}

void AnimationSystem::Remove(Animator& animator) {
    auto it = std::find(animators_.begin(), animators_.end(), &animator);
    if (it != animators_.end()) {
        // Erasing here would shift later entries down, and the running loop would skip one.
        if (iterating_) {
            *it = nullptr;
            holes_ = true;
        } else {
            animators_.erase(it);
        }
    }
    if (animator.system_ == this) animator.system_ = nullptr;
}

void AnimationSystem::OnAnimate() {
    UpdateAll(false, 0);
}

void AnimationSystem::OnFixedStep(float dt) {
    UpdateAll(true, dt);
}

void AnimationSystem::UpdateAll(bool fixedStep, float dt) {
    const Clock& clock = world_.Time();
    iterating_ = true;
    // By index: behaviours may enable or disable animators while this runs.
    for (size_t i = 0; i < animators_.size(); ++i) {
        // The size is read anew each turn, so an animator added during the pass is still reached
        // in it.
        Animator* a = animators_[i];
        if (!a) continue;
        bool physics = a->updateMode == AnimatorUpdateMode::AnimatePhysics;
        if (physics != fixedStep) continue;
        float step = fixedStep                                           ? dt
                     : a->updateMode == AnimatorUpdateMode::UnscaledTime ? clock.unscaledDeltaTime
                                                                         : clock.deltaTime;
        // One failing animator must not stop the rest or leave `iterating_` set.
        try {
            a->Update(step);
        } catch (const std::exception& e) {
            Log::Error(std::string("Animator update failed: ") + e.what());
        } catch (...) {
            Log::Error("Animator update failed with an exception");
        }
    }
    iterating_ = false;
    if (holes_) {
        animators_.erase(std::remove(animators_.begin(), animators_.end(), nullptr), animators_.end());
        holes_ = false;
    }
}

}  // namespace ironpaw
