#include "ui/gl/mesh_drawer.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace kzo::ui::gl {

namespace {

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
// The glyph and icon pages' textures hold only their first rows: v (a fraction of the whole page) is scaled
// by the whole page's height over the rows held, a power of two, so every texel is read exactly as it would
// be from the whole page.
// In an atlas call, u from 2 up reads the icon page (u - 2). Every texture's two filters are the same, so
// the level-0 lookups (which the branch needs) sample as the implicit ones did.
constexpr const char* kFragmentShader = R"(#version 330 core
uniform sampler2D u_texture;
uniform sampler2D u_icons;
uniform int u_atlas;
uniform float u_atlas_v;
uniform float u_icons_v;
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_colour;
void main() {
    if (u_atlas == 1 && v_uv.x >= 1.5) {
        o_colour = v_colour * textureLod(u_icons, vec2(v_uv.x - 2.0, v_uv.y * u_icons_v), 0.0);
    } else {
        vec4 t = textureLod(u_texture, u_atlas == 1 ? vec2(v_uv.x, v_uv.y * u_atlas_v) : v_uv, 0.0);
        o_colour = u_atlas == 1 ? v_colour * t.r : v_colour * t;
    }
}
)";

constexpr float kIconU = 2.0f;

// Process-wide: the total of every drawer's calls, which the measurements read.
std::atomic<std::uint64_t> g_draw_calls{0};
std::atomic<std::uint64_t> g_indices{0};

GLuint compile(GLenum kind, const char* source, std::string& error) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        char log[1024];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error += log;
    }
    return s;
}

void clamp_params(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// A command's scissor box in GL's rows from the bottom.
struct Scissor {
    GLint x = 0, y = 0;
    GLsizei w = 0, h = 0;
};

Scissor scissor_of(const Rect& clip, int height) {
    return {static_cast<GLint>(clip.min.x), static_cast<GLint>(static_cast<float>(height) - clip.max.y),
            static_cast<GLsizei>(clip.width()), static_cast<GLsizei>(clip.height())};
}

// Whether every pixel the command's triangles cover lies inside the scissor box: a pixel is drawn only
// when its centre is inside a triangle, so inside the triangles' bounds.
bool inside(const Mesh& mesh, const DrawCommand& cmd, const Scissor& s, int height) {
    const std::size_t end = std::size_t{cmd.index_offset} + cmd.index_count;
    if (end > mesh.indices.size()) return false;
    const auto x0 = static_cast<float>(s.x), x1 = static_cast<float>(s.x + s.w);
    const float y0 = static_cast<float>(height) - static_cast<float>(s.y + s.h),
                y1 = static_cast<float>(height) - static_cast<float>(s.y);
    for (std::size_t i = cmd.index_offset; i < end; ++i) {
        const std::uint32_t v = mesh.indices[i];
        if (v >= mesh.vertices.size()) return false;
        const Vec2 p = mesh.vertices[v].pos;
        if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) return false;
    }
    return true;
}

// How many commands from `first` draw as one call under the first one's scissor: the same texture,
// indices that follow on, and nothing of theirs that either scissor box would have cut. The pixels are
// the same; llvmpipe pays for every call and every scissor change.
std::size_t run_length(const Mesh& mesh, const std::vector<TextureId>& drawn_as, std::size_t first,
                       int height) {
    const DrawCommand& head = mesh.commands[first];
    const Scissor s = scissor_of(head.clip, height);
    std::uint32_t next_offset = head.index_offset + head.index_count;
    std::size_t n = 1;
    while (first + n < mesh.commands.size()) {
        const DrawCommand& c = mesh.commands[first + n];
        if (drawn_as[first + n] != drawn_as[first] || c.index_offset != next_offset) break;
        if (!inside(mesh, c, s, height) || !inside(mesh, c, scissor_of(c.clip, height), height)) break;
        next_offset += c.index_count;
        ++n;
    }
    return n;
}

// Whether the command's uvs stay within a texel of its image, which the page's repeated edges cover.
bool uvs_fit(const Mesh& mesh, const DrawCommand& cmd, const Image& image) {
    const float mu = 1.0f / static_cast<float>(image.width), mv = 1.0f / static_cast<float>(image.height);
    const std::size_t end = std::size_t{cmd.index_offset} + cmd.index_count;
    if (end > mesh.indices.size()) return false;
    for (std::size_t i = cmd.index_offset; i < end; ++i) {
        const std::uint32_t v = mesh.indices[i];
        if (v >= mesh.vertices.size()) return false;
        const Vec2 uv = mesh.vertices[v].uv;
        if (uv.x < -mu || uv.x > 1 + mu || uv.y < -mv || uv.y > 1 + mv) return false;
    }
    return true;
}

// A program of the drawer's shaders; 0 with the link's complaint in `error` when they do not link.
GLuint link_program(GLuint vs, GLuint fs, std::string& error) {
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDetachShader(program, vs);
    glDetachShader(program, fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != 0) return program;
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    error += log;
    glDeleteProgram(program);
    return 0;
}

}  // namespace

std::expected<MeshDrawer, std::string> MeshDrawer::create() {
    MeshDrawer d;
    std::string error;
    d.vertex_shader_ = compile(GL_VERTEX_SHADER, kVertexShader, error);
    d.fragment_shader_ = compile(GL_FRAGMENT_SHADER, kFragmentShader, error);
    d.program_ = error.empty() ? link_program(d.vertex_shader_, d.fragment_shader_, error) : 0;
    if (d.program_ == 0) {
        d.release();
        return std::unexpected("shader: " + error);
    }
    glGenTextures(1, &d.atlas_);
    glBindTexture(GL_TEXTURE_2D, d.atlas_);
    clamp_params(GL_NEAREST);
    glGenTextures(1, &d.icons_.texture);
    glBindTexture(GL_TEXTURE_2D, d.icons_.texture);
    clamp_params(GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, IconPage::kSize, d.icons_.page.rows(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    if (glGetError() != GL_NO_ERROR) {
        d.release();
        return std::unexpected(std::string("OpenGL set-up failed"));
    }
    return d;
}

MeshDrawer::MeshDrawer(MeshDrawer&& other) noexcept
    : vertex_shader_(std::exchange(other.vertex_shader_, 0)),
      fragment_shader_(std::exchange(other.fragment_shader_, 0)),
      program_(std::exchange(other.program_, 0)),
      atlas_(std::exchange(other.atlas_, 0)),
      atlas_generation_(std::exchange(other.atlas_generation_, 0)),
      atlas_rows_(other.atlas_rows_),
      textures_(std::exchange(other.textures_, {})),
      icons_(std::exchange(other.icons_, {})) {}

MeshDrawer& MeshDrawer::operator=(MeshDrawer&& other) noexcept {
    if (this != &other) {
        vertex_shader_ = std::exchange(other.vertex_shader_, 0);
        fragment_shader_ = std::exchange(other.fragment_shader_, 0);
        program_ = std::exchange(other.program_, 0);
        atlas_ = std::exchange(other.atlas_, 0);
        atlas_generation_ = std::exchange(other.atlas_generation_, 0);
        atlas_rows_ = other.atlas_rows_;
        textures_ = std::exchange(other.textures_, {});
        icons_ = std::exchange(other.icons_, {});
    }
    return *this;
}

void MeshDrawer::release() {
    for (auto& [id, t] : textures_) glDeleteTextures(1, &t.name);
    textures_.clear();
    if (icons_.texture != 0) glDeleteTextures(1, &icons_.texture);
    icons_ = {};
    if (atlas_ != 0) glDeleteTextures(1, &atlas_);
    atlas_ = 0;
    atlas_generation_ = 0;
    if (vertex_shader_ != 0) glDeleteShader(vertex_shader_);
    if (fragment_shader_ != 0) glDeleteShader(fragment_shader_);
    if (program_ != 0) glDeleteProgram(program_);
    vertex_shader_ = fragment_shader_ = program_ = 0;
}

void MeshDrawer::init_target(Target& t, bool own_program) const {
    std::string error;
    t.own_program = own_program;
    t.program = own_program ? link_program(vertex_shader_, fragment_shader_, error) : program_;
    t.u_size = glGetUniformLocation(t.program, "u_size");
    t.u_texture = glGetUniformLocation(t.program, "u_texture");
    t.u_atlas = glGetUniformLocation(t.program, "u_atlas");
    t.u_atlas_v = glGetUniformLocation(t.program, "u_atlas_v");
    t.u_icons_v = glGetUniformLocation(t.program, "u_icons_v");
    t.u_icons = glGetUniformLocation(t.program, "u_icons");
    glGenVertexArrays(1, &t.vao);
    glBindVertexArray(t.vao);
    glGenBuffers(1, &t.vbo);
    glGenBuffers(1, &t.ebo);
    glBindBuffer(GL_ARRAY_BUFFER, t.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, t.ebo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, uv)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, colour)));
    glBindVertexArray(0);
}

void MeshDrawer::release_target(Target& t) const {
    if (t.vbo != 0) glDeleteBuffers(1, &t.vbo);
    if (t.ebo != 0) glDeleteBuffers(1, &t.ebo);
    if (t.vao != 0) glDeleteVertexArrays(1, &t.vao);
    if (t.program != 0 && t.own_program) glDeleteProgram(t.program);
    t = Target{};
}

void MeshDrawer::sync_textures(const FontAtlas* atlas, const std::map<TextureId, TextureEntry>* textures) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (atlas != nullptr && atlas_generation_ != atlas->generation()) {
        glBindTexture(GL_TEXTURE_2D, atlas_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, FontAtlas::kSize, atlas->rows(), 0, GL_RED, GL_UNSIGNED_BYTE,
                     atlas->pixels().data());
        atlas_generation_ = atlas->generation();
        atlas_rows_ = atlas->rows();
    }
    if (textures == nullptr) return;
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (!textures->contains(it->first)) {
            glDeleteTextures(1, &it->second.name);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [id, entry] : *textures) {
        auto& t = textures_[id];
        if (t.name != 0 && t.generation == entry.generation) continue;
        if (t.name == 0) glGenTextures(1, &t.name);
        glBindTexture(GL_TEXTURE_2D, t.name);
        clamp_params(entry.params.nearest ? GL_NEAREST : GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, entry.image->width, entry.image->height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, entry.image->rgba.data());
        t.generation = entry.generation;
    }
    sync_icons(*textures);
}

bool MeshDrawer::pack_icon(TextureId id, const TextureEntry& entry) {
    const Image& image = *entry.image;
    const auto place = icons_.page.allocate(image.width, image.height);
    if (!place) return false;
    const auto pixels = IconPage::padded(image);
    glBindTexture(GL_TEXTURE_2D, icons_.texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(place->min.x), static_cast<GLint>(place->min.y),
                    static_cast<GLsizei>(place->width()), static_cast<GLsizei>(place->height()), GL_RGBA,
                    GL_UNSIGNED_BYTE, pixels.data());
    const Rect inner = place->shrunk(static_cast<float>(IconPage::kGutter));
    icons_.packed[id] = {inner.scaled(1.0f / IconPage::kSize), entry.generation};
    return true;
}

// Places new and changed small images on the page. A full page grows while it can, else is emptied, and is
// packed again from what is live; once emptied, what does not fit keeps drawing from its own texture.
void MeshDrawer::sync_icons(const std::map<TextureId, TextureEntry>& textures) {
    std::erase_if(icons_.packed, [&](const auto& p) { return !textures.contains(p.first); });
    for (int attempt = 0; attempt < 2;) {
        bool full = false;
        for (const auto& [id, entry] : textures) {
            if (!IconPage::suits(entry)) {
                icons_.packed.erase(id);
                continue;
            }
            const auto it = icons_.packed.find(id);
            if (it != icons_.packed.end() && it->second.generation == entry.generation) continue;
            if (pack_icon(id, entry)) continue;
            icons_.packed.erase(id);
            full = true;
            if (attempt == 0) break;
        }
        if (!full || attempt == 1) return;
        icons_.packed.clear();
        if (icons_.page.grow()) {
            glBindTexture(GL_TEXTURE_2D, icons_.texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, IconPage::kSize, icons_.page.rows(), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
            continue;
        }
        icons_.page.clear();
        ++attempt;
    }
}

// Commands whose image is on the page draw as atlas commands: their uvs move onto the page, u shifted by
// kIconU, so rows of text, shapes and icons need one call.
const std::vector<Vertex>& MeshDrawer::route(const Mesh& mesh,
                                             const std::map<TextureId, TextureEntry>* textures) {
    icons_.drawn_as.resize(mesh.commands.size());
    bool any = false;
    for (std::size_t i = 0; i < mesh.commands.size(); ++i) {
        const DrawCommand& cmd = mesh.commands[i];
        icons_.drawn_as[i] = cmd.texture;
        if (textures == nullptr || !icons_.packed.contains(cmd.texture)) continue;
        const auto entry = textures->find(cmd.texture);
        if (entry == textures->end() || !uvs_fit(mesh, cmd, *entry->second.image)) continue;
        icons_.drawn_as[i] = kAtlasTexture;
        any = true;
    }
    if (!any) return mesh.vertices;
    icons_.vertices = mesh.vertices;
    icons_.moved.assign(mesh.vertices.size(), 0);
    for (std::size_t i = 0; i < mesh.commands.size(); ++i) {
        const DrawCommand& cmd = mesh.commands[i];
        if (icons_.drawn_as[i] == cmd.texture) continue;
        const Rect uv = icons_.packed.at(cmd.texture).uv;
        for (std::uint32_t k = cmd.index_offset; k < cmd.index_offset + cmd.index_count; ++k) {
            const std::uint32_t v = mesh.indices[k];
            if (icons_.moved[v] != 0) continue;
            icons_.moved[v] = 1;
            Vec2& p = icons_.vertices[v].uv;
            p = {kIconU + uv.min.x + p.x * uv.width(), uv.min.y + p.y * uv.height()};
        }
    }
    return icons_.vertices;
}

// The triangles of `mesh` that may cover a pixel of `areas`, with just the vertices they use: a frame that
// changes a few pixels hands the driver a few triangles, not the window's every one (the driver shades and
// sets up each triangle sent, wherever the scissor box lies). A pixel is drawn only when its centre lies
// inside a triangle, so a triangle whose bounds meet no area under its command's clip draws nothing there.
const Mesh& MeshDrawer::part_of(const Mesh& mesh, const std::vector<Rect>& areas) {
    constexpr std::uint32_t kUnused = UINT32_MAX;
    part_.vertices.clear();
    part_.indices.clear();
    part_.commands.clear();
    part_vertex_.assign(mesh.vertices.size(), kUnused);
    std::vector<Rect>& under = part_under_;
    for (const DrawCommand& cmd : mesh.commands) {
        under.clear();
        for (const Rect& area : areas) {
            const Rect in = cmd.clip.intersect(area);
            if (!in.empty()) under.push_back(in);
        }
        if (under.empty()) continue;
        const std::size_t end =
            std::min(std::size_t{cmd.index_offset} + cmd.index_count, mesh.indices.size());
        DrawCommand kept = cmd;
        kept.index_offset = static_cast<std::uint32_t>(part_.indices.size());
        for (std::size_t i = cmd.index_offset; i + 2 < end; i += 3) {
            const std::uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
            if (a >= mesh.vertices.size() || b >= mesh.vertices.size() || c >= mesh.vertices.size()) continue;
            const Vec2 pa = mesh.vertices[a].pos, pb = mesh.vertices[b].pos, pc = mesh.vertices[c].pos;
            const Rect bounds{{std::min({pa.x, pb.x, pc.x}), std::min({pa.y, pb.y, pc.y})},
                              {std::max({pa.x, pb.x, pc.x}), std::max({pa.y, pb.y, pc.y})}};
            const bool meets = std::any_of(under.begin(), under.end(), [&](const Rect& r) {
                return bounds.max.x >= r.min.x && bounds.min.x <= r.max.x && bounds.max.y >= r.min.y &&
                       bounds.min.y <= r.max.y;
            });
            if (!meets) continue;
            for (const std::uint32_t v : {a, b, c}) {
                if (part_vertex_[v] == kUnused) {
                    part_vertex_[v] = static_cast<std::uint32_t>(part_.vertices.size());
                    part_.vertices.push_back(mesh.vertices[v]);
                }
                part_.indices.push_back(part_vertex_[v]);
            }
        }
        kept.index_count = static_cast<std::uint32_t>(part_.indices.size()) - kept.index_offset;
        if (kept.index_count > 0) part_.commands.push_back(kept);
    }
    return part_;
}

void MeshDrawer::draw(const Target& t, const Mesh& mesh, int width, int height, const FontAtlas* atlas,
                      const std::map<TextureId, TextureEntry>* textures, Rgba8 clear,
                      const std::vector<Rect>* only) {
    if (width <= 0 || height <= 0) return;
    const Rect whole{{0, 0}, {static_cast<float>(width), static_cast<float>(height)}};
    std::vector<Rect> areas;
    for (const Rect& r : only != nullptr ? *only : std::vector<Rect>{whole}) {
        if (!r.intersect(whole).empty()) areas.push_back(r.intersect(whole));
    }
    last_draw_calls_ = 0;
    last_indices_ = 0;
    if (areas.empty()) return;
    sync_textures(atlas, textures);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, clear.a / 255.0f);
    for (const Rect& area : areas) {
        const Scissor s = scissor_of(area, height);
        glScissor(s.x, s.y, s.w, s.h);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    const Mesh& drawn = only != nullptr ? part_of(mesh, areas) : mesh;
    if (drawn.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(t.program);
    glUniform2f(t.u_size, static_cast<float>(width), static_cast<float>(height));
    glUniform1i(t.u_texture, 0);
    glUniform1i(t.u_icons, 1);
    glUniform1f(t.u_atlas_v, static_cast<float>(FontAtlas::kSize) / static_cast<float>(atlas_rows_));
    glUniform1f(t.u_icons_v, static_cast<float>(IconPage::kSize) / static_cast<float>(icons_.page.rows()));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, icons_.texture);
    glActiveTexture(GL_TEXTURE0);
    const std::vector<Vertex>& vertices = route(drawn, textures);
    glBindVertexArray(t.vao);
    glBindBuffer(GL_ARRAY_BUFFER, t.vbo);
    // Orphaning: a fresh store each draw, so the driver never waits for the previous frame.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, t.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(drawn.indices.size() * sizeof(std::uint32_t)), drawn.indices.data(),
                 GL_STREAM_DRAW);
    last_indices_ = drawn.indices.size();
    g_indices.fetch_add(last_indices_, std::memory_order_relaxed);
    for (const Rect& area : areas) draw_commands(t, drawn, height, area);
    g_draw_calls.fetch_add(last_draw_calls_, std::memory_order_relaxed);
    // The next draw sends its own: between draws a window's buffers hold nothing (a software driver keeps
    // their stores on the heap, a copy of the mesh per open window).
    glBindBuffer(GL_ARRAY_BUFFER, t.vbo);
    glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, t.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

// The mesh's commands, each under its clip cut by `area`.
void MeshDrawer::draw_commands(const Target& t, const Mesh& mesh, int height, Rect area) {
    GLuint bound = 0;
    int atlas_flag = -1;
    for (std::size_t i = 0; i < mesh.commands.size();) {
        const DrawCommand& cmd = mesh.commands[i];
        const TextureId texture = icons_.drawn_as[i];
        const std::size_t n = run_length(mesh, icons_.drawn_as, i, height);
        std::uint32_t count = 0;
        for (std::size_t k = i; k < i + n; ++k) count += mesh.commands[k].index_count;
        i += n;
        const Rect clip = cmd.clip.intersect(area);
        if (clip.empty()) continue;  // wholly outside the pixels drawn
        const bool is_atlas = texture == kAtlasTexture;
        GLuint tex = atlas_;
        if (!is_atlas) {
            auto it = textures_.find(texture);
            if (it == textures_.end()) continue;  // freed: nothing to draw
            tex = it->second.name;
        }
        if (tex != bound) glBindTexture(GL_TEXTURE_2D, tex);
        bound = tex;
        if (atlas_flag != (is_atlas ? 1 : 0)) glUniform1i(t.u_atlas, is_atlas ? 1 : 0);
        atlas_flag = is_atlas ? 1 : 0;
        const Scissor s = scissor_of(clip, height);
        glScissor(s.x, s.y, s.w, s.h);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(static_cast<std::uintptr_t>(cmd.index_offset) *
                                                     sizeof(std::uint32_t)));
        ++last_draw_calls_;
    }
}

std::uint64_t indices_sent() {
    return g_indices.load(std::memory_order_relaxed);
}

std::uint64_t draw_calls_made() {
    return g_draw_calls.load(std::memory_order_relaxed);
}

std::string current_renderer_name() {
    const auto* name = glGetString(GL_RENDERER);
    return name != nullptr ? std::string(reinterpret_cast<const char*>(name)) : std::string{};
}

std::string current_version_text() {
    const auto* text = glGetString(GL_VERSION);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string{};
}

}  // namespace kzo::ui::gl
