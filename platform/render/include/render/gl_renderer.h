#pragma once
/// The OpenGL renderer (3.3 core; its shaders also build as OpenGL ES 3.0).
///
/// The 3D pass draws into an off-screen target at the quality preset's resolution scale and
/// multisampling, then scales it onto the window; the UI is drawn on top at full resolution.
/// Read the picture with `Window::ReadPixels` after `EndFrame` and before `Window::Swap`.

#include <memory>
#include <string>

#include "render/renderer.h"

namespace ironpaw {

class Window;

class GlRenderer final : public Renderer {
public:
    /// Builds the renderer for `window`'s context, which must be current. Fails, with the reason,
    /// when its GL objects cannot be made. Shader programs are built on first use (a program that
    /// does not build logs an error and what it draws is left out).
    static Result<std::unique_ptr<GlRenderer>> Create(Window& window);
    /// Releases the GL objects while the window's context exists; after the window is gone it
    /// only forgets them.
    ~GlRenderer() override;

protected:
    void Execute(const render_detail::FramePlan& plan) override;

private:
    GlRenderer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ironpaw
