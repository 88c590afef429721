/*
 * Turns font file bytes into measurements, wrapped lines and positioned glyphs, with stb_truetype
 * doing the parsing and rasterizing. Loading from a path ends in the same validation as loading
 * from memory, so a Font handed out by either has parsed tables and a positive ascent-to-descent
 * height. Measuring, wrapping and layout share one path: the text is decoded and shaped into
 * per-codepoint advances and kerning, then divided into lines. With the same size and wrap width
 * they therefore agree on where lines end. Line ranges index the decoded codepoints, not the UTF-8
 * bytes of the input.
 */
#include "render/font.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>

#include "file_util.h"

namespace ironpaw {

// The parsed info keeps a pointer into bytes, so the two live together and bytes must not be
// changed or reallocated once the font is initialised.
struct Font::Impl {
    std::vector<uint8_t> bytes;
    stbtt_fontinfo info{};
    // Unscaled font units. Descent is normally negative, which is why heights are computed as
    // ascent - descent.
    int ascent = 0, descent = 0, lineGap = 0;
};

Font::Font() : impl_(std::make_unique<Impl>()) {}
Font::~Font() = default;

Result<std::unique_ptr<Font>> Font::Load(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!render_detail::ReadWholeFile(path, bytes, error, kMaxFontFileBytes)) return Error{error, 0, ""};
    auto font = FromBytes(std::move(bytes));
    // FromBytes knows nothing of the path, so it is put in front here, as in 'a.ttf': not a
    // TrueType font.
    if (!font) return Error{"'" + path + "': " + font.GetError().message, 0, ""};
    return font;
}

Result<std::unique_ptr<Font>> Font::FromBytes(std::vector<uint8_t> bytes) {
    std::string error;
    // The tables stb_truetype reads sit behind a 12-byte header and 16-byte table records; a file
    // shorter than that cannot be a font, and checking first keeps the parser off short buffers.
    if (bytes.size() < 12 + 16) {
        error = "not a TrueType font (too short)";
        return Error{error, 0, ""};
    }
    std::unique_ptr<Font> font(new Font());
    // The bytes move to their final place before the data pointer is taken, because stbtt_InitFont
    // stores that pointer for all later lookups.
    font->impl_->bytes = std::move(bytes);
    const unsigned char* data = font->impl_->bytes.data();
    // Index 0 picks the first font of a collection file; a negative offset means the data is not
    // recognised as a font.
    int offset = stbtt_GetFontOffsetForIndex(data, 0);
    if (offset < 0 || !stbtt_InitFont(&font->impl_->info, data, offset)) {
        error = "not a TrueType font";
        return Error{error, 0, ""};
    }
    stbtt_GetFontVMetrics(&font->impl_->info, &font->impl_->ascent, &font->impl_->descent,
                          &font->impl_->lineGap);
    // Ascent 1900 and descent -500 give 2400 and pass. A sum of zero or less would make the
    // ascent-to-descent height of every line empty or negative.
    if (font->impl_->ascent - font->impl_->descent <= 0) {
        error = "the font has no usable line metrics";
        return Error{error, 0, ""};
    }
    return font;
}

// Pixels per font unit, with the em square as the measure: size 16 in a font of 2048 units per em
// gives 16 / 2048 = 0.0078125.
float Font::ScaleFor(float size) const {
    return stbtt_ScaleForMappingEmToPixels(&impl_->info, size);
}
// Ascent 1900, descent -500 and no line gap at size 16 in a 2048-unit font give 2400 * 0.0078125 =
// 18.75 pixels.
float Font::LineHeight(float size) const {
    return (impl_->ascent - impl_->descent + impl_->lineGap) * ScaleFor(size);
}
float Font::Ascent(float size) const {
    return impl_->ascent * ScaleFor(size);
}
float Font::Descent(float size) const {
    return impl_->descent * ScaleFor(size);
}
int Font::GlyphIndex(uint32_t codepoint) const {
    return stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(codepoint));
}

// Gives the glyph's own advance without kerning. A tab is looked up as it stands here, whereas
// Shape replaces it by four spaces.
float Font::Advance(uint32_t codepoint, float size) const {
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&impl_->info, GlyphIndex(codepoint), &advance, &bearing);
    return advance * ScaleFor(size);
}

// The box is in whole pixels relative to the glyph origin on the baseline with y pointing down, so
// y0 is negative for parts above the baseline.
void Font::GlyphBox(int glyph, float scale, int& x0, int& y0, int& x1, int& y1) const {
    stbtt_GetGlyphBitmapBox(&impl_->info, glyph, scale, scale, &x0, &y0, &x1, &y1);
}

// Writes one coverage byte per pixel. The caller owns out, which must hold h rows of stride bytes,
// and takes w and h from GlyphBox at the same scale.
void Font::Rasterize(int glyph, float scale, uint8_t* out, int w, int h, int stride) const {
    stbtt_MakeGlyphBitmap(&impl_->info, out, w, h, stride, scale, scale, glyph);
}

// Malformed input never fails: each bad byte becomes U+FFFD and decoding resumes at the next byte.
// The cut-off sequence E2 82 therefore yields two replacement characters.
std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        // The leading bits give the number of continuation bytes: 0xE2 >> 4 is 14, so two more
        // follow.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
            out.push_back(0xFFFD);  // a stray continuation byte or a sequence cut short
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for one, two or
        // three extra bytes. E2 82 AC goes 0x2, 0x82, 0x20AC.
        uint32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto c = static_cast<unsigned char>(text[i + k]);
            if ((c >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // Smallest codepoint each length may carry. It rejects overlong forms such as C0 80, which
        // would decode to 0.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

namespace {

// Parallel arrays with one entry per codepoint. BreakLines and Layout add kerns[i] to advances[i]
// themselves, so the first codepoint of a line can go without kerning.
struct Shaped {
    std::u32string cps;
    std::vector<int> glyphs;
    // Advance of each codepoint including the kerning against the one before it on its line.
    std::vector<float> advances;
    std::vector<float> kerns;  // kerning against the previous codepoint (0 for the first)
};

// The characters a line may break at. A line feed is not among them because BreakLines ends the
// line there itself.
bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x3000;
}

}  // namespace

// Greedy line breaking: a line takes codepoints until the next one would cross `maxWidth`; it then
// ends at its last space (trailing spaces dropped, leading ones of the next line skipped) or, for a
// word longer than the line, just before that codepoint. Every line holds at least one codepoint,
// so a box narrower than one letter still terminates, one letter per line.
static std::vector<TextLine> BreakLines(const Shaped& s, float maxWidth) {
    std::vector<TextLine> lines;
    const size_t n = s.cps.size();
    if (n == 0) return lines;
    size_t start = 0;
    while (true) {
        // width runs on through spaces, while widthToInk stops at the last visible codepoint, so
        // trailing spaces never count towards a line's width.
        float width = 0, widthToInk = 0;
        size_t pos = start, inkEnd = start;
        size_t breakEnd = SIZE_MAX;
        float breakWidth = 0;
        bool wrapped = false;
        for (; pos < n && s.cps[pos] != U'\n'; ++pos) {
            float adv = s.advances[pos] + (pos > start ? s.kerns[pos] : 0.0f);
            if (IsSpace(s.cps[pos])) {
                // Only the first space of a run after visible text marks a break, which keeps the
                // whole run out of the line.
                if (pos > start && !IsSpace(s.cps[pos - 1])) {
                    breakEnd = pos;
                    breakWidth = widthToInk;
                }
                width += adv;
                continue;
            }
            // With letters and spaces 10 wide and maxWidth 35, "ab cd" reaches 30 before c, and 40
            // crosses the limit. The line becomes codepoints 0 to 2 with width 20, and the next
            // starts at c. A maxWidth of zero or less turns wrapping off.
            if (maxWidth > 0 && pos > start && width + adv > maxWidth && inkEnd > start) {
                if (breakEnd != SIZE_MAX) {
                    lines.push_back({start, breakEnd, breakWidth});
                    pos = breakEnd;
                } else {
                    lines.push_back({start, inkEnd, widthToInk});
                    pos = inkEnd;
                }
                while (pos < n && IsSpace(s.cps[pos]))
                    ++pos;
                wrapped = true;
                break;
            }
            width += adv;
            widthToInk = width;
            inkEnd = pos + 1;
        }
        if (wrapped) {
            if (pos >= n) break;
            start = pos;
            continue;
        }
        lines.push_back({start, inkEnd > start ? inkEnd : start, widthToInk});
        if (pos >= n) break;
        start = pos + 1;  // past the line break
        if (start == n) {
            lines.push_back({n, n, 0});  // text ending in a line break has an empty last line
            break;
        }
    }
    return lines;
}

static Shaped Shape(const Font& font, const stbtt_fontinfo& info, std::string_view text, float size) {
    Shaped s;
    s.cps = DecodeUtf8(text);
    const float scale = font.ScaleFor(size);
    s.glyphs.resize(s.cps.size());
    s.advances.resize(s.cps.size());
    s.kerns.resize(s.cps.size());
    for (size_t i = 0; i < s.cps.size(); ++i) {
        // A tab borrows the glyph of a space and gets four times its advance; cps keeps the tab
        // itself.
        char32_t c = s.cps[i] == U'\t' ? U' ' : s.cps[i];
        s.glyphs[i] = c == U'\n' ? 0 : stbtt_FindGlyphIndex(&info, static_cast<int>(c));
        int advance = 0, bearing = 0;
        if (c != U'\n') stbtt_GetGlyphHMetrics(&info, s.glyphs[i], &advance, &bearing);
        s.advances[i] = advance * scale * (s.cps[i] == U'\t' ? 4.0f : 1.0f);
        // Kerning needs both neighbours on one line of the input, so it is zero on either side of
        // a line feed.
        s.kerns[i] = i > 0 && c != U'\n' && s.cps[i - 1] != U'\n'
                         ? stbtt_GetGlyphKernAdvance(&info, s.glyphs[i - 1], s.glyphs[i]) * scale
                         : 0.0f;
    }
    return s;
}

Vector2 Font::Measure(std::string_view text, float size, float maxWidth) const {
    // Written as a negation so that a NaN size is turned away too.
    if (text.empty() || !(size > 0)) return {0, 0};
    Shaped s = Shape(*this, impl_->info, text, size);
    std::vector<TextLine> lines = BreakLines(s, maxWidth);
    float width = 0;
    for (const TextLine& l : lines)
        width = std::max(width, l.width);
    return {width, LineHeight(size) * static_cast<float>(lines.size())};
}

// Encodes each line range back to UTF-8. Bytes replaced during decoding come out as U+FFFD, and
// line feeds and the spaces at a wrap are left out.
std::vector<std::string> Font::WrapLines(std::string_view text, float size, float maxWidth) const {
    std::vector<std::string> out;
    if (text.empty() || !(size > 0)) return out;
    Shaped s = Shape(*this, impl_->info, text, size);
    for (const TextLine& l : BreakLines(s, maxWidth)) {
        std::string line;
        for (size_t i = l.begin; i < l.end; ++i) {
            char32_t c = s.cps[i];
            if (c < 0x80) {
                line += static_cast<char>(c);
            } else if (c < 0x800) {
                line += static_cast<char>(0xC0 | (c >> 6));
                line += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                line += static_cast<char>(0xE0 | (c >> 12));
                line += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                line += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                line += static_cast<char>(0xF0 | (c >> 18));
                line += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                line += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                line += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        out.push_back(std::move(line));
    }
    return out;
}

// Positions are relative to the box's top left corner with y pointing down, and each glyph's y is
// its baseline. In a box 100 high, two lines of 20 aligned to the middle start at 30; a block
// taller than the box starts above it, at a negative offset.
TextLayout Font::Layout(std::string_view text, float size, const TextBox& box) const {
    TextLayout layout;
    if (text.empty() || !(size > 0)) return layout;
    Shaped s = Shape(*this, impl_->info, text, size);
    layout.lines = BreakLines(s, box.wrap ? box.width : 0.0f);
    const float lineHeight = LineHeight(size);
    const float blockHeight = lineHeight * static_cast<float>(layout.lines.size());
    float top = 0;
    if (box.alignV == TextAlignV::Middle)
        top = (box.height - blockHeight) * 0.5f;
    else if (box.alignV == TextAlignV::Bottom)
        top = box.height - blockHeight;
    const float boxWidth = std::max(box.width, 0.0f);
    float widest = 0;
    for (size_t li = 0; li < layout.lines.size(); ++li) {
        const TextLine& line = layout.lines[li];
        widest = std::max(widest, line.width);
        float x = 0;
        if (box.alignH == TextAlignH::Center)
            x = (boxWidth - line.width) * 0.5f;
        else if (box.alignH == TextAlignH::Right)
            x = boxWidth - line.width;
        const float baseline = top + Ascent(size) + lineHeight * static_cast<float>(li);
        for (size_t i = line.begin; i < line.end; ++i) {
            // The same rule as in BreakLines: kerning is dropped at the start of a line, otherwise
            // the drawn width would differ from line.width.
            if (i > line.begin) x += s.kerns[i];
            // Spaces move the pen but produce no glyph to draw.
            if (!IsSpace(s.cps[i])) layout.glyphs.push_back({s.cps[i], s.glyphs[i], x, baseline});
            x += s.advances[i];
        }
    }
    layout.size = {widest, blockHeight};
    return layout;
}

}  // namespace ironpaw
