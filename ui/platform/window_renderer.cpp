/*
 * Draws a mesh into a window by one of two paths, both through the shared drawer. draw() normally
 * renders into a framebuffer kept in the Target and copies it to the window, or straight into the
 * window when the driver refused that framebuffer. With only_changed it hands over to
 * draw_in_place(), which treats the window's own framebuffer as the kept one and returns the areas
 * to show. The flag `kept` in the Target links one call to the next: only while it holds may a
 * drawing be limited to the changed rectangles.
 */
#include "ui/platform/window_renderer.hpp"

// Has to stand before the GL header, which declares the function prototypes only when this is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <utility>

namespace kzo::ui::glfw {

// Both texts are fetched once here, while a context is current; the accessors later return the
// stored copies.
WindowRenderer::WindowRenderer(gl::MeshDrawer drawer)
    : drawer_(std::move(drawer)),
      renderer_name_(gl::current_renderer_name()),
      version_text_(gl::current_version_text()) {}

std::expected<std::unique_ptr<WindowRenderer>, std::string> WindowRenderer::create() {
    auto drawer = gl::MeshDrawer::create();
    if (!drawer) return std::unexpected(drawer.error());
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<WindowRenderer>(new WindowRenderer(std::move(*drawer)));
}

WindowRenderer::~WindowRenderer() = default;

void WindowRenderer::release_target(Target& t) const {
    drawer_.release_target(t.mesh);
    if (t.frame != 0) glDeleteFramebuffers(1, &t.frame);
    if (t.colour != 0) glDeleteRenderbuffers(1, &t.colour);
    // Zeroed names make a second release delete nothing here and let keep_frame() generate new
    // ones. `refused` is left as it is.
    t.frame = t.colour = 0;
    t.kept = false;
}

// The window's frame at width × height, made or resized (its pixels then lost); false when the driver
// refuses it.
bool WindowRenderer::keep_frame(Target& t, int width, int height) const {
    // A refusal is remembered for the Target whatever the size, so the driver is not asked again
    // on each frame.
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
    // With this cleared, draw() passes no changed list and the new storage is filled by a whole
    // drawing.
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
    if (only_changed) return draw_in_place(t, mesh, width, height, atlas, textures, clear, changed);
    if (!keep_frame(t, width, height)) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        drawer_.draw(t.mesh, mesh, width, height, atlas, textures, clear);
        return std::nullopt;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, t.frame);
    // A null list means a whole drawing. An empty list is not null: it draws nothing new, and the
    // kept frame is still copied to the window below.
    drawer_.draw(t.mesh, mesh, width, height, atlas, textures, clear,
                 t.kept && changed ? &*changed : nullptr);
    t.kept = true;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.frame);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Source and destination have the same size, so nothing is scaled.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return std::nullopt;
}

// The window's framebuffer is never swapped here, so it keeps the last drawing itself: the changed pixels
// are drawn straight into it, with no frame of our own to copy from.
std::vector<Rect> WindowRenderer::draw_in_place(Target& t, const Mesh& mesh, int width, int height,
                                                const FontAtlas* atlas,
                                                const std::map<TextureId, TextureEntry>* textures,
                                                Rgba8 clear,
                                                const std::optional<std::vector<Rect>>& changed) {
    // Worked out before the Target's size is overwritten below; afterwards a resize could no
    // longer be noticed.
    const bool kept = t.kept && t.width == width && t.height == height;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    drawer_.draw(t.mesh, mesh, width, height, atlas, textures, clear, kept && changed ? &*changed : nullptr);
    t.kept = true;
    t.width = width;
    t.height = height;
    const Rect whole{{0, 0}, {static_cast<float>(width), static_cast<float>(height)}};
    // Nothing new (the window uncovered) or a whole drawing: all of it is shown.
    if (!kept || !changed || changed->empty()) return {whole};
    std::vector<Rect> shown;
    for (const Rect& r : *changed) {
        // Clipped to the window first, then turned from top-left to bottom-left counting. At
        // height 480, a rectangle from y 10 to 30 becomes 450 to 470: the old bottom edge gives
        // the new minimum. Rectangles wholly outside are dropped, so the result can be empty.
        const Rect in = r.intersect(whole);
        if (in.empty()) continue;
        shown.push_back(Rect{{in.min.x, static_cast<float>(height) - in.max.y},
                             {in.max.x, static_cast<float>(height) - in.min.y}});
    }
    return shown;
}

}  // namespace kzo::ui::glfw
