/*
 * Broadcasts a shared record to its listeners and filters trigger volumes by tag. Listeners add
 * themselves to the record on activation and leave on deactivation; an invoker or another holder
 * of the record calls Invoke, which runs each listener's own response list. KrTrigger stands
 * apart: it sends tagged enter, stay and exit contacts to its three lists, and an exit can silence
 * it.
 */
#include <algorithm>

#include "toolkit/events/events.h"

using namespace ironpaw;

namespace KRTOOLS::Gameplay::EventSystem {

void KrEvent::Register(KrEventListener* listener) {
    if (!listener) return;
    // Entries of destroyed listeners read as empty; they are dropped here.
    std::erase_if(listeners, [](const Ref<KrEventListener>& l) { return !l; });
    // A listener already present keeps its place, and so its turn in Invoke.
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.emplace_back(listener);
}

void KrEvent::Deregister(KrEventListener* listener) {
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (listener && it != listeners.end()) listeners.erase(it);
}

void KrEvent::Invoke() {
    // By index from the end, so a listener may deregister itself while responding.
    for (size_t i = listeners.size(); i-- > 0;) {
        // A response may shrink the list by more than its own entry: if the one at index 2 of
        // three removes two, the size is 1 and index 1 is skipped.
        if (i >= listeners.size()) continue;
        if (KrEventListener* l = listeners[i].Get()) l->Respond();
    }
}

void KrEventListener::Respond() {
    response.Invoke();
}

void KrEventInvoker::Invoke() {
    if (krEvent) krEvent->Invoke();
}

void KrEventListener::OnActivate() {
    if (krEvent) krEvent->Register(this);
}

void KrEventListener::OnDeactivate() {
    if (krEvent) krEvent->Deregister(this);
}

bool KrTrigger::Counts(const Collider& other) const {
    return !hasTriggered && other.Object().CompareTag(targetTag);
}

void KrTrigger::OnTriggerEnter(Collider& other) {
    if (Counts(other)) onVolumeEnter.Invoke();
}

void KrTrigger::OnTriggerStay(Collider& other) {
    if (Counts(other)) onVolumeStay.Invoke();
}

void KrTrigger::OnTriggerExit(Collider& other) {
    if (!Counts(other)) return;
    // Set before the exit list runs, so a ResetTrigger() called from that list holds. Enter and
    // stay leave the flag alone.
    hasTriggered = triggerOnce;
    onVolumeExit.Invoke();
}

IRONPAW_REFLECT(KrEvent, "KRTOOLS.Gameplay.EventSystem.KrEvent").Op("Invoke", &KrEvent::Invoke);

IRONPAW_REFLECT(KrEventListener, "KRTOOLS.Gameplay.EventSystem.KrEventListener")
    .Field("krEvent", &KrEventListener::krEvent)
    .Field("response", &KrEventListener::response)
    .Op("Respond", &KrEventListener::Respond);

IRONPAW_REFLECT(KrEventInvoker, "KRTOOLS.Gameplay.EventSystem.KrEventInvoker")
    .Field("krEvent", &KrEventInvoker::krEvent)
    .Op("Invoke", &KrEventInvoker::Invoke);

IRONPAW_REFLECT(KrTrigger, "KRTOOLS.Gameplay.EventSystem.KrTrigger")
    .Field("triggerOnce", &KrTrigger::triggerOnce)
    .TagField("targetTag", &KrTrigger::targetTag)
    .Field("onVolumeEnter", &KrTrigger::onVolumeEnter)
    .Field("onVolumeStay", &KrTrigger::onVolumeStay)
    .Field("onVolumeExit", &KrTrigger::onVolumeExit)
    .Op("ResetTrigger", &KrTrigger::ResetTrigger);

}  // namespace KRTOOLS::Gameplay::EventSystem
