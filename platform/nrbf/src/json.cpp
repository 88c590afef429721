/*
 * Writes a map tree as indented JSON in which a value stands next to the name of its type, so that
 * an Int32 5 and a Double 5 stay apart in the text. ToJson walks the nested maps with a stack of
 * frames and writes braces, commas and indentation itself. Values that are not maps go through
 * AppendScalar, which hands text to AppendString and floating-point numbers to AppendNumber. They
 * all append to one output string, so the order of the calls is the order of the text.
 */
#include <bit>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include <nrbf/nrbf.h>

#include "format.h"

namespace ironpaw::nrbf {

namespace {

// Appends text as a quoted JSON string. Bytes from 0x80 up are copied one whole UTF-8 sequence at
// a time; ASCII is escaped where JSON demands it.
void AppendString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            // A tree built in code may hold bytes that are not UTF-8; JSON must not.
            const std::size_t length = format::Utf8SequenceLength(text, at);
            if (length == 0) {
                // One replacement per bad byte: moving on by a single byte lets a valid sequence
                // right behind it still be found.
                out += "\\ufffd";
                ++at;
            } else {
                out.append(text.substr(at, length));
                at += length;
            }
            continue;
        }
        ++at;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                // Control characters without a short escape take the four-digit form; 0x1F ends in
                // the digits 1 and f.
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

// JSON has no literal for NaN or the infinities, so they become quoted strings. Without a
// precision, to_chars gives the shortest text that reads back as the same value of this type,
// whatever the locale.
template <typename Number>
void AppendNumber(std::string& out, Number value) {
    if (std::isnan(value)) {
        out += "\"NaN\"";
    } else if (std::isinf(value)) {
        out += value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    } else {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
        out.append(buffer, result.ptr);
    }
}

// Keeps the value a float all the way to to_chars: 0.1f comes out as 0.1, where a widened double
// would print 0.10000000149011612.
void AppendFloat(std::string& out, float value) {
    AppendNumber(out, value);
}

// Appends the type/value object of a value that is not a map. The accessors' results are
// dereferenced unchecked, so each case must use the accessor of its own kind.
void AppendScalar(std::string& out, const Value& value) {
    out += "{\"type\": \"";
    out += KindName(value.Kind());
    out += "\", \"value\": ";
    switch (value.Kind()) {
        case ValueKind::Null:
            out += "null";
            break;
        case ValueKind::Bool:
            out += *value.AsBool() ? "true" : "false";
            break;
        case ValueKind::Int32:
            out += std::to_string(*value.AsInt32());
            break;
        case ValueKind::Float:
            AppendFloat(out, *value.AsFloat());
            break;
        case ValueKind::String:
            AppendString(out, *value.AsString());
            break;
        case ValueKind::Vector3: {
            const Vector3Record& v = *value.AsVector3();
            out += "{\"x\": ";
            AppendFloat(out, v.x);
            out += ", \"y\": ";
            AppendFloat(out, v.y);
            out += ", \"z\": ";
            AppendFloat(out, v.z);
            out += '}';
            break;
        }
        case ValueKind::Byte:
            // to_string takes the byte as an int, so 65 is written as the number and not as a
            // letter.
            out += std::to_string(*value.As<std::uint8_t>());
            break;
        case ValueKind::SByte:
            out += std::to_string(*value.As<std::int8_t>());
            break;
        case ValueKind::Int16:
            out += std::to_string(*value.As<std::int16_t>());
            break;
        case ValueKind::UInt16:
            out += std::to_string(*value.As<std::uint16_t>());
            break;
        case ValueKind::UInt32:
            out += std::to_string(*value.As<std::uint32_t>());
            break;
        case ValueKind::Int64:
            out += std::to_string(*value.AsInt64());
            break;
        case ValueKind::UInt64:
            out += std::to_string(*value.As<std::uint64_t>());
            break;
        case ValueKind::Double:
            AppendNumber(out, *value.AsDouble());
            break;
        case ValueKind::Char: {
            // One code unit that is not a surrogate: its UTF-8 is one to three bytes.
            const char16_t unit = *value.As<char16_t>();
            std::string utf8;
            if (unit < 0x80) {
                utf8 += static_cast<char>(unit);
            } else if (unit < 0x800) {
                // 0x00E9 becomes C3 A9: the upper bits, 3, go into the lead byte and the lower
                // six, 0x29, into the second.
                utf8 += static_cast<char>(0xC0 | unit >> 6);
                utf8 += static_cast<char>(0x80 | (unit & 0x3F));
            } else {
                utf8 += static_cast<char>(0xE0 | unit >> 12);
                utf8 += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
                utf8 += static_cast<char>(0x80 | (unit & 0x3F));
            }
            // A quote or control character held as a Char needs escaping like any other text.
            AppendString(out, utf8);
            break;
        }
        case ValueKind::Decimal:
            AppendString(out, value.As<Decimal>()->text);
            break;
        case ValueKind::TimeSpan:
            out += "{\"ticks\": " + std::to_string(value.As<TimeSpan>()->ticks) + "}";
            break;
        case ValueKind::DateTime:
            out += "{\"ticks\": " + std::to_string(value.As<DateTime>()->Ticks()) +
                   ", \"kind\": " + std::to_string(value.As<DateTime>()->Kind()) + "}";
            break;
        case ValueKind::Map:
            break;  // written by the caller
    }
    out += '}';
}

// A map being written and the index of its next entry. The map is not owned, so the tree must stay
// unchanged while ToJson runs.
struct Frame {
    const Map* map;
    std::size_t next;
};

}  // namespace

std::string ToJson(const Map& root) {
    std::string out;
    if (root.Empty()) return "{}\n";
    out += "{\n";
    std::vector<Frame> frames{{&root, 0}};
    while (!frames.empty()) {
        Frame& frame = frames.back();
        // The root's entries are indented by 2 and those of a map inside it by 4. The closing
        // brace goes two columns back, under the line that opened the map.
        const std::size_t indent = 2 * frames.size();
        if (frame.next == frame.map->Size()) {
            frames.pop_back();
            out += '\n';
            out.append(indent - 2, ' ');
            out += '}';
            if (!frames.empty()) out += '}';  // closes the {"type": "map", "value": ...} around a nested map
            continue;
        }
        const MapEntry& entry = frame.map->At(frame.next);
        // The comma goes in front of an entry unless it is the first, so none is left after the
        // last. The index moves on before a child is pushed, because push_back may move the frames
        // and leave this reference dangling.
        if (frame.next++ > 0) out += ",\n";
        out.append(indent, ' ');
        AppendString(out, entry.key);
        out += ": ";
        if (const Map* child = entry.value.AsMap()) {
            out += "{\"type\": \"map\", \"value\": ";
            if (child->Empty()) {
                out += "{}}";
            } else {
                out += "{\n";
                frames.push_back({child, 0});
            }
        } else {
            AppendScalar(out, entry.value);
        }
    }
    out += '\n';
    return out;
}

}  // namespace ironpaw::nrbf
