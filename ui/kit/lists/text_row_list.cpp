/*
 * Paints the frame and the header, then hands the body below them to `row_list`, which calls back
 * to paint each row's cells and reports selection changes, double clicks and Delete. Enter and
 * typed letters are handled after it returns, so they act on the selection it leaves behind. The
 * same cells reach the row list and type-to-find through one model that gives them different row
 * names. Positions are worked out left to right, and rectangles are mirrored as they are painted.
 */
#include "ui/kit/lists/text_row_list.hpp"

#include <algorithm>
#include <cmath>

#include "i18n/message_format.hpp"
#include "i18n/text_case.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

using TR = theme::Role;

// The rows as the row list sees them: a row's name is its non-empty cells joined, for screen readers.
struct CellRows : RowModel {
    // A reference, so the rows must outlive the model; each model here lives within one call.
    const TextRows& rows;
    bool first_cell_only = false;
    explicit CellRows(const TextRows& r) : rows(r) {}
    std::size_t count() const override { return rows.size(); }
    // The cells "host2" and "2" give "host2, 2", while "host3" and an empty cell give just
    // "host3". In first-cell mode a row without cells gives an empty name, because `front()` on an
    // empty row is undefined.
    std::string name(std::size_t row) const override {
        // Type-to-find: the isolate marks around a site or a path are no letters one types.
        if (first_cell_only)
            return rows[row].empty() ? std::string() : i18n::strip_isolates(rows[row].front());
        std::string out;
        for (const std::string& cell : rows[row]) {
            if (cell.empty()) continue;
            if (!out.empty()) out += ", ";
            out += cell;
        }
        return out;
    }
};

struct ColumnSpan {
    float left = 0, right = 0;
};

// Each column starts where the previous one ends, and the first at the list's own left edge, which
// may differ from `origin_x`. With both at 10 and right edges of 150 and 230, the spans are 10 to
// 160 and 160 to 240.
std::vector<ColumnSpan> spans(float left, float origin_x, std::span<const RowListColumn> columns) {
    std::vector<ColumnSpan> out;
    float from = left;
    for (const RowListColumn& c : columns) {
        out.push_back({from, origin_x + c.right});
        from = origin_x + c.right;
    }
    return out;
}

// One text from x to `right`, cut with "..." and then shown whole on hover.
void cell_text(Ui& ui, Rect area, float x, float y, float right, std::string_view text, Rgba8 colour,
               std::string_view key_a, std::string_view key_b, std::uint64_t key_n) {
    Context& ctx = ui.ctx();
    // A column narrower than its padding would give a negative width, hence the floor of 0.
    const std::string fitted = fit_text(ctx, ui_font(), text, std::max(right - x, 0.0f));
    Painter p = ui.painter();
    caption_at(ctx, p, x, y, fitted, colour);
    if (fitted != text) text_hover(ui, mirror(area), key_a, key_b, key_n, text);
}

void paint_header(Ui& ui, Rect r, std::span<const ColumnSpan> cols, std::span<const RowListColumn> columns,
                  std::string_view id) {
    Painter p = ui.painter();
    const float t = r.min.y;
    fill_rect_snapped(p, mirror(Rect{{r.min.x + 1, t + 1}, {r.max.x - 1, t + 24}}),
                      theme::theme_colour(TR::Header));
    paint_header_edge(p, mirror_x(r.min.x + 1), mirror_x(r.max.x - 2), t + 24, false);
    const Rgba8 text = theme::theme_colour(TR::Text);
    for (std::size_t i = 0; i < cols.size(); ++i) {
        paint_column_divider(p, mirror_x(cols[i].right), t + 2, t + 24, theme::theme_colour(TR::HeaderSep));
        const float x = i == 0 ? r.min.x + 8 : cols[i].left + 7;
        const Rect area{{cols[i].left, t + 1}, {cols[i].right, t + 24}};
        // "head" stands where the row cells pass their row number, so a caption and a cell in the
        // same column never share a hover key.
        cell_text(ui, area, x, t + 17, cols[i].right - 3, i18n::translate(columns[i].caption), text, id,
                  "head", i);
    }
}

// Type-to-find on the first cells, on the text typed this frame.
void find_typed(Ui& ui, std::string_view id, const TextRows& rows, RowListState& state, bool& changed) {
    FrameInput& in = ui.input();
    const Modifiers mods = in.modifiers();
    // Returning before the text events are taken leaves them in the input while one of these
    // modifiers is held.
    if (mods.ctrl || mods.alt || mods.super) return;
    std::string text;
    for (const Event& e :
         in.take_if([](const Event& e) { return std::holds_alternative<Event::Text>(e.what); }))
        text += std::get<Event::Text>(e.what).utf8;
    CellRows firsts(rows);
    firsts.first_cell_only = true;
    // Kept in the context's memory under the list's id, so letters typed in later frames can
    // extend the search.
    TypedFind& find = ui.ctx().memory().get_or<TypedFind>(Id::of("row-list-typed", id));
    const auto hit = type_to_find(find, text, in.time(), state.selected, firsts);
    if (!hit) return;
    // Keeps a change already reported by the row list; a hit on the row already selected adds
    // none.
    changed = changed || state.selected != *hit;
    state.selected = *hit;
    state.reveal = true;
    // This frame's rows were painted before the search ran, so the new selection needs another
    // frame to show.
    ui.ctx().request_repaint();
}

}  // namespace

void list_frame(Ui& ui, Rect rect) {
    Painter p = ui.painter();
    const Rect r = mirror(rect);
    fill_rect_snapped(p, r, theme::theme_colour(TR::List));
    const Rgba8 line = theme::theme_colour(TR::ListFrame);
    fill_rect_snapped(p, Rect{r.min, {r.max.x, r.min.y + 1}}, line);
    fill_rect_snapped(p, Rect{{r.min.x, r.max.y - 1}, r.max}, line);
    fill_rect_snapped(p, Rect{r.min, {r.min.x + 1, r.max.y}}, line);
    fill_rect_snapped(p, Rect{{r.max.x - 1, r.min.y}, r.max}, line);
}

Rect list_rows_rect(Rect rect) {
    // The 26 is the 25-point header plus the body's own top frame line.
    return mirror(Rect{{rect.min.x + 1, rect.min.y + 26}, {rect.max.x - 1, rect.max.y - 1}});
}

std::size_t text_rows_visible(float height) {
    // A height of 154 leaves 129 below the header, which holds seven whole rows of 17.
    return rows_that_fit(height - kTextRowHeader, kTextRowHeight);
}

TextRowListOutcome text_row_list(Ui& ui, float origin_x, Rect rect, std::span<const RowListColumn> columns,
                                 const TextRows& rows, RowListState& state, bool grid, std::string_view id) {
    Context& ctx = ui.ctx();
    list_frame(ui, rect);
    const std::vector<ColumnSpan> cols = spans(rect.min.x, origin_x, columns);
    paint_header(ui, rect, cols, columns, id);
    // The kit's list below the header: its frame is the line under the header and the outer frame.
    const Rect body{{rect.min.x, rect.min.y + kTextRowHeader}, rect.max};
    const std::string caption = state.label;
    // The row list sees the caption without its access mark, "Exceptions:" for "&Exceptions:". The
    // caller's text must be put back after the call, or the mark would be lost.
    state.label = parse_access_key(caption).plain;
    CellRows model(rows);
    const Rgba8 grid_colour = theme::theme_colour(TR::ListGrid);
    const RowListOutcome out = row_list(
        ui, id, body, kTextRowHeight, state, model,
        [&](Ui& row_ui, std::size_t row, Rect r, const RowLook& look) {
            const Rgba8 c = theme::theme_colour(look.focused ? TR::SelectionText : TR::Text);
            // Stops at the shorter of the two, since a row may have fewer cells than there are
            // columns.
            for (std::size_t i = 0; i < cols.size() && i < rows[row].size(); ++i) {
                const float right = std::min(cols[i].right, r.max.x);
                const Rect area{{std::max(cols[i].left, r.min.x), r.min.y}, {right, r.max.y}};
                cell_text(row_ui, area, cols[i].left + 6, r.min.y + 12, right - 3, rows[row][i], c, id,
                          std::to_string(row), i);
            }
            if (!grid) return;
            Painter p = row_ui.painter();
            // The horizontal line takes the last point of the 17-point row, and the vertical ones
            // stop at 16 so that they don't cross it.
            fill_rect_snapped(p, mirror(Rect{{r.min.x, r.min.y + 16}, {r.max.x, r.min.y + 17}}), grid_colour);
            for (const ColumnSpan& s : cols)
                if (s.right + 1 < r.max.x)
                    fill_rect_snapped(p, mirror(Rect{{s.right + 1, r.min.y}, {s.right + 2, r.min.y + 16}}),
                                      grid_colour);
        });
    state.label = caption;
    TextRowListOutcome result;
    result.deleted = out.deleted;
    result.changed = out.changed;
    result.activated = out.double_clicked.has_value();
    // Must be the same id that the row list takes the focus under, or Enter and typing would do
    // nothing.
    const bool focused = ctx.focused() == Id::of("row-list", id);
    if (focused && !rows.empty()) {
        // Without a selection the test stops early and Enter stays in the input. Several presses
        // within one frame count as one activation.
        if (state.selected && ui.input().consume_key(Modifiers{}, Key::Enter) > 0) result.activated = true;
        find_typed(ui, id, rows, state, result.changed);
    }
    return result;
}

}  // namespace kzo::ui
