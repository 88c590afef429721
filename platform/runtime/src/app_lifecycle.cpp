/*
 * Passes application lifecycle events to registered listeners and drops a repeated background or
 * foreground event, so those two alternate. Low-memory and terminating events go through each
 * time.
 */
#include "runtime/app_lifecycle.h"

#include <algorithm>

#include "runtime/log.h"

namespace ironpaw {

const char* AppEventName(AppEvent event) {
    switch (event) {
        case AppEvent::WillEnterBackground:
            return "will-enter-background";
        case AppEvent::DidEnterForeground:
            return "did-enter-foreground";
        case AppEvent::LowMemory:
            return "low-memory";
        case AppEvent::Terminating:
            return "terminating";
    }
    return "?";
}

int AppLifecycle::AddListener(std::function<void(AppEvent)> listener) {
    // Ids count upwards, so the id of a removed listener is not handed out again.
    listeners_.emplace_back(++nextId_, std::move(listener));
    return nextId_;
}

void AppLifecycle::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void AppLifecycle::Raise(AppEvent event) {
    if (event == AppEvent::WillEnterBackground) {
        if (inBackground_) return;
        inBackground_ = true;
    } else if (event == AppEvent::DidEnterForeground) {
        if (!inBackground_) return;
        inBackground_ = false;
    }
    ++raised_;
    Log::Info(std::string("App lifecycle: ") + AppEventName(event));
    // A listener may remove itself (or another) while it runs: walk a copy.
    auto listeners = listeners_;
    // The copy may name a listener that an earlier one has just removed, so each id is looked up
    // in the live list before its call. A listener added during the round waits for the next
    // event.
    for (auto& [id, fn] : listeners)
        if (std::any_of(listeners_.begin(), listeners_.end(),
                        [id = id](const auto& l) { return l.first == id; }))
            fn(event);
}

}  // namespace ironpaw
