/*
 * Packs rasterized glyphs into one fixed-width byte image, shelf by shelf, and remembers where
 * each one went. A lookup that misses places the glyph at the shelf cursor, opens a new shelf or
 * doubles the height when needed, and raises the version when pixels were added.
 */
#include <algorithm>

#include "renderer_core.h"
#include "runtime/log.h"

namespace ironpaw::render_detail {

GlyphAtlas::GlyphAtlas() : pixels_(static_cast<size_t>(kWidth) * 256, 0) {}

const GlyphAtlas::Glyph& GlyphAtlas::Get(const Font& font, uint32_t fontKey, int glyph, int pixelSize) {
    // Size 16 of font 1 gives 1 << 44 | 16 << 32 | glyph.
    const uint64_t key = (static_cast<uint64_t>(fontKey) << 44) |
                         (static_cast<uint64_t>(pixelSize & 0xFFF) << 32) | static_cast<uint32_t>(glyph);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;

    Glyph g;
    const float scale = font.ScaleFor(static_cast<float>(pixelSize));
    int x0, y0, x1, y1;
    font.GlyphBox(glyph, scale, x0, y0, x1, y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0 && w + 2 <= kWidth) {
        if (shelfX_ + w + 1 > kWidth) {  // next shelf
            shelfY_ += shelfHeight_ + 1;
            shelfX_ = 1;
            shelfHeight_ = 0;
        }
        // Only the height grows: with the width fixed, stored pixels keep their offsets.
        while (shelfY_ + h + 1 > height_ && height_ < kMaxHeight) {
            height_ = std::min(height_ * 2, kMaxHeight);
            pixels_.resize(static_cast<size_t>(kWidth) * height_, 0);
        }
        if (shelfY_ + h + 1 <= height_) {
            g = {shelfX_, shelfY_, w, h, x0, y0};
            font.Rasterize(glyph, scale, &pixels_[static_cast<size_t>(shelfY_) * kWidth + shelfX_], w, h,
                           kWidth);
            shelfX_ += w + 1;
            shelfHeight_ = std::max(shelfHeight_, h);
            ++version_;
        } else if (!warnedFull_) {
            warnedFull_ = true;
            Log::Warning("render: the glyph atlas is full; further glyphs are not drawn");
        }
    }
    // A glyph without ink or room is stored too, so it is not measured again.
    return glyphs_.emplace(key, g).first->second;
}

}  // namespace ironpaw::render_detail
