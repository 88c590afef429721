#pragma once
// Linked GL programs kept on disk between runs, so that a window's first frames do not wait for
// the driver's shader compiler. The cache lives in the user's cache folder
// ($XDG_CACHE_HOME/ironpaw/shaders, else ~/.cache/ironpaw/shaders), private to the user; a folder
// that is not ours and private, a driver without program binaries, or any damaged file simply
// means a miss, and the program is compiled from source as before.

#include "gl_api.h"

#include <cstdint>
#include <string>

namespace ironpaw::render_detail {

class ProgramCache {
public:
    /// Most bytes one cached program may hold, and the whole folder (it is emptied when a new
    /// program would take it over).
    static constexpr uint64_t kMaxEntryBytes = 4u << 20;
    static constexpr uint64_t kMaxFolderBytes = 32u << 20;

    /// `folder` empty: the user's cache folder. `driver` names the GL driver and version, so that a
    /// new driver never sees an old binary. The context must be current.
    ProgramCache(std::string folder, std::string driver);
    bool Enabled() const { return enabled_; }
    /// Links `program` from the binary cached for these sources; false on a miss (the program is
    /// left unlinked and may be built from source).
    bool Load(GLuint program, const std::string& sources);
    /// Keeps the binary of a linked program for these sources.
    void Store(GLuint program, const std::string& sources);
    /// Loads and stores so far (tests and start-up figures).
    int Hits() const { return hits_; }
    int Stores() const { return stores_; }

    /// The folder used when none is given ("" when there is no home either).
    static std::string DefaultFolder();

private:
    uint64_t KeyOf(const std::string& sources) const;
    std::string PathOf(uint64_t key) const;

    std::string folder_;
    std::string driver_;
    bool enabled_ = false;
    int hits_ = 0, stores_ = 0;
};

}  // namespace ironpaw::render_detail
