/*
 * Draws the bodies of two small entry forms, one for a site login and one for a server's
 * connection count, with short_row laying out each caption and box. The boxes edit the caller's
 * strings directly, and the acceptability check comes after the rows, so it judges the text as
 * this frame left it.
 */
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/subwindow_bodies.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

// A caption ending at x 70 and a box from x 78 to 288 whose top is `top`.
Response short_row(Ui& ui, Vec2 o, float top, std::string_view caption, std::string& text, bool masked,
                   BoxReading reading) {
    const std::string_view shown = i18n::translate(caption);
    (void)paint_fitted_text(ui, o.x + 69, o.y + top + 14, shown, theme::theme_colour(theme::Role::Text),
                            o.x + 4);
    // Boxes are 23 high and the callers place rows 31 apart (12, 43, 74), which leaves 8 between
    // them.
    const Response r = framed_text_box(ui, mirror(Rect{{o.x + 78, o.y + top}, {o.x + 288, o.y + top + 23}}),
                                       text, true, masked, reading);
    // The caption is painted apart from the box, so its translated text is tied to the box's id
    // here for assistive technology.
    a11y_text(ui.ctx(), r.id, shown);
    return r;
}

}  // namespace

SubwindowAnswer site_login_dialog(Ui& ui, app::LoginDialogState& s, Vec2 o) {
    // The scope lives until the return, so the rows and the buttons are all laid out within the
    // dialog's width.
    MirrorScope span(o.x, o.x + kLoginDialogSize.x);
    (void)short_row(ui, o, 12, "Site/path:", s.site, false, BoxReading::LeftToRight);
    (void)short_row(ui, o, 43, "User:", s.user, false, BoxReading::Interface);
    (void)short_row(ui, o, 74, "Password:", s.password, true, BoxReading::Interface);
    return ok_cancel_buttons(ui, o.x, o.y, 136, 117, app::login_acceptable(s));
}

SubwindowAnswer server_connections_dialog(Ui& ui, std::string& server, std::string& connections,
                                          std::uint32_t most, Vec2 o) {
    MirrorScope span(o.x, o.x + kExceptionDialogSize.x);
    (void)short_row(ui, o, 12, "Server:", server, false, BoxReading::LeftToRight);
    (void)short_row(ui, o, 43, "Connections:", connections, false, BoxReading::LeftToRight);
    return ok_cancel_buttons(ui, o.x, o.y, 136, 85, app::exception_acceptable(server, connections, most));
}

}  // namespace kzo::window
