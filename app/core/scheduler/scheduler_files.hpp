#pragma once
// The Files page's moves on a working queue's downloads: the selected rows one place up or down past the
// unselected row beside them, and the selected downloads taken out of the queue. Rows are the queue's ids
// that have a download, in queue order; ids without one keep their slots. Pure functions; a row whose id is
// not in the queue makes a move do nothing.

#include <cstdint>
#include <optional>
#include <vector>

namespace kzo::app {

// Some selected row has an unselected row right after it (down) or before it (up).
bool rows_can_move(const std::vector<std::uint64_t>& rows, const std::vector<std::uint64_t>& selected,
                   bool up);
// Moves the selected rows in `items`; false when nothing could be done (a row not found).
bool move_selected_rows(std::vector<std::uint64_t>& items, const std::vector<std::uint64_t>& rows,
                        const std::vector<std::uint64_t>& selected, bool up);
// Takes every selected id out of `items`, keeping the others' order.
void remove_selected_rows(std::vector<std::uint64_t>& items, const std::vector<std::uint64_t>& selected);

// The Files page's selection after a click or a cursor move to row `target` of `rows`: Shift takes the range
// from the anchor (the target without one, the last row when it is past it), Ctrl on a click toggles, else
// the target alone; the anchor follows the target unless Shift was held.
struct FilesSelection {
    std::vector<std::uint64_t> selected;
    std::optional<std::size_t> anchor;
};
void update_files_selection(FilesSelection& s, const std::vector<std::uint64_t>& rows, std::size_t target,
                            bool shift, bool ctrl_click);
// Before a frame reacts: no cursor empties the selection, ids without a row go, an empty selection takes
// the cursor row.
void keep_files_selection(std::vector<std::uint64_t>& selected, const std::vector<std::uint64_t>& rows,
                          std::optional<std::size_t> cursor);

}  // namespace kzo::app
