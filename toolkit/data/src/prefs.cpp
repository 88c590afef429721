/*
 * Forwards each typed call to the current PreferenceStore under a tagged key. A missing entry
 * reads as 0, 0.0, an empty string or false, the same as a stored value of that kind, so a caller
 * that needs another default asks the matching Has method first.
 */
#include "toolkit/data/prefs.h"

#include "prefs/preference_store.h"

using ironpaw::PreferenceStore;

namespace KRTOOLS::DataManagement {

// IntKey("level") gives "InTEgeRlevelInTEgeR". These strings are built during static
// initialization, so static initializers in other source files must not rely on them.
const std::string KrPrefs::INT_ENCRYPTION_STRING = "InTEgeR";
const std::string KrPrefs::FLOAT_ENCRYPTION_STRING = "flOaT";
const std::string KrPrefs::STRING_ENCRYPTION_STRING = "StRing";
const std::string KrPrefs::BOOL_ENCRYPTION_STRING = "bOOl";

void KrPrefs::SaveInt(int value, const std::string& key) {
    PreferenceStore::Current().SetInt(IntKey(key), value);
}
int KrPrefs::LoadInt(const std::string& key) {
    return PreferenceStore::Current().GetInt(IntKey(key), 0);
}
bool KrPrefs::HasInt(const std::string& key) {
    return PreferenceStore::Current().HasKey(IntKey(key));
}

void KrPrefs::SaveFloat(float value, const std::string& key) {
    PreferenceStore::Current().SetFloat(FloatKey(key), value);
}
float KrPrefs::LoadFloat(const std::string& key) {
    return PreferenceStore::Current().GetFloat(FloatKey(key), 0.0f);
}
bool KrPrefs::HasFloat(const std::string& key) {
    return PreferenceStore::Current().HasKey(FloatKey(key));
}

void KrPrefs::SaveString(const std::string& value, const std::string& key) {
    PreferenceStore::Current().SetString(StringKey(key), value);
}
std::string KrPrefs::LoadString(const std::string& key) {
    return PreferenceStore::Current().GetString(StringKey(key), "");
}
bool KrPrefs::HasString(const std::string& key) {
    return PreferenceStore::Current().HasKey(StringKey(key));
}

// The flag uses the store's integer type but its own tag, so LoadInt with the same key does not
// see it.
void KrPrefs::SaveBool(bool value, const std::string& key) {
    PreferenceStore::Current().SetInt(BoolKey(key), value ? 1 : 0);
}
bool KrPrefs::LoadBool(const std::string& key) {
    return PreferenceStore::Current().GetInt(BoolKey(key), 0) != 0;
}
bool KrPrefs::HasBool(const std::string& key) {
    return PreferenceStore::Current().HasKey(BoolKey(key));
}

void KrPrefs::Save() {
    PreferenceStore::Current().Save();
}
void KrPrefs::DeleteSaveData() {
    PreferenceStore::Current().DeleteAll();
}

}  // namespace KRTOOLS::DataManagement

// KrPrefs adds its tag around these: the shadows flag is stored under "bOOluseSHadOWSbOOl". The
// odd capitals are part of the key, and changing one would leave the stored setting behind.
const std::string KrKeys::ENABLE_SHADOWS_KEY = "useSHadOWS";
const std::string KrKeys::GRAPHICS_LEVEL_KEY = "graphicsLEveL";
const std::string KrKeys::CONTROLS_TYPE_KEY = "controlsType";
const std::string KrKeys::ENABLE_SOUND_KEY = "useSOunD";
const std::string KrKeys::ENABLE_MUSIC_KEY = "usEMUsIc";
