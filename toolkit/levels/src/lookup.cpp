/*
 * Reaches components through the type registry alone, so this code needs no header of the service
 * it calls. CallServiceOperation finds the instance with FindFirstByTypeName, then looks the
 * operation up on that instance's own type.
 */
#include "lookup.h"

using namespace ironpaw;

namespace KRTOOLS::LevelManagement::detail {

Component* FindFirstByTypeName(const std::string& typeName) {
    World* world = World::Current();
    const TypeInfo* wanted = TypeRegistry::Instance().Find(typeName);
    if (!world || !wanted) return nullptr;
    Component* found = nullptr;
    world->VisitSceneObjects(false, [&](const SceneObject& o) {
        for (size_t i = 0; i < o.ComponentCount() && !found; ++i) {
            Component& c = o.ComponentAt(i);
            // A component already being destroyed is passed over, so a live one further on can
            // still be found.
            if (c.IsDestroying()) continue;
            const TypeInfo* t = TypeRegistry::Instance().OfObject(c);
            if (t && t->IsA(*wanted)) found = &c;
        }
        return found == nullptr;
    });
    return found;
}

bool CallServiceOperation(const std::string& typeName, const std::string& op) {
    Component* service = FindFirstByTypeName(typeName);
    if (!service) {
        Log::Error("There is No Instance Available of type: " + typeName + " !");
        return false;
    }
    // The object's actual type is used, so operations registered on a derived type are found as
    // well.
    const TypeInfo* type = TypeRegistry::Instance().OfObject(*service);
    const OpInfo* info = type ? type->FindOp(op) : nullptr;
    if (!info || info->arg != ArgKind::None || !info->invoke) {
        Log::Error(typeName + " has no operation " + op + " without an argument");
        return false;
    }
    info->invoke(*service, Value{});
    return true;
}

}  // namespace KRTOOLS::LevelManagement::detail
