// Operations of the engine's own types that authored event lists may call.

#include "runtime/reflection.h"
#include "runtime/scene_object.h"

namespace ironpaw {

IRONPAW_REFLECT(SceneObject, "ironpaw.SceneObject").Op("SetActive", &SceneObject::SetActive);
IRONPAW_REFLECT(Component, "ironpaw.Component").Op("SetEnabled", &Component::SetEnabled);

}  // namespace ironpaw
