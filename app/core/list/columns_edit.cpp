/*
 * Edits the list's columns on a copy and finds rows by typed text. A ColumnsEdit is filled from
 * the view, changed by moves, toggles and resets, then turned into an answer; the view changes
 * only when that answer is applied. The file name column is forced visible at each of these
 * stages.
 */
#include "app/core/list/columns_edit.hpp"

#include <algorithm>
#include <cctype>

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
    // Stepping up from row 0 was refused above, so the subtraction cannot wrap round.
    const std::size_t to = step < 0 ? from - 1 : from + 1;
    if (to >= edit.order.size()) return;
    std::swap(edit.order[from], edit.order[to]);
    edit.selection = to;
}

bool toggle_column_row(ColumnsEdit& edit, std::size_t row) {
    if (row >= edit.order.size()) return false;
    const std::uint32_t column = edit.order[row];
    // The row is a place in the order, while visibility is indexed by column number. An order
    // entry of kColumns or more is refused before it can index past the end.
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

// Takes a copy to sort. With the size right, sorted entries equal to 0, 1, 2 and so on rule out
// both gaps and duplicates.
bool every_column_once(std::vector<std::uint32_t> order) {
    std::ranges::sort(order);
    if (order.size() != kColumns) return false;
    for (std::size_t i = 0; i < kColumns; ++i)
        if (order[i] != i) return false;
    return true;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool apply_columns_answer(ListView& view, const ColumnsAnswer& answer) {
    // Runs before the order is checked, so a refused answer with reset pressed still leaves the
    // view at its defaults. With a good order, the widths stay reset while order and visibility
    // come from the answer.
    if (answer.reset_pressed) reset_list_columns(view);
    if (!every_column_once(answer.order)) return false;
    view.order = answer.order;
    view.visible = answer.visible;
    view.visible[kFileNameColumn] = true;
    return true;
}

std::optional<std::size_t> find_typed_row(TypedFind& find, std::string_view typed_now, double now,
                                          const std::vector<std::string>& names,
                                          std::optional<std::size_t> selection) {
    if (typed_now.empty() || names.empty()) return std::nullopt;
    // A negative time means nothing was typed before. Within the time limit "a" then "b" searches
    // for "ab"; after it, for "b" alone.
    const bool extends = find.at >= 0 && now - find.at < kTypedFindSeconds;
    find.typed = (extends ? find.typed : std::string()) + lowered(typed_now);
    find.at = now;
    // Typing "aa" counts as "a" pressed twice, so it steps through the names in "a". With apple,
    // avocado, bear and row 0 chosen, "a" gives row 1, and "a" again wraps past bear to row 0.
    const bool one_letter = std::ranges::all_of(find.typed, [&](char c) { return c == find.typed[0]; });
    const std::string needle = one_letter ? find.typed.substr(0, 1) : find.typed;
    const std::size_t n = names.size();
    const std::size_t from = selection && *selection < n ? *selection : 0;
    // A repeated letter steps on from the chosen row; a longer text may still match the chosen row.
    const std::size_t first = one_letter && selection ? from + 1 : from;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t row = (first + i) % n;
        if (lowered(names[row]).starts_with(needle)) return row;
    }
    return std::nullopt;
}

}  // namespace kzo::app
