#pragma once
// Draws meshes into native windows. Where the display allows, every window draws in the platform's hidden
// root context (bound to the window's drawable in turn); otherwise each window's context shares one object
// space with the root's, which owns the shader, the glyph atlas and the image textures. Each window keeps
// its own vertex array and buffers (a Target). Every call expects the right context to be current: the
// root's for create and release, the window's for the target calls and draw.
//
// The drawing itself is the offscreen renderer's (gl::MeshDrawer), so a window shows what a screenshot shows.
// Each window keeps its last frame in a framebuffer of its own, copied into the window for every swap: a
// frame that changes a few pixels (a running download's figures) draws only those, which on a software
// rasteriser is most of the cost of a frame. Where the window can show part of its framebuffer (the software
// renderers), that framebuffer itself keeps the last frame and only the changed pixels are shown. A driver
// that refuses the framebuffer draws whole frames.

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/images/atlas.hpp"
#include "ui/core/images/textures.hpp"
#include "ui/core/mesh.hpp"
#include "ui/gl/mesh_drawer.hpp"

namespace kzo::ui::glfw {

class WindowRenderer {
  public:
    struct Target {
        gl::MeshDrawer::Target mesh;
        unsigned frame = 0, colour = 0;  // the kept frame and its pixels
        int width = 0, height = 0;
        bool kept = false;     // the frame holds the last drawing
        bool refused = false;  // the driver made no such framebuffer: whole frames straight into the window
    };

    static std::expected<std::unique_ptr<WindowRenderer>, std::string> create();
    ~WindowRenderer();
    WindowRenderer(const WindowRenderer&) = delete;
    WindowRenderer& operator=(const WindowRenderer&) = delete;

    // `one_context`: every window draws in the root's context.
    void init_target(Target& t, bool one_context) const { drawer_.init_target(t.mesh, !one_context); }
    void release_target(Target& t) const;
    // Clears the window's frame (width × height px) to `clear` and draws the mesh over it, then puts the
    // frame into the window's default framebuffer. With `changed` (px from the top left) and the last
    // drawing kept at this size, only those pixels are drawn again; none draws nothing new. A missing
    // atlas or texture set draws what needs neither.
    // With `only_changed` the window shows parts of its default framebuffer and never swaps it: the
    // drawing goes straight into it, over the last one kept there, and what to show is given back (px from
    // the bottom left, as GL counts): the changed pixels, or all of them for a whole drawing or for
    // `changed` empty (the window uncovered). Without, none is given back and the caller swaps.
    std::optional<std::vector<Rect>> draw(Target& t, const Mesh& mesh, int width, int height,
                                          const FontAtlas* atlas,
                                          const std::map<TextureId, TextureEntry>* textures, Rgba8 clear,
                                          const std::optional<std::vector<Rect>>& changed = std::nullopt,
                                          bool only_changed = false);
    // Frees the shared objects; with a context of the share group current, before the contexts go.
    void release() { drawer_.release(); }

    // "llvmpipe (LLVM 15.0.6, 256 bits)" and the like.
    const std::string& renderer_name() const { return renderer_name_; }
    // "4.5 (Core Profile) Mesa 22.3.6" and the like.
    const std::string& version_text() const { return version_text_; }

  private:
    explicit WindowRenderer(gl::MeshDrawer drawer);
    bool keep_frame(Target& t, int width, int height) const;
    std::vector<Rect> draw_in_place(Target& t, const Mesh& mesh, int width, int height,
                                    const FontAtlas* atlas, const std::map<TextureId, TextureEntry>* textures,
                                    Rgba8 clear, const std::optional<std::vector<Rect>>& changed);

    gl::MeshDrawer drawer_;
    std::string renderer_name_;
    std::string version_text_;
};

}  // namespace kzo::ui::glfw
