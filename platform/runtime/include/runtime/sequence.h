#pragma once
/// `Sequence`: a resumable routine (C++20 coroutine) owned by a component.
///
/// ```
/// Sequence Level::WaitThenFinish() {
///     co_await WaitRealSeconds(2);   // keeps running while the time scale is 0
///     onFinished.Invoke();
/// }
/// ... StartSequence(WaitThenFinish());
/// ```
/// A sequence runs at once up to its first wait when started, then is checked once per frame (after
/// `OnUpdate`) and resumed when its wait is over. `co_await` another `Sequence` runs it to its end
/// first. A sequence is stopped (its frame destroyed) when its owner is deactivated or destroyed,
/// so a member coroutine never outlives the component it captures.

#include <coroutine>
#include <functional>
#include <memory>

#include "runtime/async_operation.h"

namespace ironpaw {

class Component;

/// What a suspended sequence waits for.
struct Wait {
    enum class Kind { NextFrame, ScaledSeconds, RealSeconds, EndOfFrame, FixedStep, Operation, Condition };
    Kind kind = Kind::NextFrame;
    float seconds = 0;
    AsyncOperationPtr operation;
    std::function<bool()> condition;

    bool await_ready() const noexcept { return false; }
    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> h) noexcept {
        h.promise().wait = *this;
    }
    void await_resume() const noexcept {}
};

/// Waits `seconds` of scaled time (stands still while the time scale is 0).
inline Wait WaitSeconds(float seconds) {
    return {Wait::Kind::ScaledSeconds, seconds, nullptr, nullptr};
}
/// Waits `seconds` of real time (unaffected by the time scale).
inline Wait WaitRealSeconds(float seconds) {
    return {Wait::Kind::RealSeconds, seconds, nullptr, nullptr};
}
inline Wait WaitNextFrame() {
    return {Wait::Kind::NextFrame, 0, nullptr, nullptr};
}
/// Resumes after the late hooks of the current frame.
inline Wait WaitEndOfFrame() {
    return {Wait::Kind::EndOfFrame, 0, nullptr, nullptr};
}
/// Resumes after the next fixed step.
inline Wait WaitFixedStep() {
    return {Wait::Kind::FixedStep, 0, nullptr, nullptr};
}
/// Resumes once the operation is done.
inline Wait WaitFor(AsyncOperationPtr op) {
    return {Wait::Kind::Operation, 0, std::move(op), nullptr};
}
/// Resumes on the first frame the condition holds.
inline Wait WaitUntil(std::function<bool()> condition) {
    return {Wait::Kind::Condition, 0, nullptr, std::move(condition)};
}

class Sequence {
public:
    struct promise_type {
        Wait wait;
        std::coroutine_handle<promise_type> child;  // a nested sequence being awaited
        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence(Sequence&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
    Sequence& operator=(Sequence&& o) noexcept;
    Sequence(const Sequence&) = delete;
    ~Sequence();

    /// Awaiting a sequence runs it to its end before the awaiting one goes on.
    bool await_ready() const noexcept { return false; }
    void await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}

    /// Takes ownership of the coroutine frame (engine side).
    Handle Release() {
        Handle h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    explicit Sequence(Handle h) : handle_(h) {}
    Handle handle_;
};

class SequenceRunner;

/// Identifies a started sequence for `Component::StopSequence`; empty when it could not start.
class SequenceHandle {
public:
    SequenceHandle() = default;
    bool IsRunning() const;
    explicit operator bool() const { return IsRunning(); }

private:
    friend class Component;
    explicit SequenceHandle(std::weak_ptr<bool> alive, const SequenceRunner* runner)
        : alive_(std::move(alive)), runner_(runner) {}
    std::weak_ptr<bool> alive_;
    const SequenceRunner* runner_ = nullptr;  // compared only, never dereferenced while dead
};

}  // namespace ironpaw
