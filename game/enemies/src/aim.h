#pragma once
// Where an enemy's straight shots go: into the target's body, whatever its height.

#include "runtime/runtime.h"
#include "toolkit/projectiles/projectiles.h"

namespace enemy_aim {

/// The box shots must enter: the body's own collider (its bounds as the simulation sees them);
/// without a simulated collider, a point box at its `Health` aim point; else at its position.
ironpaw::Bounds BodyBounds(const ironpaw::SceneObject& body);

/// Tilts every muzzle of `guns` so that its shots, leaving along the shooter's facing, enter
/// `body` once they have covered the level distance to it: a muzzle whose height lies within the
/// body's (a tall body) fires level, one above or below it (a body lower than the muzzle) aims at
/// the body's centre. The turn toward the target stays the body's own (at its agent's speed).
void TiltMuzzlesToward(KRTOOLS::ShootingSystem::ShootingSystem& guns, const ironpaw::SceneObject& shooter,
                       const ironpaw::Bounds& body);

}  // namespace enemy_aim
