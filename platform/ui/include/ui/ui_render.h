#pragma once
/// Hands the UI to the renderer: the draw list becomes UI quads and texts, and layout measures
/// texts with the renderer's fonts. Lives in the `ironpaw_ui_render` library (the UI itself does
/// not depend on the renderer).
///
/// ```
/// auto resources = std::make_shared<ui::RendererUiResources>(renderer, assetRoot);
/// ui::UiSystem::Of(world).SetResources(resources);
/// ...                                   // each frame, between BeginFrame and EndFrame:
/// ui::SubmitUiDrawList(renderer, ui::UiSystem::Of(world).DrawList(), *resources);
/// ```

#include <memory>
#include <string>
#include <unordered_map>

#include "render/renderer.h"
#include "ui/ui_system.h"

namespace ironpaw::ui {

/// Fonts and pictures through a renderer. Paths are taken relative to `assetRoot` (empty: as
/// given). The renderer must outlive this object.
class RendererUiResources final : public UiResources {
public:
    RendererUiResources(Renderer& renderer, std::string assetRoot);
    Vector2 MeasureText(std::string_view text, const std::string& font, float size, float maxWidth) override;
    Vector2 SpriteSize(const std::string& path) override;
    /// The renderer's ids for authored paths (loaded once each).
    FontId Font(const std::string& path);
    TextureId Texture(const std::string& path);

private:
    std::string Resolve(const std::string& path) const;
    Renderer& renderer_;
    std::string assetRoot_;
    std::unordered_map<std::string, FontId> fonts_;
    std::unordered_map<std::string, TextureId> textures_;
};

/// Submits every item of `list`, back to front, to a frame the renderer has begun.
void SubmitUiDrawList(Renderer& renderer, const UiDrawList& list, RendererUiResources& resources);

}  // namespace ironpaw::ui
