#pragma once
/// `SceneObject`: an object of a scene with a transform, an active flag, a layer, a tag, hide flags,
/// children and components. The world owns it (create through `World::CreateObject`).

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/component.h"
#include "runtime/math.h"
#include "runtime/object.h"

namespace ironpaw {

namespace detail {
struct Lifecycle;
}

class Scene;
class World;

/// Hide flags as the platform's editor defines them.
enum HideFlags : uint32_t {
    HideFlagsNone = 0,
    HideInHierarchy = 1,
    HideInInspector = 2,
    DontSaveInEditor = 4,
    NotEditable = 8,
    DontSaveInBuild = 16,
    DontUnloadUnusedAsset = 32,
    DontSave = 52,
    HideAndDontSave = 61,
};

class SceneObject final : public EngineObject {
public:
    ~SceneObject() override;

    World& GetWorld() const { return *world_; }
    /// The scene holding this object's root; nullptr for template storage.
    Scene* GetScene() const;

    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(const std::string& tag) const { return tag_ == tag; }
    int Layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }
    uint32_t GetHideFlags() const { return hideFlags_; }
    void SetHideFlags(uint32_t flags) { hideFlags_ = flags; }

    bool ActiveSelf() const { return activeSelf_; }
    /// Active itself, all its ancestors active, and held by a loaded scene.
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    /// Runs the activation or deactivation cascade at once.
    void SetActive(bool active);

    // Hierarchy.
    SceneObject* Parent() const { return parent_; }
    SceneObject& Root();
    size_t ChildCount() const { return children_.size(); }
    SceneObject& Child(size_t i) const { return *children_[i]; }
    /// First direct child with this name, or nullptr.
    SceneObject* FindChild(const std::string& name) const;
    /// Descendant by a slash-separated path of names ("Armature/Spine/Head"), or nullptr.
    SceneObject* FindByPath(const std::string& path) const;
    /// The names from the root down to this object ("Level 1/Door/Hinge").
    std::string Path() const;
    /// Moves this object under `parent` (nullptr: to the root of its scene). With
    /// `worldPositionStays` the world pose is kept, otherwise the local pose. Refuses (and logs)
    /// a parent that is this object or one of its descendants.
    bool SetParent(SceneObject* parent, bool worldPositionStays = true);
    /// Takes ownership of a detached object (from `World::CreateDetached`) as the last child,
    /// keeping its local pose; runs its activation cascade if this object is active.
    SceneObject& AdoptChild(std::unique_ptr<SceneObject> child);
    bool IsChildOf(const SceneObject& ancestor) const;
    int SiblingIndex() const;
    void SetSiblingIndex(int index);

    // Transform. Rotations are quaternions; Euler angles are degrees (z, then x, then y).
    Vector3 LocalPosition() const { return localPosition_; }
    Quaternion LocalRotation() const { return localRotation_; }
    Vector3 LocalScale() const { return localScale_; }
    void SetLocalPosition(const Vector3& p);
    void SetLocalRotation(const Quaternion& q);
    void SetLocalScale(const Vector3& s);
    Vector3 Position() const;
    Quaternion Rotation() const;
    /// Approximate world scale (product of local scales along the parent chain).
    Vector3 LossyScale() const;
    void SetPosition(const Vector3& p);
    void SetRotation(const Quaternion& q);
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
    Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }
    Vector3 LocalEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quaternion::Euler(e)); }
    Vector3 Forward() const { return Rotation() * Vector3::Forward(); }
    Vector3 Right() const { return Rotation() * Vector3::Right(); }
    Vector3 Up() const { return Rotation() * Vector3::Up(); }
    void SetForward(const Vector3& f) { SetRotation(Quaternion::LookRotation(f)); }
    const Matrix4x4& LocalToWorld() const;
    Matrix4x4 WorldToLocal() const { return LocalToWorld().Inverse(); }
    Vector3 TransformPoint(const Vector3& p) const { return LocalToWorld().MultiplyPoint(p); }
    Vector3 InverseTransformPoint(const Vector3& p) const { return WorldToLocal().MultiplyPoint(p); }
    Vector3 TransformDirection(const Vector3& d) const { return Rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(Rotation()) * d; }
    Vector3 TransformVector(const Vector3& v) const { return LocalToWorld().MultiplyVector(v); }
    /// Moves by `delta` in world axes (or local axes when `local`).
    void Translate(const Vector3& delta, bool local = false);
    /// Rotates by Euler degrees about local axes (or world axes when `local` is false).
    void Rotate(const Vector3& eulerDegrees, bool local = true);
    void RotateAround(const Vector3& point, const Vector3& axis, float degrees);
    void LookAt(const Vector3& target, const Vector3& up = Vector3::Up());
    /// Increases whenever this object's world pose changes (its own or an ancestor's).
    uint64_t PoseVersion() const;

    // Components.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        AttachComponent(std::move(c), detail::HookMaskOf<T>());
        return ref;
    }
    /// Adds a component made elsewhere (the reflection registry's factories use this).
    Component& AttachComponent(std::unique_ptr<Component> component, uint32_t hookMask);
    size_t ComponentCount() const { return components_.size(); }
    Component& ComponentAt(size_t i) const { return *components_[i]; }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroying()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroying()) out.push_back(t);
        return out;
    }
    /// This object and its descendants, depth first, the object first; inactive descendants are
    /// skipped unless `includeInactive` (this object itself is always searched).
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        VisitHierarchy(includeInactive, [&](const SceneObject& o) {
            found = o.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        VisitHierarchy(includeInactive, [&](const SceneObject& o) {
            for (T* t : o.GetComponents<T>())
                out.push_back(t);
            return true;
        });
        return out;
    }
    /// This object or its nearest ancestor with the component.
    template <class T>
    T* GetComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    /// Depth-first walk (object first); `visit` returns false to stop.
    void VisitHierarchy(bool includeInactive, const std::function<bool(const SceneObject&)>& visit) const;

private:
    friend class World;
    friend class Scene;
    friend class Component;
    friend struct detail::Lifecycle;
    SceneObject(World& world, std::string name);
    void MarkPoseDirty();
    void MarkSubtreeDirty();
    /// After a change of parent: the version must still exceed `before`, its value under the old one.
    void KeepPoseVersionGrowing(uint64_t before);
    void UpdateActiveState(bool parentActive);
    bool ParentActiveInHierarchy() const;

    World* world_;
    Scene* scene_ = nullptr;         // set on roots; children ask their root
    SceneObject* parent_ = nullptr;  // the owner of this object, when it has a parent
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    uint32_t hideFlags_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool inTemplateStorage_ = false;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::One();
    mutable Matrix4x4 localToWorld_;
    mutable bool poseDirty_ = true;
    // The world rotation, kept like the matrix: bones deep in a skeleton ask for it every step.
    mutable Quaternion worldRotation_;
    mutable bool rotationDirty_ = true;
    uint64_t poseVersion_ = 1;  // own moves; PoseVersion adds the ancestors'
};

}  // namespace ironpaw
