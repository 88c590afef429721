#include "aim.h"

#include <cmath>

#include "physics/physics.h"
#include "toolkit/body/body.h"

using namespace ironpaw;

namespace enemy_aim {

Vector3 BodyCentre(const SceneObject& body) {
    // A fixed height misses bodies of another build: a shot at a robot's chest flies over a lion.
    for (const Collider* collider : body.GetComponents<Collider>())
        if (!collider->isTrigger && collider->IsSimulated()) return collider->GetBounds().center;
    if (const auto* health = body.GetComponent<Health>()) return health->GetTargetPos();
    return body.Position();
}

void TiltMuzzlesToward(KRTOOLS::ShootingSystem::ShootingSystem& guns, const SceneObject& shooter,
                       const Vector3& point) {
    Vector3 facing = shooter.Forward();
    facing.y = 0;
    if (facing.SqrMagnitude() < 1e-8f) return;
    facing = facing.Normalized();
    for (auto& ref : guns._projectileSpawners) {
        KRTOOLS::ProjectileSystem::ProjectileSpawner* gun = ref.Get();
        if (!gun) continue;
        SceneObject& muzzle = gun->Object();
        const Vector3 to = point - muzzle.Position();
        const float level = std::sqrt(to.x * to.x + to.z * to.z);
        if (level < 1e-3f) continue;  // straight above or below: keep the last tilt
        muzzle.SetRotation(Quaternion::LookRotation(facing * level + Vector3(0, to.y, 0)));
    }
}

}  // namespace enemy_aim
