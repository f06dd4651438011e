#pragma once
// The steps of one download_list call and the geometry they share; inside the list view only.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/download_list.hpp"
#include "app/window/main/list/list_columns.hpp"
#include "app/window/main/list/list_gestures.hpp"
#include "app/window/main/list/list_row.hpp"
#include "model/item.hpp"
#include "ui/core/context.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window::list_detail {

inline constexpr float kBar = 17;

inline Rgba8 colour(theme::Role role) {
    return theme::theme_colour(role);
}

// The pointer's part of this frame, in unmirrored points.
struct PointerFrame {
    std::optional<Vec2> pos;
    std::optional<Vec2> press;  // a primary press in this frame
    Modifiers press_mods;
    bool released = false;  // a primary release in this frame
    bool primary_down = false;
    bool any_down = false;
    bool any_pressed = false;
    Modifiers mods;
    double time = 0;
};

struct ListGeometry {
    Rect rect;
    float header_top = 0, header_bottom = 0;  // the band: header_top .. header_bottom
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;     // the rows area
    float h = 18;                             // row height
    float header_h = 20;
    float view_w = 0, view_h = 0, shown_w = 0;
    float total_w = 0;
    float c = 0;  // the last column's right edge
    bool vbar = false, hbar = false;
    std::size_t n = 0;
    std::vector<ColumnSpan> spans;

    std::size_t first_row(float scroll_y) const;
    std::size_t rows_that_fit() const;
    bool in_rows(Vec2 p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
    bool in_band(Vec2 p) const { return p.x >= x0 && p.x <= x1 && p.y >= header_top && p.y < header_bottom; }
    float max_scroll_y() const;
};

// The inputs of one call, bound together.
struct ListCall {
    Ui& ui;
    app::ListView& view;
    ListGestures& g;
    RowSource& rows;
    std::span<const bool> selected;
    std::optional<std::size_t> focus;
    std::span<const std::uint64_t> ids;
    std::span<const model::Item> items;
    ListGeometry geo;
    PointerFrame ptr;
    ListOutcome out;
    Response rows_response;

    bool is_selected(std::size_t row) const { return row < selected.size() && selected[row]; }
    Context& ctx() const { return ui.ctx(); }
};

// Left edge at x (mirrored), baseline at y; the text's width.
float paint_text_at(Context& ctx, Painter& p, float x, float y, std::string_view text, Rgba8 c);
// A rectangle given in unmirrored points, painted mirrored.
void fill(Painter& p, Rect r, Rgba8 c);
void hline(Painter& p, float x_from, float x_to, float y, Rgba8 c);
void vline(Painter& p, float x, float y_from, float y_to, Rgba8 c);

// The toolkit id of a row's node ("download-row", row).
Id row_id(std::size_t row);

PointerFrame read_pointer(Ui& ui);
void layout_geometry(ListCall& call);

void list_keyboard(ListCall& call);
void header_pass(ListCall& call);
void rows_pass(ListCall& call);
void rows_mouse(ListCall& call);
void paint_grid_columns(ListCall& call);
void paint_ghost(ListCall& call);
void scroll_bars(ListCall& call);

// Filters.
struct FilterButton {
    Rect rect;
    bool takes_room = false;  // the caption loses 14 points
};
Rect filter_button_rect(const ListCall& call, const ColumnSpan& span);
// The glyph of one header cell; whether the caption lost its room.
bool paint_cell_filter(ListCall& call, const ColumnSpan& span, bool hot);
// A primary click on a filter button toggles its popup; true when the click was one.
bool filter_button_click(ListCall& call, float x, float y);
void filter_popup_pass(ListCall& call);
void paint_filter_glyph(Painter& p, Rect r, Rgba8 c);

}  // namespace kzo::window::list_detail
