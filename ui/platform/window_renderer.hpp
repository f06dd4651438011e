#pragma once
// Draws meshes into native windows. All window contexts share one object space with the platform's hidden
// root context, which owns the shader, the glyph atlas and the image textures; vertex arrays are not shared,
// so each window keeps its own vertex array and buffers (a Target). Every call expects the right context to
// be current: the root's for create and release, the window's for the target calls and draw.
//
// The drawing itself is the offscreen renderer's (gl::MeshDrawer), so a window shows what a screenshot shows.

#include <expected>
#include <map>
#include <memory>
#include <string>

#include "ui/core/atlas.hpp"
#include "ui/core/mesh.hpp"
#include "ui/core/textures.hpp"
#include "ui/gl/mesh_drawer.hpp"

namespace kzo::ui::glfw {

class WindowRenderer {
  public:
    using Target = gl::MeshDrawer::Target;

    static std::expected<std::unique_ptr<WindowRenderer>, std::string> create();
    ~WindowRenderer();
    WindowRenderer(const WindowRenderer&) = delete;
    WindowRenderer& operator=(const WindowRenderer&) = delete;

    void init_target(Target& t) const { drawer_.init_target(t); }
    void release_target(Target& t) const { drawer_.release_target(t); }
    // Clears the window's default framebuffer (width × height px) to `clear` and draws the mesh over it. A
    // missing atlas or texture set draws what needs neither.
    void draw(Target& t, const Mesh& mesh, int width, int height, const FontAtlas* atlas,
              const std::map<TextureId, TextureEntry>* textures, Rgba8 clear);
    // Frees the shared objects; with a context of the share group current, before the contexts go.
    void release() { drawer_.release(); }

    // "llvmpipe (LLVM 15.0.6, 256 bits)" and the like.
    const std::string& renderer_name() const { return renderer_name_; }
    // "4.5 (Core Profile) Mesa 22.3.6" and the like.
    const std::string& version_text() const { return version_text_; }

  private:
    explicit WindowRenderer(gl::MeshDrawer drawer);

    gl::MeshDrawer drawer_;
    std::string renderer_name_;
    std::string version_text_;
};

}  // namespace kzo::ui::glfw
