/*
 * Ties collider components to their simulation records and answers questions about them.
 * Activation registers a collider with the world's physics system, and deactivation or destruction
 * unregisters it through the stored pointer. In between, the queries read the record, falling back
 * to the scene object while it is not ready.
 */
#include "physics/colliders.h"

#include "internal.h"
#include "runtime/reflection.h"
#include "runtime/scene_object.h"
#include "runtime/world.h"

namespace ironpaw {

using namespace physics_detail;

// The record points back here with a raw pointer, so it must be unregistered before this memory
// goes.
Collider::~Collider() {
    if (rec_ && system_) Access::Impl(*system_).Unregister(*this);
}

void Collider::OnActivate() {
    Physics& physics = GetWorld().GetSystem<Physics>();
    system_ = &physics;
    Access::Impl(physics).Register(*this);
}

void Collider::OnDeactivate() {
    if (rec_ && system_) Access::Impl(*system_).Unregister(*this);
}

Rigidbody* Collider::AttachedRigidbody() const {
    // A pending record has no body assigned yet, so the hierarchy is searched instead.
    if (rec_ && !rec_->pending) return rec_->attached ? rec_->attached->rb : nullptr;
    return Object().GetComponentInParent<Rigidbody>();
}

bool Collider::IsSimulated() const {
    if (!rec_ || !rec_->built || rec_->suspended) return false;
    // A collider that is part of a body is simulated through that body's object, so the body's
    // flag decides.
    return rec_->body ? rec_->body->inWorld : rec_->inWorld;
}

Bounds Collider::GetBounds() const {
    Bounds b;
    if (!IsSimulated()) {
        b.center = Object().Position();
        return b;
    }
    btVector3 lo, hi;
    // Owner pose times local offset gives the shape's world pose.
    rec_->shape->getAabb(rec_->Owner()->getWorldTransform() * rec_->local, lo, hi);
    // Corners at x = 1 and x = 3 give center 2 and extent 1.
    b.center = FromBt((lo + hi) * 0.5f);
    b.extents = FromBt((hi - lo) * 0.5f);
    return b;
}

void MeshCollider::SetMesh(std::vector<Vector3> newVertices, std::vector<int> newIndices) {
    vertices = std::move(newVertices);
    indices = std::move(newIndices);
    // ShapeParams compares this counter, not the vertices, to notice a new mesh.
    ++meshVersion_;
}

SceneObject* Collision::OtherObject() const {
    return collider ? &collider->Object() : nullptr;
}

SceneObject* RaycastHit::Object() const {
    return collider ? &collider->Object() : nullptr;
}

IRONPAW_REFLECT(Collider, "ironpaw.Collider").Field("isTrigger", &Collider::isTrigger);
IRONPAW_REFLECT(BoxCollider, "ironpaw.BoxCollider")
    .Base<Collider>()
    .Field("center", &BoxCollider::center)
    .Field("size", &BoxCollider::size);
IRONPAW_REFLECT(SphereCollider, "ironpaw.SphereCollider")
    .Base<Collider>()
    .Field("center", &SphereCollider::center)
    .Field("radius", &SphereCollider::radius);
IRONPAW_REFLECT(CapsuleCollider, "ironpaw.CapsuleCollider")
    .Base<Collider>()
    .Field("center", &CapsuleCollider::center)
    .Field("radius", &CapsuleCollider::radius)
    .Field("height", &CapsuleCollider::height)
    .Field("direction", &CapsuleCollider::direction);
IRONPAW_REFLECT(MeshCollider, "ironpaw.MeshCollider")
    .Base<Collider>()
    .Field("vertices", &MeshCollider::vertices)
    .Field("indices", &MeshCollider::indices);

}  // namespace ironpaw
