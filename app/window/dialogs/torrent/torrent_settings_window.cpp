/*
 * Draws the torrent settings form and drives it once per frame of the main window. The step takes
 * the waiting requests, keeps a working copy of the settings in the context's memory and hands it
 * by reference to the body, whose three groups of rows edit it in place. The body's answer then
 * decides: still open leaves the copy for the next frame, and another answer drops it. The door
 * receives an edit only after an Ok answer, so leaving the window in another way has nothing to
 * undo.
 */
#include "app/window/dialogs/torrent/torrent_settings_window.hpp"

#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// The character set for the fields that hold whole numbers; the ratio field passes a wider set of
// its own.
constexpr std::string_view kDigits = "0123456789";

Rgba8 colour_of(bool enabled) {
    return theme::theme_colour(enabled ? TR::Text : TR::TextDisabled);
}

// `n` becomes part of the label's key, so each hint needs a number of its own. The rows below use
// 1 to 7, and a new hint must not reuse one of them.
void hint(Ui& ui, Vec2 o, float y, std::string_view text, int n) {
    const std::string key = std::string(kTorrentSettingsId) + "-" + std::to_string(n);
    (void)show_fitted_label(ui, o.x + 32, o.y + y, i18n::translate(text),
                            theme::theme_colour(TR::TextDisabled), o.x + 456, key);
}

// A framed number field at x 330..390 from `top`, filtered after it is drawn.
void number_field(Ui& ui, Vec2 o, float top, std::string& text, bool enabled, std::string_view keep,
                  std::size_t longest, std::string_view name) {
    const Rect box{{o.x + 330, o.y + top}, {o.x + 390, o.y + top + 22}};
    const Response r = end_aligned_text_box(ui, mirror(box), text, enabled);
    // The box carries no caption of its own, so it gets the words of the tick beside it as its
    // accessible name.
    a11y_text(ui.ctx(), r.id, i18n::translate(name));
    app::filter_field(text, keep, longest);
}

// Two levels of dependence: "Keep sharing" enables both stop rules, and a rule's number field also
// needs that rule's own tick. With keep_sharing off and ratio_on still true, the ratio's tick and
// its field are both disabled.
void sharing_rows(Ui& ui, app::TorrentSettingsState& s, Vec2 o) {
    (void)check_box(ui, o.x + 14, o.y + 16, s.keep_sharing, "Keep sharing torrents after they finish");
    hint(ui, o, 44, "Off: a finished torrent stops, like any download.", 1);
    (void)check_box(ui, o.x + 32, o.y + 60, s.ratio_on, "Stop sharing at a share ratio of", s.keep_sharing,
                    o.x + 326);
    // Both the comma and the point pass this filter, so "1.5" and "1,5" can each be typed; the
    // minutes and upload fields take digits only.
    number_field(ui, o, 57, s.ratio_text, s.keep_sharing && s.ratio_on, "0123456789,.", 6,
                 "Stop sharing at a share ratio of");
    (void)check_box(ui, o.x + 32, o.y + 84, s.minutes_on, "Stop sharing after sharing for", s.keep_sharing,
                    o.x + 326);
    // Worked out once for the field and its unit label, so that both grey out together.
    const bool minutes = s.keep_sharing && s.minutes_on;
    number_field(ui, o, 81, s.minutes_text, minutes, kDigits, 6, "Stop sharing after sharing for");
    (void)short_label(ui, o.x + 396, o.y + 96, i18n::translate("minutes"), colour_of(minutes), o.x + 462);
    (void)check_box(ui, o.x + 14, o.y + 108, s.handler,
                    "Open magnet links and .torrent files with Kivo Download Manager");
    hint(ui, o, 136, "For your account only. A default you pick later in your desktop stays first.", 2);
    Painter p = ui.painter();
    etched_separator(p, o.x + 14, o.y + 150, 442);
}

// The proxy is tested first because it blocks uTP whatever the incoming setting is. With the proxy
// on and incoming off, advice to turn on incoming connections would not make the tick available.
std::string_view utp_hover(const app::TorrentSettingsState& s) {
    if (s.net.proxy) return "Off with the proxy: uTP goes over UDP, which a SOCKS5 proxy doesn't carry";
    if (!s.net.incoming)
        return "uTP uses the port for incoming connections: turn on Accept incoming connections";
    return "Many peers take only uTP. Without it, KZO can't reach them.";
}

// The port and UPnP follow the incoming tick drawn above them, so a click on it reaches them in
// the same frame. The uTP row also depends on the proxy, whose tick is drawn further down, so it
// follows that one a frame later.
void network_rows(Ui& ui, app::TorrentSettingsState& s, Vec2 o) {
    app::TorrentNetOptions& net = s.net;
    (void)check_box(ui, o.x + 14, o.y + 160, net.incoming, "Accept incoming connections");
    (void)caption_at(ui, o.x + 380 - 4 - text_width(ui.ctx(), ui_font(), i18n::translate("Port:")), o.y + 174,
                     i18n::translate("Port:"), theme::theme_colour(TR::Text));
    const Rect port{{o.x + 386, o.y + 158}, {o.x + 456, o.y + 180}};
    (void)framed_text_box(ui, mirror(port), s.port_text, net.incoming, false);
    // Five digits are enough for the highest port number, 65535. This limits the length of the
    // text, not its value.
    app::filter_field(s.port_text, kDigits, 5);
    (void)check_box(ui, o.x + 32, o.y + 184, net.upnp, "Map the port on the router (UPnP)", net.incoming);
    // Shown unticked while it cannot apply; the stored choice stays.
    const bool utp_on = net.incoming && !net.proxy;
    // The check box edits this local value instead of net.utp, so the row can look unticked while
    // the setting is true.
    bool shown_utp = utp_on && net.utp;
    const Response utp = check_box(ui, o.x + 32, o.y + 208, shown_utp, "Connect over uTP too (UDP)", utp_on);
    // Without the condition, the false shown under a proxy would overwrite a stored true, and the
    // tick would not come back once the proxy is turned off.
    if (utp_on) net.utp = shown_utp;
    full_text_hover(ui, utp.rect, "torrent-settings-utp", i18n::translate(utp_hover(s)));
    (void)check_box(ui, o.x + 14, o.y + 232, net.dht, "Find peers through the DHT");
    (void)check_box(ui, o.x + 14, o.y + 256, net.lsd, "Find peers on the local network");
    hint(ui, o, 284, "It tells the computers on your network which torrents you have.", 3);
    // A ticked box stays usable even when no SOCKS5 proxy is set, so that it can still be
    // unticked. After that, with socks5_set false, it is disabled from the next frame.
    const bool proxy_on = s.socks5_set || net.proxy;
    const Response proxy = check_box(ui, o.x + 14, o.y + 298, net.proxy,
                                     "Use the proxy (Options → Proxy / Socks, SOCKS5)", proxy_on);
    if (!proxy_on)
        full_text_hover(
            ui, proxy.rect, "torrent-settings-proxy",
            i18n::translate("Set a SOCKS5 proxy in Options → Proxy / Socks (Manual, Type SOCKS5) first"));
    hint(ui, o, 326, "With it, incoming connections, the DHT and local peers are off.", 4);
    (void)check_box(ui, o.x + 14, o.y + 340, net.stop_idle,
                    "Stop the torrent engine when no torrent is running");
}

// The upload limit and the tracker address are editable only while their ticks are on; the
// blocklist field has no tick and is always enabled.
void list_rows(Ui& ui, app::TorrentSettingsState& s, Vec2 o) {
    app::TorrentNetOptions& net = s.net;
    (void)check_box(ui, o.x + 14, o.y + 364, s.upload_on, "Limit uploading for all torrents to", true,
                    o.x + 326);
    number_field(ui, o, 361, s.upload_text, s.upload_on, kDigits, 7, "Limit uploading for all torrents to");
    (void)short_label(ui, o.x + 396, o.y + 376, i18n::translate("KBytes/sec"), colour_of(s.upload_on),
                      o.x + 462);
    (void)short_label(ui, o.x + 14, o.y + 402,
                      i18n::translate("Block the addresses in this list (P2P or eMule format):"),
                      theme::theme_colour(TR::Text), o.x + 456);
    const Rect blocklist{{o.x + 14, o.y + 408}, {o.x + 456, o.y + 430}};
    const Response b = framed_text_box(ui, mirror(blocklist), net.blocklist, true, false);
    // The sentence above the box is a separate label, so the box is given the same words for
    // accessibility.
    a11y_text(ui.ctx(), b.id, i18n::translate("Block the addresses in this list (P2P or eMule format):"));
    hint(ui, o, 448, "Fetched again every 7 days. Changes apply when no torrent is running.", 5);
    (void)check_box(ui, o.x + 14, o.y + 462, net.public_trackers,
                    "Add the trackers of this public list to public torrents:");
    const Rect list{{o.x + 32, o.y + 486}, {o.x + 456, o.y + 508}};
    const Response l = framed_text_box(ui, mirror(list), net.public_trackers_url, net.public_trackers, false);
    a11y_text(ui.ctx(), l.id, i18n::translate("Add the trackers of this public list to public torrents:"));
    hint(ui, o, 526, "Fetched once a day. Never added to private torrents.", 6);
    hint(ui, o, 542, "Turned off, the trackers already added stay.", 7);
}

}  // namespace

// Runs one frame in a fixed order: keys, rows, buttons, answer. The rows may change `s` even in
// the frame that ends with Cancel, which does no harm because the caller then drops the copy.
TorrentSettingsAnswer show_torrent_settings(Ui& ui, app::TorrentSettingsState& s, Rect content) {
    Context& ctx = ui.ctx();
    const Vec2 o = content.min;
    // Read before the widgets: a focused field takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    // Set before the first row, since the rows pass their rectangles through mirror() and need the
    // window's span for it.
    MirrorScope span(o.x, o.x + kTorrentSettingsWidth);
    sharing_rows(ui, s, o);
    network_rows(ui, s, o);
    list_rows(ui, s, o);
    const auto button = [&](float x0, float x1) {
        return Rect{{o.x + x0, o.y + 578}, {o.x + x1, o.y + 599}};
    };
    const bool ok =
        push_button(ui, button(298, 375), i18n::translate("OK"), ButtonKind::Default, true).clicked();
    const bool cancel =
        push_button(ui, button(381, 458), i18n::translate("Cancel"), ButtonKind::Normal, false).clicked();
    // Cancel is tested before OK, so when Escape and Enter arrive in the same frame nothing is
    // applied.
    if (cancel || escape) return {TorrentSettingsAnswer::Kind::Cancelled, {}};
    if (!ok && !enter) return {};
    // Built after the rows have run, so text typed in this same frame is already in `s` and
    // filtered.
    return {TorrentSettingsAnswer::Kind::Ok, app::torrent_settings_edit(s)};
}

namespace {

// The step uses this key both to create the working copy and to drop it, with the same optional
// type each time.
Id state_key() {
    return Id::of(kTorrentSettingsId).with("state");
}

// Kept in memory across frames so that each call to the door gets the same slot until it reports
// done. The slot is shared, so an answer still on its way can hold it independently of this
// struct.
struct HandlerSettling {
    bool done = false;
    std::shared_ptr<TorrentDoor::HandlerSettle> slot = std::make_shared<TorrentDoor::HandlerSettle>();
};

// Removes every waiting request of this kind, so two requests in one frame open one window; other
// kinds stay queued. The step calls it before looking at the open state, so a request made while
// the window is open is used up too.
bool asked_for(WindowsState& windows) {
    const auto asks = [](const app::WindowRequest& r) { return r.kind == app::WindowKind::TorrentSettings; };
    return std::erase_if(windows.waiting, asks) > 0;
}

}  // namespace

void torrent_settings_step(TorrentDoor& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    // Once per run: whether this program opens magnet links and .torrent files, asked beside the window
    // and taken in the first frame after its answer.
    if (auto& settle = ctx.memory().get_or<HandlerSettling>(Id::of(kTorrentSettingsId).with("handler"));
        !settle.done)
        settle.done = door.settle_link_handlers(settle.slot);
    auto& open = ctx.memory().get_or<std::optional<app::TorrentSettingsState>>(state_key());
    // Made only when the window is not open: asked again, it keeps what was typed.
    if (asked_for(windows) && !open) {
        open = door.torrent_settings_state();
        ctx.request_repaint();
    }
    if (!open) return;
    app::TorrentSettingsState& s = *open;
    const Vec2 size{kTorrentSettingsWidth, kTorrentSettingsHeight};
    const SecondaryWindow w{kTorrentSettingsId, native_bidi_text(i18n::translate("Torrent settings")), size};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) {
            return show_torrent_settings(ui, s, Rect::from_size({x, y}, {cw, size.y}));
        },
        [](const TorrentSettingsAnswer& a) { return a.kind != TorrentSettingsAnswer::Kind::StillOpen; });
    // Leaves before the answer is read, so the working copy stays in memory.
    if (frame.kept) return;
    if (!frame.closed && frame.result.kind == TorrentSettingsAnswer::Kind::StillOpen) return;
    // The close box outranks the body's answer: a frame that is closed never counts as Ok.
    const bool ok = !frame.closed && frame.result.kind == TorrentSettingsAnswer::Kind::Ok;
    const app::TorrentSettingsEdit edit = frame.result.edit;
    // This destroys the value `s` refers to, so nothing below may use `s`. The edit was copied out
    // above and stays valid for the door.
    ctx.memory().get_or<std::optional<app::TorrentSettingsState>>(state_key()).reset();
    ctx.request_repaint();
    if (ok) door.apply_torrent_settings(edit);
}

}  // namespace kzo::window
