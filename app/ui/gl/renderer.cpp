/*
 * Draws a mesh off screen with OpenGL 3.3 and returns the pixels as an image. create_headless
 * builds a surfaceless EGL context, the shader program and the vertex layout; render_to_image then
 * brings its copies of the atlas and textures up to date, draws the clipped commands into a
 * framebuffer and reads it back. The GL objects live in State and are kept between calls, with
 * generation numbers deciding what to upload again.
 */
#include "app/ui/gl/renderer.hpp"

// Must come before the GL header, which declares the function prototypes only when this is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace kzo::ui::gl {

namespace {

// Positions are pixels with y down, while clip space runs from -1 to 1 with y up. At a width of
// 200, x = 50 becomes -0.5; y = 0 becomes 1, the top edge.
constexpr const char* kVertexShader = R"(#version 330 core
uniform vec2 u_size;
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_colour;
out vec2 v_uv;
out vec4 v_colour;
void main() {
    v_uv = a_uv;
    v_colour = a_colour;
    gl_Position = vec4(a_pos.x / u_size.x * 2.0 - 1.0, 1.0 - a_pos.y / u_size.y * 2.0, 0.0, 1.0);
}
)";

// Colours arrive premultiplied; the atlas holds coverage in its red channel, images premultiplied texels.
constexpr const char* kFragmentShader = R"(#version 330 core
uniform sampler2D u_texture;
uniform int u_atlas;
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_colour;
void main() {
    vec4 t = texture(u_texture, v_uv);
    o_colour = u_atlas == 1 ? v_colour * t.r : v_colour * t;
}
)";

// Leaves error alone on success, so one string can collect the result of several compiles. The
// shader name is returned even on failure, and the caller has to look at error.
GLuint compile(GLenum kind, const char* source, std::string& error) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        char log[1024];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = log;
    }
    return s;
}

}  // namespace

// Owns the context and every GL object made in it. A name of 0 means not created yet, which both
// the lazy set-up in render_to_image and the destructor rely on.
struct Renderer::State {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint program = 0, vao = 0, vbo = 0, ebo = 0;
    GLint u_size = -1, u_texture = -1, u_atlas = -1;
    GLuint atlas = 0;
    std::uint64_t atlas_generation = 0;
    struct Tex {
        GLuint name = 0;
        std::uint64_t generation = 0;
    };
    std::map<TextureId, Tex> textures;
    GLuint fbo = 0, colour = 0;
    int fb_w = 0, fb_h = 0;

    // No surface is bound, so there is no default framebuffer to draw to; rendering goes to fbo.
    void make_current() const { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context); }

    // GL deletes act on the current context, so this one is made current first and released before
    // it is destroyed. It also cleans up after a create_headless that fails half way, when only
    // some names are set.
    ~State() {
        if (context != EGL_NO_CONTEXT) {
            make_current();
            for (auto& [id, t] : textures) glDeleteTextures(1, &t.name);
            if (atlas != 0) glDeleteTextures(1, &atlas);
            if (fbo != 0) glDeleteFramebuffers(1, &fbo);
            if (colour != 0) glDeleteRenderbuffers(1, &colour);
            if (vbo != 0) glDeleteBuffers(1, &vbo);
            if (ebo != 0) glDeleteBuffers(1, &ebo);
            if (vao != 0) glDeleteVertexArrays(1, &vao);
            if (program != 0) glDeleteProgram(program);
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
    }
};

Renderer::Renderer(std::unique_ptr<State> state) : state_(std::move(state)) {
    // Needs a current context, which create_headless has made current by now.
    renderer_name_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
}

Renderer::~Renderer() = default;

std::expected<std::unique_ptr<Renderer>, std::string> Renderer::create_headless() {
    // The 0 keeps a value already in the environment. Both variables have to be set before EGL
    // loads a driver.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    // Asking without a display gives the client extensions, which can be checked before any
    // display exists.
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (extensions == nullptr || std::strstr(extensions, "EGL_MESA_platform_surfaceless") == nullptr) {
        return std::unexpected(std::string("EGL has no surfaceless platform (Mesa's EGL is needed)"));
    }
    // One display for the process, never terminated: terminating it would end the contexts of every other
    // renderer on it, and would unload the driver while its allocations are still live.
    static const EGLDisplay shared_display = [] {
        EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, nullptr, nullptr);
        EGLint major = 0, minor = 0;
        // A failure is remembered as well: the initialiser runs once, so later calls get the same
        // missing display.
        if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor) == EGL_FALSE) d = EGL_NO_DISPLAY;
        return d;
    }();
    if (shared_display == EGL_NO_DISPLAY) return std::unexpected(std::string("no surfaceless EGL display"));
    auto st = std::make_unique<State>();
    st->display = shared_display;
    // EGL creates OpenGL ES contexts unless told otherwise, so this has to precede
    // eglCreateContext.
    if (eglBindAPI(EGL_OPENGL_API) == EGL_FALSE) return std::unexpected(std::string("EGL has no desktop OpenGL"));
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    st->context = eglCreateContext(st->display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (st->context == EGL_NO_CONTEXT) return std::unexpected(std::string("no OpenGL 3.3 core context"));
    st->make_current();

    std::string error;
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader, error);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader, error);
    st->program = glCreateProgram();
    glAttachShader(st->program, vs);
    glAttachShader(st->program, fs);
    glLinkProgram(st->program);
    // Attached shaders are only marked here; GL frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(st->program, GL_LINK_STATUS, &linked);
    if (!error.empty() || linked == 0) return std::unexpected("shader: " + error);
    st->u_size = glGetUniformLocation(st->program, "u_size");
    st->u_texture = glGetUniformLocation(st->program, "u_texture");
    st->u_atlas = glGetUniformLocation(st->program, "u_atlas");

    glGenVertexArrays(1, &st->vao);
    // The vertex array records the attribute layout and the element buffer binding, so it is bound
    // before both are set up. Each attribute pointer also captures the array buffer bound at that
    // moment.
    glBindVertexArray(st->vao);
    glGenBuffers(1, &st->vbo);
    glGenBuffers(1, &st->ebo);
    glBindBuffer(GL_ARRAY_BUFFER, st->vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, st->ebo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, uv)));
    // Normalised bytes: 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, colour)));
    glBindVertexArray(0);
    if (glGetError() != GL_NO_ERROR) return std::unexpected(std::string("OpenGL set-up failed"));
    return std::unique_ptr<Renderer>(new Renderer(std::move(st)));
}

// Textures are brought up to date first, then the target is cleared and the commands are drawn in
// order, later ones over earlier ones. Other renderers may have made their own context current, so
// this one is made current on every call.
Image Renderer::render_to_image(const Mesh& mesh, int width, int height, const FontAtlas& atlas,
                                const std::map<TextureId, TextureEntry>& textures, Rgba8 clear) {
    State& st = *state_;
    st.make_current();
    if (width <= 0 || height <= 0) return Image{};

    if (st.fbo == 0) {
        glGenFramebuffers(1, &st.fbo);
        glGenRenderbuffers(1, &st.colour);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, st.fbo);
    // Storage is reallocated only when the size changes; frames of one size reuse it.
    if (st.fb_w != width || st.fb_h != height) {
        glBindRenderbuffer(GL_RENDERBUFFER, st.colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, st.colour);
        st.fb_w = width;
        st.fb_h = height;
    }

    // Atlas rows hold one byte per texel, so the default four-byte row alignment must not be
    // assumed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (st.atlas == 0) {
        glGenTextures(1, &st.atlas);
        glBindTexture(GL_TEXTURE_2D, st.atlas);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // The whole atlas is uploaded again whenever its generation differs from the one last sent.
    if (st.atlas_generation != atlas.generation()) {
        glBindTexture(GL_TEXTURE_2D, st.atlas);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, FontAtlas::kSize, FontAtlas::kSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                     atlas.pixels().data());
        st.atlas_generation = atlas.generation();
    }
    // Textures the caller no longer lists are deleted, so the map passed in must hold every
    // texture the mesh uses.
    for (auto it = st.textures.begin(); it != st.textures.end();) {
        if (!textures.contains(it->first)) {
            glDeleteTextures(1, &it->second.name);
            it = st.textures.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [id, entry] : textures) {
        // A new id gets an entry with name 0 here, which forces the upload below. The filter is
        // also set only on upload, so a changed filter needs a new generation to take effect.
        auto& t = st.textures[id];
        if (t.name != 0 && t.generation == entry.generation) continue;
        if (t.name == 0) glGenTextures(1, &t.name);
        glBindTexture(GL_TEXTURE_2D, t.name);
        const GLint filter = entry.params.nearest ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, entry.image->width, entry.image->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     entry.image->rgba.data());
        t.generation = entry.generation;
    }

    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, clear.a / 255.0f);
    // The scissor test is still off here, so the clear covers the whole target; it is switched off
    // again after drawing to keep this true for the next call.
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    // Source colours are already multiplied by alpha, so they are added as they are.
    // Half-transparent red (128, 0, 0, 128) over opaque white gives about (255, 127, 127, 255).
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(st.program);
    glUniform2f(st.u_size, static_cast<float>(width), static_cast<float>(height));
    glUniform1i(st.u_texture, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(st.vao);
    glBindBuffer(GL_ARRAY_BUFFER, st.vbo);
    // Both buffers get fresh storage with each call, and GL copies the data before returning.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(Vertex)), mesh.vertices.data(),
                 GL_STREAM_DRAW);
    // This binding is stored in the vertex array, so the array has to be bound already.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, st.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
                 mesh.indices.data(), GL_STREAM_DRAW);
    for (const auto& cmd : mesh.commands) {
        const bool is_atlas = cmd.texture == kAtlasTexture;
        GLuint tex = st.atlas;
        if (!is_atlas) {
            auto it = st.textures.find(cmd.texture);
            if (it == st.textures.end()) continue;  // freed: nothing to draw
            tex = it->second.name;
        }
        glBindTexture(GL_TEXTURE_2D, tex);
        glUniform1i(st.u_atlas, is_atlas ? 1 : 0);
        const auto x = static_cast<GLint>(cmd.clip.min.x);
        // Scissor boxes are measured from the bottom left. With a height of 100, a clip from y =
        // 10 to 30 starts at 70 and is 20 high.
        const auto y = static_cast<GLint>(static_cast<float>(height) - cmd.clip.max.y);
        glScissor(x, y, static_cast<GLsizei>(cmd.clip.width()), static_cast<GLsizei>(cmd.clip.height()));
        // The offset counts indices but GL wants bytes: index 6 starts at byte 24.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.index_count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(static_cast<std::uintptr_t>(cmd.index_offset) * sizeof(std::uint32_t)));
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);

    Image out(width, height);
    std::vector<std::uint8_t> rows(out.rgba.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Waits for the drawing to finish. The rows go to a separate buffer because they still have to
    // be turned over: with a height of 3, image row 0 comes from GL row 2.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const auto stride = static_cast<std::size_t>(width) * 4;
    for (int yrow = 0; yrow < height; ++yrow) {
        // GL rows run bottom to top.
        std::memcpy(&out.rgba[static_cast<std::size_t>(yrow) * stride],
                    &rows[static_cast<std::size_t>(height - 1 - yrow) * stride], stride);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return out;
}

}  // namespace kzo::ui::gl
