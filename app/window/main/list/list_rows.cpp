// The rows area: its accessibility, the wheel, bringing a row into view, the painted rows with their
// cells, marks and tips, the column grid and the two scroll bars.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/list_frame.hpp"
#include "app/window/main/list/row_tips.hpp"
#include "app/window/main/list/status_marks.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/scroll_bars.hpp"
#include "ui/kit/ui_text.hpp"

namespace kzo::window::list_detail {

namespace {

using TR = theme::Role;

constexpr std::size_t kAccessWindow = 300;

Id rows_id() {
    return Id::from("download-list");
}

Rect rows_rect(const ListGeometry& g) {
    return {{g.x0, g.y0}, {g.x1, g.y1}};
}

// The rows that get nodes: all of them up to 300, else a window of 300 around the shown ones.
std::pair<std::size_t, std::size_t> access_window(const ListGeometry& g, std::size_t first) {
    if (g.n <= kAccessWindow) return {0, g.n};
    const std::size_t m = g.rows_that_fit();
    const std::size_t half = m < kAccessWindow ? (kAccessWindow - m) / 2 : 0;
    std::size_t start = first > half ? first - half : 0;
    start = std::min(start, g.n - kAccessWindow);
    return {start, start + kAccessWindow};
}

Rect row_rect(const ListGeometry& g, std::size_t row, std::size_t first) {
    const float y = g.y0 + (static_cast<float>(row) - static_cast<float>(first)) * g.h;
    return {{g.x0, y}, {g.c, y + g.h}};
}

void row_node(ListCall& call, std::size_t row, std::size_t first) {
    const Id id = row_id(row);
    AccessNode& node = call.ctx().access().node(id);
    node.id = id;
    node.parent = rows_id();
    node.role = Role::ListItem;
    const ListRow& r = call.rows.row(row);
    node.label = row_label(call.view, r);
    node.selected = call.is_selected(row);
    node.pos_in_set = std::pair<int, int>{static_cast<int>(row) + 1, static_cast<int>(call.geo.n)};
    node.bounds = mirror(row_rect(call.geo, row, first));
    if (!r.show_progress) return;
    const Id pid = id.with("progress");
    AccessNode& progress = call.ctx().access().node(pid);
    progress.id = pid;
    progress.parent = id;
    progress.role = Role::ProgressIndicator;
    progress.num_value = r.progress;
    progress.num_min = 0;
    progress.num_max = 1;
    progress.bounds = node.bounds;
}

void list_node(ListCall& call) {
    AccessNode& node = call.ctx().access().node(rows_id());
    node.id = rows_id();
    node.role = Role::List;
    node.label = std::string(i18n::translate("Downloads"));
    node.author_id = "downloads";
    node.value = std::to_string(call.geo.n);
    node.bounds = mirror(rows_rect(call.geo));
    if (call.focus) node.active_descendant = row_id(*call.focus);
}

// Accessibility requests on rows of the window, served before painting.
void access_actions(ListCall& call, std::size_t from, std::size_t to) {
    for (const Event& e : call.ui.input().arrived()) {
        const auto* a = std::get_if<Event::Access>(&e.what);
        if (a == nullptr) continue;
        for (std::size_t row = from; row < to; ++row) {
            if (row_id(row) != a->target) continue;
            if (a->action == AccessAction::ScrollIntoView || a->action == AccessAction::Click ||
                a->action == AccessAction::Focus)
                call.g.pending_focus = row;
            if (a->action == AccessAction::Focus || a->action == AccessAction::Click) {
                call.out.select = app::select::Single{row};
                call.ctx().request_repaint();
            }
            if (a->action == AccessAction::Focus) call.g.active = true;
        }
    }
}

void bring_into_view(ListCall& call) {
    if (!call.g.pending_focus) return;
    const ListGeometry& g = call.geo;
    const float y = static_cast<float>(*call.g.pending_focus) * g.h;
    const float m = static_cast<float>(g.rows_that_fit());
    call.g.pending_focus.reset();
    if (y < call.g.scroll_y)
        call.g.scroll_y = y;
    else if (y + g.h > call.g.scroll_y + m * g.h)
        call.g.scroll_y = y + g.h - m * g.h;
}

void paint_background(ListCall& call, Painter& p, std::size_t row, float y) {
    const ListGeometry& g = call.geo;
    const Rect r{{g.x0, y}, {g.c, y + g.h - 1}};
    const bool sel = call.is_selected(row);
    if (sel) fill(p, r, colour(call.g.active ? TR::Selection : TR::SelectionInactive));
    if (call.focus != row || !call.g.active || !keyboard_in_use(call.ctx())) return;
    const Rgba8 c = colour(sel ? TR::SelectionFocus : TR::Text);
    for (float x = g.x0; x <= g.c - 1; x += 2) {
        fill(p, {{x, y}, {x + 1, y + 1}}, c);
        fill(p, {{x, y + g.h - 2}, {x + 1, y + g.h - 1}}, c);
    }
    for (float yy = y; yy <= y + g.h - 2; yy += 2) {
        fill(p, {{g.x0, yy}, {g.x0 + 1, yy + 1}}, c);
        fill(p, {{g.c - 1, yy}, {g.c, yy + 1}}, c);
    }
}

// The masquerade mask of a private-window download, one picture per colour.
const ImageSource& private_mark(Rgba8 c) {
    // Process-wide: a few pictures, one per colour, for every list.
    static std::map<std::uint32_t, ImageSource> cache;
    const std::uint32_t key = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06x", key);
    const std::string svg =
        std::string(
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 24 24" )") +
        R"(fill="none" stroke="#)" + hex + R"(" stroke-width="2" stroke-linecap="round" )" +
        R"(stroke-linejoin="round"><path d="M3 8c3-2 6-1 9 0 3-1 6-2 9 0 0 5-2 9-5 9-2 0-3-2-4-2s-2 2-4 )" +
        R"(2c-3 0-5-4-5-9z"/><path d="M6.5 13c1 .8 2 .8 3 0"/><path d="M14.5 13c1 .8 2 .8 3 0"/></svg>)";
    ImageSource source{std::string("bytes://kzo/list/private-") + hex + ".svg",
                       std::make_shared<const std::vector<std::uint8_t>>(svg.begin(), svg.end())};
    return cache.emplace(key, std::move(source)).first->second;
}

float paint_status_marks(ListCall& call, Painter& p, const ListRow& r, float x, float y, Rgba8 text) {
    if (r.private_note) {
        Rect box{{x, y}, {x + 16, y + 16}};
        paint_image_source(call.ui, p, private_mark(text), mirror(box));
        x += 18;
    }
    const bool sel_active = call.g.active && text == colour(TR::SelectionText);
    if (r.checksum_warning) {
        const Rgba8 c = sel_active ? colour(TR::SelectionText) : colour(TR::Warning);
        paint_image_source(call.ui, p, svg_icon_texture("mark-warn", c, status_mark_body(StatusMark::Warn)),
                           mirror(Rect{{x, y}, {x + 16, y + 16}}));
    } else {
        paint_download_mark(call.ui, p, r.status_icon, x, y, sel_active);
    }
    return x + 18;
}

Rgba8 text_colour(const ListCall& call, std::size_t row, const ListRow& r, std::size_t column) {
    if (call.is_selected(row) && call.g.active) return colour(TR::SelectionText);
    if (r.status_key == "Error" && (column == app::kStatusColumn || column == app::kDescriptionColumn))
        return colour(TR::Error);
    return colour(TR::Text);
}

// The Source badge; whether its text was shortened.
bool paint_badge(ListCall& call, Painter& p, const ColumnSpan& s, const ListRow& r, float y) {
    const std::string_view text = i18n::translate(r.cells[app::kSourceColumn]);
    const std::string shown = fit_text(call.ctx(), ui_font(), text, std::max(0.0f, s.right - s.left - 20));
    const float w = std::round(text_width(call.ctx(), ui_font(), shown));
    const float h = call.geo.h;
    const auto radius = static_cast<std::uint8_t>(std::clamp(std::round((h - 4) / 2), 0.0f, 255.0f));
    const Rect chip{{s.left + 5, y + 2}, {s.left + 5 + w + 12, y + h - 2}};
    const bool torrent = r.cells[app::kSourceColumn] == "Torrent";
    p.rect(mirror(chip), Radii::all(radius), colour(torrent ? TR::ChipTorrent : TR::ChipWeb));
    paint_text_at(call.ctx(), p, s.left + 11, y + 12, shown, colour(TR::ChipText));
    return shown != text;
}

struct CellPaint {
    bool shortened = false;
};

CellPaint paint_cell(ListCall& call, Painter& rows_p, std::size_t row, const ListRow& r, const ColumnSpan& s,
                     float y) {
    Painter p = rows_p.clipped(mirror(Rect{{s.left, call.geo.y0}, {s.right, call.geo.y1}}));
    const Rgba8 tc = text_colour(call, row, r, s.column);
    if (s.column == app::kSourceColumn) return {paint_badge(call, p, s, r, y)};
    float left = s.left + 6;
    if (s.column == app::kFileNameColumn) {
        paint_icon(call.ui, p, IconSpec{IconSpec::FileType{r.file_extension}},
                   mirror(Rect{{s.left + 4, y}, {s.left + 20, y + 16}}));
        left = s.left + 22;
    } else if (s.column == app::kQueueColumn) {
        if (r.in_queue)
            paint_icon(call.ui, p, IconSpec{IconSpec::Silk{"page_white_stack"}},
                       mirror(Rect{{s.left + 2, y}, {s.left + 18, y + 16}}));
    } else if (s.column == app::kStatusColumn) {
        left = paint_status_marks(call, p, r, s.left + 4, y, tc);
    }
    const std::string full = cell_text(s.column, r.cells[s.column]);
    if (full.empty()) return {};
    const std::string shown = fit_text(call.ctx(), ui_font(), full, std::max(0.0f, s.right - 3 - left));
    paint_text_at(call.ctx(), p, left, y + 12, shown, tc);
    return {shown != full};
}

void paint_row(ListCall& call, Painter& p, std::size_t row, float y, const Response& resp) {
    const ListRow& r = call.rows.row(row);
    paint_background(call, p, row, y);
    const auto pos = call.ptr.pos;
    for (const ColumnSpan& s : call.geo.spans) {
        if (s.right < call.geo.x0 || s.left > call.geo.x1) continue;
        const CellPaint cp = paint_cell(call, p, row, r, s, y);
        if (!resp.hovered || !pos || pos->x < s.left || pos->x > s.right - 1 || pos->y < y ||
            pos->y >= y + call.geo.h)
            continue;
        const std::string tip = cell_tip(call, row, r, s.column, cp.shortened);
        if (tip.empty()) continue;
        Response cell = resp;
        cell.id = row_id(row).with(static_cast<std::uint64_t>(s.column));
        call.ctx().show_tooltip(cell, tip);
    }
}

void paint_rows(ListCall& call, const Response& resp) {
    const ListGeometry& g = call.geo;
    Painter p = call.ui.painter().clipped(mirror(rows_rect(g)));
    const std::size_t first = g.first_row(call.g.scroll_y);
    const auto count = static_cast<std::size_t>(std::max(0.0f, std::ceil((g.y1 - g.y0) / g.h)));
    const auto [from, to] = access_window(g, first);
    for (std::size_t row = from; row < std::min(first, to); ++row) row_node(call, row, first);
    for (std::size_t k = 0; k <= count; ++k) {
        const std::size_t row = first + k;
        const float y = g.y0 + static_cast<float>(k) * g.h;
        if (row < g.n) {
            row_node(call, row, first);
            paint_row(call, p, row, y, resp);
        }
        if (g.n > 0) hline(p, g.x0, g.x1 - 1, y + g.h - 1, colour(TR::ListGrid));
    }
    for (std::size_t row = std::max(first + count + 1, from); row < to; ++row) row_node(call, row, first);
}

void take_wheel(ListCall& call, const Response& resp) {
    if (!resp.contains_pointer) return;
    const ListGeometry& g = call.geo;
    const float rows = take_wheel_delta(call.ui, g.h, static_cast<float>(g.rows_that_fit()));
    call.g.scroll_y += rows * g.h;
    for (const Event& e : call.ui.input().events())
        if (const auto* w = std::get_if<Event::Wheel>(&e.what); w && w->delta.x != 0)
            call.g.scroll_x -= w->unit == WheelUnit::Point ? w->delta.x : w->delta.x * 15;
}

}  // namespace

Id row_id(std::size_t row) {
    return Id::of(std::string_view("download-row"), static_cast<std::uint64_t>(row));
}

void rows_pass(ListCall& call) {
    const ListGeometry& g = call.geo;
    const bool keys = !call.g.keyboard_blocked;
    const Response resp = call.ui.interact(mirror(rows_rect(g)), rows_id(), Sense{true, true, true, keys});
    if (resp.has_focus) call.g.active = true;
    list_node(call);
    take_wheel(call, resp);
    const auto [from, to] = access_window(g, g.first_row(call.g.scroll_y));
    access_actions(call, from, to);
    bring_into_view(call);
    call.g.scroll_y = std::clamp(call.g.scroll_y, 0.0f, g.max_scroll_y());
    paint_rows(call, resp);
    // The list keeps the keyboard while it is active and nothing else has it.
    if (call.g.active && keys && !call.ctx().focused()) call.ctx().request_focus(rows_id());
    call.rows_response = resp;
}

void paint_grid_columns(ListCall& call) {
    const ListGeometry& g = call.geo;
    if (g.n == 0) return;
    Painter p = call.ui.painter().clipped(mirror(rows_rect(g)));
    for (const ColumnSpan& s : g.spans) vline(p, s.right, g.y0, g.y1 - 1, colour(TR::ListGrid));
}

void scroll_bars(ListCall& call) {
    const ListGeometry& g = call.geo;
    const Rect r = g.rect;
    if (g.vbar) {
        const Rect bar{{g.x1, g.header_top}, {r.max.x - 1, g.y1}};
        float value = call.g.scroll_y / g.h;
        if (draw_scroll_bars(call.ui, Id::from("list-vbar"), mirror(bar), true, static_cast<float>(g.n),
                             static_cast<float>(g.rows_that_fit()), 1, value)) {
            call.g.scroll_y = std::round(value) * g.h;
            call.ctx().request_repaint();
        }
    }
    if (g.hbar) {
        const Rect bar{{g.x0, g.y1}, {g.x1, r.max.y - 1}};
        float value = call.g.scroll_x;
        if (draw_scroll_bars(call.ui, Id::from("list-hbar"), mirror(bar), false, g.total_w, g.shown_w, 15,
                             value)) {
            call.g.scroll_x = std::round(value);
            call.ctx().request_repaint();
        }
    }
    if (g.vbar && g.hbar) {
        Painter p = call.ui.painter();
        fill(p, {{g.x1, g.y1}, {r.max.x - 1, r.max.y - 1}}, colour(TR::ScrollCorner));
    }
}

}  // namespace kzo::window::list_detail
