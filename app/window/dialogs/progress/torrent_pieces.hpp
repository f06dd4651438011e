#pragma once
// The torrent tabs' two pictures of the pieces: the bar under the tab captions (511 columns, each complete
// or not) and the Pieces tab's grid (at most 923 cells of 71 to a row, each had, partly had or missing),
// with the legend beside the grid. Many pieces map to one column or cell by integer division, so the cost
// of a frame does not grow with the piece count beyond one pass over the flags.

#include <cstdint>
#include <span>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::uint64_t kBarColumns = 511;
inline constexpr std::uint64_t kGridCells = 923;
inline constexpr std::uint64_t kGridPerRow = 71;

// The pieces [lo, hi) that slot `slot` of `slots` stands for when there are `pieces` of them: at least one
// piece each while there are any, never past the last.
struct PieceSpan {
    std::uint64_t lo = 0, hi = 0;
    bool operator==(const PieceSpan&) const = default;
};
PieceSpan slot_pieces(std::uint64_t slot, std::uint64_t slots, std::uint64_t pieces);

// The bar's columns: complete when every piece of the column is there; none is without pieces.
std::vector<bool> bar_columns(std::span<const std::uint8_t> have);
// Runs of equal columns, as they are painted: [first, last] inclusive.
struct ColumnRun {
    std::uint64_t first = 0, last = 0;
    bool complete = false;
    bool operator==(const ColumnRun&) const = default;
};
std::vector<ColumnRun> column_runs(const std::vector<bool>& columns);

enum class CellState : std::uint8_t { Missing, Partial, Have };
// min(pieces, 923) cells; none without pieces.
std::vector<CellState> grid_cells(std::span<const std::uint8_t> have);

// What a window's pieces give, kept by the window and worked out again only when a flag changed: the
// flags change a few times a second at most, and a pass must not count 200,000 of them once per picture.
struct PieceFacts {
    std::vector<std::uint8_t> have;  // the flags these were made from
    std::uint64_t had = 0;           // pieces complete
    std::vector<ColumnRun> runs;     // the bar's
    std::vector<CellState> cells;    // the grid's
};
const PieceFacts& piece_facts(Ui& ui, std::span<const std::uint8_t> have);

// The bar in its frame, `area` the tabs' origin (the window's content origin 34 points down).
void paint_pieces_bar(Ui& ui, Vec2 area, const PieceFacts& facts);
// The Pieces tab's legend and grid below its table header.
void paint_pieces_legend(Ui& ui, Vec2 area);
void paint_piece_grid(Ui& ui, Vec2 area, const PieceFacts& facts);

}  // namespace kzo::window
