#pragma once
/// A parsed authored file: scalars, sequences and maps, each with the line it came from.
///
/// Authored files are YAML; they are parsed into this tree (off the main thread for scene loads),
/// so that loaders and field codecs never see the parser and every error can name its line.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ironpaw {

struct DataNode {
    enum class Kind { Null, Scalar, Sequence, Map };
    Kind kind = Kind::Null;
    std::string scalar;
    /// The scalar was quoted in the file (so "5" is a string, not a number).
    bool quoted = false;
    std::vector<DataNode> items;                            // Sequence
    std::vector<std::pair<std::string, DataNode>> entries;  // Map, in file order
    int line = 0;                                           // 1-based

    bool IsNull() const { return kind == Kind::Null; }
    bool IsScalar() const { return kind == Kind::Scalar; }
    bool IsSequence() const { return kind == Kind::Sequence; }
    bool IsMap() const { return kind == Kind::Map; }
    /// Entry of a map, or nullptr.
    const DataNode* Find(const std::string& key) const;
    std::optional<long long> AsInteger() const;
    std::optional<double> AsNumber() const;
    std::optional<bool> AsBool() const;
};

/// Parses YAML text. On a syntax error returns false and sets `error` ("line N: ...").
bool ParseDataText(const std::string& text, DataNode& out, std::string& error);
/// Reads and parses a file. On failure returns false and sets `error`.
bool ParseDataFile(const std::string& path, DataNode& out, std::string& error);

}  // namespace ironpaw
