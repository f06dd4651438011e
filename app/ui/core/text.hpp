#pragma once
// Laid-out text: rows of clusters in visual order, each keeping its logical byte range, and the glyph quads
// to draw. Positions are points relative to the block's top left; quads are whole device pixels at the
// ppp the block was laid out for, so text stays crisp.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/core/colour.hpp"
#include "app/ui/core/geometry.hpp"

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
    float x = 0;  // pt from the row's left
    float width = 0;
    bool rtl = false;
};

struct GlyphQuad {
    Rect px;  // device pixels from the block origin
    Rect uv;  // in the atlas
    std::optional<Rgba8> colour;
};

struct Row {
    Rect rect;  // pt, block-relative
    float baseline = 0;
    std::vector<Cluster> clusters;
    std::vector<GlyphQuad> quads;
};

struct TextBlock {
    std::string text;
    std::vector<Row> rows;
    Rect rect;  // pt, block-relative
    float ppp = 1;

    // The byte offset nearest to a point (block-relative, pt): the caret position a click there gives.
    std::size_t hit(Vec2 p) const;
};

}  // namespace kzo::ui
