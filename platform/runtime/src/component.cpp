/*
 * Switches a component on and off and runs its timed work. A sequence runs at once up to its first
 * wait; if unfinished, its runner is kept by the component, which is listed once in the world's
 * state. Delayed operations go into one list for the whole world, and stopping or switching is
 * passed to the lifecycle code.
 */
#include "runtime/component.h"

#include "lifecycle.h"
#include "runtime/log.h"
#include "runtime/reflection.h"
#include "runtime/scene_object.h"
#include "runtime/world.h"

namespace ironpaw {

Component::Component() = default;
Component::~Component() = default;

World& Component::GetWorld() const {
    return object_->GetWorld();
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Without an active object only the flag changes, and no lifecycle call is made.
    if (!object_ || !object_->ActiveInHierarchy()) return;
    if (enabled)
        detail::Lifecycle::Activate(*this);
    else
        detail::Lifecycle::Deactivate(*this);
}

SequenceHandle Component::StartSequence(Sequence sequence) {
    Sequence::Handle h = sequence.Release();
    // `Release` passes the coroutine handle to this function, so a refusal must destroy it by hand
    // until a runner has taken it over.
    if (!h) return {};
    if (!object_ || !object_->ActiveInHierarchy() || IsDestroying()) {
        h.destroy();
        Log::Error("Sequence couldn't be started because the object '" + (object_ ? object_->Name() : "") +
                   "' is inactive");
        return {};
    }
    auto runner = std::make_unique<SequenceRunner>(h);
    if (runner->Resume(GetWorld().Time())) return {};  // finished before its first wait
    auto& impl = detail::Lifecycle::ImplOf(GetWorld());
    if (!object_->ActiveInHierarchy() || IsDestroying()) {
        // Its first slice switched its own owner off: it stops, as it would have a frame later.
        runner->Retire();
        impl.retiredRunners.push_back(std::move(runner));
        return {};
    }
    SequenceHandle handle(runner->AliveToken(), runner.get());
    sequences_.push_back(std::move(runner));
    // The flag keeps a component with several sequences from being listed twice.
    if (!sequenceListed_) {
        sequenceListed_ = true;
        impl.sequenceOwners.emplace_back(this);
    }
    return handle;
}

void Component::StopSequence(const SequenceHandle& handle) {
    if (!handle.IsRunning()) return;
    detail::Lifecycle::RetireSequence(*this, handle.runner_);
}

void Component::StopAllSequences() {
    detail::Lifecycle::RetireSequences(*this);
}

void Component::Invoke(std::string_view operation, float delaySeconds) {
    World& w = GetWorld();
    // A negative delay counts as zero; a delay of 2 asked for at time 10 falls due at 12.
    detail::Lifecycle::ImplOf(w).invocations.push_back(
        {Ref<Component>(this), std::string(operation), w.Time().time + std::max(0.0f, delaySeconds)});
}

void Component::CancelInvoke() {
    auto& list = detail::Lifecycle::ImplOf(GetWorld()).invocations;
    std::erase_if(list, [this](const World::Impl::Invocation& i) { return i.target.Get() == this; });
}

}  // namespace ironpaw
