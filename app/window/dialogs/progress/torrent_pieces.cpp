#include "app/window/dialogs/progress/torrent_pieces.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "i18n/translate.hpp"
#include "ui/kit/check_box.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

using TR = theme::Role;

// floor(a * b / c) for a <= c (a slot of c), without overflow for any piece count b.
std::uint64_t scaled(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    return a * (b / c) + a * (b % c) / c;
}

// Prefix counts of the flags set, so a span's count is one subtraction.
std::vector<std::uint64_t> prefix_counts(std::span<const std::uint8_t> have) {
    std::vector<std::uint64_t> sums(have.size() + 1, 0);
    for (std::size_t i = 0; i < have.size(); ++i) sums[i + 1] = sums[i] + (have[i] != 0 ? 1 : 0);
    return sums;
}

void fill_span(Painter& p, Rect r, Rgba8 colour) {
    fill_rect_snapped(p, mirror(r), colour);
}

}  // namespace

PieceSpan slot_pieces(std::uint64_t slot, std::uint64_t slots, std::uint64_t pieces) {
    if (slots == 0 || pieces == 0) return {};
    const std::uint64_t lo = std::min(scaled(slot, pieces, slots), pieces);
    const std::uint64_t hi = std::min(pieces, std::max(lo + 1, scaled(slot + 1, pieces, slots)));
    return {std::min(lo, hi), hi};
}

std::vector<bool> bar_columns(std::span<const std::uint8_t> have) {
    std::vector<bool> columns(kBarColumns, false);
    if (have.empty()) return columns;
    const std::vector<std::uint64_t> sums = prefix_counts(have);
    for (std::uint64_t c = 0; c < kBarColumns; ++c) {
        const PieceSpan s = slot_pieces(c, kBarColumns, have.size());
        columns[c] = s.hi > s.lo && sums[s.hi] - sums[s.lo] == s.hi - s.lo;
    }
    return columns;
}

std::vector<ColumnRun> column_runs(const std::vector<bool>& columns) {
    std::vector<ColumnRun> runs;
    for (std::uint64_t c = 0; c < columns.size(); ++c) {
        if (!runs.empty() && runs.back().complete == columns[c])
            runs.back().last = c;
        else
            runs.push_back({c, c, columns[c]});
    }
    return runs;
}

std::vector<CellState> grid_cells(std::span<const std::uint8_t> have) {
    const std::uint64_t cells = std::min<std::uint64_t>(have.size(), kGridCells);
    std::vector<CellState> out;
    out.reserve(cells);
    const std::vector<std::uint64_t> sums = prefix_counts(have);
    for (std::uint64_t i = 0; i < cells; ++i) {
        const PieceSpan s = slot_pieces(i, cells, have.size());
        const std::uint64_t got = sums[s.hi] - sums[s.lo];
        out.push_back(got == 0             ? CellState::Missing
                      : got == s.hi - s.lo ? CellState::Have
                                           : CellState::Partial);
    }
    return out;
}

void paint_pieces_bar(Ui& ui, Vec2 area, std::span<const std::uint8_t> have) {
    Painter p = ui.painter();
    const float l = area.x, d = area.y;
    const Rgba8 border = theme::theme_colour(TR::SegmentsBorder);
    fill_span(p, {{l + 17, d + 249}, {l + 530, d + 250}}, border);
    fill_span(p, {{l + 17, d + 263}, {l + 530, d + 264}}, border);
    fill_span(p, {{l + 17, d + 249}, {l + 18, d + 264}}, border);
    fill_span(p, {{l + 529, d + 249}, {l + 530, d + 264}}, border);
    const theme::Palette& palette = theme::active_palette();
    const auto& done = palette.ramp(theme::Ramp::SegmentsDone);
    const auto& missing = palette.ramp(theme::Ramp::SegmentsMissing);
    for (const ColumnRun& run : column_runs(bar_columns(have))) {
        const float from = l + 18 + static_cast<float>(run.first);
        const float to = l + 18 + static_cast<float>(run.last) + 1;
        for (std::size_t row = 0; row < theme::kRampLength; ++row) {
            const float y = d + 250 + static_cast<float>(row);
            fill_span(p, {{from, y}, {to, y + 1}}, run.complete ? done[row] : missing[row]);
        }
    }
}

void paint_pieces_legend(Ui& ui, Vec2 area) {
    struct Entry {
        std::string_view label;
        TR colour;
    };
    constexpr std::array<Entry, 3> kEntries{
        {{"Missing", TR::PiecesMissing}, {"Some", TR::PiecesPartial}, {"Have", TR::PiecesHave}}};
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    float right = area.x + 505;
    for (const Entry& e : kEntries) {
        const std::string_view label = i18n::translate(e.label);
        const float start = right - text_width(ctx, ui_font(), label);
        caption_at(ctx, p, start, area.y + 290, label, theme::theme_colour(TR::Text));
        p.rect(mirror({{start - 10, area.y + 282}, {start - 3, area.y + 289}}), Radii::all(1),
               theme::theme_colour(e.colour));
        right = start - 10 - 14;
    }
}

void paint_piece_grid(Ui& ui, Vec2 area, std::span<const std::uint8_t> have) {
    Painter p = ui.painter();
    const std::vector<CellState> cells = grid_cells(have);
    const std::array<Rgba8, 3> colours{theme::theme_colour(TR::PiecesMissing),
                                       theme::theme_colour(TR::PiecesPartial),
                                       theme::theme_colour(TR::PiecesHave)};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const float x = area.x + 22 + 7 * static_cast<float>(i % kGridPerRow);
        const float y = area.y + 302 + 7 * static_cast<float>(i / kGridPerRow);
        p.rect(mirror(Rect::from_size({x, y}, {6, 6})), Radii::all(1),
               colours[static_cast<std::size_t>(cells[i])]);
    }
}

}  // namespace kzo::ui
