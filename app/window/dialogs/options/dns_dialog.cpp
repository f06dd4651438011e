/*
 * Draws the window for choosing how DNS is asked, and tests that choice on request. The way
 * buttons run first, since the fields below depend on the way picked. The fields are then built
 * into a choice or a refusal, and that one result decides whether Test and OK are available and
 * what the result line says. Edits stay in the DnsDialogState passed in, which also holds the
 * running or finished test between frames.
 */
#include <array>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/subwindow_bodies.hpp"
#include "app/window/dialogs/tools/text_line.hpp"
#include "engine/net/dns/dns_choice.hpp"
#include "engine/task/dns_refusal.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/radio_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// The three ways of asking; "plain DNS" is not offered for NextDNS.
void way_buttons(Ui& ui, app::DnsDialogState& s, Vec2 o) {
    (void)caption_at(ui, o.x + 14, o.y + 22, i18n::translate("Ask it with:"), theme::theme_colour(TR::Text));
    // The order fixes the stored mode, which is the index plus one: 1 for plain DNS, 2 for TLS, 3
    // for HTTPS. preset_server and server_rows compare against the same numbers.
    constexpr std::array<std::string_view, 3> kWays{"plain DNS", "DNS over TLS", "DNS over HTTPS"};
    const bool plain_allowed = s.provider != "nextdns";
    std::array<Response, 3> buttons;
    for (std::size_t i = 0; i < kWays.size(); ++i) {
        const std::uint8_t mode = static_cast<std::uint8_t>(i + 1);
        const bool enabled = i != 0 || plain_allowed;
        buttons[i] = radio_button(ui, o.x + 24, o.y + 32 + 20 * static_cast<float>(i), s.mode == mode,
                                  kWays[i], enabled);
        if (enabled && buttons[i].clicked()) s.mode = mode;
    }
    // The keys can land on the first button even when it is disabled, so plain DNS is refused here
    // as well as in the click test above.
    if (const auto moved = radio_group_keys(ui, buttons); moved && (*moved != 0 || plain_allowed))
        s.mode = static_cast<std::uint8_t>(*moved + 1);
}

// Gives the one text that matters for the way: the TLS name for 2, the HTTPS address for 3,
// otherwise the plain servers joined by commas.
std::string preset_server(const net::DnsProvider& preset, std::uint8_t way) {
    if (way == 2) return std::string(preset.tls_name);
    if (way == 3) return std::string(preset.doh_url);
    std::string out;
    for (std::string_view server : preset.servers) {
        // Unused places in the preset are skipped before the separator is added, so "a", "" and
        // "b" give "a, b" with no stray comma.
        if (server.empty()) continue;
        if (!out.empty()) out += ", ";
        out += server;
    }
    return out;
}

void server_rows(Ui& ui, app::DnsDialogState& s, Vec2 o, std::uint8_t way) {
    // A known provider has a fixed server, shown as text that can't be edited. An id that isn't
    // found falls through to the user's own fields.
    if (const net::DnsProvider* preset = net::find_dns_provider(s.provider)) {
        const Rgba8 caption = theme::theme_colour(TR::Text);
        (void)paint_fitted_text(ui, o.x + 129, o.y + 112, i18n::translate("Server:"), caption, o.x + 4);
        const std::string shown = preset_server(*preset, way);
        const Rect at = show_fitted_label(ui, o.x + 138, o.y + 112, shown, theme::theme_colour(TR::TextMuted),
                                          o.x + 386, "dns-server");
        accessible_text_line(ui, at, "dns-server-text", shown);
        if (s.provider == "nextdns")
            (void)labelled_text_row(ui, o, 122, "Configuration ID:", s.nextdns_id, way != 1);
        return;
    }
    // s.servers is the same string in all three ways, optional addresses here and the servers
    // themselves below, so what was typed stays when the way changes.
    if (way == 3) {
        (void)labelled_text_row(ui, o, 98, "Address:", s.doh_url, true);
        (void)labelled_text_row(ui, o, 124, "IP addresses (optional):", s.servers, true);
        return;
    }
    (void)labelled_text_row(ui, o, 98, "Servers:", s.servers, true);
    if (way == 2) (void)labelled_text_row(ui, o, 124, "Certificate name:", s.tls_name, true);
}

// The line after Test: what is wrong with the fields, else the test's state.
void result_line(Ui& ui, const app::DnsDialogState& s,
                 const std::expected<net::DnsChoice, engine::DnsRefusal>& choice, Vec2 o) {
    std::string text;
    TR colour = TR::Text;
    // A refusal hides any test state, because the fields as they stand can't be used. An empty
    // result means the test is still asking.
    if (!choice) {
        text = engine::dns_refusal_text(choice.error());
        colour = TR::Error;
    } else if (s.test) {
        const std::optional<app::DnsTestResult> result = s.test->result();
        text = result ? app::dns_test_text(*result) : std::string(i18n::translate("Asking..."));
        if (result && !result->answered()) colour = TR::Error;
    }
    if (text.empty()) return;
    const Rect at =
        show_fitted_label(ui, o.x + 95, o.y + 247, text, theme::theme_colour(colour), o.x + 386, "dns-test");
    accessible_text_line(ui, at, "dns-test-result", text);
}

}  // namespace

// The untranslated caption is passed in; its translation is both painted and given to the box as
// its accessible name. The row is the box's top, with the text 14 points lower: row 98 puts it at
// 112.
Response labelled_text_row(Ui& ui, Vec2 o, float row, std::string_view caption, std::string& text,
                           bool enabled) {
    const std::string_view shown = i18n::translate(caption);
    (void)paint_fitted_text(ui, o.x + 129, o.y + row + 14, shown, theme::theme_colour(TR::Text), o.x + 4);
    const Response r = framed_text_box(ui, mirror(Rect{{o.x + 138, o.y + row}, {o.x + 386, o.y + row + 21}}),
                                       text, enabled, false, BoxReading::LeftToRight);
    a11y_text(ui.ctx(), r.id, shown);
    return r;
}

SubwindowAnswer dns_dialog(Ui& ui, app::DnsDialogState& s, Vec2 o, WindowModel& door) {
    MirrorScope span(o.x, o.x + kDnsDialogSize.x);
    way_buttons(ui, s, o);
    // A mode outside 1 to 3 shows the HTTPS fields. s.mode itself is not changed, so a mode of 0
    // leaves all three buttons unmarked until one is picked.
    const std::uint8_t way = s.mode >= 1 && s.mode <= 3 ? s.mode : 3;
    server_rows(ui, s, o, way);
    (void)check_box(ui, o.x + 14, o.y + 158, s.fallback, "If it can't be reached, use the system's DNS");
    (void)wrapped_text(
        ui, o.x + 14, o.y + 192,
        i18n::translate("Names in your hosts file and local names (single words, .local, .lan) "
                        "stay with the system's DNS. Video pages and torrent trackers use the "
                        "system's DNS for now."),
        theme::theme_colour(TR::Text), o.x + 386, 14);
    // Built after the fields have been drawn, so text typed in this frame is already checked.
    const auto choice = engine::build_dns_choice(app::dns_fields(s));
    const bool asking = s.test && !s.test->result();
    const ButtonKind test_kind = choice && !asking ? ButtonKind::Normal : ButtonKind::Disabled;
    if (push_button(ui, Rect::from_size({o.x + 14, o.y + 232}, {73, 21}), i18n::translate("Test"), test_kind,
                    false)
            .clicked() &&
        choice && !asking) {
        // The callback keeps its own copy of the handle, not a reference to ui, because it may run
        // after this frame has ended.
        const ContextHandle repaint = ui.ctx().handle();
        s.test = door.options().start_dns_test(*choice, [repaint] { repaint.request_repaint(); });
    }
    // Drawn after the button so that a test just started shows "Asking..." in the same frame.
    result_line(ui, s, choice, o);
    // Polled while the thread asks; its own repaint comes when it answers.
    if (s.test && !s.test->result()) ui.ctx().request_repaint_after(std::chrono::milliseconds(100));
    // OK depends only on the fields making a valid choice; a test need not have been run or
    // answered.
    return ok_cancel_buttons(ui, o.x, o.y, 238, 278, choice.has_value());
}

}  // namespace kzo::window
