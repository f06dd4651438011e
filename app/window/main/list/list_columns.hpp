#pragma once
// The list's columns and the small operations on them that the header, the rows and the row builder share:
// captions and default widths, the laid-out spans, the nearest drop edge, the sort cycle, a move, the
// fitted and caption widths, type-to-find and the bidirectional wrapping of cell texts.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/list_row.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

struct ColumnInfo {
    std::string_view caption;  // English, shown through the "column" context
    float width = 0;           // default, points
    bool fixed = false;        // not widened to its caption; fitting returns it to its default
};
const ColumnInfo& column_info(std::size_t column);
// The caption in the interface language.
std::string_view column_caption(std::size_t column);

std::vector<std::size_t> visible_columns(const app::ListView& view);
std::vector<std::size_t> hidden_columns(const app::ListView& view);

struct ColumnSpan {
    std::size_t column = 0;
    float left = 0, right = 0;  // right = left + width - 1
    bool operator==(const ColumnSpan&) const = default;
};
// One span per visible column in display order, the first starting at x less the horizontal offset.
std::vector<ColumnSpan> column_spans(const app::ListView& view, float x, float scroll_x);
float columns_width(const app::ListView& view);
// Of every left edge and right edge + 1, the nearest to x (the first met on a tie); x without spans.
float nearest_column_edge(const std::vector<ColumnSpan>& spans, float x);
// The first span (display order) whose divider (right + 0.5) lies within 4 points of x.
std::optional<std::size_t> divider_near(const std::vector<ColumnSpan>& spans, float x);
// The span containing x (left <= x <= right).
std::optional<std::size_t> span_at(const std::vector<ColumnSpan>& spans, float x);

// None -> ascending -> descending -> none on the same column; another column starts ascending.
std::optional<app::SortSpec> next_sort(const std::optional<app::SortSpec>& sort, std::size_t column);
// The shown columns with the moving one put at the drop edge, then the hidden ones.
std::vector<std::uint32_t> moved_order(const app::ListView& view, const std::vector<ColumnSpan>& spans,
                                       std::size_t column, float drop_x);

// The width of column 3 that holds its longest status text (148 without a catalogue).
float status_fit_width(Context& ctx);
// The width a column needs for its caption whole, with room for the sort arrow when `sorted`.
float caption_width_need(Context& ctx, std::size_t column, bool sorted);
// The width a double click on the divider gives: the widest cell or the caption; a fixed column its default.
float fitted_width(Context& ctx, std::size_t column, RowSource& rows);

// Type-to-find: of the steps from..to-1, the first whose row (i + start) mod n has a lowered File Name
// beginning with `typed` (already lower case).
std::optional<std::size_t> find_row_by_prefix(RowSource& rows, std::size_t start, std::size_t from,
                                              std::size_t to, std::string_view typed);

// The text a cell paints, isolated for bidirectional display by column.
std::string cell_text(std::size_t column, std::string_view text);
// The text the row's accessibility node reads.
std::string row_label(const app::ListView& view, const ListRow& row);

}  // namespace kzo::window
