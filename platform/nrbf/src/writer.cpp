// The writer reproduces the platform serializer byte for byte, including how it numbers objects, so that
// a file we write and the file the platform would write for the same graph are identical. The rules it
// follows (checked against the platform's serializer by the compatibility tests):
//
// - Objects are written breadth first: the root dictionary, then every object referenced by it in the
//   order the references were written, and so on. Strings are written inline where first met and
//   referenced after; the key/value pairs are value types written inline in their array.
// - Numbers come from one counter starting at 1. Looking up an object takes the next number even when
//   the object already has one (the number is then simply skipped), unless it is the very object looked
//   up just before. Value types take the negated next number. Equal strings count as one object, as
//   they do for the game's interned strings.
// - A class is described in full the first time and by reference to that record after, but only for
//   objects with the same member list as that first record: an empty dictionary has no
//   "KeyValuePairs" member, so empty nested dictionaries are always described in full.
// - The pair class is described once, by the first pair. Its "value" member is typed by that first
//   value: as the dictionary class when it is a dictionary (the serializer describes objects that
//   serialize themselves by their own class), as Object otherwise. Later pairs refer to that description
//   whatever their values are.
// - The code library of the vector record is written just before the first pair whose value is a
//   vector, and takes its number after that pair's.
// - "Version" is the number of entries (a dictionary that was only ever added to) and "HashSize" the
//   bucket count the platform's dictionary reaches after that many additions.

#include <nrbf/nrbf.h>

#include <bit>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "format.h"
#include "util.h"

namespace ironpaw::nrbf {

namespace {

using format::BinaryType;
using format::PrimitiveType;
using format::RecordType;

// Must stay in ascending order, since GetPrime takes the first one that is large enough.
constexpr std::int32_t kPrimes[] = {
    3,       7,       11,      17,      23,      29,     37,      47,      59,      71,      89,
    107,     131,     163,     197,     239,     293,    353,     431,     521,     631,     761,
    919,     1103,    1327,    1597,    1931,    2333,   2801,    3371,    4049,    4861,    5839,
    7013,    8419,    10103,   12143,   14591,   17519,  21023,   25229,   30293,   36353,   43627,
    52361,   62851,   75431,   90523,   108631,  130363, 156437,  187751,  225307,  270371,  324449,
    389357,  467237,  560689,  672827,  807403,  968897, 1162687, 1395263, 1674319, 2009191, 2411033,
    2893249, 3471899, 4166287, 4999559, 5999471, 7199369};
constexpr std::int64_t kMaxPrimeArrayLength = 0x7FEFFFFD;
constexpr std::int64_t kHashPrime = 101;

bool IsPrime(std::int64_t candidate) {
    if ((candidate & 1) == 0) return candidate == 2;
    // Even numbers are settled above, so odd divisors up to the square root are enough. The 64-bit
    // type keeps the square from overflowing for 32-bit candidates.
    for (std::int64_t divisor = 3; divisor * divisor <= candidate; divisor += 2) {
        if (candidate % divisor == 0) return false;
    }
    return true;
}

// Returns the first table entry not below `minimum`. Past the table it tries odd numbers upwards,
// passing over primes that are one more than a multiple of kHashPrime, and falls back to `minimum`
// itself if none is found.
std::int64_t GetPrime(std::int64_t minimum) {
    for (std::int32_t prime : kPrimes) {
        if (prime >= minimum) return prime;
    }
    for (std::int64_t i = minimum | 1; i < std::numeric_limits<std::int32_t>::max(); i += 2) {
        if (IsPrime(i) && (i - 1) % kHashPrime != 0) return i;
    }
    return minimum;
}

}  // namespace

// Replays the growth instead of asking for the prime nearest to `count`, because the result
// depends on the steps taken. For 10 entries the size goes 3, then 7 (from 6), then 17 (from 14),
// whereas GetPrime(10) would give 11.
std::int32_t HashSizeAfterAdding(std::size_t count) {
    if (count == 0) return 0;
    std::int64_t size = GetPrime(0);
    while (static_cast<std::int64_t>(count) > size) {
        const std::int64_t doubled = 2 * size;
        // Doubling that would jump over the largest allowed size stops at that size once, instead
        // of looking for a prime beyond it.
        size = (doubled > kMaxPrimeArrayLength && kMaxPrimeArrayLength > size) ? kMaxPrimeArrayLength
                                                                               : GetPrime(doubled);
    }
    return static_cast<std::int32_t>(size);
}

namespace {

// What the serializer's "same object as the previous lookup" test compares.
struct Identity {
    enum class Kind : std::uint8_t { None, String, Map, PairArray, Vector, Comparer, Library };
    Kind kind = Kind::None;
    // An address used only for comparison. A map and its pair array share the map's address and
    // are told apart by `kind`; strings leave it null and compare by `text`.
    const void* object = nullptr;
    std::string_view text;

    bool operator==(const Identity& other) const {
        if (kind != other.kind) return false;
        return kind == Kind::String ? text == other.text : object == other.object;
    }
};

// An object that has its number and has been referenced, but whose record is still to be written.
// `object` points into the caller's tree; for a pair array it is the map that owns the pairs, and
// for the comparer it is null. `depth` counts the root map as 1.
struct Pending {
    enum class Kind : std::uint8_t { Map, PairArray, Vector, Comparer };
    Kind kind;
    const void* object;
    std::int32_t id;
    std::size_t depth;
};

// Good for one Run: the counter, the caches and the output are not reset, and Run moves the output
// away. It keeps pointers and string views into the root map and a reference to the options, so
// both must outlive it and the map must not change meanwhile. Errors are recorded in error_ and
// not thrown, so the writing methods must return early once it is set.
class Writer {
public:
    explicit Writer(const WriteOptions& options) : options_(options) {}

    // Writes the header, then works through the queue from the front. Each record written may
    // number further objects and add them at the back, which yields the breadth-first order.
    Result<std::vector<std::uint8_t>> Run(const Map& root) {
        if (options_.maxDepth < 1) return Fail("the depth limit must allow the root map");
        PutU8(RecordType::SerializedStreamHeader);
        bool isNew = false;
        // The first lookup, so the root gets number 1.
        const std::int32_t rootId = LookUp({Identity::Kind::Map, &root, {}}, isNew);
        PutI32(rootId);
        PutI32(-1);  // header id
        PutI32(1);   // major version
        PutI32(0);   // minor version
        pending_.push_back({Pending::Kind::Map, &root, rootId, 1});

        while (!pending_.empty() && !error_ && !TooBig()) {
            // Copied before it is popped, because the calls below push to the same queue.
            const Pending next = pending_.front();
            pending_.pop_front();
            switch (next.kind) {
                case Pending::Kind::Map:
                    WriteMap(*static_cast<const Map*>(next.object), next.id, next.depth);
                    break;
                case Pending::Kind::PairArray:
                    WritePairs(*static_cast<const Map*>(next.object), next.id, next.depth);
                    break;
                case Pending::Kind::Vector:
                    WriteVector(*static_cast<const Vector3Record*>(next.object), next.id);
                    break;
                case Pending::Kind::Comparer:
                    WriteComparer(next.id);
                    break;
            }
        }
        PutU8(RecordType::MessageEnd);
        // The loop condition does not test the size once the queue is empty, and the end marker
        // has added a byte, so the limits are tested once more. An earlier error is kept.
        if (!error_) TooBig();
        if (error_) return std::move(*error_);
        return std::move(out_);
    }

private:
    Error Fail(std::string detail) {
        Error error;
        error.message = "cannot write the save: " + detail;
        return error;
    }
    void SetError(std::string detail) {
        // Only the first error is kept, since later ones may merely follow from it.
        if (!error_) error_ = Fail(std::move(detail));
    }
    // Stops as soon as the output passes the size limit, so that a huge tree is not written out first.
    bool TooBig() {
        // Both limits are inclusive: an output of exactly maxBytes passes.
        if (out_.size() > options_.maxBytes) {
            SetError("the save would take more than " + std::to_string(options_.maxBytes) +
                     " bytes, the largest a save may be (the reader refuses larger files)");
            return true;
        }
        if (charge_ > options_.maxReadMemory) {
            SetError("reading the save back would take more than " + std::to_string(options_.maxReadMemory) +
                     " bytes of memory, more than the reader allows");
            return true;
        }
        return false;
    }
    // What the reader will charge for a class object with `members` members, described in full or not.
    void ChargeClass(std::size_t members, bool described) {
        charge_ += format::kChargePerObject + members * format::kChargePerSlot;
        if (described) charge_ += format::kChargePerClass + members * format::kChargePerMember;
    }

    void PutU8(std::uint8_t value) { out_.push_back(value); }
    void PutU8(RecordType value) { out_.push_back(static_cast<std::uint8_t>(value)); }
    void PutU8(BinaryType value) { out_.push_back(static_cast<std::uint8_t>(value)); }
    void PutU8(PrimitiveType value) { out_.push_back(static_cast<std::uint8_t>(value)); }
    void PutI32(std::int32_t value) {
        // Goes through unsigned so that negative numbers, such as the pair ids, come out in two's
        // complement: -4 is written as FC FF FF FF.
        const auto bits = static_cast<std::uint32_t>(value);
        out_.push_back(static_cast<std::uint8_t>(bits));
        out_.push_back(static_cast<std::uint8_t>(bits >> 8));
        out_.push_back(static_cast<std::uint8_t>(bits >> 16));
        out_.push_back(static_cast<std::uint8_t>(bits >> 24));
    }
    void PutF32(float value) { PutI32(std::bit_cast<std::int32_t>(value)); }
    // A boxed primitive of `size` little-endian bytes.
    void PutPrimitive(PrimitiveType type, std::uint64_t bits, int size) {
        PutU8(RecordType::MemberPrimitiveTyped);
        PutU8(type);
        for (int i = 0; i < size; ++i)
            out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    // The length goes first, in groups of seven bits with the lowest group first and the high bit
    // set on all but the last. A length of 300 becomes AC 02. It is narrowed to 32 bits, so
    // WriteString checks the size before it calls this.
    void PutString(std::string_view text) {
        auto length = static_cast<std::uint32_t>(text.size());
        while (length >= 0x80) {
            out_.push_back(static_cast<std::uint8_t>(length | 0x80));
            length >>= 7;
        }
        out_.push_back(static_cast<std::uint8_t>(length));
        out_.insert(out_.end(), text.begin(), text.end());
    }
    void PutReference(std::int32_t id) {
        PutU8(RecordType::MemberReference);
        PutI32(id);
    }

    std::int32_t TakeNumber() {
        // Stops short of overflowing the counter. The same number is then handed out again, which
        // does no harm to the result because the recorded error makes Run discard the output.
        if (next_ == std::numeric_limits<std::int32_t>::max()) {
            SetError("more than 2147483646 objects");
            return next_;
        }
        return next_++;
    }

    // Returns the object's number and tells through `isNew` whether its record must still be
    // written. Only strings and the comparer can come back later and need their first number
    // remembered. Maps, pair arrays, vectors and the library are each looked up once per run, so
    // the number just taken is theirs.
    std::int32_t LookUp(const Identity& who, bool& isNew) {
        if (who == previous_) {
            isNew = false;
            return previousId_;
        }
        const std::int32_t number = TakeNumber();
        std::int32_t id = number;
        isNew = true;
        if (who.kind == Identity::Kind::String) {
            // If the text is known, its first number is kept and the one just taken is lost. In
            // {"a": 1, "b": "a"} the pairs get -4 and -6 and the keys 5 and 7; the value "a" uses
            // up 8 but refers to 5, so the next object gets 9.
            auto [it, inserted] = strings_.try_emplace(who.text, number);
            id = it->second;
            isNew = inserted;
        } else if (who.kind == Identity::Kind::Comparer) {
            isNew = comparerId_ == 0;
            if (isNew) comparerId_ = number;
            id = comparerId_;
        }
        previous_ = who;
        previousId_ = id;
        return id;
    }

    // Writes the map's class record and its member values. The entries are not written here: the
    // pair array is only numbered, referenced and queued.
    void WriteMap(const Map& map, std::int32_t id, std::size_t depth) {
        // The entry count is written as a signed 32-bit number.
        if (map.Size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            SetError("a map has more than 2147483647 entries");
            return;
        }
        const bool hasPairs = !map.Empty();
        bool described = true;
        // The first map to arrive is the root, so its shape decides which later maps can refer
        // back to it. Under a non-empty root, non-empty maps do and empty ones do not.
        if (!dictionaryCached_) {
            dictionaryCached_ = true;
            dictionaryMetaId_ = id;
            dictionaryHasPairs_ = hasPairs;
            WriteDictionaryClass(id, hasPairs);
        } else if (dictionaryHasPairs_ == hasPairs) {
            described = false;
            PutU8(RecordType::ClassWithId);
            PutI32(id);
            PutI32(dictionaryMetaId_);
        } else {
            WriteDictionaryClass(id, hasPairs);
        }
        ChargeClass(hasPairs ? 4 : 3, described);

        const auto count = static_cast<std::int32_t>(map.Size());
        PutI32(count);  // Version
        bool isNew = false;
        // The comparer must be looked up before the pair array, as the numbers follow the order of
        // the lookups. All maps share one comparer, and a later map normally uses up a number
        // here. If two empty maps are written in a row, the second repeats the previous lookup and
        // takes none.
        const std::int32_t comparer = LookUp({Identity::Kind::Comparer, nullptr, {}}, isNew);
        if (isNew) pending_.push_back({Pending::Kind::Comparer, nullptr, comparer, 0});
        PutReference(comparer);
        PutI32(HashSizeAfterAdding(map.Size()));
        if (hasPairs) {
            const std::int32_t pairs = LookUp({Identity::Kind::PairArray, &map, {}}, isNew);
            // The array keeps the depth of its map; only a nested map adds a level.
            pending_.push_back({Pending::Kind::PairArray, &map, pairs, depth});
            PutReference(pairs);
        }
    }

    // Lists the member names, then one type per member, then the details those types need, all in
    // the same member order. WriteMap must write the values in that order too, straight after this
    // call.
    void WriteDictionaryClass(std::int32_t id, bool hasPairs) {
        PutU8(RecordType::SystemClassWithMembersAndTypes);
        PutI32(id);
        PutString(format::kDictionaryClass);
        PutI32(hasPairs ? 4 : 3);
        PutString("Version");
        PutString("Comparer");
        PutString("HashSize");
        if (hasPairs) PutString("KeyValuePairs");
        PutU8(BinaryType::Primitive);
        PutU8(BinaryType::SystemClass);
        PutU8(BinaryType::Primitive);
        if (hasPairs) PutU8(BinaryType::SystemClass);
        PutU8(PrimitiveType::Int32);
        PutString(format::kComparerClass);
        PutU8(PrimitiveType::Int32);
        if (hasPairs) PutString(format::kPairArrayClass);
    }

    void WriteComparer(std::int32_t id) {
        ChargeClass(0, true);
        PutU8(RecordType::SystemClassWithMembersAndTypes);
        PutI32(id);
        PutString(format::kComparerClass);
        // With no members, no names, types or values follow the count.
        PutI32(0);
    }

    // Writes the array header and then each pair inline. Strings and primitives go out within the
    // pair, while vectors and nested maps are left in the queue as references.
    void WritePairs(const Map& map, std::int32_t id, std::size_t depth) {
        PutU8(RecordType::BinaryArray);
        PutI32(id);
        PutU8(static_cast<std::uint8_t>(format::ArrayShape::Single));
        PutI32(1);  // rank
        PutI32(static_cast<std::int32_t>(map.Size()));
        PutU8(BinaryType::SystemClass);
        PutString(format::kPairClass);
        charge_ += format::kChargePerObject + map.Size() * format::kChargePerSlot;

        for (const MapEntry& entry : map) {
            // Taken straight from the counter, so previous_ stays as it was. In {"a": "b", "b": 1}
            // the second key therefore still repeats the last lookup, the value "b", and takes no
            // number.
            const std::int32_t pairId = -TakeNumber();
            // Must come before pairMetaId_ is set below, since a zero there tells that this pair
            // will carry the full description.
            ChargeClass(2, pairMetaId_ == 0);
            charge_ += format::kChargePerEntry + entry.key.size();
            if (entry.value.Kind() == ValueKind::Vector3 && libraryId_ == 0) {
                bool isNew = false;
                // The address of libraryId_ merely serves as a unique identity. This lookup
                // replaces the previous one, so a key equal to the last string written takes a
                // number after all.
                libraryId_ = LookUp({Identity::Kind::Library, &libraryId_, {}}, isNew);
                charge_ += format::kChargePerLibrary;
                PutU8(RecordType::BinaryLibrary);
                PutI32(libraryId_);
                PutString(options_.libraryName);
            }
            if (pairMetaId_ == 0) {
                // The pair's own negative number is what later pairs refer to.
                pairMetaId_ = pairId;
                PutU8(RecordType::SystemClassWithMembersAndTypes);
                PutI32(pairId);
                PutString(format::kPairClass);
                PutI32(2);
                PutString("key");
                PutString("value");
                PutU8(BinaryType::String);
                if (entry.value.Kind() == ValueKind::Map) {
                    PutU8(BinaryType::SystemClass);
                    PutString(format::kDictionaryClass);
                } else {
                    PutU8(BinaryType::Object);
                }
            } else {
                PutU8(RecordType::ClassWithId);
                PutI32(pairId);
                PutI32(pairMetaId_);
            }
            // After a failed key the value must not be written; the error is already recorded.
            if (!WriteString(entry.key, entry.key, "key")) return;
            WriteValue(entry, depth);
            // Tested after each entry, so that an error or a passed limit ends a long array at
            // once.
            if (error_ || TooBig()) return;
        }
    }

    // Writes the text in full at its first use and a reference after that. `key` only names the
    // entry in error messages, and `what` is "key" or "value". Returns false, with the error
    // recorded, when the text is too long or not UTF-8.
    bool WriteString(std::string_view text, std::string_view key, const char* what) {
        if (text.size() > format::kMaxStringBytes) {
            SetError(std::string("the ") + what + " of entry " + util::Quote(key) +
                     " is longer than 2147483647 bytes");
            return false;
        }
        if (!format::IsValidUtf8(text)) {
            SetError(std::string("the ") + what + " of entry " + util::Quote(key) + " is not valid UTF-8");
            return false;
        }
        bool isNew = false;
        const std::int32_t id = LookUp({Identity::Kind::String, nullptr, text}, isNew);
        // The bytes of a key are charged in WritePairs together with its entry, so only values add
        // theirs here.
        if (std::string_view(what) == "value") charge_ += text.size();  // charged at every use
        if (isNew) {
            charge_ += format::kChargePerObject;
            PutU8(RecordType::BinaryObjectString);
            PutI32(id);
            PutString(text);
        } else {
            PutReference(id);
        }
        return true;
    }

    // Primitives are written in place with their type. Vectors and maps get a number and a
    // reference here and their record later, from the queue. Failures are only recorded in error_,
    // which the caller must test.
    void WriteValue(const MapEntry& entry, std::size_t depth) {
        const Value& value = entry.value;
        switch (value.Kind()) {
            case ValueKind::Null:
                PutU8(RecordType::ObjectNull);
                break;
            case ValueKind::Bool:
                PutU8(RecordType::MemberPrimitiveTyped);
                PutU8(PrimitiveType::Boolean);
                PutU8(*value.AsBool() ? 1 : 0);
                break;
            case ValueKind::Int32:
                PutU8(RecordType::MemberPrimitiveTyped);
                PutU8(PrimitiveType::Int32);
                PutI32(*value.AsInt32());
                break;
            case ValueKind::Float:
                PutU8(RecordType::MemberPrimitiveTyped);
                PutU8(PrimitiveType::Single);
                PutF32(*value.AsFloat());
                break;
            case ValueKind::String:
                WriteString(*value.AsString(), entry.key, "value");
                break;
            case ValueKind::Byte:
                PutPrimitive(PrimitiveType::Byte, *value.As<std::uint8_t>(), 1);
                break;
            case ValueKind::SByte:
                // Signed values are first cast to the unsigned type of the same width, which keeps
                // their bits: the SByte -1 goes out as FF, and the Int16 -2 as FE FF.
                PutPrimitive(PrimitiveType::SByte, static_cast<std::uint8_t>(*value.As<std::int8_t>()), 1);
                break;
            case ValueKind::Int16:
                PutPrimitive(PrimitiveType::Int16, static_cast<std::uint16_t>(*value.As<std::int16_t>()), 2);
                break;
            case ValueKind::UInt16:
                PutPrimitive(PrimitiveType::UInt16, *value.As<std::uint16_t>(), 2);
                break;
            case ValueKind::UInt32:
                PutPrimitive(PrimitiveType::UInt32, *value.As<std::uint32_t>(), 4);
                break;
            case ValueKind::Int64:
                PutPrimitive(PrimitiveType::Int64, static_cast<std::uint64_t>(*value.AsInt64()), 8);
                break;
            case ValueKind::UInt64:
                PutPrimitive(PrimitiveType::UInt64, *value.As<std::uint64_t>(), 8);
                break;
            case ValueKind::Double:
                PutPrimitive(PrimitiveType::Double, std::bit_cast<std::uint64_t>(*value.AsDouble()), 8);
                break;
            case ValueKind::TimeSpan:
                PutPrimitive(PrimitiveType::TimeSpan, static_cast<std::uint64_t>(value.As<TimeSpan>()->ticks),
                             8);
                break;
            case ValueKind::DateTime:
                PutPrimitive(PrimitiveType::DateTime, value.As<DateTime>()->bits, 8);
                break;
            case ValueKind::Char: {
                const char16_t unit = *value.As<char16_t>();
                // A surrogate on its own has no valid UTF-8 form, and a single 16-bit unit cannot
                // hold the pair.
                if (unit >= 0xD800 && unit <= 0xDFFF) {
                    SetError("the Char of entry " + util::Quote(entry.key) + " is half of a surrogate pair");
                    return;
                }
                PutU8(RecordType::MemberPrimitiveTyped);
                PutU8(PrimitiveType::Char);
                // The character is written as UTF-8 without a length, as the first byte tells how
                // many follow. U+00E9 becomes C3 A9, and U+20AC becomes E2 82 AC.
                if (unit < 0x80) {
                    PutU8(static_cast<std::uint8_t>(unit));
                } else if (unit < 0x800) {
                    PutU8(static_cast<std::uint8_t>(0xC0 | unit >> 6));
                    PutU8(static_cast<std::uint8_t>(0x80 | (unit & 0x3F)));
                } else {
                    PutU8(static_cast<std::uint8_t>(0xE0 | unit >> 12));
                    PutU8(static_cast<std::uint8_t>(0x80 | (unit >> 6 & 0x3F)));
                    PutU8(static_cast<std::uint8_t>(0x80 | (unit & 0x3F)));
                }
                break;
            }
            case ValueKind::Decimal: {
                const std::string& text = value.As<Decimal>()->text;
                // Decimals are written as text, so the form is checked here; text that passes is
                // plain ASCII and short.
                if (!IsValidDecimal(text)) {
                    SetError("the Decimal of entry " + util::Quote(entry.key) + " is not a decimal number (" +
                             util::Quote(text) + ")");
                    return;
                }
                PutU8(RecordType::MemberPrimitiveTyped);
                PutU8(PrimitiveType::Decimal);
                PutString(text);
                charge_ += text.size();
                break;
            }
            case ValueKind::Vector3: {
                bool isNew = false;
                const Vector3Record* vector = value.AsVector3();
                // The vector is identified by its address within the map entry, so two entries
                // with equal coordinates remain two objects.
                const std::int32_t id = LookUp({Identity::Kind::Vector, vector, {}}, isNew);
                pending_.push_back({Pending::Kind::Vector, vector, id, depth});
                PutReference(id);
                break;
            }
            case ValueKind::Map: {
                // The root has depth 1, so a limit of 1 refuses any nested map, even an empty one.
                if (depth + 1 > options_.maxDepth) {
                    SetError("maps are nested more than " + std::to_string(options_.maxDepth) +
                             " levels deep (at entry " + util::Quote(entry.key) + ")");
                    return;
                }
                bool isNew = false;
                const Map* map = value.AsMap();
                const std::int32_t id = LookUp({Identity::Kind::Map, map, {}}, isNew);
                // The map is numbered now but written only after everything already in the queue.
                pending_.push_back({Pending::Kind::Map, map, id, depth + 1});
                PutReference(id);
                break;
            }
        }
    }

    void WriteVector(const Vector3Record& vector, std::int32_t id) {
        // Must come before vectorMetaId_ is set, since zero tells that this record carries the
        // description.
        ChargeClass(3, vectorMetaId_ == 0);
        if (vectorMetaId_ == 0) {
            vectorMetaId_ = id;
            PutU8(RecordType::ClassWithMembersAndTypes);
            PutI32(id);
            PutString(format::kVectorClass);
            PutI32(3);
            PutString("x");
            PutString("y");
            PutString("z");
            for (int i = 0; i < 3; ++i)
                PutU8(BinaryType::Primitive);
            for (int i = 0; i < 3; ++i)
                PutU8(PrimitiveType::Single);
            // Already set: WritePairs writes the library before the first pair that holds a
            // vector, and vectors reach the queue only from there.
            PutI32(libraryId_);
        } else {
            PutU8(RecordType::ClassWithId);
            PutI32(id);
            PutI32(vectorMetaId_);
        }
        PutF32(vector.x);
        PutF32(vector.y);
        PutF32(vector.z);
    }

    const WriteOptions& options_;
    std::vector<std::uint8_t> out_;
    std::deque<Pending> pending_;
    std::optional<Error> error_;

    std::size_t charge_ = 0;  // what the reader will charge for the output so far
    std::int32_t next_ = 1;
    // Starts with kind None, which no lookup uses, so the first lookup is not mistaken for a
    // repeat.
    Identity previous_;
    std::int32_t previousId_ = 0;
    // The keys are views of the text in the caller's map, not copies.
    std::unordered_map<std::string_view, std::int32_t> strings_;

    // In these four ids 0 means "not written yet". That value is free because the counter starts
    // at 1 and pair ids are negative.
    std::int32_t comparerId_ = 0;
    std::int32_t libraryId_ = 0;
    std::int32_t pairMetaId_ = 0;
    std::int32_t vectorMetaId_ = 0;
    bool dictionaryCached_ = false;
    bool dictionaryHasPairs_ = false;
    std::int32_t dictionaryMetaId_ = 0;
};

}  // namespace

Result<std::vector<std::uint8_t>> Write(const Map& root, const WriteOptions& options) {
    // Checked up front, so a bad library name fails even for a map that holds no vector and would
    // not write it.
    if (!format::IsValidUtf8(options.libraryName)) {
        Error error;
        error.message = "cannot write the save: the library name is not valid UTF-8";
        return error;
    }
    return Writer(options).Run(root);
}

}  // namespace ironpaw::nrbf
