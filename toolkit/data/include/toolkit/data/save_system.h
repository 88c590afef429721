#pragma once
// The save file: the states of chosen scene objects in one MS-NRBF file in the persistent-data
// folder. Every saved object carries a SaveableEntity with an identifier; every ISaveable component
// on it hands over a state of its own. A save reads the file, replaces the entries of the entities
// it finds (plus "currentSceneBuildIndex") and writes the whole map back atomically, keeping the file
// it replaces as "<file>.bak". Entries of entities not in the scene are carried unchanged, whatever
// values they hold.
//
// A damaged file loses nothing: it is kept aside under a dated name ("<file>.damaged-YYYYMMDD-HHMMSS")
// with an error, and the previous generation "<file>.bak" is restored with a warning (and written back
// as the save). When that is damaged too, it is kept aside as well and saving starts afresh. A save
// path that is a symbolic link or not a regular file is neither read nor replaced.

#include <memory>
#include <string>

#include "nrbf/nrbf.h"
#include "runtime/runtime.h"

namespace KRTOOLS::DataManagement::SaveSystem {

using ironpaw::nrbf::Map;
using ironpaw::nrbf::Value;

/// A component whose state travels in the save file.
class ISaveable {
public:
    virtual ~ISaveable() = default;
    /// A value describing the component's state.
    virtual Value CaptureState() = 0;
    /// Takes back a value made by CaptureState; false (with the error logged) when it is not one.
    virtual bool RestoreState(const Value& state) = 0;
};

/// The registered type name of a saveable component: its key in the entity's state map.
std::string SaveableTypeName(const ISaveable& saveable);

class SaveableEntity : public ironpaw::Component {
public:
    /// The entity's key in the save file; unique, and never "currentSceneBuildIndex".
    std::string uniqueIdentifier;
    const std::string& GetUniqueIdentifier() const { return uniqueIdentifier; }
    /// Map: registered type name of each ISaveable component on the object -> its state.
    Value CaptureState();
    /// False (logged) when `state` is not a map or a component refuses its entry.
    bool RestoreSatate(const Value& state);
};

/// Saves the world position and rotation (Euler degrees) of its object.
class GenericSaveableObject : public ironpaw::Component, public ISaveable {
public:
    Value CaptureState() override;
    bool RestoreState(const Value& state) override;
};

/// Three single-precision fields, as the save file stores a vector.
class SerializableVector3 {
public:
    SerializableVector3() = default;
    explicit SerializableVector3(const ironpaw::Vector3& v) : x(v.x), y(v.y), z(v.z) {}
    ironpaw::Vector3 ToVector() const { return {x, y, z}; }
    Value ToValue() const { return Value(ironpaw::nrbf::Vector3Record{x, y, z}); }

private:
    float x = 0, y = 0, z = 0;
};

/// The capture and restore shared by both save components.
namespace detail {
/// Entities' states into `map`, then the active scene's build index.
void CaptureAll(Map& map);
/// States back to the entities that have an entry; stops at the first failure (false).
bool RestoreAll(const Map& map);
/// The map on disk: empty when there is no file; for a damaged file the previous generation (see
/// above). False (logged) when nothing may be written: the path is refused, or a damaged file cannot
/// be moved aside.
bool LoadMap(const std::string& path, Map& out);
/// The save of both components: the map on disk, every entity captured into it, written back keeping
/// the previous generation. False (logged) when nothing was written.
bool SaveMap(const std::string& path);
/// Removes the save and its previous generation; true when there was one.
bool DeleteBothGenerations(const std::string& path);
/// Renames a damaged file to a dated name beside it; its new path, or "" (logged) when that fails.
std::string KeepDamagedFileAside(const std::string& path);
}  // namespace detail

class KrSaveSystem : public ironpaw::Component {
public:
    std::string saveFilePath;
    bool usePersistentPath = true;
    /// Resolved path; worked out on first use and remembered when non-empty.
    std::string pathToSaveFile;

    const std::string& PathToSaveFile();
    /// Reads the file, captures every entity and writes the map back. False when nothing was written.
    bool Save();
    void Load();
    /// Something exists at the path (a link or other non-file too, which Load then refuses).
    bool SaveFileExists();
    /// Removes the file and its previous generation, so that a deleted save cannot come back.
    void Delete();
    /// The root map on disk (empty when there is no file); false when the file is damaged.
    bool LoadFile(Map& out);
    bool SaveFile(const Map& state);
    void CaptureState(Map& map) { detail::CaptureAll(map); }
    bool RestoreState(const Map& map) { return detail::RestoreAll(map); }
};

/// The validator's check of saveable entities (`AssetDatabase::AddValidator`): it warns, per scene or
/// template file, about an entity whose identifier is "currentSceneBuildIndex" and about identifiers used
/// by two entities.
std::shared_ptr<ironpaw::AssetValidator> MakeSaveableEntityValidator();

/// The same capture and restore, with the file name given to each call.
class SaveSystemComponent : public ironpaw::Component {
public:
    bool Save(const std::string& saveFile);
    void Load(const std::string& saveFile);
    void Delete(const std::string& saveFile);
    /// Loads the scene stored under "currentSceneBuildIndex" (the active one if missing), then
    /// restores the states.
    ironpaw::Sequence LoadLastScene(std::string saveFile);
    void StartLoadLastScene(const std::string& saveFile) { StartSequence(LoadLastScene(saveFile)); }
    static std::string PathFor(const std::string& saveFile);
};

}  // namespace KRTOOLS::DataManagement::SaveSystem
