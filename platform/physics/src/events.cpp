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

using Phase = EventPhase;

bool IsPhysicsComponent(const Component& c) {
    // Addresses, not names: the type records are unique in the linked program, and comparing
    // names would compare strings.
    const std::type_info* t = &typeid(c);
    return t == &typeid(Rigidbody) || t == &typeid(BoxCollider) || t == &typeid(SphereCollider) ||
           t == &typeid(CapsuleCollider) || t == &typeid(MeshCollider) || t == &typeid(CharacterJoint) ||
           t == &typeid(HingeJoint) || t == &typeid(FixedJoint) || t == &typeid(RaycastVehicle);
}

const char* HookName(bool trigger, Phase phase) {
    if (trigger)
        return phase == Phase::Enter ? "OnTriggerEnter"
                                     : (phase == Phase::Stay ? "OnTriggerStay" : "OnTriggerExit");
    return phase == Phase::Enter ? "OnContactEnter"
                                 : (phase == Phase::Stay ? "OnContactStay" : "OnContactExit");
}

/// The object of `self` (which == 0), or its rigid body's object when that is another one (which
/// == 1); nullptr when there is none. Found afresh each time: destroying either object destroys
/// `self` too (the body's object is an ancestor), which the caller notices through its reference.
/// `known` is the simulation's note of the target's listeners from this step, when it has one.
SceneObject* Target(Collider& self, int which, const SimHandle*& known) {
    known = nullptr;
    const ColliderRec* rec = Access::Rec(self);
    const bool simulated = rec && !rec->pending && !rec->suspended && (rec->body || rec->inWorld);
    if (which == 0) {
        if (simulated) known = rec->body ? &rec->body->handle : &rec->handle;
        return &self.Object();
    }
    if (simulated) {
        if (!rec->attached || &rec->attached->rb->Object() == &self.Object()) return nullptr;
        known = &rec->attached->handle;
        return &rec->attached->rb->Object();
    }
    Rigidbody* rb = self.AttachedRigidbody();
    return rb && &rb->Object() != &self.Object() ? &rb->Object() : nullptr;
}

/// Whether anything on `c`'s objects may take the hook (as of this step's start when simulated).
bool SideListens(const Collider& c) {
    if (const ColliderRec* rec = Access::Rec(c)) {
        if (rec->body) return rec->body->handle.listening;
        if (rec->inWorld) return rec->handle.listening;
    }
    Rigidbody* rb = c.AttachedRigidbody();
    return HasListeners(c.Object()) || (rb && HasListeners(rb->Object()));
}

/// Whether the step's notes of its pairs are still good: nothing joined or left since they were
/// made (see Physics::Impl::structureVersion).
struct NoteClock {
    const uint64_t& now;
    uint64_t noted;
    bool Good() const { return now == noted; }
};

/// What the step noted about one side of a pair (see PairEntry::handles).
struct NotedSide {
    Collider* self;
    const SimHandle* handle;  // of self's simulation object
};

/// Calls `hook` on every active component of the targets of `self` while both colliders live.
/// With `noted` (and while it stays good) the targets and their listeners come from the step's
/// notes, without a look through the references or the collider's record.
template <class Hook>
void Deliver(const NoteClock& clock, const Ref<Collider>& self, const Ref<Collider>& other,
             const NotedSide* noted, const char* name, const Hook& hook) {
    for (int which = 0; which < 2; ++which) {
        SceneObject* target = nullptr;
        const SimHandle* known = nullptr;
        if (noted && clock.Good()) {
            // Nothing joined or left since the pair was found: both colliders live, and the
            // handle says what Target would.
            if (which == 0) {
                target = &noted->self->Object();
                known = noted->handle;
            } else {
                const BodyRec* body = noted->handle->attached;
                if (!body || &body->rb->Object() == &noted->self->Object()) continue;
                target = &body->rb->Object();
                known = &body->handle;
            }
        } else {
            if (!self || !other) return;
            target = Target(*self, which, known);
            if (!target) continue;
        }
        const size_t count = target->ComponentCount();
        // Only the components noted as listeners this step are looked at (the others are not
        // touched), unless the object's components changed since.
        const bool maskGood = known && known->componentCount == count && count <= 32;
        uint32_t left = maskGood ? known->listenerMask : 0;
        for (size_t next = 0; maskGood ? left != 0 : next < count; ++next) {
            size_t i = next;
            if (maskGood) {
                i = static_cast<size_t>(__builtin_ctz(left));
                left &= left - 1;
            }
            if (i >= target->ComponentCount()) break;
            Component& c = target->ComponentAt(i);
            if (!c.IsActiveAndEnabled() || c.IsDestroying()) continue;
            // The mask leaves the physics components out, and while no physics component joined
            // or left since it was made, its bits still name no physics component.
            if (!(maskGood && noted && clock.Good()) && IsPhysicsComponent(c)) continue;
            try {
                hook(c);
            } catch (const std::exception& e) {
                Log::Error(std::string(name) + " of " + Describe(c) + " threw: " + e.what());
            } catch (...) {
                Log::Error(std::string(name) + " of " + Describe(c) + " threw");
            }
            // A hook may destroy anything, the targets included (and with them `self`); nothing
            // else runs in between, so the references are looked at again only after one (and
            // only when something left: a collider going away leaves first).
            if (!clock.Good() && (!self || !other)) return;
        }
    }
}

Vector3 PreStepVelocity(const Collider& c) {
    const ColliderRec* rec = Access::Rec(c);
    if (rec && rec->attached) return FromBt(rec->attached->preStepVelocity);
    return Vector3::Zero();
}

}  // namespace

bool physics_detail::FindListeners(const SceneObject& o, SimHandle& h) {
    const size_t count = o.ComponentCount();
    uint32_t mask = 0;
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        const Component& c = o.ComponentAt(i);
        if (c.IsActiveAndEnabled() && !c.IsDestroying() && !IsPhysicsComponent(c)) {
            any = true;
            if (i < 32) mask |= 1u << i;
        }
    }
    h.listenerMask = mask;
    h.componentCount = static_cast<uint32_t>(count);
    return any;
}

bool physics_detail::HasListeners(const SceneObject& o) {
    for (size_t i = 0; i < o.ComponentCount(); ++i) {
        const Component& c = o.ComponentAt(i);
        if (c.IsActiveAndEnabled() && !c.IsDestroying() && !IsPhysicsComponent(c)) return true;
    }
    return false;
}

void PairIndex::Reset(size_t expected) {
    size_t want = 64;
    while (want < expected * 2)
        want *= 2;
    if (slots_.size() < want) {
        slots_.assign(want, Slot{});
        mask_ = want - 1;
        stamp_ = 0;
    }
    if (++stamp_ == 0) {  // wrapped: clear for real
        for (Slot& s : slots_)
            s.stamp = 0;
        stamp_ = 1;
    }
    count_ = 0;
}

const int* PairIndex::Find(const PairKey& key) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
        const Slot& s = slots_[i];
        if (s.stamp != stamp_) return nullptr;
        if (s.key == key) return &s.value;
    }
}

std::pair<int, bool> PairIndex::Insert(const PairKey& key, int value) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    for (size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
        Slot& s = slots_[i];
        if (s.stamp != stamp_) {
            s.key = key;
            s.value = value;
            s.stamp = stamp_;
            ++count_;
            return {value, true};
        }
        if (s.key == key) return {s.value, false};
    }
}

void PairIndex::Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    const uint32_t oldStamp = stamp_;
    const size_t size = std::max<size_t>(64, old.size() * 2);
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    stamp_ = 1;
    count_ = 0;
    for (const Slot& s : old)
        if (s.stamp == oldStamp) Insert(s.key, s.value);
}

int Physics::Impl::FindPrevious(const PairKey& key) {
    // The manifolds keep their order from step to step (a new one comes last, one that goes is
    // replaced by the last), so this step's pairs mostly come in the order of the last step's:
    // the next of those is tried first, and the index of them is made only when that fails.
    if (previousCursor < previousPairs.size() && previousPairs[previousCursor].key == key)
        return static_cast<int>(previousCursor++);
    if (!previousIndexed) {
        previousIndex.Reset(previousPairs.size());
        for (size_t i = 0; i < previousPairs.size(); ++i)
            previousIndex.Insert(previousPairs[i].key, static_cast<int>(i));
        previousIndexed = true;
    }
    const int* found = previousIndex.Find(key);
    if (!found) return -1;
    previousCursor = static_cast<size_t>(*found) + 1;
    return *found;
}

int Physics::Impl::FindOrAddPair(const PairKey& key, bool trigger, Collider* a, Collider* b,
                                 const SimHandle* ha, const SimHandle* hb, bool onlyManifold) {
    const int index = static_cast<int>(currentPairs.size());
    if (!onlyManifold) {
        auto [found, inserted] = currentIndex.Insert(key, index);
        if (!inserted) return found;
    }
    PairEntry e;
    e.key = key;
    e.trigger = trigger;
    e.colliders[0] = a;
    e.colliders[1] = b;
    e.handles[0] = ha;
    e.handles[1] = hb;
    const int prev = FindPrevious(key);
    PairEntry* before = prev >= 0 ? &previousPairs[static_cast<size_t>(prev)] : nullptr;
    if (before && before->trigger == trigger) {
        // Carried over: the references move, nothing is counted up or down.
        previousMatched[static_cast<size_t>(prev)] = 1;
        e.a = std::move(before->a);
        e.b = std::move(before->b);
        e.continued = true;
    } else {
        e.a = Ref<Collider>(a);
        e.b = Ref<Collider>(b);
    }
    currentPairs.push_back(std::move(e));
    return index;
}

void Physics::Impl::CollectPairs() {
    currentPairs.clear();
    points.clear();
    collectedVersion = structureVersion;
    const int manifolds = dispatcher.getNumManifolds();
    // Only pairs that may come from several manifolds (colliders of compound bodies) go into the
    // index of this step's pairs; the others are found once.
    currentIndex.Reset(0);
    previousCursor = 0;
    previousIndexed = false;
    previousMatched.assign(previousPairs.size(), 0);
    for (int m = 0; m < manifolds; ++m) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        const int n = manifold->getNumContacts();
        // Most manifolds hold no touching point: passed over before their objects are looked at.
        bool touching = false;
        for (int j = 0; j < n && !touching; ++j)
            touching = manifold->getContactPoint(j).getDistance() <= kContactOffset;
        if (!touching) continue;
        const btCollisionObject* o0 = manifold->getBody0();
        const btCollisionObject* o1 = manifold->getBody1();
        // The listening flag is kept on the simulation objects too, so that pairs nobody listens to
        // are passed over without touching anything else.
        if (o0->getUserIndex2() == 0 && o1->getUserIndex2() == 0) continue;
        const SimHandle* h0 = HandleOf(o0);
        const SimHandle* h1 = HandleOf(o1);
        if (!h0 || !h1) continue;
        const bool trigger = h0->trigger || h1->trigger;
        const float limit = trigger ? 0.0f : kContactOffset;
        // Most pairs are of two single colliders: one pair for the whole manifold, looked up once.
        const bool singles = h0->single && h1->single;
        const bool singlesSwapped = singles && h0->singleId > h1->singleId;
        int singlesIndex = -1;
        for (int j = 0; j < n; ++j) {
            const btManifoldPoint& p = manifold->getContactPoint(j);
            if (p.getDistance() > limit) continue;
            Collider* c0;
            Collider* c1;
            bool swapped;
            PairKey key;
            int index;
            if (singles) {
                swapped = singlesSwapped;
                if (singlesIndex < 0) {
                    c0 = h0->single;
                    c1 = h1->single;
                    key = swapped ? PairKey{h1->singleId, h0->singleId} : PairKey{h0->singleId, h1->singleId};
                    // Two objects of one collider each meet in this manifold alone.
                    singlesIndex = FindOrAddPair(key, trigger, swapped ? c1 : c0, swapped ? c0 : c1,
                                                 swapped ? h1 : h0, swapped ? h0 : h1, true);
                }
                index = singlesIndex;
            } else {
                c0 = ColliderOf(o0, p.m_index0);
                c1 = ColliderOf(o1, p.m_index1);
                if (!c0 || !c1 || c0 == c1) continue;
                if (Ignores(*c0, *c1)) continue;  // one collider of a body ignores the other
                swapped = c0->InstanceId() > c1->InstanceId();
                key = swapped ? PairKey{c1->InstanceId(), c0->InstanceId()}
                              : PairKey{c0->InstanceId(), c1->InstanceId()};
                index = FindOrAddPair(key, trigger, swapped ? c1 : c0, swapped ? c0 : c1, swapped ? h1 : h0,
                                      swapped ? h0 : h1, false);
            }
            if (trigger) continue;
            PairEntry& e = currentPairs[static_cast<size_t>(index)];
            // Body 0 of the manifold holds position A; its normal points from body 1 toward body 0.
            const Vector3 onBody0 = FromBt(p.getPositionWorldOnA());
            const Vector3 onBody1 = FromBt(p.getPositionWorldOnB());
            const Vector3 toBody0 = FromBt(p.m_normalWorldOnB);
            const int pointIndex = static_cast<int>(points.size());
            // Filled in place: a copy made on the stack and moved in stalls on its partial writes.
            RawPoint& rp = points.emplace_back();
            rp.pointOnA = swapped ? onBody1 : onBody0;
            rp.pointOnB = swapped ? onBody0 : onBody1;
            rp.normalOnB = swapped ? -toBody0 : toBody0;
            rp.distance = p.getDistance();
            rp.impulse = p.getAppliedImpulse();
            rp.next = -1;
            if (e.lastPoint >= 0)
                points[static_cast<size_t>(e.lastPoint)].next = pointIndex;
            else
                e.firstPoint = pointIndex;
            e.lastPoint = pointIndex;
        }
    }
}

void Physics::Impl::RaiseEvents() {
    // Transitions first, from a settled picture; hooks may change the scene freely afterwards.
    std::vector<Transition>& transitions = transitionScratch;
    transitions.clear();
    for (size_t i = 0; i < currentPairs.size(); ++i)
        transitions.push_back(
            {currentPairs[i].continued ? Phase::Stay : Phase::Enter, false, static_cast<int>(i)});
    for (size_t i = 0; i < previousPairs.size(); ++i)
        if (!previousMatched[i]) transitions.push_back({Phase::Exit, true, static_cast<int>(i)});

    const NoteClock clock{structureVersion, collectedVersion};
    dispatching = true;
    for (const Transition& t : transitions) {
        PairEntry& e = t.fromPrevious ? previousPairs[static_cast<size_t>(t.index)]
                                      : currentPairs[static_cast<size_t>(t.index)];
        // This step's pairs come with notes of their colliders and handles; the previous step's
        // (the exits) are looked at through the references.
        const bool notedPair = !t.fromPrevious && NotedStillGood();
        Collider* a = notedPair ? e.colliders[0] : e.a.Get();
        Collider* b = notedPair ? e.colliders[1] : e.b.Get();
        // A destroyed collider (or one whose destruction is pending) ends its pairs silently.
        if (!a || !b || a->IsDestroying() || b->IsDestroying()) continue;
        const char* name = HookName(e.trigger, t.phase);
        for (int side = 0; side < 2; ++side) {
            Ref<Collider>& selfRef = side == 0 ? e.a : e.b;
            Ref<Collider>& otherRef = side == 0 ? e.b : e.a;
            // An earlier hook may have let colliders or bodies go: then the notes are stale.
            const bool noted = notedPair && NotedStillGood();
            Collider* self = noted ? e.colliders[side] : selfRef.Get();
            Collider* other = noted ? e.colliders[1 - side] : otherRef.Get();
            if (!self || !other) break;
            const SimHandle* selfHandle = noted ? e.handles[side] : nullptr;
            const SimHandle* otherHandle = noted ? e.handles[1 - side] : nullptr;
            if (noted ? !selfHandle->listening : !SideListens(*self)) continue;
            const NotedSide notes{self, selfHandle};
            const NotedSide* notesIfAny = noted ? &notes : nullptr;
            if (e.trigger) {
                Deliver(clock, selfRef, otherRef, notesIfAny, name, [&](Component& c) {
                    Collider& o = *otherRef.Get();
                    if (t.phase == Phase::Enter)
                        c.OnTriggerEnter(o);
                    else if (t.phase == Phase::Stay)
                        c.OnTriggerStay(o);
                    else
                        c.OnTriggerExit(o);
                });
                continue;
            }
            // One record, refilled for each side (its contact storage is reused). The pair's
            // collider references, and the other body's own, move into it for the delivery and
            // back afterwards, so that nothing is counted up or down.
            Collision& collision = collisionScratch;
            BodyRec* lender;
            if (noted) {
                lender = otherHandle->attached;
            } else {
                const ColliderRec* otherRec = Access::Rec(*other);
                lender = otherRec && !otherRec->pending ? otherRec->attached : nullptr;
            }
            if (lender) {
                if (!lender->refHeld) lender->ref = Ref<Rigidbody>(lender->rb);
                lender->refHeld = false;
                collision.rigidbody = std::move(lender->ref);
            } else {
                collision.rigidbody = Ref<Rigidbody>(other->AttachedRigidbody());
            }
            // Bodies join and leave only with a new generation: while it holds, `lender` lives.
            const uint64_t generation = bodyGeneration;
            if (noted) {
                const BodyRec* mine = selfHandle->attached;
                collision.relativeVelocity = (lender ? FromBt(lender->preStepVelocity) : Vector3::Zero()) -
                                             (mine ? FromBt(mine->preStepVelocity) : Vector3::Zero());
            } else {
                collision.relativeVelocity = PreStepVelocity(*other) - PreStepVelocity(*self);
            }
            collision.contacts.clear();
            Vector3 impulse;
            if (t.phase != Phase::Exit) {
                for (int i = e.firstPoint; i >= 0; i = points[static_cast<size_t>(i)].next) {
                    const RawPoint& rp = points[static_cast<size_t>(i)];
                    // Filled in place, the sum kept apart (see CollectPairs).
                    ContactPoint& cp = collision.contacts.emplace_back();
                    cp.point = side == 0 ? rp.pointOnB : rp.pointOnA;
                    cp.normal = side == 0 ? rp.normalOnB : -rp.normalOnB;
                    cp.separation = rp.distance;
                    cp.impulse = rp.impulse;
                    impulse += cp.normal * rp.impulse;
                }
            }
            collision.impulse = impulse;
            collision.collider = std::move(otherRef);
            collision.thisCollider = std::move(selfRef);
            Deliver(clock, collision.thisCollider, collision.collider, notesIfAny, name, [&](Component& c) {
                if (t.phase == Phase::Enter)
                    c.OnContactEnter(collision);
                else if (t.phase == Phase::Stay)
                    c.OnContactStay(collision);
                else
                    c.OnContactExit(collision);
            });
            otherRef = std::move(collision.collider);
            selfRef = std::move(collision.thisCollider);
            if (lender && generation == bodyGeneration) {
                lender->ref = std::move(collision.rigidbody);
                lender->refHeld = true;
            }
        }
    }
    dispatching = false;
    std::swap(previousPairs, currentPairs);
}

}  // namespace ironpaw
