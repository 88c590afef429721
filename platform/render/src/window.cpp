/*
 * Opens an SDL window with an OpenGL context and reads its picture back as an image. Create runs a
 * fixed sequence: video driver, GL attributes, window, context, version check. Each step records
 * what it acquired in Impl, so a failure at any point returns an Error and the destructor releases
 * just what exists. The remaining methods work on that window and context; those that call GL
 * directly need the context to be current on the calling thread.
 */
#include "render/window.h"

#include <SDL2/SDL.h>
#include "gl_api.h"

#include <cstdlib>
#include <cstring>

#include "runtime/log.h"

namespace ironpaw {

// Members start null or false, and the destructor tests them, so a half-built window can be
// destroyed at any stage of Create.
struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool gles = false;
    bool videoInit = false;
    std::shared_ptr<int> token = std::make_shared<int>(0);

    ~Impl() {
        // The token goes first, so holders of a weak pointer see it expired before the context
        // dies. The context then goes before its window, and the video subsystem last.
        token.reset();
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        if (videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

Window::Window() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl type to delete it.
Window::~Window() = default;

namespace {

// On failure, error holds the first driver's message, followed by the offscreen one if that was
// tried. After a successful fallback it still holds the first message, so only the return value
// tells success.
bool InitVideo(bool allowOffscreen, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    error = SDL_GetError();
    if (!allowOffscreen) return false;
    // No display: the offscreen driver still gives GL through EGL.
    const char* previous = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    // Copied because setting the hint below can free the string that SDL returned.
    std::string saved = previous ? previous : "";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // Restores the earlier hint, or clears it if there was none, so that later video
    // initialisations are not forced offscreen.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, previous ? saved.c_str() : nullptr);
    if (!ok) error += std::string("; offscreen driver: ") + SDL_GetError();
    return ok;
}

}  // namespace

Result<std::unique_ptr<Window>> Window::Create(const WindowSettings& settings) {
    std::string error;
    std::unique_ptr<Window> w(new Window());
    Impl& impl = *w->impl_;
    if (!InitVideo(settings.allowOffscreen, error)) {
        error = "no video driver: " + error;
        return Error{error, 0, ""};
    }
    // Set only after success, so the destructor's quit matches one successful init.
    impl.videoInit = true;
    impl.gles = settings.gles;
    // SDL reads these attributes when it creates the window and context, so they must all be set
    // before both.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        settings.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, settings.gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The 3D pass has its own depth buffer off-screen and the UI drawn onto the window tests no
    // depth, so the window needs none: a depth buffer there would be a full screen of memory
    // (3.5 MiB at 1280 x 720) that nothing reads.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
    flags |= settings.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    impl.window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   std::max(settings.width, 1), std::max(settings.height, 1), flags);
    if (!impl.window) {
        error = std::string("cannot create a window: ") + SDL_GetError();
        return Error{error, 0, ""};
    }
    impl.context = SDL_GL_CreateContext(impl.window);
    if (!impl.context) {
        error = std::string("cannot create an OpenGL ") + (settings.gles ? "ES 3.0" : "3.3 core") +
                " context: " + SDL_GetError();
        return Error{error, 0, ""};
    }
    SDL_GL_MakeCurrent(impl.window, impl.context);
    SDL_GL_SetSwapInterval(0);
    const int version = render_detail::GlVersion();
    // The version is major times ten plus minor: 32 fails the desktop minimum of 33 and is
    // reported as 3.2.
    if (version < (settings.gles ? 30 : 33)) {
        error = "the OpenGL context is version " + std::to_string(version / 10) + "." +
                std::to_string(version % 10) + ", too old";
        return Error{error, 0, ""};
    }
    return w;
}

// Drawable pixels, not window units: with high-DPI scaling at 2, a window 800 units wide can
// report 1600.
int Window::Width() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return w;
}

int Window::Height() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return h;
}

void Window::SetSize(int width, int height) {
    SDL_SetWindowSize(impl_->window, std::max(width, 1), std::max(height, 1));
}
void Window::SetTitle(const std::string& title) {
    SDL_SetWindowTitle(impl_->window, title.c_str());
}
void Window::MakeCurrent() {
    SDL_GL_MakeCurrent(impl_->window, impl_->context);
}
void Window::Swap() {
    SDL_GL_SwapWindow(impl_->window);
}
bool Window::IsGles() const {
    return impl_->gles;
}
uint32_t Window::SdlWindowId() const {
    return SDL_GetWindowID(impl_->window);
}
void* Window::NativeHandle() const {
    return impl_->window;
}
// Gives out a weak pointer, so a holder can tell whether the context still exists without keeping
// it alive.
std::weak_ptr<const void> Window::ContextToken() const {
    return impl_->token;
}

std::string Window::VideoDriver() const {
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

std::string Window::ContextDescription() const {
    auto str = [](GLenum e) {
        const GLubyte* s = glGetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    return str(GL_VERSION) + " | " + str(GL_RENDERER);
}

Image Window::ReadPixels() const {
    Image img;
    img.width = Width();
    img.height = Height();
    if (img.Empty()) return {};
    std::vector<uint8_t> raw(static_cast<size_t>(img.width) * img.height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Reads the back buffer, so call this after drawing and before Swap, which leaves its contents
    // undefined.
    glReadBuffer(GL_BACK);
    // Rows must be tightly packed to fit raw: at width 3 a row is 12 bytes, which an alignment of
    // 8 would pad to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    // GL rows start at the bottom.
    img.rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(img.width) * 4;
    // Flips the rows: at height 3, image row 0 comes from raw row 2.
    for (int y = 0; y < img.height; ++y)
        std::memcpy(&img.rgba[static_cast<size_t>(y) * row],
                    &raw[static_cast<size_t>(img.height - 1 - y) * row], row);
    return img;
}

bool Window::SavePng(const std::string& path) const {
    std::string error;
    if (SavePngFile(path, ReadPixels(), error)) return true;
    Log::Error("render: screenshot '" + path + "' not written: " + error);
    return false;
}

}  // namespace ironpaw
