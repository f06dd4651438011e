/*
 * Draws the form's rows from top to bottom, with the lower rows each returning the offset where
 * the next one starts, and writes edits straight into the form. One label column width is worked
 * out first and shared, so the boxes line up. The proxy login and the browser-like box appear only
 * when the form is not for a download. The error is drawn last, so an edit that clears it takes
 * effect in the same frame.
 */
#include "app/window/dialogs/options/subwindows/connection_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/multiline_box.hpp"
#include "ui/kit/controls/number_box.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// The right edge of the boxes, counted from the panel's x; widths below are worked out back from
// it.
constexpr float kRight = 446;

// Takes the untranslated label and measures its translation, rounded up to a whole point.
float label_room(Context& ctx, std::string_view label) {
    return std::ceil(text_width(ctx, ui_font(), i18n::translate(label)));
}

// The label column: wide enough for the labels shown, from 100 to 207.
float label_column(Context& ctx, bool login_rows) {
    // The 22 is the margin of 14 before a label plus the gap of 8 after it. A widest label of 70
    // gives 92, raised to 100; 150 gives 172; 200 gives 222, held at 207, and right_label then
    // cuts the text.
    float widest = std::max(label_room(ctx, "User-Agent:"), label_room(ctx, "Proxy:"));
    if (login_rows) widest = std::max(widest, label_room(ctx, "Proxy user:"));
    return std::min(std::max(100.0f, widest + 22), 207.0f);
}

// A label ending at `right`, cut with "..." to the room from `left`.
void right_label(Ui& ui, float left, float right, float y, std::string_view label) {
    const std::string_view text = i18n::translate(label);
    const Rgba8 colour = theme::theme_colour(TR::Text);
    const float w = text_width(ui.ctx(), ui_font(), text);
    // With `left` 14 and `right` 92, a label 60 wide starts at 32 and is drawn whole; one 90 wide
    // would start at 2, so it is cut instead.
    if (right - w >= left) {
        (void)caption_at(ui, right - w, y, text, colour);
        return;
    }
    (void)paint_fitted_text(ui, right - 1, y, text, colour, left);
    // The whole text is recorded for the label's area, as what was painted is cut.
    remember_caption(ui, text, Rect{{left, y - 14}, {right, y + 4}});
}

// A label as the name of the box it stands for.
std::string without_colon(std::string_view label) {
    std::string name(label);
    if (name.ends_with(':')) name.pop_back();
    return name;
}

// Runs `draw` and clears the form's error when it reports an edit.
template <class Draw>
void edited(app::ConnectionForm& form, Draw&& draw) {
    // `draw` both draws the control and tells whether it changed, so it must run exactly once a
    // frame and must return the changed flag.
    if (draw()) form.error.reset();
}

// `p` is this row's offset and `g` the label column; `t` serves only to make the combo's key.
float proxy_row(Ui& ui, app::ConnectionForm& form, Vec2 o, float g, float p, float t, bool enabled) {
    Context& ctx = ui.ctx();
    right_label(ui, o.x + 14, o.x + g - 8, o.y + p + 15, "Proxy:");
    // The order must match the values of app::ProxyMode, because the index is cast to the mode and
    // back.
    constexpr std::array<std::string_view, 3> kChoices{"As in Options", "No proxy", "This proxy:"};
    float widest = 0;
    for (std::string_view c : kChoices) widest = std::max(widest, label_room(ctx, c));
    // Room for the longest choice, at least 120, but no more than 55% of the space right of the
    // labels so the address box keeps the rest. With `g` at 100 the limit is 190.3: a choice 100
    // wide gives 136, one 200 wide is held at the limit.
    const float combo_w = std::min(std::max(120.0f, widest + 36), 0.55f * (kRight - g));
    const Rect combo{{o.x + g, o.y + p + 1}, {o.x + g + combo_w, o.y + p + 22}};
    const std::string key = "request-proxy-" + std::to_string(static_cast<int>(t));
    const auto chosen =
        menu::combo_box(ui, combo, kChoices, {}, static_cast<std::size_t>(form.proxy_mode), enabled, key);
    if (chosen.changed && chosen.index < kChoices.size()) {
        form.proxy_mode = static_cast<app::ProxyMode>(chosen.index);
        form.error.reset();
    }
    const Rect box{{combo.max.x + 8, o.y + p}, {o.x + kRight, o.y + p + 23}};
    remember_caption(ui, i18n::translate("This proxy:"), Rect{combo.min, combo.max});
    // The mode is read after the combo has run, so choosing "This proxy:" enables the box in the
    // same frame. Other modes only disable it; the typed address stays in the form.
    edited(form, [&] {
        return framed_text_box(ui, mirror(box), form.proxy,
                               enabled && form.proxy_mode == app::ProxyMode::ThisProxy, false,
                               BoxReading::LeftToRight)
            .changed;
    });
    // 23 for the box and 8 of space before the next row.
    return p + 31;
}

float login_rows(Ui& ui, app::ConnectionForm& form, Vec2 o, float g, float q, bool enabled) {
    Context& ctx = ui.ctx();
    right_label(ui, o.x + 14, o.x + g - 8, o.y + q + 15, "Proxy user:");
    const float pass_label = label_room(ctx, "Password:");
    // The user and password boxes share what the password label leaves. With `g` 100 and a label
    // 60 wide each gets (446 - 100 - 8 - 60 - 8) / 2 = 135: user from 100 to 235, label at 243,
    // password from 311 to 446. The lower bound of 0 prevents a negative width.
    const float user_w = std::max(0.0f, (kRight - g - 8 - pass_label - 8) / 2);
    const Rect user{{o.x + g, o.y + q}, {o.x + g + user_w, o.y + q + 23}};
    edited(form, [&] { return framed_text_box(ui, mirror(user), form.proxy_user, enabled, false).changed; });
    (void)caption_at(ui, user.max.x + 8, o.y + q + 15, i18n::translate("Password:"),
                     theme::theme_colour(TR::Text));
    const Rect pass{{user.max.x + 8 + pass_label + 8, o.y + q}, {o.x + kRight, o.y + q + 23}};
    edited(form,
           [&] { return framed_text_box(ui, mirror(pass), form.proxy_password, enabled, true).changed; });
    return q + 31;
}

}  // namespace

// Without the login rows and with `top` 0 the proxy row starts at 180 and the result is 229; with
// them it starts at 206, the login row at 237, and the result is 286.
float connection_settings_panel(Ui& ui, app::ConnectionForm& form, float x, float y, float top,
                                bool enabled) {
    Context& ctx = ui.ctx();
    const Vec2 o{x, y};
    const float t = top;
    const bool login = !form.download_form;
    const float g = label_column(ctx, login);
    right_label(ui, o.x + 14, o.x + g - 8, o.y + t + 15, "User-Agent:");
    edited(form, [&] {
        return framed_text_box(ui, mirror(Rect{{o.x + g, o.y + t}, {o.x + kRight, o.y + t + 23}}),
                               form.user_agent, enabled, false)
            .changed;
    });
    (void)short_label(ui, o.x + g, o.y + t + 37,
                      i18n::translate("Empty: the browser's, or the one set in Options"),
                      theme::theme_colour(TR::TextMuted), o.x + kRight);
    const std::string_view headers_label = i18n::translate("Request headers, one a line (Name: value):");
    (void)short_label(ui, o.x + 14, o.y + t + 59, headers_label, theme::theme_colour(TR::Text), o.x + kRight);
    // Part of the control ids, so panels in one viewport need tops that differ in whole points:
    // 40.2 and 40.9 both give "40". A panel whose top moves gets new ids.
    const std::string salt = std::to_string(static_cast<int>(t));
    edited(form, [&] {
        const Rect r{{o.x + 14, o.y + t + 65}, {o.x + kRight, o.y + t + 139}};
        const Response box =
            multiline_text_box(ui, mirror(r), form.headers, "request-headers-" + salt, enabled);
        a11y_text(ctx, box.id, without_colon(headers_label));
        return box.changed;
    });
    // The check box writes to the form itself, so a change is found by comparing the value before
    // and after.
    const bool had = form.own_connections;
    (void)check_box(ui, o.x + 14, o.y + t + 154, form.own_connections, "Number of connections:", enabled);
    if (had != form.own_connections) form.error.reset();
    // The number box follows the caption: 130 wide puts it at 174 to 238. The cap of 382 makes its
    // 64 points end at 446, level with the other boxes.
    const float r = std::min(label_room(ctx, "Number of connections:") + 44, 382.0f);
    edited(form, [&] {
        const Rect box{{o.x + r, o.y + t + 149}, {o.x + r + 64, o.y + t + 172}};
        // The rule's check refuses a count out of range with its message: the box keeps what was typed.
        const Response spin =
            spin_box(ui, mirror(box), form.connections, 1, form.max_connections,
                     enabled && form.own_connections, "request-conns-" + salt, Settle::AsTyped);
        a11y_text(ctx, spin.id, without_colon(i18n::translate("Number of connections:")));
        return spin.changed;
    });
    float p = t + 180;
    if (login) {
        (void)check_box(ui, o.x + 14, o.y + t + 183, form.browser_like,
                        "Always connect the way a browser does", enabled);
        p += 26;
    }
    float q = proxy_row(ui, form, o, g, p, t, enabled);
    if (login) q = login_rows(ui, form, o, g, q, enabled);
    if (form.error) {
        const std::string error = app::connection_problem_text(*form.error);
        (void)short_label(ui, o.x + 14, o.y + q + 10, error, theme::theme_colour(TR::Error), o.x + kRight);
        // Painted text has no node of its own: the error is announced as a label.
        const Response said =
            ui.interact(mirror(Rect{{o.x + 14, o.y + q - 4}, {o.x + kRight, o.y + q + 14}}),
                        Id::of(ui.viewport(), "readable", "request-error"), Sense::hover_only());
        AccessNode& node = ui.ctx().access().node(said.id);
        node.role = Role::Label;
        // The label holds the whole message, even where the painted line was cut to fit.
        node.label = error;
        node.bounds = said.rect;
    }
    // The room for the error is counted whether or not there is one, so the height does not jump
    // when it comes or goes.
    return q + 18;
}

}  // namespace kzo::window
