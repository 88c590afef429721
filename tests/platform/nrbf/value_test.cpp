/*
 * Checks the in-memory tree by itself, without reading or writing bytes. Map is tested as an
 * ordered list of entries with lookup by key, through setting, replacing, removing, copying and
 * assigning from its own inside. Value is tested for reporting its kind, for typed access, and for
 * an equality that takes both type and float bits into account. The last test builds a chain of
 * maps deep enough to exhaust the stack if it were destroyed recursively.
 */
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <nrbf/value.h>

namespace ironpaw::nrbf {
namespace {

// Lists the keys in iteration order, so that a test can compare order and content at once.
std::vector<std::string> Keys(const Map& map) {
    std::vector<std::string> keys;
    for (const MapEntry& entry : map)
        keys.push_back(entry.key);
    return keys;
}

TEST(Map, KeepsTheOrderOfFirstSetting) {
    Map map;
    map.Set("b", 1);
    map.Set("a", 2);
    map.Set("c", 3);
    map.Set("a", "replaced");  // keeps its place
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(*map.Find("a")->AsString(), "replaced");
    EXPECT_TRUE(map.Remove("b"));
    EXPECT_FALSE(map.Remove("b"));
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(map.Find("missing"), nullptr);
}

TEST(Map, LookupsStayRightAsTheMapGrowsAndShrinks) {
    // Past a few entries lookups go through a hash index; it must follow every change.
    Map map;
    for (int i = 0; i < 2000; ++i)
        map.Set("key " + std::to_string(i), i);
    // Removes the 667 keys whose number is a multiple of 3, from 0 to 1998. The holes shift the
    // entries behind them, so stale positions in the index would show up in the lookups below.
    for (int i = 0; i < 2000; i += 3)
        ASSERT_TRUE(map.Remove("key " + std::to_string(i)));
    map.Set("key 0", -1);  // removed, so appended at the end
    for (int i = 0; i < 2000; ++i) {
        const Value* value = map.Find("key " + std::to_string(i));
        if (i == 0) {
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(*value->AsInt32(), -1);
        } else if (i % 3 == 0) {
            EXPECT_EQ(value, nullptr) << i;
        } else {
            ASSERT_NE(value, nullptr) << i;
            EXPECT_EQ(*value->AsInt32(), i);
        }
    }
    EXPECT_EQ(map.At(map.Size() - 1).key, "key 0");
    const Map copy = map;
    EXPECT_EQ(*copy.Find("key 1")->AsInt32(), 1);
    EXPECT_EQ(copy, map);
}

TEST(Map, TakesACopyOfItsOwnDescendant) {
    Map leaf;
    leaf.Set("x", 1);
    Map child;
    child.Set("leaf", leaf);
    Map root;
    root.Set("child", child);
    root.Set("other", 2);
    // The source lives inside the map being assigned to, so its content must be secured before the
    // old entries are destroyed.
    root = *root.Find("child")->AsMap();
    EXPECT_EQ(root, child);
    root = *root.Find("leaf")->AsMap();  // shrinks in place, from an entry of its own
    EXPECT_EQ(root, leaf);
}

TEST(Value, HoldsExactlyOneKindAndComparesFloatsBitwise) {
    const std::vector<std::pair<Value, ValueKind>> kinds = {
        {Value(), ValueKind::Null},         {Value(true), ValueKind::Bool},
        {Value(7), ValueKind::Int32},       {Value(7.0f), ValueKind::Float},
        {Value("text"), ValueKind::String}, {Value(Vector3Record{1, 2, 3}), ValueKind::Vector3},
        {Value(Map()), ValueKind::Map},
        {Value(std::uint8_t{1}), ValueKind::Byte},
        {Value(std::int8_t{1}), ValueKind::SByte},
        {Value(std::int16_t{1}), ValueKind::Int16},
        {Value(std::uint16_t{1}), ValueKind::UInt16},
        {Value(std::uint32_t{1}), ValueKind::UInt32},
        {Value(std::int64_t{1}), ValueKind::Int64},
        {Value(std::uint64_t{1}), ValueKind::UInt64},
        {Value(1.0), ValueKind::Double},
        {Value(u'x'), ValueKind::Char},
        {Value(Decimal{"1"}), ValueKind::Decimal},
        {Value(TimeSpan{1}), ValueKind::TimeSpan},
        {Value(DateTime{1}), ValueKind::DateTime},
    };
    for (const auto& [value, kind] : kinds)
        EXPECT_EQ(value.Kind(), kind) << KindName(kind);
    // Asking for another kind gives a null pointer, not a conversion: this element holds the int
    // 7.
    EXPECT_EQ(kinds[2].first.AsFloat(), nullptr);
    EXPECT_NE(Value(1), Value(true));
    EXPECT_NE(Value(1), Value(std::int64_t{1})) << "the type is part of the value";
    EXPECT_EQ(*Value(std::int64_t{-2}).AsInt64(), -2);
    EXPECT_EQ(Value(0.0), Value(0.0));
    EXPECT_NE(Value(0.0), Value(-0.0));

    // The ordinary == on floats would give the opposite answer here and for the two zeros below:
    // NaN differs from itself, and 0 equals -0.
    EXPECT_EQ(Value(std::nanf("")), Value(std::nanf("")));  // what a round trip keeps
    EXPECT_NE(Value(0.0f), Value(-0.0f));
    EXPECT_EQ((Vector3Record{std::nanf(""), 0, 1}), (Vector3Record{std::nanf(""), 0, 1}));
    EXPECT_NE((Vector3Record{0, 0, 1}), (Vector3Record{-0.0f, 0, 1}));
}

TEST(Map, DestroyingAVeryDeepTreeDoesNotOverflowTheStack) {
    Map deep;
    for (int level = 0; level < 300000; ++level) {
        Map outer;
        outer.Set("level", level);
        // Moving hands the chain over whole; a copy at each level would make the work grow with
        // the square of the depth.
        outer.Set("inner", std::move(deep));
        deep = std::move(outer);
    }
    deep = Map();  // would need ~300,000 nested destructor calls if destruction recursed
    EXPECT_TRUE(deep.Empty());
}

}  // namespace
}  // namespace ironpaw::nrbf
