// Instantiation: deep copy of a template's (or a live object's) tree through the registered fields.

#include <unordered_map>

#include "clone_tree.h"
#include "lifecycle.h"
#include "runtime/assets.h"
#include "runtime/log.h"
#include "runtime/reflection.h"
#include "runtime/template_of.h"
#include "runtime/world.h"

namespace ironpaw {

namespace detail {

std::unique_ptr<SceneObject> CloneTree(World& world, const SceneObject& src, CloneMap& map, bool& ok) {
    auto dst = world.CreateDetached(src.Name());
    dst->SetTag(src.Tag());
    dst->SetLayer(src.Layer());
    dst->SetHideFlags(src.GetHideFlags());
    Lifecycle::ActiveSelfOf(*dst) = src.ActiveSelf();
    dst->SetLocalPosition(src.LocalPosition());
    dst->SetLocalRotation(src.LocalRotation());
    dst->SetLocalScale(src.LocalScale());
    map.map[const_cast<SceneObject*>(&src)] = dst.get();
    for (size_t i = 0; i < src.ComponentCount(); ++i) {
        const Component& c = src.ComponentAt(i);
        if (c.IsDestroying()) continue;
        const TypeInfo* type = TypeRegistry::Instance().OfObject(c);
        if (!type || !type->createComponent) {
            Log::Error("Cannot instantiate '" + src.Name() + "': a component of an unregistered type");
            ok = false;
            continue;
        }
        Component& copy = dst->AttachComponent(type->createComponent(), type->hookMask);
        Lifecycle::EnabledOf(copy) = c.Enabled();
        map.map[const_cast<Component*>(&c)] = &copy;
        map.components.emplace_back(&copy, &c);
    }
    for (size_t i = 0; i < src.ChildCount(); ++i) {
        const SceneObject& child = src.Child(i);
        if (child.IsDestroying()) continue;
        dst->AdoptChild(CloneTree(world, child, map, ok));
    }
    return dst;
}

void CopyClonedFields(const CloneMap& map) {
    for (auto& [copy, src] : map.components) {
        const TypeInfo* type = TypeRegistry::Instance().OfObject(*src);
        CopyRegisteredFields(*copy, *src, *type, map);
    }
}

}  // namespace detail

SceneObject* World::Instantiate(const SceneObject& original, const Vector3& position,
                                const Quaternion& rotation, SceneObject* parent) {
    detail::CloneMap map;
    bool ok = true;
    auto root = detail::CloneTree(*this, original, map, ok);
    if (!ok) return nullptr;  // the staged copy is dropped; it never ran a hook
    detail::CopyClonedFields(map);
    SceneObject& ref = *root;
    if (parent) {
        // The pose given is in world space; set it before the copy wakes up.
        root->SetLocalPosition(parent->InverseTransformPoint(position));
        root->SetLocalRotation(Quaternion::Inverse(parent->Rotation()) * rotation);
        parent->AdoptChild(std::move(root));
    } else {
        root->SetLocalPosition(position);
        root->SetLocalRotation(rotation);
        if (!activeScene_) CreateScene("Untitled");
        AdoptRoot(std::move(root), *activeScene_);
    }
    return &ref;
}

std::nullptr_t World::TypedInstanceFailed() {
    Log::Error("Cannot instantiate an empty template reference");
    return nullptr;
}

void World::TypedInstanceMissing(SceneObject& copy) {
    // A reference made in code from a template without the component: the copy stays, as any
    // instantiated object would, and the caller learns of the mistake.
    Log::Error("The template copy '" + copy.Name() + "' has no component of the type its reference names");
}

namespace detail {
std::string TypeNameForMessages(const std::type_info& type) {
    const TypeInfo* info = TypeRegistry::Instance().Find(std::type_index(type));
    return info ? info->name : std::string(type.name());
}
}  // namespace detail

SceneObject* World::Instantiate(const Template& original, const Vector3& position, const Quaternion& rotation,
                                SceneObject* parent) {
    return Instantiate(original.Root(), position, rotation, parent);
}

SceneObject* World::Instantiate(const Template& original, SceneObject* parent) {
    const SceneObject& root = original.Root();
    if (!parent) return Instantiate(root, root.LocalPosition(), root.LocalRotation(), nullptr);
    // Under a parent the template's own pose is local to that parent.
    return Instantiate(root, parent->TransformPoint(root.LocalPosition()),
                       parent->Rotation() * root.LocalRotation(), parent);
}

}  // namespace ironpaw
