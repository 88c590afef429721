/*
 * Runs coroutines as a stack of nested frames that suspend on waits and are resumed by the frame
 * loop. Awaiting a sequence leaves its handle in the parent's promise, from which Resume pushes it
 * onto the runner's stack. When Resume returns false, the runner has copied the innermost frame's
 * wait, and Ready decides in which phase and frame Resume may be called again. A shared flag tells
 * outside handles whether the runner is still going.
 */
#include "runtime/sequence.h"

#include <exception>

#include "runtime/log.h"
#include "world_impl.h"

namespace ironpaw {

void Sequence::promise_type::unhandled_exception() noexcept {
    try {
        // Rethrowing gives access to the exception's type. It goes no further than the log, so a
        // failing nested sequence just ends and Resume goes on with its parent.
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        Log::Error(std::string("exception in a sequence: ") + e.what());
    } catch (...) {
        Log::Error("exception in a sequence");
    }
}

Sequence& Sequence::operator=(Sequence&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = o.handle_;
        o.handle_ = nullptr;
    }
    return *this;
}

Sequence::~Sequence() {
    if (handle_) handle_.destroy();
}

void Sequence::await_suspend(Handle parent) noexcept {
    parent.promise().child = Release();
}

bool SequenceHandle::IsRunning() const {
    // An expired pointer means the runner is gone along with its flag, which counts as not
    // running.
    auto alive = alive_.lock();
    return alive && *alive;
}

SequenceRunner::SequenceRunner(Sequence::Handle root) {
    stack_.push_back(root);
}

SequenceRunner::~SequenceRunner() {
    *alive_ = false;
    // Innermost first: a parent frame's destruction must not see a live child.
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        it->destroy();
}

bool SequenceRunner::Resume(const Clock& clock) {
    while (!stack_.empty()) {
        Sequence::Handle h = stack_.back();
        h.resume();
        if (h.done()) {
            h.destroy();
            stack_.pop_back();
            continue;  // the awaiting sequence goes on at once
        }
        if (Sequence::Handle child = h.promise().child) {
            // Cleared at once, or the parent's next suspension would push the same handle again
            // after its frame was destroyed.
            h.promise().child = nullptr;
            stack_.push_back(child);
            continue;  // a nested sequence starts at once
        }
        wait_ = h.promise().wait;
        suspendedFrame_ = clock.frameCount;
        switch (wait_.kind) {
            case Wait::Kind::ScaledSeconds:
                // A wait of 0.5 seconds begun at time 10 gives 10.5, and Ready lets it go in the
                // first later frame whose time has reached that.
                resumeAt_ = clock.time + wait_.seconds;
                break;
            case Wait::Kind::RealSeconds:
                resumeAt_ = clock.realtimeSinceStartup + wait_.seconds;
                break;
            default:
                resumeAt_ = 0;
                break;
        }
        return false;
    }
    *alive_ = false;
    return true;
}

bool SequenceRunner::Ready(const Clock& clock, Phase phase) const {
    if (stack_.empty()) return false;
    // These two kinds skip the frame number test below, so a sequence waiting for fixed steps can
    // go on several times within one frame.
    switch (wait_.kind) {
        case Wait::Kind::EndOfFrame:
            return phase == Phase::EndOfFrame;
        case Wait::Kind::FixedStep:
            return phase == Phase::FixedStep;
        default:
            break;
    }
    if (phase != Phase::Frame) return false;
    // Never resumed in the frame it suspended in (a zero wait means "next frame").
    if (clock.frameCount <= suspendedFrame_) return false;
    switch (wait_.kind) {
        case Wait::Kind::NextFrame:
            return true;
        case Wait::Kind::ScaledSeconds:
            return clock.time >= resumeAt_;
        case Wait::Kind::RealSeconds:
            return clock.realtimeSinceStartup >= resumeAt_;
        case Wait::Kind::Operation:
            // A missing operation counts as done, as a missing condition counts as met, so neither
            // can block the sequence for good.
            return !wait_.operation || wait_.operation->IsDone();
        case Wait::Kind::Condition:
            return !wait_.condition || wait_.condition();
        default:
            return false;
    }
}

}  // namespace ironpaw
