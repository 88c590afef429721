/*
 * Drives two kinds of enemy, a contact damage trigger and a fixed source for the player's body.
 * Once alerted, the robot and the turret follow the same path: get the current player body from a
 * `CurrentPlayerBodySource`, move the `target` marker onto it, and compare the marker's distance
 * with `attackRange`. The robot uses the result to halt its navigation agent, the turret to switch
 * automatic fire on its spawners. Each keeps the source it found in `playerBodies_`.
 */
#include <limits>

#include "game/enemies/enemies.h"

using namespace ironpaw;

namespace Game {

namespace {

// The character manager lives as long as the gameplay scene: found once, not every frame.
CurrentPlayerBodySource* PlayerBodies(const Component& self, Ref<Component>& cache) {
    // The cache holds a `Component`, so the cast crosses over to the source interface. An empty
    // cache casts to null and falls through to the search; a failed search stores null, so the
    // next call searches again.
    if (auto* known = dynamic_cast<CurrentPlayerBodySource*>(cache.Get())) return known;
    auto* found = self.GetWorld().FindFirstObjectByType<CurrentPlayerBodySource>();
    cache = dynamic_cast<Component*>(found);
    return found;
}

}  // namespace

void AIRobot::OnCreate() {
    isAlive = true;
    if (!animator) animator = Object().GetComponent<Animator>();
    if (!navigationAgent) navigationAgent = Object().GetComponent<NavMeshAgent>();
    // The agent aims to stop 1 unit inside the attack range: with `attackRange` 10 it is given 9,
    // so it does not settle just outside the distance that `OnUpdate` tests.
    if (NavMeshAgent* agent = navigationAgent.Get()) agent->params.stoppingDistance = attackRange - 1;
}

void AIRobot::OnUpdate() {
    if (!isAlive) return;
    NavMeshAgent* agent = navigationAgent.Get();
    if (isAlerted) {
        CurrentPlayerBodySource* bodies = PlayerBodies(*this, playerBodies_);
        SceneObject* body = bodies ? bodies->CurrentBodyObject() : nullptr;
        SceneObject* marker = target.Get();
        if (body && marker) {
            marker->SetPosition(body->Position());
            if (agent) {
                agent->SetDestination(marker->Position());
                // Decided anew on every alerted update, so a halted robot sets off again once the
                // body is farther away than `attackRange`. A distance of exactly `attackRange`
                // counts as in range.
                agent->isStopped = Vector3::Distance(Object().Position(), marker->Position()) <= attackRange;
            }
        }
    }
    if (Animator* a = animator.Get()) {
        static const int move = Animator::StringToHash("Move");  // set every frame: by id
        // `denorm_min()` is the smallest positive float, so practically every non-zero desired
        // velocity counts as moving. Without an agent the flag is false.
        a->SetBool(move,
                   agent && agent->DesiredVelocity().Magnitude() > std::numeric_limits<float>::denorm_min());
    }
}

void AIRobot::Damage() {
    if (!isAlive) return;
    if (Animator* a = animator.Get()) a->SetTrigger("Hit");
}

void AIRobot::Kill() {
    // With the flag cleared, `OnUpdate` and `Damage` return at once, so neither drives the agent
    // or the animator after this.
    isAlive = false;
    if (Animator* a = animator.Get()) a->SetBool("IsAlive", false);
    if (NavMeshAgent* agent = navigationAgent.Get()) agent->SetEnabled(false);
    if (Collider* collider = Object().GetComponent<Collider>()) collider->SetEnabled(false);
}

void AITurret::OnUpdate() {
    if (!isAlerted) return;
    CurrentPlayerBodySource* bodies = PlayerBodies(*this, playerBodies_);
    Health* health = bodies ? bodies->CurrentBodyHealth() : nullptr;
    SceneObject* marker = target.Get();
    if (!health || !marker) return;
    // The turret aims at the point the health component reports, not at the object's position as
    // the robot does.
    marker->SetPosition(health->GetTargetPos());
    bool inRange = Vector3::Distance(Object().Position(), marker->Position()) <= attackRange;
    for (auto& spawner : projectileSpawners)
        if (auto* s = spawner.Get()) s->SetAutoFireStatus(inRange);
}

void DamageTrigger::Hurt(Collider& other) {
    SceneObject& object = other.Object();
    // All components are checked before any damage is dealt: one player tag or player input on the
    // collider's own object exempts it.
    for (size_t i = 0; i < object.ComponentCount(); ++i) {
        const Component& c = object.ComponentAt(i);
        if (dynamic_cast<const PlayerBodyTag*>(&c) || dynamic_cast<const PlayerBodyInput*>(&c)) return;
    }
    if (Health* health = object.GetComponent<Health>()) health->Damage(damage);
}

Health* FixedPlayerBody::CurrentBodyHealth() {
    SceneObject* object = body.Get();
    return object ? object->GetComponent<Health>() : nullptr;
}

IRONPAW_REFLECT(AIRobot, "Game.AIRobot")
    .Field("attackRange", &AIRobot::attackRange)
    .Field("animator", &AIRobot::animator)
    .Field("navigationAgent", &AIRobot::navigationAgent)
    .Field("target", &AIRobot::target)
    .Op("Damage", &AIRobot::Damage)
    .Op("Alert", &AIRobot::Alert)
    .Op("Kill", &AIRobot::Kill);

IRONPAW_REFLECT(AITurret, "Game.AITurret")
    .Field("attackRange", &AITurret::attackRange)
    .Field("projectileSpawners", &AITurret::projectileSpawners)
    .Field("target", &AITurret::target)
    .Op("Alert", &AITurret::Alert);

IRONPAW_REFLECT(DamageTrigger, "Game.DamageTrigger").Field("damage", &DamageTrigger::damage);

IRONPAW_REFLECT(FixedPlayerBody, "Game.FixedPlayerBody").Field("body", &FixedPlayerBody::body);

}  // namespace Game
