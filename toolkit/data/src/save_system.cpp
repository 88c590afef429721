#include "toolkit/data/save_system.h"

#include <chrono>
#include <ctime>
#include <filesystem>

#include "app/application.h"
#include "toolkit/core/core.h"

using namespace ironpaw;
namespace fs = std::filesystem;

namespace KRTOOLS::DataManagement::SaveSystem {

namespace {
constexpr const char* kSceneIndexKey = "currentSceneBuildIndex";
}

std::string SaveableTypeName(const ISaveable& saveable) {
    const auto* object = dynamic_cast<const EngineObject*>(&saveable);
    const TypeInfo* type = object ? TypeRegistry::Instance().OfObject(*object) : nullptr;
    return type ? type->name : typeid(saveable).name();
}

Value SaveableEntity::CaptureState() {
    Map map;
    for (size_t i = 0; i < Object().ComponentCount(); ++i)
        if (auto* s = dynamic_cast<ISaveable*>(&Object().ComponentAt(i)))
            map.Set(SaveableTypeName(*s), s->CaptureState());
    return Value(std::move(map));
}

bool SaveableEntity::RestoreSatate(const Value& state) {
    const Map* map = state.AsMap();
    if (!map) {
        Log::Error("The saved state of '" + uniqueIdentifier + "' is not a map");
        return false;
    }
    for (size_t i = 0; i < Object().ComponentCount(); ++i) {
        auto* s = dynamic_cast<ISaveable*>(&Object().ComponentAt(i));
        if (!s) continue;
        if (const Value* entry = map->Find(SaveableTypeName(*s)))
            if (!s->RestoreState(*entry)) return false;
    }
    return true;
}

Value GenericSaveableObject::CaptureState() {
    Map map;
    map.Set("position", SerializableVector3(Object().Position()).ToValue());
    map.Set("rotation", SerializableVector3(Object().EulerAngles()).ToValue());
    return Value(std::move(map));
}

bool GenericSaveableObject::RestoreState(const Value& state) {
    const Map* map = state.AsMap();
    const Value* position = map ? map->Find("position") : nullptr;
    const Value* rotation = map ? map->Find("rotation") : nullptr;
    const auto* p = position ? position->AsVector3() : nullptr;
    const auto* r = rotation ? rotation->AsVector3() : nullptr;
    if (!p || !r) {
        Log::Error("The saved state of '" + Object().Name() + "' has no position and rotation vectors");
        return false;
    }
    Object().SetPosition({p->x, p->y, p->z});
    Object().SetRotation(Quaternion::Euler(r->x, r->y, r->z));
    return true;
}

namespace detail {

void CaptureAll(Map& map) {
    for (SaveableEntity* e : KRTOOLS::Utils::KrUtils::GetObjectsInSceneAll<SaveableEntity>())
        map.Set(e->GetUniqueIdentifier(), e->CaptureState());
    World* world = World::Current();
    Scene* active = world ? world->ActiveScene() : nullptr;
    map.Set(kSceneIndexKey, Value(static_cast<int32_t>(active ? active->BuildIndex() : -1)));
}

bool RestoreAll(const Map& map) {
    for (SaveableEntity* e : KRTOOLS::Utils::KrUtils::GetObjectsInSceneAll<SaveableEntity>()) {
        const Value* entry = map.Find(e->GetUniqueIdentifier());
        if (entry && !e->RestoreSatate(*entry)) return false;
    }
    return true;
}

bool LoadMap(const std::string& path, Map& out) {
    out.Clear();
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) return true;
    auto read = nrbf::ReadFile(path);
    if (!read) {
        Log::Error("The save file " + path + " cannot be read: " + read.GetError().message);
        return false;
    }
    out = std::move(read).Get();
    return true;
}

std::string KeepDamagedFileAside(const std::string& path) {
    std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::gmtime(&now));
    std::string aside = path + ".damaged-" + stamp;
    std::error_code ec;
    for (int n = 2; fs::exists(aside, ec); ++n)
        aside = path + ".damaged-" + stamp + "-" + std::to_string(n);
    fs::rename(path, aside, ec);
    if (ec) {
        Log::Error("Cannot keep the damaged save file aside: " + ec.message());
        return "";
    }
    Log::Error("The damaged save file was kept as " + aside + "; saving starts afresh");
    return aside;
}

}  // namespace detail

const std::string& KrSaveSystem::PathToSaveFile() {
    if (!pathToSaveFile.empty()) return pathToSaveFile;
    pathToSaveFile = saveFilePath;
    if (usePersistentPath)
        pathToSaveFile = (fs::path(Application::PersistentDataPath()) / saveFilePath).string();
    return pathToSaveFile;
}

bool KrSaveSystem::Save() {
    Log::Info("Saving Save File");
    Map map;
    if (!LoadFile(map)) {
        // A damaged file would otherwise block every later save and lose the player's progress
        // from here on; it is kept aside for inspection instead of being overwritten.
        if (detail::KeepDamagedFileAside(PathToSaveFile()).empty()) return false;
        map.Clear();
    }
    CaptureState(map);
    return SaveFile(map);
}

void KrSaveSystem::Load() {
    if (!SaveFileExists()) {
        Log::Info("Save File Does Not Exists!");
        return;
    }
    Log::Info(PathToSaveFile());
    Log::Info("Loading Save File");
    Map map;
    if (!LoadFile(map)) return;
    RestoreState(map);
}

bool KrSaveSystem::SaveFileExists() {
    std::error_code ec;
    const std::string& path = PathToSaveFile();
    return !path.empty() && fs::is_regular_file(path, ec);
}

void KrSaveSystem::Delete() {
    Log::Info("Deleting Save File");
    std::error_code ec;
    if (SaveFileExists()) fs::remove(PathToSaveFile(), ec);
}

bool KrSaveSystem::LoadFile(Map& out) {
    return detail::LoadMap(PathToSaveFile(), out);
}

bool KrSaveSystem::SaveFile(const Map& state) {
    auto status = nrbf::WriteFile(PathToSaveFile(), state);
    if (!status) {
        Log::Error("Cannot write the save file " + PathToSaveFile() + ": " + status.GetError().message);
        return false;
    }
    return true;
}

std::string SaveSystemComponent::PathFor(const std::string& saveFile) {
    return (fs::path(Application::PersistentDataPath()) / saveFile).string();
}

bool SaveSystemComponent::Save(const std::string& saveFile) {
    std::string path = PathFor(saveFile);
    Map map;
    if (!detail::LoadMap(path, map)) {
        if (detail::KeepDamagedFileAside(path).empty()) return false;
        map.Clear();
    }
    detail::CaptureAll(map);
    auto status = nrbf::WriteFile(path, map);
    if (!status) Log::Error("Cannot write the save file " + path + ": " + status.GetError().message);
    return status.Ok();
}

void SaveSystemComponent::Load(const std::string& saveFile) {
    Map map;
    if (detail::LoadMap(PathFor(saveFile), map)) detail::RestoreAll(map);
}

void SaveSystemComponent::Delete(const std::string& saveFile) {
    std::error_code ec;
    fs::remove(PathFor(saveFile), ec);
}

Sequence SaveSystemComponent::LoadLastScene(std::string saveFile) {
    Map map;
    if (!detail::LoadMap(PathFor(saveFile), map)) co_return;
    World& world = GetWorld();
    int index = world.ActiveScene() ? world.ActiveScene()->BuildIndex() : 0;
    if (const Value* v = map.Find(kSceneIndexKey))
        if (const int32_t* i = v->AsInt32()) index = *i;
    AsyncOperationPtr op = world.Scenes().LoadSceneAsync(index, LoadSceneMode::Single);
    co_await WaitFor(op);
    detail::RestoreAll(map);
}

IRONPAW_REFLECT(SaveableEntity, "KRTOOLS.DataManagement.SaveSystem.SaveableEntity")
    .Field("uniqueIdentifier", &SaveableEntity::uniqueIdentifier);
IRONPAW_REFLECT(GenericSaveableObject, "KRTOOLS.DataManagement.SaveSystem.GenericSaveableObject");
IRONPAW_REFLECT(KrSaveSystem, "KRTOOLS.DataManagement.SaveSystem.KrSaveSystem")
    .Field("saveFilePath", &KrSaveSystem::saveFilePath)
    .Field("usePersistentPath", &KrSaveSystem::usePersistentPath)
    .Field("pathToSaveFile", &KrSaveSystem::pathToSaveFile)
    .Op("Save", &KrSaveSystem::Save)
    .Op("Load", &KrSaveSystem::Load)
    .Op("Delete", &KrSaveSystem::Delete);
IRONPAW_REFLECT(SaveSystemComponent, "KRTOOLS.DataManagement.SaveSystem.SaveSystem")
    .Op("Save", &SaveSystemComponent::Save)
    .Op("Load", &SaveSystemComponent::Load)
    .Op("Delete", &SaveSystemComponent::Delete)
    .Op("LoadLastScene", &SaveSystemComponent::StartLoadLastScene);

}  // namespace KRTOOLS::DataManagement::SaveSystem
