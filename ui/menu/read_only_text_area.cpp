#include "ui/menu/read_only_text_area.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ui/core/text/bidi.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/line_layout.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/scroll_bars.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/edit_menu.hpp"

namespace kzo::ui::menu {

namespace {

// One row of the area and the direction of the paragraph (source line) it belongs to.
struct AreaRow {
    std::string text;
    Dir dir = Dir::Ltr;
};

// The area's lines, laid out again only when the text, the room, the font or the direction changed.
struct AreaLines {
    std::size_t text_hash = 0;
    std::size_t text_size = 0;
    float left = 0, right = 0;
    FontId font;
    bool rtl = false;
    bool bar = false;
    std::vector<AreaRow> rows;
};

// Each source line is a paragraph whose direction its own text gives (the interface's when it has no
// letter), so English notes read from the left in a right-to-left window and Arabic ones from the right.
std::vector<AreaRow> paragraph_rows(Context& ctx, std::string_view text, const FontId& font, float width) {
    std::vector<AreaRow> rows;
    const Dir interface = ui_is_rtl() ? Dir::Rtl : Dir::Ltr;
    for (std::size_t pos = 0;;) {
        const std::size_t nl = text.find('\n', pos);
        const std::string_view line = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
        const Dir dir = paragraph_direction(line, interface);
        for (std::string& row : layout_lines(ctx, line, font, width)) rows.push_back({std::move(row), dir});
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return rows;
}

const AreaLines& area_lines(Context& ctx, Id id, std::string_view text, Rect r, float visible) {
    AreaLines& kept = ctx.memory().get_or<AreaLines>(id.with("lines"));
    const std::size_t hash = std::hash<std::string_view>{}(text);
    const FontId font = ui_font();
    const bool rtl = ui_is_rtl();
    if (kept.text_hash == hash && kept.text_size == text.size() && kept.left == r.min.x &&
        kept.right == r.max.x && kept.font == font && kept.rtl == rtl)
        return kept;
    kept = AreaLines{hash, text.size(), r.min.x, r.max.x, font, rtl, false, {}};
    kept.rows = paragraph_rows(ctx, text, font, std::max(r.width() - 12, 1.0f));
    if (static_cast<float>(kept.rows.size()) > visible) {
        // Room for the scroll bar: 1 + 17 + 3 points.
        kept.bar = true;
        kept.rows = paragraph_rows(ctx, text, font, std::max(r.width() - 27, 1.0f));
    }
    return kept;
}

// A row from the left of the text column when its paragraph runs left to right, else to the column's
// right edge; the column is mirrored in a right-to-left interface.
void paint_row(Ui& ui, const AreaRow& row, float left, float right, float baseline, Rgba8 colour) {
    if (mirror_axis()) std::tie(left, right) = std::pair(mirror_x(right), mirror_x(left));
    Context& ctx = ui.ctx();
    const auto block = ctx.fonts().line(row.text, ui_font(), colour, row.dir);
    const float x = row.dir == Dir::Ltr ? left : right - block->rect.width();
    Painter p = ui.painter();
    remember_caption(ui, row.text, paint_text_block(ctx, p, x, baseline, block, colour));
}

// Up, Down, Page Up, Page Down, Home and End, each once a frame, whoever has the focus.
float key_movement(FrameInput& in, float visible, float total) {
    const float page = std::max(visible - 1, 1.0f);
    float by = 0;
    if (in.consume_key({}, Key::Up) > 0) by -= 1;
    if (in.consume_key({}, Key::Down) > 0) by += 1;
    if (in.consume_key({}, Key::PageUp) > 0) by -= page;
    if (in.consume_key({}, Key::PageDown) > 0) by += page;
    if (in.consume_key({}, Key::Home) > 0) by -= total;
    if (in.consume_key({}, Key::End) > 0) by += total;
    return by;
}

}  // namespace

void read_only_text_area(Ui& ui, Id id, Rect r, std::string_view text, Rgba8 colour, float line_height) {
    Context& ctx = ui.ctx();
    const float visible = std::max(std::floor((r.height() - 6) / line_height), 1.0f);
    const AreaLines& lines = area_lines(ctx, id, text, r, visible);
    const bool bar = lines.bar;
    const std::vector<AreaRow>& rows = lines.rows;
    const auto total = static_cast<float>(rows.size());
    const float* stored = ctx.memory().get<float>(id);
    float offset = stored ? *stored : 0;
    const Response area = ui.interact(mirror(r), id.with("area"), Sense{.hover = true, .click = true});
    if (area.contains_pointer) offset += take_wheel_delta(ui, line_height, visible);
    describe_widget(ctx, area, Role::MultilineTextInput, "", true);
    ctx.access().node(area.id).value = std::string(text);
    copyable_text(ctx, area, text);
    (void)copy_menu(ui, area.id, text);
    offset += key_movement(ui.input(), visible, total);
    const float clamped = std::clamp(offset, 0.0f, std::max(total - visible, 0.0f));
    if (stored && clamped != *stored) ctx.request_repaint();
    offset = clamped;
    const Rect inner{{r.min.x + 2, r.min.y + 2}, {r.max.x - 2, r.max.y - 2}};
    Ui clipped = ui.child(mirror(inner), mirror(inner));
    // The lines in view and the one after it, which the clip cuts.
    const float first = r.min.y + 16 - offset * line_height;
    const auto from = static_cast<std::size_t>(std::floor(offset));
    const std::size_t to = std::min(rows.size(), from + static_cast<std::size_t>(visible) + 1);
    const float wrap_right = r.max.x - (bar ? 21 : 6);
    for (std::size_t i = from; i < to; ++i)
        paint_row(clipped, rows[i], r.min.x + 6, wrap_right, first + static_cast<float>(i) * line_height,
                  colour);
    if (bar && draw_scroll_bars(ui, id.with("bar"),
                                mirror(Rect{{r.max.x - 18, r.min.y + 1}, {r.max.x - 1, r.max.y - 1}}), true,
                                total, visible, 1, offset))
        ctx.request_repaint();
    ctx.memory().put(id, offset);
}

}  // namespace kzo::ui::menu
