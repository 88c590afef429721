/*
 * Moves object states between the scene and a save file through one nested map: identifier, then
 * component type name, then state. Saving merges the scene into the map read from disk; loading
 * walks the same levels down to each component's RestoreState. KrSaveSystem and
 * SaveSystemComponent differ mainly in where the path comes from and share the functions in
 * detail. Loading can itself rename and write files, because LoadMap repairs a damaged save before
 * returning.
 */
#include "toolkit/data/save_system.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/application.h"
#include "toolkit/core/core.h"

using namespace ironpaw;
namespace fs = std::filesystem;

namespace KRTOOLS::DataManagement::SaveSystem {

namespace {
constexpr const char* kSceneIndexKey = "currentSceneBuildIndex";
}

// ISaveable is unrelated to EngineObject, so the dynamic_cast goes across to the other base of the
// same object. An unregistered class falls back to the typeid name, which differs between
// compilers, so its entries may not be found by another build.
std::string SaveableTypeName(const ISaveable& saveable) {
    const auto* object = dynamic_cast<const EngineObject*>(&saveable);
    const TypeInfo* type = object ? TypeRegistry::Instance().OfObject(*object) : nullptr;
    return type ? type->name : typeid(saveable).name();
}

// States are keyed by class name, so an object keeps one state per ISaveable class.
Value SaveableEntity::CaptureState() {
    Map map;
    for (size_t i = 0; i < Object().ComponentCount(); ++i)
        if (auto* s = dynamic_cast<ISaveable*>(&Object().ComponentAt(i)))
            map.Set(SaveableTypeName(*s), s->CaptureState());
    return Value(std::move(map));
}

// A component without an entry keeps its present state, so a class added after the save was made
// does no harm. The first refusal ends the loop, and components restored before it are not rolled
// back.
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

// Both vectors are checked before the object is touched, so a bad entry cannot move it without
// also turning it.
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
    // Set after the entities, so that an identifier equal to this key cannot displace the index.
    // Without a world or an active scene the index is -1.
    map.Set(kSceneIndexKey, Value(static_cast<int32_t>(active ? active->BuildIndex() : -1)));
}

// Entities without an entry keep their state, and entries without an entity are passed over. After
// a failure, the entities already restored stay restored.
bool RestoreAll(const Map& map) {
    for (SaveableEntity* e : KRTOOLS::Utils::KrUtils::GetObjectsInSceneAll<SaveableEntity>()) {
        const Value* entry = map.Find(e->GetUniqueIdentifier());
        if (entry && !e->RestoreSatate(*entry)) return false;
    }
    return true;
}

namespace {

// A save path is only read and replaced when it is a regular file or nothing: a link would have the
// save written somewhere else, and a fifo would hang the game.
bool Usable(const std::string& path, bool& exists) {
    std::error_code ec;
    // symlink_status judges the link itself; status would follow it and report a regular file at
    // its target.
    const fs::file_status status = fs::symlink_status(path, ec);
    exists = status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
    if (!exists || status.type() == fs::file_type::regular) return true;
    Log::Error("The save file " + path +
               (status.type() == fs::file_type::symlink ? " is a symbolic link" : " is not a regular file") +
               "; it is neither read nor replaced");
    return false;
}

}  // namespace

// True with an empty map is a normal result, from which SaveMap builds a new save. False tells the
// caller not to write.
bool LoadMap(const std::string& path, Map& out) {
    out.Clear();
    bool exists = false;
    if (path.empty()) return true;
    if (!Usable(path, exists)) return false;
    if (!exists) return true;
    auto read = nrbf::ReadFile(path);
    if (read) {
        out = std::move(read).Get();
        return true;
    }
    Log::Error("The save file " + path + " cannot be read: " + read.GetError().message);
    // Nothing may be written while the damaged file is in the way: it would become the previous
    // generation in place of the last good one.
    const std::string aside = KeepDamagedFileAside(path);
    if (aside.empty()) return false;

    // Only a damaged save leads here. A missing one has already returned an empty map, without a
    // look at the previous generation.
    const std::string previous = nrbf::PreviousGenerationOf(path).string();
    bool previousExists = false;
    if (!Usable(previous, previousExists) || !previousExists) {
        Log::Warning("There is no previous save to restore; saving starts afresh");
        return true;
    }
    auto older = nrbf::ReadFile(previous);
    if (!older) {
        Log::Error("The previous save " + previous + " cannot be read either: " + older.GetError().message);
        // The result does not change the outcome: the save path itself was cleared above, so
        // saving can go on.
        KeepDamagedFileAside(previous);
        Log::Warning("Saving starts afresh");
        return true;
    }
    out = std::move(older).Get();
    // The previous generation becomes the save again, so that the next load or save starts from it even
    // if this run never saves.
    nrbf::WriteOptions restore;
    // The good copy just read is already the previous generation, so this write must not make
    // another. A failed write is only logged, because the restored states are in the output map.
    restore.keepPrevious = false;
    if (auto written = nrbf::WriteFile(path, out, restore); !written)
        Log::Error("Cannot put the previous save back as " + path + ": " + written.GetError().message);
    Log::Warning("The save file " + path + " was damaged (kept as " + aside + "); the previous save " +
                 previous + " was restored");
    return true;
}

// If the file holds "door" and "chest" and the scene has "chest" and "lamp", the new file holds
// the old "door" and fresh states of the other two. LoadMap comes before the capture, so a refused
// path stops the save before any component is asked for its state.
bool SaveMap(const std::string& path) {
    Map map;
    if (!LoadMap(path, map)) return false;
    CaptureAll(map);
    auto status = nrbf::WriteFile(path, map);
    if (!status) {
        Log::Error("Cannot write the save file " + path + ": " + status.GetError().message);
        return false;
    }
    return true;
}

bool DeleteBothGenerations(const std::string& path) {
    std::error_code ec;
    bool removed = false;
    for (const fs::path& file : {fs::path(path), nrbf::PreviousGenerationOf(path)}) {
        const fs::file_status status = fs::symlink_status(file, ec);
        // The call to remove stands left of the ||, so it runs for the second file even when the
        // first was removed; the other way round, short-circuiting would leave the previous
        // generation behind. Links and other non-regular files are left in place.
        if (status.type() == fs::file_type::regular) removed = fs::remove(file, ec) || removed;
    }
    return removed;
}

std::string KeepDamagedFileAside(const std::string& path) {
    std::time_t now = std::time(nullptr);
    char stamp[32];
    // The stamp is in UTC and takes 15 characters plus the terminator, well within the buffer.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::gmtime(&now));
    std::string aside = path + ".damaged-" + stamp;
    std::error_code ec;
    // A rename can replace an existing file, so a free name is sought first. Within one second, a
    // second damaged file gets "-2" and a third "-3". Using symlink_status makes a dangling link
    // count as taken too.
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n)
        aside = path + ".damaged-" + stamp + "-" + std::to_string(n);
    fs::rename(path, aside, ec);
    if (ec) {
        Log::Error("Cannot keep the damaged save file " + path + " aside: " + ec.message());
        return "";
    }
    Log::Error("The damaged save file was kept as " + aside);
    return aside;
}

}  // namespace detail

// Once resolved, later changes to saveFilePath or usePersistentPath have no effect until
// pathToSaveFile is emptied, and a value set through the reflected field wins over both. An
// absolute saveFilePath replaces the persistent folder, by the rule of the path / operator.
const std::string& KrSaveSystem::PathToSaveFile() {
    if (!pathToSaveFile.empty()) return pathToSaveFile;
    pathToSaveFile = saveFilePath;
    if (usePersistentPath)
        pathToSaveFile = (fs::path(Application::PersistentDataPath()) / saveFilePath).string();
    return pathToSaveFile;
}

bool KrSaveSystem::Save() {
    Log::Info("Saving Save File");
    return detail::SaveMap(PathToSaveFile());
}

// The existence check keeps a first run quiet: no file gives an info message, not an error. The
// result of RestoreState is dropped because refusals are logged where they happen.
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
    return !path.empty() && fs::exists(fs::symlink_status(path, ec));
}

void KrSaveSystem::Delete() {
    Log::Info("Deleting Save File");
    if (!PathToSaveFile().empty()) detail::DeleteBothGenerations(PathToSaveFile());
}

// Not a pure read: a damaged file is moved aside and the call still returns true, with the
// previous generation or an empty map. False means the path was refused or the damaged file could
// not be moved.
bool KrSaveSystem::LoadFile(Map& out) {
    return detail::LoadMap(PathToSaveFile(), out);
}

// Writes the given map as the whole file. Unlike Save, it does not merge with the disk, so a
// caller who wants to keep other entries starts from the map LoadFile gives.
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
    return detail::SaveMap(PathFor(saveFile));
}

void SaveSystemComponent::Load(const std::string& saveFile) {
    Map map;
    if (detail::LoadMap(PathFor(saveFile), map)) detail::RestoreAll(map);
}

void SaveSystemComponent::Delete(const std::string& saveFile) {
    detail::DeleteBothGenerations(PathFor(saveFile));
}

// The file name is taken by value because the coroutine can outlast the caller's string. The map
// is read before the scene changes and lives in the coroutine's frame, so a save made while the
// old scene unloads does not alter what is restored.
Sequence SaveSystemComponent::LoadLastScene(std::string saveFile) {
    Map map;
    if (!detail::LoadMap(PathFor(saveFile), map)) co_return;
    World& world = GetWorld();
    // The fallback also applies when the stored index is not an integer; with no active scene it
    // is 0.
    int index = world.ActiveScene() ? world.ActiveScene()->BuildIndex() : 0;
    if (const Value* v = map.Find(kSceneIndexKey))
        if (const int32_t* i = v->AsInt32()) index = *i;
    AsyncOperationPtr op = world.Scenes().LoadSceneAsync(index, LoadSceneMode::Single);
    co_await WaitFor(op);
    // The entities of the loaded scene can be found only after the wait, so restoring earlier
    // would reach the old ones.
    detail::RestoreAll(map);
}

namespace {

// The validator's rules for saveable entities of one file: an identifier must not be the key of the scene
// index, and must be unique (of two entities sharing one, only the later one's state is saved). Both are
// warnings: the game still runs, but a state is lost.
class SaveableEntityValidator : public AssetValidator {
public:
    // Walks the hierarchy depth first with an explicit stack. The table of identifiers is local to
    // the call, so a repeat is reported within one file, not across files.
    void CheckObjects(const std::vector<std::unique_ptr<SceneObject>>& roots,
                      ValidationReport& report) override {
        const std::string& file = report.File();
        std::unordered_map<std::string, std::string> firstUse;  // identifier -> object path
        std::vector<std::pair<const SceneObject*, std::string>> pending;
        // Pushed in reverse so that the first root is popped first, which makes the first use the
        // one highest in the hierarchy.
        for (auto it = roots.rbegin(); it != roots.rend(); ++it)
            pending.emplace_back(it->get(), (*it)->Name());
        while (!pending.empty()) {
            // The pair is copied, not bound by reference, because pop_back destroys the element.
            auto [object, path] = pending.back();
            pending.pop_back();
            if (const auto* entity = object->GetComponent<SaveableEntity>()) {
                const std::string& id = entity->uniqueIdentifier;
                if (id == kSceneIndexKey) {
                    Log::Warning(file + ": " + path + ": the saveable entity's uniqueIdentifier is \"" + id +
                                 "\", the key the save file keeps the scene's build index under");
                }
                // try_emplace leaves an existing entry alone, so a third use is also reported
                // against the first.
                const auto [first, added] = firstUse.try_emplace(id, path);
                if (!added) {
                    Log::Warning(file + ": " + path + ": the uniqueIdentifier \"" + id +
                                 "\" is also used by " + first->second +
                                 "; the save keeps only one of their states");
                }
            }
            // The index is tested before it is lowered, so three children are pushed as 2, 1, 0
            // and an object without children skips the loop, with no unsigned wrap inside it.
            for (size_t i = object->ChildCount(); i-- > 0;)
                pending.emplace_back(&object->Child(i), path + "/" + object->Child(i).Name());
        }
    }
};

}  // namespace

std::shared_ptr<AssetValidator> MakeSaveableEntityValidator() {
    return std::make_shared<SaveableEntityValidator>();
}

IRONPAW_REFLECT(SaveableEntity, "KRTOOLS.DataManagement.SaveSystem.SaveableEntity")
    .Field("uniqueIdentifier", &SaveableEntity::uniqueIdentifier);
// This name is the key SaveableTypeName puts into save files. After a rename, states saved under
// the old name are no longer found.
IRONPAW_REFLECT(GenericSaveableObject, "KRTOOLS.DataManagement.SaveSystem.GenericSaveableObject");
IRONPAW_REFLECT(KrSaveSystem, "KRTOOLS.DataManagement.SaveSystem.KrSaveSystem")
    .Field("saveFilePath", &KrSaveSystem::saveFilePath)
    .Field("usePersistentPath", &KrSaveSystem::usePersistentPath)
    .Field("pathToSaveFile", &KrSaveSystem::pathToSaveFile)
    .Op("Save", &KrSaveSystem::Save)
    .Op("Load", &KrSaveSystem::Load)
    .Op("Delete", &KrSaveSystem::Delete);
// LoadLastScene is registered through the wrapper that starts the sequence, since the coroutine
// itself only returns one.
IRONPAW_REFLECT(SaveSystemComponent, "KRTOOLS.DataManagement.SaveSystem.SaveSystem")
    .Op("Save", &SaveSystemComponent::Save)
    .Op("Load", &SaveSystemComponent::Load)
    .Op("Delete", &SaveSystemComponent::Delete)
    .Op("LoadLastScene", &SaveSystemComponent::StartLoadLastScene);

}  // namespace KRTOOLS::DataManagement::SaveSystem
