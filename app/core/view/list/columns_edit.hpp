#pragma once
// The Columns window's working copy of the list view's column order and visibility, the rules that edit it
// (move the chosen row up or down, tick a row, Reset) and the answer the window hands back, applied to the
// list view only on OK. "File Name" (column 0) is never hidden, neither in the copy nor when applied. The
// window owns the copy while it is open; nothing here waits or fails: a bad answer changes nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/list/list_view.hpp"

namespace kzo::app {

struct ColumnsEdit {
    std::vector<std::uint32_t> order;  // display order, one row per column
    std::array<bool, kColumns> visible{};
    std::optional<std::size_t> selection;  // a row, not a column
    bool reset_pressed = false;
    bool operator==(const ColumnsEdit&) const = default;
};

// OK's answer: the order, the 14 flags by column, and whether Reset was pressed in the window.
struct ColumnsAnswer {
    std::vector<std::uint32_t> order;
    std::array<bool, kColumns> visible{};
    bool reset_pressed = false;
};

// The English name of a column as the Columns window lists it ("Queue" for the "Q" column), shown through
// the "column" context.
std::string_view column_source_name(std::size_t column);

// A copy of the view's order and flags with the first row chosen.
ColumnsEdit new_columns_edit(const ListView& view);
// Swaps the chosen row with its neighbour `step` (-1 up, +1 down) rows away and follows it; nothing at an
// end or without a choice.
void move_selected_column(ColumnsEdit& edit, int step);
// Flips the visibility of the column on `row`; the "File Name" row and rows past the end never change.
// Whether it changed.
bool toggle_column_row(ColumnsEdit& edit, std::size_t row);
// The default order, every column shown, the first row chosen and the reset remembered for OK.
void reset_columns_edit(ColumnsEdit& edit);
ColumnsAnswer columns_answer(const ColumnsEdit& edit);

// The default order, widths, flags and Status fitting; sort and filters stay.
void reset_list_columns(ListView& view);
// OK: a reset first when pressed, then the order and flags when the order is every column once ("File Name"
// forced shown). Whether the order was taken.
bool apply_columns_answer(ListView& view, const ColumnsAnswer& answer);

}  // namespace kzo::app
