#include "ui/core/text/text.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/core/text/text_breaks.hpp"

namespace kzo::ui {

namespace {

// The x of the caret at byte b inside (or at an end of) cluster c: ligatures share their width evenly
// among the graphemes they draw.
float edge(const TextBlock& block, const Cluster& c, std::size_t b) {
    float f = 0;
    if (b >= c.byte_end) {
        f = 1;
    } else if (b > c.byte_begin) {
        const auto g =
            grapheme_boundaries(std::string_view(block.text).substr(c.byte_begin, c.byte_end - c.byte_begin));
        const auto at =
            static_cast<std::size_t>(std::upper_bound(g.begin(), g.end(), b - c.byte_begin) - g.begin()) - 1;
        f = static_cast<float>(at) / static_cast<float>(std::max<std::size_t>(1, g.size() - 1));
    }
    return c.rtl ? c.x + c.width * (1 - f) : c.x + c.width * f;
}

// The byte a point at x inside cluster c stands for: the nearest grapheme edge.
std::size_t pick(const TextBlock& block, const Cluster& c, float x) {
    float local = c.width > 0 ? std::clamp((x - c.x) / c.width, 0.0f, 1.0f) : 0;
    if (c.rtl) local = 1 - local;
    const auto g =
        grapheme_boundaries(std::string_view(block.text).substr(c.byte_begin, c.byte_end - c.byte_begin));
    const std::size_t n = g.size() - 1;
    const auto k = static_cast<std::size_t>(std::lround(local * static_cast<float>(n)));
    return c.byte_begin + g[std::min(k, n)];
}

float caret_x(const TextBlock& block, const Row& row, std::size_t b) {
    // Where runs meet, the character before and the one after may stand far apart: take the one of the
    // deeper level (the embedded run owns its edges); the character after when they are level.
    const Cluster* before = nullptr;
    const Cluster* after = nullptr;
    for (const auto& c : row.clusters) {
        if (c.byte_begin == b && after == nullptr) after = &c;
        if (c.byte_end == b && before == nullptr) before = &c;
    }
    if (before != nullptr && (after == nullptr || before->level > after->level))
        return edge(block, *before, b);
    if (after != nullptr) return edge(block, *after, b);
    for (const auto& c : row.clusters) {
        if (c.byte_begin < b && b < c.byte_end) return edge(block, c, b);
    }
    return block.paragraph == Dir::Rtl ? row.rect.max.x : row.rect.min.x;
}

struct Stop {
    float x;
    std::size_t byte;
};

// Every caret position of row r, with where it is drawn.
std::vector<Stop> row_stops(const TextBlock& block, std::size_t r) {
    const Row& row = block.rows[r];
    std::vector<std::size_t> bytes{row.byte_begin, row.byte_end};
    for (const auto& c : row.clusters) {
        const auto g =
            grapheme_boundaries(std::string_view(block.text).substr(c.byte_begin, c.byte_end - c.byte_begin));
        for (std::size_t off : g) bytes.push_back(c.byte_begin + off);
    }
    std::ranges::sort(bytes);
    bytes.erase(std::unique(bytes.begin(), bytes.end()), bytes.end());
    std::vector<Stop> out;
    for (std::size_t b : bytes) {
        // A soft-wrapped row's end is the next row's start and is drawn there.
        if (block.row_of(b) == r) out.push_back({caret_x(block, row, b), b});
    }
    return out;
}

constexpr float kSamePlace = 0.01f;  // pt

// Of the stops drawn at x, the one logically nearest `near`.
std::size_t nearest_at(const std::vector<Stop>& stops, float x, std::size_t near) {
    std::size_t best = near;
    std::size_t best_d = static_cast<std::size_t>(-1);
    for (const auto& s : stops) {
        if (std::abs(s.x - x) > kSamePlace) continue;
        const std::size_t d = s.byte > near ? s.byte - near : near - s.byte;
        if (d < best_d) {
            best_d = d;
            best = s.byte;
        }
    }
    return best;
}

}  // namespace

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

std::optional<std::size_t> TextBlock::visual_step(std::size_t byte, bool right) const {
    if (rows.empty()) return std::nullopt;
    const std::size_t r = row_of(byte);
    const auto stops = row_stops(*this, r);
    const float from = caret_x(*this, rows[r], byte);
    std::optional<float> to;
    for (const auto& s : stops) {
        const bool beyond = right ? s.x > from + kSamePlace : s.x < from - kSamePlace;
        if (beyond && (!to || (right ? s.x < *to : s.x > *to))) to = s.x;
    }
    if (!to) return std::nullopt;
    return nearest_at(stops, *to, byte);
}

std::size_t TextBlock::visual_row_end(std::size_t row, bool right, std::size_t near) const {
    if (row >= rows.size()) return near;
    const auto stops = row_stops(*this, row);
    if (stops.empty()) return rows[row].byte_begin;
    float x = stops.front().x;
    for (const auto& s : stops) x = right ? std::max(x, s.x) : std::min(x, s.x);
    return nearest_at(stops, x, near);
}

std::size_t TextBlock::hit(Vec2 p) const {
    if (rows.empty()) return 0;
    const Row* row = &rows.back();
    for (const auto& r : rows) {
        if (p.y < r.rect.max.y) {
            row = &r;
            break;
        }
    }
    const Cluster* rightmost = nullptr;
    for (const auto& c : row->clusters) {
        if (c.width <= 0) continue;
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
            const std::size_t b = std::max<std::size_t>(begin, c.byte_begin),
                              e = std::min<std::size_t>(end, c.byte_end);
            if (b >= e || c.width <= 0) continue;
            const float x0 = edge(*this, c, b), x1 = edge(*this, c, e);
            out.push_back(Rect{{std::min(x0, x1), row.rect.min.y}, {std::max(x0, x1), row.rect.max.y}});
        }
    }
    return out;
}

}  // namespace kzo::ui
