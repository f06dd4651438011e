#include "app/window/dialogs/tools/release_notes.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/text.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/line_layout.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/scroll_bars.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/edit_menu.hpp"

namespace kzo::ui {

std::string strip_links(std::string_view line) {
    std::string out;
    for (;;) {
        const std::size_t open = line.find('[');
        const std::size_t middle = open == std::string_view::npos ? open : line.find("](", open + 1);
        const std::size_t close = middle == std::string_view::npos ? middle : line.find(')', middle + 2);
        if (close == std::string_view::npos) {
            out.append(line);
            return out;
        }
        out.append(line.substr(0, open)).append(line.substr(open + 1, middle - open - 1));
        line.remove_prefix(close + 1);
    }
}

namespace {

std::string cleaned(std::string_view text) {
    std::string out;
    const std::string linked = strip_links(text);
    const std::string_view rest = linked;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '`') continue;
        if (rest[i] == '*' && i + 1 < rest.size() && rest[i + 1] == '*') {
            ++i;
            continue;
        }
        out.push_back(rest[i]);
    }
    return out;
}

}  // namespace

std::string flatten_release_notes(std::string_view notes) {
    std::vector<std::string> lines;
    bool fresh = true;  // the next plain line starts a line of its own
    if (notes.ends_with('\n')) notes.remove_suffix(1);
    std::size_t at = 0;
    while (at <= notes.size()) {
        std::size_t end = notes.find('\n', at);
        if (end == std::string_view::npos) end = notes.size();
        const std::string_view line = platform::trim_unicode_space(notes.substr(at, end - at));
        at = end + 1;
        if (line.empty()) {
            lines.emplace_back();
            fresh = true;
        } else if (line.starts_with("- ") || line.starts_with("* ")) {
            lines.push_back("\xe2\x80\xa2 " + cleaned(line.substr(2)));
            fresh = false;
        } else if (line.starts_with('#')) {
            std::string_view heading = line.substr(line.find_first_not_of('#') == std::string_view::npos
                                                       ? line.size()
                                                       : line.find_first_not_of('#'));
            lines.push_back(cleaned(platform::trim_unicode_space_start(heading)));
            fresh = true;
        } else if (lines.empty() || fresh) {
            lines.push_back(cleaned(line));
            fresh = false;
        } else {
            lines.back().append(" ").append(cleaned(line));
        }
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out.append(lines[i]);
    }
    return out;
}

namespace {

std::size_t line_count(Context& ctx, std::string_view text, float x, float right) {
    return layout_lines(ctx, text, ui_font(), std::max(right - x, 1.0f)).size();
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
    const auto full = static_cast<float>(line_count(ctx, text, r.min.x + 6, r.max.x - 6));
    const bool bar = full > visible;
    const float wrap = bar ? r.max.x - 21 : r.max.x - 6;
    const float total = bar ? static_cast<float>(line_count(ctx, text, r.min.x + 6, wrap)) : full;
    const float* stored = ctx.memory().get<float>(id);
    float offset = stored ? *stored : 0;
    const Response area = ui.interact(mirror(r), id.with("area"), Sense{.hover = true, .click = true});
    if (area.contains_pointer) offset += take_wheel_delta(ui, line_height, visible);
    describe_widget(ctx, area, Role::MultilineTextInput, "", true);
    ctx.access().node(area.id).value = std::string(text);
    copyable_text(ctx, area, text);
    (void)menu::copy_menu(ui, area.id, text);
    offset += key_movement(ui.input(), visible, total);
    const float clamped = std::clamp(offset, 0.0f, std::max(total - visible, 0.0f));
    if (stored && clamped != *stored) ctx.request_repaint();
    offset = clamped;
    const Rect inner{{r.min.x + 2, r.min.y + 2}, {r.max.x - 2, r.max.y - 2}};
    Ui clipped = ui.child(mirror(inner), mirror(inner));
    const std::vector<std::string> rows =
        layout_lines(ctx, text, ui_font(), std::max(wrap - r.min.x - 6, 1.0f));
    // The lines in view and the one after it, which the clip cuts.
    const float first = r.min.y + 16 - offset * line_height;
    const auto from = static_cast<std::size_t>(std::floor(offset));
    const std::size_t to = std::min(rows.size(), from + static_cast<std::size_t>(visible) + 1);
    for (std::size_t i = from; i < to; ++i)
        (void)caption_at(clipped, r.min.x + 6, first + static_cast<float>(i) * line_height, rows[i], colour);
    if (bar && draw_scroll_bars(ui, id.with("bar"),
                                mirror(Rect{{r.max.x - 18, r.min.y + 1}, {r.max.x - 1, r.max.y - 1}}), true,
                                total, visible, 1, offset))
        ctx.request_repaint();
    ctx.memory().put(id, offset);
}

}  // namespace kzo::ui
