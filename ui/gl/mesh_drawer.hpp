#pragma once
// Draws tessellated meshes into whatever framebuffer is bound in the current OpenGL 3.3 core context: one
// shader for premultiplied colour times atlas coverage or image texels, streaming buffers and scissor clips.
// The offscreen renderer and the native windows both draw through it, so a window shows what a screenshot
// shows.
//
// The shaders and the textures may live in a share group that several contexts use; vertex arrays are never
// shared, so each context that draws keeps its own vertex array and buffers (a Target). A Target in a
// context of its own links its own program too: a program's uniform values are shared by every context, and
// a driver that sees a value set again which another context already set may keep drawing with the value
// this context set before (Mesa does: one window then drew with another's page height). Targets that all
// draw in one context use the drawer's one program, linked once (a link and its compiled variants cost the
// software rasteriser a megabyte or more). Every call expects a context of the drawer's share group to be
// current, and for the target calls and draw, the target's own.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "ui/core/images/atlas.hpp"
#include "ui/core/images/textures.hpp"
#include "ui/core/mesh.hpp"
#include "ui/gl/icon_page.hpp"

namespace kzo::ui::gl {

class MeshDrawer {
  public:
    struct Target {
        unsigned vao = 0, vbo = 0, ebo = 0;
        unsigned program = 0;
        bool own_program = false;
        int u_size = -1, u_texture = -1, u_atlas = -1, u_atlas_v = -1, u_icons_v = -1, u_icons = -1;
    };

    // Compiles the shaders and makes the atlas texture; on failure frees what it made.
    static std::expected<MeshDrawer, std::string> create();
    MeshDrawer() = default;
    MeshDrawer(MeshDrawer&& other) noexcept;
    MeshDrawer& operator=(MeshDrawer&& other) noexcept;
    MeshDrawer(const MeshDrawer&) = delete;
    MeshDrawer& operator=(const MeshDrawer&) = delete;
    // Frees nothing: the GL objects can only go while a context is current, which `release` expects.
    ~MeshDrawer() = default;

    // `own_program`: the target's context is not the one every other target draws in.
    void init_target(Target& t, bool own_program = true) const;
    void release_target(Target& t) const;

    // Brings the textures up to date, clears the bound framebuffer's width × height px to `clear` and draws
    // the mesh (in device pixels) over it. A missing atlas or texture set keeps what was uploaded before.
    // With `only` (px from the top left, whole pixels) just those pixels are cleared and drawn; the rest of
    // the framebuffer keeps what it held.
    void draw(const Target& t, const Mesh& mesh, int width, int height, const FontAtlas* atlas,
              const std::map<TextureId, TextureEntry>* textures, Rgba8 clear,
              const std::vector<Rect>* only = nullptr);

    // Frees the shaders and the textures.
    void release();

    // Draw calls the last draw made, and the indices it handed the driver.
    std::size_t last_draw_calls() const { return last_draw_calls_; }
    std::size_t last_indices() const { return last_indices_; }

  private:
    void sync_textures(const FontAtlas* atlas, const std::map<TextureId, TextureEntry>* textures);
    void sync_icons(const std::map<TextureId, TextureEntry>& textures);
    bool pack_icon(TextureId id, const TextureEntry& entry);
    const std::vector<Vertex>& route(const Mesh& mesh, const std::map<TextureId, TextureEntry>* textures);
    void draw_commands(const Target& t, const Mesh& mesh, int height, Rect area);
    const Mesh& part_of(const Mesh& mesh, const std::vector<Rect>& areas);

    unsigned vertex_shader_ = 0, fragment_shader_ = 0;
    unsigned program_ = 0;  // the targets' of one context
    unsigned atlas_ = 0;
    std::uint64_t atlas_generation_ = 0;
    int atlas_rows_ = FontAtlas::kSize;  // of the texture, once uploaded
    struct Tex {
        unsigned name = 0;
        std::uint64_t generation = 0;
    };
    std::map<TextureId, Tex> textures_;
    // The small images' page; they keep their own textures too, for uvs the page cannot serve.
    struct Packed {
        Rect uv;  // the image's texels on the page, 0..1
        std::uint64_t generation = 0;
    };
    struct Icons {
        unsigned texture = 0;
        IconPage page;
        std::map<TextureId, Packed> packed;
        std::vector<TextureId> drawn_as;  // per command of the mesh being drawn
        std::vector<Vertex> vertices;     // its vertices with page uvs
        std::vector<std::uint8_t> moved;
    } icons_;
    std::size_t last_draw_calls_ = 0;
    std::size_t last_indices_ = 0;
    // A partial draw's triangles and vertices, where each of the mesh's vertices went in it, and the
    // areas under the command at hand (kept, so a glide frame allocates nothing).
    Mesh part_;
    std::vector<std::uint32_t> part_vertex_;
    std::vector<Rect> part_under_;
};

// Draw calls made by every drawer of the process so far, and the indices they handed the driver.
std::uint64_t draw_calls_made();
std::uint64_t indices_sent();

// The current context's GL_RENDERER string: "llvmpipe (LLVM 15.0.6, 256 bits)" and the like.
std::string current_renderer_name();
// The current context's GL_VERSION string: "4.5 (Core Profile) Mesa 22.3.6" and the like.
std::string current_version_text();

}  // namespace kzo::ui::gl
