#pragma once
/// The one interface through which authored files are read: scenes, templates and records, models,
/// images, fonts and sounds. On the desktop it is the file system; a phone, whose assets are packed
/// inside the app and have no paths, puts a source on SDL's file I/O (`SDL_RWops`) in its place.
///
/// Callers keep their own checks (the asset root a path must stay inside, their size limits); the
/// source only opens, sizes and reads whole. Videos are the exception: their decoder reads the file
/// itself, a part at a time.
///
/// A documented engine service: one source per process, set at start-up before any world exists
/// and never while one runs (scene files are read on worker threads). Reading is thread-safe when
/// the source's `ReadWhole` is.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ironpaw {

class AssetFileSource {
public:
    virtual ~AssetFileSource() = default;
    /// Reads the file at `path` whole into `bytes`. Returns "" on success, else why not ("no such
    /// file", "too big: ...", "cannot read the file: ..."); a file over `maxBytes` is refused before
    /// it is read.
    virtual std::string ReadWhole(const std::string& path, std::size_t maxBytes, std::string& bytes) = 0;
};

namespace AssetFiles {

/// Reads through the current source (see `AssetFileSource::ReadWhole`).
std::string Read(const std::string& path, std::size_t maxBytes, std::string& bytes);
std::string Read(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& bytes);
/// Replaces the source; nullptr restores the file system's.
void SetSource(std::shared_ptr<AssetFileSource> source);

}  // namespace AssetFiles

}  // namespace ironpaw
