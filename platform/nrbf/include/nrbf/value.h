#pragma once
/// The value tree of a save file.
///
/// A save file holds one string-keyed map. Its values are null, strings, the vector record, nested
/// maps and every primitive type of the format (booleans, the signed and unsigned integers of 8 to 64
/// bits, single and double precision, characters, decimals, time spans and dates). The game's own
/// components store booleans, 32-bit integers, floats and vectors; the rest is carried through a load
/// and a save unchanged, so that entries of entities not in the scene survive whatever they hold.
/// `Value` and `Map` are plain values: copying copies the whole tree, and no value refers to another.
///
/// Strings are UTF-8 bytes. The writer refuses invalid UTF-8 and the reader never produces it, because
/// the platform's reader would silently replace such bytes and the next save would lose them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ironpaw::nrbf {

/// The vector record of the save file (class "KRTOOLS.DataManagement.SaveSystem.SerializableVector3"):
/// three single-precision members stored exactly as given. What they mean (a position in metres, Euler
/// angles in degrees) is up to the component that saved them.
struct Vector3Record {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    /// Bitwise equality: a NaN equals the same NaN and 0 differs from -0, which is what a round trip keeps.
    friend bool operator==(const Vector3Record& a, const Vector3Record& b);
};

/// A decimal number as the format stores it: its text in the invariant culture ("-12.50"): an optional
/// minus sign, digits without leading zeros, and optionally a point and 1 to 28 more digits; at most
/// 29 significant digits whose value fits 96 bits. The text is kept as read, so that it writes back
/// byte for byte (the trailing zeros are part of the value's scale).
struct Decimal {
    std::string text;
    friend bool operator==(const Decimal&, const Decimal&) = default;
};

/// A time span in ticks of 100 ns.
struct TimeSpan {
    std::int64_t ticks = 0;
    friend bool operator==(const TimeSpan&, const TimeSpan&) = default;
};

/// A date as the format stores it: ticks of 100 ns since 0001-01-01 in the low 62 bits, the kind
/// (0 unspecified, 1 universal time, 2 and 3 local time) in the top two bits.
struct DateTime {
    std::uint64_t bits = 0;
    std::uint64_t Ticks() const { return bits & 0x3FFFFFFFFFFFFFFFull; }
    unsigned Kind() const { return static_cast<unsigned>(bits >> 62); }
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

/// The kinds of value a save file can hold. `Char` is one UTF-16 code unit that is not a surrogate.
enum class ValueKind {
    Null,
    Bool,
    Int32,
    Float,
    String,
    Vector3,
    Map,
    Byte,
    SByte,
    Int16,
    UInt16,
    UInt32,
    Int64,
    UInt64,
    Double,
    Char,
    Decimal,
    TimeSpan,
    DateTime,
};

class Value;
struct MapEntry;

/// A string-keyed map that keeps its entries in the order they were first set (for a map read from
/// a file: the order of the file). Lookups are by exact bytes of the key and take constant time.
///
/// Destroying a map does not recurse on its nesting, so trees of any depth can be dropped safely;
/// copying and comparing do recurse (trees read from files are at most `ReadLimits::maxDepth` deep).
class Map {
public:
    Map();
    ~Map();
    Map(const Map& other);
    Map(Map&& other) noexcept;
    Map& operator=(const Map& other);
    Map& operator=(Map&& other) noexcept;

    /// Number of entries.
    std::size_t Size() const;
    /// True when the map has no entries.
    bool Empty() const;

    /// The value under `key`, or nullptr. The pointer is valid until the map is next changed.
    const Value* Find(std::string_view key) const;
    /// The value under `key`, or nullptr. The pointer is valid until the map is next changed.
    Value* Find(std::string_view key);
    /// True when an entry with `key` exists.
    bool Contains(std::string_view key) const { return IndexOf(key) != kNone; }

    /// Stores `value` under `key`. An existing entry keeps its place and takes the new value; a new key
    /// is appended at the end. Returns the stored value (valid until the map is next changed).
    Value& Set(std::string_view key, Value value);
    /// Removes the entry under `key`; later entries move up one place. Returns false when there was none.
    bool Remove(std::string_view key);
    /// Removes every entry.
    void Clear();
    /// Makes room for `count` entries in total, so that adding them does not reallocate.
    void Reserve(std::size_t count);

    /// The entries in order. Keys cannot be changed through this view; use `Find` or `Set` to change values.
    std::span<const MapEntry> Entries() const;
    /// The entry at `index` [Limit: < Size()].
    const MapEntry& At(std::size_t index) const;
    const MapEntry* begin() const;
    const MapEntry* end() const;

    /// Same keys with equal values in the same order.
    friend bool operator==(const Map& a, const Map& b);

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t IndexOf(std::string_view key) const;
    void RebuildIndex();
    void IndexInsert(std::size_t position);

    std::vector<MapEntry> entries_;
    // Open-addressing table of entry positions + 1 (0 = free slot). Left empty while the map is small,
    // where a scan of the keys is faster than hashing.
    std::vector<std::uint32_t> index_;
};

/// One value of the tree: null by default.
///
/// Construction is from exactly the stored types (`std::int64_t` makes an Int64, `double` a Double,
/// `char16_t` a Char); other types (`char`, `long long`, `long double`) do not convert silently and
/// fail to compile, so a value never changes type on the way to disk.
class Value {
public:
    /// Null.
    Value() = default;
    /// Null.
    Value(std::nullptr_t) {}
    Value(bool value) : data_(value) {}
    Value(std::int32_t value) : data_(value) {}
    Value(float value) : data_(value) {}
    Value(std::string value) : data_(std::move(value)) {}
    Value(std::string_view value) : data_(std::string(value)) {}
    Value(const char* value) : data_(std::string(value)) {}
    Value(Vector3Record value) : data_(value) {}
    Value(Map value) : data_(std::move(value)) {}
    Value(std::uint8_t value) : data_(value) {}
    Value(std::int8_t value) : data_(value) {}
    Value(std::int16_t value) : data_(value) {}
    Value(std::uint16_t value) : data_(value) {}
    Value(std::uint32_t value) : data_(value) {}
    Value(std::int64_t value) : data_(value) {}
    Value(std::uint64_t value) : data_(value) {}
    Value(double value) : data_(value) {}
    Value(char16_t value) : data_(value) {}
    Value(Decimal value) : data_(std::move(value)) {}
    Value(TimeSpan value) : data_(value) {}
    Value(DateTime value) : data_(value) {}
    template <typename T>
    Value(T) = delete;

    /// Which kind of value this is.
    ValueKind Kind() const { return static_cast<ValueKind>(data_.index()); }
    bool IsNull() const { return Kind() == ValueKind::Null; }

    /// The boolean, or nullptr when the value is of another kind (likewise for the other accessors).
    const bool* AsBool() const { return std::get_if<bool>(&data_); }
    const std::int32_t* AsInt32() const { return std::get_if<std::int32_t>(&data_); }
    const float* AsFloat() const { return std::get_if<float>(&data_); }
    const std::string* AsString() const { return std::get_if<std::string>(&data_); }
    const Vector3Record* AsVector3() const { return std::get_if<Vector3Record>(&data_); }
    const Map* AsMap() const { return std::get_if<Map>(&data_); }
    Map* AsMap() { return std::get_if<Map>(&data_); }
    const std::int64_t* AsInt64() const { return std::get_if<std::int64_t>(&data_); }
    const double* AsDouble() const { return std::get_if<double>(&data_); }
    /// The value as its stored type `T` (any of the constructor types above), or nullptr.
    template <typename T>
    const T* As() const {
        return std::get_if<T>(&data_);
    }

    /// Same kind and same contents; floats and doubles compare bitwise (see `Vector3Record`).
    friend bool operator==(const Value& a, const Value& b);

private:
    // In ValueKind order.
    std::variant<std::monostate, bool, std::int32_t, float, std::string, Vector3Record, Map, std::uint8_t,
                 std::int8_t, std::int16_t, std::uint16_t, std::uint32_t, std::int64_t, std::uint64_t, double,
                 char16_t, Decimal, TimeSpan, DateTime>
        data_;
};

/// One entry of a `Map`.
struct MapEntry {
    std::string key;
    Value value;
};

inline std::size_t Map::Size() const {
    return entries_.size();
}
inline bool Map::Empty() const {
    return entries_.empty();
}
inline std::span<const MapEntry> Map::Entries() const {
    return entries_;
}

/// Name of a kind as the dump tool prints it: "null", "bool", "int32", "float", "string", "vector3",
/// "map", "byte", "sbyte", "int16", "uint16", "uint32", "int64", "uint64", "double", "char", "decimal",
/// "timespan", "datetime".
std::string_view KindName(ValueKind kind);

/// True when `text` is a decimal as the format stores it (see `Decimal`).
bool IsValidDecimal(std::string_view text);

}  // namespace ironpaw::nrbf
