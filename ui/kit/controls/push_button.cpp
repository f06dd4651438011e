/*
 * Draws push buttons and works out the widths and positions that button rows need. push_button
 * takes the pointer and key input first, paints the face for the resulting state, then paints the
 * caption, and only there learns whether Alt plus the access letter was pressed. It therefore adds
 * that activation to the response afterwards. The width helpers measure the translated caption
 * without its "&", so a row can be laid out before its buttons are drawn.
 */
#include "ui/kit/controls/push_button.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

float round_half_away(float v) {
    return std::round(v);
}

// The letter is kept as a byte offset, not a character index, and is empty when no letter is
// marked.
struct Caption {
    std::string shown;
    std::optional<std::size_t> letter_byte;  // in `shown`
};

// The first "&" marks the next character; a trailing one stays visible and marks nothing.
Caption split_caption(std::string_view caption) {
    // "Save &As" has its mark at byte 5 and is shown as "Save As"; the "A" moves into byte 5, so
    // the same offset now names the letter. A later "&" stays in the text.
    const std::size_t amp = caption.find('&');
    if (amp == std::string_view::npos || amp + 1 == caption.size())
        return {std::string(caption), std::nullopt};
    std::string shown(caption.substr(0, amp));
    shown += caption.substr(amp + 1);
    return {shown, amp};
}

WidgetState button_state(ButtonKind kind, const Response& r) {
    if (kind == ButtonKind::Disabled) return WidgetState::Disabled;
    // Pressed needs the pointer still over the button, so dragging off while holding drops the
    // pressed look.
    if (r.down_on && r.contains_pointer) return WidgetState::Pressed;
    return r.hovered ? WidgetState::Hot : WidgetState::Normal;
}

// Gives the height passed to the text painter: 13 below the top for buttons up to 21 high, then
// growing with the height, so 30 gives floor(22 / 2) + 7 = 18. An ellipsis alone is placed from
// the middle instead.
float caption_y(Rect r, std::string_view text) {
    const float h = r.height();
    if (platform::trim_ascii_whitespace(text) == kEllipsis) return r.min.y + round_half_away(h / 2) + 1;
    if (h <= 21) return r.min.y + 13;
    return r.min.y + std::floor((h - 8) / 2) + 7;
}

// The caption, its underline while cues are shown, and whether Alt plus its letter was pressed.
struct CaptionResult {
    bool shortened = false;
    bool access_key = false;
};

CaptionResult paint_caption(Ui& ui, Painter& p, Rect r, std::string_view caption, ButtonKind kind,
                            Rgba8 colour) {
    Context& ctx = ui.ctx();
    const FontId font = ui_font(TextStyle::Button);
    Caption c = split_caption(caption);
    CaptionResult out;
    if (text_width(ctx, font, c.shown) > r.width() - 4) {
        c.shown = fit_text(ctx, font, c.shown, r.width() - 4);
        // The offset belongs to the full caption and may not fit the shortened one. Clearing it
        // also means that a shortened caption has no underline and takes no access key.
        c.letter_byte.reset();
        out.shortened = true;
    }
    // Measured again because the text may have been shortened, and centring needs the width really
    // drawn.
    const float w = text_width(ctx, font, c.shown);
    const float x = round_half_away((r.min.x + r.max.x) / 2 - w / 2);
    const float y = caption_y(r, c.shown);
    paint_text_block(ctx, p, x, y, layout_text(ctx, font, c.shown, colour), colour);
    if (!c.letter_byte) return out;
    const auto letter_cp = platform::next_code_point(c.shown, *c.letter_byte);
    const std::string letter = c.shown.substr(*c.letter_byte, letter_cp.length);
    update_keyboard_cues(ctx);
    if (keyboard_cues_shown(ctx)) {
        // The span is looked up by character while the letter is stored by byte: in "Über" the "b"
        // is at byte 2 but has index 1.
        const std::size_t index =
            platform::code_point_count(std::string_view(c.shown).substr(0, *c.letter_byte));
        const auto [x0, x1] = access_letter_span(ctx, font, c.shown, index, x);
        fill_rect_snapped(p, {{x0, y + 3}, {x1 + 1, y + 4}}, colour);
    }
    // The kind is tested first, so a disabled button leaves the key press in the input.
    out.access_key = kind != ButtonKind::Disabled && take_access_key(ctx, letter);
    return out;
}

}  // namespace

Id widget_id(const Ui& ui, std::string_view kind, Rect r) {
    // Two widgets of one kind with the same corner in one viewport would share an id, and a widget
    // whose corner moves in the design gets a new one.
    const Vec2 design = r.min - ui.max_rect().min + ui.id_origin();
    return Id::of(ui.viewport(), kind, sat_i32(design.x), sat_i32(design.y));
}

Response push_button(Ui& ui, Rect r, std::string_view caption, ButtonKind kind, bool default_focus) {
    Context& ctx = ui.ctx();
    const Id id = widget_id(ui, "button", r);
    // The id above uses the unmirrored rectangle, so it is the same in both layout directions;
    // drawing and hit testing use the mirrored one.
    const Rect shown = mirror(r);
    const bool enabled = kind != ButtonKind::Disabled;
    Response resp = ui.interact(shown, id, enabled ? Sense::button() : Sense{false, false, false, false});
    release_focus_if_disabled(ctx, id, enabled);
    describe_widget(ctx, resp, Role::Button, i18n::translate(caption), enabled);
    focus_on_press(ctx, resp);
    // Takes Enter out of the input, so that a dialog's default button does not act on the same
    // press.
    if (resp.has_focus) consume_key_press(ctx, Key::Enter, ui.viewport());
    const WidgetState state = button_state(kind, resp);
    const ButtonColours colours =
        button_fill_colour(kind, state, theme::active_palette(), current_button_style());
    Painter p = ui.painter();
    const float radius = paint_button_face(p, shown, kind, state, colours, ButtonShape::Plain);
    const CaptionResult cap = paint_caption(ui, p, shown, caption, kind, colours.text);
    if (cap.access_key) {
        resp.keyboard_activated = true;
        ctx.access().event(id, AccessEvent::Click);
    }
    // The default button shows the ring only while no widget has the focus.
    if (resp.has_focus || (default_focus && !ctx.focused())) {
        paint_focus_ring(ctx, p, shown.shrunk(2), std::max(radius - 2, 0.0f));
    }
    hover_text_if(ctx, resp, cap.shortened, without_access_marks(caption));
    return resp;
}

Response access_key_button(Ui& ui, Rect r, std::string_view caption, ButtonKind kind, bool default_focus,
                           bool mark_untranslated, std::size_t letter_index) {
    const std::string_view translated = i18n::translate(caption);
    // A translation equal to its source counts as untranslated.
    if (!mark_untranslated || translated != caption)
        return push_button(ui, r, translated, kind, default_focus);
    std::size_t at = 0;
    // Steps by whole characters, so "&" never splits one: "Save As" with index 5 becomes "Save
    // &As".
    for (std::size_t i = 0; i < letter_index && at < caption.size(); ++i) {
        at += platform::next_code_point(caption, at).length;
    }
    std::string marked(caption.substr(0, at));
    marked += '&';
    marked += caption.substr(at);
    return push_button(ui, r, marked, kind, default_focus);
}

float caption_button_width(Context& ctx, std::string_view caption, float designed_width) {
    std::string plain(i18n::translate(caption));
    std::erase(plain, '&');
    const float w = text_width(ctx, ui_font(TextStyle::Button), plain);
    const float needed = std::ceil(w + 16);
    // With a designed width of 80, a caption of 50 needs 66 and gets it, one of 70 needs 86 but is
    // held at 80, and one of 78 no longer fits and gets 94.
    return w <= designed_width - 4 ? std::min(needed, designed_width) : needed;
}

float fit_label_width(Context& ctx, std::string_view caption, float min_width) {
    std::string plain(i18n::translate(caption));
    std::erase(plain, '&');
    return std::max(std::ceil(text_width(ctx, ui_font(TextStyle::Button), plain) + 24), min_width);
}

float button_width(Context& ctx, std::string_view caption, float designed_width, float limit) {
    // The upper bound is raised to the designed width, since std::clamp needs ordered bounds; a
    // smaller limit therefore gives exactly the designed width.
    return std::clamp(caption_button_width(ctx, caption, designed_width), designed_width,
                      std::max(designed_width, limit));
}

std::vector<ButtonSlot> right_aligned_button_row(Ui& ui,
                                                 std::span<const std::pair<std::string_view, float>> buttons,
                                                 float right, float gap, float limit) {
    std::vector<ButtonSlot> slots(buttons.size());
    // Starting one gap too far right cancels the gap taken off for the last button. With right
    // 300, gap 6 and widths 80 and 90, the slots start at 124 and 210, and the last one ends at
    // 300.
    float pos = right + gap;
    for (std::size_t i = buttons.size(); i-- > 0;) {
        const float w = button_width(ui.ctx(), buttons[i].first, buttons[i].second, limit);
        pos -= w + gap;
        slots[i] = {pos, w};
    }
    return slots;
}

}  // namespace kzo::ui
