#include "ui/kit/lists/file_table.hpp"

#include <algorithm>
#include <cmath>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/scroll_bars.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

using TR = theme::Role;

constexpr std::size_t kMaxCellBytes = 1024;

struct WheelRest {
    float rows = 0;
};
struct FirstRow {
    std::size_t row = 0;
};

std::size_t last_first(std::size_t rows, std::size_t visible) {
    return rows > visible ? rows - visible : 0;
}

bool has_bidi_mark(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        i += std::max<std::size_t>(platform::decode_utf8(text, i, cp), 1);
        if (cp == 0x200E || cp == 0x200F || cp == 0x061C || (cp >= 0x202A && cp <= 0x202E) ||
            (cp >= 0x2066 && cp <= 0x2069))
            return true;
    }
    return false;
}

void paint_frame(Ui& ui, Vec2 o, const FileTable& t) {
    Painter p = ui.painter();
    const float e = static_cast<float>(t.visible) * kTableRowHeight;
    auto fill = [&](Rect r, TR role) { fill_rect_snapped(p, mirror(r), theme::theme_colour(role)); };
    fill({{o.x + 17, o.y + 273}, {o.x + 530, o.y + 299 + e}}, TR::ListFrame);
    fill({{o.x + 18, o.y + 274}, {o.x + 529, o.y + 298 + e}}, TR::List);
    fill({{o.x + 19, o.y + 275}, {o.x + 528, o.y + 299}}, TR::Header);
    paint_header_edge(p, mirror_x(o.x + 19), mirror_x(o.x + 527), o.y + 298, false);
    for (float d : t.dividers)
        paint_column_divider(p, mirror_x(o.x + d), o.y + 275, o.y + 299, theme::theme_colour(TR::HeaderSep));
    for (const TableColumn& c : t.columns)
        (void)caption_at(ui, o.x + c.x, o.y + 290, i18n::translate(c.title), theme::theme_colour(TR::Text));
}

// A row's tick box: 13 points, reacting 2 points beyond it, read by assistive technology under the name.
bool row_tick(Ui& ui, Rect box, bool checked, std::string_view name, Id id) {
    Context& ctx = ui.ctx();
    const Response r =
        interact_ignoring_enter(ui, mirror(box.shrunk(-2)), id, Sense{true, true, false, true});
    focus_on_press(ctx, r);
    describe_widget(ctx, r, Role::CheckBox, name, true, checked);
    Painter p = ui.painter();
    if (r.has_focus) paint_focus_ring(ctx, p, mirror(box).shrunk(-1), 0);
    paint_check_box(p, mirror(box), checked, box_state(true, r));
    return r.clicked();
}

void paint_cell(Ui& body, const FileTable& t, Vec2 o, std::size_t r, std::size_t i, float x, float top,
                const std::string& text) {
    const float right = o.x + (i < t.dividers.size() ? t.dividers[i] - 4 : 520);
    const std::string line = table_cell_line(text);
    const FittedLabel l = short_label(body, x, top + 12, line, theme::theme_colour(TR::Text), right);
    const Rect area = l.rect.intersect(body.clip());
    const Id id = Id::of("torrent-table-cell", t.id, r, i);
    const Response resp = body.interact(area, id, Sense{true, true, false, false});
    describe_widget(body.ctx(), resp, Role::Label, line, true);
    copyable_text(body.ctx(), resp, text);
    if (l.cut) resp.hover_text(line);
    if (t.look.copy_menu) t.look.copy_menu(body, resp.id, text);
}

// The rows in view from `first` on, one more half hidden under the body's edge; the tick clicked.
TableClick paint_rows(Ui& ui, Vec2 o, const FileTable& t, Rect body_rect, std::size_t first) {
    TableClick click;
    Ui body = ui.child(mirror(body_rect));
    const std::size_t end = std::min(t.rows, first + t.visible + 1);
    for (std::size_t r = first; r < end; ++r) {
        const std::size_t k = r - first;
        const float top = o.y + 299 + kTableRowHeight * static_cast<float>(k);
        const std::vector<std::string> cells = t.cells ? t.cells(r) : std::vector<std::string>{};
        for (std::size_t i = 0; i < cells.size(); ++i) {
            float x = o.x + (i < t.columns.size() ? t.columns[i].x : 25);
            if (i == 0 && t.tick_boxes) {
                if (const std::optional<bool> tick = t.tick ? t.tick(r) : std::nullopt) {
                    if (k < t.visible && row_tick(body, Rect::from_size({x - 4, top + 2}, {13, 13}), *tick,
                                                  table_cell_line(cells[0]), Id::of("row-check", t.id, r)))
                        click = {true, r};
                    x += 17;
                }
                if (t.look.icon) {
                    Painter p = body.painter();
                    t.look.icon(body, p, cells[0], mirror(Rect::from_size({x - 4, top}, {16, 16})));
                }
                x += 16;
            }
            paint_cell(body, t, o, r, i, x, top, cells[i]);
        }
    }
    return click;
}

}  // namespace

std::string table_cell_line(std::string_view text) {
    std::string line;
    line.reserve(std::min(text.size(), kMaxCellBytes + 3));
    std::size_t i = 0;
    while (i < text.size() && line.size() < kMaxCellBytes) {
        const std::size_t n = std::max<std::size_t>(platform::utf8_sequence_length(text, i), 1);
        if (text[i] == '\n' || text[i] == '\r' || text[i] == '\t')
            line.push_back(' ');
        else
            line.append(text.substr(i, n));
        i += n;
    }
    if (i < text.size()) line += "...";
    if (has_bidi_mark(line) || i18n::contains_right_to_left(line)) return i18n::isolate_text(U'\u2068', line);
    return line;
}

Id table_key(const Ui& ui, std::string_view id) {
    return Id::of("torrent-table", id, ui.area_id());
}

std::size_t table_first_row(Ui& ui, Id key, Rect body, std::size_t rows, std::size_t visible) {
    Memory& memory = ui.ctx().memory();
    std::size_t first = std::min(memory.get_or<FirstRow>(key).row, last_first(rows, visible));
    const std::optional<Vec2> pointer = ui.input().pointer().pos;
    if (!pointer || !body.contains(*pointer) || !ui.clip().contains(*pointer)) return first;
    const float row_height = body.height() / static_cast<float>(std::max<std::size_t>(visible, 1));
    WheelRest& rest = memory.get_or<WheelRest>(key.with("wheel-rest"));
    const float sum = take_wheel_delta(ui, row_height, static_cast<float>(visible)) + rest.rows;
    const float whole = std::trunc(sum);
    rest.rows = sum - whole;
    if (whole < 0)
        first -= std::min(first, static_cast<std::size_t>(-whole));
    else
        first = std::min(first + static_cast<std::size_t>(whole), last_first(rows, visible));
    memory.put(key, FirstRow{first});
    return first;
}

void table_scroll_bar(Ui& ui, Id key, Rect bar, std::size_t rows, std::size_t visible, std::size_t first) {
    if (rows <= visible) return;
    float offset = static_cast<float>(first) * kTableRowHeight;
    if (!draw_scroll_bars(ui, key.with("bar"), bar, true, static_cast<float>(rows) * kTableRowHeight,
                          static_cast<float>(visible) * kTableRowHeight, kTableRowHeight, offset))
        return;
    const float row = std::round(std::max(offset, 0.0f) / kTableRowHeight);
    ui.ctx().memory().put(key, FirstRow{std::min(static_cast<std::size_t>(row), last_first(rows, visible))});
}

std::size_t table_scroll_list(Ui& ui, std::string_view id, Rect rect, std::size_t rows, std::size_t visible) {
    const Id key = table_key(ui, id);
    const std::size_t first = table_first_row(ui, key, mirror(rect), rows, visible);
    table_scroll_bar(ui, key, mirror(Rect{{rect.max.x - 17, rect.min.y}, rect.max}), rows, visible, first);
    return first;
}

TableClick show_file_table(Ui& ui, Vec2 o, const FileTable& t) {
    const float e = static_cast<float>(t.visible) * kTableRowHeight;
    paint_frame(ui, o, t);
    const Id key = table_key(ui, t.id);
    const Rect body{{o.x + 19, o.y + 299}, {o.x + 528, o.y + 297 + e}};
    const std::size_t first = table_first_row(ui, key, mirror(body), t.rows, t.visible);
    const TableClick click = paint_rows(ui, o, t, body, first);
    table_scroll_bar(ui, key, mirror({{o.x + 511, o.y + 275}, {o.x + 528, o.y + 297 + e}}), t.rows, t.visible,
                     first);
    return click;
}

}  // namespace kzo::ui
