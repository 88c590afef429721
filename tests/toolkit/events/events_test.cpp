// Broadcast records, trigger volumes, timed and toggle events, scene-object events and the timer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "support/quiet_log.h"
#include "toolkit/events/events.h"

namespace {

using namespace ironpaw;
using namespace KRTOOLS::Gameplay::EventSystem;
using KRTOOLS::Gameplay::TimeSystem::Timer;
using Lines = std::vector<std::string>;

// Turns each callback into a word in `heard` and compares whole lists, so that order, count and
// absence are checked at once. Note ties a word to an event list and Frames moves the world on, by
// this step unless a test passes another. The trigger tests extend the same fixture with a zone
// and walking colliders. Where activation itself registers or raises something, the object is kept
// inactive until its listeners are attached. Tests clear `heard` between phases, so each expected
// list covers one phase.
constexpr float kStep = 0.02f;

class EventsTest : public ::testing::Test {
protected:
    test::QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Yard");
    Lines heard;

    void Note(EventList<>& list, std::string what) {
        // The word is captured by value because the listener outlives this call; `this` is enough
        // for `heard`, which lives as long as the fixture.
        list.AddListener([this, what] { heard.push_back(what); });
    }
    void Frames(int n, float dt = kStep) {
        for (int i = 0; i < n; ++i)
            world.Tick(dt);
    }
};

TEST_F(EventsTest, BroadcastReachesActiveListenersLastRegisteredFirstAndOnlyOnce) {
    auto record = std::make_shared<KrEvent>();
    std::vector<KrEventListener*> listeners;
    for (const char* name : {"A", "B", "C"}) {
        SceneObject& o = world.CreateObject(name);
        o.SetActive(false);
        auto& l = o.AddComponent<KrEventListener>();
        l.krEvent = record;
        Note(l.response, name);
        // Activating the object is what registers its listener, so the record holds A, B, C in
        // that order and Invoke walks it from the back.
        o.SetActive(true);
        listeners.push_back(&l);
    }
    record->Register(listeners[2]);  // a second registration keeps one entry
    record->Invoke();
    EXPECT_EQ(heard, (Lines{"C", "B", "A"}));

    heard.clear();
    listeners[0]->Object().SetActive(false);
    record->Invoke();
    EXPECT_EQ(heard, (Lines{"C", "B"})) << "an inactive listener does not respond";
    record->Deregister(listeners[0]);  // absent: nothing happens

    heard.clear();
    // Coming back appends A to the end: the record now holds B, C, A, which the backward walk
    // reads as A, C, B.
    listeners[0]->Object().SetActive(true);
    record->Invoke();
    EXPECT_EQ(heard, (Lines{"A", "C", "B"})) << "reactivated, it is the last registered";

    // A listener that deactivates itself while responding does not disturb the walk.
    heard.clear();
    listeners[1]->response.AddListener([&] { listeners[1]->Object().SetActive(false); });
    record->Invoke();
    EXPECT_EQ(heard, (Lines{"A", "C", "B"}));
    // B has taken itself out during the walk, which leaves C and A; the invoker below therefore
    // yields A, then C.
    EXPECT_EQ(record->Listeners().size(), 2u);

    // Raised from an authored list through an invoker; one without a record does nothing.
    heard.clear();
    auto& invoker = world.CreateObject("Raiser").AddComponent<KrEventInvoker>();
    invoker.Invoke();
    EXPECT_TRUE(heard.empty());
    invoker.krEvent = record;
    invoker.Invoke();
    EXPECT_EQ(heard, (Lines{"A", "C"}));

    // Immediate destruction takes effect before the next Invoke, with no frame run in between.
    world.DestroyImmediate(listeners[2]->Object());
    heard.clear();
    record->Invoke();
    EXPECT_EQ(heard, (Lines{"A"})) << "a destroyed listener is gone";
}

class TriggerTest : public EventsTest {
protected:
    // These initialisers run after the base fixture is complete, so MakeTrigger and Walker can
    // already use `world` and `heard`.
    KrTrigger& trigger = MakeTrigger();
    SceneObject& player = Walker("Robot", "Player");

    KrTrigger& MakeTrigger() {
        SceneObject& zone = world.CreateObject("Zone");
        // Two units a side reach one unit from the centre, so a walker of radius 0.25 is clear of
        // the zone at x = -5 and inside it at the origin.
        zone.AddComponent<BoxCollider>().size = {2, 2, 2};
        zone.GetComponent<BoxCollider>()->isTrigger = true;
        auto& t = zone.AddComponent<KrTrigger>();
        Note(t.onVolumeEnter, "enter");
        Note(t.onVolumeStay, "stay");
        Note(t.onVolumeExit, "exit");
        return t;
    }
    SceneObject& Walker(const std::string& name, const std::string& tag) {
        SceneObject& o = world.CreateObject(name);
        o.SetTag(tag);
        o.SetPosition({-5, 0, 0});
        o.AddComponent<SphereCollider>().radius = 0.25f;
        auto& rb = o.AddComponent<Rigidbody>();
        // Kinematic and without gravity, the walker stays exactly where SetPosition puts it
        // instead of falling out of the zone during the counted frames.
        rb.isKinematic = true;
        rb.useGravity = false;
        return o;
    }
    /// Walks in, stays 3 steps, walks out.
    void InAndOut(SceneObject& o) {
        o.SetPosition({0, 0, 0});
        // Four steps inside give one enter and three stays; the single step after moving back
        // gives the exit.
        Frames(4);
        o.SetPosition({-5, 0, 0});
        Frames(1);
    }
    /// "stay" lines folded into one.
    Lines Folded() const {
        // Only repeated stays are dropped. A doubled "enter" or "exit" remains visible, so the
        // folded list still catches an event raised twice.
        Lines out;
        for (const auto& l : heard)
            if (out.empty() || out.back() != l || l != "stay") out.push_back(l);
        return out;
    }
};

TEST_F(TriggerTest, OnlyTheTaggedColliderCountsAndOnceGoesSilentAfterTheFirstExit) {
    SceneObject& crate = Walker("Crate", "Untagged");
    InAndOut(crate);
    EXPECT_TRUE(heard.empty()) << "another tag fires nothing";

    trigger.triggerOnce = true;
    InAndOut(player);
    EXPECT_EQ(Folded(), (Lines{"enter", "stay", "exit"}));
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "stay"), 3);
    EXPECT_TRUE(trigger.HasTriggered());
    heard.clear();
    InAndOut(player);
    EXPECT_TRUE(heard.empty()) << "silent until reset";

    // triggerOnce is still set, so it is the reset alone that lets one more full pass through.
    trigger.ResetTrigger();
    InAndOut(player);
    EXPECT_EQ(Folded(), (Lines{"enter", "stay", "exit"}));
}

TEST_F(TriggerTest, DeactivatingInsideRaisesTheExitButDestroyingEndsSilently) {
    player.SetPosition({0, 0, 0});
    Frames(2);
    player.SetActive(false);
    // The exit is expected by the end of the next frame, although the walker never moved out of
    // the zone.
    Frames(1);
    EXPECT_EQ(Folded(), (Lines{"enter", "stay", "exit"}));

    heard.clear();
    player.SetActive(true);
    Frames(2);
    world.Destroy(player);
    Frames(3);
    EXPECT_EQ(Folded(), (Lines{"enter", "stay"})) << "no exit for a destroyed collider";
    // The first half did raise an exit, yet the flag is unset: this test never turns triggerOnce
    // on.
    EXPECT_FALSE(trigger.HasTriggered());
}

TEST_F(EventsTest, TimedEventCountsRealTimeEvenWhilePaused) {
    SceneObject& o = world.CreateObject("Timer");
    o.SetActive(false);
    auto& timed = o.AddComponent<TimedEvent>();
    timed.playOnActivation = true;
    timed.targetTime = 3;
    Note(timed.onTimerStart, "start");
    Note(timed.onTimerFinished, "finished");
    // Scale 0 freezes scaled time, so whatever the timer counts from here on must come from the
    // unscaled frame length.
    world.Time().timeScale = 0;
    o.SetActive(true);
    EXPECT_EQ(heard, (Lines{"start"}));
    // 29 frames of 0.1 s make 2.9 s, just short of the 3 s target.
    Frames(29, 0.1f);
    EXPECT_EQ(heard, (Lines{"start"}));
    EXPECT_NEAR(timed.CurrentTime(), 2.9f, 1e-4f);
    // Thirty additions of 0.1f may land slightly under 3 in float, so a second frame makes sure
    // that the target is passed.
    Frames(2, 0.1f);
    EXPECT_EQ(heard, (Lines{"start", "finished"})) << "3 real seconds at time scale 0";
    EXPECT_FALSE(timed.IsTimerPlaying());
}

TEST_F(EventsTest, TimedEventPauseResumeStopAndRestartFromItsOwnFinish) {
    auto& timed = world.CreateObject("Timer").AddComponent<TimedEvent>();
    timed.targetTime = 1;
    Note(timed.onTimerStart, "start");
    Note(timed.onTimerFinished, "finished");
    timed.StartTimer();
    Frames(5, 0.1f);
    timed.Pause();
    // These 2 s would finish a 1 s timer twice over if pausing did not hold the count at 0.5.
    Frames(20, 0.1f);
    timed.Resume();
    EXPECT_NEAR(timed.CurrentTime(), 0.5f, 1e-4f) << "pausing keeps the count";
    // Stop drops the 0.5 s already counted. Nine more frames give 0.9 s and no finish; had the old
    // count survived, they would have reached 1.4 s.
    timed.Stop();
    timed.Resume();
    Frames(9, 0.1f);
    EXPECT_EQ(heard, (Lines{"start"})) << "counted again from 0, without a second start";
    Frames(2, 0.1f);
    EXPECT_EQ(heard, (Lines{"start", "finished"}));

    // Restarting from inside the finish list resets the count but leaves the timer stopped.
    timed.onTimerFinished.AddListener([&] { timed.StartTimer(); });
    heard.clear();
    timed.StartTimer();
    Frames(11, 0.1f);
    EXPECT_EQ(heard, (Lines{"start", "finished", "start"}));
    // StartTimer did raise "start" from inside the list, but the timer is stopped once that list
    // has run, and the count stays at the 0 it was reset to.
    EXPECT_FALSE(timed.IsTimerPlaying());
    EXPECT_EQ(timed.CurrentTime(), 0.0f);

    auto& instant = world.CreateObject("Instant").AddComponent<TimedEvent>();
    Note(instant.onTimerFinished, "instant");
    instant.StartTimer();
    Frames(1);
    EXPECT_EQ(heard.back(), "instant") << "a 0 s timer completes in its first counted frame";
}

TEST_F(EventsTest, ToggleAlternatesAndTheStateIsReadAfterOnToggle) {
    auto& toggle = world.CreateObject("Lever").AddComponent<ToggleEvent>();
    Note(toggle.onToggle, "toggle");
    Note(toggle.onToggleOn, "on");
    Note(toggle.onToggleOff, "off");
    // The toggle begins off, so the first call turns it on and the second off; the third asks for
    // off again and still raises both events.
    toggle.Toggle();
    toggle.Toggle();
    toggle.Toggle(false);  // the state it has still fires
    EXPECT_EQ(heard, (Lines{"toggle", "on", "toggle", "off", "toggle", "off"}));

    heard.clear();
    // The call turns the state on first, then this listener flips it back. As the state is read
    // after onToggle, onToggleOff fires, not onToggleOn.
    int flip = toggle.onToggle.AddListener([&] { toggle.isOn = !toggle.isOn; });
    toggle.Toggle();
    EXPECT_EQ(heard, (Lines{"toggle", "off"})) << "a listener of onToggle turned it back off";
    toggle.onToggle.RemoveListener(flip);

    heard.clear();
    // Toggles made before the switch was set do not use up the single shot: the next call still
    // fires, and the two after it are silent, even the one that names a state.
    toggle.triggerOnce = true;
    toggle.Toggle();
    toggle.Toggle();
    toggle.Toggle(true);
    EXPECT_EQ(heard, (Lines{"toggle", "on"})) << "once: only the first toggle fires";
    EXPECT_TRUE(toggle.HasTriggered());
}

TEST_F(EventsTest, SceneObjectEventsFireDeactivateTwiceOnDestroyingAnActiveObject) {
    SceneObject& o = world.CreateObject("Marker");
    o.SetActive(false);
    auto& events = o.AddComponent<SceneObjectEvents>();
    Note(events.onCreateEvent, "create");
    Note(events.onActivateEvent, "activate");
    Note(events.onDeactivateEvent, "deactivate");
    // "create" comes with this first activation; the second activation below adds "activate"
    // alone.
    o.SetActive(true);
    o.SetActive(false);
    o.SetActive(true);
    // Destroying the active object accounts for the last two entries: one "deactivate" for going
    // inactive and a further one for the destruction itself.
    world.Destroy(o);
    Frames(1);
    EXPECT_EQ(heard, (Lines{"create", "activate", "deactivate", "activate", "deactivate", "deactivate"}));
}

TEST_F(EventsTest, TimerTakesScaledStartUpTimeWhateverTheUnscaledSwitchSays) {
    // The clock is set before the timers are built, since they take their start from it: 12.5, and
    // 12.5 + 3 = 15.5 for the finish, with either value of the switch.
    world.Time().time = 12.5;
    for (bool unscaled : {false, true}) {
        Timer timer(3, unscaled);
        EXPECT_FLOAT_EQ(timer.StartTime(), 12.5f);
        EXPECT_FLOAT_EQ(timer.FinishTime(), 15.5f);
        EXPECT_FALSE(timer.IsRunning());
    }
    Timer timer(1, false);
    int started = 0;
    int id = timer.onTimerStart.Add([&] { ++started; });
    timer.onTimerStart.Raise();
    timer.onTimerStart.Remove(id);
    timer.onTimerStart.Raise();
    EXPECT_EQ(started, 1);

    auto& owner = world.CreateObject("Owner").AddComponent<SceneObjectEvents>();
    SequenceHandle idle = owner.StartSequence(timer.UpdateTime());
    EXPECT_FALSE(idle.IsRunning()) << "not running: ends at once";
    // The flag has to be up before the sequence starts, as a sequence that finds it down ends at
    // once, like `idle` above.
    timer.IsRunning(true);
    SequenceHandle running = owner.StartSequence(timer.UpdateTime());
    Frames(3);
    EXPECT_TRUE(running.IsRunning());
    // Five frames add up to 0.1 s, far below the timer's 1 s, so it is the cleared flag that ends
    // the sequence and not elapsed time.
    timer.IsRunning(false);
    Frames(2);
    EXPECT_FALSE(running.IsRunning());
}

}  // namespace
