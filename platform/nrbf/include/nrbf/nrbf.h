#pragma once
/// The save file format: the binary object format (MS-NRBF) as the platform's standard serializer writes
/// a string-to-object dictionary.
///
/// Quick guide:
/// - `Write(map)` gives the bytes the platform's serializer writes for the same graph: the root is a
///   `Dictionary<string, object>` record (members "Version", "Comparer", "HashSize", "KeyValuePairs"),
///   nested maps are dictionaries too, booleans, integers and floats are boxed primitives, strings are
///   string records (equal strings are written once and referenced after), and the vector record is a
///   class of the game's code library (`WriteOptions::libraryName`). The bytes are identical to the
///   platform's when its equal strings are one object (as interned strings are) and its dictionaries
///   were only ever added to (their "Version" then equals the entry count).
/// - `Read(bytes)` turns such a file back into a `Map`. It treats the input as hostile: it only builds
///   the shapes above and never looks up code by a class name, parses without recursion, checks every
///   length, count, id and the nesting depth before using it, and never allocates by a count it has not
///   checked against the bytes left. A malformed file gives an `Error` naming the record and its byte
///   offset; nothing throws.
/// - `WriteFile` / `ReadFile` do the same on disk. `WriteFile` never leaves a half-written save: it writes
///   a new file under a unique name beside `<path>`, flushes it, keeps the file it replaces as
///   `<path>.bak` (the previous generation), renames the new one over `<path>` and flushes the folder,
///   so a crash or a full disk keeps the previous file. The file ends in a 16-byte seal (length and
///   CRC-32C of the message) by which `ReadFile` tells any damaged byte, even one that would still
///   parse; the platform's reader stops before the seal, and files without one still read.
/// - Writer and reader share one size limit, `kMaxSaveBytes`: the writer refuses a tree whose file would
///   be larger, so every file written can be read back.
///
/// Functions are reentrant and keep no state between calls.

#include <nrbf/value.h>
#include <runtime/result.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ironpaw::nrbf {

/// The save file's errors and results are the engine's own (`runtime/result.h`): an `Error` carries the
/// byte offset and the record type it is about.
using ironpaw::Error;
using ironpaw::Result;
using ironpaw::Status;

/// Deepest nesting of maps accepted by default; the root map is level 1. A save needs 4 levels.
inline constexpr std::size_t kDefaultMaxDepth = 64;

/// Deepest nesting of records written inside records that the reader accepts. A save nests exactly two
/// (each key/value pair inside its array), whatever the depth of its maps.
inline constexpr std::size_t kMaxRecordNesting = 32;

/// Largest save the writer writes and the reader accepts, in bytes of the message (a file on disk has
/// its 16-byte seal more): 64 MiB. A save of 10,000 entities with three components each takes about
/// 14 MB, so this leaves room for some 45,000.
inline constexpr std::size_t kMaxSaveBytes = 64u << 20;

/// Memory the reader may use by default, in bytes (see `ReadLimits::maxMemoryBytes`).
inline constexpr std::size_t kDefaultMaxReadMemory = 256u << 20;

/// Bounds the reader enforces; an input beyond any of them is refused with an error.
struct ReadLimits {
    /// Largest input accepted, in bytes [Limit: at most 4 GiB - 1].
    std::size_t maxInputBytes = kMaxSaveBytes;
    /// Deepest nesting of maps (root = 1).
    std::size_t maxDepth = kDefaultMaxDepth;
    /// Budget for the memory the reader uses, in bytes: bookkeeping for every record and member read
    /// plus the tree built (a fixed cost per value and the bytes of its strings). Strings and maps
    /// referenced from several places are copied each time, so this also stops a small file of shared
    /// references from expanding into an enormous tree. The save of 10,000 entities above needs about
    /// 35 MB; a 64 MB save about 165 MB.
    std::size_t maxMemoryBytes = kDefaultMaxReadMemory;
};

/// Code library named for the vector record by default. The game reads only files it wrote itself, so
/// any name works as long as it stays the same.
inline constexpr std::string_view kGameLibraryName =
    "Ironpaw.Game, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

/// Choices of the writer.
struct WriteOptions {
    /// Full name of the code library written for the vector record.
    std::string libraryName = std::string(kGameLibraryName);
    /// Deepest nesting of maps written (root = 1); a deeper tree is refused so that every file written can
    /// be read back with the same limit.
    std::size_t maxDepth = kDefaultMaxDepth;
    /// Largest output, in bytes; a tree that would take more is refused, for the same reason.
    std::size_t maxBytes = kMaxSaveBytes;
    /// Largest memory budget reading the output may take (`ReadLimits::maxMemoryBytes`); the writer adds up
    /// what the reader will charge and refuses a tree past it (many tiny entries, or one long string used
    /// under many keys, can need far more memory to read than the file has bytes).
    std::size_t maxReadMemory = kDefaultMaxReadMemory;
    /// `WriteFile` only: keep the file it replaces as the previous generation, `<path>.bak`. The caller
    /// keeps a damaged file aside first, so that only a good file becomes the previous generation.
    bool keepPrevious = true;
};

/// Parses a save file held in memory. The root must be a string-to-object dictionary.
Result<Map> Read(std::span<const std::uint8_t> bytes, const ReadLimits& limits = {});

/// Serializes `root` as the root dictionary of a save file. Fails only for trees the format or the
/// reader cannot carry: invalid UTF-8 in a string, a malformed decimal or a lone surrogate as a char,
/// nesting deeper than `options.maxDepth`, more than `options.maxBytes` bytes or `options.maxReadMemory`
/// bytes of memory to read back, more than 2^31 - 1 objects.
Result<std::vector<std::uint8_t>> Write(const Map& root, const WriteOptions& options = {});

/// Reads and parses the file at `path`, checking its seal when it has one. A missing or unreadable file
/// is an error naming the path and the system's reason; anything but a regular file (a fifo, a device,
/// a folder) is refused at once, without waiting on it. A symbolic link is followed.
Result<Map> ReadFile(const std::filesystem::path& path, const ReadLimits& limits = {});

/// Serializes `root`, seals it and replaces the file at `path` with it atomically (see
/// `ReplaceFileAtomically`), keeping the replaced file as `<path>.bak` unless `options.keepPrevious` is
/// off. On any error the files at `path` and `<path>.bak` are as before.
Status WriteFile(const std::filesystem::path& path, const Map& root, const WriteOptions& options = {});

/// The previous generation kept beside a save: `<path>.bak`.
std::filesystem::path PreviousGenerationOf(const std::filesystem::path& path);

/// Replaces the file at `path` with `bytes`: writes them to a new file with a unique name in the same
/// folder (created exclusively, never through a link, mode 0600), flushes it to the device, optionally
/// makes the file now at `path` the previous generation `<path>.bak` (by a hard link or, where there is
/// none, a flushed copy, renamed into place), renames the new file over `path` and flushes the folder.
/// A `path` that is a symbolic link or anything but a regular file is refused. If any step before the
/// last rename fails, the temporary file is removed, the file at `path` is untouched and the error names
/// the step. If only flushing the folder fails, the new file is in place but may not survive a power
/// cut, and that is reported too.
Status ReplaceFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                             bool keepPrevious = false);

/// The tree as indented JSON: maps are objects in entry order and every value is an object
/// `{"type": <KindName>, "value": ...}`; a vector's value is `{"x": .., "y": .., "z": ..}`. Floats are
/// printed in the shortest form that reads back to the same float; NaN and the infinities, which JSON
/// lacks, are the strings "NaN", "Infinity", "-Infinity". Does not recurse on the nesting.
std::string ToJson(const Map& root);

}  // namespace ironpaw::nrbf
