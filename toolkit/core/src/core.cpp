#include "toolkit/core/core.h"

#include <optional>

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
void DestroyAtEndOfFrame(SceneObject& object) {
    // World::Destroy marks the subtree at once, which would skip the hooks still to come in this
    // activation cascade; the deferred call runs after the frame's destruction queue.
    World& world = object.GetWorld();
    Ref<SceneObject> target(object);
    world.RunDeferred([&world, target] {
        if (SceneObject* o = target.Get(); o && !o->IsDestroying()) world.DestroyImmediate(*o);
    });
}
}  // namespace detail

namespace {
std::optional<std::type_index>& PartType(GameManagerPart part) {
    static std::optional<std::type_index> types[2];
    return types[part == GameManagerPart::GameDataManager ? 0 : 1];
}

// The first live component on `root` or its active descendants that is, or derives from, the
// class registered for `part`.
Component* FindPart(const SceneObject& root, GameManagerPart part) {
    const std::optional<std::type_index>& type = PartType(part);
    const TypeInfo* wanted = type ? TypeRegistry::Instance().Find(*type) : nullptr;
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
}  // namespace

void RegisterGameManagerPart(GameManagerPart part, std::type_index type) {
    PartType(part) = type;
}

void GameManager::OnCreate() {
    Singleton<GameManager>::OnCreate();
    if (IsDuplicate()) return;
    gameDataManager_ = Ref<Component>(FindPart(Object(), GameManagerPart::GameDataManager));
    sceneManager_ = Ref<Component>(FindPart(Object(), GameManagerPart::SceneManager));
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
