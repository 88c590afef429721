#pragma once
// Event components: small pieces that turn hooks, trigger volumes, time, toggles, broadcast
// records and video playback into authored event lists, plus the toolkit's plain `Timer`.
//
// - `KrEvent` is a shared record; every active `KrEventListener` that names it responds when it is
//   invoked, the most recently registered first. Authored event lists call operations of scene
//   objects and components, not of records: a `KrEventInvoker` raises a record from such a list.
// - `KrTrigger` fires on enter, stay and exit of colliders whose object carries `targetTag`.
//   Destroying an object inside the volume ends its overlap silently (no exit), as the physics
//   module does for every trigger; deactivating it raises the exit.
// - `TimedEvent` counts real seconds, so it keeps counting while the game's time scale is 0.
// - `ToggleEvent` alternates between an on and an off list.
// - `SceneObjectEvents` reports its object's creation, activation and deactivation.
// - `VideoPlayerEvents` reports the start and end of the video player on its object.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/video_player.h"
#include "physics/physics.h"
#include "runtime/runtime.h"

namespace KRTOOLS::Gameplay::TimeSystem {

/// A plain object that records when it was made and when it is due, in scaled seconds since
/// start-up of the current world. Nothing in the game makes one.
class Timer {
public:
    using Handler = std::function<void()>;

    /// `useUnscaledTime` is accepted and has no effect: both times are always scaled game time.
    Timer(float targetTimeInSconds, bool useUnscaledTime);

    float FinishTime() const { return finishTime_; }
    void FinishTime(float value) { finishTime_ = value; }
    float StartTime() const { return startTime_; }
    void StartTime(float value) { startTime_ = value; }
    float CurrentTime() const { return currentTime_; }
    void CurrentTime(float value) { currentTime_ = value; }
    bool IsRunning() const { return running_->load(); }
    void IsRunning(bool value) { running_->store(value); }

    void UpdateCurrentTime(float currentTime) { currentTime_ = currentTime; }
    /// Keeps going, one step per frame, while `IsRunning` is set; ends at once when it is not. It
    /// holds the running flag, not the timer, so it may outlive the timer safely.
    ironpaw::Sequence UpdateTime();

    /// A subscribable notification; adding and removing may come from any thread (the handler
    /// list is swapped atomically).
    class Notification {
    public:
        Notification();
        /// Returns the id that removes the handler again.
        int Add(Handler handler);
        void Remove(int id);
        /// Calls every handler present when it is raised.
        void Raise() const;

    private:
        using List = std::vector<std::pair<int, Handler>>;
        std::atomic<std::shared_ptr<const List>> handlers_;
        std::atomic<int> nextId_{0};
    };
    /// Nothing raises these; the owner of a timer may.
    Notification onTimerStart;
    Notification onTimerFinished;

private:
    float finishTime_ = 0;
    float startTime_ = 0;
    float currentTime_ = 0;
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace KRTOOLS::Gameplay::TimeSystem

namespace KRTOOLS::Gameplay::EventSystem {

class KrEventListener;

/// A shared broadcast record.
class KrEvent : public ironpaw::AssetRecord {
public:
    /// Appends the listener unless it is already listed.
    virtual void Register(KrEventListener* listener);
    /// Removes the listener when listed.
    virtual void Deregister(KrEventListener* listener);
    /// Calls `Respond()` on every listener, last registered first. A listener may deregister
    /// itself while responding.
    virtual void Invoke();

    /// The listeners registered now (destroyed ones read as empty).
    const std::vector<ironpaw::Ref<KrEventListener>>& Listeners() const { return listeners; }

protected:
    std::vector<ironpaw::Ref<KrEventListener>> listeners;
};

/// Responds to a `KrEvent` while active: it registers on activation and deregisters on
/// deactivation.
class KrEventListener : public ironpaw::Component {
public:
    /// The record listened to.
    std::shared_ptr<KrEvent> krEvent;
    /// What to do when the record is invoked.
    ironpaw::EventList<> response;

    virtual void Respond();

    void OnActivate() override;
    void OnDeactivate() override;
};

/// Raises a `KrEvent` from an authored event list.
class KrEventInvoker : public ironpaw::Component {
public:
    /// The record raised; without one, `Invoke` does nothing.
    std::shared_ptr<KrEvent> krEvent;

    void Invoke();
};

/// A trigger volume filtered by tag.
class KrTrigger : public ironpaw::Component {
public:
    /// After the first tagged exit, fire nothing more until `ResetTrigger()`.
    bool triggerOnce = false;
    /// Only colliders whose object has this tag count; names a tag of the project's table.
    std::string targetTag = "Player";
    ironpaw::EventList<> onVolumeEnter;
    /// Every physics step while a tagged collider stays inside.
    ironpaw::EventList<> onVolumeStay;
    ironpaw::EventList<> onVolumeExit;

    /// Live again after going silent.
    virtual void ResetTrigger() { hasTriggered = false; }
    bool HasTriggered() const { return hasTriggered; }

    void OnTriggerEnter(ironpaw::Collider& other) override;
    void OnTriggerStay(ironpaw::Collider& other) override;
    void OnTriggerExit(ironpaw::Collider& other) override;

private:
    bool Counts(const ironpaw::Collider& other) const;
    bool hasTriggered = false;
};

/// Fires after `targetTime` real seconds.
class TimedEvent : public ironpaw::Component {
public:
    /// Start the timer every time the component is activated.
    bool playOnActivation = false;
    /// Duration in real seconds.
    float targetTime = 0;
    ironpaw::EventList<> onTimerStart;
    ironpaw::EventList<> onTimerFinished;

    /// Counts from 0 and fires `onTimerStart`.
    void StartTimer();
    /// Holds the count.
    void Pause() { isTimerPlaying = false; }
    /// Counts on from where it stood.
    void Resume() { isTimerPlaying = true; }
    /// Back to 0, not counting.
    void Stop();
    /// Fires `onTimerFinished` and stops when the count has reached `targetTime`.
    void CheckForTimerCompletion();

    bool IsTimerPlaying() const { return isTimerPlaying; }
    float CurrentTime() const { return currentTime; }

    void OnActivate() override;
    void OnUpdate() override;

protected:
    bool isTimerPlaying = false;
    float currentTime = 0;
};

/// Alternates between two lists.
class ToggleEvent : public ironpaw::Component {
public:
    /// Current state; the authored value is the initial one.
    bool isOn = false;
    /// Accept one toggle only.
    bool triggerOnce = false;
    /// Fired on every accepted toggle, before the state's own list.
    ironpaw::EventList<> onToggle;
    ironpaw::EventList<> onToggleOn;
    ironpaw::EventList<> onToggleOff;

    /// Flips the state. The state's list is chosen after `onToggle` has run (it may change it).
    void Toggle();
    /// Sets the state; setting the state it has still fires.
    void Toggle(bool on);
    bool HasTriggered() const { return hasTriggered; }

protected:
    bool hasTriggered = false;
};

}  // namespace KRTOOLS::Gameplay::EventSystem

/// Reports its object's creation, activation and deactivation. Destroying an active object fires
/// `onDeactivateEvent` twice: for the deactivation and for the destruction.
class SceneObjectEvents : public ironpaw::Component {
public:
    ironpaw::EventList<> onCreateEvent;
    ironpaw::EventList<> onActivateEvent;
    ironpaw::EventList<> onDeactivateEvent;

    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;
};

/// Reports the start and the end of the video player on the same object. The player is prepared
/// when this component is created.
class VideoPlayerEvents : public ironpaw::Component {
public:
    ironpaw::EventList<> onVideoStart;
    ironpaw::EventList<> onVideoFinished;

    void HandleVideoStart(ironpaw::VideoPlayer* player);
    void HandleVideoEnd(ironpaw::VideoPlayer* player);

    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;

protected:
    ironpaw::Ref<ironpaw::VideoPlayer> videoPlayer;

private:
    int startListener_ = 0;
    int endListener_ = 0;
};
