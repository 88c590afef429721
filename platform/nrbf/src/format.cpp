/*
 * Turns raw type bytes and arbitrary text into printable ASCII, and decides whether bytes are
 * well-formed UTF-8. The two name lookups map a byte to a fixed string and accept all 256 values.
 * `IsValidUtf8` walks a text from front to back and relies on `Utf8SequenceLength` for both the
 * verdict on a multi-byte sequence and the distance to the next one. Nothing here keeps state
 * between calls, so the functions can be called in whatever order.
 */
#include "format.h"
#include "util.h"

namespace ironpaw::nrbf::format {

std::string_view RecordName(std::uint8_t type) {
    // The enum has a fixed underlying type, so casting an undefined byte is well defined; a value
    // such as 18 matches no case and reaches the return after the switch.
    switch (static_cast<RecordType>(type)) {
        case RecordType::SerializedStreamHeader:
            return "SerializationHeader";
        case RecordType::ClassWithId:
            return "ClassWithId";
        case RecordType::SystemClassWithMembers:
            return "SystemClassWithMembers";
        case RecordType::ClassWithMembers:
            return "ClassWithMembers";
        case RecordType::SystemClassWithMembersAndTypes:
            return "SystemClassWithMembersAndTypes";
        case RecordType::ClassWithMembersAndTypes:
            return "ClassWithMembersAndTypes";
        case RecordType::BinaryObjectString:
            return "BinaryObjectString";
        case RecordType::BinaryArray:
            return "BinaryArray";
        case RecordType::MemberPrimitiveTyped:
            return "MemberPrimitiveTyped";
        case RecordType::MemberReference:
            return "MemberReference";
        case RecordType::ObjectNull:
            return "ObjectNull";
        case RecordType::MessageEnd:
            return "MessageEnd";
        case RecordType::BinaryLibrary:
            return "BinaryLibrary";
        case RecordType::ObjectNullMultiple256:
            return "ObjectNullMultiple256";
        case RecordType::ObjectNullMultiple:
            return "ObjectNullMultiple";
        case RecordType::ArraySinglePrimitive:
            return "ArraySinglePrimitive";
        case RecordType::ArraySingleObject:
            return "ArraySingleObject";
        case RecordType::ArraySingleString:
            return "ArraySingleString";
        case RecordType::MethodCall:
            return "MethodCall";
        case RecordType::MethodReturn:
            return "MethodReturn";
    }
    return "unknown";
}

// Gaps in the numbering, such as 0 and 4, come out as "unknown". The views returned point at
// string literals and never expire.
std::string_view PrimitiveName(std::uint8_t type) {
    switch (static_cast<PrimitiveType>(type)) {
        case PrimitiveType::Boolean:
            return "Boolean";
        case PrimitiveType::Byte:
            return "Byte";
        case PrimitiveType::Char:
            return "Char";
        case PrimitiveType::Decimal:
            return "Decimal";
        case PrimitiveType::Double:
            return "Double";
        case PrimitiveType::Int16:
            return "Int16";
        case PrimitiveType::Int32:
            return "Int32";
        case PrimitiveType::Int64:
            return "Int64";
        case PrimitiveType::SByte:
            return "SByte";
        case PrimitiveType::Single:
            return "Single";
        case PrimitiveType::TimeSpan:
            return "TimeSpan";
        case PrimitiveType::DateTime:
            return "DateTime";
        case PrimitiveType::UInt16:
            return "UInt16";
        case PrimitiveType::UInt32:
            return "UInt32";
        case PrimitiveType::UInt64:
            return "UInt64";
        case PrimitiveType::Null:
            return "Null";
        case PrimitiveType::String:
            return "String";
    }
    return "unknown";
}

// Reads `text[at]` without a bounds check, so the caller must keep `at` below the size. The bytes
// C3 A9 give code 3, then (3 << 6) | 0x29 = 0xE9, which is at least 0x80, so the result is 2.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
    const std::size_t left = text.size() - at;
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t minimum = 0;
    if ((c & 0xE0) == 0xC0) {
        // `minimum` is the smallest code point that needs this many bytes; anything below it is an
        // overlong form.
        length = 2, code = c & 0x1F, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, code = c & 0x0F, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, code = c & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte (80 to BF) cannot start a sequence, nor can F8 and above.
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end of a text cut off inside
    // a sequence.
    if (left < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // C0 80 decodes to 0, below 0x80, and is refused; ED A0 80 decodes to 0xD800, a surrogate, and
    // is refused too.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, at);
        // Besides reporting the malformed text, this keeps the loop from standing still on a
        // length of 0.
        if (length == 0) return false;
        at += length;
    }
    return true;
}

}  // namespace ironpaw::nrbf::format

namespace ironpaw::nrbf::util {

// Works on bytes, not characters, so the input need not be valid UTF-8: a two-byte character shows
// as two escapes, such as \xc3\xa9. With at most 60 bytes shown at up to four characters each, the
// result never exceeds 245 characters.
std::string Quote(std::string_view text) {
    constexpr std::size_t kShown = 60;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Quotes and backslashes are escaped as well, so a backslash in the output always starts
        // an escape.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (text.size() > kShown) out += "...";
    out += '"';
    return out;
}

}  // namespace ironpaw::nrbf::util
