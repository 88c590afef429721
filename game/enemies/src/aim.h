#pragma once
// Where an enemy's straight shots go: toward the middle of the target's body, whatever its height.

#include "runtime/runtime.h"
#include "toolkit/projectiles/projectiles.h"

namespace enemy_aim {

/// The middle of the body's own collider (its bounds as the simulation sees them); without a
/// simulated collider, its `Health` aim point; else its position.
ironpaw::Vector3 BodyCentre(const ironpaw::SceneObject& body);

/// Tilts every muzzle of `guns` up or down so that its shots, leaving along the shooter's facing,
/// pass through `point` once they have covered the level distance to it. The turn toward the
/// target stays the body's own (it turns at its agent's speed).
void TiltMuzzlesToward(KRTOOLS::ShootingSystem::ShootingSystem& guns, const ironpaw::SceneObject& shooter,
                       const ironpaw::Vector3& point);

}  // namespace enemy_aim
