#pragma once
/// The render module in one include.
///
/// Start here: open a `Window` (window.h), make a `GlRenderer` for it (gl_renderer.h), or a
/// `NullRenderer` for headless runs (renderer.h); each frame call `BeginFrame`, submit meshes,
/// lines, UI quads and texts, then `EndFrame` and `Window::Swap`. Meshes come from `Primitive` or
/// `CreateMesh` (mesh.h), textures from PNG files or memory (image.h), text from TrueType fonts
/// (font.h). Scene objects reach the renderer through the components in components.h.

#include "render/font.h"
#include "render/gl_renderer.h"
#include "render/image.h"
#include "render/mesh.h"
#include "render/renderer.h"
#include "render/window.h"
