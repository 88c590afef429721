/*
 * Holds a body's combat state and carries it from damage to death. While the body lives, each
 * fixed step copies its state fields into animator parameters. Damage lowers the health and hands
 * over to KillIfHealthIsLow, which ends in Kill once nothing is left; Kill clears the animator,
 * raises onDeath, then switches to the ragdoll and shuts down the moving parts as asked. The
 * ragdoll switch works on lists that RegisterRagdollParts fills from the pelvis, so the pelvis
 * must be set first. Component references may be empty, and each use tests them.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "toolkit/body/body.h"

using namespace ironpaw;

namespace {

bool Approximately0(float v) {
    return Mathf::Approximately(v, 0.0f);
}

std::string Lower(std::string s) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 can give.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

void CharacterControl::Reset() {
    SceneObject& self = Object();
    animator = self.GetComponent<Animator>();
    rigidBody = self.GetComponent<Rigidbody>();
    capsuleCollider = self.GetComponent<CapsuleCollider>();
    navigationObstacle = self.GetComponent<NavMeshObstacle>();
    navigationAgent = self.GetComponent<NavMeshAgent>();
}

// Fills only the references that are still empty, so ones assigned beforehand are kept. Reset, by
// contrast, looks them all up again and overwrites them.
void CharacterControl::OnCreate() {
    SceneObject& self = Object();
    if (!animator) animator = self.GetComponent<Animator>();
    if (!rigidBody) rigidBody = self.GetComponent<Rigidbody>();
    if (!capsuleCollider) capsuleCollider = self.GetComponent<CapsuleCollider>();
    if (!navigationObstacle) navigationObstacle = self.GetComponent<NavMeshObstacle>();
    if (!navigationAgent) navigationAgent = self.GetComponent<NavMeshAgent>();
}

void CharacterControl::OnActivate() {
    // Looked up once per activation; a main camera that changes later is not picked up until the
    // next one.
    mainCamera = Camera::Main(GetWorld());
}

void CharacterControl::OnFixedUpdate() {
    // A dead body is skipped, otherwise this step would overwrite the parameters that Kill has
    // just cleared.
    if (isAlive) UpdateAnimator();
}

namespace {
/// The parameters every body sets every step, by id: no name is hashed per call.
struct StepParameters {
    int move = Animator::StringToHash("Move");
    int jump = Animator::StringToHash("Jump");
    int attackType = Animator::StringToHash("AttackType");
    int hit = Animator::StringToHash("Hit");
    int dash = Animator::StringToHash("Dash");
    int isGrounded = Animator::StringToHash("IsGrounded");
};
const StepParameters& StepIds() {
    // Built on the first call and shared by every body afterwards, so the hashing happens once.
    static const StepParameters ids;
    return ids;
}
}  // namespace

void CharacterControl::UpdateAnimator() {
    Animator* a = animator.Get();
    if (!a) return;
    const StepParameters& id = StepIds();
    // Camera-relative bodies move on either axis and in either direction; the others only on
    // positive forward. With forward -1 and turn 0 the first kind reports a move and the second
    // does not.
    const bool move = cameraRelative ? !(Approximately0(forward) && Approximately0(turn)) : forward > 0;
    a->SetBool(id.move, move);
    a->SetBool(id.jump, jump);
    a->SetFloat(id.attackType, static_cast<float>(attackType));
    a->SetBool(id.hit, hit);
    a->SetBool(id.dash, dash);
    a->SetBool(id.isGrounded, isGrounded);
}

// The kind picks the attack type and whether a brain is alerted, but not the amount, which is
// drawn at random. The hit flag reaches the animator in the next UpdateAnimator, unless the blow
// kills: Kill then writes Hit as false itself.
void CharacterControl::Damage(int kind) {
    attackType = kind;
    // Kinds up to 1 alert the first live brain on this object; kind 2 and above leave it unaware.
    if (kind <= 1) {
        for (size_t i = 0; i < Object().ComponentCount(); ++i) {
            Component& c = Object().ComponentAt(i);
            if (c.IsDestroying()) continue;
            if (auto* brain = dynamic_cast<AlertableBrain*>(&c)) {
                brain->Alert();
                break;
            }
        }
    }
    const float amount = Random::Range(10.0f, 30.0f);
    hit = true;
    health -= amount;
    KillIfHealthIsLow();
}

void CharacterControl::KillIfHealthIsLow() {
    // Health within Epsilon of zero counts as dead, so a rounding remainder cannot keep a body
    // alive. Health 20 less a blow of 25 gives -5, and Kill then sets it to 0.
    if (health > Mathf::Epsilon) return;
    // A body with player input goes limp, while others keep their animator running so that it can
    // react to IsAlive. Both get their components switched off.
    const bool player = Object().GetComponent<PlayerBodyInput>() != nullptr;
    Kill(player, true);
}

// The animator is written first, while it is still enabled, because EnableRagdoll may switch it
// off. Listeners of onDeath see isAlive false and health 0, but run before the ragdoll and
// component changes.
void CharacterControl::Kill(bool enableRagdoll, bool disableComponents) {
    isAlive = false;
    if (Animator* a = animator.Get()) {
        a->SetBool("IsAlive", false);
        a->SetBool("Move", false);
        a->SetBool("Run", false);
        a->SetBool("Jump", false);
        a->SetBool("Attack", false);
        a->SetBool("Hit", false);
        a->SetBool("Dash", false);
        // Grounded with no fall speed, so that the animator does not take the dead body for a
        // falling one.
        a->SetBool("IsGrounded", true);
        a->SetBool("IsCrouched", false);
        a->SetFloat("FallVelocity", 0);
    }
    health = 0;
    onDeath.Invoke();
    if (enableRagdoll) EnableRagdoll(true);
    if (disableComponents) SetComponentStatus(false);
}

void CharacterControl::EnableRagdoll(bool enable) {
    // Without registered parts nothing changes: switching the animator off would freeze a body
    // that has no limbs to fall with.
    if (ragdollColliders.empty()) return;
    if (Animator* a = animator.Get()) a->SetEnabled(!enable);
    if (NavMeshAgent* agent = navigationAgent.Get()) agent->SetEnabled(!enable);
    // Limb colliders become solid and enabled for the ragdoll; otherwise they are disabled and
    // marked as triggers. A hit box sharing such a collider needs SetupHitBox again afterwards to
    // work.
    for (auto& ref : ragdollColliders) {
        if (Collider* c = ref.Get()) {
            c->isTrigger = !enable;
            c->SetEnabled(enable);
        }
    }
    for (auto& ref : radollRigidBodies)
        if (Rigidbody* body = ref.Get()) body->isKinematic = !enable;
}

void CharacterControl::SetComponentStatus(bool active) {
    // Made kinematic together with losing the capsule, since physics would otherwise go on moving
    // a body that has no collider of its own to rest on.
    if (Rigidbody* body = rigidBody.Get()) body->isKinematic = !active;
    if (CapsuleCollider* capsule = capsuleCollider.Get()) capsule->SetEnabled(active);
    if (NavMeshObstacle* obstacle = navigationObstacle.Get()) obstacle->SetEnabled(active);
    if (NavMeshAgent* agent = navigationAgent.Get()) agent->SetEnabled(active);
}

void CharacterControl::LerpAnimatorLayerWeight(float targetWeight, int layerIndex, float speed) {
    StartSequence(LerpLayerWeight(targetWeight, layerIndex, speed));
}

// Blends from the current weight each frame while t also grows, so the change speeds up. From 0 to
// 1 with deltaTime * speed at 0.25, the weights are 0, 0.25, 0.625, 0.906 and 1. The speed must be
// above 0, or t never grows and the weight stays put.
Sequence CharacterControl::LerpLayerWeight(float targetWeight, int layerIndex, float speed) {
    float t = 0;
    // The animator may go away while blending; the blend then ends.
    while (Animator* a = animator.Get()) {
        const float weight = a->GetLayerWeight(layerIndex);
        // Written as a negated comparison so that a NaN weight also ends the loop.
        if (!(std::fabs(weight - targetWeight) > Mathf::Epsilon)) break;
        a->SetLayerWeight(layerIndex, Mathf::Lerp(weight, targetWeight, t));
        t += GetWorld().Time().deltaTime * speed;
        co_await WaitEndOfFrame();
    }
}

void CharacterControl::RegisterRagdollParts() {
    // Cleared before the pelvis test, so calling this without a pelvis leaves both lists empty and
    // EnableRagdoll then does nothing. Clearing also keeps a repeated call from adding parts
    // twice.
    ragdollColliders.clear();
    radollRigidBodies.clear();
    SceneObject* root = pelvis.Get();
    if (!root) return;
    for (Collider* c : root->GetComponentsInChildren<Collider>())
        ragdollColliders.emplace_back(c);
    for (Rigidbody* body : root->GetComponentsInChildren<Rigidbody>())
        radollRigidBodies.emplace_back(body);
}

void CharacterControl::EnableHitBoxes() {
    for (HitBox* box : Object().GetComponentsInChildren<HitBox>())
        SetupHitBox(*box);
}

void CharacterControl::SetupHitBox(HitBox& hitBox) {
    // HitBox::Strike does nothing without this owner, and reads its attack state through it.
    hitBox.characterControl = this;
    if (Collider* c = hitBox.Object().GetComponent<Collider>()) {
        c->SetEnabled(true);
        c->isTrigger = true;
    }
}

// Each field is overwritten even when no bone matches, so a missing pelvis or an unusual name
// leaves it null.
void CharacterControl::AutoReferenceRequiredBones() {
    head = GetBone("head", false);
    chest = GetBone("spine", false);
    leftHand = GetBone("lefthand", false);
    rightHand = GetBone("righthand", false);
    leftFoot = GetBone("leftfoot", false);
    rightFoot = GetBone("rightfoot", false);
}

// A fixed match takes the name as a path below the pelvis. Otherwise it is sought anywhere inside
// the lowercased object names, so it must be lowercase itself: "lefthand" finds "Rig_LeftHand" but
// not "Left_Hand". The first match visited wins, which matters when finger names contain the
// hand's name.
SceneObject* CharacterControl::GetBone(const std::string& name, bool fixedMatch) const {
    SceneObject* root = pelvis.Get();
    if (!root) return nullptr;
    if (fixedMatch) return root->FindByPath(name);
    SceneObject* found = nullptr;
    root->VisitHierarchy(false, [&](const SceneObject& o) {
        if (Lower(o.Name()).find(name) != std::string::npos) found = const_cast<SceneObject*>(&o);
        // False ends the visit at the first match, so a later one cannot replace it.
        return found == nullptr;
    });
    return found;
}

// The strings are the reflected names, separate from the C++ identifiers; renaming a member does
// not rename its entry.
IRONPAW_REFLECT(CharacterControl, "CharacterControl")
    .Field("canDamage", &CharacterControl::canDamage)
    .Field("health", &CharacterControl::health)
    .Field("currentAttackDamage", &CharacterControl::currentAttackDamage)
    .Field("pelvis", &CharacterControl::pelvis)
    .Field("head", &CharacterControl::head)
    .Field("chest", &CharacterControl::chest)
    .Field("leftHand", &CharacterControl::leftHand)
    .Field("rightHand", &CharacterControl::rightHand)
    .Field("leftFoot", &CharacterControl::leftFoot)
    .Field("rightFoot", &CharacterControl::rightFoot)
    .Field("ragdollColliders", &CharacterControl::ragdollColliders)
    .Field("radollRigidBodies", &CharacterControl::radollRigidBodies)
    .Field("animator", &CharacterControl::animator)
    .Field("rigidBody", &CharacterControl::rigidBody)
    .Field("capsuleCollider", &CharacterControl::capsuleCollider)
    .Field("navigationAgent", &CharacterControl::navigationAgent)
    .Field("navigationObstacle", &CharacterControl::navigationObstacle)
    .Field("cameraRelative", &CharacterControl::cameraRelative)
    .Field("onDeath", &CharacterControl::onDeath)
    .Op("Reset", &CharacterControl::Reset)
    .Op("Damage", &CharacterControl::Damage)
    .Op("KillIfHealthIsLow", &CharacterControl::KillIfHealthIsLow)
    .Op("Kill", &CharacterControl::Kill)
    .Op("KillWithRagDoll", &CharacterControl::KillWithRagDoll)
    .Op("EnableRagdoll", &CharacterControl::EnableRagdoll)
    .Op("DisableRagdoll", &CharacterControl::DisableRagdoll)
    .Op("SetComponentStatus", &CharacterControl::SetComponentStatus)
    .Op("UpdateAnimator", &CharacterControl::UpdateAnimator)
    .Op("LerpAnimatorLayerWeight", &CharacterControl::LerpAnimatorLayerWeight)
    .Op("RegisterRagdollParts", &CharacterControl::RegisterRagdollParts)
    .Op("EnableHitBoxes", &CharacterControl::EnableHitBoxes)
    .Op("AutoReferenceRequiredBones", &CharacterControl::AutoReferenceRequiredBones);

IRONPAW_REFLECT(StealthCharacterControl, "StealthCharacterControl").Base<CharacterControl>();
