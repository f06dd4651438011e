/*
 * Draws one frame of the account form from a single copy of the sign-in slot, taken before any row
 * is drawn. The service row picks which sign-in control follows, and the token row comes after it
 * for every service. A pressed sign-in button goes through one helper that begins a run and hands
 * the door a request; progress comes back through the slot, with a repaint asked for from the
 * request's callback. The code rows work out how much extra height they need, and everything below
 * them is placed by the height already granted.
 */
#include "app/window/dialogs/options/subwindows/account_dialog.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
using Service = model::DebridService;
using Stage = app::AccountSignIn::Stage;

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

// A painted text given to assistive technology as a label (the code must be readable without seeing it).
void announce(Ui& ui, Rect r, std::string_view id, std::string_view text) {
    // Painted text has no widget behind it, so a hover-only interaction gives it an id and a
    // rectangle to hang the node on. Callers pass the rectangle unmirrored, and `id` must differ
    // for each text shown at once.
    const Response said =
        ui.interact(mirror(r), Id::of(ui.viewport(), "account-text", id), Sense::hover_only());
    AccessNode& node = ui.ctx().access().node(said.id);
    node.role = Role::Label;
    node.label = std::string(text);
    node.bounds = said.rect;
}

// Begins a run and sends it to the door. The slot and the stop handle are copied after
// begin_sign_in_run has had the state, so the request carries them as they stand once the new run
// has begun; keep that order.
void start(Ui& ui, app::AccountDialogState& s, WindowModel& door, app::AccountSignInWay way) {
    const ContextHandle repaint = ui.ctx().handle();
    app::AccountSignInRequest r;
    r.cancel = app::begin_sign_in_run(s);
    r.way = way;
    r.service = s.service;
    r.token = s.token;
    // Only the user name is trimmed. The password goes exactly as typed, as a space can be part of
    // it.
    r.user = std::string(platform::trim_unicode_space(s.user));
    r.password = s.password;
    r.slot = s.slot;
    r.stop = s.stop;
    // Captures the context handle by value, not `ui`, which must not be used once this frame is
    // over.
    r.repaint = [repaint] { repaint.request_repaint(); };
    door.options().start_account_sign_in(std::move(r));
}

// `caption` is the untranslated text: it is translated here, so translating it at the call would
// do it twice.
Response button(Ui& ui, Rect r, std::string_view caption, bool enabled) {
    return push_button(ui, r, i18n::translate(caption), enabled ? ButtonKind::Normal : ButtonKind::Disabled,
                       false);
}

void service_row(Ui& ui, app::AccountDialogState& s, Vec2 o, bool busy) {
    (void)caption_at(ui, o.x + 14, o.y + 26, i18n::translate("Service:"), colour(TR::Text));
    const std::vector<Service>& order = app::account_services();
    std::vector<std::string_view> names;
    for (Service service : order) names.push_back(app::debrid_service_name(service));
    // A service that is not in the list shows the first entry without changing the state. With
    // three services and the second one chosen, `shown` is 1.
    const auto at = std::ranges::find(order, s.service);
    const std::size_t shown = at == order.end() ? 0 : static_cast<std::size_t>(at - order.begin());
    const menu::ComboResult picked = menu::combo_box(ui, Rect{{o.x + 90, o.y + 12}, {o.x + 290, o.y + 33}},
                                                     names, {}, shown, !busy, "opt-account-service");
    // Picking the service already chosen does nothing, so choose_account_service runs only for a
    // real change.
    if (picked.changed && picked.index < order.size() && order[picked.index] != s.service)
        app::choose_account_service(s, order[picked.index]);
}

void login_rows(Ui& ui, app::AccountDialogState& s, Vec2 o, bool busy, WindowModel& door) {
    Context& ctx = ui.ctx();
    const std::string user_caption(i18n::translate("User name:")), pass_caption(i18n::translate("Password:"));
    // Both boxes start at one x that clears the wider caption: 14 of margin, the text, then 8 of
    // gap. A caption 60.3 wide gives 61 + 22 = 83; one 190 wide would give 212 and is held at 200,
    // which leaves the boxes 114 up to x 314.
    const float wide =
        std::max(text_width(ctx, ui_font(), user_caption), text_width(ctx, ui_font(), pass_caption));
    const float x = std::min(std::ceil(wide) + 22, 200.0f);
    (void)caption_at(ui, o.x + 14, o.y + 48 + 12, user_caption, colour(TR::Text));
    (void)caption_at(ui, o.x + 14, o.y + 76 + 12, pass_caption, colour(TR::Text));
    const Response user =
        framed_text_box(ui, mirror(Rect{{o.x + x, o.y + 44}, {o.x + 314, o.y + 65}}), s.user, !busy, false);
    // The caption is painted apart from the box, so the box is given its name for assistive
    // technology here.
    a11y_text(ctx, user.id, user_caption);
    const Response pass = framed_text_box(ui, mirror(Rect{{o.x + x, o.y + 72}, {o.x + 314, o.y + 93}}),
                                          s.password, !busy, true);
    a11y_text(ctx, pass.id, pass_caption);
    // A user name of spaces alone counts as empty, while a password of spaces alone is accepted.
    const bool can = !busy && !platform::trim_unicode_space(s.user).empty() && !s.password.empty();
    const float w = std::clamp(fit_label_width(ctx, "Sign in", 90), 90.0f, 300.0f);
    if (button(ui, Rect::from_size({o.x + x, o.y + 100}, {w, 21}), "Sign in", can).clicked() && can)
        start(ui, s, door, app::AccountSignInWay::Login);
    (void)wrapped_text(
        ui, o.x + 14, o.y + 130 + 12,
        i18n::translate("After a few wrong passwords the service blocks this connection for some "
                        "minutes."),
        colour(TR::Text), o.x + 406, 14);
}

// The code, its two buttons and the instruction; the extra height the instruction needs.
float code_rows(Ui& ui, const app::AccountSignIn& now, Vec2 o, WindowModel& door) {
    Context& ctx = ui.ctx();
    // The drawn code is cut at x 200 if it is too long, but the announced label and the copied
    // text both use the whole of `now.code`.
    const FittedLabel code = short_label(ui, o.x + 14, o.y + 78 + 12, now.code, colour(TR::Text), o.x + 200);
    announce(ui, Rect{{o.x + 14, o.y + 78}, {o.x + 14 + code.rect.width(), o.y + 94}}, "code", now.code);
    // The buttons follow the code with a gap of 12: a code 80 wide ends at 94 and the first button
    // starts at 106. The cap of 200 matches the longest the code can be drawn.
    const float x = std::min(code.rect.width() + 26, 200.0f);
    const float copy_w = std::max(fit_label_width(ctx, "Copy code", 90), 90.0f);
    const float open_w = std::max(fit_label_width(ctx, "Open the page", 110), 110.0f);
    if (button(ui, Rect::from_size({o.x + x, o.y + 80}, {copy_w, 21}), "Copy code", true).clicked())
        ctx.copy_text(now.code);
    if (button(ui, Rect::from_size({o.x + x + copy_w + 6, o.y + 80}, {open_w, 21}), "Open the page", true)
            .clicked())
        door.main_window().open_web_address(now.address);
    const std::size_t lines =
        wrapped_text(ui, o.x + 14, o.y + 120 + 12, app::code_wait_text(now, std::chrono::steady_clock::now()),
                     colour(TR::Text), o.x + 406, 14);
    // The count-down moves without input.
    ctx.request_repaint_after(std::chrono::seconds(1));
    // Three lines fit without growth. Five lines ask for (5 - 3) * 14 = 28 points; the test also
    // keeps the unsigned subtraction from wrapping below zero.
    return lines > 3 ? static_cast<float>(lines - 3) * 14 : 0;
}

// `g` is the height the window has already grown by, and it moves the whole block down.
void key_rows(Ui& ui, app::AccountDialogState& s, Vec2 o, float g, bool busy, WindowModel& door) {
    Context& ctx = ui.ctx();
    const std::string caption(i18n::translate(app::account_key_caption(s.service)));
    (void)caption_at(ui, o.x + 14, o.y + 178 + g, caption, colour(TR::Text));
    // The button takes its width from the right edge and the box gets the rest, less a gap of 6.
    // With `w` at 100 the box runs from 14 to 300 and the button from 306 to 406.
    const float w = fit_label_width(ctx, "Use the token", 0);
    const Response box = framed_text_box(
        ui, mirror(Rect{{o.x + 14, o.y + 186 + g}, {o.x + 400 - w, o.y + 207 + g}}), s.token, !busy, true);
    a11y_text(ctx, box.id, caption);
    const bool can = !busy && !platform::trim_unicode_space(s.token).empty();
    if (button(ui, Rect{{o.x + 406 - w, o.y + 186 + g}, {o.x + 406, o.y + 207 + g}}, "Use the token", can)
            .clicked() &&
        can)
        start(ui, s, door, app::AccountSignInWay::Token);
    // 392 is the room from x 14 to 406, so a long translation stops at the same right edge as the
    // token button. It stays enabled during a run, as it only opens a page.
    const float find_w = std::clamp(fit_label_width(ctx, "Find my token", 160), 160.0f, 392.0f);
    if (button(ui, Rect::from_size({o.x + 14, o.y + 212 + g}, {find_w, 21}), "Find my token", true).clicked())
        door.main_window().open_web_address(std::string(app::account_token_page(s.service)));
}

}  // namespace

// `s.slot` must be set, as it is read without a check. A click that starts a run does not alter
// `now`, so the busy look begins with the next frame.
DialogAnswer debrid_account_dialog(Ui& ui, app::AccountDialogState& s, Vec2 o, WindowModel& door) {
    MirrorScope span(o.x, o.x + kAccountDialogSize.x);
    // One copy serves the whole frame, so the code rows, the status line and the OK button agree
    // even if the slot changes meanwhile.
    const app::AccountSignIn now = s.slot->current();
    const bool busy = app::sign_in_busy(now);
    // This is the growth granted so far, not the amount asked for below: the lower rows move when
    // the window has really grown. Before any growth it is 0.
    const float g = grown_height(ui.ctx(), kAccountGrowKey).value_or(0);
    service_row(ui, s, o, busy);
    if (s.service == Service::MegaDebrid) {
        login_rows(ui, s, o, busy, door);
    } else {
        // Premiumize keeps the browser button in view but disabled, which leaves it the token row.
        const bool can = !busy && s.service != Service::Premiumize;
        if (button(ui, Rect::from_size({o.x + 14, o.y + 44}, {220, 23}), "Sign in in the browser", can)
                .clicked() &&
            can)
            start(ui, s, door, app::AccountSignInWay::Browser);
    }
    const float grow = now.stage == Stage::Code ? code_rows(ui, now, o, door) : 0;
    // Called in every stage, with 0 when no code is shown, so that an earlier request for more
    // height does not stand.
    grow_window(ui.ctx(), kAccountGrowKey, grow);
    key_rows(ui, s, o, g, busy, door);
    const auto [line, error] = app::account_status_line(now);
    (void)label_with_hover(ui, o.x + 14, o.y + 252 + g, line, colour(error ? TR::Error : TR::Text), o.x + 406,
                           "opt-account-state");
    // An empty status line gets no node, so a screen reader does not meet a blank label.
    if (!line.empty())
        announce(ui, Rect{{o.x + 14, o.y + 240 + g}, {o.x + 406, o.y + 256 + g}}, "state", line);
    return ok_cancel_buttons(ui, o.x, o.y, 252, 266 + g, now.stage == Stage::SignedIn);
}

}  // namespace kzo::window
