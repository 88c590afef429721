/*
 * Implements an insertion-ordered map of string keys to typed values, with bitwise equality and a
 * check for decimal text. The entries live in one array that lookups scan while it is small; past
 * the threshold, a hash index of positions into that array takes over, and an empty index means
 * "scan". Set and Remove must keep that index in step with the array. Copying, moving and
 * destroying are written so that nested maps neither recurse on destruction nor break when one is
 * assigned to its ancestor.
 */
#include <nrbf/value.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <utility>

namespace ironpaw::nrbf {

namespace {

// Below this many entries a linear scan beats hashing the key.
constexpr std::size_t kIndexThreshold = 8;

std::size_t HashKey(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

// Compares bits, not numbers: a NaN equals a NaN with the same bits, while 0.0 and -0.0 differ,
// although == says the opposite in both cases.
bool SameFloat(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace

bool operator==(const Vector3Record& a, const Vector3Record& b) {
    return SameFloat(a.x, b.x) && SameFloat(a.y, b.y) && SameFloat(a.z, b.z);
}

bool operator==(const Value& a, const Value& b) {
    // Once the alternatives are known to match, the std::get calls below cannot throw.
    if (a.data_.index() != b.data_.index()) return false;
    if (const float* f = std::get_if<float>(&a.data_)) return SameFloat(*f, std::get<float>(b.data_));
    if (const double* d = std::get_if<double>(&a.data_))
        return std::bit_cast<std::uint64_t>(*d) == std::bit_cast<std::uint64_t>(std::get<double>(b.data_));
    return a.data_ == b.data_;
}

Map::Map() = default;

Map::~Map() {
    // A nested map would be destroyed by recursion through Value and MapEntry, one stack frame chain per
    // level. Instead, move every nested map out into a flat list before anything is destroyed; each map in
    // the list then only holds leaves, or maps that are already empty.
    bool nested = false;
    for (const MapEntry& entry : entries_) {
        if (const Map* child = entry.value.AsMap(); child != nullptr && !child->entries_.empty()) {
            nested = true;
            break;
        }
    }
    if (!nested) return;
    std::vector<Map> pending;
    auto detach = [&pending](Map& map) {
        for (MapEntry& entry : map.entries_) {
            if (Map* child = entry.value.AsMap(); child != nullptr && !child->entries_.empty()) {
                pending.push_back(std::move(*child));
            }
        }
    };
    detach(*this);
    while (!pending.empty()) {
        // Its nested maps move to the list before it is destroyed at the end of this turn, so its
        // own destructor finds nothing nested and returns early. Stack use stays the same however
        // deep the tree is.
        Map current = std::move(pending.back());
        pending.pop_back();
        detach(current);
    }
}

Map::Map(const Map& other) = default;
Map::Map(Map&& other) noexcept = default;
Map& Map::operator=(const Map& other) {
    // Copy first: `other` may live inside this map (a nested map assigned to its ancestor).
    Map copy(other);
    return *this = std::move(copy);
}

Map& Map::operator=(Map&& other) noexcept {
    if (this != &other) {
        Map old(std::move(*this));  // destroyed without recursion by ~Map
        // `other` may be nested in this map's former entries. `old` keeps those alive until the
        // block ends, so `other` can still be read and cleared here.
        entries_ = std::move(other.entries_);
        index_ = std::move(other.index_);
        other.entries_.clear();
        other.index_.clear();
    }
    return *this;
}

// The index is not checked; it must be below the number of entries.
const MapEntry& Map::At(std::size_t index) const {
    return entries_[index];
}
const MapEntry* Map::begin() const {
    return entries_.data();
}
const MapEntry* Map::end() const {
    return entries_.data() + entries_.size();
}

// Returns the position in entries_, or kNone. With an index, it probes slot after slot from the
// key's hash; slots hold position + 1, so 0 marks a free one and ends the search.
std::size_t Map::IndexOf(std::string_view key) const {
    if (index_.empty()) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].key == key) return i;
        }
        return kNone;
    }
    // The index size is a power of two, so the mask wraps the slot number. At most half the slots
    // are used, so the loop meets a free one even when the key is absent.
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = HashKey(key) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t position = index_[slot];
        if (position == 0) return kNone;
        if (entries_[position - 1].key == key) return position - 1;
    }
}

// The key must not be in the index yet, and a slot must be free, or the loop would not end.
void Map::IndexInsert(std::size_t position) {
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = HashKey(entries_[position].key) & mask;
    while (index_[slot] != 0)
        slot = (slot + 1) & mask;
    index_[slot] = static_cast<std::uint32_t>(position + 1);
}

// Leaves at least two slots per entry: 9 entries need 18, so 16 doubles to 32. At 8 entries or
// fewer the index stays empty and IndexOf scans.
void Map::RebuildIndex() {
    index_.clear();
    if (entries_.size() <= kIndexThreshold) return;
    std::size_t capacity = 16;
    while (capacity < entries_.size() * 2)
        capacity *= 2;
    index_.assign(capacity, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        IndexInsert(i);
}

const Value* Map::Find(std::string_view key) const {
    const std::size_t i = IndexOf(key);
    return i == kNone ? nullptr : &entries_[i].value;
}

Value* Map::Find(std::string_view key) {
    const std::size_t i = IndexOf(key);
    return i == kNone ? nullptr : &entries_[i].value;
}

// An existing key keeps its place and only its value changes; a new one goes to the end. The
// returned reference points into entries_, so adding or removing entries can invalidate it.
Value& Map::Set(std::string_view key, Value value) {
    if (const std::size_t i = IndexOf(key); i != kNone) {
        entries_[i].value = std::move(value);
        return entries_[i].value;
    }
    entries_.push_back(MapEntry{std::string(key), std::move(value)});
    if (index_.empty()) {
        if (entries_.size() > kIndexThreshold) RebuildIndex();
    } else if (entries_.size() * 2 > index_.size()) {
        RebuildIndex();
    } else {
        IndexInsert(entries_.size() - 1);
    }
    return entries_.back().value;
}

bool Map::Remove(std::string_view key) {
    const std::size_t i = IndexOf(key);
    if (i == kNone) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    // Erasing shifts the later entries down by one, which makes their stored positions wrong, so
    // the index is built anew. Each removal therefore costs time in proportion to the map's size.
    RebuildIndex();
    return true;
}

void Map::Clear() {
    *this = Map();
}

void Map::Reserve(std::size_t count) {
    entries_.reserve(count);
}

// Order counts: two maps with the same entries in a different order are not equal.
bool operator==(const Map& a, const Map& b) {
    if (a.entries_.size() != b.entries_.size()) return false;
    for (std::size_t i = 0; i < a.entries_.size(); ++i) {
        if (a.entries_[i].key != b.entries_[i].key || !(a.entries_[i].value == b.entries_[i].value))
            return false;
    }
    return true;
}

std::string_view KindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::Null:
            return "null";
        case ValueKind::Bool:
            return "bool";
        case ValueKind::Int32:
            return "int32";
        case ValueKind::Float:
            return "float";
        case ValueKind::String:
            return "string";
        case ValueKind::Vector3:
            return "vector3";
        case ValueKind::Map:
            return "map";
        case ValueKind::Byte:
            return "byte";
        case ValueKind::SByte:
            return "sbyte";
        case ValueKind::Int16:
            return "int16";
        case ValueKind::UInt16:
            return "uint16";
        case ValueKind::UInt32:
            return "uint32";
        case ValueKind::Int64:
            return "int64";
        case ValueKind::UInt64:
            return "uint64";
        case ValueKind::Double:
            return "double";
        case ValueKind::Char:
            return "char";
        case ValueKind::Decimal:
            return "decimal";
        case ValueKind::TimeSpan:
            return "timespan";
        case ValueKind::DateTime:
            return "datetime";
    }
    return "unknown";
}

// Accepts an optional minus, digits without a needless leading zero, and optionally a point with 1
// to 28 digits. "-0.50" passes; "007", "1.", ".5", "+1" and "1e5" do not.
bool IsValidDecimal(std::string_view text) {
    // The largest mantissa a decimal holds: 2^96 - 1.
    static constexpr std::string_view kMaxMantissa = "79228162514264337593543950335";
    std::size_t at = 0;
    if (at < text.size() && text[at] == '-') ++at;
    auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return text.substr(start, at - start);
    };
    const std::string_view whole = digits();
    if (whole.empty() || (whole.size() > 1 && whole[0] == '0')) return false;
    std::string_view fraction;
    if (at < text.size() && text[at] == '.') {
        ++at;
        fraction = digits();
        if (fraction.empty() || fraction.size() > 28) return false;
    }
    if (at != text.size()) return false;
    std::string mantissa = std::string(whole) + std::string(fraction);
    // Leading zeros do not count towards the mantissa. For "0.00" the search finds no other digit
    // and returns npos, which min turns into the full size, so the mantissa becomes empty and
    // passes as short enough.
    mantissa.erase(0, std::min(mantissa.find_first_not_of('0'), mantissa.size()));
    if (mantissa.size() != kMaxMantissa.size()) return mantissa.size() < kMaxMantissa.size();
    // With equal lengths, comparing the digits as text gives the same order as comparing the
    // numbers.
    return mantissa <= kMaxMantissa;
}

}  // namespace ironpaw::nrbf
