/*
 * Draws the proxy page and writes what the user changes straight into the edited settings.
 * proxy_page notes the mode and the browser switch as the frame begins, draws the upper controls
 * that can change them, and has app::settle_proxy_choice settle the result before the manual
 * fields are drawn. The manual mode and the proxy type are read once after that and handed down,
 * so the lower rows agree with each other within a frame. The test and adapter rows share
 * s.adapters, which refresh_adapters keeps fresh.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_pages.hpp"
#include "app/window/dialogs/options/options_tabs.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/outline_icons.hpp"
#include "ui/kit/caption_helpers.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/number_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/radio_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
using model::ProxyKind;

constexpr std::string_view kTitle = "Proxy / socks configuration";
constexpr std::string_view kFromBrowser =
    "Use proxy/socks from a browser's request if there are download errors /\nfor the downloads intercepted "
    "from the browser";

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

Rgba8 state_colour(bool enabled) {
    return colour(enabled ? TR::Text : TR::TextDisabled);
}

// Both SOCKS versions swap the http/https boxes for the name look-up and force passive FTP, so
// those places ask here.
bool is_socks(ProxyKind k) {
    return k == ProxyKind::Socks5 || k == ProxyKind::Socks4;
}

// The heading with "Get System" at its end; the title ends 8 points before the button.
void heading(Ui& ui, model::Settings& e, Vec2 o) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    paint_outline_icon(ui, p, OutlineIcon::PageProxy,
                       mirror(Rect{{o.x + 21, o.y + 50}, {o.x + 53, o.y + 82}}), true);
    const float w = std::clamp(caption_button_width(ctx, "Get System", 93), 93.0f, 160.0f);
    // The button grows to the left and its right edge stays at 400: a width of 93 starts it at
    // 307, a width of 120 at 280, and the title's end then moves to 272.
    const float left = std::min(307.0f, 400 - w);
    const float end = left - 8;
    const std::string shown(i18n::translate(kTitle));
    (void)paint_fitted_text(ui, o.x + end - 1, o.y + 69, shown, colour(TR::Text), o.x + 61);
    if (push_button(ui, Rect{{o.x + left, o.y + 61}, {o.x + left + w, o.y + 82}},
                    i18n::translate("Get System"), ButtonKind::Normal, false)
            .clicked())
        (void)app::take_system_proxy(e, net::current_system_proxy_rules());
}

// The four ways, the script's address; gives whether a radio was clicked or moved by the keys.
bool proxy_choice(Ui& ui, model::Settings& e, Vec2 o) {
    // The position in this array is the stored proxy_mode: 0 none, 1 system, 2 script, 3 manual.
    // Reordering the captions would change what saved settings mean, and the tests for 2 and 3
    // elsewhere on the page rely on it.
    constexpr std::array<std::string_view, 4> kCaptions{"No proxy/socks", "Use system settings",
                                                        "Use automatic configuration script",
                                                        "Manual proxy/socks configuration"};
    constexpr std::array<Vec2, 4> kAt{{{21, 137}, {21, 167}, {21, 194}, {22, 250}}};
    std::array<Response, 4> radios{};
    for (std::size_t i = 0; i < radios.size(); ++i)
        radios[i] = radio_button(ui, o.x + kAt[i].x, o.y + kAt[i].y, e.proxy_mode == i, kCaptions[i]);
    Painter p = ui.painter();
    etched_separator(p, o.x + 22, o.y + 159, 380);
    etched_separator(p, o.x + 21, o.y + 187, 380);
    etched_separator(p, o.x + 21, o.y + 242, 380);
    // A move by the keys wins over a click in the same frame, because the loop below runs only
    // while nothing is chosen.
    std::optional<std::size_t> chosen = radio_group_keys(ui, radios);
    for (std::size_t i = 0; i < radios.size() && !chosen; ++i)
        if (radios[i].clicked()) chosen = i;
    if (chosen) e.proxy_mode = static_cast<std::uint8_t>(*chosen);
    // Read after the radios have been applied, so picking the script way enables its address box
    // in the same frame.
    const bool script = e.proxy_mode == 2;
    (void)caption_at(ui, o.x + 30, o.y + 228, i18n::translate("Address"), state_colour(script));
    (void)framed_text_box(ui, mirror(Rect{{o.x + 90, o.y + 213}, {o.x + 395, o.y + 236}}), e.proxy_script,
                          script, false, BoxReading::LeftToRight);
    // True also for a click on the radio that was already on, which comparing the mode before and
    // after could not show.
    return chosen.has_value();
}

// The boxes are greyed rather than emptied when they don't apply, so the server, user name and
// password are still there when the user comes back to a way that needs them.
void manual_fields(Ui& ui, model::Settings& e, Vec2 o, bool manual, ProxyKind kind) {
    // SOCKS4 has no sign-in with a password, so the user name and password stay disabled for it
    // even in manual mode.
    const bool sign_in = manual && kind != ProxyKind::Socks4;
    (void)caption_at(ui, o.x + 30, o.y + 280, i18n::translate("Proxy server address"), state_colour(manual));
    (void)caption_at(ui, o.x + 172, o.y + 278, i18n::translate("Port"), state_colour(manual));
    (void)caption_at(ui, o.x + 229, o.y + 278, i18n::translate("UserName"), state_colour(sign_in));
    (void)caption_at(ui, o.x + 313, o.y + 278, i18n::translate("Password"), state_colour(sign_in));
    const auto box = [&](float l, float r) {
        return mirror(Rect{{o.x + l, o.y + 286}, {o.x + r, o.y + 310}});
    };
    (void)framed_text_box(ui, box(30, 167), e.proxy_host, manual, false, BoxReading::LeftToRight);
    (void)number_box(ui, box(172, 223), e.proxy_port, 1, 65535, manual);
    (void)framed_text_box(ui, box(229, 307), e.proxy_user, sign_in, false, BoxReading::LeftToRight);
    (void)framed_text_box(ui, box(312, 395), e.proxy_pass, sign_in, true, BoxReading::LeftToRight);
}

// The type list and, beside it, the address boxes (HTTP, HTTPS) or the name look-up (SOCKS).
void type_row(Ui& ui, model::Settings& e, Vec2 o, bool manual, ProxyKind kind) {
    Context& ctx = ui.ctx();
    const std::string type(i18n::translate("Type"));
    (void)caption_at(ui, o.x + 30, o.y + 333, type, state_colour(manual));
    // The list starts after the translated caption, which begins at 30, plus a gap of 6, but never
    // before 64. A caption 24 points wide gives 60 and so 64; one of 50 gives 86, and all that
    // follows in the row shifts with it.
    const float t = std::max(std::round(text_width(ctx, ui_font(), type)) + 36, 64.0f);
    // Indexed by ProxyKind in both directions, so this order has to match the enumerators.
    constexpr std::array<std::string_view, 4> kTypes{"HTTP", "HTTPS", "SOCKS5", "SOCKS4"};
    const menu::ComboResult r =
        menu::combo_box(ui, Rect{{o.x + t, o.y + 318}, {o.x + t + 82, o.y + 339}}, kTypes, {},
                        static_cast<std::size_t>(kind), manual, "opt-proxy-type");
    // kind is a copy taken before this row, so after a change the rest of the row still draws the
    // old type; the new one shows in the next frame.
    if (r.changed) app::choose_proxy_kind(e, static_cast<ProxyKind>(r.index));
    if (is_socks(kind)) {
        // The box works on a copy of the shown value and stores it only when the user flips it.
        // Writing it back each frame could turn a merely shown value into a changed setting.
        bool names = app::shown_names_via_proxy(e);
        const bool was = names;
        (void)check_box(ui, o.x + t + 94, o.y + 322, names, "Look up site names through the proxy", manual,
                        o.x + 395);
        if (names != was) app::choose_names_via_proxy(e, names);
        return;
    }
    float x = o.x + t + 94;
    // Moves x past the box just drawn: 16, the caption's width and 12 more, so a caption of 22
    // points moves it by 50. It has to get the same caption as the box before it, or the next box
    // overlaps or drifts.
    const auto next = [&](std::string_view caption) {
        x += 16 + text_width(ctx, ui_font(), i18n::translate(caption)) + 12;
    };
    (void)check_box(ui, x, o.y + 322, e.proxy_http, "http", manual);
    next("http");
    (void)check_box(ui, x, o.y + 322, e.proxy_https, "https", manual);
    next("https");
    // Shown only to explain itself: the box is disabled and its value is a local that is never
    // stored.
    bool ftp = false;
    check_box(ui, x, o.y + 322, ftp, "ftp", false)
        .hover_text(i18n::translate("FTP downloads don't go through an HTTP proxy. Choose SOCKS5 or SOCKS4 "
                                    "to send them through the proxy."));
}

// "Test" and its answer: "Asking..." while the test's thread runs, then its text (an error's in the error
// colour). The slot is replaced on each click, so an older test's late answer is never shown.
void test_row(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door) {
    Context& ctx = ui.ctx();
    // A test without a result is still running. That disables the button, so a second test can't
    // start before the first has answered.
    const bool asking = s.proxy_test && !s.proxy_test->result();
    const float w = std::clamp(caption_button_width(ctx, "Test", 73), 73.0f, 150.0f);
    if (push_button(ui, Rect{{o.x + 30, o.y + 345}, {o.x + 30 + w, o.y + 366}}, i18n::translate("Test"),
                    asking ? ButtonKind::Disabled : ButtonKind::Normal, false)
            .clicked() &&
        !asking) {
        // The test is handed the adapter list, so the list is brought up to date first. It also
        // gets the edited settings, so the user can try a proxy before pressing OK.
        refresh_adapters(s, door);
        // The callback can run after this function has returned, so it holds its own copy of the
        // handle and no reference to the frame's locals.
        const ContextHandle repaint = ctx.handle();
        s.proxy_test = door.options().start_connection_test(s.open.edited, s.adapters,
                                                            [repaint] { repaint.request_repaint(); });
    }
    if (!s.proxy_test) return;
    // Read once, so the text, its colour and the decision to poll agree even if the test finishes
    // while this row is being drawn.
    const std::optional<app::ConnectionTestResult> answer = s.proxy_test->result();
    const std::string text =
        answer ? app::connection_test_text(*answer) : std::string(i18n::translate("Asking..."));
    const Rgba8 ink = colour(answer && !answer->ok() ? TR::ErrorStrong : TR::Text);
    (void)label_with_hover(ui, o.x + 30 + w + 8, o.y + 360, text, ink, o.x + 400, "proxy-test");
    // Polled while the thread asks; its own repaint comes when it answers.
    if (!answer) ctx.request_repaint_after(std::chrono::milliseconds(100));
}

void adapter_rows(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door) {
    model::Settings& e = s.open.edited;
    refresh_adapters(s, door);
    Painter p = ui.painter();
    etched_separator(p, o.x + 21, o.y + 372, 381);
    (void)caption_at(ui, o.x + 27, o.y + 395, i18n::translate("Network adapter:"), colour(TR::Text));
    // Built with the stored adapter as well as those present. The items below are views of the
    // labels, not copies, so the entries have to stay alive and unchanged until the list is drawn.
    const std::vector<app::AdapterEntry> entries = app::adapter_entries(s.adapters, e.net_adapter);
    std::vector<std::string_view> items;
    items.reserve(entries.size());
    for (const app::AdapterEntry& entry : entries) items.push_back(entry.label);
    const menu::ComboResult r =
        menu::combo_box(ui, Rect{{o.x + 130, o.y + 380}, {o.x + 395, o.y + 401}}, items, {},
                        app::shown_adapter(entries, e.net_adapter), true, "opt-adapter");
    if (r.changed && r.index < entries.size()) e.net_adapter = entries[r.index].value;
    // Computed after the choice is stored, so the state line describes the newly chosen adapter in
    // the same frame.
    const app::AdapterLine line = app::adapter_line(e.net_adapter, s.adapters);
    const Rgba8 ink = colour(line.error ? TR::ErrorStrong : TR::Text);
    std::size_t drawn = 0;
    // Draws at most two lines, 15 points apart, and drops the rest. With "ab\ncd" the first pass
    // takes 0 to 2 and the second 3 to 5; start is then 6, past the size of 5, and the loop ends.
    // Without a newline, stop falls back to the size.
    for (std::size_t start = 0; start <= line.text.size() && drawn < 2; ++drawn) {
        const std::size_t stop = std::min(line.text.find('\n', start), line.text.size());
        (void)label_with_hover(ui, o.x + 27, o.y + 422 + 15 * static_cast<float>(drawn),
                               line.text.substr(start, stop - start), ink, o.x + 400, "opt-adapter-state");
        start = stop + 1;
    }
}

}  // namespace

void proxy_page(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door) {
    model::Settings& e = s.open.edited;
    // Taken before anything is drawn, because "Get System" and the browser switch can both change
    // the settings further up the page than the radios.
    app::ProxyFrame frame{.mode_at_start = e.proxy_mode, .from_browser_at_start = e.proxy_from_browser};
    heading(ui, e, o);
    (void)check_box(ui, o.x + 30, o.y + 100, e.proxy_from_browser, "");
    // The box has no caption of its own since the text wraps; the text is made a second click
    // target instead. Its height follows the lines drawn, so two lines give 2 x 12 + 2 = 26
    // points.
    const std::size_t lines =
        wrapped_text(ui, o.x + 46, o.y + 106, i18n::translate(kFromBrowser), colour(TR::Text), o.x + 424, 12);
    (void)caption_toggle(
        ui, Rect{{o.x + 46, o.y + 99}, {o.x + 426, o.y + 99 + 12 * static_cast<float>(lines) + 2}},
        "proxy-from-browser", e.proxy_from_browser);
    Painter p = ui.painter();
    // Below a third line, which the text takes in this font.
    etched_separator(p, o.x + 22, o.y + 133, 380);
    // A second reading of the mode, after the controls above and before the radios. Together with
    // the first it tells a change made by those controls from one made by the radios, so the order
    // of these calls matters.
    frame.mode_before_radios = e.proxy_mode;
    frame.radio_touched = proxy_choice(ui, e, o);
    // Has to come before manual and kind are read, as it may still alter the settings they are
    // taken from.
    app::settle_proxy_choice(e, frame);
    const bool manual = e.proxy_mode == 3;
    const ProxyKind kind = app::shown_proxy_kind(e);
    manual_fields(ui, e, o, manual, kind);
    type_row(ui, e, o, manual, kind);
    test_row(ui, s, o, door);
    adapter_rows(ui, s, o, door);
    etched_separator(p, o.x + 21, o.y + 447, 381);
    // A SOCKS proxy carries FTP itself: passive mode is then always on, the stored value kept.
    const bool socks = manual && is_socks(kind);
    bool passive = socks || e.ftp_passive;
    (void)check_box(ui, o.x + 27, o.y + 453, passive, "Use FTP in PASV mode", !socks);
    if (!socks) e.ftp_passive = passive;
}

}  // namespace kzo::window
