#pragma once
// Laid-out text: rows of clusters in visual order, each keeping its logical byte range, and the glyph quads
// to draw. Positions are points relative to the block's top left; quads sit on whole device pixels at the
// ppp the block was laid out for (classic mode) or on quarter pixels folded into the glyph (smooth mode).

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/colour.hpp"
#include "ui/core/geometry.hpp"

namespace kzo::ui {

struct Family {
    enum Kind : std::uint8_t { Proportional, Monospace, Named } kind = Proportional;
    std::string name;
    friend auto operator<=>(const Family&, const Family&) = default;
};

struct FontId {
    float size_pt = 12;
    Family family;
    friend auto operator<=>(const FontId&, const FontId&) = default;
};

enum class Dir : std::uint8_t { Ltr, Rtl };

struct TextJob {
    struct Run {
        std::size_t begin = 0;
        std::size_t end = 0;
        FontId font;
        std::optional<Rgba8> colour;  // none: the painter's fallback colour
    };
    std::string text;
    std::vector<Run> runs;
    float wrap_width = std::numeric_limits<float>::infinity();
    Dir paragraph = Dir::Ltr;
};

struct Cluster {
    std::uint32_t byte_begin = 0;
    std::uint32_t byte_end = 0;
    float x = 0;  // pt from the block's left
    float width = 0;
    bool rtl = false;
    std::uint32_t face = 0;  // which loaded face drew it (Fonts::face_name)
    std::uint8_t level = 0;  // bidi embedding level; odd is right to left
};

struct GlyphQuad {
    Rect px;  // device pixels from the block origin
    Rect uv;  // in the atlas
    std::optional<Rgba8> colour;
};

struct Row {
    Rect rect;  // pt, block-relative
    float baseline = 0;
    std::uint32_t byte_begin = 0;  // the logical text of the row, without the line break that ends it
    std::uint32_t byte_end = 0;
    std::vector<Cluster> clusters;
    std::vector<GlyphQuad> quads;
};

struct TextBlock {
    std::string text;
    std::vector<Row> rows;
    Rect rect;  // pt, block-relative
    float ppp = 1;
    Dir paragraph = Dir::Ltr;  // rows of a right-to-left paragraph are aligned to the block's right edge

    // The byte offset nearest to a point (block-relative, pt): the caret position a click there gives.
    std::size_t hit(Vec2 p) const;
    // The caret before the character at `byte` (block-relative, pt; zero width, the row's height). In a
    // right-to-left run that is the character's right edge. Where two runs meet, the caret stands at the edge
    // of the more deeply embedded one, so every byte offset of a simple mixed line has a place of its own.
    Rect caret_rect(std::size_t byte) const;
    // Caret movement on screen: the caret position next to `byte` towards the right (or left) in its row,
    // over every grapheme edge of the row as drawn; none at the row's edge. Of offsets drawn at one place,
    // the one logically nearest `byte`.
    std::optional<std::size_t> visual_step(std::size_t byte, bool right) const;
    // The caret position at the right (or left) end of `row` on screen; of several, the one logically
    // nearest `near`.
    std::size_t visual_row_end(std::size_t row, bool right, std::size_t near) const;
    // The row showing the caret at `byte`.
    std::size_t row_of(std::size_t byte) const;
    // Rectangles covering [begin, end) (one per cluster piece, visual order), for selection highlights.
    std::vector<Rect> range_rects(std::size_t begin, std::size_t end) const;
};

enum class Align : std::uint8_t { Left, Right };
// Where a block goes inside `r` when aligned to a side (vertically at the top).
inline Vec2 aligned_origin(const TextBlock& b, Rect r, Align a) {
    return {a == Align::Right ? r.max.x - b.rect.width() : r.min.x, r.min.y};
}

}  // namespace kzo::ui
