#pragma once
/// Hands the UI to the renderer: the draw list becomes UI quads and texts, and layout measures
/// texts with the renderer's fonts. Lives in the `ironpaw_ui_render` library (the UI itself does
/// not depend on the renderer).
///
/// Pictures made by code (`RawImage` sources) get one texture per source, made the first time it
/// is drawn and re-sent only when its version changes; once the last owner of a source lets it
/// go, the next submission (or the end of the resources object) frees the texture.
///
/// ```
/// auto resources = std::make_shared<ui::RendererUiResources>(renderer, assetRoot);
/// ui::UiSystem::Of(world).SetResources(resources);
/// ...                                   // each frame, between BeginFrame and EndFrame:
/// ui::SubmitUiDrawList(renderer, ui::UiSystem::Of(world).DrawList(), *resources);
/// ```

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "render/renderer.h"
#include "ui/ui_system.h"

namespace ironpaw::ui {

/// Fonts and pictures through a renderer. Paths are taken relative to `assetRoot` (empty: as
/// given). The renderer must outlive every call on this object (destroying it afterwards is safe).
class RendererUiResources final : public UiResources {
public:
    RendererUiResources(Renderer& renderer, std::string assetRoot);
    /// Frees the textures of pictures made by code, when the renderer is still there (the UI and
    /// the renderer belong to systems of one world, which go in no fixed order).
    ~RendererUiResources() override;
    RendererUiResources(const RendererUiResources&) = delete;
    RendererUiResources& operator=(const RendererUiResources&) = delete;

    Vector2 MeasureText(std::string_view text, const std::string& font, float size, float maxWidth) override;
    Vector2 SpriteSize(const std::string& path) override;
    /// The renderer's ids for authored paths (loaded once each).
    FontId Font(const std::string& path);
    TextureId Texture(const std::string& path);
    /// The texture of a quad's picture from code (`quad.pixels`), made or refreshed as its source's
    /// version asks. Invalid when the quad has no such picture, or its source is gone or empty. A
    /// picture whose pixels do not match its size logs an error once per version and is not sent:
    /// the last good picture stays, or the fallback texture when there was none.
    TextureId PixelTexture(const UiDrawQuad& quad);
    /// Frees the textures of sources nobody owns any more (`SubmitUiDrawList` calls it).
    void ReleaseUnusedPixelTextures();
    /// Textures held for pictures from code.
    size_t PixelTextureCount() const { return pixelTextures_.size(); }

private:
    struct PixelEntry {
        std::weak_ptr<const PixelSource> source;
        TextureId texture;
        uint64_t version = 0;
    };
    std::string Resolve(const std::string& path) const;
    void Drop(const PixelEntry& entry);
    Renderer& renderer_;
    std::weak_ptr<const void> rendererLife_;
    std::string assetRoot_;
    std::unordered_map<std::string, FontId> fonts_;
    std::unordered_map<std::string, TextureId> textures_;
    std::unordered_map<uintptr_t, PixelEntry> pixelTextures_;
};

/// Submits every item of `list`, back to front, to a frame the renderer has begun. A picture from
/// code whose source has gone since the list was built is left out.
void SubmitUiDrawList(Renderer& renderer, const UiDrawList& list, RendererUiResources& resources);

}  // namespace ironpaw::ui
