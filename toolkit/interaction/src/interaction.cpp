/*
 * Finds the interactable object in front of the camera, shows its name and a button, and triggers
 * it on request. The fixed step casts a sphere and stores the result in currentInteractable; the
 * frame update reads that field and calls Interact on it when the use button goes down.
 * Interactable then raises its event, through which other behaviour is attached. InteractionUI
 * holds the display side: a label that follows the target on screen, and an info panel that hides
 * itself after a countdown.
 */
#include "toolkit/interaction/interaction.h"
#include "camera/camera.h"
#include "input/input.h"

using namespace ironpaw;

namespace KRTOOLS::Gameplay::InteractionSystem {

void Interactable::OnCreate() {
    // Replaces whatever audioSource held before with the lookup on this object.
    audioSource = Object().GetComponent<AudioSource>();
}

void Interactable::Interact() {
    if (!canInteract) return;
    onInteract.Invoke();
    // Cleared after the event, so listeners still see canInteract as true, and with triggerOnce a
    // value they set themselves is overwritten.
    if (triggerOnce) canInteract = false;
}

// The text is set even without a main camera; only the placement is skipped then, and the label
// stays where it was.
void WorldLabel::ShowIndicatorAtWorldPosition(const std::string& label, const Vector3& worldPosition) {
    SetInfoText(label);
    Camera* camera = Camera::Main(GetWorld());
    if (!camera) return;
    Vector3 screen = camera->WorldToScreenPoint(worldPosition);
    // Behind the camera the projection mirrors; keep the label off screen instead.
    if (screen.z < 0) screen = {-10000, -10000, 0};
    // Depth is dropped and the offset added in screen units: a point at (640, 360, 5) with an
    // offset of (0, 20) puts the label at (640, 380, 0).
    Object().SetPosition({screen.x + screenOffset.x, screen.y + screenOffset.y, 0});
}

void WorldLabel::SetInfoText(const std::string& label) {
    if (ui::Text* t = text.Get()) t->SetText(label);
}

void InteractionUI::OnCreate() {
    if (WorldLabel* indicator = interactableIndicator.Get()) indicator->Object().SetActive(false);
    if (SceneObject* panel = interactableInfo.Get()) panel->SetActive(false);
}

void InteractionUI::ShowInteractableName(const std::string& interactableName, const Vector3& worldPostition) {
    WorldLabel* indicator = interactableIndicator.Get();
    if (!indicator) return;
    indicator->Object().SetActive(true);
    indicator->ShowIndicatorAtWorldPosition(interactableName, worldPostition);
}

void InteractionUI::HideInteractableName() {
    WorldLabel* indicator = interactableIndicator.Get();
    if (!indicator) return;
    indicator->SetInfoText("");
    indicator->Object().SetActive(false);
}

// A new message during an old one replaces the text and starts the full display time again.
void InteractionUI::ShowInteractableInfo(const std::string& info) {
    startTimer = true;
    timer = onScreenTimer;
    if (ui::Text* t = interactableInfoText.Get()) t->SetText(info);
    if (SceneObject* panel = interactableInfo.Get()) panel->SetActive(true);
}

void InteractionUI::ClearInteractableInfo() {
    if (SceneObject* panel = interactableInfo.Get()) panel->SetActive(false);
    if (ui::Text* t = interactableInfoText.Get()) t->SetText("");
}

void InteractionUI::ChangeCrosshair(bool active) {
    // Red marks the active state and white the idle one; the flag below is kept even when there is
    // no image to tint.
    if (ui::Image* image = crosshair.Get()) image->SetColor(active ? Color{1, 0, 0, 1} : Color{1, 1, 1, 1});
    isCrosshairActive = active;
}

void InteractionUI::OnUpdate() {
    if (!startTimer) return;
    // With onScreenTimer 2 and frames of 0.5 seconds the timer runs 1.5, 1, 0.5, 0, and the panel
    // is cleared on the fourth update.
    timer -= GetWorld().Time().deltaTime;
    if (timer <= 0) {
        ClearInteractableInfo();
        timer = 0;
        startTimer = false;
    }
}

void InteractionSystem::OnActivate() {
    // Leaves mainCamera untouched when the world has no main camera yet, so the scan can call this
    // again later.
    if (Camera* camera = Camera::Main(GetWorld())) mainCamera = &camera->Object();
}

// Does nothing without a display or a button, so the scan can call it on every outcome.
void InteractionSystem::ShowButton(bool shown) {
    if (!interactionUI) return;
    if (SceneObject* button = interactionUI->interactButton.Get()) button->SetActive(shown);
}

// One scan ends in one of two ways: a target is stored and the button shown, or the target is
// reset and the button hidden. The member hit is written only on success and otherwise keeps the
// last accepted hit, so test currentInteractable to learn whether there is a target.
void InteractionSystem::HandleInteractionRaycast() {
    // A camera that activates after the scanner (a child of the player's body) is taken here.
    if (!mainCamera) OnActivate();
    SceneObject* camera = mainCamera.Get();
    if (!camera) {
        currentInteractable.Reset();
        ShowButton(false);
        return;
    }
    // The offset is applied in camera space, so it turns and scales with the camera.
    const Vector3 localOrigin = camera->InverseTransformPoint(camera->Position());
    // For an unrotated, unscaled camera at (0, 2, 0), an offset of (0, 0, 0.5) starts the cast at
    // (0, 2, 0.5).
    origin = camera->TransformPoint(localOrigin + checkPositionOffSet);
    direction = camera->Forward();
    GetWorld().GetSystem<Physics>().SphereCastAll(origin, radius, direction, hits, checkDistance,
                                                  interactableLayerMask, queryTriggerInteraction);
    // In the order the query lists them: the first qualifying hit wins, nearer or not.
    for (const RaycastHit& h : hits) {
        Collider* collider = h.collider.Get();
        if (!collider) continue;
        Interactable* candidate = collider->Object().GetComponent<Interactable>();
        // An object already being destroyed can still be hit, and must not become the target.
        if (!candidate || candidate->IsDestroying()) continue;
        // Two limits apply, the reach of the cast and the object's own distance. With
        // checkDistance 5 and an interaction distance of 2, a hit at 3 is passed over and the loop
        // goes on to the next one.
        if (h.distance <= candidate->InteractionDistance() && candidate->canInteract) {
            currentInteractable = candidate;
            hit = h;
            ShowButton(true);
            return;
        }
    }
    currentInteractable.Reset();
    ShowButton(false);
}

void InteractionSystem::OnFixedUpdate() {
    if (!canInteract) return;
    HandleInteractionRaycast();
    if (Interactable* current = currentInteractable.Get()) {
        // Repeated on each fixed step, so the label follows a moving target or camera.
        ShowInteractableName(current->InteractableName(), current->Object().Position());
    } else {
        HideInteractableName();
        currentInteractable.Reset();
    }
}

// Input is read per frame while the target comes from the fixed step, so a press acts on the
// result of the latest scan.
void InteractionSystem::OnUpdate() {
    Interactable* current = currentInteractable.Get();
    if (current && Input::Of(GetWorld()).GetButtonDown("Use")) current->Interact();
}

void InteractionSystem::Interact() {
    if (Interactable* current = currentInteractable.Get()) current->Interact();
    // Forgetting the target makes a second call do nothing until a scan finds it again; the button
    // path in OnUpdate keeps it.
    currentInteractable.Reset();
}

void InteractionSystem::ShowInteractableName(const std::string& name, const Vector3& worldPosition) {
    if (InteractionUI* ui = interactionUI.Get()) ui->ShowInteractableName(name, worldPosition);
}

void InteractionSystem::HideInteractableName() {
    if (InteractionUI* ui = interactionUI.Get()) ui->HideInteractableName();
}

void InteractionSystem::ShowInteractableInfo(const std::string& info) {
    if (InteractionUI* ui = interactionUI.Get()) ui->ShowInteractableInfo(info);
}

// Looks up the scanner on each call and uses its display, so the object needs no reference of its
// own. Without a scanner or display the message is dropped silently.
void InfoInteraction::ShowInteractionInfo() {
    InteractionSystem* system = GetWorld().FindFirstObjectByType<InteractionSystem>();
    if (!system || !system->interactionUI) return;
    system->interactionUI->ShowInteractableInfo(interactionInfo);
}

IRONPAW_REFLECT(Interactable, "KRTOOLS.Gameplay.InteractionSystem.Interactable")
    .Field("canInteract", &Interactable::canInteract)
    .Field("interactableName", &Interactable::interactableName)
    .Field("interactionDistance", &Interactable::interactionDistance)
    .Field("autoInteract", &Interactable::autoInteract)
    .Field("triggerOnce", &Interactable::triggerOnce)
    .Field("onInteract", &Interactable::onInteract)
    .Field("audioSource", &Interactable::audioSource)
    .Op("Interact", &Interactable::Interact)
    .Op("SetInteractionString", &Interactable::SetInteractionString)
    .Op("SetInteractionStatus", &Interactable::SetInteractionStatus);

IRONPAW_REFLECT(WorldLabel, "KRTOOLS.Gameplay.InteractionSystem.WorldLabel")
    .Field("text", &WorldLabel::text)
    .Field("screenOffset", &WorldLabel::screenOffset)
    .Op("SetInfoText", &WorldLabel::SetInfoText);

IRONPAW_REFLECT(InteractionUI, "KRTOOLS.Gameplay.InteractionSystem.InteractionUI")
    .Field("interactButton", &InteractionUI::interactButton)
    .Field("onScreenTimer", &InteractionUI::onScreenTimer)
    .Field("interactableInfo", &InteractionUI::interactableInfo)
    .Field("interactableInfoText", &InteractionUI::interactableInfoText)
    .Field("interactableIndicator", &InteractionUI::interactableIndicator)
    .Field("crosshair", &InteractionUI::crosshair)
    .Op("ShowInteractableInfo", &InteractionUI::ShowInteractableInfo)
    .Op("ClearInteractableInfo", &InteractionUI::ClearInteractableInfo)
    .Op("HideInteractableName", &InteractionUI::HideInteractableName)
    .Op("ChangeCrosshair", &InteractionUI::ChangeCrosshair);

// The camera, the current target and the last hit are not registered here; they are found again at
// run time.
IRONPAW_REFLECT(InteractionSystem, "KRTOOLS.Gameplay.InteractionSystem.InteractionSystem")
    .Field("canInteract", &InteractionSystem::canInteract)
    .Field("checkPositionOffSet", &InteractionSystem::checkPositionOffSet)
    .Field("checkDistance", &InteractionSystem::checkDistance)
    .Field("radius", &InteractionSystem::radius)
    .Field("interactableLayerMask", &InteractionSystem::interactableLayerMask)
    .Field("queryTriggerInteraction", &InteractionSystem::queryTriggerInteraction)
    .Field("interactionUI", &InteractionSystem::interactionUI)
    .Op("Interact", &InteractionSystem::Interact)
    .Op("HideInteractableName", &InteractionSystem::HideInteractableName)
    .Op("ShowInteractableInfo", &InteractionSystem::ShowInteractableInfo);

IRONPAW_REFLECT(InfoInteraction, "KRTOOLS.Gameplay.InteractionSystem.InfoInteraction")
    .Field("interactionInfo", &InfoInteraction::interactionInfo)
    .Op("ShowInteractionInfo", &InfoInteraction::ShowInteractionInfo)
    .Op("SetInteractionInfoString", &InfoInteraction::SetInteractionInfoString);

IRONPAW_REFLECT(NPCInteraction, "KRTOOLS.Gameplay.InteractionSystem.NPCInteraction");

}  // namespace KRTOOLS::Gameplay::InteractionSystem
