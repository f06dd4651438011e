#include "ui/platform/window_renderer.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <utility>

namespace kzo::ui::glfw {

WindowRenderer::WindowRenderer(gl::MeshDrawer drawer)
    : drawer_(std::move(drawer)),
      renderer_name_(gl::current_renderer_name()),
      version_text_(gl::current_version_text()) {}

std::expected<std::unique_ptr<WindowRenderer>, std::string> WindowRenderer::create() {
    auto drawer = gl::MeshDrawer::create();
    if (!drawer) return std::unexpected(drawer.error());
    return std::unique_ptr<WindowRenderer>(new WindowRenderer(std::move(*drawer)));
}

WindowRenderer::~WindowRenderer() = default;

void WindowRenderer::release_target(Target& t) const {
    drawer_.release_target(t.mesh);
    if (t.frame != 0) glDeleteFramebuffers(1, &t.frame);
    if (t.colour != 0) glDeleteRenderbuffers(1, &t.colour);
    t.frame = t.colour = 0;
    t.kept = false;
}

// The window's frame at width × height, made or resized (its pixels then lost); false when the driver
// refuses it.
bool WindowRenderer::keep_frame(Target& t, int width, int height) const {
    if (t.refused) return false;
    if (t.frame != 0 && t.width == width && t.height == height) return true;
    if (t.frame == 0) {
        glGenFramebuffers(1, &t.frame);
        glGenRenderbuffers(1, &t.colour);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, t.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, t.frame);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.colour);
    t.width = width;
    t.height = height;
    t.kept = false;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &t.frame);
    glDeleteRenderbuffers(1, &t.colour);
    t.frame = t.colour = 0;
    t.refused = true;
    return false;
}

std::optional<std::vector<Rect>> WindowRenderer::draw(Target& t, const Mesh& mesh, int width, int height,
                                                      const FontAtlas* atlas,
                                                      const std::map<TextureId, TextureEntry>* textures,
                                                      Rgba8 clear,
                                                      const std::optional<std::vector<Rect>>& changed,
                                                      bool only_changed) {
    if (width <= 0 || height <= 0) return std::nullopt;
    if (!keep_frame(t, width, height)) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        drawer_.draw(t.mesh, mesh, width, height, atlas, textures, clear);
        return std::nullopt;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, t.frame);
    const bool partial = t.kept && changed;
    drawer_.draw(t.mesh, mesh, width, height, atlas, textures, clear, partial ? &*changed : nullptr);
    t.kept = true;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.frame);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    std::optional<std::vector<Rect>> shown;
    if (partial && only_changed && !changed->empty()) {
        // The same pixels of the window's framebuffer: only they are shown.
        const Rect whole{{0, 0}, {static_cast<float>(width), static_cast<float>(height)}};
        shown.emplace();
        for (const Rect& r : *changed) {
            const Rect in = r.intersect(whole);
            if (in.empty()) continue;
            const auto x0 = static_cast<GLint>(in.min.x), x1 = static_cast<GLint>(in.max.x);
            const auto y0 = static_cast<GLint>(static_cast<float>(height) - in.max.y),
                       y1 = static_cast<GLint>(static_cast<float>(height) - in.min.y);
            glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            shown->push_back(Rect{{static_cast<float>(x0), static_cast<float>(y0)},
                                  {static_cast<float>(x1), static_cast<float>(y1)}});
        }
    } else {
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return shown;
}

}  // namespace kzo::ui::glfw
