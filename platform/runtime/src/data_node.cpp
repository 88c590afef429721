/*
 * Builds a DataNode tree from YAML text and reads typed values out of its scalars. ParseDataText
 * pulls libyaml events one at a time into a builder, which keeps a stack of open lists and maps
 * and attaches a finished node to the container now on top. The builder aborts by throwing, and
 * ParseDataText turns that into an error starting with "line N". ParseDataFile adds the file read
 * and an optional cache keyed by the file's content. Scalars stay text until an accessor is asked
 * for an integer, a number or a bool, so a wrong type shows up at the reader, not in the parse.
 */
#include "runtime/data_node.h"

#include <yaml.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "data_file.h"
#include "runtime/asset_files.h"

namespace ironpaw {

namespace {

/// Thrown inside the builder to abort with a message at a line; caught in ParseDataText.
struct BuildError {
    int line;
    std::string message;
};

/// Owns one libyaml event.
struct Event {
    // Zeroed so that the destructor has an empty event to delete when the parser fails before
    // filling it in.
    yaml_event_t e{};
    ~Event() { yaml_event_delete(&e); }
};

// libyaml gives a null pointer for an absent anchor; the builder takes the empty string to mean
// the same.
std::string Text(const yaml_char_t* s) {
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

/// Builds the DataNode tree from the parser's events. Aliases are expanded by copying, so a file of
/// nested aliases could blow up to billions of nodes: the count is checked as they are copied.
class TreeBuilder {
public:
    DataNode root;

    void Handle(const yaml_event_t& e) {
        // libyaml counts lines from 0, messages count from 1.
        const int line = static_cast<int>(e.start_mark.line) + 1;
        switch (e.type) {
            case YAML_DOCUMENT_START_EVENT:
                // Without this check a second document would silently replace root in Deliver.
                if (++documents_ > 1) throw BuildError{line, "a file holds one document"};
                break;
            case YAML_SCALAR_EVENT:
                Scalar(e, line);
                break;
            case YAML_ALIAS_EVENT:
                Alias(Text(e.data.alias.anchor), line);
                break;
            case YAML_SEQUENCE_START_EVENT:
                Open(DataNode::Kind::Sequence, line, e.data.sequence_start.tag, e.data.sequence_start.anchor);
                break;
            case YAML_MAPPING_START_EVENT:
                Open(DataNode::Kind::Map, line, e.data.mapping_start.tag, e.data.mapping_start.anchor);
                break;
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT:
                Close();
                break;
            default:
                break;
        }
    }

private:
    // A list or map whose end event has not come yet.
    struct Frame {
        DataNode node;
        std::string anchor;
        // The node count before this node was counted, so that Close gets the size of the whole
        // subtree, itself included, by subtraction.
        size_t firstNodeCount = 0;
        // Map under construction: the key waiting for its value, and (for big maps) the keys seen.
        bool haveKey = false;
        std::string key;
        int keyLine = 0;
        std::unordered_set<std::string> keys;
    };
    // Small maps look for a duplicate key by scanning; bigger ones keep a set.
    static constexpr size_t kScanKeys = 16;

    std::vector<Frame> stack_;
    // Holds copies, because the original is moved into its parent as soon as it is finished. An
    // anchor name used again replaces the earlier node.
    std::unordered_map<std::string, std::pair<DataNode, size_t>> anchors_;  // node, size in nodes
    // Anchors of the lists and maps still on the stack. An alias to one of them would have to
    // contain itself.
    std::unordered_set<std::string> open_;
    size_t nodeCount_ = 0;
    int documents_ = 0;

    // Aliases count at their expanded size. A list of ten scalars is 11 nodes; a list of ten
    // aliases to it adds 10 * 11 + 1 = 111 more.
    void Count(size_t n, int line) {
        nodeCount_ += n;
        if (nodeCount_ > kMaxDataNodes)
            throw BuildError{line, "the file expands to too many values (the limit is " +
                                       std::to_string(kMaxDataNodes) + ")"};
    }

    // Both accepted tags force text, so a plain 12 tagged as a string is no longer read as an
    // integer. Other tags are refused rather than ignored.
    static void CheckTag(const yaml_char_t* rawTag, int line, bool& quoted) {
        if (!rawTag) return;
        const char* tag = reinterpret_cast<const char*>(rawTag);
        if (std::strcmp(tag, "!") == 0 || std::strcmp(tag, "tag:yaml.org,2002:str") == 0) {
            quoted = true;
            return;
        }
        throw BuildError{line, "unsupported tag '" + std::string(tag) + "'"};
    }

    void Scalar(const yaml_event_t& e, int line) {
        const auto& s = e.data.scalar;
        DataNode n;
        n.line = line;
        // Every style but plain counts as quoted, block text included, and the typed accessors
        // refuse quoted scalars.
        n.quoted = s.style != YAML_PLAIN_SCALAR_STYLE;
        CheckTag(s.tag, line, n.quoted);
        const char* value = reinterpret_cast<const char*>(s.value);
        const size_t length = s.length;
        // The length is compared first, so memcmp never reads past a shorter value. Only unquoted
        // text can be null: an empty pair of quotes stays an empty text.
        const bool nullText =
            length == 0 || (length == 1 && value[0] == '~') ||
            (length == 4 && (std::memcmp(value, "null", 4) == 0 || std::memcmp(value, "Null", 4) == 0 ||
                             std::memcmp(value, "NULL", 4) == 0));
        if (!n.quoted && nullText) {
            n.kind = DataNode::Kind::Null;
        } else {
            n.kind = DataNode::Kind::Scalar;
            n.scalar.assign(value, length);
        }
        Count(1, line);
        Deliver(std::move(n), Text(s.anchor), 1);
    }

    void Alias(const std::string& anchor, int line) {
        // Tested before anchors_, where an earlier, finished node may still sit under the same
        // name.
        if (open_.count(anchor)) throw BuildError{line, "an alias refers to a node that contains it"};
        auto it = anchors_.find(anchor);
        if (it == anchors_.end()) throw BuildError{line, "unknown alias"};
        // Counted before the copy is made, so an expansion over the limit is refused without
        // allocating it.
        Count(it->second.second, line);
        DataNode copy = it->second.first;
        // Only the top node takes the alias's line; its children keep the lines they were written
        // on.
        copy.line = line;
        Deliver(std::move(copy), {}, 0);
    }

    void Open(DataNode::Kind kind, int line, const yaml_char_t* tag, const yaml_char_t* anchor) {
        bool quoted = false;
        CheckTag(tag, line, quoted);
        if (stack_.size() >= kMaxDataDepth) throw BuildError{line, "values nest too deeply"};
        // Refuses a list or map as a key at its opening line, before its contents are read.
        // Deliver catches the other bad keys, such as null or an alias to a list.
        if (!stack_.empty() && stack_.back().node.IsMap() && !stack_.back().haveKey)
            throw BuildError{line, "a map key must be plain text"};
        Frame f;
        f.node.kind = kind;
        f.node.line = line;
        f.anchor = Text(anchor);
        f.firstNodeCount = nodeCount_;
        if (!f.anchor.empty()) open_.insert(f.anchor);
        Count(1, line);
        stack_.push_back(std::move(f));
    }

    // The frame is popped before it is delivered, so that Deliver finds the parent on top of the
    // stack, or an empty stack for the root.
    void Close() {
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        if (!f.anchor.empty()) open_.erase(f.anchor);
        if (f.node.IsMap() && f.haveKey) throw BuildError{f.keyLine, "map key without a value"};
        Deliver(std::move(f.node), f.anchor, nodeCount_ - f.firstNodeCount);
    }

    // Also records the key once the map is big, so after a false answer the caller must go on to
    // add it. The set is filled from the entries on the first call that finds 16 of them; from
    // then on each new key is inserted as it is checked.
    static bool SeenKey(Frame& map, const std::string& key) {
        if (map.node.entries.size() < kScanKeys) {
            for (const DataNodeEntry& entry : map.node.entries)
                if (entry.first == key) return true;
            return false;
        }
        if (map.keys.empty())
            for (const DataNodeEntry& entry : map.node.entries)
                map.keys.insert(entry.first);
        return !map.keys.insert(key).second;
    }

    // Places a finished node. In a map, nodes arrive in turn as key and value, and haveKey tells
    // which one this is. `size` matters only together with an anchor.
    void Deliver(DataNode n, const std::string& anchor, size_t size) {
        // The copy is taken here because n is moved away below.
        if (!anchor.empty()) anchors_[anchor] = {n, size};
        if (stack_.empty()) {
            root = std::move(n);
            return;
        }
        Frame& parent = stack_.back();
        if (parent.node.IsSequence()) {
            parent.node.items.push_back(std::move(n));
            return;
        }
        if (!parent.haveKey) {
            if (!n.IsScalar()) throw BuildError{n.line, "a map key must be plain text"};
            if (SeenKey(parent, n.scalar)) throw BuildError{n.line, "duplicate key '" + n.scalar + "'"};
            parent.haveKey = true;
            parent.key = std::move(n.scalar);
            parent.keyLine = n.line;
            return;
        }
        // The parser reports an absent value ("key:") at the next token; the key's line is the
        // one an author looks for.
        if (n.IsNull()) n.line = parent.keyLine;
        parent.node.entries.emplace_back(std::move(parent.key), std::move(n));
        parent.haveKey = false;
        parent.key.clear();
    }
};

std::string ParserProblem(const yaml_parser_t& parser) {
    const char* problem = parser.problem ? parser.problem : "the text cannot be read";
    if (parser.error == YAML_MEMORY_ERROR) return "line 0: out of memory";
    std::string out = "line " + std::to_string(parser.problem_mark.line + 1) + ": " + problem;
    if (parser.context)
        out += std::string(" (") + parser.context + " that starts on line " +
               std::to_string(parser.context_mark.line + 1) + ")";
    return out;
}

// Needed because from_chars itself accepts "inf" and "nan". It is only a filter: "1-2" passes here
// and is refused later, when from_chars stops before the end.
bool IsPlainNumberText(const std::string& s) {
    // YAML's special floats (.inf, .nan) are refused: no authored value wants them.
    return !s.empty() && s.find_first_not_of("0123456789+-.eE") == std::string::npos;
}

Error ParseError(std::string message) {
    Error e;
    e.message = std::move(message);
    return e;
}

}  // namespace

// A linear scan. The pointer leads into this node's entries, so it lasts only while they are
// unchanged.
const DataNode* DataNode::Find(const std::string& key) const {
    if (!IsMap()) return nullptr;
    for (auto& [k, v] : entries)
        if (k == key) return &v;
    return nullptr;
}

// Reads "+12" as 12 and "0x1F" as 31. "1.0", "12px" and values too big for long long give nothing.
std::optional<long long> DataNode::AsInteger() const {
    if (!IsScalar() || quoted || scalar.empty()) return std::nullopt;
    const char* begin = scalar.data();
    const char* end = begin + scalar.size();
    // from_chars does not take a leading plus sign.
    if (*begin == '+') ++begin;
    if (begin == end || *begin == '+') return std::nullopt;
    int base = 10;
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;  // bit masks read best in hex
        base = 16;
        // from_chars accepts a minus sign in any base, so "0x-5" would otherwise be read as -5.
        if (*begin == '-') return std::nullopt;
    }
    long long v = 0;
    auto [ptr, ec] = std::from_chars(begin, end, v, base);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return v;
}

std::optional<double> DataNode::AsNumber() const {
    if (!IsScalar() || quoted || !IsPlainNumberText(scalar)) return std::nullopt;
    const char* begin = scalar.data();
    const char* end = begin + scalar.size();
    if (*begin == '+') ++begin;
    if (begin == end || *begin == '+') return std::nullopt;
    double v = 0;
    auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Only these spellings count; words such as "yes" or "on" stay text.
std::optional<bool> DataNode::AsBool() const {
    if (!IsScalar() || quoted) return std::nullopt;
    if (scalar == "true" || scalar == "True" || scalar == "TRUE") return true;
    if (scalar == "false" || scalar == "False" || scalar == "FALSE") return false;
    return std::nullopt;
}

Result<DataNode> ParseDataText(const std::string& text) {
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) return ParseError("line 0: out of memory");
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::string error;
    DataNode out;
    try {
        TreeBuilder builder;
        for (bool end = false; !end;) {
            // Lives for one round, so the event is freed even when Handle throws. The builder
            // copies the text it keeps.
            Event event;
            if (!yaml_parser_parse(&parser, &event.e)) {
                error = ParserProblem(parser);
                break;
            }
            end = event.e.type == YAML_STREAM_END_EVENT;
            builder.Handle(event.e);
        }
        if (error.empty()) out = std::move(builder.root);
    } catch (const BuildError& e) {
        error = "line " + std::to_string(e.line) + ": " + e.message;
    } catch (const std::bad_alloc&) {
        error = "line 0: out of memory";
    } catch (const std::exception& e) {
        error = std::string("line 0: ") + e.what();
    }
    // Placed after the handlers, so that a failed parse frees the parser too.
    yaml_parser_delete(&parser);
    if (!error.empty()) return ParseError(std::move(error));
    if (out.line == 0) out.line = 1;
    return out;
}

// The file is read even when a cached tree exists, because the key comes from its content: an
// edited file gets a new key and misses the old entry.
Result<DataNode> ParseDataFile(const std::string& path, const std::string& cacheFolder) {
    std::string text;
    std::string problem = AssetFiles::Read(path, kMaxDataFileBytes, text);
    if (!problem.empty()) return ParseError(std::move(problem));
    if (cacheFolder.empty()) return ParseDataText(text);
    const data_file::CacheKey key = data_file::KeyOf(text);
    try {
        if (auto cached = data_file::ReadCached(cacheFolder, key)) return std::move(*cached);
    } catch (const std::bad_alloc&) {
        // A damaged entry claiming too much: the text is the source, parse it.
    }
    Result<DataNode> parsed = ParseDataText(text);
    // Only good parses are stored, so a broken file reports its error on every load.
    if (parsed) data_file::WriteCached(cacheFolder, key, parsed.Get());
    return parsed;
}

}  // namespace ironpaw
