#include "aim.h"

#include <cmath>

#include "physics/physics.h"
#include "toolkit/body/body.h"

using namespace ironpaw;

namespace enemy_aim {

namespace {

/// How far inside the body's top or bottom a level shot must pass to count as striking it.
constexpr float kMargin = 0.1f;

}  // namespace

Bounds BodyBounds(const SceneObject& body) {
    for (const Collider* collider : body.GetComponents<Collider>())
        if (!collider->isTrigger && collider->IsSimulated()) return collider->GetBounds();
    if (const auto* health = body.GetComponent<Health>()) return Bounds{health->GetTargetPos(), {}};
    return Bounds{body.Position(), {}};
}

void TiltMuzzlesToward(KRTOOLS::ShootingSystem::ShootingSystem& guns, const SceneObject& shooter,
                       const Bounds& body) {
    Vector3 facing = shooter.Forward();
    facing.y = 0;
    if (facing.SqrMagnitude() < 1e-8f) return;
    facing = facing.Normalized();
    for (auto& ref : guns._projectileSpawners) {
        KRTOOLS::ProjectileSystem::ProjectileSpawner* gun = ref.Get();
        if (!gun) continue;
        SceneObject& muzzle = gun->Object();
        const Vector3 from = muzzle.Position();
        const float dx = body.center.x - from.x, dz = body.center.z - from.z;
        const float level = std::sqrt(dx * dx + dz * dz);
        if (level < 1e-3f) continue;  // straight above or below: keep the last tilt
        // A fixed height misses bodies of another build: a shot at a robot's chest flies over a
        // lion. Level shots that already enter the body stay level.
        const bool levelStrikes = from.y >= body.Min().y + kMargin && from.y <= body.Max().y - kMargin;
        const float rise = levelStrikes ? 0.0f : body.center.y - from.y;
        muzzle.SetRotation(Quaternion::LookRotation(facing * level + Vector3(0, rise, 0)));
    }
}

}  // namespace enemy_aim
