/*
 * Runs an enemy's decisions once per fixed step: check the target, shoot if in range, then renew
 * the destination and pass the agent's motion to the body. Shooting comes before movement, so the
 * distance it tests belongs to a path requested earlier. `Alert` and `Neutralize` switch the
 * shared target and alert flag, and the detector starts the same process through `Alert`. Movement
 * depends on the target and its own flags, not on the alert flag.
 */
#include "game/enemies/enemies.h"

#include "aim.h"

using namespace ironpaw;

void AIControl::Alert() {
    // Stays set even if no player is found; the fixed step then sees the empty target and searches
    // again.
    isAlerted = true;
    userControl = GetWorld().FindFirstObjectByType<UserControl>();
    if (UserControl* player = userControl.Get())
        target = &player->Object();
    else
        target.Reset();
}

void AIControl::Neutralize() {
    if (CharacterControl* body = characterControl.Get()) body->attack = false;
    isAlerted = false;
    target.Reset();
}

Vector3 AIControl::GetRandomizedPositionAroundPoint(Vector3 position, float radius) const {
    // Normalizing moves the random point from inside the circle onto its edge. With u = (0.6, 0.8)
    // and radius 10 the offset is (6, 8, 0).
    Vector2 u = Random::InsideUnitCircle().Normalized();
    return position + Vector3(u.x * radius, u.y * radius, 0);
}

void AIControl::SetDestination(Vector3 position, bool randomizeAroundRadius) {
    if (randomizeAroundRadius) position = GetRandomizedPositionAroundPoint(position, attackRange);
    // Recorded even when there is no agent to receive it.
    targetPosition = position;
    if (NavMeshAgent* agent = characterControl ? characterControl->navigationAgent.Get() : nullptr)
        agent->SetDestination(position);
}

void AIControl::UpdateTimers() {
    timeSinceLastAttack += GetWorld().Time().deltaTime;
}

void AIControl::FaceTarget(const NavMeshAgent& agent) {
    // The agent turns the body only while it walks; a shooter that has stopped turns itself so
    // that its straight shots go toward the player.
    SceneObject* aimedAt = target.Get();
    if (!aimedAt) return;
    // Relies on the caller having checked `characterControl`, as the fixed step does.
    SceneObject& self = characterControl->Object();
    Vector3 to = aimedAt->Position() - self.Position();
    to.y = 0;
    // Within a millimetre on the level there is no usable direction to look along, so the rotation
    // is kept.
    if (to.SqrMagnitude() < 1e-6f) return;
    // Caps the turn per step: an angular speed of 120 with a 0.02 second step allows 2.4.
    float step = agent.angularSpeed * GetWorld().Time().fixedDeltaTime;
    self.SetRotation(Quaternion::RotateTowards(self.Rotation(), Quaternion::LookRotation(to), step));
}

void AIControl::OnFixedUpdate() {
    CharacterControl* body = characterControl.Get();
    if (!canControl || !body || !body->isAlive) return;
    timeSinceLastAttack += GetWorld().Time().fixedDeltaTime;
    NavMeshAgent* agent = body->navigationAgent.Get();

    if (isAlerted && canAttack) {
        // The player's body was replaced (or the player had none when alerted): look again, and
        // hold fire until a player exists.
        if (!userControl || !target) Alert();
        // Read after the possible `Alert` above, so it sees the newly found player. A player
        // without a body neither draws fire nor ends the alert.
        UserControl* player = userControl.Get();
        CharacterControl* playerBody = player ? player->characterControl.Get() : nullptr;
        if (playerBody && !playerBody->isAlive) {
            Neutralize();
            // Skips the movement part, so the agent keeps its path for this step; on the next one
            // the empty target stops it and clears the path.
            return;
        }
        if (playerBody && agent) {
            agent->params.stoppingDistance = attackRange;
            // Measures the path left to the chosen point, not the straight line to the player: at
            // range 10, a remaining path of 20 holds fire even if the player stands 5 away behind
            // a wall.
            if (agent->RemainingDistance() <= attackRange) {
                if (KRTOOLS::ShootingSystem::ShootingSystem* guns = shootingSystem.Get()) {
                    // The tilt must precede `Fire` for this step's shots to use it.
                    if (SceneObject* aimedAt = target.Get())
                        enemy_aim::TiltMuzzlesToward(*guns, body->Object(), enemy_aim::BodyBounds(*aimedAt));
                    guns->Fire();
                }
                agent->params.avoidancePriority = Random::Range(1, 100);
                agent->params.speed = Random::Range(4.0f, 6.0f);
                FaceTarget(*agent);
            }
        }
    }

    if (canMove && followTarget && target) {
        SetDestination(target->Position(), true);
        // Undoes the stop that an earlier step without a target may have set.
        if (agent) agent->isStopped = false;
    } else if (agent) {
        agent->isStopped = true;
        agent->ResetPath();
    }
    body->forward = agent ? std::abs(agent->DesiredVelocity().z) : 0.0f;
}

void PlayerDetector::AlertEnemies() {
    if (!canDetect) return;
    GetWorld().GetSystem<Physics>().OverlapSphere(Object().Position(), alertRange, found_, enemiesLayerMask);
    // An enemy with several colliders in the sphere may be alerted more than once, which merely
    // repeats the player lookup.
    for (Collider* collider : found_)
        if (AIControl* brain = collider->Object().GetComponent<AIControl>()) brain->Alert();
}

// These strings are the names the saved and authored forms go by, so the spelling `delayInAattack`
// must stay as it is.
IRONPAW_REFLECT(AIControl, "AIControl")
    .Field("canControl", &AIControl::canControl)
    .Field("canMove", &AIControl::canMove)
    .Field("canJump", &AIControl::canJump)
    .Field("canCrouch", &AIControl::canCrouch)
    .Field("canDash", &AIControl::canDash)
    .Field("canAttack", &AIControl::canAttack)
    .Field("followTarget", &AIControl::followTarget)
    .Field("isAlerted", &AIControl::isAlerted)
    .Field("target", &AIControl::target)
    .Field("targetPosition", &AIControl::targetPosition)
    .Field("delayInAattack", &AIControl::delayInAattack)
    .Field("attackTypes", &AIControl::attackTypes)
    .Field("attackRange", &AIControl::attackRange)
    .Field("characterControl", &AIControl::characterControl)
    .Field("userControl", &AIControl::userControl)
    .Field("shootingSystem", &AIControl::shootingSystem)
    .Field("timeSinceLastAttack", &AIControl::timeSinceLastAttack)
    .Op("Alert", &AIControl::Alert)
    .Op("Neutralize", &AIControl::Neutralize)
    .Op("UpdateTimers", &AIControl::UpdateTimers);

IRONPAW_REFLECT(PlayerDetector, "PlayerDetector")
    .Field("canDetect", &PlayerDetector::canDetect)
    .Field("alertRange", &PlayerDetector::alertRange)
    .Field("enemiesLayerMask", &PlayerDetector::enemiesLayerMask)
    .Op("AlertEnemies", &PlayerDetector::AlertEnemies);
