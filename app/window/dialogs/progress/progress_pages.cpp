/*
 * Draws the pages of a progress window for status, speed limits and what happens on completion,
 * with positions counted from the page's origin o. The status page turns the item, the run's facts
 * and the snapshot in a ProgressView into rows of text that can be copied. The speed page first
 * loads the limits in force into the window's state, lets the controls edit that state, and leaves
 * a request there when an edit is ready to be served. The completion page edits its options in the
 * same state directly and makes no request.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "app/core/view/list.hpp"
#include "app/core/view/scheduler.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_blocks.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/download/server_location.hpp"
#include "app/window/dialogs/progress/progress_parts.hpp"
#include "app/window/dialogs/progress/progress_texts.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/number_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/kit/window_utilities.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// Measures the translated text, not the English key, so that a long translation pushes the values
// beside it to the right. Rounding up keeps those values on whole units.
float caption_width(Context& ctx, std::string_view english) {
    return std::ceil(text_width(ctx, ui_font(), i18n::translate(english)));
}

// A value drawn from x, cut at 520, selectable and copyable under its row's key.
void value_at(Ui& ui, float x, float y, std::string_view key, std::string_view text, Rgba8 colour, Vec2 o) {
    // What is drawn may be shortened, but the row below is given the full text together with the
    // mark that it was cut.
    const FittedLabel shown = short_label(ui, x, y, text, colour, o.x + 520);
    const Rect r = mirror(Rect{{x, y - 12}, {o.x + 520, y + 4}});
    (void)copyable_text_row(ui, r, key, text, shown.cut);
}

// The caption is the English key: it is translated for drawing and also serves, untranslated, as
// the row's key, so the key stays the same in each language. The y counts from the page's origin.
struct StatusRow {
    std::string_view caption;
    float y;
    std::string value;
};

// Shows the item's error, wrapped, in the room the rows would take, with its first letter made a
// capital. Only a to z are changed; a text that begins with anything else stays as it is.
void wide_error(Ui& ui, const model::Item& item, Vec2 o) {
    std::string text = item.error.value_or(std::string());
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        // Turkish and Azerbaijani write the capital of i with a dot. That letter takes more than
        // one byte in UTF-8, so it replaces the first byte as a string and cannot be assigned as a
        // char.
        if (text[0] == 'i' && (i18n::active_language_code() == "tr" || i18n::active_language_code() == "az"))
            text.replace(0, 1, "\u0130");
        else
            text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    (void)wrapped_text(ui, o.x + 33, o.y + 80, text, theme::theme_colour(TR::Text), o.x + 520, 13);
}

// A video shows the address being fetched now while a live run reports one, else its stored file
// address, else the item's own address like other downloads.
std::string address_text(const ProgressView& v) {
    const model::Item& item = v.item;
    std::string address = item.url;
    if (item.video) {
        if (v.facts.live_run && v.facts.snapshot && v.facts.snapshot->current_url)
            address = *v.facts.snapshot->current_url;
        else if (item.file_url)
            address = *item.file_url;
    }
    // The isolate keeps the address running left to right inside a right-to-left interface.
    return i18n::isolate_text(U'\u2066', address);
}

void server_row(Ui& ui, const ProgressView& v, Vec2 o, float value_x) {
    const model::Item& item = v.item;
    // A video that yt-dlp fetches itself has no server of the program's own to show: the row says why.
    if (v.facts.video && v.facts.video->helper_fetch) {
        value_at(ui, o.x + 33, o.y + 161, "helper", helper_fetch_text(*v.facts.video->helper_fetch),
                 theme::theme_colour(TR::Text), o);
        return;
    }
    // Torrents and galleries get no server row.
    if (item.torrent || item.gallery) return;
    std::optional<model::ServerFacts> facts;
    // The running download's server goes before the one stored with the item, which may come from
    // an earlier run.
    if (v.facts.snapshot && v.facts.snapshot->server)
        facts = geo::server_facts_from(*v.facts.snapshot->server);
    else if (item.server)
        facts = *item.server;
    // A video without known facts leaves the row out, while an ordinary download still gets its
    // caption and hands empty facts to the panel.
    if (item.video && !facts) return;
    const Rgba8 text = theme::theme_colour(TR::Text);
    (void)caption_at(ui, o.x + 33, o.y + 161, i18n::translate("Server"), text);
    // This caption is not among those status_page measured for value_x, so a long translation of
    // it may need its value further right: 39 is the caption's start at 33 plus a gap of 6.
    const float x = std::max(value_x, o.x + 39 + caption_width(ui.ctx(), "Server"));
    const std::string id = "progress-" + std::to_string(item.id);
    if (v.countries)
        server_location_panel(ui, x, o.y + 161, o.x + 520, facts, id, *v.countries);
    else
        server_location_panel(ui, x, o.y + 161, o.x + 520, facts, id, geo::GeoView{});
}

}  // namespace

// Returns the x where the values begin, also when an error takes the place of the rows. The
// address and the status are drawn in either case.
float status_page(Ui& ui, app::ProgressWindowState& w, const ProgressView& v, Vec2 o) {
    Context& ctx = ui.ctx();
    const model::Item& item = v.item;
    const Rgba8 text = theme::theme_colour(TR::Text);
    const std::string address = address_text(v);
    value_at(ui, o.x + 33, o.y + 44, "url", address, text, o);
    status_row(ui, o, item.id, "Address", 44, address);
    const std::string status = progress_status_text(item, v.facts, v.run, v.speed);
    const std::uint64_t done = progress_bytes_done(item, v.facts);
    (void)caption_at(ui, o.x + 33, o.y + 61, i18n::translate("Status"), text);
    // The status value starts further left than the other values and makes room for its own
    // caption only.
    const float status_x = std::max(o.x + 102, o.x + 39 + caption_width(ctx, "Status"));
    value_at(ui, status_x, o.y + 61, "Status", status, theme::theme_colour(TR::ProgressStatus), o);
    status_row(ui, o, item.id, "Status", 61, status);
    const std::array<StatusRow, 5> rows{
        StatusRow{"File size", 80, item.size ? app::size_text(*item.size) : std::string()},
        // The run's figure, which changes a few times a second: the bar glides between them, and a text
        // changing on every frame of the glide could not be read (and cost a layout each frame).
        StatusRow{"Downloaded", 96, downloaded_text(done, app::progress_fraction(item, done))},
        StatusRow{"Transfer rate", 112, transfer_rate_text(item, v.facts, v.speed, true)},
        StatusRow{"Time left", 128, app::time_left_text(item, v.facts.live_run, v.speed)},
        StatusRow{
            "Resume capability", 145,
            item.resumable ? std::string(i18n::translate(*item.resumable ? "Yes" : "No")) : std::string()}};
    float widest = 0;
    for (const StatusRow& r : rows) widest = std::max(widest, caption_width(ctx, r.caption));
    // The widest caption sets one start for all the values: a width of 110 gives o.x + 149, while
    // 80 would give 119 and so stays at the least, o.x + 135.
    const float value_x = std::max(o.x + 135, o.x + 39 + widest);
    // The error starts at the height of the first row, so returning here keeps the rows, the
    // server and the rename row from being drawn over it.
    if (shows_wide_error(item, v.facts)) {
        wide_error(ui, item, o);
        return value_x;
    }
    for (const StatusRow& r : rows) {
        (void)caption_at(ui, o.x + 33, o.y + r.y, i18n::translate(r.caption), text);
        value_at(ui, value_x, o.y + r.y, r.caption, r.value, text, o);
        status_row(ui, o, item.id, r.caption, r.y, r.value);
    }
    server_row(ui, v, o, value_x);
    rename_row(ui, w, v, o, value_x);
    return value_x;
}

// Text that gives no number counts as 0, which speed_page does not send as a limit while the
// limiter is on.
std::uint64_t limit_box_value(std::string_view text) {
    return parse_number_digits(text).value_or(0);
}

// Stops at the largest value where the product would overflow: 18014398509481984 KB times 1024 is
// 2 to the power of 64, which would wrap round to 0.
std::uint64_t kb_to_bytes(std::uint64_t kb) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    return kb > kMax / 1024 ? kMax : kb * 1024;
}

namespace {

// Rounds down but never below 1, so 2560 bytes show as 2 and 500 bytes as 1. A limit in force thus
// never appears as 0, which the page would not send back.
std::string kb_text(std::uint64_t bytes) {
    return std::to_string(std::max<std::uint64_t>(bytes / 1024, 1));
}

// The page shows the limits in force when it first shows and whenever they change; the user's edits in
// between stand until they are served.
void load_limits(app::ProgressWindowState& w, const ProgressView& v) {
    const app::ProgressWindowState::LimitsInForce now{v.facts.run_limit, v.item.own_limit};
    // Nothing changed since the last load, so whatever the user has typed or ticked stays.
    if (w.limiter_loaded_from == now) return;
    // The upload limit is loaded once, on the first load only, so this test has to come before
    // limiter_loaded_from is set. Later changes of the download limits leave the upload box alone.
    if (!w.limiter_loaded_from && v.item.torrent && v.item.torrent->upload_limit) {
        w.limit_upload = true;
        w.upload_text = kb_text(*v.item.torrent->upload_limit);
    }
    w.limiter_loaded_from = now;
    w.use_limiter = now.run || now.remembered;
    w.remember_limit = now.remembered.has_value();
    if (now.run) w.limit_text = kb_text(*now.run);
    // Comes after the run's limit, so the remembered one is shown when both are set. With neither,
    // the box keeps its earlier text and only the check boxes are cleared.
    if (now.remembered) w.limit_text = kb_text(*now.remembered);
}

// The box's text kept to digits; true when committed this frame (focus lost, Enter in it, a set-value ask).
bool limit_box(Ui& ui, Rect r, std::string& text, bool enabled, std::string_view name) {
    const Response resp =
        number_box(ui, mirror(r), text, 0, std::numeric_limits<std::uint64_t>::max(), enabled);
    a11y_text(ui.ctx(), resp.id, i18n::translate(name));
    // The text is filtered in place on each frame, so 1 500k becomes 1500 before anyone reads it.
    std::erase_if(text, [](char c) { return c < '0' || c > '9'; });
    bool committed = resp.lost_focus || (resp.has_focus && enter_pressed(ui.ctx()));
    // The asked value replaces the text that was already filtered, so it has to go through the
    // same filter. It counts as committed at once, without waiting for the focus to leave.
    if (auto asked = value_set_requested(ui, resp.id)) {
        text = *asked;
        std::erase_if(text, [](char c) { return c < '0' || c > '9'; });
        committed = true;
    }
    // A disabled box never commits, even if it loses the focus in the frame it is switched off.
    return committed && enabled;
}

// The flag on greys the texts and disables the box together. The label also names the box for
// accessibility, and committed is overwritten with the box's answer of this frame.
void limit_column(Ui& ui, Vec2 o, float x, std::string_view label, std::string& text, bool on,
                  float label_end, bool& committed) {
    const Rgba8 colour = theme::theme_colour(on ? TR::Text : TR::TextDisabled);
    (void)short_label(ui, o.x + x, o.y + 92, i18n::translate(label), colour, o.x + label_end);
    committed = limit_box(ui, Rect{{o.x + x, o.y + 100}, {o.x + x + 77, o.y + 123}}, text, on, label);
    (void)caption_at(ui, o.x + x + 85, o.y + 113, i18n::translate("KBytes/sec"), colour);
}

// The check box has no caption of its own because the sentence may wrap over several lines. The
// sentence is drawn beside it and gets its own click area, which flips the same flag.
void remember_row(Ui& ui, app::ProgressWindowState& w, Vec2 o) {
    (void)check_box(ui, o.x + 33, o.y + 134, w.remember_limit, "");
    const std::string sentence =
        std::string(i18n::translate("Remember Speed Limiter settings for this file")) + " " +
        std::string(i18n::translate("on download stop/resume"));
    (void)wrapped_text(ui, o.x + 51, o.y + 140, sentence, theme::theme_colour(TR::Text), o.x + 501, 13);
    const Response r = ui.interact(mirror(Rect{{o.x + 51, o.y + 127}, {o.x + 501, o.y + 154}}),
                                   Id::from("remember-limit"), Sense::button());
    if (r.clicked()) w.remember_limit = !w.remember_limit;
}

// The folder cut to its room first, then isolated left to right in a right-to-left interface, so its
// slashes keep their places and the cut keeps the closing mark.
void save_to_path(Ui& ui, float x, float y, const std::string& path, float right) {
    // Line breaks in a folder's name become spaces for drawing only; the hover text below uses the
    // path as it is.
    std::string one_line = path;
    std::ranges::replace_if(
        one_line, [](char c) { return c == '\n' || c == '\r'; }, ' ');
    // A caption that pushes x past the right end would give a negative width, so the room stops at
    // 0.
    const std::string fitted = fit_text(ui.ctx(), ui_font(), one_line, std::max(right - x, 0.0f));
    const bool rtl = ui_is_rtl();
    const std::string line = rtl ? i18n::isolate_text(i18n::kLri, fitted) : fitted;
    const Rect painted = caption_at(ui, x, y, line, theme::theme_colour(TR::Text));
    // The full path is offered on hover only when the drawn line had to be shortened.
    if (fitted != one_line)
        full_text_hover(ui, painted, "save-to-path", rtl ? i18n::isolate_text(i18n::kLri, path) : path);
}

}  // namespace

// Ticking a box takes effect at once, while typing waits until it is committed. The controls write
// into w, and the flags are compared with their values from before the controls ran to see what
// the user changed in this frame.
void speed_page(Ui& ui, app::ProgressWindowState& w, const ProgressView& v, Vec2 o) {
    load_limits(w, v);
    const bool torrent = v.item.torrent.has_value();
    const Rgba8 text = theme::theme_colour(TR::Text);
    (void)caption_at(ui, o.x + 33, o.y + 51, i18n::translate("Transfer rate"), text);
    (void)caption_at(ui, o.x + 136, o.y + 51, transfer_rate_text(v.item, v.facts, v.speed, false), text);
    // Taken after load_limits, so that limits loaded from outside are not mistaken for the user's
    // own change and sent back, and before the check boxes, which may alter the flags.
    const bool was_on = w.use_limiter, was_remember = w.remember_limit, was_upload = w.limit_upload;
    (void)check_box(ui, o.x + 33, o.y + 64, w.use_limiter, "Use Speed Limiter", true,
                    torrent ? std::optional(o.x + 281) : std::nullopt);
    bool committed = false;
    limit_column(ui, o, 33, "Maximum download speed:", w.limit_text, w.use_limiter, torrent ? 284 : 525,
                 committed);
    remember_row(ui, w, o);
    const std::uint64_t value = limit_box_value(w.limit_text);
    // Turning the limiter on with an empty box or 0 sends nothing yet; the request follows once a
    // number is committed. With 500 in the box, ticking it sends 512000 bytes at once. Turning it
    // off is sent whatever the box holds, and so is a change of the remember flag while it is off.
    if ((w.use_limiter != was_on || w.remember_limit != was_remember || (committed && w.use_limiter)) &&
        !(w.use_limiter && value == 0))
        w.limit_request = app::LimitRequest{w.use_limiter, kb_to_bytes(value), w.remember_limit};
    // Uploading belongs to torrents alone, which is also why the download column above ends at 284
    // for them and at 525 for others.
    if (!torrent) return;
    (void)check_box(ui, o.x + 290, o.y + 64, w.limit_upload, "Limit uploading", true, o.x + 520);
    bool upload_committed = false;
    limit_column(ui, o, 290, "Maximum upload speed:", w.upload_text, w.limit_upload, 525, upload_committed);
    const std::uint64_t upload = limit_box_value(w.upload_text);
    // The same rule as for downloading: a change of the check box or a committed number is sent,
    // but not a limit of 0 while the box is ticked.
    if ((w.limit_upload != was_upload || (upload_committed && w.limit_upload)) &&
        !(w.limit_upload && upload == 0))
        w.upload_request = app::UploadRequest{w.limit_upload, kb_to_bytes(upload)};
}

void completion_page(Ui& ui, app::ProgressWindowState& w, const ProgressView& v, Vec2 o) {
    const Rgba8 text = theme::theme_colour(TR::Text);
    const Rect caption = label_with_hover(ui, o.x + 33, o.y + 45, i18n::translate("Save To:"), text,
                                          o.x + 270, "save-to-label");
    // The file's type icon between the caption and the folder (the caption's end before mirroring).
    const float icon_x = std::max(o.x + 90, o.x + 33 + caption.width() + 6);
    Painter p = ui.painter();
    paint_file_icon(ui, p, v.item.file_name, icon_x, o.y + 33, 16);
    save_to_path(ui, icon_x + 20, o.y + 45, display_path(v.item.dest.parent_path()), o.x + 507);
    (void)check_box(ui, o.x + 33, o.y + 55, w.show_complete, "Show download complete dialog");
    etched_separator(p, o.x + 33, o.y + 74, 474);
    (void)caption_at(
        ui, o.x + 33, o.y + 89,
        i18n::translate("These settings are unavailable when \"Show download complete dialog\" is "
                        "turned on"),
        text);
    // The options below depend on the complete dialog being off. This only disables their
    // controls; the flags are not cleared here.
    const bool free = !w.show_complete;
    (void)check_box(ui, o.x + 33, o.y + 96, w.hang_up, "Hang up modem when done", free);
    (void)check_box(ui, o.x + 33, o.y + 114, w.exit_when_done, "Exit Kivo Download Manager when done", free);
    (void)check_box(ui, o.x + 33, o.y + 132, w.turn_off, "Turn off computer when done", free, o.x + 262);
    // Forcing processes to end and choosing the mode need both: the options available and the
    // turn-off box ticked.
    const bool turn_off = free && w.turn_off;
    (void)check_box(ui, o.x + 52, o.y + 148, w.force_close, "Force processes to terminate", turn_off);
    // The order has to match the values of model::TurnOff, because the mode is cast to an index
    // into this list and the chosen index is cast back.
    static constexpr std::array<std::string_view, 3> kChoices{"Shut down", "Sleep", "Hibernate"};
    // A stored mode beyond the list is shown as the last choice, so the index stays in range.
    const std::size_t current = std::min<std::size_t>(static_cast<std::size_t>(w.turn_off_mode), 2);
    const menu::ComboResult r = menu::combo_box(ui, Rect{{o.x + 267, o.y + 134}, {o.x + 386, o.y + 155}},
                                                kChoices, {}, current, turn_off, "progress-turn-off");
    if (r.changed) w.turn_off_mode = static_cast<model::TurnOff>(r.index);
}

}  // namespace kzo::window
