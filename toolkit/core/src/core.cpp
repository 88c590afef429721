#include "toolkit/core/core.h"

using namespace ironpaw;

namespace KRTOOLS::Core {

namespace detail {
std::string FullTypeName(const std::type_info& type) {
    const TypeInfo* info = TypeRegistry::Instance().Find(std::type_index(type));
    return info ? info->name : type.name();
}
void LogNoInstance(const std::type_info& type) {
    Log::Error("There is No Instance Available of type: " + FullTypeName(type) + " !");
}
void LogDuplicate() {
    Log::Warning("Duplicate Instance of T has been Destroyed!");
}
}  // namespace detail

Component* FindComponentByTypeName(const SceneObject& root, const std::string& typeName) {
    const TypeInfo* wanted = TypeRegistry::Instance().Find(typeName);
    if (!wanted) return nullptr;
    Component* found = nullptr;
    root.VisitHierarchy(false, [&](const SceneObject& o) {
        for (size_t i = 0; i < o.ComponentCount() && !found; ++i) {
            Component& c = o.ComponentAt(i);
            const TypeInfo* t = TypeRegistry::Instance().OfObject(c);
            if (t && t->IsA(*wanted) && !c.IsDestroying()) found = &c;
        }
        return found == nullptr;
    });
    return found;
}

void GameManager::OnCreate() {
    Singleton<GameManager>::OnCreate();
    if (IsDuplicate()) return;
    gameDataManager_ = Ref<Component>(FindComponentByTypeName(Object(), "KRTOOLS.Core.GameDataManager"));
    sceneManager_ =
        Ref<Component>(FindComponentByTypeName(Object(), "KRTOOLS.LevelManagement.KrSceneManager"));
}

IRONPAW_REFLECT(GameManager, "KRTOOLS.Core.GameManager").Field("destroyOnLoad", &GameManager::destroyOnLoad);
IRONPAW_REFLECT(PersistentObjectsHandler, "KRTOOLS.Core.PersistentObjectsHandler")
    .Field("destroyOnLoad", &PersistentObjectsHandler::destroyOnLoad);

}  // namespace KRTOOLS::Core

namespace KRTOOLS::Utils {

std::vector<SceneObject*> KrUtils::GetSceneObjectsInSceneAll() {
    std::vector<SceneObject*> out;
    World* world = World::Current();
    if (!world) return out;
    for (SceneObject* o : world->AllHeldObjects())
        if (PassesHideFlagFilter(o->GetHideFlags())) out.push_back(o);
    return out;
}

}  // namespace KRTOOLS::Utils
