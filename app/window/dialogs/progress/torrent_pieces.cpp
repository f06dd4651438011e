/*
 * Turns one flag per torrent piece into two pictures, a bar of columns and a grid of small cells,
 * and draws both. slot_pieces maps a column or cell to its range of pieces; bar_columns and
 * grid_cells reduce each range to a state, and column_runs joins equal neighbours. piece_facts
 * runs that chain and keeps the result per viewport, so a caller fetches the facts first and hands
 * them to the paint functions. The bar and the grid also keep their last mesh, each under its own
 * id, and rebuild it when something it was made from differs.
 */
#include "app/window/dialogs/progress/torrent_pieces.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "i18n/translate.hpp"
#include "ui/core/tessellator.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// floor(a * b / c) for a <= c (a slot of c), without overflow for any piece count b.
std::uint64_t scaled(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    // Splitting b into c * (b / c) + b % c keeps the second product below c * c. For a = 2, b =
    // 1000, c = 511 this gives 2 * 1 + 2 * 489 / 511 = 3, the same as 2000 / 511.
    return a * (b / c) + a * (b % c) / c;
}

// The flags set in [lo, hi).
std::uint64_t count_set(std::span<const std::uint8_t> have, PieceSpan s) {
    // The span must lie inside the flags, as nothing is checked here; callers get it from
    // slot_pieces with have.size() as the piece count. Any non-zero byte counts as set.
    return static_cast<std::uint64_t>(std::count_if(have.begin() + static_cast<std::ptrdiff_t>(s.lo),
                                                    have.begin() + static_cast<std::ptrdiff_t>(s.hi),
                                                    [](std::uint8_t b) { return b != 0; }));
}

// Mirrors the rectangle itself, so callers pass it in unmirrored coordinates.
void fill_span(Painter& p, Rect r, Rgba8 colour) {
    fill_rect_snapped(p, mirror(r), colour);
}

// The grid's cells as one mesh, tessellated again only when a cell's state, the place, the scale or a colour
// changed: 923 rounded cells are otherwise worked out anew every pass.
struct GridMesh {
    std::vector<CellState> cells;
    Rect first;  // cell 0 as placed, mirrored
    Rect unit;   // a unit square as mirrored: the mirror's axis
    float ppp = 0;
    std::array<Rgba8, 3> colours{};
    std::shared_ptr<const ShapeMesh> mesh;
};

// The bar's rows as one mesh and what it was made for.
struct BarMesh {
    std::vector<ColumnRun> runs;
    Rect first;  // the first column's top pixel as placed, mirrored
    Rect unit;
    float ppp = 0;
    std::array<Rgba8, theme::kRampLength> done{}, missing{};
    std::shared_ptr<const ShapeMesh> mesh;
};

// Cells are 6 points wide at a pitch of 7, which leaves a one-point gap. Cell 72 falls in column 1
// of row 1, so its unmirrored corner is area.x + 29, area.y + 309. The result is already mirrored
// and must not be mirrored again.
Rect cell_rect(Vec2 area, std::size_t i) {
    const float x = area.x + 22 + 7 * static_cast<float>(i % kGridPerRow);
    const float y = area.y + 302 + 7 * static_cast<float>(i / kGridPerRow);
    return mirror(Rect::from_size({x, y}, {6, 6}));
}

// The cells as the painter's rounded rectangles would come out of the tessellator, in points.
std::shared_ptr<const ShapeMesh> cells_mesh(const std::vector<CellState>& cells, Vec2 area, float ppp,
                                            const std::array<Rgba8, 3>& colours) {
    // The shapes are tessellated at the real scale, so that edges and corners suit the pixels, and
    // the vertices are then divided by ppp to get back to points. Without that division the grid
    // would be drawn ppp times too large and too far out.
    ShapeList list;
    list.ppp = ppp;
    Vec2 far{0, 0};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Rect r = cell_rect(area, i);
        far = {std::max(far.x, r.max.x), std::max(far.y, r.max.y)};
        list.shapes.push_back(
            Shape{Shape::RectFill{r, Radii::all(1), colours[static_cast<std::size_t>(cells[i])]},
                  BandOrder::Main,
                  {},
                  {}});
    }
    // The painter's clip applies when the mesh is drawn; here no bound may leave a cell out.
    const Rect everywhere{{0, 0}, {far.x + 2, far.y + 2}};
    list.size = everywhere.max;
    for (Shape& shape : list.shapes) shape.clip = everywhere;
    Mesh px = tessellate(list, {});
    auto m = std::make_shared<ShapeMesh>();
    m->vertices = std::move(px.vertices);
    for (Vertex& v : m->vertices) v.pos = {v.pos.x / ppp, v.pos.y / ppp};
    m->indices = std::move(px.indices);
    return m;
}

}  // namespace

// With more pieces than slots the ranges join up: of 1000 pieces in 511 slots, slot 2 gets [3, 5)
// and slot 3 starts at 5. With fewer, lo + 1 forces one piece into each slot and neighbours share
// it: of 3 pieces, slot 200 gets [1, 2). A slot at or past `slots` gives an empty range.
PieceSpan slot_pieces(std::uint64_t slot, std::uint64_t slots, std::uint64_t pieces) {
    if (slots == 0 || pieces == 0) return {};
    const std::uint64_t lo = std::min(scaled(slot, pieces, slots), pieces);
    const std::uint64_t hi = std::min(pieces, std::max(lo + 1, scaled(slot + 1, pieces, slots)));
    return {std::min(lo, hi), hi};
}

// A single missing piece makes its whole column incomplete, so the bar never shows more than is
// there. Without flags all columns are still returned, each incomplete, which lets the bar be
// drawn as wholly missing.
std::vector<bool> bar_columns(std::span<const std::uint8_t> have) {
    std::vector<bool> columns(kBarColumns, false);
    if (have.empty()) return columns;
    for (std::uint64_t c = 0; c < kBarColumns; ++c) {
        const PieceSpan s = slot_pieces(c, kBarColumns, have.size());
        columns[c] = s.hi > s.lo && count_set(have, s) == s.hi - s.lo;
    }
    return columns;
}

// The runs cover the columns in order without gaps, and two neighbours always differ in
// `complete`. Columns 1, 1, 0 give {0, 1, true} and {2, 2, false}.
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

// Up to 923 pieces there is one cell for each piece, so no cell can be Partial. With 1846 pieces
// each cell stands for two, and one of the two being there makes it Partial.
std::vector<CellState> grid_cells(std::span<const std::uint8_t> have) {
    const std::uint64_t cells = std::min<std::uint64_t>(have.size(), kGridCells);
    std::vector<CellState> out;
    out.reserve(cells);
    for (std::uint64_t i = 0; i < cells; ++i) {
        const PieceSpan s = slot_pieces(i, cells, have.size());
        const std::uint64_t got = count_set(have, s);
        out.push_back(got == 0             ? CellState::Missing
                      : got == s.hi - s.lo ? CellState::Have
                                           : CellState::Partial);
    }
    return out;
}

// The result lives in the viewport's memory and is rewritten in place when the flags differ, so a
// reference from an earlier call then shows the new facts.
const PieceFacts& piece_facts(Ui& ui, std::span<const std::uint8_t> have) {
    PieceFacts& kept =
        ui.ctx().memory().get_or_of<PieceFacts>(ui.viewport(), Id::of(ui.viewport(), "piece-facts"));
    // An empty `runs` marks a record that was never filled: without that test, a first call with
    // no flags would match the fresh record and leave the bar without runs. Once filled, there is
    // always at least one run. The empty case also skips memcmp, since an empty span may have a
    // null pointer.
    const bool same = kept.have.size() == have.size() && !kept.runs.empty() &&
                      (have.empty() || std::memcmp(kept.have.data(), have.data(), have.size()) == 0);
    if (same) return kept;
    kept.have.assign(have.begin(), have.end());
    kept.had = static_cast<std::uint64_t>(std::ranges::count_if(have, [](std::uint8_t b) { return b != 0; }));
    kept.runs = column_runs(bar_columns(have));
    kept.cells = grid_cells(have);
    return kept;
}

void paint_pieces_bar(Ui& ui, Vec2 area, const PieceFacts& facts) {
    Painter p = ui.painter();
    const float l = area.x, d = area.y;
    const Rgba8 border = theme::theme_colour(TR::SegmentsBorder);
    // The frame's inside runs from 18 to 529, which is 511 points, one for each column.
    fill_span(p, {{l + 17, d + 249}, {l + 530, d + 250}}, border);
    fill_span(p, {{l + 17, d + 263}, {l + 530, d + 264}}, border);
    fill_span(p, {{l + 17, d + 249}, {l + 18, d + 264}}, border);
    fill_span(p, {{l + 529, d + 249}, {l + 530, d + 264}}, border);
    const theme::Palette& palette = theme::active_palette();
    const auto& done = palette.ramp(theme::Ramp::SegmentsDone);
    const auto& missing = palette.ramp(theme::Ramp::SegmentsMissing);
    // One mesh for every run's rows: a bar of many short runs stays one shape, made again only when a run,
    // the place, the scale or a colour changed.
    BarMesh& kept = ui.ctx().memory().get_or_of<BarMesh>(ui.viewport(), Id::of(ui.viewport(), "pieces-bar"));
    // Both rectangles are needed to tell whether the kept mesh still fits. `first` catches a move,
    // while `unit` catches a changed mirroring that happens to leave the first column where it was
    // but sends the others the other way.
    const Rect first = mirror(Rect{{l + 18, d + 250}, {l + 19, d + 251}}),
               unit = mirror(Rect{{0, 0}, {1, 1}});
    if (kept.mesh && kept.runs == facts.runs && kept.first == first && kept.unit == unit &&
        kept.ppp == p.ppp() && kept.done == done && kept.missing == missing) {
        p.mesh(kept.mesh);
        return;
    }
    auto rows = std::make_shared<ShapeMesh>();
    for (const ColumnRun& run : facts.runs) {
        // `last` is inclusive, hence the + 1: a run from 10 to 19 spans l + 28 to l + 38, ten
        // points.
        const float from = l + 18 + static_cast<float>(run.first);
        const float to = l + 18 + static_cast<float>(run.last) + 1;
        for (std::size_t row = 0; row < theme::kRampLength; ++row) {
            const float y = d + 250 + static_cast<float>(row);
            add_rect_snapped(*rows, p.ppp(), mirror(Rect{{from, y}, {to, y + 1}}),
                             run.complete ? done[row] : missing[row]);
        }
    }
    // The record takes its own share of the mesh before `rows` is moved into the painter; the
    // other way round it would keep a null mesh and rebuild on each pass.
    kept = BarMesh{facts.runs, first, unit, p.ppp(), done, missing, rows};
    p.mesh(std::move(rows));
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
    // The legend is laid out from the right edge leftwards, because the label widths depend on the
    // language. A label 40 points wide starts at 465, its swatch covers 455 to 462, and the next
    // label ends at 441. The first entry is therefore the rightmost before mirroring.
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

void paint_piece_grid(Ui& ui, Vec2 area, const PieceFacts& facts) {
    Painter p = ui.painter();
    // cells_mesh indexes this array with the numeric CellState, so the order must stay Missing,
    // Partial, Have.
    const std::array<Rgba8, 3> colours{theme::theme_colour(TR::PiecesMissing),
                                       theme::theme_colour(TR::PiecesPartial),
                                       theme::theme_colour(TR::PiecesHave)};
    GridMesh& kept =
        ui.ctx().memory().get_or_of<GridMesh>(ui.viewport(), Id::of(ui.viewport(), "piece-grid"));
    const std::vector<CellState>& cells = facts.cells;
    const Rect first = cell_rect(area, 0), unit = mirror(Rect{{0, 0}, {1, 1}});
    if (!kept.mesh || kept.cells != cells || kept.first != first || kept.unit != unit ||
        kept.ppp != p.ppp() || kept.colours != colours) {
        kept.mesh = cells_mesh(cells, area, p.ppp(), colours);
        kept = GridMesh{cells, first, unit, p.ppp(), colours, kept.mesh};
    }
    // Without pieces the kept mesh has no cells, and nothing is handed to the painter.
    if (!kept.cells.empty()) p.mesh(kept.mesh);
}

}  // namespace kzo::window
