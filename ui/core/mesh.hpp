#pragma once
// What the tessellator hands the renderer: vertices in device pixels, 32-bit indices and draw commands that
// batch runs of one clip and one texture.

#include <cstdint>
#include <vector>

#include "ui/core/colour.hpp"
#include "ui/core/geometry.hpp"

namespace kzo::ui {

struct TextureId {
    std::uint32_t v = 0;
    friend auto operator<=>(TextureId, TextureId) = default;
};
// Texture 0 is the glyph atlas: coverage in one channel, with a white texel that plain shapes sample.
inline constexpr TextureId kAtlasTexture{0};

struct Vertex {
    Vec2 pos;
    Vec2 uv;
    std::uint32_t colour = 0;  // premultiplied, r in the low byte
};

struct DrawCommand {
    Rect clip;  // px, whole pixels
    TextureId texture;
    std::uint32_t index_offset = 0;
    std::uint32_t index_count = 0;
};

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<DrawCommand> commands;

    // Same bytes, same pixels: a window whose mesh is its last draw's need not be drawn again. A compare,
    // not a hash: a window that changed differs early, and one that did not is read at memory speed.
    bool same_as(const Mesh& other) const;
    bool empty() const { return indices.empty(); }
};

}  // namespace kzo::ui
