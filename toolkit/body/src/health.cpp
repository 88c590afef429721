/*
 * Keeps hit points for plain objects and turns the touches of a body's hit boxes into damage.
 * Solid contacts and trigger overlaps both end in HitBox::Strike, which filters them and calls
 * CharacterControl::Damage on the struck body; Health is separate and reports through its events.
 */
#include "toolkit/body/body.h"

using namespace ironpaw;

void Health::Damage(float damage) {
    hp -= damage;
    onDamage.Invoke();
    // Raised after onDamage, so a fatal hit fires both. The negated test counts exactly 0, and
    // NaN, as dead.
    if (!(hp > 0)) onDeath.Invoke();
}

Vector3 Health::GetTargetPos() const {
    return Object().Position() + targetPosOffset;
}

namespace {

bool CarriesBrain(const SceneObject& o) {
    for (size_t i = 0; i < o.ComponentCount(); ++i) {
        const Component& c = o.ComponentAt(i);
        if (!c.IsDestroying() && dynamic_cast<const AlertableBrain*>(&c)) return true;
    }
    return false;
}

}  // namespace

void HitBox::OnActivate() {
    CharacterControl* owner = characterControl.Get();
    Collider* own = Object().GetComponent<Collider>();
    if (!owner || !own) return;
    // Keeps a limb's collider from colliding with the capsule around its own body. The owner must
    // be set before activation for this to take effect.
    if (CapsuleCollider* capsule = owner->capsuleCollider.Get())
        GetWorld().GetSystem<Physics>().IgnoreCollision(*own, *capsule);
}

void HitBox::OnContactEnter(const Collision& collision) {
    if (SceneObject* other = collision.OtherObject()) Strike(*other);
}

void HitBox::OnTriggerEnter(Collider& other) {
    Strike(other.Object());
}

void HitBox::Strike(SceneObject& other) {
    CharacterControl* owner = characterControl.Get();
    // Touches count only while the owner is attacking.
    if (!owner || !owner->attack) return;
    // Looked up on the struck collider's own object only: a bare limb collider is not a body.
    if (!isPlayer && CarriesBrain(other)) return;
    CharacterControl* struck = other.GetComponent<CharacterControl>();
    if (!struck || struck == owner) return;
    // Covers boxes marked isPlayer whose owner carries a brain: brains do not hurt each other.
    if (CarriesBrain(owner->Object()) && CarriesBrain(other)) return;
    struck->Damage(owner->attackType);
}

IRONPAW_REFLECT(Health, "Health")
    .Field("hp", &Health::hp)
    .Field("onDamage", &Health::onDamage)
    .Field("onDeath", &Health::onDeath)
    .Field("targetPosOffset", &Health::targetPosOffset)
    .Op("Damage", &Health::Damage);

IRONPAW_REFLECT(HitBox, "HitBox")
    .Field("characterControl", &HitBox::characterControl)
    .Field("isPlayer", &HitBox::isPlayer);
