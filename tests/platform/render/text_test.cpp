/*
 * Checks how a loaded TrueType font turns strings into sizes, wrapped lines and placed glyphs, how
 * UTF-8 bytes become code points, and how loading refuses bytes that are not a font. The fixture
 * loads its font afresh before each of its tests. Expected values are built from the font's own
 * widths, line height and ascent, so the cases hold no pixel numbers tied to one typeface. The
 * last test compares a renderer's measuring with the same font loaded directly.
 */
#include <gtest/gtest.h>

#include "render/font.h"
#include "render/renderer.h"

namespace ironpaw {
namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class Text : public ::testing::Test {
protected:
    void SetUp() override {
        auto loaded = Font::Load(kFontPath);
        // A fatal failure in SetUp makes gtest skip the test body, so the bodies use `font`
        // without a null check.
        ASSERT_TRUE(loaded) << loaded.GetError().message;
        font = std::move(loaded).Get();
    }
    float Width(const std::string& s) const { return font->Measure(s, kSize).x; }

    static constexpr float kSize = 20;
    std::unique_ptr<Font> font;
};

TEST_F(Text, MeasuresLinesAndWidths) {
    const float line = font->LineHeight(kSize);
    EXPECT_GT(line, kSize);  // ascent, descent and gap of a normal font exceed the em
    EXPECT_EQ(font->Measure("", kSize), Vector2(0, 0));
    EXPECT_EQ(font->Measure("Hello", 0), Vector2(0, 0));
    EXPECT_FLOAT_EQ(font->Measure("Hello", kSize).y, line);
    EXPECT_FLOAT_EQ(font->Measure("Hello\nworld", kSize).y, 2 * line);
    EXPECT_FLOAT_EQ(font->Measure("Hello\n", kSize).y, 2 * line);  // the empty last line counts
    EXPECT_FLOAT_EQ(Width("Hello\nworld!"), Width("world!"));      // the widest line
    EXPECT_NEAR(Width("ii"), 2 * font->Advance('i', kSize), 0.01f);
    EXPECT_FLOAT_EQ(Width("Hello   "), Width("Hello"));  // trailing spaces take no room
    EXPECT_NEAR(font->Measure("Hello", 2 * kSize).x, 2 * Width("Hello"), 0.05f);
}

TEST_F(Text, WrapsAtSpacesThenBetweenLetters) {
    // The spare unit keeps float rounding from pushing "quick brown" itself over the limit.
    const float narrow = Width("quick brown") + 1;
    struct Case {
        const char* name;
        std::string text;
        float maxWidth;
        std::vector<std::string> lines;
    };
    // In the split case the limit is six letters wide plus half a unit, so 16 letters come out as
    // 6, 6 and 4. A limit of 1 still places one letter on a line, and a limit of 0 turns wrapping
    // off.
    const std::vector<Case> cases = {
        {"fits", "quick brown", narrow, {"quick brown"}},
        {"at spaces",
         "the quick brown fox",
         std::max(Width("the quick"), Width("brown fox")) + 1,
         {"the quick", "brown fox"}},
        {"runs of spaces", "quick    brown", narrow, {"quick", "brown"}},
        {"line breaks kept", "a\nquick brown fox", narrow, {"a", "quick brown", "fox"}},
        {"long word split", "abcdefghijklmnop", Width("abcdef") + 0.5f, {"abcdef", "ghijkl", "mnop"}},
        {"narrower than a letter", "abc", 1, {"a", "b", "c"}},
        {"no width: no wrap", "the quick brown fox", 0, {"the quick brown fox"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(font->WrapLines(c.text, kSize, c.maxWidth), c.lines);
        Vector2 size = font->Measure(c.text, kSize, c.maxWidth);
        // Measure must wrap just as WrapLines does: the split word is three lines high.
        EXPECT_FLOAT_EQ(size.y, font->LineHeight(kSize) * static_cast<float>(c.lines.size()));
        // Left out are 0, which sets no limit, and 1, where a single letter is already wider than
        // the limit.
        if (c.maxWidth > 1) {
            EXPECT_LE(size.x, c.maxWidth);
        }
    }
}

TEST_F(Text, AlignsLinesInsideTheBox) {
    const float w = Width("fox");
    TextBox box{200, 100, TextAlignH::Left, TextAlignV::Top, true};
    struct Case {
        TextAlignH h;
        TextAlignV v;
        float x;
        float baseline;
    };
    const float line = font->LineHeight(kSize), ascent = font->Ascent(kSize);
    // A baseline is the top of the line plus the ascent. Middle halves the free height, (100 -
    // line) / 2, and bottom uses the whole of it, 100 - line.
    const Case cases[] = {
        {TextAlignH::Left, TextAlignV::Top, 0, ascent},
        {TextAlignH::Center, TextAlignV::Middle, (200 - w) / 2, (100 - line) / 2 + ascent},
        {TextAlignH::Right, TextAlignV::Bottom, 200 - w, 100 - line + ascent},
    };
    for (const Case& c : cases) {
        box.alignH = c.h;
        box.alignV = c.v;
        TextLayout layout = font->Layout("fox", kSize, box);
        ASSERT_EQ(layout.glyphs.size(), 3u);
        EXPECT_NEAR(layout.glyphs[0].x, c.x, 0.01f);
        EXPECT_NEAR(layout.glyphs[0].baseline, c.baseline, 0.01f);
    }
    // Each wrapped line is aligned on its own; spaces place no glyph.
    box = {Width("fox") + 1, 100, TextAlignH::Right, TextAlignV::Top, true};
    // The box is one unit wider than "fox", so "ox" has to move to a second line.
    TextLayout two = font->Layout("fox ox", kSize, box);
    ASSERT_EQ(two.lines.size(), 2u);
    ASSERT_EQ(two.glyphs.size(), 5u);
    // The glyphs are f, o, x, o, x, so index 3 starts the second line.
    EXPECT_NEAR(two.glyphs[3].x, box.width - Width("ox"), 0.01f);
    EXPECT_NEAR(two.glyphs[3].baseline - two.glyphs[0].baseline, font->LineHeight(kSize), 0.01f);
}

TEST(Utf8, DecodesAndReplacesBadBytes) {
    EXPECT_EQ(DecodeUtf8("h\xC3\xA9!"), U"h\u00E9!");
    EXPECT_EQ(DecodeUtf8("\xE2\x82\xAC"), U"\u20AC");
    EXPECT_EQ(DecodeUtf8("\xF0\x9F\x98\x80"), U"\U0001F600");
    // The literal is split because a hex escape takes as many hex digits as follow, and 'b' is
    // one.
    EXPECT_EQ(DecodeUtf8("a\xFF"
                         "b"),
              U"a\uFFFD"
              "b");                                                // not a lead byte
    EXPECT_EQ(DecodeUtf8("a\xC3"), U"a\uFFFD");                    // cut short at the end
    // Just the lead byte is replaced; the '(' after it is read again as a character of its own.
    EXPECT_EQ(DecodeUtf8("\xC3(x"), U"\uFFFD(x");                  // bad continuation
    // Decoded loosely, these two bytes would give 0x2F, a slash. Each refused byte yields its own
    // replacement.
    EXPECT_EQ(DecodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD");            // overlong
    EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");  // a surrogate half
}

TEST(FontLoading, RejectsFilesThatAreNotFonts) {
    auto missing = Font::Load("/nonexistent/font.ttf");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.GetError().message.find("cannot open"), std::string::npos);
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{1, 2, 3}, std::vector<uint8_t>(4096, 0x41)}) {
        auto font = Font::FromBytes(bytes);
        ASSERT_FALSE(font);
        EXPECT_NE(font.GetError().message.find("not a TrueType font"), std::string::npos);
    }
}

TEST(RendererText, MeasureUsesTheDefaultFont) {
    NullRenderer r;
    auto font = Font::Load(kFontPath);
    ASSERT_TRUE(font);
    // No font is passed here, so equality shows that the default measures like the file at
    // kFontPath.
    EXPECT_EQ(r.MeasureText("Level 3", 24), font.Get()->Measure("Level 3", 24));
    EXPECT_EQ(r.MeasureText("Level 3 complete", 24, {}, 60), font.Get()->Measure("Level 3 complete", 24, 60));
}

}  // namespace
}  // namespace ironpaw
