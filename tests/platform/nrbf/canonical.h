#pragma once
// The canonical text form of a tree shared with the platform-side program (NrbfCompat.cs): one line
// per item in pre-order, strings as hex of their UTF-8 bytes and floats as hex of their bits, so that
// two trees print the same exactly when they hold the same bytes.
//
//   M <entries>      a map, followed by a "K <hex key>" line and the value lines of each entry
//   N | B 0|1 | I <decimal> | F <bits> | S <hex> | V <bits> <bits> <bits>
//   P <kind> <value>   any other primitive: integers in decimal, a double as hex of its bits, a char as
//                      four hex digits, a decimal as its text, a time span in ticks, a date as
//                      "<ticks> <kind>"

#include <bit>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <nrbf/value.h>

namespace ironpaw::nrbf::testing {

inline std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

inline std::string Bits(float value) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%08x", std::bit_cast<unsigned>(value));
    return buffer;
}

// The value of a primitive kind outside the game's own (see "P" above).
inline std::string PrimitiveText(const Value& value) {
    char buffer[40];
    switch (value.Kind()) {
        case ValueKind::Byte:
            return std::to_string(*value.As<std::uint8_t>());
        case ValueKind::SByte:
            return std::to_string(*value.As<std::int8_t>());
        case ValueKind::Int16:
            return std::to_string(*value.As<std::int16_t>());
        case ValueKind::UInt16:
            return std::to_string(*value.As<std::uint16_t>());
        case ValueKind::UInt32:
            return std::to_string(*value.As<std::uint32_t>());
        case ValueKind::Int64:
            return std::to_string(*value.AsInt64());
        case ValueKind::UInt64:
            return std::to_string(*value.As<std::uint64_t>());
        case ValueKind::Double:
            std::snprintf(buffer, sizeof(buffer), "%016llx",
                          static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(*value.AsDouble())));
            return buffer;
        case ValueKind::Char:
            std::snprintf(buffer, sizeof(buffer), "%04x", static_cast<unsigned>(*value.As<char16_t>()));
            return buffer;
        case ValueKind::Decimal:
            return value.As<Decimal>()->text;
        case ValueKind::TimeSpan:
            return std::to_string(value.As<TimeSpan>()->ticks);
        case ValueKind::DateTime:
            return std::to_string(value.As<DateTime>()->Ticks()) + " " +
                   std::to_string(value.As<DateTime>()->Kind());
        default:
            return "?";
    }
}

inline std::string Canonical(const Map& root) {
    std::string out = "M " + std::to_string(root.Size()) + "\n";
    std::vector<std::pair<const Map*, std::size_t>> stack{{&root, 0}};
    while (!stack.empty()) {
        auto& [map, next] = stack.back();
        if (next == map->Size()) {
            stack.pop_back();
            continue;
        }
        const MapEntry& entry = map->At(next++);
        out += "K " + Hex(entry.key) + "\n";
        const Value& value = entry.value;
        switch (value.Kind()) {
            case ValueKind::Null:
                out += "N\n";
                break;
            case ValueKind::Bool:
                out += *value.AsBool() ? "B 1\n" : "B 0\n";
                break;
            case ValueKind::Int32:
                out += "I " + std::to_string(*value.AsInt32()) + "\n";
                break;
            case ValueKind::Float:
                out += "F " + Bits(*value.AsFloat()) + "\n";
                break;
            case ValueKind::String:
                out += "S " + Hex(*value.AsString()) + "\n";
                break;
            case ValueKind::Vector3: {
                const Vector3Record& v = *value.AsVector3();
                out += "V " + Bits(v.x) + " " + Bits(v.y) + " " + Bits(v.z) + "\n";
                break;
            }
            case ValueKind::Map:
                out += "M " + std::to_string(value.AsMap()->Size()) + "\n";
                stack.emplace_back(value.AsMap(), 0);
                break;
            default:
                out += "P " + std::string(KindName(value.Kind())) + " " + PrimitiveText(value) + "\n";
                break;
        }
    }
    return out;
}

}  // namespace ironpaw::nrbf::testing
