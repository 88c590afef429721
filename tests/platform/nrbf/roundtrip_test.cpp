/*
 * Checks that the save writer and reader undo each other, that both draw the same line on what
 * they accept, and how a tree prints as JSON. Trees of Map and Value go through Write into bytes
 * and through Read back into a Map, which is compared with the original and written again. The
 * refusal test builds trees that break a rule and looks at the error message instead. The memory
 * test treats Write and Read as yes-or-no questions about a budget and searches for the point
 * where each answer changes.
 */
#include <bit>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nrbf/nrbf.h>

#include "record_builder.h"

namespace ironpaw::nrbf {
namespace {

using ::testing::HasSubstr;

// Gathers values that are easily damaged on the way: extremes, odd floats, repeated and empty
// strings, an embedded nul. The 8-bit, 16-bit and unsigned integer kinds and TimeSpan are not
// among them.
Map AllKinds() {
    Map inner;
    inner.Set("deeper", Map());
    inner.Set("n", 3);
    Map map;
    map.Set("null", Value());
    map.Set("true", true);
    map.Set("false", false);
    map.Set("int min", std::numeric_limits<std::int32_t>::min());
    map.Set("int max", std::numeric_limits<std::int32_t>::max());
    map.Set("float", 0.1f);
    // A quiet NaN with further mantissa bits set. It comes back equal only if its bits are kept
    // exactly, because floats in a Value compare bitwise.
    map.Set("nan payload", std::bit_cast<float>(0x7fc0beefu));
    map.Set("minus zero", -0.0f);
    map.Set("string", "gate");
    map.Set("same string again", "gate");
    map.Set("", "");
    // The key holds a three-byte UTF-8 sequence, the value a four-byte one followed by two-byte
    // ones.
    map.Set("unicode \xE2\x9C\x93", "\xF0\x9F\xA6\x81 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
    // The explicit length keeps all three characters; built from the bare literal, the string
    // would end at the nul.
    map.Set("nul", std::string("a\0b", 3));
    map.Set("vector", Vector3Record{1.5f, -2.0f, std::numeric_limits<float>::infinity()});
    map.Set("map", std::move(inner));
    map.Set("int64", std::int64_t{-5});
    map.Set("double", 2.5);
    map.Set("decimal", Decimal{"-0.50"});
    map.Set("char", char16_t{u'\u65e5'});
    map.Set("date", DateTime{42});
    return map;
}

TEST(RoundTrip, TreesComeBackUnchanged) {
    Map wide;
    for (int i = 0; i < 10000; ++i)
        wide.Set("entity-" + std::to_string(i), i % 2 == 0 ? Value(i) : Value(Vector3Record{1, 2, 3}));
    Map chain;
    // Starts at 1 because the empty map already counts as a level: 63 wraps around it make 64
    // nested maps, the default limit.
    for (std::size_t level = 1; level < kDefaultMaxDepth; ++level) {
        Map outer;
        outer.Set("inner", std::move(chain));
        chain = std::move(outer);
    }
    const std::vector<std::pair<const char*, Map>> trees = {{"empty", Map()},
                                                            {"all kinds", AllKinds()},
                                                            {"10,000 entries", std::move(wide)},
                                                            {"deepest allowed", std::move(chain)}};
    for (const auto& [name, tree] : trees) {
        SCOPED_TRACE(name);
        const Result<std::vector<std::uint8_t>> bytes = Write(tree);
        ASSERT_TRUE(bytes.Ok()) << bytes.GetError().message;
        const Result<Map> back = Read(bytes.Get());
        ASSERT_TRUE(back.Ok()) << back.GetError().message;
        EXPECT_EQ(back.Get(), tree);
        // Writing the tree that was read must give the same bytes, so neither entry order nor any
        // value's type may shift on the way.
        EXPECT_EQ(Write(back.Get()).Get(), bytes.Get());
    }
}

TEST(RoundTrip, WritesTheRecordsThePlatformWrites) {
    // The layout the platform's serializer gives {"a": 1}; the compatibility tests check many more graphs.
    Map map;
    map.Set("a", 1);
    // The expected bytes come from a builder, not from Write: a round trip alone would also pass
    // if writer and reader shared a mistake.
    EXPECT_EQ(Write(map).Get(), testing::RecordBuilder().RootWithOnePair().Int(1).End().bytes);
}

TEST(RoundTrip, WriterRefusesWhatCouldNotBeReadBack) {
    Map badKey;
    // 0xC3 announces a two-byte sequence, but 0x28 is a plain "(" and no continuation byte. The
    // message escapes the first and prints the second as it is.
    badKey.Set("\xC3\x28", 1);
    Map badValue;
    badValue.Set("name", "\xED\xA0\x80");  // a surrogate encoded as UTF-8
    Map tooDeep;
    // Starts at 0, so 64 wraps around an empty map give 65 levels, one more than the deepest tree
    // the writer takes.
    for (std::size_t level = 0; level < kDefaultMaxDepth; ++level) {
        Map outer;
        outer.Set("inner", std::move(tooDeep));
        tooDeep = std::move(outer);
    }
    struct Case {
        const char* name;
        const Map* tree;
        const char* message;
    };
    for (const Case& c :
         {Case{"key", &badKey, "the key of entry \"\\xc3(\" is not valid UTF-8"},
          Case{"value", &badValue, "the value of entry \"name\" is not valid UTF-8"},
          Case{"depth", &tooDeep, "maps are nested more than 64 levels deep (at entry \"inner\")"}}) {
        SCOPED_TRACE(c.name);
        const Result<std::vector<std::uint8_t>> bytes = Write(*c.tree);
        ASSERT_FALSE(bytes.Ok());
        EXPECT_THAT(bytes.GetError().message, HasSubstr(c.message));
    }
}

TEST(Json, PrintsEveryValueWithItsType) {
    Map gameData;
    gameData.Set("debugMode", false);
    gameData.Set("coins", 250);
    Map manager;
    manager.Set("gameDATA", std::move(gameData));
    manager.Set("empty", Map());
    Map root;
    root.Set("manager", std::move(manager));
    root.Set("position", Vector3Record{1.5f, 0.0f, -2.0f});
    // JSON has no literal for NaN, so it is expected as a string while the type still says float.
    root.Set("speed", std::numeric_limits<float>::quiet_NaN());
    // Rounds to the smallest positive float, about 1.4e-45; the short form 1e-45 is enough to read
    // the same float back.
    root.Set("tiny", 1e-45f);
    root.Set("name", "say \"hi\"\n\x01");
    // 0xFF cannot occur in UTF-8. The printer substitutes U+FFFD, where Write refuses such a
    // string.
    root.Set("broken", "\xFF");
    root.Set("nothing", Value());
    EXPECT_EQ(ToJson(root),
              "{\n"
              "  \"manager\": {\"type\": \"map\", \"value\": {\n"
              "    \"gameDATA\": {\"type\": \"map\", \"value\": {\n"
              "      \"debugMode\": {\"type\": \"bool\", \"value\": false},\n"
              "      \"coins\": {\"type\": \"int32\", \"value\": 250}\n"
              "    }},\n"
              "    \"empty\": {\"type\": \"map\", \"value\": {}}\n"
              "  }},\n"
              "  \"position\": {\"type\": \"vector3\", \"value\": {\"x\": 1.5, \"y\": 0, \"z\": -2}},\n"
              "  \"speed\": {\"type\": \"float\", \"value\": \"NaN\"},\n"
              "  \"tiny\": {\"type\": \"float\", \"value\": 1e-45},\n"
              "  \"name\": {\"type\": \"string\", \"value\": \"say \\\"hi\\\"\\n\\u0001\"},\n"
              "  \"broken\": {\"type\": \"string\", \"value\": \"\\ufffd\"},\n"
              "  \"nothing\": {\"type\": \"null\", \"value\": null}\n"
              "}\n");
    EXPECT_EQ(ToJson(Map()), "{}\n");
}

// The smallest budget with which `accepts` holds, by bisection (it holds for every larger one).
template <typename Accepts>
std::size_t SmallestBudget(Accepts accepts) {
    // Neither end is tried: 0 is taken as refused and 2^32 as accepted. The gap halves each round,
    // so 32 calls settle it; with a true threshold of 3 it ends at low 2, high 3.
    std::size_t low = 0, high = std::size_t{1} << 32;
    while (low + 1 < high) {
        // Lies strictly between low and high while they are more than 1 apart, so every round
        // shrinks the gap. The conditional below yields the variable itself, so the assignment
        // moves one of the two ends.
        const std::size_t middle = low + (high - low) / 2;
        (accepts(middle) ? high : low) = middle;
    }
    return high;
}

TEST(RoundTrip, TheWriterRefusesExactlyWhatTheReaderWouldRefuseForMemory) {
    // Writer and reader agree to the byte on what reading a file costs, so a file the writer accepts is
    // never one the reader refuses, and the writer refuses no more than it must.
    Map shared;  // one long string under many keys costs its length at every use
    for (int i = 0; i < 50; ++i)
        shared.Set("k" + std::to_string(i), std::string(10000, 'z'));
    Map tiny;  // many entries of a few bytes each
    for (int i = 0; i < 2000; ++i)
        tiny.Set(std::to_string(i), Value());
    Map vectors;
    for (int i = 0; i < 30; ++i) {
        Map pose;
        pose.Set("position", Vector3Record{1, 2, 3});
        pose.Set("rotation", Vector3Record{0, 90, 0});
        pose.Set("empty", Map());
        vectors.Set("entity " + std::to_string(i), std::move(pose));
    }
    // The maps are copied, not moved, because the last check writes the shared tree again.
    const std::pair<const char*, Map> trees[] = {{"all kinds", AllKinds()},
                                                 {"shared string", shared},
                                                 {"tiny entries", tiny},
                                                 {"vectors", vectors},
                                                 {"empty", Map()}};
    for (const auto& item : trees) {
        SCOPED_TRACE(item.first);
        const Map& tree =
            item.second;  // a plain reference: lambdas cannot capture structured bindings in C++20
        const std::vector<std::uint8_t> bytes = Write(tree).Get();
        const std::size_t reader = SmallestBudget([&](std::size_t budget) {
            ReadLimits limits;
            limits.maxMemoryBytes = budget;
            return Read(bytes, limits).Ok();
        });
        const std::size_t writer = SmallestBudget([&](std::size_t budget) {
            WriteOptions options;
            options.maxReadMemory = budget;
            return Write(tree, options).Ok();
        });
        EXPECT_EQ(writer, reader);
    }
    WriteOptions small;
    // Counted at every use, the shared string alone costs 50 * 10,000 = 500,000 bytes, five times
    // this budget.
    small.maxReadMemory = 100000;
    const auto refused = Write(shared, small);
    ASSERT_FALSE(refused.Ok());
    EXPECT_THAT(refused.GetError().message,
                HasSubstr("reading the save back would take more than 100000 bytes"));
}

}  // namespace
}  // namespace ironpaw::nrbf
