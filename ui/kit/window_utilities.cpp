/*
 * Each function does its work within one pass and keeps nothing between passes. Status rows and
 * progress meters first register a rectangle with the toolkit, then fill the accessibility node of
 * the id that comes back. Rows, the "Hide tab" button and pixels are mirrored here; the meter's
 * rectangle and the widened button rectangle stay as given.
 */
#include "ui/kit/window_utilities.hpp"

#include <algorithm>

#include "i18n/translate.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/mirror.hpp"

namespace kzo::ui {

namespace {

// In a label "&" marks an access key, so each one is doubled to be read as itself: "R&D" becomes
// "R&&D".
std::string doubled_ampersands(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

}  // namespace

std::string status_row_text(std::string_view label, std::string_view value) {
    std::string text(i18n::translate(label));
    if (!value.empty()) {
        text += ": ";
        text += value;
    }
    return doubled_ampersands(text);
}

void status_row(Ui& ui, Vec2 o, std::uint64_t key, std::string_view label, float y, std::string_view value) {
    const Rect r = mirror(Rect{{o.x + 33, o.y + y - 12}, {o.x + 520, o.y + y + 4}});
    const Id id = Id::from("status-row").with(key).with(label);
    Sense focus_only;
    focus_only.focus = true;
    const Response resp = ui.interact(r, id, focus_only);
    AccessNode& node = ui.ctx().access().node(resp.id);
    node.role = Role::Label;
    node.label = status_row_text(label, value);
    node.bounds = r;
}

void publish_progress_meter(Ui& ui, Rect r, Id id, double fraction) {
    const Response resp = ui.interact(r, id, Sense::hover_only());
    AccessNode& node = ui.ctx().access().node(resp.id);
    node.role = Role::ProgressIndicator;
    node.bounds = r;
    node.num_min = 0;
    node.num_max = 100;
    node.num_value = 100.0 * std::clamp(fraction, 0.0, 1.0);
}

Rect right_aligned_button_rect(Ui& ui, Rect r, std::string_view caption, float max_width) {
    const float width = button_width(ui.ctx(), caption, r.width(), max_width);
    return Rect{{r.max.x - width, r.min.y}, r.max};
}

bool hide_tab_button(Ui& ui, float left, float top) {
    const Rect designed{{left + 401, top + 163}, {left + 497, top + 184}};
    // Widened first and mirrored afterwards: the fixed edge is the right one in design
    // coordinates, so mirroring has to come last.
    const Rect r = right_aligned_button_rect(ui, designed, "Hide tab", 190);
    return access_key_button(ui, mirror(r), "Hide tab", ButtonKind::Normal, false, true, 0).clicked();
}

void paint_pixel(Painter& p, float x, float y, Rgba8 colour) {
    // The extra 1 is the square's own width: with an axis value of 100, x = 10 covers 10..11 and
    // lands on 89..90.
    if (const auto axis = mirror_axis()) x = *axis - 1 - x;
    p.rect(Rect{{x, y}, {x + 1, y + 1}}, Radii{}, colour);
}

std::optional<std::string> value_set_requested(Ui& ui, Id id) {
    std::optional<std::string> asked;
    for (const auto& ev : ui.input().events()) {
        const auto* a = std::get_if<Event::Access>(&ev.what);
        // With several requests in one frame the last one wins.
        if (a != nullptr && a->target == id && a->action == AccessAction::SetValue) asked = a->value;
    }
    return asked;
}

}  // namespace kzo::ui
