/*
 * Maps between byte offsets and positions in laid-out text, for carets, clicks and selections.
 * Both directions work on clusters and split a cluster's width evenly by its graphemes, so a caret
 * can stand inside a ligature.
 */
#include "app/ui/core/text.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "app/ui/core/text_breaks.hpp"

namespace kzo::ui {

namespace {

// The x of the caret at byte b inside (or at an end of) cluster c: ligatures share their width evenly
// among the graphemes they draw.
float edge(const TextBlock& block, const Cluster& c, std::size_t b) {
    float f = 0;
    if (b >= c.byte_end) {
        f = 1;
    } else if (b > c.byte_begin) {
        const auto g = grapheme_boundaries(std::string_view(block.text).substr(c.byte_begin, c.byte_end - c.byte_begin));
        // Takes the last boundary at or before b, so a byte inside a grapheme snaps to its start.
        // With boundaries 0, 1, 2, 3 and b one byte in, at is 1 and the caret stands a third of
        // the way across.
        const auto at = static_cast<std::size_t>(
            std::upper_bound(g.begin(), g.end(), b - c.byte_begin) - g.begin()) - 1;
        f = static_cast<float>(at) / static_cast<float>(std::max<std::size_t>(1, g.size() - 1));
    }
    return c.rtl ? c.x + c.width * (1 - f) : c.x + c.width * f;
}

// The byte a point at x inside cluster c stands for: the nearest grapheme edge.
std::size_t pick(const TextBlock& block, const Cluster& c, float x) {
    float local = c.width > 0 ? std::clamp((x - c.x) / c.width, 0.0f, 1.0f) : 0;
    if (c.rtl) local = 1 - local;
    const auto g = grapheme_boundaries(std::string_view(block.text).substr(c.byte_begin, c.byte_end - c.byte_begin));
    const std::size_t n = g.size() - 1;
    const auto k = static_cast<std::size_t>(std::lround(local * static_cast<float>(n)));
    return c.byte_begin + g[std::min(k, n)];
}

// A byte where text changes direction can end one cluster and begin another, at different x. The
// order of the passes settles it: a cluster starting at b wins, then one containing it, then one
// ending there. A row with no match gives the paragraph's starting side.
float caret_x(const TextBlock& block, const Row& row, std::size_t b) {
    for (const auto& c : row.clusters) {
        if (c.byte_begin == b) return edge(block, c, b);
    }
    for (const auto& c : row.clusters) {
        if (c.byte_begin < b && b < c.byte_end) return edge(block, c, b);
    }
    for (const auto& c : row.clusters) {
        if (c.byte_end == b) return edge(block, c, b);
    }
    return block.paragraph == Dir::Rtl ? row.rect.max.x : row.rect.min.x;
}

}  // namespace

// The last row starting at or before the byte, so an offset where a new row begins belongs to that
// row.
std::size_t TextBlock::row_of(std::size_t byte) const {
    std::size_t at = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].byte_begin <= byte) at = i;
    }
    return at;
}

Rect TextBlock::caret_rect(std::size_t byte) const {
    if (rows.empty()) return {};
    const Row& row = rows[row_of(byte)];
    const float x = caret_x(*this, row, byte);
    return Rect{{x, row.rect.min.y}, {x, row.rect.max.y}};
}

std::size_t TextBlock::hit(Vec2 p) const {
    if (rows.empty()) return 0;
    const Row* row = &rows.back();
    for (const auto& r : rows) {
        // Points above the first row fall into it, and points below the last keep the last.
        if (p.y < r.rect.max.y) {
            row = &r;
            break;
        }
    }
    const Cluster* rightmost = nullptr;
    for (const auto& c : row->clusters) {
        if (c.width <= 0) continue;
        // Clusters are in visual order, so the first whose right edge lies past the point is the
        // one hit; pick clamps a point left of it to its left edge.
        if (p.x < c.x + c.width) return pick(*this, c, p.x);
        rightmost = &c;
    }
    return rightmost != nullptr ? pick(*this, *rightmost, p.x) : row->byte_begin;
}

std::vector<Rect> TextBlock::range_rects(std::size_t begin, std::size_t end) const {
    std::vector<Rect> out;
    if (end <= begin) return out;
    for (const auto& row : rows) {
        for (const auto& c : row.clusters) {
            const std::size_t b = std::max<std::size_t>(begin, c.byte_begin), e = std::min<std::size_t>(end, c.byte_end);
            if (b >= e || c.width <= 0) continue;
            const float x0 = edge(*this, c, b), x1 = edge(*this, c, e);
            // In a right-to-left cluster the later byte has the smaller x, hence the min and max.
            out.push_back(Rect{{std::min(x0, x1), row.rect.min.y}, {std::max(x0, x1), row.rect.max.y}});
        }
    }
    return out;
}

}  // namespace kzo::ui
