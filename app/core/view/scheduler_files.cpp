/*
 * Computes selection and order for rows of ids. A click becomes a selection with an anchor, the
 * selection can then be moved one step or removed, and it is trimmed once the rows change. The
 * caller owns both lists and passes the current row order.
 */
#include "app/core/view/scheduler.hpp"

#include <algorithm>
#include <unordered_set>

namespace kzo::app {

namespace {

bool is_in(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
    return std::ranges::find(ids, id) != ids.end();
}

}  // namespace

bool rows_can_move(const std::vector<std::uint64_t>& rows, const std::vector<std::uint64_t>& selected,
                   bool up) {
    for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
        const std::uint64_t moving = up ? rows[k + 1] : rows[k];
        const std::uint64_t other = up ? rows[k] : rows[k + 1];
        // With rows 1, 2, 3 and 1, 2 selected, up gives false, as nothing unselected lies above
        // them; down gives true through the pair 2, 3.
        if (is_in(selected, moving) && !is_in(selected, other)) return true;
    }
    return false;
}

bool move_selected_rows(std::vector<std::uint64_t>& items, const std::vector<std::uint64_t>& rows,
                        const std::vector<std::uint64_t>& selected, bool up) {
    std::vector<std::size_t> slots;
    // All places are found before anything is written, so an unknown id returns false with items
    // untouched. Ids outside rows keep their places.
    for (std::uint64_t id : rows) {
        const auto at = std::ranges::find(items, id);
        if (at == items.end()) return false;
        slots.push_back(static_cast<std::size_t>(at - items.begin()));
    }
    std::vector<std::uint64_t> order = rows;
    const std::size_t n = order.size();
    const auto swap_if = [&](std::size_t m, std::size_t other) {
        if (is_in(selected, order[m]) && !is_in(selected, order[other])) std::swap(order[m], order[other]);
    };
    if (up) {
        // Top first keeps a block together: a, B, C with B and C selected becomes B, a, C, then B,
        // C, a. Bottom first would leave C behind.
        for (std::size_t m = 1; m < n; ++m) swap_if(m, m - 1);
    } else {
        for (std::size_t m = n; m-- > 1;) swap_if(m - 1, m);
    }
    for (std::size_t k = 0; k < n; ++k) items[slots[k]] = order[k];
    return true;
}

void remove_selected_rows(std::vector<std::uint64_t>& items, const std::vector<std::uint64_t>& selected) {
    const std::unordered_set<std::uint64_t> gone(selected.begin(), selected.end());
    std::erase_if(items, [&](std::uint64_t id) { return gone.contains(id); });
}

void update_files_selection(FilesSelection& s, const std::vector<std::uint64_t>& rows, std::size_t target,
                            bool shift, bool ctrl_click) {
    if (rows.empty()) return;
    target = std::min(target, rows.size() - 1);
    if (shift) {
        // The anchor is clamped because the list may have shrunk. Anchor 3 and target 1 select
        // rows 1 to 3, and the anchor stays for the next shift click.
        const std::size_t from = std::min(s.anchor.value_or(target), rows.size() - 1);
        const auto [lo, hi] = std::minmax(from, target);
        s.selected.assign(rows.begin() + static_cast<std::ptrdiff_t>(lo),
                          rows.begin() + static_cast<std::ptrdiff_t>(hi) + 1);
        return;
    }
    if (ctrl_click) {
        const auto at = std::ranges::find(s.selected, rows[target]);
        if (at == s.selected.end())
            s.selected.push_back(rows[target]);
        else
            s.selected.erase(at);
    } else {
        s.selected = {rows[target]};
    }
    s.anchor = target;
}

void keep_files_selection(std::vector<std::uint64_t>& selected, const std::vector<std::uint64_t>& rows,
                          std::optional<std::size_t> cursor) {
    if (!cursor) selected.clear();
    std::erase_if(selected, [&](std::uint64_t id) { return !is_in(rows, id); });
    // With a cursor inside the list the selection never ends empty.
    if (selected.empty() && cursor && *cursor < rows.size()) selected.push_back(rows[*cursor]);
}

}  // namespace kzo::app
