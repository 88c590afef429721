#pragma once
// The typed front of the preference store: every key is stored as tag + key + tag, so the same
// key holds an integer, a float, a string and a flag as four separate entries. Stored data depends
// on the tags; they never change.

#include <string>

namespace KRTOOLS::DataManagement {

class KrPrefs {
public:
    static const std::string INT_ENCRYPTION_STRING;     // "InTEgeR"
    static const std::string FLOAT_ENCRYPTION_STRING;   // "flOaT"
    static const std::string STRING_ENCRYPTION_STRING;  // "StRing"
    static const std::string BOOL_ENCRYPTION_STRING;    // "bOOl"

    static void SaveInt(int value, const std::string& key);
    static int LoadInt(const std::string& key);
    static bool HasInt(const std::string& key);
    static void SaveFloat(float value, const std::string& key);
    static float LoadFloat(const std::string& key);
    static bool HasFloat(const std::string& key);
    static void SaveString(const std::string& value, const std::string& key);
    static std::string LoadString(const std::string& key);
    static bool HasString(const std::string& key);
    /// Stored as the integer 1 or 0; any non-zero integer reads as true.
    static void SaveBool(bool value, const std::string& key);
    static bool LoadBool(const std::string& key);
    static bool HasBool(const std::string& key);
    /// Writes the store to disk now.
    static void Save();
    /// Deletes every key of the store, untagged keys included.
    static void DeleteSaveData();

    static std::string IntKey(const std::string& key) {
        return INT_ENCRYPTION_STRING + key + INT_ENCRYPTION_STRING;
    }
    static std::string FloatKey(const std::string& key) {
        return FLOAT_ENCRYPTION_STRING + key + FLOAT_ENCRYPTION_STRING;
    }
    static std::string StringKey(const std::string& key) {
        return STRING_ENCRYPTION_STRING + key + STRING_ENCRYPTION_STRING;
    }
    static std::string BoolKey(const std::string& key) {
        return BOOL_ENCRYPTION_STRING + key + BOOL_ENCRYPTION_STRING;
    }
};

}  // namespace KRTOOLS::DataManagement

/// The settings keys.
struct KrKeys {
    static const std::string ENABLE_SHADOWS_KEY;  // "useSHadOWS", flag
    static const std::string GRAPHICS_LEVEL_KEY;  // "graphicsLEveL", integer
    static const std::string CONTROLS_TYPE_KEY;   // "controlsType", integer
    static const std::string ENABLE_SOUND_KEY;    // "useSOunD", flag
    static const std::string ENABLE_MUSIC_KEY;    // "usEMUsIc", flag
};
