// ironpaw-validate [DIR]: checks every scene, template and record under DIR (default: assets).

#include <cstdio>
#include <string>

#include "runtime/runtime.h"
#include "toolkit/data/save_system.h"
#include "toolkit/levels/levels_validation.h"

namespace {

// The game keeps three preference entries per level (unlocked, completed, high score), and the
// preference store holds at most 100,000 entries.
constexpr int kPrefsKeysPerLevel = 3;
constexpr int kPrefsStoreEntries = 100000;

}  // namespace

int main(int argc, char** argv) {
    using namespace ironpaw;
    if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
        std::fprintf(stderr, "usage: ironpaw-validate [DIR]   (default DIR: assets)\n");
        return 2;
    }
    const std::string dir = argc == 2 ? argv[1] : "assets";

    World world;
    AssetDatabase& db = world.Assets();
    db.SetRoot(dir);
    db.AddValidator(KRTOOLS::LevelManagement::MakeLevelsValidator(kPrefsKeysPerLevel, kPrefsStoreEntries));
    db.AddValidator(KRTOOLS::DataManagement::SaveSystem::MakeSaveableEntityValidator());
    Log::ResetCounts();
    const std::vector<LoadError> problems = db.ValidateAll();
    for (const LoadError& e : problems) {
        // Named from the working folder, so that an editor can jump to the line.
        LoadError shown = e;
        shown.file = db.FullPath(e.file);
        std::printf("%s\n", shown.ToString().c_str());
    }
    // Anything the loaders logged as an error counts too.
    const int logged = Log::ErrorCount();
    if (!problems.empty() || logged > 0) {
        std::fprintf(stderr, "ironpaw-validate: %zu problem(s) in %s\n", problems.size() + logged,
                     dir.c_str());
        return 1;
    }
    std::printf("ironpaw-validate: every asset under %s loads\n", dir.c_str());
    return 0;
}
