#pragma once
// The fixed-size table of the torrent, archive and progress windows: a framed list under a header row of
// column captions, 17-point rows of one-line cells cut with "...", an optional tick box (and file icon) in
// the first column, its own scroll bar and wheel scrolling that keeps fractions of a row. Rows are asked for
// one at a time, so only those in view are built. The caller owns the ticks: the table reports the row
// whose box was clicked. The first row shown and the wheel's rest live in the window's memory under the
// table's id; icons and the cells' copy menu are handed in by the caller (the toolkit paints neither).

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/context.hpp"

namespace kzo::ui {

inline constexpr float kTableRowHeight = 17;

struct TableColumn {
    float x = 0;             // the caption's and the cells' offset from the origin
    std::string_view title;  // English, translated when drawn
};

struct FileTableLook {
    // Paints the file-type icon of a name in a 16-point square; none: the room stays empty.
    std::function<void(Ui&, Painter&, std::string_view name, Rect square)> icon;
    // Shows a cell's copy menu once its right click asked for it.
    std::function<void(Ui&, Id cell, std::string_view text)> copy_menu;
};

struct FileTable {
    std::string_view id;
    std::span<const TableColumn> columns;
    std::span<const float> dividers;  // divider i also ends column i's texts
    std::size_t rows = 0;
    // Row r's cell texts, in column order; a cell past the columns sits at offset 25.
    std::function<std::vector<std::string>(std::size_t row)> cells;
    // With tick boxes: row r's tick, none for a row without a box.
    std::function<std::optional<bool>(std::size_t row)> tick;
    bool tick_boxes = false;
    std::size_t visible = 6;
    FileTableLook look;
};

struct TableClick {
    bool toggled = false;
    std::size_t row = 0;  // the row whose box was clicked this frame (the last, if several)
};

// Draws the table at `origin` (its frame from x 17 to 530, its header from y 273).
TableClick show_file_table(Ui& ui, Vec2 origin, const FileTable& table);

// The memory key of a table by id in the current area.
Id table_key(const Ui& ui, std::string_view id);
// The first row shown, clamped, after this frame's wheel while the pointer is over `body`.
std::size_t table_first_row(Ui& ui, Id key, Rect body, std::size_t rows, std::size_t visible);
// The scroll bar in `bar` while the rows exceed the visible ones; a move stores the new first row.
void table_scroll_bar(Ui& ui, Id key, Rect bar, std::size_t rows, std::size_t visible, std::size_t first);
// Both for a list its caller draws in `rect`: wheel over it, the bar at its right 17 points; the first row.
std::size_t table_scroll_list(Ui& ui, std::string_view id, Rect rect, std::size_t rows, std::size_t visible);

// A cell's text as one line: line breaks become spaces, a text with bidirectional marks or right-to-left
// letters is isolated, and past 1024 bytes it is cut (at a character's start) with "...".
std::string table_cell_line(std::string_view text);

}  // namespace kzo::ui
