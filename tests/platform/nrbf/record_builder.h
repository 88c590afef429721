#pragma once
// Writes records by hand, so that tests can build the malformed files a damaged disk or a hostile
// editor could produce.

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ironpaw::nrbf::testing {

inline constexpr std::string_view kCorlib =
    "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

class RecordBuilder {
public:
    RecordBuilder& U8(std::uint8_t value) {
        bytes.push_back(value);
        return *this;
    }
    RecordBuilder& I32(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        return *this;
    }
    RecordBuilder& F32(float value) { return I32(std::bit_cast<std::int32_t>(value)); }
    // A length-prefixed string.
    RecordBuilder& Str(std::string_view text) {
        auto length = static_cast<std::uint32_t>(text.size());
        while (length >= 0x80) {
            U8(static_cast<std::uint8_t>(length | 0x80));
            length >>= 7;
        }
        U8(static_cast<std::uint8_t>(length));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }

    RecordBuilder& Header(std::int32_t root = 1, std::int32_t major = 1) {
        return U8(0).I32(root).I32(-1).I32(major).I32(0);
    }
    RecordBuilder& End() { return U8(11); }

    static std::string DictionaryClass() {
        return "System.Collections.Generic.Dictionary`2[[System.String, " + std::string(kCorlib) +
               "],[System.Object, " + std::string(kCorlib) + "]]";
    }
    static std::string PairClass() {
        return "System.Collections.Generic.KeyValuePair`2[[System.String, " + std::string(kCorlib) +
               "],[System.Object, " + std::string(kCorlib) + "]]";
    }
    static std::string ComparerClass() {
        return "System.Collections.Generic.GenericEqualityComparer`1[[System.String, " +
               std::string(kCorlib) + "]]";
    }

    // A dictionary described in full; follow it with DictionaryValues.
    RecordBuilder& Dictionary(std::int32_t id) {
        U8(4).I32(id).Str(DictionaryClass()).I32(4);
        Str("Version").Str("Comparer").Str("HashSize").Str("KeyValuePairs");
        U8(0).U8(3).U8(0).U8(3);
        return U8(8).Str(ComparerClass()).U8(8).Str(PairClass() + "[]");
    }
    // A dictionary described by reference to an earlier one.
    RecordBuilder& DictionaryWithId(std::int32_t id, std::int32_t metadata) {
        return U8(1).I32(id).I32(metadata);
    }
    RecordBuilder& DictionaryValues(std::int32_t count, std::int32_t comparer, std::int32_t pairs) {
        return I32(count).Ref(comparer).I32(3).Ref(pairs);
    }
    RecordBuilder& Comparer(std::int32_t id) { return U8(4).I32(id).Str(ComparerClass()).I32(0); }
    RecordBuilder& PairArray(std::int32_t id, std::int32_t length) {
        return U8(7).I32(id).U8(0).I32(1).I32(length).U8(3).Str(PairClass());
    }
    // The first pair, describing the pair class; follow it with the key and value records.
    RecordBuilder& FirstPair(std::int32_t id) {
        return U8(4).I32(id).Str(PairClass()).I32(2).Str("key").Str("value").U8(1).U8(2);
    }
    RecordBuilder& PairWithId(std::int32_t id, std::int32_t metadata) { return U8(1).I32(id).I32(metadata); }

    RecordBuilder& String(std::int32_t id, std::string_view text) { return U8(6).I32(id).Str(text); }
    RecordBuilder& Ref(std::int32_t id) { return U8(9).I32(id); }
    RecordBuilder& Int(std::int32_t value) { return U8(8).U8(8).I32(value); }
    RecordBuilder& Null() { return U8(10); }
    RecordBuilder& Library(std::int32_t id, std::string_view name) { return U8(12).I32(id).Str(name); }

    // The root dictionary with one pair whose key is "a" and whose value the caller writes next:
    // ids 1 (root), 2 (comparer), 3 (pairs), -4 (pair), 5 (key).
    RecordBuilder& RootWithOnePair() {
        return Header()
            .Dictionary(1)
            .DictionaryValues(1, 2, 3)
            .Comparer(2)
            .PairArray(3, 1)
            .FirstPair(-4)
            .String(5, "a");
    }

    std::vector<std::uint8_t> bytes;
};

}  // namespace ironpaw::nrbf::testing
