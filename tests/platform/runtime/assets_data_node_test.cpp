/*
 * Checks the tree that YAML text is parsed into: node kinds, file order, quoting, line numbers and
 * aliases, the texts that are refused, and the conversion of scalars to integers, numbers and
 * booleans. Line numbers count from 1 and include comment lines, since load errors elsewhere point
 * authors to them. The conversions return an empty optional when a scalar does not fit, and they
 * are tried side by side on the same node.
 */
#include <gtest/gtest.h>

#include "runtime/data_node.h"

namespace {

using ironpaw::DataNode;
using ironpaw::ParseDataText;

DataNode Parse(const std::string& text) {
    auto parsed = ParseDataText(text);
    // This records a failure without stopping the test, so a default node is returned for the
    // caller to go on with.
    EXPECT_TRUE(parsed.Ok()) << parsed.GetError().message;
    return parsed.Ok() ? std::move(parsed).Get() : DataNode{};
}

TEST(AssetsDataNode, KeepsLinesOrderAndQuoting) {
    DataNode root = Parse(
        "# a comment\n"
        "b: 5\n"
        "a: \"5\"\n"
        "list:\n"
        "  - x\n"
        "  - {k: [1, 2]}\n"
        "empty:\n"
        "text: |\n"
        "  two\n"
        "  lines\n");
    ASSERT_TRUE(root.IsMap());
    // Asserted, not just expected, because the next lines index into the entries.
    ASSERT_EQ(root.entries.size(), 5u);
    EXPECT_EQ(root.entries[0].first, "b");  // file order, not sorted
    EXPECT_EQ(root.Find("b")->line, 2);
    EXPECT_FALSE(root.Find("b")->quoted);
    EXPECT_TRUE(root.Find("a")->quoted);
    const DataNode& list = *root.Find("list");
    ASSERT_TRUE(list.IsSequence());
    EXPECT_EQ(list.items[1].line, 6);
    EXPECT_EQ(list.items[1].Find("k")->items[1].scalar, "2");
    // An absent value is null, on the line of its key (not the next token's).
    EXPECT_TRUE(root.Find("empty")->IsNull());
    EXPECT_EQ(root.Find("empty")->line, 7);
    // The block text loses its two-space indent but keeps both line breaks.
    EXPECT_EQ(root.Find("text")->scalar, "two\nlines\n");
    // A block text counts as quoted although it has no quote marks.
    EXPECT_TRUE(root.Find("text")->quoted);
    EXPECT_EQ(root.Find("missing"), nullptr);
}

TEST(AssetsDataNode, AliasesAreCopies) {
    DataNode root = Parse("base: &b {x: 1}\nuse: *b\n");
    ASSERT_TRUE(root.Find("use")->IsMap());
    EXPECT_EQ(root.Find("use")->Find("x")->scalar, "1");
    EXPECT_EQ(root.Find("use")->line, 2);
}

TEST(AssetsDataNode, EmptyTextIsNull) {
    EXPECT_TRUE(Parse("").IsNull());
}

TEST(AssetsDataNode, RejectsBadTextWithItsLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // A duplicate key is reported at its second use, and an unclosed list where the parser meets
    // the text that cannot continue it. In the last case each line holds ten times the one before:
    // `a` has 10 values, so `g` would have ten million.
    const Case cases[] = {
        {"a: 1\nb: [1, 2\nc: 3\n", "line 3: "},
        {"a: 1\nb: 2\na: 3\n", "line 3: duplicate key 'a'"},
        {"a: &x [1, *x]\n", "line 1: an alias refers to a node that contains it"},
        {"a: 1\n---\nb: 2\n", "line 2: a file holds one document"},
        {"a: !custom 3\n", "line 1: unsupported tag '!custom'"},
        {"? [1, 2]\n: x\n", "line 1: a map key must be plain text"},
        // Nested aliases expanding past any sane size are refused, not expanded.
        {"a: &a [1, 1, 1, 1, 1, 1, 1, 1, 1, 1]\n"
         "b: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
         "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\n"
         "d: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
         "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\n"
         "f: &f [*e, *e, *e, *e, *e, *e, *e, *e, *e, *e]\n"
         "g: &g [*f, *f, *f, *f, *f, *f, *f, *f, *f, *f]\n",
         "too many values"},
    };
    for (const Case& c : cases) {
        auto parsed = ParseDataText(c.text);
        ASSERT_FALSE(parsed.Ok()) << c.text;
        const std::string& error = parsed.GetError().message;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
    }
}

TEST(AssetsDataNode, ScalarConversions) {
    struct Case {
        const char* text;
        std::optional<long long> integer;
        std::optional<double> number;
        std::optional<bool> boolean;
    };
    // The conversions are independent: 42 is both an integer and a number, 0x1F is an integer but
    // no number, and 1e3 is a number but no integer. The 20-digit value passes the 64-bit maximum,
    // which has 19 digits, yet still fits a double.
    const Case cases[] = {
        {"42", 42, 42.0, std::nullopt},
        {"-7", -7, -7.0, std::nullopt},
        {"+3", 3, 3.0, std::nullopt},
        {"0x1F", 31, std::nullopt, std::nullopt},
        {"0.5", std::nullopt, 0.5, std::nullopt},
        {"1e3", std::nullopt, 1000.0, std::nullopt},
        {"\"5\"", std::nullopt, std::nullopt, std::nullopt},  // quoted: a text
        {"true", std::nullopt, std::nullopt, true},
        {"False", std::nullopt, std::nullopt, false},
        {"yes", std::nullopt, std::nullopt, std::nullopt},
        {".inf", std::nullopt, std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, 1e20, std::nullopt},  // too big for an integer
        {"++1", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The value is taken out of a temporary tree into `n`, so it outlives that tree.
        DataNode n = Parse(std::string("v: ") + c.text).entries[0].second;
        EXPECT_EQ(n.AsInteger(), c.integer) << c.text;
        EXPECT_EQ(n.AsNumber(), c.number) << c.text;
        EXPECT_EQ(n.AsBool(), c.boolean) << c.text;
    }
}

}  // namespace
