#pragma once
/// A parsed authored file: scalars, sequences and maps, each with the line it came from.
///
/// Authored files are YAML; they are parsed into this tree (off the main thread for scene loads),
/// so that loaders and field codecs never see the parser and every error can name its line.
///
/// Limits (an authored file over one is refused with its name, never cut short):
/// - a file holds at most `kMaxDataFileBytes` bytes, checked before it is read;
/// - a file expands to at most `kMaxDataNodes` values (aliases count as copies) and nests at most
///   `kMaxDataDepth` levels.
///
/// Parsed files can be kept in a cache folder (`ParseDataFile`'s `cacheFolder`): a binary copy of
/// the tree, named by a hash of the file's bytes, that loads many times faster than the text. The
/// YAML stays the source: a changed file has a new hash, and a damaged or foreign cache entry is
/// ignored and written again. The folder is made for the user alone, and a folder that is a link,
/// another user's, or open to other users' writes is not used at all (see runtime/user_folders.h).

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/result.h"

namespace ironpaw {

/// Largest authored file read, in bytes (the 10,000-object benchmark scene is about 3 MB).
inline constexpr std::size_t kMaxDataFileBytes = 32u << 20;
/// Most values one file may expand to (about 100 bytes of memory each).
inline constexpr std::size_t kMaxDataNodes = 2'000'000;
/// Deepest nesting of sequences and maps in one file.
inline constexpr std::size_t kMaxDataDepth = 200;

struct DataNodeEntry;

struct DataNode {
    enum class Kind { Null, Scalar, Sequence, Map };
    Kind kind = Kind::Null;
    std::string scalar;
    /// The scalar was quoted in the file (so "5" is a string, not a number).
    bool quoted = false;
    std::vector<DataNode> items;         // Sequence
    std::vector<DataNodeEntry> entries;  // Map, in file order
    int line = 0;                        // 1-based

    bool IsNull() const { return kind == Kind::Null; }
    bool IsScalar() const { return kind == Kind::Scalar; }
    bool IsSequence() const { return kind == Kind::Sequence; }
    bool IsMap() const { return kind == Kind::Map; }
    /// Entry of a map, or nullptr.
    const DataNode* Find(const std::string& key) const;
    std::optional<long long> AsInteger() const;
    /// A finite number; nullopt for text, and for numbers that are out of range of a double.
    std::optional<double> AsNumber() const;
    std::optional<bool> AsBool() const;
};

/// One key and value of a map.
struct DataNodeEntry {
    DataNodeEntry() = default;
    DataNodeEntry(std::string key, DataNode value) : first(std::move(key)), second(std::move(value)) {}
    std::string first;
    DataNode second;
};

/// Parses YAML text. Failure: an `Error` whose message is "line N: what" (N is 0 when the problem
/// has no line, such as running out of memory).
Result<DataNode> ParseDataText(const std::string& text);

/// Reads and parses a file (at most `kMaxDataFileBytes`). With a `cacheFolder`, a cached copy of the
/// same bytes is used when there is one, and one is written after a parse (best effort: a cache that
/// cannot be written only costs speed). Failure: an `Error` whose message is "line N: what" for a
/// problem in the text, or the reason the file cannot be read ("no such file", "too big: ...",
/// "cannot open the file: Permission denied", "a symbolic link loop").
Result<DataNode> ParseDataFile(const std::string& path, const std::string& cacheFolder = "");

}  // namespace ironpaw
