#include "runtime/data_node.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_set>

namespace ironpaw {

namespace {

// Aliases are expanded by copying, so a file of nested aliases could blow up to billions of nodes;
// no authored file comes near these limits.
constexpr size_t kMaxNodes = 500'000;
constexpr size_t kMaxDepth = 200;

/// Thrown inside the handler to abort with a message at a line; caught in ParseDataText.
struct BuildError {
    int line;
    std::string message;
};

/// Builds the DataNode tree from the parser's events. yaml-cpp's own node tree would lose the
/// quoting of scalars and share aliased nodes, so the tree is built here from the events instead.
class TreeBuilder : public YAML::EventHandler {
public:
    DataNode root;
    int documents = 0;

    void OnDocumentStart(const YAML::Mark& mark) override {
        if (++documents > 1) throw BuildError{mark.line + 1, "a file holds one document"};
    }
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        DataNode n;
        n.kind = DataNode::Kind::Null;
        n.line = mark.line + 1;
        Add(std::move(n), anchor);
    }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        if (open_.count(anchor))
            throw BuildError{mark.line + 1, "an alias refers to a node that contains it"};
        auto it = anchors_.find(anchor);
        if (it == anchors_.end()) throw BuildError{mark.line + 1, "unknown alias"};
        Count(it->second.second);
        DataNode copy = it->second.first;
        copy.line = mark.line + 1;
        Add(std::move(copy), 0);
    }
    void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  const std::string& value) override {
        DataNode n;
        n.kind = DataNode::Kind::Scalar;
        n.line = mark.line + 1;
        n.scalar = value;
        if (tag == "!" || tag == "tag:yaml.org,2002:str") {
            n.quoted = true;
        } else if (tag != "?" && !tag.empty()) {
            throw BuildError{n.line, "unsupported tag '" + tag + "'"};
        }
        Add(std::move(n), anchor);
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        Open(DataNode::Kind::Sequence, mark, tag, anchor);
    }
    void OnSequenceEnd() override { Close(); }
    void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        Open(DataNode::Kind::Map, mark, tag, anchor);
    }
    void OnMapEnd() override { Close(); }

private:
    struct Frame {
        DataNode node;
        YAML::anchor_t anchor = 0;
        size_t firstNodeCount = 0;
        // Map under construction: the key waiting for its value, and the keys seen so far.
        bool haveKey = false;
        std::string key;
        int keyLine = 0;
        std::unordered_set<std::string> keys;
    };
    std::vector<Frame> stack_;
    std::map<YAML::anchor_t, std::pair<DataNode, size_t>> anchors_;  // node and its size in nodes
    std::unordered_set<YAML::anchor_t> open_;
    size_t nodeCount_ = 0;

    void Count(size_t n) {
        nodeCount_ += n;
        if (nodeCount_ > kMaxNodes) throw BuildError{0, "the file expands to too many values"};
    }

    void Open(DataNode::Kind kind, const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor) {
        if (tag != "?" && !tag.empty() && tag != "!")
            throw BuildError{mark.line + 1, "unsupported tag '" + tag + "'"};
        if (stack_.size() >= kMaxDepth) throw BuildError{mark.line + 1, "values nest too deeply"};
        if (!stack_.empty() && stack_.back().node.IsMap() && !stack_.back().haveKey)
            throw BuildError{mark.line + 1, "a map key must be plain text"};
        Frame f;
        f.node.kind = kind;
        f.node.line = mark.line + 1;
        f.anchor = anchor;
        f.firstNodeCount = nodeCount_;
        if (anchor) open_.insert(anchor);
        Count(1);
        stack_.push_back(std::move(f));
    }

    void Close() {
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        if (f.anchor) open_.erase(f.anchor);
        if (f.node.IsMap() && f.haveKey) throw BuildError{f.keyLine, "map key without a value"};
        Deliver(std::move(f.node), f.anchor, nodeCount_ - f.firstNodeCount);
    }

    void Add(DataNode n, YAML::anchor_t anchor) {
        Count(1);
        Deliver(std::move(n), anchor, 1);
    }

    void Deliver(DataNode n, YAML::anchor_t anchor, size_t size) {
        if (anchor) anchors_[anchor] = {n, size};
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
            if (!parent.keys.insert(n.scalar).second)
                throw BuildError{n.line, "duplicate key '" + n.scalar + "'"};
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

bool IsPlainNumberText(const std::string& s) {
    // YAML's special floats (.inf, .nan) are refused: no authored value wants them.
    return !s.empty() && s.find_first_not_of("0123456789+-.eE") == std::string::npos;
}

}  // namespace

const DataNode* DataNode::Find(const std::string& key) const {
    if (!IsMap()) return nullptr;
    for (auto& [k, v] : entries)
        if (k == key) return &v;
    return nullptr;
}

std::optional<long long> DataNode::AsInteger() const {
    if (!IsScalar() || quoted || scalar.empty()) return std::nullopt;
    const char* begin = scalar.data();
    const char* end = begin + scalar.size();
    if (*begin == '+') ++begin;
    if (begin == end || *begin == '+') return std::nullopt;
    int base = 10;
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;  // bit masks read best in hex
        base = 16;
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

std::optional<bool> DataNode::AsBool() const {
    if (!IsScalar() || quoted) return std::nullopt;
    if (scalar == "true" || scalar == "True" || scalar == "TRUE") return true;
    if (scalar == "false" || scalar == "False" || scalar == "FALSE") return false;
    return std::nullopt;
}

bool ParseDataText(const std::string& text, DataNode& out, std::string& error) {
    std::istringstream in(text);
    TreeBuilder builder;
    try {
        YAML::Parser parser(in);
        while (parser.HandleNextDocument(builder)) {
        }
    } catch (const YAML::Exception& e) {
        error = "line " + std::to_string(e.mark.line + 1) + ": " + e.msg;
        return false;
    } catch (const BuildError& e) {
        error = "line " + std::to_string(e.line) + ": " + e.message;
        return false;
    } catch (const std::exception& e) {
        error = std::string("line 0: ") + e.what();
        return false;
    }
    out = std::move(builder.root);
    if (out.line == 0) out.line = 1;
    return true;
}

bool ParseDataFile(const std::string& path, DataNode& out, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "no such file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = "cannot read the file";
        return false;
    }
    return ParseDataText(text.str(), out, error);
}

}  // namespace ironpaw
