#pragma once
// Interaction by looking at things, and doors.
//
// - `InteractionSystem` (the player's scanner, one per scene) sweeps a sphere from the main camera
//   along its view every fixed step; the first hit whose collider's own object carries an
//   `Interactable` within that interactable's reach becomes current. Pressing "Use" (or the
//   interact button, through its authored click list) fires the interactable's `onInteract`.
// - `InteractionUI` shows the interact button, the floating name, the timed information panel and
//   the crosshair. `InfoInteraction` shows a fixed text through it.
// - `DoorInteraction` toggles a rotating or sliding door. A moving part with a kinematic rigid body
//   is moved by the physics step (so it pushes what it meets instead of passing through); a
//   navigation obstacle on the part blocks the mesh while the door is not fully open.

#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "navigation/components.h"
#include "physics/physics.h"
#include "runtime/runtime.h"
#include "ui/elements.h"

namespace KRTOOLS::Gameplay::InteractionSystem {

/// Marker and event source on an interactive object.
class Interactable : public ironpaw::Component {
public:
    /// Only an interactable with this set can become current and fire.
    bool canInteract = true;

    const std::string& InteractableName() const { return interactableName; }
    float InteractionDistance() const { return interactionDistance; }
    /// Authored only: nothing triggers an interactable by itself.
    bool AutoInteract() const { return autoInteract; }

    void OnCreate() override;
    /// Fires `onInteract` while `canInteract`; `triggerOnce` then clears `canInteract`.
    virtual void Interact();
    void SetInteractionString(const std::string& name) { interactableName = name; }
    void SetInteractionStatus(bool active) { canInteract = active; }

    // Authored.
    std::string interactableName = "Interactable";
    /// The object's own reach: a sweep hit further away is skipped.
    float interactionDistance = 5;
    bool autoInteract = false;
    bool triggerOnce = false;
    ironpaw::EventList<> onInteract;
    ironpaw::Ref<ironpaw::AudioSource> audioSource;
};

/// The floating label that shows a name over a point of the world (the screen point of the main
/// camera). Stands in for the off-screen indicator; its operations are the ones the screen side
/// calls.
class WorldLabel : public ironpaw::Component {
public:
    ironpaw::Ref<ironpaw::ui::Text> text;
    /// Screen offset in pixels from the projected point.
    ironpaw::Vector2 screenOffset;

    void ShowIndicatorAtWorldPosition(const std::string& label, const ironpaw::Vector3& worldPosition);
    void SetInfoText(const std::string& label);
};

/// The screen side of interaction.
class InteractionUI : public ironpaw::Component {
public:
    /// Its object is shown while an interactable is current.
    ironpaw::Ref<ironpaw::SceneObject> interactButton;
    /// True while the information countdown runs.
    bool startTimer = false;

    // Authored.
    /// Scaled seconds an information text stays on screen.
    float onScreenTimer = 0;
    ironpaw::Ref<ironpaw::SceneObject> interactableInfo;
    ironpaw::Ref<ironpaw::ui::Text> interactableInfoText;
    ironpaw::Ref<WorldLabel> interactableIndicator;
    ironpaw::Ref<ironpaw::ui::Image> crosshair;

    float Timer() const { return timer; }
    bool IsCrosshairActive() const { return isCrosshairActive; }

    void ShowInteractableName(const std::string& interactableName, const ironpaw::Vector3& worldPostition);
    void HideInteractableName();
    /// A new text replaces a showing one and restarts the countdown.
    void ShowInteractableInfo(const std::string& info);
    void ClearInteractableInfo();
    /// Red while active, white otherwise.
    void ChangeCrosshair(bool active);

    void OnCreate() override;
    void OnUpdate() override;

private:
    bool isCrosshairActive = false;
    float timer = 0;
};

/// The player-side scanner.
class InteractionSystem : public ironpaw::Component {
public:
    /// While false the scanner does nothing at all (what is current stays current).
    bool canInteract = true;

    // Authored.
    /// Start of the sweep in the camera's local space.
    ironpaw::Vector3 checkPositionOffSet;
    float checkDistance = 5;
    float radius = 5;
    ironpaw::LayerMask interactableLayerMask;
    ironpaw::QueryTriggerInteraction queryTriggerInteraction = ironpaw::QueryTriggerInteraction::UseGlobal;
    ironpaw::Ref<InteractionUI> interactionUI;

    Interactable* CurrentInteractable() const { return currentInteractable.Get(); }
    ironpaw::SceneObject* MainCamera() const { return mainCamera.Get(); }
    const ironpaw::RaycastHit& Hit() const { return hit; }
    const std::vector<ironpaw::RaycastHit>& Hits() const { return hits; }
    const ironpaw::Vector3& Origin() const { return origin; }
    const ironpaw::Vector3& Direction() const { return direction; }

    void HandleInteractionRaycast();
    /// Fires the current interactable (if any) and clears it until the next sweep.
    void Interact();
    void ShowInteractableName(const std::string& name, const ironpaw::Vector3& worldPosition);
    void HideInteractableName();
    void ShowInteractableInfo(const std::string& info);

    void OnActivate() override;
    void OnFixedUpdate() override;
    void OnUpdate() override;

protected:
    ironpaw::Ref<ironpaw::SceneObject> mainCamera;
    ironpaw::Ref<Interactable> currentInteractable;
    ironpaw::RaycastHit hit;
    std::vector<ironpaw::RaycastHit> hits;
    ironpaw::Vector3 origin;
    ironpaw::Vector3 direction;

private:
    void ShowButton(bool shown);
};

/// Shows a fixed information text when invoked.
class InfoInteraction : public ironpaw::Component {
public:
    std::string interactionInfo = "Info";

    void ShowInteractionInfo();
    void SetInteractionInfoString(const std::string& name) { interactionInfo = name; }
};

/// Marks characters; no behaviour of its own.
class NPCInteraction : public ironpaw::Component {};

enum class DoorType : int32_t { RotatingDoor = 0, SlidingDoor = 1 };

/// Toggles a door between closed and open on each `Interact()`: an exponential approach of the
/// moving part's local pose, one step per frame.
class DoorInteraction : public ironpaw::Component {
public:
    // Authored.
    ironpaw::Ref<ironpaw::SceneObject> objectToOpen;
    /// Share of the remaining gap closed per second.
    float speed = 3;
    bool autoToggle = false;
    /// Scaled seconds.
    float autoToggleTime = 4;
    bool opensTwoWay = false;
    bool opensInward = false;
    DoorType doorType = DoorType::RotatingDoor;
    bool isOpened = false;
    /// Local Euler degrees.
    ironpaw::Vector3 closedRotation;
    ironpaw::Vector3 openedInRotation;
    ironpaw::Vector3 openedOutRotation;
    ironpaw::Vector3 normalPosition;
    ironpaw::Vector3 slidePosition;

    bool IsOpened() const { return isOpened; }
    bool IsInAction() const { return isInAction; }
    bool IsMoving() const { return interactionSequence.IsRunning(); }

    void Interact();
    void SetOpenInwardsStatus(bool isPlayerOnFront);
    void HandleRotatingDoorInteraction();
    void HandleSlidingDoorInteraction();
    virtual ironpaw::Sequence Rotate(ironpaw::Quaternion targetRotation);
    virtual ironpaw::Sequence Slide(ironpaw::Vector3 targetPosition);
    ironpaw::Sequence AutoToggle();

    void OnActivate() override;

protected:
    ironpaw::SequenceHandle interactionSequence;

private:
    bool isInAction = false;
    void MotionEnded();
    void UpdateObstacle();
    void ApplyLocalPose(const ironpaw::Vector3& localPosition, const ironpaw::Quaternion& localRotation);
};

}  // namespace KRTOOLS::Gameplay::InteractionSystem
