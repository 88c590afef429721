#pragma once
// The one place that says where the GL functions come from. On the desktop the loader library
// resolves them at run time (OpenGL 3.3 core or OpenGL ES 3.0, whichever context the window got);
// a phone build (IRONPAW_GL_LOADER=0) links the system's OpenGL ES 3.0 library directly.

#if IRONPAW_GL_LOADER
#include <epoxy/gl.h>
#else
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstring>
#endif

namespace ironpaw::render_detail {

/// Version of the current context times ten (33 for 3.3, 30 for ES 3.0).
inline int GlVersion() {
#if IRONPAW_GL_LOADER
    return epoxy_gl_version();
#else
    int major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    return major * 10 + minor;
#endif
}

/// The current context is desktop OpenGL (not OpenGL ES).
inline bool GlIsDesktop() {
#if IRONPAW_GL_LOADER
    return epoxy_is_desktop_gl();
#else
    return false;
#endif
}

inline bool GlHasExtension(const char* name) {
#if IRONPAW_GL_LOADER
    return epoxy_has_gl_extension(name);
#else
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
#endif
}

}  // namespace ironpaw::render_detail
