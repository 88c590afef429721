#pragma once
// What reflection needs of the scene model, declared here and defined beside it, so that the
// registry, field codecs and the registration builder never include component.h or
// scene_object.h: an authored reference names an object or a component, and a field or an
// operation may want the other one.

#include "runtime/object.h"

namespace ironpaw {

class CopyContext;
class SceneObject;

namespace detail {

/// Whether an engine object is of some wanted type (a dynamic_cast made where the type is known).
using IsWantedFn = bool (*)(const EngineObject*);
template <class T>
bool IsOf(const EngineObject* o) {
    return dynamic_cast<const T*>(o) != nullptr;
}

/// `o` when it is a scene object; the object `o` is attached to when it is a component (only with
/// `fromComponent`); else nullptr.
SceneObject* SceneObjectOf(EngineObject* o, bool fromComponent);
/// The same as an engine object (what an operation's scene-object argument holds).
EngineObject* ObjectOfReference(EngineObject* o);
/// The same as a reference.
Ref<SceneObject> SceneObjectRefOf(EngineObject* o, bool fromComponent);
/// `o` when `isWanted` accepts it; else, when `o` is a scene object (or, with `fromSibling`, a
/// component), the first live component of that object that `isWanted` accepts; else nullptr.
EngineObject* ComponentOf(EngineObject* o, IsWantedFn isWanted, bool fromSibling);
/// A reference to a scene object, remapped by a copy.
Ref<SceneObject> RemapSceneObject(const Ref<SceneObject>& original, const CopyContext& ctx);

}  // namespace detail
}  // namespace ironpaw
