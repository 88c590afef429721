/*
 * Places a marker in one of two modes and raises an event when its assigned body arrives. With
 * `useConstantTargetTransform` off, callers set the position; with it on, the late update copies
 * the followed object's pose. Arrival is tested the same way in both modes.
 */
#include "toolkit/projectiles/projectiles.h"

using namespace ironpaw;

namespace KRTOOLS::Gameplay::TargetingSystem {

void Target::InitializeTarget(CharacterControl* body, Vector3 startPosition) {
    characterControl = body;
    UpdatePosition(startPosition);
}

void Target::UpdatePosition(Vector3 position) {
    if (!useConstantTargetTransform) Object().SetPosition(position);
}

void Target::UpdateRotation(Quaternion rotation) {
    // Not tied to the mode: while following a live object, this rotation lasts only until the next
    // late update.
    Object().SetRotation(rotation);
}

void Target::OnLateUpdate() {
    if (!useConstantTargetTransform) return;
    // If the followed object is gone, the marker stays at its last pose.
    if (SceneObject* followed = targetTransform.Get()) {
        Object().SetPosition(followed->Position());
        Object().SetRotation(followed->Rotation());
    }
}

void Target::OnTriggerEnter(Collider& other) {
    CharacterControl* owner = characterControl.Get();
    // Needed before the comparison: with no assigned body, a collider without a `CharacterControl`
    // would match as nullptr == nullptr and count as an arrival.
    if (!owner) return;
    if (other.Object().GetComponent<CharacterControl>() == owner) onTargetReached.Invoke();
}

IRONPAW_REFLECT_ENUM(TargetType, "KRTOOLS.Gameplay.TargetingSystem.TargetType",
                     {{"Waypoint", TargetType::Waypoint},
                      {"Trigger", TargetType::Trigger},
                      {"Enemy", TargetType::Enemy}});

IRONPAW_REFLECT(Target, "KRTOOLS.Gameplay.TargetingSystem.Target")
    .Field("targetType", &Target::targetType)
    .Field("useConstantTargetTransform", &Target::useConstantTargetTransform)
    .Field("targetTransform", &Target::targetTransform)
    .Field("onTargetReached", &Target::onTargetReached)
    .Field("characterControl", &Target::characterControl)
    .Op("UpdatePosition", &Target::UpdatePosition)
    .Op("UpdateTarget", &Target::UpdateTarget)
    .Op("SetConstantTargetStatus", &Target::SetConstantTargetStatus);

}  // namespace KRTOOLS::Gameplay::TargetingSystem
