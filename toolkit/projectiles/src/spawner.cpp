/*
 * Limits launches with a clock that the frame update advances and `Launch()` tests and resets.
 * Direct requests, auto-fire and switching auto-fire on all pass through the virtual `Fire()`, so
 * an override covers each of these routes. `ShootingSystem` drives its spawners through the same
 * two calls, and `SelfDestruct` is a separate delayed removal.
 */
#include "toolkit/projectiles/projectiles.h"

using namespace ironpaw;

namespace KRTOOLS::ProjectileSystem {

void ProjectileSpawner::OnUpdate() {
    // With `_rateOfFire` 2 and frames of 0.5 s, the firing frame ends with the clock at 0.5, three
    // more bring it to 2, and the fourth frame after the shot fires again.
    if (_autofire) Fire();
    _timeSinceLastFire += GetWorld().Time().deltaTime;
}

void ProjectileSpawner::Fire() {
    Launch();
}

Projectile* ProjectileSpawner::Launch() {
    // The clock starts at 0 by default, so the first shot waits a full interval too.
    if (_timeSinceLastFire < _rateOfFire) return nullptr;
    _timeSinceLastFire = 0;
    if (!_projectile) return nullptr;
    SceneObject* shot = GetWorld().Instantiate(*_projectile, Object().Position(), Object().Rotation());
    return shot ? shot->GetComponent<Projectile>() : nullptr;
}

void ProjectileSpawner::SetAutoFireStatus(bool autoFire) {
    // `ShootingSystem` repeats this call every frame; only a change of value gets past here.
    if (autoFire == _autofire) return;
    _autofire = autoFire;
    if (_autofire) Fire();
}

IRONPAW_REFLECT(ProjectileSpawner, "KRTOOLS.ProjectileSystem.ProjectileSpawner")
    .Field("_projectile", &ProjectileSpawner::_projectile)
    .Field("_rateOfFire", &ProjectileSpawner::_rateOfFire)
    .Field("_autofire", &ProjectileSpawner::_autofire)
    .Field("_timeSinceLastFire", &ProjectileSpawner::_timeSinceLastFire)
    .Op("Fire", &ProjectileSpawner::Fire)
    .Op("SetAutoFireStatus", &ProjectileSpawner::SetAutoFireStatus);

}  // namespace KRTOOLS::ProjectileSystem

namespace KRTOOLS::ShootingSystem {

void ShootingSystem::OnUpdate() {
    // Overwrites the auto-fire switch of each listed spawner, so a value set on one directly lasts
    // only until this runs.
    for (auto& spawner : _projectileSpawners)
        if (auto* s = spawner.Get()) s->SetAutoFireStatus(fire);
}

void ShootingSystem::Fire() {
    for (auto& spawner : _projectileSpawners)
        if (auto* s = spawner.Get()) s->Fire();
}

IRONPAW_REFLECT(ShootingSystem, "KRTOOLS.ShootingSystem.ShootingSystem")
    .Field("_projectileSpawners", &ShootingSystem::_projectileSpawners)
    .Field("fire", &ShootingSystem::fire)
    .Op("Fire", &ShootingSystem::Fire)
    .Op("SetFireStatus", &ShootingSystem::SetFireStatus);

}  // namespace KRTOOLS::ShootingSystem

void SelfDestruct::OnActivate() {
    if (playOnActivation) Descruct();
}

void SelfDestruct::Descruct() {
    // The method is named by a string, so renaming `Dump` means changing this text as well.
    Invoke("Dump", _delay);
}

void SelfDestruct::Dump() {
    GetWorld().Destroy(Object());
}

IRONPAW_REFLECT(SelfDestruct, "SelfDestruct")
    .Field("playOnActivation", &SelfDestruct::playOnActivation)
    .Field("_delay", &SelfDestruct::_delay)
    .Op("Descruct", &SelfDestruct::Descruct)
    .Op("Dump", &SelfDestruct::Dump);
