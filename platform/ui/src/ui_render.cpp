/*
 * Turns a UI draw list into renderer submissions and supplies the font and texture ids they need.
 * SubmitUiDrawList walks the items in list order, asks RendererUiResources for an id per path or
 * pixel source, and passes a filled quad or text to the renderer. Files are cached by path for as
 * long as the resources object lives. Pixel textures are cached by the address of their source and
 * released after that source has expired.
 */
#include "ui/ui_render.h"

#include <type_traits>
#include <vector>

namespace ironpaw::ui {

// The life token is what the destructor checks before it touches renderer_.
RendererUiResources::RendererUiResources(Renderer& renderer, std::string assetRoot)
    : renderer_(renderer), rendererLife_(renderer.LifeToken()), assetRoot_(std::move(assetRoot)) {}

// Absolute and empty paths pass unchanged. Roots "ui" and "ui/" both turn "a.png" into "ui/a.png".
std::string RendererUiResources::Resolve(const std::string& path) const {
    if (assetRoot_.empty() || path.empty() || path.front() == '/') return path;
    return assetRoot_.back() == '/' ? assetRoot_ + path : assetRoot_ + "/" + path;
}

// The key is the path as asked for, not the resolved one. Whatever id LoadFont returns is kept, so
// a path is loaded once even if it fails.
FontId RendererUiResources::Font(const std::string& path) {
    if (path.empty()) return {};
    auto it = fonts_.find(path);
    if (it != fonts_.end()) return it->second;
    FontId id = renderer_.LoadFont(Resolve(path));
    fonts_.emplace(path, id);
    return id;
}

TextureId RendererUiResources::Texture(const std::string& path) {
    if (path.empty()) return {};
    auto it = textures_.find(path);
    if (it != textures_.end()) return it->second;
    TextureId id = renderer_.LoadTexture(Resolve(path));
    textures_.emplace(path, id);
    return id;
}

RendererUiResources::~RendererUiResources() {
    if (rendererLife_.expired()) return;  // its textures went with it
    for (const auto& [key, entry] : pixelTextures_)
        Drop(entry);
}

// Leaves the map entry in place; the caller erases it or is being destroyed itself.
void RendererUiResources::Drop(const PixelEntry& entry) {
    // A failed upload shows the shared fallback, which is not ours to free.
    if (entry.texture.Valid() && entry.texture != renderer_.FallbackTexture())
        renderer_.ReleaseTexture(entry.texture);
}

namespace {
// Ownership order still works on expired pointers, so a new source can be told from a dead one
// that had the same address.
bool SameOwner(const std::weak_ptr<const PixelSource>& a, const std::weak_ptr<const PixelSource>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}
}  // namespace

// An invalid id means there is no picture to show, and SubmitUiDrawList then skips the quad.
TextureId RendererUiResources::PixelTexture(const UiDrawQuad& quad) {
    if (!quad.pixelsKey) return {};
    // Holding the source locked keeps the pixel span below valid until the upload is done.
    const std::shared_ptr<const PixelSource> source = quad.pixels.lock();
    if (!source) return {};
    const int width = source->Width(), height = source->Height();
    const std::span<const uint8_t> rgba = source->Pixels();
    const uint64_t version = source->Version();
    if (rgba.empty()) return {};  // the picture went away after the list was built
    auto it = pixelTextures_.find(quad.pixelsKey);
    if (it != pixelTextures_.end() && !SameOwner(it->second.source, quad.pixels)) {
        // A new source at the address of one that is gone: its texture is reused, sent afresh.
        it->second.source = quad.pixels;
        // This can never equal the current version, even when 0 wraps around, so the check below
        // sends the pixels.
        it->second.version = version - 1;
    }
    if (it == pixelTextures_.end()) {
        PixelEntry entry{quad.pixels, renderer_.CreateTexture(width, height, rgba), version};
        return pixelTextures_.emplace(quad.pixelsKey, std::move(entry)).first->second.texture;
    }
    PixelEntry& entry = it->second;
    if (entry.version != version) {
        entry.version = version;  // a refused picture is not retried until the next one
        // After a failed creation the entry holds the shared fallback. Updating that would change
        // it for its other users, so a texture of its own is tried instead.
        if (entry.texture == renderer_.FallbackTexture())
            entry.texture = renderer_.CreateTexture(width, height, rgba);
        else
            renderer_.UpdateTexture(entry.texture, width, height, rgba);  // refused: the last good one stays
    }
    return entry.texture;
}

void RendererUiResources::ReleaseUnusedPixelTextures() {
    std::erase_if(pixelTextures_, [&](const auto& kv) {
        if (!kv.second.source.expired()) return false;
        Drop(kv.second);
        return true;
    });
}

// Measures with the same cached font id that the text is later submitted with.
Vector2 RendererUiResources::MeasureText(std::string_view text, const std::string& font, float size,
                                         float maxWidth) {
    return renderer_.MeasureText(text, size, Font(font), maxWidth);
}

Vector2 RendererUiResources::SpriteSize(const std::string& path) {
    return renderer_.TextureSize(Texture(path));
}

namespace {
ironpaw::FillMethod ToRender(FillMethod m) {
    switch (m) {
        case FillMethod::Horizontal:
            return ironpaw::FillMethod::Horizontal;
        case FillMethod::Vertical:
            return ironpaw::FillMethod::Vertical;
        case FillMethod::Radial360:
            return ironpaw::FillMethod::Radial360;
        case FillMethod::None:
            break;
    }
    return ironpaw::FillMethod::None;
}
TextAlignH ToRender(UiAlignH a) {
    return a == UiAlignH::Center  ? TextAlignH::Center
           : a == UiAlignH::Right ? TextAlignH::Right
                                  : TextAlignH::Left;
}
TextAlignV ToRender(UiAlignV a) {
    return a == UiAlignV::Middle   ? TextAlignV::Middle
           : a == UiAlignV::Bottom ? TextAlignV::Bottom
                                   : TextAlignV::Top;
}
}  // namespace

void SubmitUiDrawList(Renderer& renderer, const UiDrawList& list, RendererUiResources& resources) {
    // Textures of expired sources are freed before this list creates new ones.
    resources.ReleaseUnusedPixelTextures();
    for (const auto& item : list.items) {
        if (const auto* q = std::get_if<UiDrawQuad>(&item)) {
            UiQuad out;
            out.rect = q->rect;
            out.color = q->color;
            if (q->pixelsKey) {
                out.texture = resources.PixelTexture(*q);
                // Only quads with a pixels key are dropped for lack of a texture. One with an
                // empty sprite path is still submitted, with a default texture id.
                if (!out.texture.Valid()) continue;
                out.uv = q->uv;
            } else {
                out.texture = resources.Texture(q->sprite);
            }
            out.rotation = q->rotation;
            out.pivot = q->pivot;
            out.fill = ToRender(q->fill);
            out.fillAmount = q->fillAmount;
            out.fillOrigin = q->fillOrigin;
            out.fillClockwise = q->fillClockwise;
            out.clip = q->clip;
            out.clipRect = q->clipRect;
            renderer.SubmitQuad(out);
        } else if (const auto* t = std::get_if<UiDrawText>(&item)) {
            UiText out;
            out.text = t->text;
            out.font = resources.Font(t->font);
            out.size = t->size;
            out.color = t->color;
            out.rect = t->rect;
            out.alignH = ToRender(t->alignH);
            out.alignV = ToRender(t->alignV);
            out.wrap = t->wrap;
            out.clip = t->clip;
            out.clipRect = t->clipRect;
            renderer.SubmitText(out);
        }
    }
}

}  // namespace ironpaw::ui
