/*
 * Draws a finished frame plan with OpenGL 3.3 core or OpenGL ES 3.0 in a window's context. Setup
 * makes the fixed objects, while shader programs, mesh buffers, textures and render targets are
 * built when first needed and then kept. A frame with 3D content renders the shadow map, then the
 * scene off-screen, and copies the scene to the window; the UI is drawn last, directly on the
 * window. Mesh and texture copies are stored by the core's id minus one and filled from the core's
 * data while drawing. GL calls need the window's context to be current, and each pass sets the
 * state it depends on because earlier passes leave theirs behind.
 */
#include "render/gl_renderer.h"

#include <SDL2/SDL.h>
#include "gl_api.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gl_shaders.h"
#include "program_cache.h"
#include "render/window.h"
#include "renderer_core.h"
#include "runtime/log.h"
#include "shader_prelude.h"

namespace ironpaw {

using render_detail::FramePlan;
using render_detail::InstanceData;
using render_detail::LineVertex;
using render_detail::MeshBatch;
using render_detail::ParticleInstance;
using render_detail::UiVertex;

namespace {

// A shader program, built on first use (from the program cache when it holds it).
struct Program {
    const char* vertex = nullptr;
    const char* fragment = nullptr;
    /// Sets what stays fixed for the program's life (sampler units) once it is linked.
    void (*init)(const struct Program&) = nullptr;
    // Assigned before compiling, so a failed build leaves a nonzero id that the destructor of Impl
    // still deletes.
    GLuint id = 0;
    // Set on the first attempt whatever its outcome, so a shader that fails is not compiled again
    // every frame.
    bool tried = false;
    bool ok = false;
    // Looks the name up on every call, with this program's id. A name the linker removed gives -1,
    // which the glUniform calls ignore.
    GLint Uniform(const char* name) const { return glGetUniformLocation(id, name); }
};

// On success the caller owns the returned shader and must delete it. On failure the shader is
// deleted here, error holds the stage and the log, and the result is 0.
GLuint CompileStage(GLenum stage, const std::string& source, std::string& error) {
    GLuint s = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Builds `p` from the cache or from source (then stores it); false with the reason.
bool Build(Program& p, bool gles, render_detail::ProgramCache& cache, std::string& error) {
    // One shader body serves both dialects; the prelude placed in front makes the difference.
    const std::string header(render_detail::ShaderPrelude(gles ? render_detail::ShaderDialect::GlslEs300
                                                               : render_detail::ShaderDialect::Glsl330Core));
    const std::string vs = header + p.vertex, fs = header + p.fragment;
    // The NUL between the stages keeps the cache key unambiguous: without it, text moved from the
    // end of one stage to the start of the other would give the same key.
    const std::string sources = vs + '\0' + fs;
    p.id = glCreateProgram();
    // The hint acts on the next link, so it has to be set before glLinkProgram for the binary to
    // be retrievable afterwards.
    if (cache.Enabled()) glProgramParameteri(p.id, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    if (cache.Load(p.id, sources)) return true;
    GLuint v = CompileStage(GL_VERTEX_SHADER, vs, error);
    if (!v) return false;
    GLuint f = CompileStage(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return false;
    }
    glAttachShader(p.id, v);
    glAttachShader(p.id, f);
    glLinkProgram(p.id);
    // The linked program no longer needs its stages. Detaching first lets the deletes free them at
    // once, since a shader still attached is only marked for deletion.
    glDetachShader(p.id, v);
    glDetachShader(p.id, f);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        error = std::string("link: ") + log;
        return false;
    }
    // Reached only after a successful link, so a broken program never enters the cache.
    cache.Store(p.id, sources);
    return true;
}

void InitLit(const Program& p) {
    // glUniform1i acts on the program in use. The units match what Execute binds: the mesh texture
    // on 0 and the shadow map on 1.
    glUseProgram(p.id);
    glUniform1i(p.Uniform("uTexture"), 0);
    glUniform1i(p.Uniform("uShadowMap"), 1);
}

void InitUi(const Program& p) {
    glUseProgram(p.id);
    glUniform1i(p.Uniform("uSprite0"), 0);
    glUniform1i(p.Uniform("uSprite1"), 1);
    glUniform1i(p.Uniform("uSprite2"), 2);
    glUniform1i(p.Uniform("uSprite3"), 3);
    // Sprites take units 0 to 3, so the atlas sits on the next one; Execute binds it to
    // GL_TEXTURE4.
    glUniform1i(p.Uniform("uAtlas"), 4);
}

// A vao of 0 marks a mesh that has not been uploaded yet.
struct GlMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
};

// A colour and depth target of one size and sample count.
struct Target {
    // The attachments are renderbuffers, which shaders cannot sample, so the picture leaves a
    // target by blitting. A sample count of 0 means single-sampled.
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0, samples = 0;
};

void DestroyTarget(Target& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.color) glDeleteRenderbuffers(1, &t.color);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    // Clearing the sizes along with the ids makes the next comparison of sizes see a target that
    // has to be made.
    t = {};
}

// Replaces whatever t held. The requested size is recorded even when the framebuffer turns out
// incomplete, so Execute does not remake the target and log again on each frame. The default
// framebuffer is bound on return.
bool MakeTarget(Target& t, int width, int height, int samples, bool withDepth) {
    DestroyTarget(t);
    t.width = width;
    t.height = height;
    t.samples = samples;
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glGenRenderbuffers(1, &t.color);
    glBindRenderbuffer(GL_RENDERBUFFER, t.color);
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    if (withDepth) {
        glGenRenderbuffers(1, &t.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
        if (samples > 0)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    }
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ok;
}

// Uploads a picture into `tex` (made when 0), replacing what it held; `sameSize` re-uses its
// storage, which is what a video frame of unchanged size needs.
GLuint UploadTexture2D(GLuint tex, int w, int h, const uint8_t* rgbaTopDown, bool sameSize) {
    // Texture coordinates have v = 0 at the bottom of the picture: upload the rows bottom first.
    std::vector<uint8_t> flipped(static_cast<size_t>(w) * h * 4);
    const size_t row = static_cast<size_t>(w) * 4;
    // Row y of the copy comes from row h - 1 - y: in a picture 3 high, row 0 is filled from row 2.
    for (int y = 0; y < h; ++y)
        std::memcpy(&flipped[static_cast<size_t>(y) * row],
                    rgbaTopDown + static_cast<size_t>(h - 1 - y) * row, row);
    if (!tex) {
        glGenTextures(1, &tex);
        // A texture just generated has no storage to update, whatever the caller said about its
        // size.
        sameSize = false;
    }
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (sameSize)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    // The default minification filter expects mipmaps, and without them the texture would count as
    // incomplete. A bound sampler object overrides these settings.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return tex;
}
GLuint MakeTexture2D(int w, int h, const uint8_t* rgbaTopDown) {
    return UploadTexture2D(0, w, h, rgbaTopDown, false);
}

// The GPU copy of a texture and the revision of the pixels it holds. Its mipmaps are made when a
// mesh first draws with it: the UI samples without them, and a video picture shown there changes
// every frame (building them cost the software driver 60-95 ms on a film's first picture).
struct GlTexture {
    // An id of 0 means never uploaded or released since.
    GLuint id = 0;
    uint64_t revision = 0;
    int width = 0, height = 0;
    bool mipmapped = false;
};

}  // namespace

struct GlRenderer::Impl {
    // Expires together with the window's GL context. Execute and the destructor check it before
    // making any GL call.
    std::weak_ptr<const void> contextToken;
    SDL_Window* sdlWindow = nullptr;
    SDL_GLContext context = nullptr;
    bool gles = false;
    int maxSamples = 0;

    Program lit, depth, line, particle, ui;
    std::unique_ptr<render_detail::ProgramCache> programCache;
    // Zero until the first frame, which keeps the warming of further programs out of that frame.
    uint64_t framesDrawn = 0;
    std::vector<GlMesh> meshes;       // by mesh id - 1
    std::vector<GlTexture> textures;  // by texture id - 1
    // One white texel, used where a texture id leads to no texture and in UI slots a batch leaves
    // empty.
    GLuint white = 0;
    // Samplers take precedence over a texture's own parameters, so one texture can repeat on a
    // mesh and clamp in the UI.
    GLuint samplerRepeat = 0, samplerClamp = 0;
    GLuint instanceVbo = 0;
    // The capacities count bytes and never shrink; uiIndexQuads counts the quads covered by the
    // index buffer instead.
    size_t instanceCapacity = 0;
    GLuint lineVao = 0, lineVbo = 0;
    size_t lineCapacity = 0;
    GLuint particleVao = 0, particleCorners = 0, particleVbo = 0;
    size_t particleCapacity = 0;
    GLuint uiVao = 0, uiVbo = 0, uiEbo = 0;
    size_t uiCapacity = 0, uiIndexQuads = 0;
    GLuint atlas = 0;
    uint64_t atlasVersion = 0;
    // Height of the atlas storage on the GPU; 0 makes the first upload allocate it.
    int atlasHeight = 0;
    GLuint shadowFbo = 0, shadowMap = 0, dummyShadow = 0;
    int shadowSize = 0;
    Target scene, resolve;
    /// Whether a multisampled scene resolves straight into the window, without a resolve target
    /// in between: unknown (-1) until first tried, then 1 or 0. GL ES refuses it when the
    /// window's colour format differs from the scene's, and then the resolve target is used.
    int directResolve = -1;
    // Holds an error that Present had to take out of GL's queue while testing the direct resolve,
    // until the end of the frame.
    GLenum pendingError = GL_NO_ERROR;
    // Shared by the message about a lost window and the one about a GL error, so one renderer logs
    // only the first of them.
    bool reportedError = false;

    // The null pointer after the last entry ends the loop in WarmOne. A new program has to be
    // added here, with the count, and to the destructor's list.
    Program* Programs(size_t i) {
        Program* all[] = {&lit, &depth, &line, &particle, &ui};
        return i < 5 ? all[i] : nullptr;
    }

    // Builds a program on its first use; false (logged once) when it cannot be built.
    bool Ready(Program& p) {
        // After the first call this only returns the stored outcome, so it is cheap to ask before
        // each pass.
        if (p.tried) return p.ok;
        p.tried = true;
        std::string why;
        p.ok = Build(p, gles, *programCache, why);
        if (!p.ok) {
            Log::Error("render: a shader does not build, so what it draws is left out: " + why);
            return false;
        }
        // Runs once after a successful build, because sampler units stay with the program. It
        // leaves the program in use, so that is undone below.
        if (p.init) p.init(p);
        glUseProgram(0);
        return true;
    }

    // After the first frame, one program a frame is built ahead of its first use, so that neither
    // the first frame nor a later one waits for all of them.
    void WarmOne() {
        for (size_t i = 0; Program* p = Programs(i); ++i)
            if (!p->tried) {
                Ready(*p);
                // Stops after one attempt, successful or not, so a frame carries the cost of at
                // most one warmed program.
                return;
            }
    }

    ~Impl() {
        if (contextToken.expired()) return;  // the context and everything in it is gone already
        // Deletes act on whichever context is current, and object names from one context may mean
        // something else in another.
        SDL_GL_MakeCurrent(sdlWindow, context);
        for (Program* p : {&lit, &depth, &line, &particle, &ui})
            if (p->id) glDeleteProgram(p->id);
        for (GlMesh& m : meshes) {
            if (m.vao) glDeleteVertexArrays(1, &m.vao);
            if (m.vbo) glDeleteBuffers(1, &m.vbo);
            if (m.ebo) glDeleteBuffers(1, &m.ebo);
        }
        for (GlTexture& t : textures)
            if (t.id) glDeleteTextures(1, &t.id);
        for (GLuint t : {white, atlas, shadowMap, dummyShadow})
            if (t) glDeleteTextures(1, &t);
        for (GLuint s : {samplerRepeat, samplerClamp})
            if (s) glDeleteSamplers(1, &s);
        for (GLuint b : {instanceVbo, lineVbo, particleCorners, particleVbo, uiVbo, uiEbo})
            if (b) glDeleteBuffers(1, &b);
        for (GLuint v : {lineVao, particleVao, uiVao})
            if (v) glDeleteVertexArrays(1, &v);
        if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
        DestroyTarget(scene);
        DestroyTarget(resolve);
    }

    // Uploads the mesh on its first draw and returns the stored copy afterwards. The id must be a
    // valid nonzero one. Later changes to the core's vertex data are not picked up, because a
    // nonzero vao ends the search at once.
    const GlMesh& MeshFor(render_detail::RendererCore& core, MeshId id) {
        // Grows to the core's full count in one go. Resizing can move the entries, so a returned
        // reference holds only until the core gains meshes.
        if (meshes.size() < core.meshes.size()) meshes.resize(core.meshes.size());
        GlMesh& m = meshes[id.value - 1];
        if (m.vao) return m;
        const MeshData& data = core.meshes[id.value - 1].data;
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
        // Attributes 3 to 6 carry the model matrix one column each and 7 the colour. A divisor of
        // 1 advances them once per instance; DrawBatches sets their pointers.
        for (GLuint a = 3; a <= 7; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        glGenBuffers(1, &m.ebo);
        // The element buffer binding is stored in the vertex array, so it must be made while m.vao
        // is bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        m.indexCount = static_cast<GLsizei>(data.indices.size());
        // Unbound so that a later element buffer binding cannot change this mesh's vertex array.
        glBindVertexArray(0);
        return m;
    }

    // Returns the texture to bind, uploading it when it is new or its revision has moved on.
    // Uploading and making mipmaps bind to the active texture unit, so callers select the unit
    // first and bind the result themselves.
    GLuint TextureFor(render_detail::RendererCore& core, TextureId id, bool mipmaps) {
        if (!core.Texture(id)) return white;
        if (textures.size() < core.textures.size()) textures.resize(core.textures.size());
        GlTexture& t = textures[id.value - 1];
        render_detail::TextureEntry& e = core.textures[id.value - 1];
        if (!t.id || t.revision != e.revision) {
            // Pictures of unchanged size go into the existing storage. A slot without a texture is
            // handled in UploadTexture2D, which then ignores this flag.
            const bool sameSize = t.width == e.width && t.height == e.height;
            t.id = UploadTexture2D(t.id, e.width, e.height, e.image.rgba.data(), sameSize);
            t.revision = e.revision;
            t.width = e.width;
            t.height = e.height;
            // The smaller levels still show the old picture, so they have to be made again before
            // the next mesh draw.
            t.mipmapped = false;
            // Since the pixels are dropped here, whoever raises the revision has to supply them
            // again.
            e.image = {};  // the GPU copy is the one in use from now on
        }
        if (mipmaps && !t.mipmapped) {
            glBindTexture(GL_TEXTURE_2D, t.id);
            glGenerateMipmap(GL_TEXTURE_2D);
            t.mipmapped = true;
        }
        return t.id;
    }

    // Frees the GPU copies of textures released since the last frame.
    void DropReleasedTextures(const std::vector<TextureId>& released) {
        for (TextureId id : released) {
            if (id.value > textures.size()) continue;  // never drawn, so never uploaded
            GlTexture& t = textures[id.value - 1];
            if (t.id) glDeleteTextures(1, &t.id);
            // A cleared slot looks never uploaded, so if its id comes into use again the texture
            // is made afresh.
            t = {};
        }
    }

    // Draws the batches with the VAO of each mesh, pointing the instance attributes at the batch's
    // part of the frame's instance buffer (base instances are not part of GL 3.3 / ES 3.0).
    void DrawBatches(render_detail::RendererCore& core, const std::vector<MeshBatch>& batches, bool textured,
                     GLint unlitUniform) {
        for (const MeshBatch& b : batches) {
            const GlMesh& m = MeshFor(core, b.mesh);
            glBindVertexArray(m.vao);
            // Has to follow MeshFor, which may bind the mesh's own vertex buffer: the attribute
            // pointers record the buffer bound at that moment.
            glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
            // Byte offset of the batch's first instance: at 80 bytes each, instance 3 starts at
            // 240. The matrix columns follow at 0, 16, 32 and 48 from there, and the colour comes
            // after them.
            const size_t base = static_cast<size_t>(b.firstInstance) * sizeof(InstanceData);
            for (GLuint c = 0; c < 4; ++c)
                glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                      reinterpret_cast<void*>(base + c * 16));
            glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                  reinterpret_cast<void*>(base + offsetof(InstanceData, color)));
            // The shadow pass skips this, so it uploads no textures and its unlitUniform of -1 is
            // never used.
            if (textured) {
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, TextureFor(core, b.texture, true));
                glUniform1i(unlitUniform, b.unlit ? 1 : 0);
            }
            glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(b.instanceCount));
        }
        glBindVertexArray(0);
    }

    void EnsureShadowMap(int size) {
        // The map is kept until the quality preset asks for another size.
        if (shadowSize == size && shadowMap) return;
        if (shadowMap) glDeleteTextures(1, &shadowMap);
        // The framebuffer survives a change of size; only the texture attached to it is replaced.
        if (!shadowFbo) glGenFramebuffers(1, &shadowFbo);
        glGenTextures(1, &shadowMap);
        glBindTexture(GL_TEXTURE_2D, shadowMap);
        // 16 bits are plenty: the light's projection is orthographic, so depth is linear over the
        // shadow sphere (about 1 mm a step across 80 m), far finer than the lookup's bias of 0.0005
        // (33 steps). Half the memory of 24 bits, which are stored in 32: 8 MiB at 2048².
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_SHORT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // With comparison on, a lookup returns the result of testing the reference depth against
        // the map instead of the stored depth.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap, 0);
        const GLenum none = GL_NONE;
        // The framebuffer has no colour attachment, so drawing to and reading from colour are both
        // switched off.
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        shadowSize = size;
    }

    // Puts the scene target onto the window, scaled up when drawn at a lower resolution. A
    // multisampled scene of the window's size resolves straight into it; only when that is refused
    // (or the picture is scaled or offset, which a resolve cannot do) does it go through a
    // single-sampled resolve target, a full screen of memory more.
    void Present(int sceneW, int sceneH, int samples, int originX, int originY, int screenW, int screenH) {
        // A multisampled blit to the window can neither scale nor shift, so the direct path needs
        // equal sizes and no letterbox offset.
        const bool sameRect = sceneW == screenW && sceneH == screenH && originX == 0 && originY == 0;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        if (samples > 0 && sameRect && directResolve != 0) {
            // Errors of the frame so far must not be taken for the blit's: keep the first for the
            // end-of-frame report.
            const GLenum before = directResolve < 0 ? glGetError() : GL_NO_ERROR;
            glBlitFramebuffer(0, 0, sceneW, sceneH, 0, 0, sceneW, sceneH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            if (directResolve < 0) {
                // The first attempt decides for the renderer's lifetime, so glGetError is not
                // called for this on every frame.
                directResolve = glGetError() == GL_NO_ERROR ? 1 : 0;
                if (before != GL_NO_ERROR) pendingError = before;
            }
            if (directResolve == 1) {
                // The direct path never reads the resolve target, so its memory is given back.
                DestroyTarget(resolve);
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                return;
            }
        }
        if (samples > 0) {
            if (!resolve.fbo || resolve.width != sceneW || resolve.height != sceneH)
                MakeTarget(resolve, sceneW, sceneH, 0, false);
            // MakeTarget leaves the default framebuffer bound, so both ends of the blit are bound
            // again.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve.fbo);
            glBlitFramebuffer(0, 0, sceneW, sceneH, 0, 0, sceneW, sceneH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, resolve.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        }
        // Without multisampling the scene framebuffer is still bound for reading and is copied
        // from directly. At equal sizes pixels are copied unchanged; a 960 x 540 scene on a 1920 x
        // 1080 screen is smoothed by linear filtering.
        glBlitFramebuffer(0, 0, sceneW, sceneH, originX, originY, originX + screenW, originY + screenH,
                          GL_COLOR_BUFFER_BIT,
                          sceneW == screenW && sceneH == screenH ? GL_NEAREST : GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    void UploadAtlas(const render_detail::GlyphAtlas& a) {
        // The version tells whether glyphs have been added since the last upload; an unchanged
        // atlas costs nothing.
        if (atlas && atlasVersion == a.Version()) return;
        if (!atlas) glGenTextures(1, &atlas);
        glBindTexture(GL_TEXTURE_2D, atlas);
        // Rows of one byte per pixel need not be a multiple of 4 long, which the default alignment
        // would assume.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Only the height is compared, so the atlas must keep its width. A new height needs new
        // storage; otherwise the whole picture is written over the old one.
        if (atlasHeight != a.Height()) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, a.Width(), a.Height(), 0, GL_RED, GL_UNSIGNED_BYTE,
                         a.Pixels().data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            atlasHeight = a.Height();
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, a.Width(), a.Height(), GL_RED, GL_UNSIGNED_BYTE,
                            a.Pixels().data());
        }
        atlasVersion = a.Version();
    }

    // Fills a buffer that is rewritten each frame and leaves it bound to target. Capacity is the
    // caller's record of the buffer's size in bytes and has to stay paired with that buffer.
    template <class T>
    static void Stream(GLenum target, GLuint buffer, size_t& capacity, const std::vector<T>& data) {
        glBindBuffer(target, buffer);
        const size_t bytes = data.size() * sizeof(T);
        if (bytes > capacity) {
            // Growing at least twofold keeps reallocations rare: from 1000 bytes, a need for 1500
            // gives 2000 and a need for 5000 gives 5000.
            capacity = std::max(bytes, capacity * 2);
            glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
        } else {
            // Asking for the same size again lets the driver hand out fresh storage, so the write
            // need not wait for draws still reading the old contents.
            glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);  // orphan
        }
        if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data.data());
    }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
GlRenderer::~GlRenderer() = default;

// Makes the window's context current, then creates the objects every frame relies on. No shader is
// built here. On a GL error the half-made renderer is destroyed on return, which frees its
// objects.
Result<std::unique_ptr<GlRenderer>> GlRenderer::Create(Window& window) {
    std::string error;
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    Impl& g = *r->impl_;
    // Must come first, since every GL call below acts on the current context.
    window.MakeCurrent();
    g.contextToken = window.ContextToken();
    g.sdlWindow = static_cast<SDL_Window*>(window.NativeHandle());
    g.context = SDL_GL_GetCurrentContext();
    g.gles = window.IsGles();
    glGetIntegerv(GL_MAX_SAMPLES, &g.maxSamples);

    namespace sh = render_detail::shaders;
    g.lit = {sh::kLitVertex, sh::kLitFragment, &InitLit};
    g.depth = {sh::kDepthVertex, sh::kDepthFragment};
    g.line = {sh::kLineVertex, sh::kLineFragment};
    g.particle = {sh::kParticleVertex, sh::kParticleFragment};
    g.ui = {sh::kUiVertex, sh::kUiFragment, &InitUi};
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // A program binary fits only the driver that produced it, so the driver's strings and the
    // dialect identify the cache. glGetString can return null, which is replaced by an empty part.
    g.programCache = std::make_unique<render_detail::ProgramCache>(
        "", std::string(vendor ? vendor : "") + "|" + (renderer ? renderer : "") + "|" +
                (version ? version : "") + (g.gles ? "|es" : "|core"));

    const uint8_t white[4] = {255, 255, 255, 255};
    g.white = MakeTexture2D(1, 1, white);
    // Bound in place of the shadow map when there is none: depth 1 compares as lit everywhere.
    glGenTextures(1, &g.dummyShadow);
    glBindTexture(GL_TEXTURE_2D, g.dummyShadow);
    // The largest unsigned value is normalised to depth 1.0.
    const GLuint farDepth = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 1, 1, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 &farDepth);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);

    glGenSamplers(1, &g.samplerRepeat);
    glSamplerParameteri(g.samplerRepeat, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(g.samplerRepeat, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Minification reads mipmaps, which is why DrawBatches asks TextureFor to have them made.
    glSamplerParameteri(g.samplerRepeat, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(g.samplerRepeat, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenSamplers(1, &g.samplerClamp);
    glSamplerParameteri(g.samplerClamp, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(g.samplerClamp, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Minification stays on the base level, so UI textures work without mipmaps.
    glSamplerParameteri(g.samplerClamp, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(g.samplerClamp, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    glGenBuffers(1, &g.instanceVbo);

    glGenVertexArrays(1, &g.lineVao);
    glBindVertexArray(g.lineVao);
    glGenBuffers(1, &g.lineVbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.lineVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<void*>(offsetof(LineVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<void*>(offsetof(LineVertex, color)));

    glGenVertexArrays(1, &g.particleVao);
    glBindVertexArray(g.particleVao);
    glGenBuffers(1, &g.particleCorners);
    glBindBuffer(GL_ARRAY_BUFFER, g.particleCorners);
    // A square of side 1 around the origin, in triangle strip order: bottom left, bottom right,
    // top left, top right.
    const float corners[8] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenBuffers(1, &g.particleVbo);
    // Centre with size, and colour, both once per particle. Their pointers are set for each batch
    // in Execute.
    for (GLuint a = 1; a <= 2; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }

    glGenVertexArrays(1, &g.uiVao);
    glBindVertexArray(g.uiVao);
    glGenBuffers(1, &g.uiVbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.uiVbo);
    struct Attr {
        GLuint index;
        GLint size;
        size_t offset;
    };
    // Each offset names the first field of a group, so the fields of a group must stay adjacent in
    // UiVertex. Every attribute is read as floats, slot included: 2 + 2 + 4 + 2 + 4 + 4 + 1 = 19
    // of them per vertex.
    for (Attr a : {Attr{0, 2, offsetof(UiVertex, x)}, Attr{1, 2, offsetof(UiVertex, u)},
                   Attr{2, 4, offsetof(UiVertex, r)}, Attr{3, 2, offsetof(UiVertex, localX)},
                   Attr{4, 4, offsetof(UiVertex, fill)}, Attr{5, 4, offsetof(UiVertex, clip)},
                   Attr{6, 1, offsetof(UiVertex, slot)}}) {
        glEnableVertexAttribArray(a.index);
        glVertexAttribPointer(a.index, a.size, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                              reinterpret_cast<void*>(a.offset));
    }
    glGenBuffers(1, &g.uiEbo);
    // Bound here so that uiVao remembers it; the indices are written when the first UI frame needs
    // them.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.uiEbo);
    glBindVertexArray(0);

    // glGetError reports the oldest recorded error, so one check covers all the calls above.
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "OpenGL error " + std::to_string(e) + " while setting up the renderer";
        return Error{error, 0, ""};
    }
    return r;
}

// Draws one plan in a fixed order: shadow map, opaque meshes, lines, transparent meshes and
// particles off-screen, then the copy to the window, then the UI. A pass whose program cannot be
// built is skipped and the rest go ahead.
void GlRenderer::Execute(const FramePlan& p) {
    Impl& g = *impl_;
    if (g.contextToken.expired()) {
        if (!g.reportedError) Log::Error("render: the window of this renderer is gone; frames are not drawn");
        g.reportedError = true;
        return;
    }
    render_detail::RendererCore& core = Core();
    // The count is read before it is raised, so the first frame sees 0 and warms nothing.
    if (g.framesDrawn++ > 0) g.WarmOne();
    // Comes before any drawing, so a released id gets a fresh upload if it is drawn in this frame.
    g.DropReleasedTextures(core.releasedTextures);
    const int screenW = p.frame.screenWidth, screenH = p.frame.screenHeight;
    // A screen smaller than the window (a portrait window showing the landscape game) is centred
    // in it, between black bars.
    int windowW = screenW, windowH = screenH;
    SDL_GL_GetDrawableSize(g.sdlWindow, &windowW, &windowH);
    // A screen of 1080 x 608 in a window of 1080 x 1920 starts at y = (1920 - 608) / 2 = 656. A
    // screen larger than the window starts at 0.
    const int originX = std::max(0, (windowW - screenW) / 2), originY = std::max(0, (windowH - screenH) / 2);
    const bool letterboxed = originX > 0 || originY > 0;
    if (letterboxed) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, windowW, windowH);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);  // the window has no depth buffer
    }
    // Adding 0.5 rounds to the nearest pixel: 1280 at a scale of 0.75 gives 960. The lower bound
    // of 1 keeps the target from having no size.
    const int sceneW = std::max(1, static_cast<int>(screenW * p.preset.resolutionScale + 0.5f));
    const int sceneH = std::max(1, static_cast<int>(screenH * p.preset.resolutionScale + 0.5f));
    const int samples = std::min(p.preset.msaaSamples, g.maxSamples);

    // The 3D pass draws off-screen; a frame without 3D (a menu) clears the window instead, and
    // the off-screen targets (the largest of them multisampled) are not made until 3D shows.
    const bool has3d = !p.opaqueBatches.empty() || !p.transparentBatches.empty() || !p.lineVertices.empty() ||
                       !p.particleBatches.empty();
    if (!has3d) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(originX, originY, screenW, screenH);
        glClearColor(p.frame.clearColor.r, p.frame.clearColor.g, p.frame.clearColor.b, 1.0f);
        glDepthMask(GL_TRUE);
        // glClear ignores the viewport, so without the scissor the clear colour would cover the
        // black bars.
        if (letterboxed) {
            glScissor(originX, originY, screenW, screenH);
            glEnable(GL_SCISSOR_TEST);
        }
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    } else {
        // The preset's scale and sample count and the screen size all lead here, so a change in
        // any of them replaces the target.
        if (g.scene.width != sceneW || g.scene.height != sceneH || g.scene.samples != samples) {
            if (!MakeTarget(g.scene, sceneW, sceneH, samples, true))
                Log::Error("render: the " + std::to_string(sceneW) + " x " + std::to_string(sceneH) +
                           " scene target is incomplete");
            DestroyTarget(g.resolve);  // made again below only if the resolve needs it
        }

        // Uploaded once; the shadow, opaque and transparent passes all read their ranges from this
        // buffer.
        Impl::Stream(GL_ARRAY_BUFFER, g.instanceVbo, g.instanceCapacity, p.instances);

        // Shadow map.
        const bool shadowPass = p.shadow.enabled && g.Ready(g.depth);
        if (shadowPass) {
            // Done before the shadow framebuffer is bound, because making the map leaves the
            // default framebuffer bound.
            g.EnsureShadowMap(p.shadow.mapSize);
            glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
            glViewport(0, 0, p.shadow.mapSize, p.shadow.mapSize);
            // Clearing depth obeys the depth mask, which a previous pass may have switched off.
            glDepthMask(GL_TRUE);
            glClear(GL_DEPTH_BUFFER_BIT);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            glDisable(GL_CULL_FACE);  // single-sided planes and quads cast too
            glDisable(GL_BLEND);
            glEnable(GL_POLYGON_OFFSET_FILL);
            // Pushes the stored depths slightly away from the light, so that surfaces do not shade
            // themselves through rounding.
            glPolygonOffset(1.5f, 3.0f);
            glUseProgram(g.depth.id);
            glUniformMatrix4fv(g.depth.Uniform("uLightViewProj"), 1, GL_FALSE, p.shadow.lightViewProj.Data());
            g.DrawBatches(core, p.shadowBatches, false, -1);
            glDisable(GL_POLYGON_OFFSET_FILL);
        }

        // Scene.
        glBindFramebuffer(GL_FRAMEBUFFER, g.scene.fbo);
        glViewport(0, 0, sceneW, sceneH);
        glClearColor(p.frame.clearColor.r, p.frame.clearColor.g, p.frame.clearColor.b, 1.0f);
        // Needed for the depth part of the clear below as well as for the opaque draws.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // Meshes wind with Cross(b - a, c - a) along the outward normal in a left-handed world, which
        // comes out clockwise on screen.
        glFrontFace(GL_CW);
        glDisable(GL_BLEND);

        const bool litReady =
            !p.opaqueBatches.empty() || !p.transparentBatches.empty() ? g.Ready(g.lit) : false;
        // Looked up once and used for both the opaque and the transparent batches.
        const GLint unlit = litReady ? g.lit.Uniform("uUnlit") : -1;
        if (litReady) {
            glUseProgram(g.lit.id);
            glUniformMatrix4fv(g.lit.Uniform("uViewProj"), 1, GL_FALSE, p.viewProj.Data());
            glUniformMatrix4fv(g.lit.Uniform("uLightViewProj"), 1, GL_FALSE, p.shadow.lightViewProj.Data());
            glUniform1i(g.lit.Uniform("uHasLight"), p.hasLight ? 1 : 0);
            // Follows whether the pass actually ran, so a depth shader that fails to build gives a
            // lit scene without shadows.
            glUniform1i(g.lit.Uniform("uShadows"), shadowPass ? 1 : 0);
            glUniform3f(g.lit.Uniform("uLightDir"), p.lightDirection.x, p.lightDirection.y,
                        p.lightDirection.z);
            const float k = p.light.intensity;
            glUniform3f(g.lit.Uniform("uLightColor"), p.light.color.r * k, p.light.color.g * k,
                        p.light.color.b * k);
            glUniform3f(g.lit.Uniform("uAmbient"), p.frame.ambient.r, p.frame.ambient.g, p.frame.ambient.b);
            glUniform1f(g.lit.Uniform("uShadowStrength"), Mathf::Clamp01(p.light.shadowStrength));
            // Size of one texel in texture coordinates: 1 / 2048 for a map of 2048.
            glUniform1f(g.lit.Uniform("uShadowTexel"), p.shadow.mapSize > 0 ? 1.0f / p.shadow.mapSize : 0.0f);
            // An offset of one and a half shadow texels in world units, so it grows with the area
            // the map covers: a texel of 0.02 gives 0.03.
            glUniform1f(g.lit.Uniform("uNormalOffset"), p.shadow.texelWorld * 1.5f);
            glActiveTexture(GL_TEXTURE1);
            // The shader's shadow sampler needs a depth texture with comparison enabled even in a
            // frame without shadows.
            glBindTexture(GL_TEXTURE_2D, shadowPass ? g.shadowMap : g.dummyShadow);
            // Stays on unit 0 through the transparent pass and is removed after the last 3D draw.
            glBindSampler(0, g.samplerRepeat);
            g.DrawBatches(core, p.opaqueBatches, true, unlit);
        }

        // Lines come after the opaque meshes so that the depth test hides them behind solid
        // surfaces. They write no depth themselves, so they never block what is drawn later.
        if (!p.lineVertices.empty() && g.Ready(g.line)) {
            Impl::Stream(GL_ARRAY_BUFFER, g.lineVbo, g.lineCapacity, p.lineVertices);
            // The winding of a ribbon depends on how it turns towards the camera, so culling could
            // drop parts of it.
            glDisable(GL_CULL_FACE);
            glEnable(GL_BLEND);
            // Alpha has factors of its own, so a target alpha of 1 stays 1: a * 1 + 1 * (1 - a).
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            glUseProgram(g.line.id);
            glUniformMatrix4fv(g.line.Uniform("uViewProj"), 1, GL_FALSE, p.viewProj.Data());
            glBindVertexArray(g.lineVao);
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(p.lineVertices.size()));
            glBindVertexArray(0);
        }

        if (!p.transparentBatches.empty() && litReady) {
            glEnable(GL_CULL_FACE);
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            // The line pass may have switched programs. The uniforms set earlier belong to the lit
            // program and still hold, and the shadow map is still bound on unit 1.
            glUseProgram(g.lit.id);
            g.DrawBatches(core, p.transparentBatches, true, unlit);
        }
        if (!p.particleBatches.empty() && g.Ready(g.particle)) {
            Impl::Stream(GL_ARRAY_BUFFER, g.particleVbo, g.particleCapacity, p.particles);
            glDisable(GL_CULL_FACE);
            glEnable(GL_BLEND);
            // The depth test stays on, so solid surfaces hide particles, but particles do not cut
            // each other out.
            glDepthMask(GL_FALSE);
            glUseProgram(g.particle.id);
            glUniformMatrix4fv(g.particle.Uniform("uViewProj"), 1, GL_FALSE, p.viewProj.Data());
            glUniform3f(g.particle.Uniform("uCameraRight"), p.cameraRight.x, p.cameraRight.y,
                        p.cameraRight.z);
            glUniform3f(g.particle.Uniform("uCameraUp"), p.cameraUp.x, p.cameraUp.y, p.cameraUp.z);
            glBindVertexArray(g.particleVao);
            // The attribute pointers in the loop below record this buffer.
            glBindBuffer(GL_ARRAY_BUFFER, g.particleVbo);
            for (const render_detail::ParticleBatch& b : p.particleBatches) {
                // Additive particles add their colour, weighted by alpha, to what is there and
                // leave the target's alpha unchanged.
                if (b.additive)
                    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
                else
                    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                // As with meshes, the pointers move to the batch's first particle instead of using
                // a base instance.
                const size_t base = static_cast<size_t>(b.first) * sizeof(ParticleInstance);
                glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                                      reinterpret_cast<void*>(base + offsetof(ParticleInstance, centerSize)));
                glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                                      reinterpret_cast<void*>(base + offsetof(ParticleInstance, color)));
                glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(b.count));
            }
            glBindVertexArray(0);
        }
        glDepthMask(GL_TRUE);
        // A sampler left bound would override the settings of whatever texture is used on unit 0
        // next.
        glBindSampler(0, 0);

        g.Present(sceneW, sceneH, samples, originX, originY, screenW, screenH);
    }

    // UI.
    glViewport(originX, originY, screenW, screenH);
    // Both branches above end with the default framebuffer bound, so the UI goes straight to the
    // window at full resolution.
    if (!p.uiBatches.empty() && g.Ready(g.ui)) {
        g.UploadAtlas(core.atlas);
        Impl::Stream(GL_ARRAY_BUFFER, g.uiVbo, g.uiCapacity, p.uiVertices);
        const size_t quads = p.uiVertices.size() / 4;
        // Bound before the index buffer is touched, because the element binding belongs to the
        // vertex array.
        glBindVertexArray(g.uiVao);
        // The index pattern does not depend on the quads' content, so it is rebuilt only when a
        // frame has more quads than ever before, and then at least doubled.
        if (quads > g.uiIndexQuads) {
            size_t n = std::max(quads, g.uiIndexQuads * 2);
            std::vector<uint32_t> idx(n * 6);
            for (uint32_t q = 0; q < n; ++q) {
                const uint32_t b = 4 * q;
                // Two triangles over four vertices in order around the quad: quad 2 gives 8, 9, 10
                // and 8, 10, 11.
                const uint32_t six[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
                std::copy(six, six + 6, &idx[static_cast<size_t>(q) * 6]);
            }
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.uiEbo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)),
                         idx.data(), GL_STATIC_DRAW);
            g.uiIndexQuads = n;
        }
        // UI quads cover each other in the order they are drawn, without depth.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(g.ui.id);
        glUniform2f(g.ui.Uniform("uScreen"), static_cast<float>(screenW), static_cast<float>(screenH));
        glUniform2f(g.ui.Uniform("uOrigin"), static_cast<float>(originX), static_cast<float>(originY));
        glUniform2f(g.ui.Uniform("uAtlasSize"), static_cast<float>(core.atlas.Width()),
                    static_cast<float>(core.atlas.Height()));
        glActiveTexture(GL_TEXTURE4);
        glBindTexture(GL_TEXTURE_2D, g.atlas);
        for (const render_detail::UiBatch& b : p.uiBatches) {
            // Unused slots get the white texture, so every sampler of the shader has something
            // valid to read. TextureFor may upload while this unit is active, which the bind then
            // settles.
            for (int i = 0; i < render_detail::kUiSpriteSlots; ++i) {
                glActiveTexture(GL_TEXTURE0 + i);
                glBindTexture(GL_TEXTURE_2D,
                              i < b.textureCount ? g.TextureFor(core, b.textures[i], false) : g.white);
                glBindSampler(i, g.samplerClamp);
            }
            // The last argument is a byte offset into the index buffer: first quad 10 gives 10 * 6
            // * 4 = 240.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.quadCount * 6), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<size_t>(b.firstQuad) * 6 * sizeof(uint32_t)));
        }
        // Returns these units to the textures' own parameters, so the clamping does not carry over
        // into the next frame's mesh pass.
        for (int i = 0; i < render_detail::kUiSpriteSlots; ++i)
            glBindSampler(i, 0);
        glBindVertexArray(0);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);

    // A model matrix of 16 floats and a colour of 4 make 20 floats of 4 bytes.
    static_assert(sizeof(InstanceData) == 80, "instance layout is fixed by the vertex attributes");
    // An error set aside by Present happened earlier in the frame, so it goes first; GL's own
    // queue is then left for the next frame.
    GLenum frameError = g.pendingError != GL_NO_ERROR ? g.pendingError : glGetError();
    g.pendingError = GL_NO_ERROR;
    if (GLenum e = frameError; e != GL_NO_ERROR && !g.reportedError) {
        g.reportedError = true;  // once: a broken state would repeat every frame
        Log::Error("render: OpenGL error " + std::to_string(e) + " while drawing a frame");
    }
}

}  // namespace ironpaw
