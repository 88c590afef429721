/*
 * Finds a living target ahead of the main camera, keeps the on-screen marker over it and hands it
 * to each launched missile. The fixed-step probe writes `currentTarget`, while the frame update
 * and `Fire()` only read it, so both work with the latest probe's result. Activation has to run
 * first, because it fills the camera and marker references. Without a camera the probe clears the
 * target; without a marker only the display is skipped.
 */
#include "camera/camera.h"
#include "toolkit/projectiles/projectiles.h"

using namespace ironpaw;

namespace Game {

void HomingMissileSpawner::OnActivate() {
    if (Camera* camera = Camera::Main(GetWorld())) mainCamera = &camera->Object();
    // The gameplay core owns the marker; a scene without one simply shows no marker.
    _enemyIndicator = dynamic_cast<Component*>(GetWorld().FindFirstObjectByType<EnemyIndicatorSource>());
    if (EnemyIndicatorSource* source = IndicatorSource())
        if (SceneObject* marker = source->EnemyIndicatorObject()) marker->SetActive(true);
}

EnemyIndicatorSource* HomingMissileSpawner::IndicatorSource() const {
    // `Component` and `EnemyIndicatorSource` are separate bases, so this is a cross-cast at run
    // time; an empty reference gives nullptr, which callers must check.
    return dynamic_cast<EnemyIndicatorSource*>(_enemyIndicator.Get());
}

void HomingMissileSpawner::HandleInteractionRaycast() {
    SceneObject* camera = mainCamera.Get();
    if (!camera) {
        currentTarget.Reset();
        return;
    }
    origin = camera->TransformPoint(checkPositionOffSet);
    direction = camera->Forward();
    GetWorld().GetSystem<Physics>().SphereCastAll(origin, radius, direction, hits, checkDistance,
                                                  interactableLayerMask);
    // Cleared before the scan, so a target that left the probe or died does not linger when no hit
    // qualifies.
    currentTarget.Reset();
    for (const RaycastHit& candidate : hits) {
        SceneObject* object = candidate.Object();
        Health* health = object ? object->GetComponent<Health>() : nullptr;
        if (health && health->hp > 0) {
            currentTarget = health;
            hit = candidate;
            return;
        }
    }
}

void HomingMissileSpawner::OnUpdate() {
    // The base update goes first and launches through the virtual `Fire()`, so auto-fired missiles
    // receive the target as well.
    ProjectileSpawner::OnUpdate();
    Health* targetNow = currentTarget.Get();
    if (!targetNow) {
        if (EnemyIndicatorSource* source = IndicatorSource())
            if (SceneObject* marker = source->EnemyIndicatorObject()) marker->SetActive(false);
        return;
    }
    ShowIndicator("", targetNow->GetTargetPos());
}

void HomingMissileSpawner::ShowIndicator(const std::string& name, const Vector3& worldPosition) {
    EnemyIndicatorSource* source = IndicatorSource();
    if (!source) return;
    if (SceneObject* marker = source->EnemyIndicatorObject()) marker->SetActive(true);
    source->ShowEnemyIndicatorAtWorldPosition(name, worldPosition);
}

void HomingMissileSpawner::Fire() {
    // Launch() returns nullptr while the interval is still running. With no current target, the
    // missile keeps whatever `target` it was created with.
    if (KRTOOLS::ProjectileSystem::Projectile* missile = Launch())
        if (Health* targetNow = currentTarget.Get()) missile->target = targetNow;
}

IRONPAW_REFLECT(HomingMissileSpawner, "Game.HomingMissileSpawner")
    .Base<KRTOOLS::ProjectileSystem::ProjectileSpawner>()
    .Field("checkPositionOffSet", &HomingMissileSpawner::checkPositionOffSet)
    .Field("checkDistance", &HomingMissileSpawner::checkDistance)
    .Field("radius", &HomingMissileSpawner::radius)
    .Field("interactableLayerMask", &HomingMissileSpawner::interactableLayerMask)
    .Op("HandleInteractionRaycast", &HomingMissileSpawner::HandleInteractionRaycast);

}  // namespace Game
