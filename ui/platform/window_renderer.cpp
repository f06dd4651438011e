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

void WindowRenderer::draw(Target& t, const Mesh& mesh, int width, int height, const FontAtlas* atlas,
                          const std::map<TextureId, TextureEntry>* textures, Rgba8 clear) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    drawer_.draw(t, mesh, width, height, atlas, textures, clear);
}

}  // namespace kzo::ui::glfw
