/*
 * Moves one door part between its closed and open pose, by turning or by sliding, in a sequence
 * that runs across frames. An interaction picks the target from isOpened and starts the motion,
 * which eases the part a little each frame and finishes in MotionEnded, where isOpened flips. A
 * motion stopped halfway therefore leaves isOpened as it was, and the next interaction heads for
 * the same state again. The navigation obstacles are refreshed on activation and at the start and
 * end of a motion.
 */
#include <cmath>

#include "toolkit/interaction/interaction.h"

using namespace ironpaw;

namespace KRTOOLS::Gameplay::InteractionSystem {

namespace {

// A rotation and its negated quaternion are the same orientation; the interpolation may produce
// either sign, so the comparison takes the absolute dot product.
bool SameRotation(const Quaternion& a, const Quaternion& b) {
    // For unit quaternions the dot product is the cosine of half the angle between them, so this
    // limit accepts a difference of about 0.16 degrees.
    return std::fabs(Quaternion::Dot(a.Normalized(), b.Normalized())) > 0.999999f;
}

bool SamePosition(const Vector3& a, const Vector3& b) {
    // The limit is squared too: 1e-10 means a distance below 0.00001 units.
    return (a - b).SqrMagnitude() < 1e-10f;
}

}  // namespace

void DoorInteraction::OnActivate() {
    UpdateObstacle();
}

void DoorInteraction::Interact() {
    if (doorType == DoorType::SlidingDoor)
        HandleSlidingDoorInteraction();
    else if (doorType == DoorType::RotatingDoor)
        HandleRotatingDoorInteraction();
    if (autoToggle) StartSequence(AutoToggle());
}

// Has to come before the interaction it should affect, since a running motion keeps the target it
// was given.
void DoorInteraction::SetOpenInwardsStatus(bool isPlayerOnFront) {
    if (opensTwoWay) opensInward = isPlayerOnFront;
}

void DoorInteraction::HandleRotatingDoorInteraction() {
    // The old motion must stop first, or two sequences would pull the part toward their own
    // targets.
    StopSequence(interactionSequence);
    const Vector3& euler = isOpened ? closedRotation : (opensInward ? openedInRotation : openedOutRotation);
    interactionSequence = StartSequence(Rotate(Quaternion::Euler(euler)));
    // Needs the new handle stored already, because the obstacle check asks it whether a motion is
    // running.
    UpdateObstacle();
}

void DoorInteraction::HandleSlidingDoorInteraction() {
    StopSequence(interactionSequence);
    interactionSequence = StartSequence(Slide(isOpened ? normalPosition : slidePosition));
    UpdateObstacle();
}

void DoorInteraction::ApplyLocalPose(const Vector3& localPosition, const Quaternion& localRotation) {
    SceneObject& part = *objectToOpen;
    Rigidbody* body = part.GetComponent<Rigidbody>();
    if (body && body->isKinematic) {
        // The physics step moves a kinematic part, so it pushes the bodies in its way.
        SceneObject* parent = part.Parent();
        // The body is moved in world space, so the local pose goes through the parent; without a
        // parent the two are the same.
        const Vector3 worldPosition = parent ? parent->TransformPoint(localPosition) : localPosition;
        const Quaternion worldRotation = parent ? parent->Rotation() * localRotation : localRotation;
        body->MovePosition(worldPosition);
        body->MoveRotation(worldRotation);
        return;
    }
    part.SetLocalPosition(localPosition);
    part.SetLocalRotation(localRotation);
}

// The target is a copy because the sequence outlives the call that started it. Each frame covers a
// share of the remaining angle, so the turn slows toward the end: speed 2 and a 0.02 second frame
// give t = 0.04, or 4 percent of what is left.
Sequence DoorInteraction::Rotate(Quaternion targetRotation) {
    while (objectToOpen && !SameRotation(objectToOpen->LocalRotation(), targetRotation)) {
        isInAction = true;
        const float t = Mathf::Clamp01(speed * GetWorld().Time().deltaTime);
        SceneObject& part = *objectToOpen;
        ApplyLocalPose(part.LocalPosition(), Quaternion::Slerp(part.LocalRotation(), targetRotation, t));
        co_await WaitNextFrame();
    }
    MotionEnded();
}

Sequence DoorInteraction::Slide(Vector3 targetPosition) {
    while (objectToOpen && !SamePosition(objectToOpen->LocalPosition(), targetPosition)) {
        isInAction = true;
        // The clamp keeps a long frame from overshooting: speed 5 and 0.3 seconds give 1.5, cut to
        // 1, which lands on the target.
        const float t = Mathf::Clamp01(speed * GetWorld().Time().deltaTime);
        SceneObject& part = *objectToOpen;
        ApplyLocalPose(Vector3::Lerp(part.LocalPosition(), targetPosition, t), part.LocalRotation());
        co_await WaitNextFrame();
    }
    MotionEnded();
}

void DoorInteraction::MotionEnded() {
    isInAction = false;
    // Cleared before UpdateObstacle, because this code still runs inside the sequence that the old
    // handle refers to.
    interactionSequence = SequenceHandle();
    isOpened = !isOpened;
    UpdateObstacle();
}

Sequence DoorInteraction::AutoToggle() {
    co_await WaitSeconds(autoToggleTime);
    Interact();
    autoToggle = false;
}

void DoorInteraction::UpdateObstacle() {
    if (!objectToOpen) return;
    // Blocks the navigation mesh unless the door stands fully open.
    const bool blocking = !isOpened || interactionSequence.IsRunning();
    for (NavMeshObstacle* obstacle : objectToOpen->GetComponents<NavMeshObstacle>())
        obstacle->SetEnabled(blocking);
}

IRONPAW_REFLECT_ENUM(DoorType, "KRTOOLS.Gameplay.InteractionSystem.DoorType",
                     {{"RotatingDoor", DoorType::RotatingDoor}, {"SlidingDoor", DoorType::SlidingDoor}});

IRONPAW_REFLECT(DoorInteraction, "KRTOOLS.Gameplay.InteractionSystem.DoorInteraction")
    .Field("objectToOpen", &DoorInteraction::objectToOpen)
    .Field("speed", &DoorInteraction::speed)
    .Field("autoToggle", &DoorInteraction::autoToggle)
    .Field("autoToggleTime", &DoorInteraction::autoToggleTime)
    .Field("opensTwoWay", &DoorInteraction::opensTwoWay)
    .Field("opensInward", &DoorInteraction::opensInward)
    .Field("doorType", &DoorInteraction::doorType)
    .Field("isOpened", &DoorInteraction::isOpened)
    .Field("closedRotation", &DoorInteraction::closedRotation)
    .Field("openedInRotation", &DoorInteraction::openedInRotation)
    .Field("openedOutRotation", &DoorInteraction::openedOutRotation)
    .Field("normalPosition", &DoorInteraction::normalPosition)
    .Field("slidePosition", &DoorInteraction::slidePosition)
    .Op("Interact", &DoorInteraction::Interact)
    .Op("SetOpenInwardsStatus", &DoorInteraction::SetOpenInwardsStatus)
    .Op("HandleRotatingDoorInteraction", &DoorInteraction::HandleRotatingDoorInteraction)
    .Op("HandleSlidingDoorInteraction", &DoorInteraction::HandleSlidingDoorInteraction);

}  // namespace KRTOOLS::Gameplay::InteractionSystem
