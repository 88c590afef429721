/*
 * Implements the scene tree: ownership, active state, transforms and components. A parent owns its
 * children and a scene owns its roots, so moving an object means moving its unique_ptr between
 * those lists. Local position, rotation and scale are the stored truth; world matrix and rotation
 * are caches filled on demand from the parent chain and marked stale by every local write. Tree
 * changes first fix the links, then mark the pose stale, and last let Lifecycle refresh the active
 * state, so the refresh works on the finished tree.
 */
#include "runtime/scene_object.h"

#include <algorithm>
#include <sstream>

#include "lifecycle.h"
#include "runtime/log.h"
#include "runtime/world.h"

namespace ironpaw {

using detail::Lifecycle;

SceneObject::SceneObject(World& world, std::string name) : world_(&world) {
    SetName(std::move(name));
}

SceneObject::~SceneObject() {
    // Components first: their destructors may still look at the object.
    components_.clear();
    children_.clear();
}

Scene* SceneObject::GetScene() const {
    const SceneObject* o = this;
    // Only a root carries scene_; objects under a parent have it null, so the walk goes to the
    // top.
    while (o->parent_)
        o = o->parent_;
    return o->scene_;
}

SceneObject& SceneObject::Root() {
    SceneObject* o = this;
    while (o->parent_)
        o = o->parent_;
    return *o;
}

bool SceneObject::ParentActiveInHierarchy() const {
    if (parent_) return parent_->activeInHierarchy_;
    // A root counts as being under an active parent only while its scene is loaded; a detached
    // root gives false.
    return scene_ != nullptr && scene_->IsLoaded();
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    // Inside template storage only the flag is recorded, without a lifecycle refresh.
    if (inTemplateStorage_) return;
    Lifecycle::Refresh(*this, parent_ ? parent_->activeInHierarchy_ : true);
}

SceneObject* SceneObject::FindChild(const std::string& name) const {
    for (auto& c : children_)
        if (c->Name() == name) return c.get();
    return nullptr;
}

std::string SceneObject::Path() const {
    std::string path = Name();
    for (const SceneObject* at = parent_; at; at = at->parent_)
        path = at->Name() + "/" + path;
    return path;
}

SceneObject* SceneObject::FindByPath(const std::string& path) const {
    const SceneObject* o = this;
    std::stringstream ss(path);
    std::string part;
    while (std::getline(ss, part, '/')) {
        // Empty parts are skipped, so "/a//b" equals "a/b", and an empty path returns this object.
        if (part.empty()) continue;
        o = o->FindChild(part);
        if (!o) return nullptr;
    }
    return const_cast<SceneObject*>(o);
}

bool SceneObject::IsChildOf(const SceneObject& ancestor) const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (o == &ancestor) return true;
    return false;
}

int SceneObject::SiblingIndex() const {
    // A detached root has no sibling list; its own children stand in, the search finds nothing,
    // and the result is 0.
    const auto& list = parent_ ? parent_->children_ : (scene_ ? scene_->roots_ : children_);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return 0;
}

void SceneObject::SetSiblingIndex(int index) {
    auto* list = parent_ ? &parent_->children_ : (scene_ ? &scene_->roots_ : nullptr);
    if (!list) return;
    int from = SiblingIndex();
    // The index is the final position, counted after removal: moving A to 2 in [A, B, C] leaves
    // [B, C], then gives [B, C, A].
    index = std::clamp(index, 0, static_cast<int>(list->size()) - 1);
    auto self = std::move((*list)[from]);
    list->erase(list->begin() + from);
    list->insert(list->begin() + index, std::move(self));
}

bool SceneObject::SetParent(SceneObject* parent, bool worldPositionStays) {
    // A detached object given a null parent must not pass as already done, hence the scene_ test;
    // it reaches the error below.
    if (parent == parent_ && (parent || scene_)) return true;
    // IsChildOf counts the object itself, so this also rejects parenting to itself.
    if (parent && parent->IsChildOf(*this)) {
        Log::Error("Cannot parent '" + Name() + "' under itself or one of its descendants");
        return false;
    }
    if (!parent_ && !scene_) {
        Log::Error("Cannot reparent the detached object '" + Name() +
                   "': give it to a parent with AdoptChild");
        return false;
    }
    // World values and the version depend on the current parent chain, so they are read before any
    // link changes.
    Vector3 worldPos = Position();
    Quaternion worldRot = Rotation();
    Vector3 lossy = LossyScale();
    const uint64_t versionBefore = PoseVersion();

    std::unique_ptr<SceneObject> self;
    // Also taken before unlinking: a child that becomes a root stays in the scene it was in.
    Scene* scene = GetScene();
    auto& from = parent_ ? parent_->children_ : scene_->roots_;
    for (auto it = from.begin(); it != from.end(); ++it) {
        if (it->get() == this) {
            self = std::move(*it);
            from.erase(it);
            break;
        }
    }
    if (parent) {
        parent_ = parent;
        scene_ = nullptr;
        parent->children_.push_back(std::move(self));
    } else {
        parent_ = nullptr;
        Scene* target = scene ? scene : GetWorld().ActiveScene();
        scene_ = target;
        target->roots_.push_back(std::move(self));
    }
    if (worldPositionStays) {
        SetPositionAndRotation(worldPos, worldRot);
        Vector3 parentScale = parent ? parent->LossyScale() : Vector3::One();
        // Local scale is world scale divided by the new parent's, per axis: 6 under a parent of 4
        // becomes 1.5. A zero parent scale cannot be divided out, so the world value is used as it
        // is.
        auto div = [](float a, float b) { return b != 0.0f ? a / b : a; };
        SetLocalScale(
            {div(lossy.x, parentScale.x), div(lossy.y, parentScale.y), div(lossy.z, parentScale.z)});
    }
    // Needed even when the local values are kept, since the same local pose means a new world pose
    // under another parent.
    MarkPoseDirty();
    KeepPoseVersionGrowing(versionBefore);
    Lifecycle::Refresh(*this, ParentActiveInHierarchy());
    return true;
}

// Takes ownership of a non-null child and keeps its local pose, unlike SetParent's
// world-preserving mode. The reference stays valid because only the pointer moves, not the object.
SceneObject& SceneObject::AdoptChild(std::unique_ptr<SceneObject> child) {
    SceneObject& ref = *child;
    const uint64_t versionBefore = child->PoseVersion();
    child->parent_ = this;
    child->scene_ = nullptr;
    child->inTemplateStorage_ = inTemplateStorage_;
    children_.push_back(std::move(child));
    ref.MarkPoseDirty();
    ref.KeepPoseVersionGrowing(versionBefore);
    Lifecycle::Refresh(ref, activeInHierarchy_);
    return ref;
}

void SceneObject::MarkPoseDirty() {
    // The descendants' versions follow from this one (see PoseVersion). Their cached poses are
    // dropped once: an object whose matrix and rotation are both stale has stale descendants too
    // (a cached pose is only made after the parent's), so a skeleton whose bones are written
    // parent first is walked once, not once per bone.
    ++poseVersion_;
    if (poseDirty_ && rotationDirty_) return;
    MarkSubtreeDirty();
}

void SceneObject::MarkSubtreeDirty() {
    poseDirty_ = true;
    rotationDirty_ = true;
    // A child with just one stale flag is still walked, as its descendants may hold the other
    // cached value.
    for (auto& c : children_)
        if (!c->poseDirty_ || !c->rotationDirty_) c->MarkSubtreeDirty();
}

uint64_t SceneObject::PoseVersion() const {
    // The sum of the own counters along the parent chain: it grows whenever this object or an
    // ancestor moves (a new parent is made up for in KeepPoseVersionGrowing).
    uint64_t v = 0;
    for (const SceneObject* o = this; o; o = o->parent_)
        v += o->poseVersion_;
    return v;
}

void SceneObject::KeepPoseVersionGrowing(uint64_t before) {
    const uint64_t parents = parent_ ? parent_->PoseVersion() : 0;
    const uint64_t now = parents + poseVersion_;
    // Raises the own counter when the new chain sums too low. With before 9, parents 4 and own 3,
    // the sum 7 is too small, so own becomes 6 and the sum 10. The subtraction cannot wrap,
    // because parents is at most before in this branch.
    if (now <= before) poseVersion_ = before + 1 - parents;
}

void SceneObject::SetLocalPosition(const Vector3& p) {
    // A rejected value leaves the old pose and its version unchanged.
    if (!p.IsFinite()) {
        Log::Error("Ignored a non-finite position for '" + Name() + "'");
        return;
    }
    localPosition_ = p;
    MarkPoseDirty();
}

void SceneObject::SetLocalRotation(const Quaternion& q) {
    if (!q.IsFinite()) {
        Log::Error("Ignored a non-finite rotation for '" + Name() + "'");
        return;
    }
    localRotation_ = q.Normalized();
    MarkPoseDirty();
}

void SceneObject::SetLocalScale(const Vector3& s) {
    if (!s.IsFinite()) {
        Log::Error("Ignored a non-finite scale for '" + Name() + "'");
        return;
    }
    localScale_ = s;
    MarkPoseDirty();
}

const Matrix4x4& SceneObject::LocalToWorld() const {
    if (poseDirty_) {
        Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
        // The recursion refreshes the parent first, so a clean matrix implies clean ancestors,
        // which MarkPoseDirty relies on.
        localToWorld_ = parent_ ? parent_->LocalToWorld() * local : local;
        poseDirty_ = false;
    }
    return localToWorld_;
}

Vector3 SceneObject::Position() const {
    if (!parent_) return localPosition_;
    const Matrix4x4& m = LocalToWorld();
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

Quaternion SceneObject::Rotation() const {
    if (!parent_) {
        // Kept clean like a child's, so that a stale rotation always means stale descendants.
        rotationDirty_ = false;
        return localRotation_;
    }
    if (rotationDirty_) {
        // Renormalising stops rounding errors from building up down a deep chain.
        worldRotation_ = (parent_->Rotation() * localRotation_).Normalized();
        rotationDirty_ = false;
    }
    return worldRotation_;
}

Vector3 SceneObject::LossyScale() const {
    // Multiplies scales per axis and ignores rotation, so it is only approximate under rotated
    // parents with uneven scale.
    Vector3 s = localScale_;
    for (const SceneObject* p = parent_; p; p = p->parent_)
        s = Vector3::Scale(s, p->localScale_);
    return s;
}

void SceneObject::SetPosition(const Vector3& p) {
    if (!parent_) {
        SetLocalPosition(p);
        return;
    }
    if (!p.IsFinite()) {
        Log::Error("Ignored a non-finite position for '" + Name() + "'");
        return;
    }
    SetLocalPosition(parent_->InverseTransformPoint(p));
}

void SceneObject::SetRotation(const Quaternion& q) {
    if (!parent_) {
        SetLocalRotation(q);
        return;
    }
    // World rotation is parent times local, so the parent's inverse goes on the left.
    SetLocalRotation(Quaternion::Inverse(parent_->Rotation()) * q);
}

void SceneObject::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    SetPosition(p);
    SetRotation(q);
}

void SceneObject::Translate(const Vector3& delta, bool local) {
    SetPosition(Position() + (local ? TransformDirection(delta) : delta));
}

void SceneObject::Rotate(const Vector3& eulerDegrees, bool local) {
    Quaternion r = Quaternion::Euler(eulerDegrees);
    // Multiplying on the right turns about the object's own axes, on the left about the world
    // axes.
    if (local)
        SetLocalRotation(localRotation_ * r);
    else
        SetRotation(r * Rotation());
}

void SceneObject::RotateAround(const Vector3& point, const Vector3& axis, float degrees) {
    Quaternion q = Quaternion::AngleAxis(degrees, axis);
    // Orbits the offset from the point, then turns the object by the same rotation: 180 degrees
    // about y around the origin takes (1, 0, 0) to (-1, 0, 0).
    SetPosition(point + q * (Position() - point));
    SetRotation(q * Rotation());
}

void SceneObject::LookAt(const Vector3& target, const Vector3& up) {
    Vector3 dir = target - Position();
    // A target within a millionth of a unit gives no usable direction, so the rotation is kept.
    if (dir.SqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(dir, up));
}

Component& SceneObject::AttachComponent(std::unique_ptr<Component> component, uint32_t hookMask) {
    Component& ref = *component;
    Lifecycle::SetObject(ref, *this, hookMask);
    components_.push_back(std::move(component));
    // Activation comes last, when the component already knows its object and is in the list.
    if (activeInHierarchy_) Lifecycle::Activate(ref);
    return ref;
}

void SceneObject::VisitHierarchy(bool includeInactive,
                                 const std::function<bool(const SceneObject&)>& visit) const {
    // Explicit stack: deep hierarchies must not exhaust the call stack.
    std::vector<const SceneObject*> stack{this};
    bool first = true;
    while (!stack.empty()) {
        const SceneObject* o = stack.back();
        stack.pop_back();
        // The starting object is exempt, so it is visited even when inactive.
        if (!first && !includeInactive && !o->activeInHierarchy_) continue;
        first = false;
        if (o->IsDestroying()) continue;
        // Returning false ends the whole walk, not just this branch. The stack holds raw pointers,
        // so the callback must not destroy objects still to be visited.
        if (!visit(*o)) return;
        // Pushed in reverse so the first child is popped first, giving parent-before-child,
        // sibling order.
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
            stack.push_back(it->get());
    }
}

}  // namespace ironpaw
