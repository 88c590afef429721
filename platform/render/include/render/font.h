#pragma once
/// TrueType fonts: metrics, measuring and laying out text with word wrapping.
///
/// Sizes are in pixels per em (the size a UI text asks for). Layout works in the text box's own
/// frame: x grows to the right from the box's left edge, y grows downwards from its top edge, so
/// a laid-out glyph sits at (`x`, `baseline`) below the box's top-left corner. Text is UTF-8; bytes
/// that are not valid UTF-8 show as U+FFFD.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/math.h"
#include "runtime/result.h"

namespace ironpaw {

enum class TextAlignH : int32_t { Left, Center, Right };
enum class TextAlignV : int32_t { Top, Middle, Bottom };

/// One glyph placed by `Font::Layout`.
struct PlacedGlyph {
    uint32_t codepoint = 0;
    /// Index of the glyph inside the font (0: the font's "missing glyph" shape).
    int glyph = 0;
    /// Pen position in pixels from the box's left edge.
    float x = 0;
    /// Baseline in pixels below the box's top edge.
    float baseline = 0;
};

/// One line after wrapping: a range of the input's codepoints and its width.
struct TextLine {
    /// Index of the line's first codepoint and one past its last (trailing spaces excluded).
    size_t begin = 0, end = 0;
    /// Pixels, trailing spaces excluded.
    float width = 0;
};

/// Where and how to lay text out.
struct TextBox {
    /// Size of the box in pixels; a width of 0 or less means "no width" (nothing wraps and
    /// horizontal alignment is about x = 0).
    float width = 0, height = 0;
    TextAlignH alignH = TextAlignH::Left;
    TextAlignV alignV = TextAlignV::Top;
    /// Break lines that would be wider than the box, at spaces when possible, otherwise between
    /// characters. Line breaks in the text always break.
    bool wrap = true;
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    std::vector<TextLine> lines;
    /// Widest line and the height of all lines, in pixels.
    Vector2 size;
};

class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    /// Reads a .ttf file. Fails, naming the file, when it is missing, over `kMaxFontFileBytes`
    /// (checked before reading) or not a font.
    static Result<std::unique_ptr<Font>> Load(const std::string& path);
    /// A font from the bytes of a .ttf file; fails when they are not a font.
    static Result<std::unique_ptr<Font>> FromBytes(std::vector<uint8_t> bytes);
    /// Largest font file read (32 MiB, room for the big CJK fonts).
    static constexpr uint64_t kMaxFontFileBytes = 32ull << 20;

    /// Pixels from one baseline to the next at `size`.
    float LineHeight(float size) const;
    /// Pixels above the baseline (positive) and below it (negative) at `size`.
    float Ascent(float size) const;
    float Descent(float size) const;
    /// Advance of one codepoint in pixels at `size`.
    float Advance(uint32_t codepoint, float size) const;

    /// Width of the widest line and the total height (line count times line height) of `text`,
    /// wrapped at `maxWidth` pixels when `maxWidth` > 0. Empty text measures (0, 0).
    Vector2 Measure(std::string_view text, float size, float maxWidth = 0) const;
    /// Lines of `text` after wrapping, as in `Layout`.
    std::vector<std::string> WrapLines(std::string_view text, float size, float maxWidth) const;
    /// Places every visible glyph of `text` inside `box`.
    TextLayout Layout(std::string_view text, float size, const TextBox& box) const;

    // For the glyph atlas.
    /// Glyph index of a codepoint (0 when the font lacks it).
    int GlyphIndex(uint32_t codepoint) const;
    /// Pixel box of a glyph rasterised at `scale` (from `ScaleFor`), relative to the pen on the
    /// baseline, y downwards.
    void GlyphBox(int glyph, float scale, int& x0, int& y0, int& x1, int& y1) const;
    /// Rasterises a glyph (8-bit coverage) into `out`, `w` x `h` pixels with a row stride.
    void Rasterize(int glyph, float scale, uint8_t* out, int w, int h, int stride) const;
    /// Font units to pixels at `size` pixels per em.
    float ScaleFor(float size) const;

private:
    Font();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Decodes UTF-8 into codepoints; invalid sequences give U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace ironpaw
