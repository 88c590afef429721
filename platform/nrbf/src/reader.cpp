// The reader works in two passes, neither of which recurses on the input:
//
// 1. Parse every record into flat tables (objects by id in a hash table, class descriptions, member and
//    array slots). Records written inside other records (the key/value pairs inside their array) are
//    handled with an explicit stack of the objects being filled. Nothing is interpreted yet, so
//    references may point forward to objects defined later. A class description is accepted only
//    when its name is one of the save's classes (dictionary, comparer, key/value pair, vector record,
//    boxed primitive) and its members are exactly the ones the format gives that class, in order: no
//    name is ever mapped to code, and a damaged member name is an error, not a member left unread.
// 2. Starting at the root, turn those classes into the value tree, again with an explicit stack,
//    checking depth, cycles and the memory budget. Members are found by position, so the work per
//    value stays fixed however objects are shared.
//
// Every count read from the input is checked against the bytes left before anything is sized by it.
// Members not yet read are counted as owed bytes (each takes at least one), so the members reserved by
// records nested inside records can never add up to more than the input could fill.

#include <nrbf/nrbf.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "format.h"
#include "id_table.h"
#include "util.h"

namespace ironpaw::nrbf {

namespace {

using format::ArrayShape;
using format::BinaryType;
using format::PrimitiveType;
using format::RecordType;

// Lets a record type be compared with, and stored as, the raw byte read from the input.
constexpr std::uint8_t Byte(RecordType type) {
    return static_cast<std::uint8_t>(type);
}

// Charge adds up estimates, not real allocations. This assertion and those below keep an estimate
// at least as large as the type it stands for, so enlarging a type without raising its charge
// stops the build instead of loosening the memory limit.
static_assert(format::kChargePerEntry >= sizeof(MapEntry));

// A member as its class record describes it. The views point into the input. A record without
// types leaves type at its default, and Step then ignores it and reads the value as a record.
struct MemberInfo {
    std::string_view name;
    BinaryType type = BinaryType::Object;
    std::uint8_t primitive = 0;  // Primitive and PrimitiveArray members
    std::string_view typeName;   // SystemClass and Class members
};

// The classes a save is made of. Their names and member lists are fixed by the format, so a class
// record is accepted only when both are exactly these: a damaged name or member name is an error, never
// a class read with a member missing (a dictionary without its pairs would read as an empty map).
enum class Shape : std::uint8_t { Dictionary, Comparer, Pair, Vector, Boxed };

// One class description, shared by the object that introduced it and by later ClassWithId objects
// that name it. CheckClass sets shape and boxed, so pass 2 compares an enumerator instead of a
// class name.
struct ClassInfo {
    std::string_view name;
    std::size_t firstMember = 0;  // into members_
    std::size_t memberCount = 0;
    bool typed = false;
    Shape shape = Shape::Dictionary;
    std::uint8_t boxed = 0;  // Boxed: the primitive type of m_value
};

// Member positions, in the order the format defines them.
constexpr std::size_t kVersion = 0, kComparer = 1, kHashSize = 2, kKeyValuePairs = 3;
constexpr std::size_t kKey = 0, kValue = 1;

// NullRun stands for several array elements in one slot; a class member never gets it, because
// ReadValue refuses runs outside arrays. An object written in place and a reference to one defined
// elsewhere both become Reference.
enum class SlotKind : std::uint8_t { Null, NullRun, Primitive, Reference };

// One member or array element as read.
struct Slot {
    // Primitive: the raw little-endian value (Char: the UTF-16 code unit; Decimal: the text's offset in
    // the input << 32 | its length); Reference: object id; NullRun: count.
    std::uint64_t bits = 0;
    // Position in the input that errors about this value report.
    std::uint32_t offset = 0;
    SlotKind kind = SlotKind::Null;
    std::uint8_t primitive = 0;
    std::uint8_t record = 0;  // record the value came from (MemberPrimitiveTyped, ...), or its owner's
};

// An array as read. The elements grow with the records actually met and not by the declared
// length, so a file that claims two billion elements has nothing reserved for them.
struct ArrayInfo {
    std::vector<Slot> elements;  // null runs are one slot each
    ArrayShape shape = ArrayShape::Single;
    // Kept, like the shape, so that BeginMap can refuse pairs that are not in a one-dimensional
    // array.
    std::int32_t rank = 1;
    bool primitiveElements = false;
};

enum class ObjectKind : std::uint8_t { Class, String, Array };

// One entry of objects_, in the order in which the objects were defined. The kind decides which of
// the last four fields mean anything and which table index points into, so it must be tested
// before they are used.
struct Object {
    ObjectKind kind = ObjectKind::Class;
    std::uint8_t record = 0;
    std::uint8_t building = 0;  // pass 2: 1 while this map is being filled
    std::uint32_t offset = 0;
    std::int32_t id = 0;
    std::uint32_t uses = 0;  // pass 2: references to it met so far (kept here, beside what the use reads)
    // Positions fit 32 bits, as the input does: a compact object keeps more of a large save in cache.
    std::uint32_t index = 0;      // Class: into classes_; Array: into arrays_
    std::uint32_t firstSlot = 0;  // Class: members in slots_
    std::uint32_t textStart = 0;  // String: its bytes in the input
    std::uint32_t textLength = 0;
};

// The bound covers the Object itself and two more words for each one.
static_assert(format::kChargePerObject >= sizeof(Object) + 2 * sizeof(std::size_t));
static_assert(format::kChargePerClass >= sizeof(ClassInfo) && format::kChargePerMember >= sizeof(MemberInfo));
static_assert(format::kChargePerSlot >= sizeof(Slot));

// An object whose values are still being read, with next of its count done. It holds an index into
// objects_ and not a pointer, because objects_ grows while the frame waits for objects nested in
// it.
struct ParseFrame {
    std::size_t object = 0;
    std::size_t next = 0;
    std::size_t count = 0;
    bool isArray = false;
};

// A map being filled in pass 2. Once its pairs are used up, it is moved into the map below it on
// the stack under keyInParent. A null pairs means a dictionary without that member, hence an empty
// map. The pointer leads into arrays_, which must therefore not grow during pass 2.
struct BuildFrame {
    Map map;
    std::size_t object = 0;
    const std::vector<Slot>* pairs = nullptr;
    std::size_t next = 0;
    std::string keyInParent;
};

// Fixed sizes of primitive values; 0 for the variable-size Char and Decimal, -1 for invalid types.
int PrimitiveSize(std::uint8_t type) {
    // There is no default case, so a compiler can warn about an enumerator that has no size yet.
    // The argument is a raw byte, and one that matches no enumerator reaches the last return.
    switch (static_cast<PrimitiveType>(type)) {
        case PrimitiveType::Boolean:
        case PrimitiveType::Byte:
        case PrimitiveType::SByte:
            return 1;
        case PrimitiveType::Int16:
        case PrimitiveType::UInt16:
            return 2;
        case PrimitiveType::Int32:
        case PrimitiveType::UInt32:
        case PrimitiveType::Single:
            return 4;
        case PrimitiveType::Double:
        case PrimitiveType::Int64:
        case PrimitiveType::UInt64:
        case PrimitiveType::TimeSpan:
        case PrimitiveType::DateTime:
            return 8;
        case PrimitiveType::Char:
        case PrimitiveType::Decimal:
            return 0;
        case PrimitiveType::Null:
        case PrimitiveType::String:
            return -1;
    }
    return -1;
}

// What a member of a typed class record must be declared as.
struct MemberShape {
    std::string_view name;
    BinaryType type;
    std::uint8_t primitive = 0;         // Primitive members
    std::string_view typeName = {};     // SystemClass members
    std::string_view alternative = {};  // Pair value: Object, or this SystemClass
};

// The byte form in which Slot, MemberInfo and MemberShape hold a primitive type.
constexpr std::uint8_t P(PrimitiveType type) {
    return static_cast<std::uint8_t>(type);
}

// The rows stand in the order of kVersion to kKeyValuePairs. Moving one without its constant would
// make pass 2 read another member's slot. The pairs must also stay last, since CheckClass takes
// the first three rows for a dictionary without them.
constexpr MemberShape kDictionaryMembers[] = {
    {"Version", BinaryType::Primitive, P(PrimitiveType::Int32)},
    {"Comparer", BinaryType::SystemClass, 0, format::kComparerClass},
    {"HashSize", BinaryType::Primitive, P(PrimitiveType::Int32)},
    {"KeyValuePairs", BinaryType::SystemClass, 0, format::kPairArrayClass},
};
// Same order as kKey and kValue, by which AddEntry finds the two slots.
constexpr MemberShape kPairMembers[] = {
    {"key", BinaryType::String},
    {"value", BinaryType::Object, 0, {}, format::kDictionaryClass},
};
// ClassValue fills x, y and z by index from this order.
constexpr MemberShape kVectorMembers[] = {
    {"x", BinaryType::Primitive, P(PrimitiveType::Single)},
    {"y", BinaryType::Primitive, P(PrimitiveType::Single)},
    {"z", BinaryType::Primitive, P(PrimitiveType::Single)},
};

// Boxed primitives, as the platform writes a primitive that is an object of its own.
constexpr std::pair<std::string_view, PrimitiveType> kBoxedClasses[] = {
    {"System.Boolean", PrimitiveType::Boolean}, {"System.Byte", PrimitiveType::Byte},
    {"System.SByte", PrimitiveType::SByte},     {"System.Char", PrimitiveType::Char},
    {"System.Int16", PrimitiveType::Int16},     {"System.UInt16", PrimitiveType::UInt16},
    {"System.Int32", PrimitiveType::Int32},     {"System.UInt32", PrimitiveType::UInt32},
    {"System.Int64", PrimitiveType::Int64},     {"System.UInt64", PrimitiveType::UInt64},
    {"System.Single", PrimitiveType::Single},   {"System.Double", PrimitiveType::Double},
};

// Builds the list for CheckClass's error text. The comparer is expected to have no members, so its
// list reads "none".
std::string MemberList(std::span<const MemberShape> members) {
    std::string text;
    for (const MemberShape& member : members) {
        if (!text.empty()) text += ", ";
        text += member.name;
    }
    return text.empty() ? "none" : text;
}

// Decodes the UTF-8 of one UTF-16 code unit that is not a surrogate (what the platform writes for a
// Char); false for anything else.
bool DecodeChar(std::span<const std::uint8_t> bytes, std::uint16_t& unit) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The sequence has to cover the whole span; a valid character followed by further bytes would
    // be more than one. The test for an empty span comes first because the length function is
    // asked about index 0.
    if (bytes.empty() || bytes.size() > 3 || format::Utf8SequenceLength(text, 0) != bytes.size())
        return false;
    std::uint32_t code = bytes[0];
    // C3 A9 gives 3 << 6 | 0x29 = 0xE9, and E2 82 AC gives 2 << 12 | 2 << 6 | 0x2C = 0x20AC. Three
    // bytes carry 4 + 6 + 6 = 16 bits, so the narrowing cast loses nothing.
    if (bytes.size() == 2) code = (bytes[0] & 0x1Fu) << 6 | (bytes[1] & 0x3Fu);
    if (bytes.size() == 3) code = (bytes[0] & 0x0Fu) << 12 | (bytes[1] & 0x3Fu) << 6 | (bytes[2] & 0x3Fu);
    unit = static_cast<std::uint16_t>(code);
    return true;
}

// One parse of one input. The methods share the position pos_, the tables filled in pass 1 and the
// first error. A method that returns false has recorded an error through Fail, and its callers
// just pass the false on. Nothing is reset after a run, so an instance serves a single call of
// Run.
class Reader {
public:
    // Keeps a view of the input and a reference to the limits, so both must outlive the reader.
    // Read meets this by creating and running it in one expression.
    Reader(std::span<const std::uint8_t> input, const ReadLimits& limits) : in_(input), limits_(limits) {}

    Result<Map> Run() {
        // Offsets and text positions are stored in 32 bits, so an input above 4294967295 bytes is
        // refused even if the limits would allow it. No record has been looked at yet, so this
        // error carries only a message.
        if (in_.size() > limits_.maxInputBytes || in_.size() > std::numeric_limits<std::uint32_t>::max()) {
            Error error;
            error.message = "the input has " + std::to_string(in_.size()) + " bytes, more than the " +
                            std::to_string(std::min<std::size_t>(limits_.maxInputBytes,
                                                                 std::numeric_limits<std::uint32_t>::max())) +
                            " accepted";
            return error;
        }
        // The order is fixed: Build needs the complete tables. The dereference relies on each
        // false having gone through Fail; a bare return false further down would reach into an
        // empty optional here.
        if (!ParseHeader() || !ParseRecords()) return std::move(*error_);
        Map root;
        if (!Build(root)) return std::move(*error_);
        return root;
    }

private:
    // ---- errors -------------------------------------------------------------------------------------

    bool Fail(std::uint8_t record, std::size_t offset, const std::string& detail) {
        if (!error_) {
            Error error;
            const std::string_view name = format::RecordName(record);
            error.record = std::string(name);
            error.offset = offset;
            error.message = std::string(name) + " record at offset " + std::to_string(offset) + ": " + detail;
            error_ = std::move(error);
        }
        return false;
    }
    // About the record being parsed.
    bool Fail(const std::string& detail) { return Fail(record_, recordOffset_, detail); }

    // Adds to an estimate that never shrinks: it counts what the whole read has taken so far, not
    // what is held at the moment. Callers charge before they allocate where the size comes from
    // the input.
    bool Charge(std::size_t bytes, std::uint8_t record, std::size_t offset) {
        memory_ += bytes;
        if (memory_ <= limits_.maxMemoryBytes) return true;
        return Fail(record, offset,
                    "reading the file would take more than " + std::to_string(limits_.maxMemoryBytes) +
                        " bytes of memory (too many records, or shared references that expand the tree)");
    }

    // ---- input --------------------------------------------------------------------------------------

    std::size_t Left() const { return in_.size() - pos_; }

    // Compares with the bytes left instead of adding to pos_, so a large size cannot overflow the
    // sum.
    bool Need(std::size_t bytes) {
        if (Left() >= bytes) return true;
        return Fail("truncated: needs " + std::to_string(bytes) + " bytes at offset " + std::to_string(pos_) +
                    " but " + std::to_string(Left()) + " are left");
    }
    bool ReadU8(std::uint8_t& value) {
        if (!Need(1)) return false;
        value = in_[pos_++];
        return true;
    }
    bool ReadI32(std::int32_t& value) {
        if (!Need(4)) return false;
        // Put together byte by byte, lowest first, so the host's byte order and alignment do not
        // matter: E8 03 00 00 gives 1000. Widening to unsigned before the shift keeps a high
        // fourth byte from being shifted into the sign bit of an int.
        const std::uint32_t bits =
            static_cast<std::uint32_t>(in_[pos_]) | static_cast<std::uint32_t>(in_[pos_ + 1]) << 8 |
            static_cast<std::uint32_t>(in_[pos_ + 2]) << 16 | static_cast<std::uint32_t>(in_[pos_ + 3]) << 24;
        pos_ += 4;
        value = static_cast<std::int32_t>(bits);
        return true;
    }
    // Gives callers a number that is 0 or more, which they then cast to unsigned types. The
    // position is taken before the read, so the message points at the number and not behind it.
    bool ReadCount(std::int32_t& value, const char* what) {
        const std::size_t at = pos_;
        if (!ReadI32(value)) return false;
        if (value < 0)
            return Fail("negative " + std::string(what) + " " + std::to_string(value) + " at offset " +
                        std::to_string(at));
        return true;
    }
    // Reads a length, seven bits per byte with the lowest first, and then that many bytes of text.
    // AC 02 is 0x2C + (2 << 7) = 300. The result is a view into the input, and its bytes are not
    // checked for valid UTF-8 here.
    bool ReadString(std::string_view& text) {
        const std::size_t at = pos_;
        std::uint32_t length = 0;
        for (int i = 0;; ++i) {
            std::uint8_t byte = 0;
            if (!ReadU8(byte)) return false;
            // The fifth byte may only supply bits 28 to 30. A value above 0x07 would go past 31
            // bits or announce a sixth byte, so this test also bounds the loop and keeps the shift
            // below 32.
            if (i == 4 && byte > 0x07) return Fail("malformed string length at offset " + std::to_string(at));
            length |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
            if ((byte & 0x80) == 0) break;
        }
        if (length > Left()) {
            return Fail("string of " + std::to_string(length) + " bytes at offset " + std::to_string(at) +
                        " but " + std::to_string(Left()) + " bytes are left");
        }
        text = std::string_view(reinterpret_cast<const char*>(in_.data() + pos_), length);
        pos_ += length;
        return true;
    }
    // Accepts the types with a fixed size and also Char and Decimal, whose size is 0; Null, String
    // and unknown codes give -1 and are refused. ReadPrimitive is called only with types that
    // passed here, so it has no case for a negative size.
    bool ReadPrimitiveType(std::uint8_t& type) {
        const std::size_t at = pos_;
        if (!ReadU8(type)) return false;
        if (PrimitiveSize(type) < 0) {
            return Fail("invalid primitive type " + std::to_string(type) + " (" +
                        std::string(format::PrimitiveName(type)) + ") at offset " + std::to_string(at));
        }
        return true;
    }
    // Reads a bare value, without a record byte in front, into the slot. The slot's record is left
    // for the caller to set. The slot's offset becomes the value's first byte, which the
    // MemberPrimitiveTyped case afterwards puts back to the start of its record.
    bool ReadPrimitive(std::uint8_t type, Slot& slot) {
        slot.kind = SlotKind::Primitive;
        slot.primitive = type;
        slot.offset = static_cast<std::uint32_t>(pos_);
        const int size = PrimitiveSize(type);
        if (size > 0) {
            if (!Need(static_cast<std::size_t>(size))) return false;
            // The bits are not sign-extended: an Int32 of -2 is held as 0x00000000FFFFFFFE, and
            // PrimitiveValue narrows it to 32 bits before it takes the sign.
            std::uint64_t bits = 0;
            for (int i = 0; i < size; ++i)
                bits |= static_cast<std::uint64_t>(in_[pos_ + i]) << (8 * i);
            pos_ += static_cast<std::size_t>(size);
            slot.bits = bits;
            return true;
        }
        if (static_cast<PrimitiveType>(type) == PrimitiveType::Decimal) {
            std::string_view text;
            if (!ReadString(text)) return false;
            if (!IsValidDecimal(text))
                return Fail("malformed Decimal value " + util::Quote(text) + " at offset " +
                            std::to_string(slot.offset));
            const auto start =
                static_cast<std::uint64_t>(text.data() - reinterpret_cast<const char*>(in_.data()));
            // A Decimal slot holds where its text lies: a start of 100 and a length of 4 are
            // stored as 100 << 32 | 4. Both halves fit because Run limits the input to 32-bit
            // positions.
            slot.bits = start << 32 | text.size();
            return true;
        }
        // Char: one UTF-16 code unit, UTF-8 encoded.
        std::uint8_t lead = 0;
        if (!ReadU8(lead)) return false;
        // The lead byte tells how many bytes follow: none below 0x80, one for C0 to DF, two for E0
        // to EF. The 3 marks the rest, which are stray continuation bytes and the leads of longer
        // sequences, whose characters do not fit one UTF-16 unit.
        const std::size_t more = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : 3;
        if (more == 3) return Fail("malformed Char value at offset " + std::to_string(slot.offset));
        if (!Need(more)) return false;
        std::uint16_t unit = 0;
        // The lead byte is already consumed, so the span starts at slot.offset to take it in
        // again. pos_ moves over the other bytes only after they have been decoded.
        if (!DecodeChar(in_.subspan(slot.offset, more + 1), unit))
            return Fail("malformed Char value at offset " + std::to_string(slot.offset));
        pos_ += more;
        slot.bits = unit;
        return true;
    }

    // Sets the record that the short form of Fail reports. It only looks at the type byte, which
    // the caller still has to read. At the end of the input there is no byte to look at, and
    // record_ becomes 0.
    void BeginRecord() {
        recordOffset_ = pos_;
        record_ = pos_ < in_.size() ? in_[pos_] : 0;
    }

    // ---- pass 1: records ----------------------------------------------------------------------------

    bool ParseHeader() {
        BeginRecord();
        if (in_.empty()) return Fail("the file is empty");
        std::uint8_t type = 0;
        (void)ReadU8(type);
        if (type != Byte(RecordType::SerializedStreamHeader)) {
            // The first byte may happen to be the number of some other record, so the error is put
            // down to the header that was expected there.
            record_ = Byte(RecordType::SerializedStreamHeader);
            return Fail("the file does not start with a SerializationHeader record (first byte " +
                        std::to_string(type) + ")");
        }
        // headerId is read only to get past it; its value plays no part in the parse.
        std::int32_t headerId = 0, major = 0, minor = 0;
        if (!ReadI32(rootId_) || !ReadI32(headerId) || !ReadI32(major) || !ReadI32(minor)) return false;
        if (major != 1 || minor != 0) {
            return Fail("unsupported format version " + std::to_string(major) + "." + std::to_string(minor));
        }
        // DefineObject refuses id 0, so a root with that id could not be found in pass 2 anyway.
        if (rootId_ == 0) return Fail("the root object id is 0");
        return true;
    }

    // Runs pass 1 up to MessageEnd. While stack_ holds unfinished objects, the next bytes belong
    // to them, so Step has priority and a top-level record is read only once the stack is empty. A
    // MessageEnd inside an unfinished object thus arrives in ReadValue, where it is refused, and
    // cannot cut the object short.
    bool ParseRecords() {
        while (true) {
            if (error_) return false;
            if (!stack_.empty()) {
                if (!Step()) return false;
                continue;
            }
            BeginRecord();
            if (Left() == 0) {
                // Nothing is left to read, so the error names the record that should have been
                // here and the position where it was expected.
                return Fail(Byte(RecordType::MessageEnd), pos_,
                            "missing: the file ends at offset " + std::to_string(pos_) +
                                " before its MessageEnd record");
            }
            std::uint8_t type = 0;
            (void)ReadU8(type);
            switch (static_cast<RecordType>(type)) {
                case RecordType::MessageEnd:
                    if (Left() != 0)
                        return Fail(std::to_string(Left()) + " bytes follow the end of the message");
                    return true;
                case RecordType::BinaryLibrary:
                    if (!ParseLibrary()) return false;
                    break;
                case RecordType::ClassWithId:
                case RecordType::SystemClassWithMembers:
                case RecordType::ClassWithMembers:
                case RecordType::SystemClassWithMembersAndTypes:
                case RecordType::ClassWithMembersAndTypes:
                case RecordType::BinaryObjectString:
                case RecordType::BinaryArray:
                case RecordType::ArraySinglePrimitive:
                case RecordType::ArraySingleObject:
                case RecordType::ArraySingleString: {
                    // The id is of use only to ReadValue, which stores it in a slot. A top-level
                    // object stands alone until some reference names it.
                    std::int32_t id = 0;
                    if (!ParseObject(type, id)) return false;
                    break;
                }
                default:
                    return UnexpectedRecord(type, "at the top level");
            }
        }
    }

    // Tells three errors apart: a byte that is no record type, a message that is a remote call,
    // and a known record in the wrong place. The short Fail names record_, so BeginRecord must
    // have been called for this record.
    bool UnexpectedRecord(std::uint8_t type, const char* where) {
        if (format::RecordName(type) == "unknown") return Fail("unknown record type " + std::to_string(type));
        if (type == Byte(RecordType::MethodCall) || type == Byte(RecordType::MethodReturn)) {
            return Fail("remote call records are not supported");
        }
        return Fail(std::string("not allowed ") + where);
    }

    // Only the id is kept; the name is read to get past it. The table's value is the record's
    // offset, so that a second definition can say where the first one is. Both the top level and
    // ReadValue come here, as a library may also stand right before a value.
    bool ParseLibrary() {
        std::int32_t id = 0;
        std::string_view name;
        if (!ReadI32(id) || !ReadString(name)) return false;
        if (id == 0) return Fail("library id 0 is not allowed");
        std::size_t first = 0;
        if (!libraries_.Insert(id, recordOffset_, first)) {
            return Fail("library id " + std::to_string(id) + " is defined twice (first at offset " +
                        std::to_string(first) + ")");
        }
        return Charge(format::kChargePerLibrary, record_, recordOffset_);
    }

    // Unlike an object, which may be referenced before it is defined, a library has to come before
    // the record that names it.
    bool CheckLibrary(std::int32_t id) {
        if (libraries_.Contains(id)) return true;
        return Fail("library id " + std::to_string(id) +
                    " is not defined by an earlier BinaryLibrary record");
    }

    // Appends the object and registers its id; index receives its position. The id is inserted
    // first, with the position the object is about to take, so the two steps must stay together.
    // For a duplicate, first receives the position of the earlier object and objects_ stays as it
    // was.
    bool DefineObject(Object object, std::size_t& index) {
        if (object.id == 0) return Fail("object id 0 is not allowed");
        index = objects_.size();
        std::size_t first = 0;
        if (!objectIndex_.Insert(object.id, index, first)) {
            return Fail("object id " + std::to_string(object.id) + " is defined twice (first at offset " +
                        std::to_string(objects_[first].offset) + ")");
        }
        objects_.push_back(object);
        return Charge(format::kChargePerObject, object.record, object.offset);
    }

    // Limits how many objects may be open at once. Each open object takes a frame, so a map
    // written entirely in place inside another one adds three levels: the dictionary, its array
    // and the pair. Objects defined one after another at the top level do not add up.
    bool PushFrame(ParseFrame frame) {
        if (stack_.size() + 1 > kMaxRecordNesting) {
            return Fail("records are nested inside each other more than " +
                        std::to_string(kMaxRecordNesting) + " levels deep");
        }
        stack_.push_back(frame);
        return true;
    }

    // Parses a record that defines an object (its type byte already read) and returns the object's id.
    bool ParseObject(std::uint8_t type, std::int32_t& id) {
        Object object;
        object.record = type;
        object.offset = static_cast<std::uint32_t>(recordOffset_);
        switch (static_cast<RecordType>(type)) {
            case RecordType::BinaryObjectString: {
                object.kind = ObjectKind::String;
                std::string_view text;
                if (!ReadI32(object.id) || !ReadString(text)) return false;
                // The text stays in the input and only its position and length are stored.
                // Checking it once here means that pass 2 can use it as a key or a value without
                // looking at its bytes again.
                if (!format::IsValidUtf8(text)) return Fail("the string is not valid UTF-8");
                object.textStart =
                    static_cast<std::uint32_t>(text.data() - reinterpret_cast<const char*>(in_.data()));
                object.textLength = static_cast<std::uint32_t>(text.size());
                std::size_t index = 0;
                id = object.id;
                return DefineObject(object, index);
            }
            case RecordType::ClassWithId: {
                std::int32_t metadataId = 0;
                if (!ReadI32(object.id) || !ReadI32(metadataId)) return false;
                std::size_t described = 0;
                // The object takes its layout from an earlier class record, which is named by the
                // id of the object it defined. The search goes through metadata_, so the id of a
                // string, an array or another ClassWithId object is not found. A layout, unlike an
                // object, cannot be referred to ahead of its definition.
                if (!metadata_.Find(metadataId, described)) {
                    return Fail("metadata id " + std::to_string(metadataId) +
                                " is not defined by an earlier class record");
                }
                object.index = static_cast<std::uint32_t>(described);
                id = object.id;
                return BeginClass(object);
            }
            case RecordType::SystemClassWithMembers:
            case RecordType::ClassWithMembers:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes: {
                if (!ReadI32(object.id)) return false;
                std::size_t described = 0;
                if (!ParseClassInfo(type, described)) return false;
                object.index = static_cast<std::uint32_t>(described);
                std::size_t first = 0;
                if (object.id == 0) return Fail("object id 0 is not allowed");
                // The one id names both this object and the layout that later ClassWithId records
                // may use. A repeat among class records is caught here; a clash with a string, an
                // array or a ClassWithId object is left to DefineObject, which BeginClass calls.
                if (!metadata_.Insert(object.id, object.index, first)) {
                    return Fail("object id " + std::to_string(object.id) + " is defined twice");
                }
                id = object.id;
                return BeginClass(object);
            }
            case RecordType::BinaryArray:
            case RecordType::ArraySinglePrimitive:
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString:
                id = 0;
                return ParseArray(type, object, id);
            default:
                return UnexpectedRecord(type, "here");
        }
    }

    // Reads a class description in the order of the record: name, member count, member names, then
    // the types if the record has them, and the library id if it has one. On success classIndex is
    // the position of the new entry in classes_.
    bool ParseClassInfo(std::uint8_t type, std::size_t& classIndex) {
        const bool typed = type == Byte(RecordType::SystemClassWithMembersAndTypes) ||
                           type == Byte(RecordType::ClassWithMembersAndTypes);
        const bool hasLibrary =
            type == Byte(RecordType::ClassWithMembers) || type == Byte(RecordType::ClassWithMembersAndTypes);
        ClassInfo info;
        info.typed = typed;
        std::int32_t count = 0;
        if (!ReadString(info.name) || !ReadCount(count, "member count")) return false;
        // Every member takes at least a one-byte name (and a type byte when typed).
        const std::size_t minimum = static_cast<std::size_t>(count) * (typed ? 2 : 1);
        // A count of 1000 with types needs 2000 bytes or more behind it. The count is at most
        // 2147483647, so doubling it does not overflow a 64-bit size.
        if (minimum > Left()) {
            return Fail("class " + util::Quote(info.name) + " declares " + std::to_string(count) +
                        " members but only " + std::to_string(Left()) + " bytes are left");
        }
        // Charged before members_ grows, so a class over the budget fails without the memory being
        // taken.
        if (!Charge(format::kChargePerClass + static_cast<std::size_t>(count) * format::kChargePerMember,
                    record_, recordOffset_)) {
            return false;
        }
        info.firstMember = members_.size();
        info.memberCount = static_cast<std::size_t>(count);
        for (std::int32_t i = 0; i < count; ++i) {
            MemberInfo member;
            if (!ReadString(member.name)) return false;
            members_.push_back(member);
        }
        if (typed) {
            // The record holds all type bytes first and then all the additional information, hence
            // two loops. The second one needs the types that the first has stored.
            for (std::int32_t i = 0; i < count; ++i) {
                const std::size_t at = pos_;
                std::uint8_t binaryType = 0;
                if (!ReadU8(binaryType)) return false;
                if (binaryType > static_cast<std::uint8_t>(BinaryType::PrimitiveArray)) {
                    return Fail("invalid member type " + std::to_string(binaryType) + " at offset " +
                                std::to_string(at));
                }
                members_[info.firstMember + static_cast<std::size_t>(i)].type =
                    static_cast<BinaryType>(binaryType);
            }
            for (std::int32_t i = 0; i < count; ++i) {
                MemberInfo& member = members_[info.firstMember + static_cast<std::size_t>(i)];
                if (!ReadTypeInfo(member.type, member.primitive, member.typeName)) return false;
            }
        }
        if (hasLibrary) {
            std::int32_t library = 0;
            if (!ReadI32(library) || !CheckLibrary(library)) return false;
        }
        // The span leads into members_ and holds only while nothing is appended there. The check
        // also fills in shape and boxed, so it must come before info is copied into classes_.
        if (!CheckClass(info, std::span(members_).subspan(info.firstMember, info.memberCount), typed))
            return false;
        classIndex = classes_.size();
        classes_.push_back(info);
        return true;
    }

    // The additional information that follows a member or element type.
    bool ReadTypeInfo(BinaryType type, std::uint8_t& primitive, std::string_view& name) {
        // Where a type has no additional information, nothing is read and both outputs keep their
        // defaults of 0 and an empty name. CheckClass counts on that when it compares a member
        // that is not primitive with an expected primitive of 0.
        switch (type) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray:
                return ReadPrimitiveType(primitive);
            case BinaryType::SystemClass:
                return ReadString(name);
            case BinaryType::Class: {
                std::int32_t library = 0;
                return ReadString(name) && ReadI32(library) && CheckLibrary(library);
            }
            case BinaryType::String:
            case BinaryType::Object:
            case BinaryType::ObjectArray:
            case BinaryType::StringArray:
                return true;
        }
        return true;
    }

    // Accepts the class only when it is one of the save's classes with exactly the members the format
    // gives it, in order, and (for typed records) declared with their types.
    bool CheckClass(ClassInfo& info, std::span<const MemberInfo> members, bool typed) {
        // The name selects the shape and the expected members; then the member names are compared
        // and, if declared, the types. A record without types passes on names alone, which is why
        // pass 2 tests the kind of each value it uses again.
        std::span<const MemberShape> expected;
        // The expected member of a boxed class depends on the class: System.Int32 must hold an
        // Int32. It is declared out here because expected may point to it until the end of the
        // function.
        MemberShape boxed{"m_value", BinaryType::Primitive};
        if (info.name == format::kDictionaryClass) {
            info.shape = Shape::Dictionary;
            // A dictionary that was never added to has no pairs member.
            expected = std::span(kDictionaryMembers).first(members.size() == 3 ? 3 : 4);
        } else if (info.name == format::kComparerClass) {
            info.shape = Shape::Comparer;
        } else if (info.name == format::kPairClass) {
            info.shape = Shape::Pair;
            expected = kPairMembers;
        } else if (info.name == format::kVectorClass) {
            info.shape = Shape::Vector;
            expected = kVectorMembers;
        } else {
            const auto* it = std::find_if(std::begin(kBoxedClasses), std::end(kBoxedClasses),
                                          [&](const auto& entry) { return entry.first == info.name; });
            if (it == std::end(kBoxedClasses)) {
                return Fail("class " + util::Quote(info.name) +
                            " is not one a save holds (a dictionary, its comparer, a key/value pair, the "
                            "vector record or a boxed primitive)");
            }
            info.shape = Shape::Boxed;
            info.boxed = P(it->second);
            boxed.primitive = info.boxed;
            expected = std::span(&boxed, 1);
        }
        // With different counts, same is false from the start, which keeps the loop from reading
        // past the shorter list.
        bool same = members.size() == expected.size();
        for (std::size_t i = 0; same && i < members.size(); ++i)
            same = members[i].name == expected[i].name;
        if (!same) {
            return Fail("class " + util::Quote(info.name) + " must have the members " + MemberList(expected) +
                        " in this order, not " + std::to_string(members.size()) + " members" +
                        (members.empty() ? std::string() : " starting with " + util::Quote(members[0].name)));
        }
        if (!typed) return true;
        for (std::size_t i = 0; i < members.size(); ++i) {
            const MemberInfo& member = members[i];
            const MemberShape& shape = expected[i];
            // A SystemClass member must match in its class name too. The last part lets a pair
            // declare its value as the dictionary class; alternative is empty for the other
            // members, so it applies to nothing else.
            const bool declared =
                (member.type == shape.type && member.primitive == shape.primitive &&
                 (member.type != BinaryType::SystemClass || member.typeName == shape.typeName)) ||
                (!shape.alternative.empty() && member.type == BinaryType::SystemClass &&
                 member.typeName == shape.alternative);
            if (!declared) {
                return Fail("class " + util::Quote(info.name) + " declares its member " +
                            std::string(shape.name) + " with another type than the format gives it");
            }
        }
        return true;
    }

    // The common end of all class records: reserves the member slots, defines the object and
    // pushes the frame through which Step fills them. object.index must already point at the class
    // description.
    bool BeginClass(Object object) {
        object.kind = ObjectKind::Class;
        const std::size_t count = classes_[object.index].memberCount;
        // Adds the members that enclosing objects still wait for, as they need bytes from the same
        // rest of the input. With 10 bytes left and 7 owed, an object with 4 members is refused,
        // because 11 is more than 10.
        if (owed_ + count > Left()) {
            return Fail("an object of class " + util::Quote(classes_[object.index].name) + " needs " +
                        std::to_string(count) + " member values but only " + std::to_string(Left()) +
                        " bytes are left for them");
        }
        if (!Charge(count * format::kChargePerSlot, object.record, object.offset)) return false;
        object.firstSlot = static_cast<std::uint32_t>(slots_.size());
        // The slots of one object are reserved in one go and stay next to each other, even if an
        // object nested in it takes slots of its own before this one is complete. Until they are
        // read they count as nulls that belong to this object's record.
        slots_.resize(slots_.size() + count, Slot{0, object.offset, SlotKind::Null, 0, object.record});
        std::size_t index = 0;
        if (!DefineObject(object, index)) return false;
        // An object without members, such as the comparer, is complete already and needs no frame.
        if (count == 0) return true;
        owed_ += count;
        return PushFrame({index, 0, count, false});
    }

    // Reads an array record up to its elements. Primitive elements are stepped over here; for the
    // others a frame is pushed, and Step reads them one by one.
    bool ParseArray(std::uint8_t type, Object& object, std::int32_t& id) {
        object.kind = ObjectKind::Array;
        ArrayInfo array;
        std::int64_t length = 0;
        BinaryType elementType = BinaryType::Object;
        std::uint8_t elementPrimitive = 0;
        if (!ReadI32(object.id)) return false;
        switch (static_cast<RecordType>(type)) {
            case RecordType::BinaryArray: {
                std::uint8_t shape = 0;
                if (!ReadU8(shape)) return false;
                if (shape > static_cast<std::uint8_t>(ArrayShape::RectangularOffset)) {
                    return Fail("invalid array shape " + std::to_string(shape));
                }
                array.shape = static_cast<ArrayShape>(shape);
                if (!ReadI32(array.rank)) return false;
                if (array.rank < 1 || array.rank > 32)
                    return Fail("invalid array rank " + std::to_string(array.rank));
                // Both factors are at most 2147483647, so the product fits 64 bits and can be
                // tested after the multiplication. A dimension of 0 makes the length 0, and it
                // stays 0 whatever follows.
                length = 1;
                for (std::int32_t i = 0; i < array.rank; ++i) {
                    std::int32_t dimension = 0;
                    if (!ReadCount(dimension, "array length")) return false;
                    length *= dimension;
                    if (length > std::numeric_limits<std::int32_t>::max())
                        return Fail("the array has more than 2147483647 elements");
                }
                if (array.shape == ArrayShape::SingleOffset || array.shape == ArrayShape::JaggedOffset ||
                    array.shape == ArrayShape::RectangularOffset) {
                    // Lower bounds are read only to get past them; they are neither checked nor
                    // stored.
                    for (std::int32_t i = 0; i < array.rank; ++i) {
                        std::int32_t lowerBound = 0;
                        if (!ReadI32(lowerBound)) return false;
                    }
                }
                const std::size_t at = pos_;
                std::uint8_t binaryType = 0;
                if (!ReadU8(binaryType)) return false;
                if (binaryType > static_cast<std::uint8_t>(BinaryType::PrimitiveArray)) {
                    return Fail("invalid element type " + std::to_string(binaryType) + " at offset " +
                                std::to_string(at));
                }
                elementType = static_cast<BinaryType>(binaryType);
                std::string_view elementClass;
                if (!ReadTypeInfo(elementType, elementPrimitive, elementClass)) return false;
                // The only array of classes a save holds is a dictionary's pairs.
                if ((elementType == BinaryType::SystemClass || elementType == BinaryType::Class) &&
                    elementClass != format::kPairClass) {
                    return Fail("an array of " + util::Quote(elementClass) +
                                ", which is not the key/value pair class");
                }
                break;
            }
            case RecordType::ArraySinglePrimitive: {
                std::int32_t count = 0;
                if (!ReadCount(count, "array length") || !ReadPrimitiveType(elementPrimitive)) return false;
                length = count;
                elementType = BinaryType::Primitive;
                break;
            }
            // Arrays of objects and of strings give only a length. elementType stays Object for
            // both, as their elements are read alike, each as a record of its own.
            default: {
                std::int32_t count = 0;
                if (!ReadCount(count, "array length")) return false;
                length = count;
                break;
            }
        }
        array.primitiveElements = elementType == BinaryType::Primitive;
        if (array.primitiveElements) {
            // The game never keeps primitive arrays; skip their values after checking they are all there.
            const int size = PrimitiveSize(elementPrimitive);
            // For a type of fixed size this is the exact number of bytes, so the position can jump
            // by it. Char and Decimal values vary in length and count as one byte each, which
            // gives only a lower bound.
            const std::size_t minimum =
                static_cast<std::size_t>(length) * static_cast<std::size_t>(size > 0 ? size : 1);
            if (minimum > Left()) {
                return Fail("the array of " + std::to_string(length) + " " +
                            std::string(format::PrimitiveName(elementPrimitive)) + " values needs at least " +
                            std::to_string(minimum) + " bytes but " + std::to_string(Left()) + " are left");
            }
            if (size > 0) {
                pos_ += minimum;
            } else {
                Slot ignored;
                // Each value has to be decoded, since only its end tells where the next one
                // begins.
                for (std::int64_t i = 0; i < length; ++i) {
                    if (!ReadPrimitive(elementPrimitive, ignored)) return false;
                }
            }
        }
        object.index = static_cast<std::uint32_t>(arrays_.size());
        arrays_.push_back(std::move(array));
        std::size_t index = 0;
        id = object.id;
        if (!DefineObject(object, index)) return false;
        // Must ask arrays_.back(), because array has been moved from. It is still this array, as
        // DefineObject adds nothing to arrays_. A primitive or empty array is complete at this
        // point.
        if (arrays_.back().primitiveElements || length == 0) return true;
        return PushFrame({index, 0, static_cast<std::size_t>(length), true});
    }

    // Reads the value of the next member or element of the object on top of the stack.
    bool Step() {
        // This reference, and those to the object, its class and its member, may dangle once
        // ReadValue has run, because a nested object makes the vectors grow. What is needed
        // afterwards is therefore copied or updated before the call.
        ParseFrame& frame = stack_.back();
        // The pop takes a turn of its own; the enclosing object goes on in the next call. The test
        // is for equality, so next must never go past count, which the check on null runs below
        // ensures.
        if (frame.next == frame.count) {
            stack_.pop_back();
            return true;
        }
        const Object& object = objects_[frame.object];
        if (!frame.isArray) {
            const ClassInfo& info = classes_[object.index];
            const std::size_t slotIndex = object.firstSlot + frame.next;
            const MemberInfo& member = members_[info.firstMember + frame.next];
            ++frame.next;
            // Lowered before the value is read, so that owed_ covers only the members still to
            // come. An object nested in this member is then measured against the right number of
            // bytes.
            --owed_;
            // A raw primitive has no record of its own, so an error in it is put down to the
            // object. If the value is a record, ReadValue sets both fields anew.
            record_ = object.record;
            recordOffset_ = object.offset;
            Slot slot;
            slot.record = object.record;
            // Only a class record with types stores its primitives bare. In one without types,
            // even an Int32 member is a full record that starts with a type byte.
            if (info.typed && member.type == BinaryType::Primitive) {
                if (!ReadPrimitive(member.primitive, slot)) return false;
            } else if (!ReadValue(slot, false)) {
                return false;
            }
            slots_[slotIndex] = slot;
            return true;
        }
        const std::size_t arrayIndex = object.index;
        const std::size_t frameIndex = stack_.size() - 1;
        // The number of elements still open, counted with the one about to be read.
        const std::size_t left = frame.count - frame.next;
        Slot slot;
        if (!ReadValue(slot, true)) return false;
        // Fetched again by index, as stack_ may have moved when a nested object pushed its frame.
        // That frame is now on top, and the array goes on after it has been popped.
        ParseFrame& same = stack_[frameIndex];
        if (slot.kind == SlotKind::NullRun) {
            // With 5 elements declared and 3 read, a run of 2 fills the array and a run of 3 is an
            // error. Without this, next would jump over count and the frame would not end.
            if (slot.bits > left) {
                return Fail(slot.record, slot.offset,
                            "a run of " + std::to_string(slot.bits) + " nulls but the array has only " +
                                std::to_string(left) + " elements left");
            }
            same.next += static_cast<std::size_t>(slot.bits);
        } else {
            ++same.next;
        }
        // A run takes a single slot and is charged as one, however many nulls it stands for.
        if (!Charge(format::kChargePerSlot, slot.record, slot.offset)) return false;
        arrays_[arrayIndex].elements.push_back(slot);
        return true;
    }

    // Reads one value record (after any library records in front of it).
    bool ReadValue(Slot& slot, bool inArray) {
        while (true) {
            BeginRecord();
            if (Left() == 0) {
                return Fail("truncated: the file ends at offset " + std::to_string(pos_) +
                            " where a value was expected");
            }
            std::uint8_t type = 0;
            (void)ReadU8(type);
            slot.offset = static_cast<std::uint32_t>(recordOffset_);
            slot.record = type;
            switch (static_cast<RecordType>(type)) {
                case RecordType::BinaryLibrary:
                    if (!ParseLibrary()) return false;
                    continue;
                case RecordType::ObjectNull:
                    slot.kind = SlotKind::Null;
                    return true;
                case RecordType::ObjectNullMultiple256:
                case RecordType::ObjectNullMultiple: {
                    // A class member has exactly one slot, so there is nothing a run could extend
                    // over.
                    if (!inArray) return Fail("a run of nulls is only allowed inside an array");
                    std::int32_t count = 0;
                    if (type == Byte(RecordType::ObjectNullMultiple256)) {
                        std::uint8_t small = 0;
                        if (!ReadU8(small)) return false;
                        count = small;
                    } else if (!ReadI32(count)) {
                        return false;
                    }
                    // A run of 0 would take up bytes without filling an element, and a negative
                    // count would turn into a huge one in the cast below.
                    if (count < 1) return Fail("a run of " + std::to_string(count) + " nulls");
                    slot.kind = SlotKind::NullRun;
                    slot.bits = static_cast<std::uint64_t>(count);
                    return true;
                }
                case RecordType::MemberReference: {
                    std::int32_t id = 0;
                    if (!ReadI32(id)) return false;
                    if (id == 0) return Fail("reference to object id 0");
                    slot.kind = SlotKind::Reference;
                    // The object is not looked up yet, as it may be defined further on. The cast
                    // through 32 bits keeps a negative id compact, with -1 held as 0xFFFFFFFF, and
                    // Resolve turns it back.
                    slot.bits = static_cast<std::uint32_t>(id);
                    return true;
                }
                case RecordType::MemberPrimitiveTyped: {
                    std::uint8_t primitive = 0;
                    if (!ReadPrimitiveType(primitive)) return false;
                    const std::uint32_t at = slot.offset;
                    if (!ReadPrimitive(primitive, slot)) return false;
                    slot.offset = at;
                    slot.record = type;
                    return true;
                }
                default: {
                    std::int32_t id = 0;
                    // An object written in place is defined just like one at the top level, and
                    // the slot refers to it by id. Pass 2 then sees no difference from a
                    // MemberReference and counts this place as a use. A record that defines no
                    // object fails in ParseObject.
                    if (!ParseObject(type, id)) return false;
                    slot.kind = SlotKind::Reference;
                    slot.bits = static_cast<std::uint32_t>(id);
                    return true;
                }
            }
        }
    }

    // ---- pass 2: the tree ---------------------------------------------------------------------------

    // Finds the object a reference names and counts the use. A save is a tree: its maps, pair arrays,
    // pairs and vectors are each used once, and only strings and the comparer are shared, so a second use
    // is a damaged reference (which would otherwise read another entity's state in place of one).
    bool Resolve(const Slot& slot, std::size_t& index) {
        const auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(slot.bits));
        if (!objectIndex_.Find(id, index)) {
            return Fail(slot.record, slot.offset,
                        "reference to object id " + std::to_string(id) + ", which the file does not define");
        }
        Object& object = objects_[index];
        // The count includes this call, so the first use gives 1. A string that serves as a key in
        // fifty pairs passes, while a second reference to the same pair fails. The root is counted
        // before its map begins, so a reference back to it is a second use as well.
        if (++object.uses > 1 && object.kind != ObjectKind::String &&
            !(object.kind == ObjectKind::Class && classes_[object.index].shape == Shape::Comparer)) {
            // building is 1 from BeginMap until Build takes the finished map off the stack. It
            // separates a map that contains itself from one that is merely used twice; both are
            // errors, but with different messages.
            if (object.building != 0) {
                return Fail(slot.record, slot.offset,
                            "a reference back to a map that contains it (object " + std::to_string(id) +
                                "): a reference cycle");
            }
            return Fail(slot.record, slot.offset,
                        "a second use of object " + std::to_string(id) + " (" + Describe(object) +
                            "), which a save uses once");
        }
        return true;
    }

    // Every object of the file is part of the tree: one that nothing uses was cut off by a damaged
    // reference (a damaged root id would otherwise read a nested map as the whole save).
    bool CheckEveryObjectUsed() {
        // Uses are counted while the tree is built, so the numbers are final only after the root
        // map is complete. Calling this any earlier would report objects whose turn had not yet
        // come.
        for (const Object& object : objects_) {
            if (object.uses == 0) return FailAt(object, Describe(object) + " that nothing in the save uses");
        }
        return true;
    }

    // The view leads into the input. It is meaningful only for an object of kind String, as other
    // kinds leave both fields at 0.
    std::string_view Text(const Object& string) const {
        return {reinterpret_cast<const char*>(in_.data()) + string.textStart, string.textLength};
    }

    // Null for strings and arrays, so that callers can test the kind and the class in one go. For
    // an array, index points into another table and must not be used here.
    const ClassInfo* ClassOf(const Object& object) const {
        return object.kind == ObjectKind::Class ? &classes_[object.index] : nullptr;
    }

    // The value of member `which` of a class object (positions as the format orders them).
    const Slot& Member(const Object& object, std::size_t which) const {
        // There is no range check: the position must be below the member count of the object's
        // class. A dictionary may lack its fourth member, so BeginMap asks for kKeyValuePairs only
        // when the count is 4.
        return slots_[object.firstSlot + which];
    }

    std::string Describe(const Object& object) const {
        switch (object.kind) {
            case ObjectKind::Class:
                return "an object of class " + util::Quote(classes_[object.index].name);
            case ObjectKind::String:
                return "a string";
            case ObjectKind::Array:
                return "an array";
        }
        return "an object";
    }

    // Reports the record that defines the object. Where the fault lies in the place that refers to
    // it, callers pass that slot's record and offset to Fail instead.
    bool FailAt(const Object& object, const std::string& detail) {
        return Fail(object.record, object.offset, "object " + std::to_string(object.id) + ": " + detail);
    }

    // CheckClass has not settled this for a class record without types, where the member can hold
    // a value of another kind.
    bool IsInt32(const Slot& slot) const {
        return slot.kind == SlotKind::Primitive && slot.primitive == P(PrimitiveType::Int32);
    }

    // Checks that objects_[index] is a dictionary the platform would read back whole, and pushes it to
    // be filled.
    bool BeginMap(std::size_t index, std::string keyInParent, std::vector<BuildFrame>& frames) {
        const Object& object = objects_[index];
        const ClassInfo* info = ClassOf(object);
        if (info == nullptr || info->shape != Shape::Dictionary) {
            return FailAt(object, Describe(object) + " where a string-to-object dictionary was expected");
        }
        // frames holds the maps already open around this one, so the root is level 1. With a
        // maxDepth of 3, a map inside a map inside the root is the deepest accepted.
        if (frames.size() + 1 > limits_.maxDepth) {
            return FailAt(object,
                          "maps are nested more than " + std::to_string(limits_.maxDepth) + " levels deep");
        }
        const Slot& version = Member(object, kVersion);
        const Slot& hashSize = Member(object, kHashSize);
        const Slot& comparer = Member(object, kComparer);
        if (!IsInt32(version) || !IsInt32(hashSize))
            return FailAt(object, "its Version or HashSize member is not an Int32");
        // Goes back to the signed value, so that the bits FFFFFFFF count as -1 and not as a large
        // positive size.
        const auto buckets = static_cast<std::int32_t>(static_cast<std::uint32_t>(hashSize.bits));
        const bool hasPairs = info->memberCount == 4;
        // The platform reads the pairs only when HashSize is positive, and fails on a negative one.
        if (hasPairs ? buckets <= 0 : buckets != 0) {
            return FailAt(object, "its HashSize is " + std::to_string(buckets) +
                                      (hasPairs ? ", but a dictionary with pairs has a positive one"
                                                : ", but a dictionary without pairs has 0"));
        }
        std::size_t comparerIndex = 0;
        // Resolve counts the use as well, which for a comparer may be repeated any number of
        // times. The order matters: comparerIndex is meaningful only after Resolve has succeeded.
        // If it failed, its own error stands and the more general message below is not needed.
        if (comparer.kind != SlotKind::Reference || !Resolve(comparer, comparerIndex) ||
            ClassOf(objects_[comparerIndex]) == nullptr ||
            ClassOf(objects_[comparerIndex])->shape != Shape::Comparer) {
            if (error_) return false;
            return FailAt(object, "its Comparer member is not the string comparer");
        }
        BuildFrame frame;
        frame.object = index;
        frame.keyInParent = std::move(keyInParent);
        if (hasPairs) {
            const Slot& pairs = Member(object, kKeyValuePairs);
            std::size_t arrayIndex = 0;
            if (pairs.kind != SlotKind::Reference)
                return FailAt(object, "its KeyValuePairs member is not an array");
            if (!Resolve(pairs, arrayIndex)) return false;
            const Object& array = objects_[arrayIndex];
            // An array with a lower bound passes too, since only the order of its elements matters
            // here. Whether they are pairs is not asked at this point; AddEntry tests them one at
            // a time.
            if (array.kind != ObjectKind::Array || arrays_[array.index].primitiveElements ||
                arrays_[array.index].rank != 1 ||
                (arrays_[array.index].shape != ArrayShape::Single &&
                 arrays_[array.index].shape != ArrayShape::SingleOffset)) {
                return FailAt(object, "its KeyValuePairs member is " + Describe(array) +
                                          " that is not a one-dimensional array of key/value pairs");
            }
            frame.pairs = &arrays_[array.index].elements;
            frame.map.Reserve(frame.pairs->size());  // the pairs read, not a count the file claims
        }
        objects_[index].building = 1;
        frames.push_back(std::move(frame));
        return true;
    }

    // Goes through the maps depth first. Each turn either takes one pair of the top map, which may
    // push a nested map, or finishes that map and hands it to the one below. result is assigned
    // only after the last check has passed, so a failed build leaves it alone.
    bool Build(Map& result) {
        std::size_t root = 0;
        if (!objectIndex_.Find(rootId_, root)) {
            return Fail(Byte(RecordType::SerializedStreamHeader), 0,
                        "the root object id " + std::to_string(rootId_) + " is not defined in the file");
        }
        std::vector<BuildFrame> frames;
        // The file header refers to the root, and that is its one use.
        objects_[root].uses = 1;
        if (!BeginMap(root, {}, frames)) return false;

        while (!frames.empty()) {
            BuildFrame& frame = frames.back();
            if (frame.pairs == nullptr || frame.next == frame.pairs->size()) {
                // The map and its key are moved out before pop_back destroys the frame that holds
                // them. A dictionary without pairs comes here on its first turn, still empty.
                Map done = std::move(frame.map);
                std::string key = std::move(frame.keyInParent);
                objects_[frame.object].building = 0;
                frames.pop_back();
                if (frames.empty()) {
                    if (!CheckEveryObjectUsed()) return false;
                    result = std::move(done);
                    return true;
                }
                // AddEntry has already checked this key against the parent and charged the entry.
                // The parent gained nothing while the nested map was being filled, so the key is
                // still new.
                frames.back().map.Set(key, Value(std::move(done)));
                continue;
            }
            // next moves on before the call, because AddEntry may push a frame and so invalidate
            // the reference to this one.
            const Slot& element = (*frame.pairs)[frame.next++];
            if (!AddEntry(element, frames)) return false;
        }
        return true;
    }

    // Adds the pair `element` to the map on top of `frames` (or pushes the nested map it holds).
    bool AddEntry(const Slot& element, std::vector<BuildFrame>& frames) {
        // This also refuses nulls and runs of nulls: an array may hold them, but a map has no
        // entry to make of them.
        if (element.kind != SlotKind::Reference) {
            return Fail(element.record, element.offset, "a map entry that is not a key/value pair");
        }
        std::size_t pairIndex = 0;
        if (!Resolve(element, pairIndex)) return false;
        const Object& pair = objects_[pairIndex];
        const ClassInfo* info = ClassOf(pair);
        if (info == nullptr || info->shape != Shape::Pair) {
            return FailAt(pair, Describe(pair) + " where a key/value pair was expected");
        }
        const Slot& keySlot = Member(pair, kKey);
        std::size_t keyIndex = 0;
        // A missing key arrives as a null slot and is refused here as well. The error names the
        // key's own record and not the pair's.
        if (keySlot.kind != SlotKind::Reference)
            return Fail(keySlot.record, keySlot.offset, "a map key that is not a string");
        if (!Resolve(keySlot, keyIndex)) return false;
        if (objects_[keyIndex].kind != ObjectKind::String) {
            return Fail(keySlot.record, keySlot.offset,
                        "a map key that is " + Describe(objects_[keyIndex]) + ", not a string");
        }
        // The key is a view into the input, so growing frames does not affect it. A nested map
        // gets a string of its own, to be used when it is finished.
        const std::string_view key = Text(objects_[keyIndex]);
        Map& map = frames.back().map;
        // Looked up first, so that a duplicate is reported and the outcome does not depend on what
        // Set does with it.
        if (map.Contains(key))
            return FailAt(pair, "the key " + util::Quote(key) + " appears twice in the same map");
        // Charged before the value is looked at, so it covers an entry of any kind, a nested map
        // included.
        if (!Charge(format::kChargePerEntry + key.size(), pair.record, pair.offset)) return false;

        const Slot& slot = Member(pair, kValue);
        switch (slot.kind) {
            case SlotKind::Null:
            case SlotKind::NullRun:
                map.Set(key, Value());
                return true;
            case SlotKind::Primitive: {
                Value value;
                if (!PrimitiveValue(slot, value)) return false;
                map.Set(key, std::move(value));
                return true;
            }
            case SlotKind::Reference:
                break;
        }
        std::size_t index = 0;
        if (!Resolve(slot, index)) return false;
        const Object& object = objects_[index];
        if (object.kind == ObjectKind::String) {
            // Strings may be shared, and each use as a value is charged anew: 1000 references to a
            // string of 1000000 bytes count as 1000000000 bytes, although the file holds the text
            // once.
            if (!Charge(object.textLength, slot.record, slot.offset)) return false;
            map.Set(key, Value(Text(object)));
            return true;
        }
        const ClassInfo* valueClass = ClassOf(object);
        if (valueClass == nullptr) {
            return FailAt(object,
                          "arrays are not supported as map values (under key " + util::Quote(key) + ")");
        }
        if (valueClass->shape == Shape::Dictionary) {
            if (object.building != 0) {
                return FailAt(object, "the map contains itself (a reference cycle through key " +
                                          util::Quote(key) + ")");
            }
            // The push may move frames, after which the reference map dangles, so the function
            // ends with this call. Build sets the entry once the nested map is complete.
            return BeginMap(index, std::string(key), frames);
        }
        Value value;
        if (!ClassValue(object, *valueClass, key, value)) return false;
        map.Set(key, std::move(value));
        return true;
    }

    // Turns the raw bits of a slot into a value of its type. Signed types are narrowed to the
    // unsigned type of the same width first: an SByte held as 0xFE becomes 254 and then -2. The
    // floating-point types take over their bit pattern unchanged.
    bool PrimitiveValue(const Slot& slot, Value& value) {
        const std::uint64_t bits = slot.bits;
        switch (static_cast<PrimitiveType>(slot.primitive)) {
            case PrimitiveType::Boolean:
                // Any byte other than 0 counts as true, not just 1.
                value = Value(bits != 0);
                return true;
            case PrimitiveType::Byte:
                value = Value(static_cast<std::uint8_t>(bits));
                return true;
            case PrimitiveType::SByte:
                value = Value(static_cast<std::int8_t>(static_cast<std::uint8_t>(bits)));
                return true;
            case PrimitiveType::Int16:
                value = Value(static_cast<std::int16_t>(static_cast<std::uint16_t>(bits)));
                return true;
            case PrimitiveType::UInt16:
                value = Value(static_cast<std::uint16_t>(bits));
                return true;
            case PrimitiveType::Int32:
                value = Value(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
                return true;
            case PrimitiveType::UInt32:
                value = Value(static_cast<std::uint32_t>(bits));
                return true;
            case PrimitiveType::Int64:
                value = Value(static_cast<std::int64_t>(bits));
                return true;
            case PrimitiveType::UInt64:
                value = Value(bits);
                return true;
            case PrimitiveType::Single:
                value = Value(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
                return true;
            case PrimitiveType::Double:
                value = Value(std::bit_cast<double>(bits));
                return true;
            case PrimitiveType::Char:
                value = Value(static_cast<char16_t>(bits));
                return true;
            case PrimitiveType::Decimal: {
                // Undoes the packing in ReadPrimitive: the upper half is the start of the text and
                // the lower half its length. The text was checked there, so it is not tested
                // again.
                const std::size_t start = bits >> 32, length = bits & 0xFFFFFFFFu;
                Decimal number{std::string(reinterpret_cast<const char*>(in_.data()) + start, length)};
                if (!Charge(length, slot.record, slot.offset)) return false;
                value = Value(std::move(number));
                return true;
            }
            case PrimitiveType::TimeSpan:
                value = Value(TimeSpan{static_cast<std::int64_t>(bits)});
                return true;
            case PrimitiveType::DateTime:
                value = Value(DateTime{bits});
                return true;
            // ReadPrimitiveType refuses both of these, so a slot read from the input does not
            // carry them.
            case PrimitiveType::Null:
            case PrimitiveType::String:
                break;
        }
        return Fail(slot.record, slot.offset,
                    "invalid primitive type " + std::to_string(slot.primitive) + " for a value");
    }

    // The vector record and boxed primitives; dictionaries are handled by the caller, and the comparer is
    // no value.
    bool ClassValue(const Object& object, const ClassInfo& info, std::string_view key, Value& value) {
        if (info.shape == Shape::Vector) {
            float xyz[3] = {0, 0, 0};
            for (std::size_t i = 0; i < 3; ++i) {
                // CheckClass has fixed the names and their order, so slot i belongs to
                // kVectorMembers[i] and only the kind of the value is left to test.
                const Slot& member = Member(object, i);
                if (member.kind != SlotKind::Primitive || member.primitive != P(PrimitiveType::Single)) {
                    return FailAt(object, "the vector record's member " +
                                              std::string(kVectorMembers[i].name) + " is not a Single");
                }
                xyz[i] = std::bit_cast<float>(static_cast<std::uint32_t>(member.bits));
            }
            value = Value(Vector3Record{xyz[0], xyz[1], xyz[2]});
            return true;
        }
        if (info.shape == Shape::Boxed) {
            const Slot& boxed = Member(object, 0);
            // A typed record has this settled by its declaration. In one without types, a
            // System.Int32 could hold a Double, for example, which is refused here and not
            // converted.
            if (boxed.kind != SlotKind::Primitive || boxed.primitive != info.boxed) {
                return FailAt(object, "a boxed " + std::string(info.name) + " that does not hold a " +
                                          std::string(format::PrimitiveName(info.boxed)));
            }
            return PrimitiveValue(boxed, value);
        }
        return FailAt(object, "the string comparer is not a value (under key " + util::Quote(key) + ")");
    }

    std::span<const std::uint8_t> in_;
    const ReadLimits& limits_;
    // The next unread byte. Pass 2 does not use it, as it works on the tables alone.
    std::size_t pos_ = 0;
    // Set once, by the first call of Fail; from then on the parse only unwinds.
    std::optional<Error> error_;
    std::uint8_t record_ = 0;
    std::size_t recordOffset_ = 0;
    std::size_t memory_ = 0;
    // Members of the objects on stack_ that are still to be read. Array elements are not included,
    // because no slots are reserved for them in advance.
    std::size_t owed_ = 0;
    std::int32_t rootId_ = 0;

    // These tables refer to one another by position, because they move in memory while pass 1
    // fills them. In pass 2 they keep their size, and only the uses and building fields of the
    // objects change.
    std::vector<Object> objects_;
    IdTable objectIndex_;  // object id -> objects_
    IdTable metadata_;     // class record id -> classes_
    IdTable libraries_;    // library id -> record offset
    std::vector<ClassInfo> classes_;
    std::vector<MemberInfo> members_;
    // Holds the members of class objects only; the elements of an array are kept in its ArrayInfo.
    std::vector<Slot> slots_;
    std::vector<ArrayInfo> arrays_;
    std::vector<ParseFrame> stack_;
};

}  // namespace

// A new Reader for each call means that the position, the tables and the memory count start from
// zero.
Result<Map> Read(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
    return Reader(bytes, limits).Run();
}

}  // namespace ironpaw::nrbf
