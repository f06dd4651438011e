/*
 * Paints and runs single-line text boxes. The public box functions choose frame, colour and
 * alignment and then all go through text_box_core, which prepares the input, runs the shared text
 * edit and afterwards corrects selection, focus and caret. Everything kept between passes, such as
 * the selection, the menu request and the note that a box was empty, lies in the context's memory
 * under keys derived from the box's id, so a changed id starts the box afresh. Order matters:
 * pastes are rewritten and the old selection is read before the edit runs, and a caption must be
 * drawn before the box it names.
 */
#include "ui/kit/controls/text_box.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <variant>
#include <vector>

#include "platform/text/text.hpp"
#include "ui/core/text/text_breaks.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

using TR = theme::Role;

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

// The clamp comes before the narrowing, so 300 gives 255 instead of wrapping. NaN is turned into 0
// first, because converting it to an integer is undefined.
std::uint8_t rounded_radius(float r) {
    return static_cast<std::uint8_t>(std::isnan(r) ? 0 : std::clamp(std::round(r), 0.0f, 255.0f));
}

Radii field_radii() {
    return Radii::all(rounded_radius(theme::theme_size(theme::Size::Radius)));
}

// Halves each channel, alpha included, and rounds halves up: 255 becomes 128 and 5 becomes 3.
Rgba8 half_strength(Rgba8 c) {
    auto h = [](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::clamp(std::trunc(v * 0.5f + 0.5f), 0.0f, 255.0f));
    };
    return Rgba8{h(c.r), h(c.g), h(c.b), h(c.a)};
}

// In UTF-8 the characters U+0080 to U+009F are the byte C2 followed by 80 to 9F. A C2 that ends
// the string, or one followed by a higher byte as in a no-break space, is not a match.
bool is_c1_control(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
           static_cast<unsigned char>(s[i + 1]) >= 0x80 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

// Control characters other than line breaks and tabs go; `line_break` and `tab` say what those become.
std::string clean_pasted(std::string_view s, std::string_view line_break, std::string_view tab) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\r' || c == '\n') {
            // Skips the second half of a "\r\n" pair, so that the pair yields one replacement and
            // not two.
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out += line_break;
        } else if (c == '\t') {
            // Tabs are tested before the general rule for control characters, which would drop
            // them.
            out += tab;
        } else if (is_c1_control(s, i)) {
            // Steps over the second byte as well; left in place, it would be a stray byte and
            // break the UTF-8.
            ++i;
        } else if (c >= 0x20 && c != 0x7F) {
            // Bytes from 0x80 up pass here too, so characters of several bytes are copied whole.
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool secondary_release_now(const FrameInput& in) {
    return std::ranges::any_of(in.events(), [](const Event& e) {
        const auto* b = std::get_if<Event::ButtonE>(&e.what);
        return b != nullptr && !b->pressed && b->button == Button::Secondary;
    });
}

std::optional<Vec2> secondary_press_now(const FrameInput& in) {
    for (const auto& e : in.arrived()) {
        const auto* b = std::get_if<Event::ButtonE>(&e.what);
        if (b != nullptr && b->pressed && b->button == Button::Secondary) return b->pos;
    }
    return std::nullopt;
}

// Using up the key takes it from whatever asks later, so this should be called only for the box
// that has the focus.
bool shift_f10(Context& ctx) {
    return ctx.input().consume_key(Modifiers{.shift = true}, Key::F10) > 0;
}

// Changes the paste events in place, so it has to run before the edit reads them.
void rewrite_pastes(FrameInput& in) {
    for (auto& e : in.events()) {
        if (auto* p = std::get_if<Event::Paste>(&e.what)) p->utf8 = flatten_pasted_line(p->utf8);
    }
}

}  // namespace

// Paints the fill, then the border, then a one point line along the bottom. The line covers the
// border there and stops short of the rounded corners by the radius on each side. In the disabled
// and read-only states it has the border's colour and does not stand out.
void paint_field_frame(Painter& p, Rect r, FieldState state) {
    const float radius = theme::theme_size(theme::Size::Radius);
    Rgba8 fill = colour(TR::Field), border = colour(TR::FieldBorder), bottom = colour(TR::FieldBottom);
    if (state == FieldState::Disabled) {
        fill = colour(TR::FieldDisabled);
        border = bottom = colour(TR::FieldDisabledBorder);
    } else if (state == FieldState::ReadOnly) {
        fill = colour(TR::FieldReadonly);
        border = bottom = colour(TR::FieldReadonlyBorder);
    }
    p.rect(r, field_radii(), fill);
    p.rect_stroke(r, field_radii(), Stroke{theme::theme_size(theme::Size::Border), border},
                  StrokeKind::Inside);
    fill_rect_snapped(p, {{r.min.x + radius, r.max.y - 1}, {r.max.x - radius, r.max.y}}, bottom);
}

void paint_field_focus(Painter& p, Rect r) {
    const Rgba8 accent = colour(TR::Accent);
    // A theme setting beyond the list of styles falls back to the last one. The list must hold at
    // least one entry, since the size minus one would wrap round otherwise.
    const auto style = theme::control_styles(theme::Control::FieldFocus)[std::min<std::size_t>(
        theme::theme_control(theme::Control::FieldFocus),
        theme::control_styles(theme::Control::FieldFocus).size() - 1)];
    if (style == "ring") {
        p.rect_stroke(r, field_radii(), Stroke{2, half_strength(accent)}, StrokeKind::Inside);
        return;
    }
    if (style == "border") {
        p.rect_stroke(r, field_radii(), Stroke{theme::theme_size(theme::Size::Border), accent},
                      StrokeKind::Inside);
        return;
    }
    // Any style other than the two above becomes a line along the bottom edge.
    const float line = theme::theme_size(theme::Size::FocusLine);
    if (theme::theme_flag(theme::Flag::FocusLineStraight)) {
        fill_rect_snapped(p, {{r.min.x + 1, r.max.y - line}, {r.max.x - 1, r.max.y}}, accent);
        return;
    }
    // Fills the whole rounded box but lets only the bottom band through, so that the ends of the
    // line follow the curve of the corners.
    Painter band = p.clipped({{r.min.x, r.max.y - line}, {r.max.x, r.max.y}});
    band.rect(r, field_radii(), accent);
}

// Line breaks at the ends are cut off before the rest turn into spaces, so a copied line with its
// break gains no trailing space: "a\r\nb\n" is cut to "a\r\nb" and becomes "a b". Spaces and tabs
// at the ends are not trimmed.
std::string flatten_pasted_line(std::string_view text) {
    const std::size_t first = text.find_first_not_of("\r\n");
    // Covers empty text and text made only of breaks. Without this return, substr would get npos
    // as its start and throw.
    if (first == std::string_view::npos) return clean_pasted({}, " ", " ");
    const std::size_t last = text.find_last_not_of("\r\n");
    return clean_pasted(text.substr(first, last + 1 - first), " ", " ");
}

std::string flatten_pasted_lines(std::string_view text) {
    return clean_pasted(text, "\n", "\t");
}

// Measures the box from its parent's corner, so scrolling does not change the id. Two boxes at the
// same place in one window would share their state. The number kept for the dialog's opening makes
// the id differ from one opening to the next, so a reopened dialog does not inherit old carets.
Id text_box_id(const Ui& ui, Rect r) {
    const Vec2 design = r.min - ui.max_rect().min + ui.id_origin();
    const auto* opening = ui.ctx().memory().get<std::uint64_t>(ui.viewport().with("dialog-opening"));
    return Id::of(ui.viewport(), "text-box", sat_i32(design.x), sat_i32(design.y),
                  opening ? *opening : std::uint64_t{0});
}

// The offsets count bytes, so the end is the string's size and not its number of characters.
void select_all_text(Context& ctx, Id id, std::string_view text) {
    TextEditState& st = ctx.memory().text_edit(id);
    st.anchor = 0;
    st.caret = text.size();
}

// Gives the anchor first and the caret second, so the first number is the larger one after
// selecting backwards. A box that has no edit state yet gives nothing.
std::optional<TextSelection> saved_selection(Context& ctx, Id id) {
    const auto* st = ctx.memory().get<TextEditState>(id.with("text-edit"));
    if (st == nullptr) return std::nullopt;
    return TextSelection{st->anchor, st->caret};
}

// Runs after the edit, with the selection saved before it, and puts back what a right click
// disturbed. It returns true when it changed the selection or asked for the focus.
bool keep_selection_on_right_click(Context& ctx, const TextEditOutput& edit, bool frame_had_pointer,
                                   std::optional<TextSelection> saved, std::string_view text, bool masked) {
    const FrameInput& in = ctx.input();
    const auto& ptr = in.pointer();
    const auto press = secondary_press_now(in);
    // Press, hold and release all count, since each of them could disturb the selection. While the
    // primary button is down, the user may be selecting by dragging, and nothing is touched.
    const bool counts = (ptr.is_down(Button::Secondary) || secondary_release_now(in) || press) &&
                        !ptr.is_down(Button::Primary);
    const Response& r = edit.response;
    const bool edit_has_pointer = r.hover_pos.has_value() || r.interact_pos.has_value();
    if (!counts || !(edit_has_pointer || frame_had_pointer)) return false;
    bool asked_focus = false;
    // The pointer is on the frame's margin, which the edit does not cover, so the edit would not
    // take the focus by itself.
    if (!edit_has_pointer && !r.has_focus) {
        ctx.request_focus(r.id);
        asked_focus = true;
    }
    auto* st = ctx.memory().get_mut<TextEditState>(r.id.with("text-edit"));
    if (st == nullptr) return false;
    const TextSelection current{st->anchor, st->caret};
    // With nothing saved, the current selection is its own target and no change follows.
    TextSelection keep = saved.value_or(current);
    if (edit_has_pointer && press && saved && edit.block) {
        // Where the click landed: the core's edit leaves its caret alone on a secondary press.
        std::size_t at = edit.block->hit(*press - edit.text_origin);
        // In a masked box the hit is an offset into the bullets and has to be translated into one
        // in the real text.
        if (masked) at = real_offset(text, at);
        at = std::min(at, text.size());
        // Sorted because the anchor may lie behind the caret. With 0 and 3 saved, a click at 1
        // keeps the selection and one at 11 leaves a bare caret at 11; both ends count as inside.
        const auto [lo, hi] = std::minmax(saved->first, saved->second);
        keep = (lo != hi && at >= lo && at <= hi) ? *saved : TextSelection{at, at};
    }
    const bool changed = keep != current;
    if (changed) {
        st->anchor = keep.first;
        st->caret = keep.second;
    }
    // The edit has already run with the other selection or without the focus, so this pass is
    // given up and drawn again.
    if (changed || asked_focus) ctx.request_discard("a right-click keeps a text box's selection");
    return changed || asked_focus;
}

// One counter serves all boxes of a context. It is raised before it is returned, so the first
// number is 1 and 0 stays free to mean no request.
std::uint64_t request_clipboard_text(Context& ctx) {
    return ++ctx.memory().get_or<std::uint64_t>(Id::from("clipboard-request"));
}

namespace {
// Process-wide: set once at start-up, before any window draws, read by every box of every window.
std::atomic<EditMenuRunner> edit_menu_runner{nullptr};
}  // namespace

void set_edit_menu_runner(EditMenuRunner runner) {
    edit_menu_runner.store(runner);
}

bool run_edit_menu(Ui& ui, Id box, std::string& text, bool masked, bool multiline) {
    const EditMenuRunner runner = edit_menu_runner.load();
    // Without a runner no menu is shown and the result is false. The pointer is loaded once, so
    // the test and the call see the same value.
    return runner != nullptr && runner(ui, box, text, masked, multiline);
}

// Stores the place and the request number under two keys of the same box. Opening the menu again
// overwrites both, and the higher number tells the new request from the old.
void open_edit_menu_at(Context& ctx, Id id, Vec2 position) {
    const Id menu = id.with("edit-menu");
    ctx.memory().put(menu, position);
    ctx.memory().put(menu.with("clipboard"), request_clipboard_text(ctx));
}

std::optional<EditMenuRequest> edit_menu_request(Context& ctx, Id id) {
    const Id menu = id.with("edit-menu");
    const auto* pos = ctx.memory().get<Vec2>(menu);
    if (pos == nullptr) return std::nullopt;
    const auto* number = ctx.memory().get<std::uint64_t>(menu.with("clipboard"));
    return EditMenuRequest{*pos, number ? *number : 0};
}

// Looks for a caption in the same row or closely above the box and returns it without access
// marks, closing colons and outer spaces. A match uses the caption up, so it cannot name a second
// box; one that does not match stays for a later box in the same pass.
std::optional<std::string> caption_label_for(Context& ctx, ViewportId window, Rect box) {
    const Id key = window.with("last-caption");
    const auto* rec = ctx.memory().get<CaptionRecord>(key);
    if (rec == nullptr || rec->pass != ctx.pass().number) return std::nullopt;
    Rect cap = rec->rect;
    // Turns both rectangles back to the left-to-right layout, so that the comparisons below need
    // only one form. The left and right edges change places in the process.
    if (const auto axis = mirror_axis()) {
        cap = {{*axis - cap.max.x, cap.min.y}, {*axis - cap.min.x, cap.max.y}};
        box = {{*axis - box.max.x, box.min.y}, {*axis - box.min.x, box.max.y}};
    }
    const bool same_row = cap.min.y < box.max.y && box.min.y < cap.max.y && cap.min.x <= box.min.x + 4;
    // The caption's bottom may lie from 24 points above the box's top to 3 points below it, and
    // the caption must end before the box's right edge.
    const bool above = cap.max.y >= box.min.y - 24 && cap.max.y <= box.min.y + 3 && cap.max.x < box.max.x;
    if (!same_row && !above) return std::nullopt;
    // Copied before the removal, because the record belongs to the entry that is removed next.
    std::string text = rec->text;
    ctx.memory().remove(key);
    while (!text.empty() && text.back() == ':') text.pop_back();
    std::erase(text, '&');
    return std::string(platform::trim_ascii_whitespace(text));
}

// Takes the text typed by Alt plus a letter out of the input while the body runs, so that an
// access key does not write into the box. The held events return afterwards for whoever comes
// next, behind the other events.
void withhold_alt_text(Ui& ui, const std::function<void()>& body) {
    FrameInput& in = ui.input();
    bool after_alt = false;
    std::vector<Event> held;
    std::erase_if(in.events(), [&](const Event& e) {
        if (const auto* k = std::get_if<Event::KeyE>(&e.what); k != nullptr && k->pressed) {
            // Each key press decides anew for the text that follows it. Ctrl with Alt is let
            // through, since AltGr arrives that way on some keyboards and types real characters.
            after_alt = k->mods.alt && !k->mods.ctrl && !k->mods.super;
        } else if (after_alt && std::holds_alternative<Event::Text>(e.what)) {
            held.push_back(e);
            return true;
        }
        return false;
    });
    body();
    ui.input().append(std::move(held));
}

Response text_box_core(Ui& ui, Rect r, std::string& text, bool enabled, bool masked, float margin,
                       Rgba8 text_colour, Align align, BoxReading reading) {
    Context& ctx = ui.ctx();
    const Id id = text_box_id(ui, r);
    // Centres the text by height: a 21 point box gives floor(6.5) = 6, and the edit area below
    // runs from 3 to 16 points under the top.
    const float inset = std::floor((r.height() - 8) * 0.5f);
    bool frame_had_pointer = false;
    if (enabled) {
        const Id frame_id = id.with("frame");
        ctx.memory().put(id.with("frame"), frame_id);
        // The frame takes the pointer over the whole rectangle, so a click on the margin beside
        // the text also gives the focus or opens the menu. A disabled box skips this and shows no
        // text cursor.
        const Response frame = ui.interact(r, frame_id, Sense{true, true, false, false});
        if (frame.hovered) frame.cursor(CursorIcon::Text);
        if (frame.clicked_by[0]) ctx.request_focus(id);
        if (frame.secondary_clicked() && frame.interact_pos) open_edit_menu_at(ctx, id, *frame.interact_pos);
        frame_had_pointer = frame.interact_pos.has_value() || frame.hover_pos.has_value();
    }
    const Id empty_flag = id.with("was-empty");
    // The box was empty in an earlier pass and has text now, so the caret goes behind it. The note
    // is removed first, so that this happens once and later caret moves are left alone.
    if (!text.empty() && ctx.memory().contains(empty_flag)) {
        ctx.memory().remove(empty_flag);
        TextEditState& st = ctx.memory().text_edit(id);
        st.caret = st.anchor = text.size();
    }
    if (enabled && ctx.focused() == id) rewrite_pastes(ui.input());
    const float inner = (r.max.x - margin) - (r.min.x + margin);
    // Right alignment holds only while the painted text fits; a wider one goes left so that its
    // beginning stays visible. A masked box is measured by one bullet for each grapheme, as that
    // is what the user sees.
    if (align == Align::Right) {
        const std::string shown = masked ? [&] {
            std::string b;
            for (std::size_t i = grapheme_count(text); i > 0; --i) b += "•";
            return b;
        }()
                                         : text;
        if (text_width(ctx, ui_font(), shown) > inner) align = Align::Left;
    }
    TextEditOptions opt;
    opt.font = ui_font();
    opt.text_colour = opt.caret_colour = text_colour;
    opt.password = masked;
    opt.align = align;
    opt.direction = reading == BoxReading::Interface && ui_is_rtl() ? Dir::Rtl : Dir::Ltr;
    // Must be read before the edit runs, which may already change the selection on this pass's
    // click.
    const auto saved = saved_selection(ctx, id);
    Ui child = ui.child({{r.min.x + margin, r.min.y + inset - 3}, {r.max.x - margin, r.min.y + inset + 10}});
    if (!enabled) child.disable();
    TextEditOutput out;
    withhold_alt_text(child, [&] { out = text_edit(child, child.max_rect(), id, text, opt); });
    keep_selection_on_right_click(ctx, out, frame_had_pointer, saved, text, masked);
    if (enabled && out.response.secondary_clicked() && out.response.interact_pos)
        open_edit_menu_at(ctx, id, *out.response.interact_pos);
    // The key is tested last, so that a box without the focus does not use it up.
    if (enabled && out.response.has_focus && shift_f10(ctx)) open_edit_menu_at(ctx, id, {r.min.x, r.max.y});
    release_focus_if_disabled(ctx, id, enabled);
    if (auto name = caption_label_for(ctx, ui.viewport(), r)) ctx.access().node(id).label = std::move(*name);
    const auto& ptr = ctx.input().pointer();
    // Focus that arrives with no mouse button involved, as by Tab, selects everything. After a
    // click the caret stays where the click put it.
    if (out.response.gained_focus && ptr.down.none() && !ptr.any_pressed && !ptr.any_released)
        select_all_text(ctx, id, text);
    if (text.empty() && !ctx.memory().contains(empty_flag)) ctx.memory().put(empty_flag, true);
    // The menu places the caret and selection itself (an Undo of a Cut brings the selection back).
    if (enabled && run_edit_menu(ui, id, text, masked, false)) ctx.memory().remove(empty_flag);
    return out.response;
}

Response text_box(Ui& ui, Rect r, std::string& text, bool enabled, bool masked, float margin,
                  BoxReading reading) {
    const Rgba8 c = enabled ? colour(TR::Text) : colour(TR::TextDisabled);
    return text_box_core(ui, r, text, enabled, masked, margin, c, mirror_axis() ? Align::Right : Align::Left,
                         reading);
}

Response framed_text_box(Ui& ui, Rect r, std::string& text, bool enabled, bool masked, BoxReading reading) {
    Painter p = ui.painter();
    paint_field_frame(p, r, enabled ? FieldState::Normal : FieldState::Disabled);
    Response resp = text_box(ui, r, text, enabled, masked, 5, reading);
    // Known only after the box has run, so the focus paint goes on top of the frame and the text.
    if (resp.has_focus) paint_field_focus(p, r);
    return resp;
}

// Aligns against the reading direction: right in a left-to-right layout and left in a mirrored
// one. The content itself reads left to right in both.
Response end_aligned_text_box(Ui& ui, Rect r, std::string& text, bool enabled) {
    Painter p = ui.painter();
    paint_field_frame(p, r, enabled ? FieldState::Normal : FieldState::Disabled);
    const Rgba8 c = enabled ? colour(TR::Text) : colour(TR::TextDisabled);
    Response resp = text_box_core(ui, r, text, enabled, false, 5, c,
                                  mirror_axis() ? Align::Left : Align::Right, BoxReading::LeftToRight);
    if (resp.has_focus) paint_field_focus(p, r);
    return resp;
}

// Paints no frame, so the caller has to supply one. The margin matches the framed box, which keeps
// their texts in line.
Response plain_text_box(Ui& ui, Rect r, std::string& text, bool enabled, BoxReading reading) {
    return text_box(ui, r, text, enabled, false, 5, reading);
}

}  // namespace kzo::ui
