/*
 * Finds the scene object or component that a general engine reference stands for by casting at run
 * time, and yields null or an empty reference when nothing fits.
 */
#include "runtime/scene_references.h"

#include "runtime/scene_object.h"
#include "runtime/type_registry.h"

namespace ironpaw::detail {

SceneObject* SceneObjectOf(EngineObject* o, bool fromComponent) {
    if (auto* object = dynamic_cast<SceneObject*>(o)) return object;
    if (auto* c = dynamic_cast<Component*>(o); c && fromComponent) return &c->Object();
    return nullptr;
}

EngineObject* ObjectOfReference(EngineObject* o) {
    return SceneObjectOf(o, true);
}

Ref<SceneObject> SceneObjectRefOf(EngineObject* o, bool fromComponent) {
    return Ref<SceneObject>(SceneObjectOf(o, fromComponent));
}

// The object itself wins if it is wanted; otherwise its components are tried in index order,
// passing over those being destroyed. A component leads to its siblings only when fromSibling is
// set.
EngineObject* ComponentOf(EngineObject* o, IsWantedFn isWanted, bool fromSibling) {
    if (!o) return nullptr;
    if (isWanted(o)) return o;
    SceneObject* object = SceneObjectOf(o, fromSibling);
    if (!object) return nullptr;
    for (size_t i = 0; i < object->ComponentCount(); ++i) {
        Component& c = object->ComponentAt(i);
        if (!c.IsDestroying() && isWanted(&c)) return &c;
    }
    return nullptr;
}

Ref<SceneObject> RemapSceneObject(const Ref<SceneObject>& original, const CopyContext& ctx) {
    SceneObject* o = original.Get();
    // The cast makes the result empty when the remapped object is not a scene object.
    return o ? Ref<SceneObject>(dynamic_cast<SceneObject*>(ctx.Remap(o))) : Ref<SceneObject>();
}

}  // namespace ironpaw::detail
