#pragma once
// Reading authored files whole (size-capped, with the reason when they cannot be read), and the
// cache of parsed files: a binary copy of a DataNode tree, named by a hash of the file's bytes.

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/data_node.h"

namespace ironpaw::data_file {

/// Reads the regular file at `path` into `text`. Returns "" on success, else why not ("no such
/// file", "a symbolic link loop", "too big: ...", "cannot open the file: <reason>", ...).
std::string Read(const std::string& path, std::size_t maxBytes, std::string& text);

struct CacheKey {
    uint64_t hash = 0;
    uint64_t size = 0;
};
CacheKey KeyOf(const std::string& text);

/// Encodes a tree; `Decode` is its inverse and refuses (nullopt) anything it did not write, whatever
/// the bytes.
std::string Encode(const DataNode& root, const CacheKey& key);
std::optional<DataNode> Decode(const std::string& bytes, const CacheKey& key);

/// The cached tree of a file with this key, if the cache folder holds a sound one.
std::optional<DataNode> ReadCached(const std::string& folder, const CacheKey& key);
/// Stores a tree (best effort: written to a unique temporary name, then renamed into place).
void WriteCached(const std::string& folder, const CacheKey& key, const DataNode& root);

}  // namespace ironpaw::data_file
