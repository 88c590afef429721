#pragma once
// Record layout of the binary object format, as far as the save file uses it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ironpaw::nrbf::format {

enum class RecordType : std::uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
    MethodCall = 21,
    MethodReturn = 22,
};

enum class BinaryType : std::uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

enum class PrimitiveType : std::uint8_t {
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

enum class ArrayShape : std::uint8_t {
    Single = 0,
    Jagged = 1,
    Rectangular = 2,
    SingleOffset = 3,
    JaggedOffset = 4,
    RectangularOffset = 5,
};

// The platform library's full name as the serializer writes it inside generic type names.
#define IRONPAW_NRBF_CORLIB "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089"

inline constexpr std::string_view kDictionaryClass =
    "System.Collections.Generic.Dictionary`2[[System.String, " IRONPAW_NRBF_CORLIB
    "],[System.Object, " IRONPAW_NRBF_CORLIB "]]";
inline constexpr std::string_view kComparerClass =
    "System.Collections.Generic.GenericEqualityComparer`1[[System.String, " IRONPAW_NRBF_CORLIB "]]";
inline constexpr std::string_view kPairClass =
    "System.Collections.Generic.KeyValuePair`2[[System.String, " IRONPAW_NRBF_CORLIB
    "],[System.Object, " IRONPAW_NRBF_CORLIB "]]";
inline constexpr std::string_view kPairArrayClass =
    "System.Collections.Generic.KeyValuePair`2[[System.String, " IRONPAW_NRBF_CORLIB
    "],[System.Object, " IRONPAW_NRBF_CORLIB "]][]";
inline constexpr std::string_view kVectorClass = "KRTOOLS.DataManagement.SaveSystem.SerializableVector3";

#undef IRONPAW_NRBF_CORLIB

// Prefixes that identify the generic types whatever version of the platform library wrote them.
inline constexpr std::string_view kDictionaryPrefix =
    "System.Collections.Generic.Dictionary`2[[System.String,";
inline constexpr std::string_view kPairPrefix = "System.Collections.Generic.KeyValuePair`2[[System.String,";
inline constexpr std::string_view kObjectArgument = "],[System.Object,";

// Strings are written with a 7-bit encoded length of at most five bytes.
inline constexpr std::uint32_t kMaxStringBytes = 0x7FFFFFFF;

// What the reader charges against ReadLimits::maxMemoryBytes for each item it reads (besides the bytes of
// keys, string values and decimals, charged as they are). The writer adds up the same charges for what it
// writes and refuses a tree past the budget, so that it never writes a file its own reader refuses.
inline constexpr std::size_t kChargePerLibrary = 16;
inline constexpr std::size_t kChargePerObject = 64;  // every object: string, class, array
inline constexpr std::size_t kChargePerClass = 64;   // every full class description
inline constexpr std::size_t kChargePerMember = 48;  // every member of a class description
inline constexpr std::size_t kChargePerSlot = 24;    // every member value and array element
inline constexpr std::size_t kChargePerEntry = 96;   // every map entry built

// Name of a record type for messages; "unknown" for values the format does not define.
std::string_view RecordName(std::uint8_t type);
// Name of a primitive type for messages.
std::string_view PrimitiveName(std::uint8_t type);

// Length of the well-formed UTF-8 sequence starting at `text[at]` (at < size), or 0 when it is malformed.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);
// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace ironpaw::nrbf::format
