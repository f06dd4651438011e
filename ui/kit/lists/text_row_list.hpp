#pragma once
// The table of text rows that the Options window and its sub-windows share: a framed list on the kit's row
// list with a header of column captions, 17-point rows of cell texts shortened with "..." (the whole text on
// hover), optional grid lines, type-to-find on the first cell, and the rows' nodes named by their cells.
// The caller owns the rows and the view state and decides what an activation (a double click, Enter) and
// Delete do. Window thread only; nothing fails.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/lists/row_list.hpp"

namespace kzo::ui {

inline constexpr float kTextRowHeight = 17;  // pt
inline constexpr float kTextRowHeader = 25;  // pt, the header band with its frame line

struct RowListColumn {
    std::string_view caption;  // English, translated when drawn
    float right = 0;           // the column's right edge from the caller's x origin
};
using TextRows = std::vector<std::vector<std::string>>;

struct TextRowListOutcome {
    bool activated = false;  // a double click, or Enter on the selected row
    bool deleted = false;    // Delete on the selected row
    bool changed = false;    // the selection moved
};

// Fills `rect` with the list colour and frames it.
void list_frame(Ui& ui, Rect rect);
// The rows' part of a list's rectangle: below the header, inside the frame (mirrored in right-to-left).
Rect list_rows_rect(Rect rect);
// Rows that show in a list `height` high (at least 1).
std::size_t text_rows_visible(float height);

// The list in `rect` (the caller's coordinates, mirrored here). Columns start at the list's left edge and
// end at `origin_x` + their right edge; `id` keeps this list's keys apart from the window's other lists.
TextRowListOutcome text_row_list(Ui& ui, float origin_x, Rect rect, std::span<const RowListColumn> columns,
                                 const TextRows& rows, RowListState& state, bool grid, std::string_view id);

}  // namespace kzo::ui
