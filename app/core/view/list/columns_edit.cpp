/*
 * Lets a window rearrange, hide and reset the list's columns on a copy, and writes the result to
 * the list view in one step at the end. The copy starts from the view, is changed row by row, and
 * becomes an answer that is checked before its order and flags are taken over. Rows are places in
 * the display order, while the flags are indexed by column number, so a row is first turned into
 * its column. Column 0 is forced visible on the way in, on the way out and when applied.
 */
#include "app/core/view/list/columns_edit.hpp"

#include <algorithm>

namespace kzo::app {

std::string_view column_source_name(std::size_t column) {
    static constexpr std::array<std::string_view, kColumns> kNames{
        "File Name",   "Queue", "Size",   "Status", "Time left",   "Transfer rate", "Last Try Date",
        "Description", "Added", "Source", "Peers",  "Share ratio", "Upload speed",  "Save To"};
    return column < kColumns ? kNames[column] : std::string_view();
}

ColumnsEdit new_columns_edit(const ListView& view) {
    ColumnsEdit edit;
    edit.order = view.order;
    edit.visible = view.visible;
    edit.visible[kFileNameColumn] = true;
    edit.selection = edit.order.empty() ? std::nullopt : std::optional<std::size_t>(0);
    return edit;
}

void move_selected_column(ColumnsEdit& edit, int step) {
    if (!edit.selection || (step != -1 && step != 1)) return;
    const std::size_t from = *edit.selection;
    if (from >= edit.order.size()) return;
    if (step < 0 && from == 0) return;
    // From row 2, step -1 swaps rows 2 and 1 and the choice becomes 1, so repeated moves carry the
    // same column along.
    const std::size_t to = step < 0 ? from - 1 : from + 1;
    if (to >= edit.order.size()) return;
    std::swap(edit.order[from], edit.order[to]);
    edit.selection = to;
}

bool toggle_column_row(ColumnsEdit& edit, std::size_t row) {
    if (row >= edit.order.size()) return false;
    const std::uint32_t column = edit.order[row];
    if (column == kFileNameColumn || column >= kColumns) return false;
    edit.visible[column] = !edit.visible[column];
    return true;
}

void reset_columns_edit(ColumnsEdit& edit) {
    const ListView fresh = default_list_view();
    edit.order = fresh.order;
    edit.visible = fresh.visible;
    edit.reset_pressed = true;
    edit.selection = 0;
}

ColumnsAnswer columns_answer(const ColumnsEdit& edit) {
    ColumnsAnswer answer{edit.order, edit.visible, edit.reset_pressed};
    answer.visible[kFileNameColumn] = true;
    return answer;
}

void reset_list_columns(ListView& view) {
    const ListView fresh = default_list_view();
    view.order = fresh.order;
    view.widths = fresh.widths;
    view.visible = fresh.visible;
    view.status_fits = fresh.status_fits;
}

namespace {

// Takes the order by value because it sorts it. Sorted, it must read 0, 1, 2 and so on, which
// rules out duplicates, gaps and numbers past the last column.
bool every_column_once(std::vector<std::uint32_t> order) {
    std::ranges::sort(order);
    if (order.size() != kColumns) return false;
    for (std::size_t i = 0; i < kColumns; ++i)
        if (order[i] != i) return false;
    return true;
}

}  // namespace

bool apply_columns_answer(ListView& view, const ColumnsAnswer& answer) {
    // The answer carries no widths or Status fitting, so this is where a reset reaches them.
    if (answer.reset_pressed) reset_list_columns(view);
    if (!every_column_once(answer.order)) return false;
    view.order = answer.order;
    view.visible = answer.visible;
    view.visible[kFileNameColumn] = true;
    return true;
}

}  // namespace kzo::app
