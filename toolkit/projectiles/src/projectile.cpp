/*
 * Flies a shot by rewriting its body's velocity every frame and ends it at its first contact.
 * Steering only turns the body; the velocity is then derived from the body's rotation, so a homing
 * missile follows a curve at constant speed. Both depend on the rigid body reference taken at
 * creation, and without one the update does nothing. A homing missile whose target is gone or dead
 * continues straight on its last heading.
 */
#include "toolkit/projectiles/projectiles.h"

using namespace ironpaw;

namespace KRTOOLS::ProjectileSystem {

void Projectile::OnCreate() {
    _rigidBody = Object().GetComponent<Rigidbody>();
    // A shot covers many times its own size per step; swept detection keeps it out of walls.
    if (Rigidbody* body = _rigidBody.Get()) body->collisionDetection = CollisionDetectionMode::Continuous;
}

void Projectile::OnUpdate() {
    Rigidbody* body = _rigidBody.Get();
    if (!body) return;
    Health* homingTarget = target.Get();
    if (_projectileType == ProjectileType::HomingMissile && homingTarget && homingTarget->hp > 0) {
        Vector3 toTarget = homingTarget->GetTargetPos() - body->Position();
        // A zero vector has no direction to look along, so a missile exactly on the aim point
        // keeps its heading.
        if (toTarget.SqrMagnitude() > 0) {
            Quaternion look = Quaternion::LookRotation(toTarget);
            // The largest turn for this frame, in degrees: a `_rotateSpeed` of 90 and a frame of
            // 0.02 s allow 1.8.
            float step = _rotateSpeed * GetWorld().Time().deltaTime;
            body->SetRotation(Quaternion::RotateTowards(body->Rotation(), look, step));
        }
    }
    // Replaces the whole velocity, so speed gained or lost to other forces since the last frame is
    // discarded.
    body->SetVelocity(body->Rotation() * Vector3::Forward() * _moveSpeed);
}

void Projectile::OnContactEnter(const Collision& collision) {
    // Several contacts can arrive in the step of impact; only the first counts.
    if (struck_) return;
    struck_ = true;
    // Without contact data the effect appears at the shot's own position and faces back along its
    // flight.
    if (_hitEffect) {
        Vector3 point = Object().Position();
        Vector3 normal = -Object().Forward();
        if (!collision.contacts.empty()) {
            point = collision.contacts.front().point;
            normal = collision.contacts.front().normal;
        }
        GetWorld().Instantiate(*_hitEffect, point, Quaternion::LookRotation(normal));
    }
    if (SceneObject* other = collision.OtherObject())
        if (Health* health = other->GetComponent<Health>()) health->Damage(_damage);
    // Reached whatever was struck: an object without `Health` ends the shot too.
    GetWorld().Destroy(Object());
}

IRONPAW_REFLECT_ENUM(ProjectileType, "KRTOOLS.ProjectileSystem.ProjectileType",
                     {{"Missile", ProjectileType::Missile},
                      {"HomingMissile", ProjectileType::HomingMissile},
                      {"Grenade", ProjectileType::Grenade}});

IRONPAW_REFLECT(Projectile, "KRTOOLS.ProjectileSystem.Projectile")
    .Field("_projectileType", &Projectile::_projectileType)
    .Field("_moveSpeed", &Projectile::_moveSpeed)
    .Field("_rotateSpeed", &Projectile::_rotateSpeed)
    .Field("_targetDetectionRadius", &Projectile::_targetDetectionRadius)
    .Field("_targetLayerMask", &Projectile::_targetLayerMask)
    .Field("_hitEffect", &Projectile::_hitEffect)
    .Field("_damage", &Projectile::_damage)
    .Field("target", &Projectile::target)
    .Field("_rigidBody", &Projectile::_rigidBody)
    .Op("SetTargetPosition", &Projectile::SetTargetPosition);

}  // namespace KRTOOLS::ProjectileSystem
