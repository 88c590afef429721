#pragma once
/// A desktop window with an OpenGL 3.3 core context (or OpenGL ES 3.0 on request), vsync off.
///
/// Without an X or Wayland display the window falls back to SDL's offscreen driver, which still
/// gives a GL context (Mesa's software renderer), so screenshots work on build machines. The
/// window does not poll events: the application's loop does that, and tells the window when the
/// drawable size changed only by asking `Width()` / `Height()` again.

#include <cstdint>
#include <memory>
#include <string>

#include "render/image.h"
#include "runtime/result.h"

namespace ironpaw {

struct WindowSettings {
    std::string title = "Ironpaw";
    /// Size in screen pixels. [Limit: > 0]
    int width = 1280;
    int height = 720;
    bool resizable = true;
    /// Create the window unmapped (tests that only read pixels back).
    bool hidden = false;
    /// Ask for an OpenGL ES 3.0 context instead of desktop OpenGL 3.3 core.
    bool gles = false;
    /// Fall back to the offscreen video driver when no display can be opened.
    bool allowOffscreen = true;
};

class Window {
public:
    /// Opens a window and makes its context current. Fails, with the reason, when no video driver
    /// or no suitable context is available.
    static Result<std::unique_ptr<Window>> Create(const WindowSettings& settings);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Size of the drawable area in pixels (what the renderer draws to).
    int Width() const;
    int Height() const;
    /// Resizes the window (pixels); the drawable follows.
    void SetSize(int width, int height);
    void SetTitle(const std::string& title);
    /// Makes this window's context current on the calling thread.
    void MakeCurrent();
    /// Shows the frame drawn since the last swap.
    void Swap();
    /// The frame being drawn (the back buffer, before `Swap`), rows from the top.
    Image ReadPixels() const;
    /// Writes `ReadPixels()` as a PNG file; logs and returns false when it cannot.
    bool SavePng(const std::string& path) const;

    bool IsGles() const;
    /// The SDL video driver in use ("x11", "wayland", "offscreen", ...).
    std::string VideoDriver() const;
    /// "OpenGL version | renderer" of the context.
    std::string ContextDescription() const;
    /// SDL's id of the window, for routing window events.
    uint32_t SdlWindowId() const;
    /// The SDL_Window, for the application layer (text input, touch, mouse capture).
    void* NativeHandle() const;
    /// Alive exactly as long as the GL context; a renderer holds it weakly so that it never
    /// deletes GL objects of a context that is gone.
    std::weak_ptr<const void> ContextToken() const;

private:
    Window();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ironpaw
