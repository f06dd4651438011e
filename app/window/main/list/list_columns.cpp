/*
 * Holds the column table and the arithmetic on columns: which are shown and in what order, where
 * they lie, how wide they must be and how their texts are wrapped. Order, widths and visibility
 * come from the list's view, while captions and default widths come from the table. The header's
 * geometry goes through spans: `column_spans` lays them out, and the hit tests and `moved_order`
 * work on that result without looking at widths again. Nothing here changes the view; new orders,
 * sorts and widths are returned to the caller.
 */
#include "app/window/main/list/list_columns.hpp"

#include <algorithm>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/number_format.hpp"
#include "i18n/text_case.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/menu_labels.hpp"

namespace kzo::window {

namespace {

// Indexed by column number, so the entries must stay in the order of the app's column constants.
// The Status width of 148 is also written out in `status_fit_width`, and the two have to change
// together.
constexpr std::array<ColumnInfo, app::kColumns> kColumnTable = {{
    {"File Name", 150, false},
    {"Q", 20, true},
    {"Size", 75, false},
    {"Status", 148, false},
    {"Time left", 75, false},
    {"Transfer rate", 95, false},
    {"Last Try Date", 65, false},
    {"Description", 200, false},
    {"Added", 145, false},
    {"Source", 62, true},
    {"Peers", 64, false},
    {"Share ratio", 92, false},
    {"Upload speed", 100, false},
    {"Save To", 220, false},
}};

// Unicode isolate marks: left-to-right isolate, and first strong isolate, which takes its
// direction from the text itself.
constexpr char32_t kLri = 0x2066;
constexpr char32_t kFsi = 0x2068;

std::string replace_double_spaces(std::string_view text) {
    std::string out(text);
    // The search goes on after the space that was kept, so each pair becomes one space and longer
    // runs are not reduced fully: four spaces become two.
    for (std::size_t at = out.find("  "); at != std::string::npos; at = out.find("  ", at + 1))
        out.erase(at, 1);
    return out;
}

}  // namespace

const ColumnInfo& column_info(std::size_t column) {
    // A number past the end gets the last column's entry instead of reading outside the table.
    return kColumnTable[std::min(column, app::kColumns - 1)];
}

std::string_view column_caption(std::size_t column) {
    return menu::tr_ctx("column", column_info(column).caption);
}

std::vector<std::size_t> visible_columns(const app::ListView& view) {
    std::vector<std::size_t> out;
    // The range test must come before the index into `visible`, since `order` may hold a number
    // that is no column.
    for (std::uint32_t c : view.order)
        if (c < app::kColumns && view.visible[c]) out.push_back(c);
    return out;
}

std::vector<std::size_t> hidden_columns(const app::ListView& view) {
    std::vector<std::size_t> out;
    for (std::uint32_t c : view.order)
        if (c < app::kColumns && !view.visible[c]) out.push_back(c);
    return out;
}

std::vector<ColumnSpan> column_spans(const app::ListView& view, float x, float scroll_x) {
    std::vector<ColumnSpan> out;
    float left = x - scroll_x;
    for (std::size_t c : visible_columns(view)) {
        const float w = view.widths[c];
        // Spans leave one point between them: widths 150 and 20 from x = 10 give 10 to 159 and 160
        // to 179. Right + 1 is therefore the next column's left edge.
        out.push_back({c, left, left + w - 1});
        left += w;
    }
    return out;
}

float columns_width(const app::ListView& view) {
    float total = 0;
    for (std::size_t c : visible_columns(view)) total += view.widths[c];
    return total;
}

float nearest_column_edge(const std::vector<ColumnSpan>& spans, float x) {
    if (spans.empty()) return x;
    float best = spans.front().left;
    float best_d = std::abs(x - best);
    for (const ColumnSpan& s : spans) {
        for (float edge : {s.left, s.right + 1}) {
            const float d = std::abs(x - edge);
            if (d < best_d) {
                best = edge;
                best_d = d;
            }
        }
    }
    return best;
}

std::optional<std::size_t> divider_near(const std::vector<ColumnSpan>& spans, float x) {
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (std::abs(x - (spans[i].right + 0.5f)) <= 4) return i;
    return std::nullopt;
}

std::optional<std::size_t> span_at(const std::vector<ColumnSpan>& spans, float x) {
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (spans[i].left <= x && x <= spans[i].right) return i;
    return std::nullopt;
}

std::optional<app::SortSpec> next_sort(const std::optional<app::SortSpec>& sort, std::size_t column) {
    if (!sort || sort->column != column) return app::SortSpec{column, true};
    if (sort->ascending) return app::SortSpec{column, false};
    return std::nullopt;
}

// `drop_x` is meant to be an edge from `nearest_column_edge`. With lefts 0, 100 and 200, dropping
// the first column at 200 counts two spans before it, less one for itself, so it lands at index 1,
// between the other two.
std::vector<std::uint32_t> moved_order(const app::ListView& view, const std::vector<ColumnSpan>& spans,
                                       std::size_t column, float drop_x) {
    std::size_t before = 0;
    std::optional<std::size_t> from;
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].left < drop_x) ++before;
        if (spans[i].column == column) from = i;
        shown.push_back(spans[i].column);
    }
    // A column that is not shown cannot be moved, and the order stays as it was.
    if (!from) return view.order;
    shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(*from));
    const std::size_t count = spans.size();
    // The moving column has already been taken out of `shown`, so when it stood before the drop
    // edge the later positions have shifted down by one.
    std::size_t at = before - (*from < before ? 1 : 0);
    at = std::min(at, count - 1);
    shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(at), column);
    std::vector<std::uint32_t> out;
    for (std::size_t c : shown) out.push_back(static_cast<std::uint32_t>(c));
    // Hidden columns must be put back, or they would vanish from the order and could not be shown
    // again. They end up last, keeping their order among themselves.
    for (std::size_t c : hidden_columns(view)) out.push_back(static_cast<std::uint32_t>(c));
    return out;
}

// English keeps the default without measuring. Other languages take the widest of the translated
// samples.
float status_fit_width(Context& ctx) {
    if (i18n::active_language_code() == "en") return 148;
    const FontId font = ui_font();
    float w = text_width(ctx, font, i18n::translate("Damaged"));
    for (std::string_view pattern : {"Checking {percent}", "Merging {percent}"}) {
        // The language's own percentage first: its digits, its space before the sign.
        const std::string whole = i18n::format_percent(1.0, 0);
        for (std::string_view percent :
             {std::string_view(whole), std::string_view("100%"), std::string_view("...")}) {
            const std::string text = i18n::format_named(i18n::translate(pattern), {{"percent", percent}});
            w = std::max(w, text_width(ctx, font, text));
        }
    }
    // A widest text of 140.2 gives 166.2, rounded up to 167; shorter languages still get 148.
    return std::max(148.0f, std::ceil(w + 10 + 16));
}

float caption_width_need(Context& ctx, std::size_t column, bool sorted) {
    // A caption 40.3 wide needs 66 unsorted (65.3 rounded up) and 80 sorted (79.3 rounded up).
    return std::ceil(text_width(ctx, ui_font(), column_caption(column)) + 11 + (sorted ? 28 : 14));
}

float fitted_width(Context& ctx, std::size_t column, RowSource& rows) {
    const ColumnInfo& info = column_info(column);
    if (info.fixed) return info.width;
    const FontId font = ui_font();
    float widest = text_width(ctx, font, column_caption(column)) + 6 + 24;
    const float room = column == app::kFileNameColumn ? 8 + 22 : 6;
    // Goes through every row, not just those on screen, so the cost grows with the list. Cells are
    // measured as `cell_text` returns them, with the File Name column given more room than the
    // others.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string shown = cell_text(column, i18n::translate(rows.row(i).cells[column]));
        widest = std::max(widest, text_width(ctx, font, shown) + room);
    }
    return std::max(16.0f, std::ceil(widest));
}

std::optional<std::size_t> find_row_by_prefix(RowSource& rows, std::size_t start, std::size_t from,
                                              std::size_t to, std::string_view typed) {
    const std::size_t n = rows.size();
    if (n == 0) return std::nullopt;
    // Counting in steps lets a caller split one search over several calls. With 10 rows and start
    // 8, steps 0 to 3 look at rows 8, 9, 0 and 1; the result is the row, not the step.
    for (std::size_t i = from; i < to; ++i) {
        const std::size_t r = (i + start) % n;
        if (i18n::lower_text(rows.row(r).cells[app::kFileNameColumn]).starts_with(typed)) return r;
    }
    return std::nullopt;
}

// The left-to-right isolate keeps dates and figures in their written order inside right-to-left
// text, while names and descriptions follow their own first strong letter.
std::string cell_text(std::size_t column, std::string_view text) {
    switch (column) {
        case app::kLastTryColumn:
        case app::kAddedColumn:
        case app::kPeersColumn:
        case app::kRatioColumn:
        case app::kUploadColumn:
            return i18n::isolate_text(kLri, text);
        case app::kFileNameColumn:
        case app::kDescriptionColumn:
            return i18n::isolate_text(kFsi, text);
        default:
            return std::string(text);
    }
}

std::string row_label(const app::ListView& view, const ListRow& row) {
    std::string out;
    for (std::size_t c : visible_columns(view)) {
        std::string text;
        // The detail, when there is one, replaces the Status cell's text instead of being added to
        // it.
        if (c == app::kStatusColumn && row.status_detail)
            text = *row.status_detail;
        else if (c == app::kSizeColumn || c == app::kStatusColumn)
            text = replace_double_spaces(row.cells[c]);
        else
            text = row.cells[c];
        // Empty cells are skipped before the separator is added, so the label never has two commas
        // in a row.
        if (text.empty()) continue;
        if (!out.empty()) out += ", ";
        out += text;
    }
    return out;
}

}  // namespace kzo::window
