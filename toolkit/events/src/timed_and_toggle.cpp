/*
 * Counts real time towards an event and flips a switch between two lists. TimedEvent adds unscaled
 * frame time in OnUpdate while it is playing and then checks for completion. ToggleEvent runs its
 * common list first and the state's list next, and locks itself last when it is limited to one
 * toggle.
 */
#include "toolkit/events/events.h"

using namespace ironpaw;

namespace KRTOOLS::Gameplay::EventSystem {

void TimedEvent::StartTimer() {
    currentTime = 0;
    onTimerStart.Invoke();
    isTimerPlaying = true;
}

void TimedEvent::Stop() {
    currentTime = 0;
    isTimerPlaying = false;
}

void TimedEvent::CheckForTimerCompletion() {
    // Reaching the target exactly counts, and a targetTime of 0 finishes at the first update after
    // the start.
    if (currentTime < targetTime) return;
    onTimerFinished.Invoke();
    // Cleared after the list: a StartTimer() from inside it resets the count but stays stopped.
    isTimerPlaying = false;
}

void TimedEvent::OnActivate() {
    if (playOnActivation) StartTimer();
}

void TimedEvent::OnUpdate() {
    if (!isTimerPlaying) return;
    currentTime += GetWorld().Time().unscaledDeltaTime;
    CheckForTimerCompletion();
}

void ToggleEvent::Toggle() {
    if (hasTriggered) return;
    isOn = !isOn;
    onToggle.Invoke();
    if (isOn)
        onToggleOn.Invoke();
    else
        onToggleOff.Invoke();
    hasTriggered = triggerOnce;
}

void ToggleEvent::Toggle(bool on) {
    if (hasTriggered) return;
    isOn = on;
    onToggle.Invoke();
    // Chosen by the argument, not by isOn, so a change that onToggle makes to isOn does not switch
    // lists here.
    if (on)
        onToggleOn.Invoke();
    else
        onToggleOff.Invoke();
    hasTriggered = triggerOnce;
}

IRONPAW_REFLECT(TimedEvent, "KRTOOLS.Gameplay.EventSystem.TimedEvent")
    .Field("playOnActivation", &TimedEvent::playOnActivation)
    .Field("targetTime", &TimedEvent::targetTime)
    .Field("onTimerStart", &TimedEvent::onTimerStart)
    .Field("onTimerFinished", &TimedEvent::onTimerFinished)
    .Op("StartTimer", &TimedEvent::StartTimer)
    .Op("Pause", &TimedEvent::Pause)
    .Op("Resume", &TimedEvent::Resume)
    .Op("Stop", &TimedEvent::Stop)
    .Op("CheckForTimerCompletion", &TimedEvent::CheckForTimerCompletion);

// Toggle is overloaded, so each cast picks one signature; the one taking a bool is listed as
// SetToggle to keep the names apart.
IRONPAW_REFLECT(ToggleEvent, "KRTOOLS.Gameplay.EventSystem.ToggleEvent")
    .Field("isOn", &ToggleEvent::isOn)
    .Field("triggerOnce", &ToggleEvent::triggerOnce)
    .Field("onToggle", &ToggleEvent::onToggle)
    .Field("onToggleOn", &ToggleEvent::onToggleOn)
    .Field("onToggleOff", &ToggleEvent::onToggleOff)
    .Op("Toggle", static_cast<void (ToggleEvent::*)()>(&ToggleEvent::Toggle))
    .Op("SetToggle", static_cast<void (ToggleEvent::*)(bool)>(&ToggleEvent::Toggle));

}  // namespace KRTOOLS::Gameplay::EventSystem
