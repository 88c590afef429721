// Contact and trigger callbacks: which pairs of colliders touch after a step, and the hooks that
// their enters, stays and exits raise.

#include <exception>
#include <typeinfo>

#include "internal.h"
#include "runtime/log.h"
#include "runtime/scene_object.h"

namespace ironpaw {

using namespace physics_detail;

namespace {

/// Solid shapes count as touching within this distance (metres); the simulation keeps resting
/// bodies about this close, so contacts do not flicker. Triggers need a true overlap.
constexpr float kContactOffset = 0.01f;

enum class Phase { Enter, Stay, Exit };

struct Transition {
    Phase phase;
    bool fromPrevious;  // index into the previous list (exits) or the current one
    int index;
};

bool IsPhysicsComponent(const Component& c) {
    const std::type_info& t = typeid(c);
    return t == typeid(Rigidbody) || t == typeid(BoxCollider) || t == typeid(SphereCollider) ||
           t == typeid(CapsuleCollider) || t == typeid(MeshCollider);
}

bool HasListeners(const SceneObject& o) {
    for (size_t i = 0; i < o.ComponentCount(); ++i) {
        const Component& c = o.ComponentAt(i);
        if (c.IsActiveAndEnabled() && !c.IsDestroying() && !IsPhysicsComponent(c)) return true;
    }
    return false;
}

const char* HookName(bool trigger, Phase phase) {
    if (trigger)
        return phase == Phase::Enter ? "OnTriggerEnter"
                                     : (phase == Phase::Stay ? "OnTriggerStay" : "OnTriggerExit");
    return phase == Phase::Enter ? "OnContactEnter"
                                 : (phase == Phase::Stay ? "OnContactStay" : "OnContactExit");
}

/// Calls `hook` on every active component of `target` while both colliders of the pair live.
template <class Hook>
void DeliverTo(SceneObject& target, const Ref<Collider>& self, const Ref<Collider>& other, const char* name,
               const Hook& hook) {
    Ref<SceneObject> guard(target);  // a hook may destroy the object at once
    const size_t count = target.ComponentCount();
    for (size_t i = 0; i < count; ++i) {
        if (!guard || !self || !other || i >= guard->ComponentCount()) return;
        Component& c = guard->ComponentAt(i);
        if (!c.IsActiveAndEnabled() || c.IsDestroying() || IsPhysicsComponent(c)) continue;
        try {
            hook(c);
        } catch (const std::exception& e) {
            Log::Error(std::string(name) + " of " + Describe(c) + " threw: " + e.what());
        } catch (...) {
            Log::Error(std::string(name) + " of " + Describe(c) + " threw");
        }
    }
}

/// The objects that hear about a collider's contacts: its own, and its rigid body's when that is
/// another one.
void Targets(Collider& c, Ref<SceneObject> (&out)[2]) {
    out[0] = Ref<SceneObject>(c.Object());
    out[1].Reset();
    if (Rigidbody* rb = c.AttachedRigidbody())
        if (&rb->Object() != &c.Object()) out[1] = Ref<SceneObject>(rb->Object());
}

Vector3 PreStepVelocity(const Collider& c) {
    const ColliderRec* rec = Access::Rec(c);
    if (rec && rec->attached) return FromBt(rec->attached->preStepVelocity);
    return Vector3::Zero();
}

}  // namespace

void Physics::Impl::CollectPairs() {
    currentPairs.clear();
    currentIndex.clear();
    points.clear();
    const int manifolds = dispatcher.getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        const int n = manifold->getNumContacts();
        if (n == 0) continue;
        const btCollisionObject* o0 = manifold->getBody0();
        const btCollisionObject* o1 = manifold->getBody1();
        const SimHandle* h0 = HandleOf(o0);
        const SimHandle* h1 = HandleOf(o1);
        if (!h0 || !h1) continue;
        const bool trigger = h0->trigger || h1->trigger;
        const float limit = trigger ? 0.0f : kContactOffset;
        for (int j = 0; j < n; ++j) {
            const btManifoldPoint& p = manifold->getContactPoint(j);
            if (p.getDistance() > limit) continue;
            Collider* c0 = ColliderOf(o0, p.m_index0);
            Collider* c1 = ColliderOf(o1, p.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            if (Ignores(*c0, *c1)) continue;
            const bool swapped = c0->InstanceId() > c1->InstanceId();
            PairKey key{swapped ? c1->InstanceId() : c0->InstanceId(),
                        swapped ? c0->InstanceId() : c1->InstanceId()};
            auto [it, inserted] = currentIndex.try_emplace(key, static_cast<int>(currentPairs.size()));
            if (inserted) {
                PairEntry e;
                e.key = key;
                e.trigger = trigger;
                auto prev = previousIndex.find(key);
                if (prev != previousIndex.end()) {
                    e.a = previousPairs[static_cast<size_t>(prev->second)].a;
                    e.b = previousPairs[static_cast<size_t>(prev->second)].b;
                } else {
                    e.a = Ref<Collider>(swapped ? c1 : c0);
                    e.b = Ref<Collider>(swapped ? c0 : c1);
                }
                currentPairs.push_back(std::move(e));
            }
            if (trigger) continue;
            PairEntry& e = currentPairs[static_cast<size_t>(it->second)];
            RawPoint rp;
            // Body 0 of the manifold holds position A; its normal points from body 1 toward body 0.
            const Vector3 onBody0 = FromBt(p.getPositionWorldOnA());
            const Vector3 onBody1 = FromBt(p.getPositionWorldOnB());
            const Vector3 toBody0 = FromBt(p.m_normalWorldOnB);
            rp.pointOnA = swapped ? onBody1 : onBody0;
            rp.pointOnB = swapped ? onBody0 : onBody1;
            rp.normalOnB = swapped ? -toBody0 : toBody0;
            rp.distance = p.getDistance();
            rp.impulse = p.getAppliedImpulse();
            rp.next = -1;
            const int index = static_cast<int>(points.size());
            points.push_back(rp);
            if (e.lastPoint >= 0)
                points[static_cast<size_t>(e.lastPoint)].next = index;
            else
                e.firstPoint = index;
            e.lastPoint = index;
        }
    }
}

void Physics::Impl::RaiseEvents() {
    // Transitions first, from a settled picture; hooks may change the scene freely afterwards.
    std::vector<Transition> transitions;
    transitions.reserve(currentPairs.size() + 8);
    std::vector<char> stillThere(previousPairs.size(), 0);
    for (size_t i = 0; i < currentPairs.size(); ++i) {
        const PairEntry& e = currentPairs[i];
        auto prev = previousIndex.find(e.key);
        if (prev != previousIndex.end() &&
            previousPairs[static_cast<size_t>(prev->second)].trigger == e.trigger) {
            stillThere[static_cast<size_t>(prev->second)] = 1;
            transitions.push_back({Phase::Stay, false, static_cast<int>(i)});
        } else {
            transitions.push_back({Phase::Enter, false, static_cast<int>(i)});
        }
    }
    for (size_t i = 0; i < previousPairs.size(); ++i)
        if (!stillThere[i]) transitions.push_back({Phase::Exit, true, static_cast<int>(i)});

    dispatching = true;
    for (const Transition& t : transitions) {
        const PairEntry& e = t.fromPrevious ? previousPairs[static_cast<size_t>(t.index)]
                                            : currentPairs[static_cast<size_t>(t.index)];
        Collider* a = e.a.Get();
        Collider* b = e.b.Get();
        // A destroyed collider (or one whose destruction is pending) ends its pairs silently.
        if (!a || !b || a->IsDestroying() || b->IsDestroying()) continue;
        const char* name = HookName(e.trigger, t.phase);
        for (int side = 0; side < 2; ++side) {
            const Ref<Collider>& selfRef = side == 0 ? e.a : e.b;
            const Ref<Collider>& otherRef = side == 0 ? e.b : e.a;
            Collider* self = selfRef.Get();
            Collider* other = otherRef.Get();
            if (!self || !other) break;
            Ref<SceneObject> targets[2];
            Targets(*self, targets);
            const bool listening = HasListeners(*targets[0]) || (targets[1] && HasListeners(*targets[1]));
            if (!listening) continue;
            if (e.trigger) {
                for (const Ref<SceneObject>& target : targets) {
                    if (!target || !selfRef || !otherRef) continue;
                    DeliverTo(*target, selfRef, otherRef, name, [&](Component& c) {
                        Collider& o = *otherRef.Get();
                        if (t.phase == Phase::Enter)
                            c.OnTriggerEnter(o);
                        else if (t.phase == Phase::Stay)
                            c.OnTriggerStay(o);
                        else
                            c.OnTriggerExit(o);
                    });
                }
                continue;
            }
            Collision collision;
            collision.collider = otherRef;
            collision.rigidbody = Ref<Rigidbody>(other->AttachedRigidbody());
            collision.thisCollider = selfRef;
            collision.relativeVelocity = PreStepVelocity(*other) - PreStepVelocity(*self);
            if (t.phase != Phase::Exit) {
                for (int i = e.firstPoint; i >= 0; i = points[static_cast<size_t>(i)].next) {
                    const RawPoint& rp = points[static_cast<size_t>(i)];
                    ContactPoint cp;
                    cp.point = side == 0 ? rp.pointOnB : rp.pointOnA;
                    cp.normal = side == 0 ? rp.normalOnB : -rp.normalOnB;
                    cp.separation = rp.distance;
                    cp.impulse = rp.impulse;
                    collision.impulse += cp.normal * rp.impulse;
                    collision.contacts.push_back(cp);
                }
            }
            for (const Ref<SceneObject>& target : targets) {
                if (!target || !selfRef || !otherRef) continue;
                DeliverTo(*target, selfRef, otherRef, name, [&](Component& c) {
                    if (t.phase == Phase::Enter)
                        c.OnContactEnter(collision);
                    else if (t.phase == Phase::Stay)
                        c.OnContactStay(collision);
                    else
                        c.OnContactExit(collision);
                });
            }
        }
    }
    dispatching = false;
    std::swap(previousPairs, currentPairs);
    std::swap(previousIndex, currentIndex);
}

}  // namespace ironpaw
