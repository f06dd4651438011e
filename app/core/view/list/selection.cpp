/*
 * Applies the list's select actions to a selection held as download ids. Row numbers are turned
 * into ids through the list shown at that moment, and a row past its end is ignored. The focus is
 * the row last acted on and the anchor the fixed end of a range. A rubber band also needs the
 * selection it started from, kept from its first action until MarqueeEnd.
 */
#include "app/core/view/list/selection.hpp"

#include <algorithm>
#include <type_traits>
#include <unordered_set>

namespace kzo::app {
namespace {

// `seen` must already hold every id in `selected`; it keeps out duplicates without searching the
// vector for each row.
void append_unselected(std::vector<std::uint64_t>& selected, std::unordered_set<std::uint64_t>& seen,
                       std::uint64_t id) {
    if (seen.insert(id).second) selected.push_back(id);
}

std::optional<std::size_t> position_of(std::span<const std::uint64_t> ids, std::optional<std::uint64_t> id) {
    if (!id) return std::nullopt;
    auto at = std::find(ids.begin(), ids.end(), *id);
    if (at == ids.end()) return std::nullopt;
    return static_cast<std::size_t>(at - ids.begin());
}

}  // namespace

bool Selection::is_selected(std::uint64_t id) const {
    return std::find(selected.begin(), selected.end(), id) != selected.end();
}

void select_only(Selection& selection, std::uint64_t id) {
    selection.selected = {id};
    selection.focus = id;
    selection.anchor = id;
}

void list_selection(Selection& s, const SelectAction& action, std::span<const std::uint64_t> ids) {
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, select::Single>) {
                if (a.row >= ids.size()) return;
                select_only(s, ids[a.row]);
            } else if constexpr (std::is_same_v<A, select::Toggle>) {
                if (a.row >= ids.size()) return;
                std::uint64_t id = ids[a.row];
                if (s.is_selected(id))
                    std::erase(s.selected, id);
                else
                    s.selected.push_back(id);
                // The row becomes focus and anchor even when the toggle has just unselected it.
                s.focus = id;
                s.anchor = id;
            } else if constexpr (std::is_same_v<A, select::Range>) {
                if (a.row >= ids.size()) return;
                // With ids {10, 20, 30, 40}, anchor 40 and row 1, rows 1 to 3 are added as 20, 30,
                // 40. If there is no anchor or the list no longer shows it, the range is the
                // clicked row alone.
                std::size_t anchor_row = position_of(ids, s.anchor).value_or(a.row);
                if (!a.keep) s.selected.clear();
                std::unordered_set<std::uint64_t> seen(s.selected.begin(), s.selected.end());
                for (std::size_t r = std::min(a.row, anchor_row); r <= std::max(a.row, anchor_row); ++r)
                    append_unselected(s.selected, seen, ids[r]);
                s.focus = ids[a.row];
                // An existing anchor stays, so the next range turns on the same end, even if that
                // download was filtered out just now.
                if (!s.anchor) s.anchor = ids[a.row];
            } else if constexpr (std::is_same_v<A, select::Focus>) {
                if (a.row >= ids.size()) return;
                s.focus = ids[a.row];
            } else if constexpr (std::is_same_v<A, select::Marquee>) {
                // Only the first action of a band reads `keep`. Each later one rebuilds from the
                // stored base, so rows the band has moved off are unselected again while those
                // selected before it remain.
                if (!s.marquee_base) s.marquee_base = a.keep ? s.selected : std::vector<std::uint64_t>{};
                s.selected = *s.marquee_base;
                std::unordered_set<std::uint64_t> seen(s.selected.begin(), s.selected.end());
                for (std::size_t row : a.rows)
                    if (row < ids.size()) append_unselected(s.selected, seen, ids[row]);
                if (!s.selected.empty()) {
                    s.focus = s.selected.back();
                    s.anchor = s.selected.back();
                }
            } else if constexpr (std::is_same_v<A, select::MarqueeEnd>) {
                s.marquee_base.reset();
            } else if constexpr (std::is_same_v<A, select::All>) {
                // Ids the list does not show drop out of the selection. The focus moves to the
                // first row only if its download is not shown.
                s.selected.assign(ids.begin(), ids.end());
                if (!position_of(ids, s.focus))
                    s.focus = ids.empty() ? std::nullopt : std::optional(ids.front());
            } else if constexpr (std::is_same_v<A, select::Clear>) {
                s.selected.clear();
            }
        },
        action);
}

}  // namespace kzo::app
