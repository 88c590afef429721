#pragma once
/// What a phone's system tells the running app about its life: it goes to the background (and may
/// be killed there without another word), it comes back, memory runs low, it is being ended.
///
/// The window's event loop raises these; the owners of what must react register a listener here:
/// the preference store and the save file write themselves, play pauses, sound falls silent, videos
/// stop. Coming back to the foreground resumes only what the trip to the background held, so each
/// listener remembers what it paused itself. The service knows none of its listeners' types.
///
/// Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/world.h"

namespace ironpaw {

enum class AppEvent {
    /// The app is about to leave the screen: hold what runs, write what must survive.
    WillEnterBackground,
    /// The app is on the screen again: resume what the background held.
    DidEnterForeground,
    /// The system is short of memory: write what must survive (the app may be killed next).
    LowMemory,
    /// The app is being ended: write what must survive; nothing runs after this.
    Terminating
};

/// "will-enter-background", "did-enter-foreground", "low-memory", "terminating".
const char* AppEventName(AppEvent event);

class AppLifecycle final : public WorldSystem {
public:
    explicit AppLifecycle(World&) {}

    /// The lifecycle of `world`, made on first use.
    static AppLifecycle& Of(World& world) { return world.GetSystem<AppLifecycle>(); }

    /// Calls `listener` for every event raised from now on, in registration order; returns the id
    /// that `RemoveListener` takes.
    int AddListener(std::function<void(AppEvent)> listener);
    void RemoveListener(int id);

    /// Hands `event` to every listener. A second trip to the background before the app came back
    /// (or a return while it is on the screen) is ignored, so the listeners see each change once.
    void Raise(AppEvent event);
    bool InBackground() const { return inBackground_; }
    /// How many events were handed to the listeners (the summary of a run prints them).
    int64_t RaisedCount() const { return raised_; }

private:
    std::vector<std::pair<int, std::function<void(AppEvent)>>> listeners_;
    int nextId_ = 0;
    bool inBackground_ = false;
    int64_t raised_ = 0;
};

}  // namespace ironpaw
