/*
 * Stamps a timer's start and finish from scaled world time and keeps its handler list changeable
 * while it is being raised. Add and Remove publish a fresh immutable list, and Raise walks the one
 * it loaded, so a change made by a handler shows at the next Raise. UpdateTime returns a sequence
 * that ends once the shared running flag is found false.
 */
#include "toolkit/events/events.h"

using namespace ironpaw;

namespace KRTOOLS::Gameplay::TimeSystem {

namespace {

float ScaledTimeNow() {
    World* world = World::Current();
    return world ? static_cast<float>(world->Time().time) : 0.0f;
}

// Takes the flag by value, so the coroutine frame co-owns it and can outlive the timer.
Sequence RunWhile(std::shared_ptr<std::atomic<bool>> running) {
    while (running->load()) {
        World* world = World::Current();
        co_await WaitSeconds(world ? world->Time().deltaTime : 0.0f);
    }
}

}  // namespace

Timer::Timer(float targetTimeInSconds, bool /*useUnscaledTime*/)
    : finishTime_(ScaledTimeNow() + targetTimeInSconds), startTime_(ScaledTimeNow()) {}

Sequence Timer::UpdateTime() {
    return RunWhile(running_);
}

Timer::Notification::Notification() : handlers_(std::make_shared<const List>()) {}

int Timer::Notification::Add(Handler handler) {
    const int id = ++nextId_;
    auto old = handlers_.load();
    std::shared_ptr<const List> next;
    // A failed exchange reloads `old`, so the retry copies the latest list and no concurrent
    // change is lost.
    do {
        auto copy = std::make_shared<List>(*old);
        copy->emplace_back(id, handler);
        next = std::move(copy);
    } while (!handlers_.compare_exchange_weak(old, next));
    return id;
}

void Timer::Notification::Remove(int id) {
    auto old = handlers_.load();
    std::shared_ptr<const List> next;
    do {
        auto copy = std::make_shared<List>(*old);
        std::erase_if(*copy, [id](const auto& h) { return h.first == id; });
        next = std::move(copy);
    } while (!handlers_.compare_exchange_weak(old, next));
}

void Timer::Notification::Raise() const {
    auto list = handlers_.load();
    for (const auto& [id, handler] : *list)
        if (handler) handler();
}

}  // namespace KRTOOLS::Gameplay::TimeSystem
