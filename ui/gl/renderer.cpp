/*
 * Draws meshes offscreen in an EGL context that has no window surface and copies the pixels back
 * into an Image. `create_headless` checks the platform, opens the shared display, makes a context
 * and sets up the drawer in it; a failure at any step comes back as text, and the State's
 * destructor frees what was made so far. Each `render_to_image` call makes the renderer's own
 * context current, draws into a framebuffer kept between calls, then reads it and turns its rows
 * over. Framebuffer and size persist in State, so a partial draw can build on the previous frame.
 */
#include "ui/gl/renderer.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/gl/mesh_drawer.hpp"

namespace kzo::ui::gl {

struct Renderer::State {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    MeshDrawer drawer;
    MeshDrawer::Target target;
    GLuint fbo = 0, colour = 0;
    int fb_w = 0, fb_h = 0;

    void make_current() const { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context); }

    // GL names can only be deleted while their context is current, so it is bound first. It is
    // unbound before being destroyed, because EGL puts off destroying a context that is still
    // current. The thread is then left with no context at all.
    ~State() {
        if (context != EGL_NO_CONTEXT) {
            make_current();
            drawer.release_target(target);
            drawer.release();
            if (fbo != 0) glDeleteFramebuffers(1, &fbo);
            if (colour != 0) glDeleteRenderbuffers(1, &colour);
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
    }
};

// Expects the new context to be current already, since the name is read from it.
Renderer::Renderer(std::unique_ptr<State> state)
    : state_(std::move(state)), renderer_name_(current_renderer_name()) {}

Renderer::~Renderer() = default;

std::expected<std::unique_ptr<Renderer>, std::string> Renderer::create_headless() {
    // Set before the display is initialised, when the driver gets chosen; the final 0 keeps a
    // value the environment already has.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (extensions == nullptr || std::strstr(extensions, "EGL_MESA_platform_surfaceless") == nullptr) {
        return std::unexpected(std::string("EGL has no surfaceless platform (Mesa's EGL is needed)"));
    }
    // One display for the process, never terminated: terminating it would end the contexts of every other
    // renderer on it, and would unload the driver while its allocations are still live.
    static const EGLDisplay shared_display = [] {
        EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, nullptr, nullptr);
        EGLint major = 0, minor = 0;
        if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor) == EGL_FALSE) d = EGL_NO_DISPLAY;
        return d;
    }();
    if (shared_display == EGL_NO_DISPLAY) return std::unexpected(std::string("no surfaceless EGL display"));
    auto st = std::make_unique<State>();
    st->display = shared_display;
    if (eglBindAPI(EGL_OPENGL_API) == EGL_FALSE)
        return std::unexpected(std::string("EGL has no desktop OpenGL"));
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                              3,
                              EGL_CONTEXT_MINOR_VERSION,
                              3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK,
                              EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                              EGL_NONE};
    // No config is needed as nothing is drawn to an EGL surface, and no context is shared, so each
    // renderer owns its GL objects.
    st->context = eglCreateContext(st->display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (st->context == EGL_NO_CONTEXT) return std::unexpected(std::string("no OpenGL 3.3 core context"));
    st->make_current();

    auto drawer = MeshDrawer::create();
    if (!drawer) return std::unexpected(drawer.error());
    st->drawer = std::move(*drawer);
    st->drawer.init_target(st->target);
    if (glGetError() != GL_NO_ERROR) return std::unexpected(std::string("OpenGL set-up failed"));
    return std::unique_ptr<Renderer>(new Renderer(std::move(st)));
}

Image Renderer::render_to_image(const Mesh& mesh, int width, int height, const FontAtlas& atlas,
                                const std::map<TextureId, TextureEntry>& textures, Rgba8 clear,
                                const std::vector<Rect>* only) {
    State& st = *state_;
    // Another renderer may have been made current, or destroyed, since the last call.
    st.make_current();
    if (width <= 0 || height <= 0) return Image{};

    if (st.fbo == 0) {
        glGenFramebuffers(1, &st.fbo);
        glGenRenderbuffers(1, &st.colour);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, st.fbo);
    // Storage is allocated anew only when the size changes, which discards the old pixels; a call
    // with `only` therefore needs an earlier one of the same size.
    if (st.fb_w != width || st.fb_h != height) {
        glBindRenderbuffer(GL_RENDERBUFFER, st.colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, st.colour);
        st.fb_w = width;
        st.fb_h = height;
    }

    st.drawer.draw(st.target, mesh, width, height, &atlas, &textures, clear, only);

    Image out(width, height);
    std::vector<std::uint8_t> rows(out.rgba.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // For a 16 × 16 image the stride is 64 bytes, so output row 0 is copied from row 15, at byte
    // 960.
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
