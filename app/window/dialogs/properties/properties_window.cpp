/*
 * Runs the File Properties windows and their connection windows as immediate-mode dialogs whose
 * state outlives the frame in the context's memory. Once a frame properties_step turns waiting
 * requests into states, then calls properties_windows for each state, which looks the download up
 * afresh, builds a view of it and draws the body. The body's rows edit the form in that state and
 * leave clicks behind as flags, which are acted on after drawing. Finished forms and torrent file
 * requests are collected in a PropertiesFrame and passed on when the loop over the states has
 * ended. A state lasts until its window answers OK or Cancel, is closed, or its download is gone.
 */
#include "app/window/dialogs/properties/properties_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/core/view/commands.hpp"
#include "app/core/view/desktop.hpp"
#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_blocks.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/download/server_location.hpp"
#include "app/window/dialogs/options/subwindows/connection_panel.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// Measured by value_column, so a row label worded differently here and where it is drawn could run
// into its value. The words are translation keys and are looked up again for each frame.
constexpr std::array<std::string_view, 8> kLabels{
    "Type:", "Status:", "Size:", "Save To:", "Address:", "Description:", "Referer:", "Server:"};
// Kept as the untranslated key; result_rows translates it when it draws the refusal.
constexpr std::string_view kAddressRefused = "The address must be an http(s) or ftp(s) address";

Rgba8 text_colour() {
    return theme::theme_colour(TR::Text);
}

// The value column: the widest label and 17, at least 87.
float value_column(Context& ctx) {
    // Widths are rounded up to whole points, so the column does not land on a fraction.
    float widest = 0;
    for (std::string_view label : kLabels)
        widest = std::max(widest, std::ceil(text_width(ctx, ui_font(), i18n::translate(label))));
    // Labels start at 11, so 17 past the widest leaves a gap of 6 points. A widest label of 70
    // gives a column at 87, one of 90 gives 107, and one of 50 still gives 87.
    return std::max(87.0f, widest + 17);
}

// A row's label at x 11; the box drawn next takes its name from it.
void row_label(Ui& ui, Vec2 o, float y, std::string_view label) {
    (void)caption_at(ui, o.x + 11, o.y + y, i18n::translate(label), text_colour());
}

// A one-line value, cut to its room, selectable and copied whole.
void value_text(Ui& ui, float x, float y, std::string_view text, float right, int row) {
    // The row number is the value's vertical offset and has to differ between the values of one
    // window, because the cut text and its copyable row are both identified by this key.
    const std::string key = "props-" + std::to_string(row);
    // The drawn text lends the copyable row its top and bottom, while the row reaches to the right
    // edge and is given the uncut text.
    const Rect shown = elided_text(ui, x, y, text, text, text_colour(), right, key);
    (void)copyable_text_row(ui, Rect{{x, shown.min.y}, {right, shown.max.y}}, key, text, false);
}

// The last dot decides: "disc.tar.gz" reads "GZ File", while "README" and "name." both read plain
// "File".
std::string type_text(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // The second test catches a name that ends in its dot, where the extension would be empty.
    if (dot == std::string_view::npos || dot + 1 >= name.size()) return std::string(i18n::translate("File"));
    return i18n::format_named(i18n::translate("{ext} File"),
                              {{"ext", platform::to_ascii_upper(name.substr(dot + 1))}});
}

// An unknown size gives an empty text and so a blank row; a known size of zero is still written
// out.
std::string size_text(const model::Item& item) {
    if (!item.size) return {};
    return i18n::format_named(
        i18n::translate("{size} ({bytes} Bytes)"),
        {{"size", dialog_size_text(*item.size)}, {"bytes", i18n::format_count(*item.size)}});
}

// A checksum warning takes the place of the ordinary status, so a download that finished with one
// does not simply read as complete here.
std::string status_text(const model::Item& item, const app::RunFacts& run) {
    if (auto warning = app::checksum_warning_text(item, false)) return *warning;
    return app::download_status_text(item, run);
}

bool complete(const model::Item& item) {
    return item.status == model::DownloadStatus::Complete;
}

// The order of the cases matters. A torrent is told apart first, even if it has a server recorded;
// then a recorded server wins, also for a video or gallery; the remaining texts are for downloads
// with no server to show.
void server_row(Ui& ui, Vec2 o, float c, const model::Item& item, geo::GeoLoader* countries) {
    const float y = o.y + 128;
    if (item.torrent) {
        value_text(ui, o.x + c, y, i18n::translate("not one server (peers, or a helper's)"), o.x + 466, 128);
        return;
    }
    if (item.server) {
        // Made from the download's id, so the panel's identity differs between the properties
        // windows of two downloads.
        const std::string id = "props-" + std::to_string(item.id);
        if (countries)
            server_location_panel(ui, o.x + c, y, o.x + 466, item.server, id, *countries);
        else
            server_location_panel(ui, o.x + c, y, o.x + 466, item.server, id, geo::GeoView{});
        return;
    }
    // With no server recorded, a video or gallery gets the text about helpers, and an ordinary
    // download is told that the server is known after a run.
    const bool helper = item.video || item.gallery;
    value_text(ui, o.x + c, y,
               i18n::translate(helper ? "not one server (peers, or a helper's)" : "known once it has run"),
               o.x + 466, 128);
}

void fact_rows(Ui& ui, Vec2 o, float c, const model::Item& item, const PropertiesView& view) {
    Painter p = ui.painter();
    // The name is lowered first, so "A.ZIP" and "a.zip" ask for the same icon.
    paint_file_icon(ui, p, FileIconSource(platform::to_ascii_lower(item.file_name)), o.x + 11, o.y + 11, 32);
    value_text(ui, o.x + 87, o.y + 31, item.file_name, o.x + 466, 31);
    etched_separator(p, o.x + 11, o.y + 50, 456);
    // These four labels can be drawn in one go because their values are texts, not boxes that take
    // their name from the label just before them. The offsets must match those of the values below
    // and in server_row.
    for (const auto& [label, y] : std::array<std::pair<std::string_view, float>, 4>{
             {{"Type:", 69}, {"Status:", 88}, {"Size:", 108}, {"Server:", 128}}})
        row_label(ui, o, y, label);
    value_text(ui, o.x + c, o.y + 69, type_text(item.file_name), o.x + 466, 69);
    value_text(ui, o.x + c, o.y + 88, status_text(item, view.run), o.x + 466, 88);
    value_text(ui, o.x + c, o.y + 108, size_text(item), o.x + 466, 108);
    server_row(ui, o, c, item, view.countries);
}

// Its caption's width (73 points at least), ending at the row's right end; the Save To field ends 10 points
// before it.
float move_button_width(Context& ctx) {
    // Shared by the button and the Save To field, so both edges move together when a translation
    // is longer. At 73 points the button spans 393 to 466 and the field ends at 383.
    return button_width(ctx, "Move", 73, 160);
}

void move_button(Ui& ui, PropertiesWindowState& s, Vec2 o, const model::Item& item, bool running) {
    // The download's id in the slot keeps the folder answers of several open windows apart.
    const std::string slot = "move-to-" + std::to_string(item.id);
    // The answer to a dialog started in an earlier frame arrives here. It is kept in the form
    // alone, so the file stays where it is until OK.
    if (auto picked = host::take_pick_answer(ui, slot)) s.form.folder = std::move(*picked);
    // Holds the reason why moving is not possible, or nothing. The same value disables the button,
    // fills its hover text and stops the click.
    const std::optional<std::string_view> blocker = app::move_blocker(item, running);
    const Rect r{{o.x + 466 - move_button_width(ui.ctx()), o.y + 141}, {o.x + 466, o.y + 162}};
    const Response move = push_button(ui, r, i18n::translate("Move"),
                                      blocker ? ButtonKind::Disabled : ButtonKind::Normal, false);
    // The reason may be read only when there is one, hence the empty text in the other case.
    hover_text_if(ui.ctx(), move, blocker.has_value(),
                  blocker ? i18n::translate(*blocker) : std::string_view());
    if (move.clicked() && !blocker)
        (void)host::start_file_dialog(
            ui, slot,
            host::move_to_folder_request(std::string(i18n::translate("Move to folder")), item.dest));
}

void place_rows(Ui& ui, PropertiesWindowState& s, Vec2 o, float c, const model::Item& item, bool running) {
    // A picked folder is joined with the file name for display: "/data" and "a.zip" show as
    // "/data/a.zip". Without a pick the download's present destination is shown. A pick taken by
    // move_button comes after this line and appears from the next drawn frame.
    const std::filesystem::path shown = s.form.folder ? *s.form.folder / item.file_name : item.dest;
    row_label(ui, o, 155, "Save To:");
    (void)readonly_field(ui, Rect{{o.x + c, o.y + 140}, {o.x + 456 - move_button_width(ui.ctx()), o.y + 163}},
                         display_path(shown), "props-140");
    move_button(ui, s, o, item, running);
    const Rect address{{o.x + c, o.y + 171}, {o.x + 467, o.y + 194}};
    row_label(ui, o, 186, "Address:");
    // Running state, the item and whether the address was derived decide this anew in each frame,
    // so the box can turn read-only while the window is open.
    if (app::address_editable(item, running, s.form.address_derived)) {
        // An edit withdraws the refusal at once. As result_rows draws later in the same frame, the
        // Result line is back with the first changed letter.
        if (framed_text_box(ui, mirror(address), s.form.address, true, false, BoxReading::LeftToRight)
                .changed)
            s.address_refused = false;
    } else {
        (void)readonly_field(ui, address, s.form.address, "props-171");
    }
    // Unlike the referer and the login, the description stays editable while the download runs and
    // after it is complete.
    row_label(ui, o, 217, "Description:");
    (void)framed_text_box(ui, mirror(Rect{{o.x + c, o.y + 202}, {o.x + 467, o.y + 225}}), s.form.description,
                          true, false);
}

void source_rows(Ui& ui, Vec2 o, const model::Item& item, const PropertiesView& view) {
    Painter p = ui.painter();
    etched_separator(p, o.x + 11, o.y + 233, 456);
    (void)caption_at(ui, o.x + 11, o.y + 251,
                     i18n::translate("The web page from which this file was obtained:"), text_colour());
    // The source may be missing, and "Unknown" then stands in for it.
    const auto source = app::download_source_text(item, view.run);
    value_text(ui, o.x + 11, o.y + 272, source ? *source : i18n::translate("Unknown"), o.x + 466, 272);
    etched_separator(p, o.x + 11, o.y + 282, 456);
}

// A label that ends at x 110.
void login_label(Ui& ui, Vec2 o, float y, std::string_view label) {
    // A label 60 points wide starts at 50 and ends at 110. One wider than 99 starts at 11 instead,
    // so it never begins left of the other labels.
    const std::string_view text = i18n::translate(label);
    const float w = text_width(ui.ctx(), ui_font(), text);
    (void)caption_at(ui, o.x + std::max(11.0f, 110 - w), o.y + y, text, text_colour());
}

// Own connection settings are offered for an unfinished plain download; a video, gallery, torrent
// or remote item shows no button for them.
bool connection_shown(const model::Item& item) {
    return !complete(item) && !item.video && !item.gallery && !item.torrent && !item.remote;
}

void login_rows(Ui& ui, PropertiesWindowState& s, Vec2 o, float c, const model::Item& item,
                const PropertiesView& v) {
    // One condition governs the referer, login, password and debrid tick: they are locked during a
    // run and after completion.
    const bool editable = !complete(item) && !v.running;
    row_label(ui, o, 308, "Referer:");
    (void)framed_text_box(ui, mirror(Rect{{o.x + c, o.y + 291}, {o.x + 467, o.y + 314}}), s.form.referer,
                          editable, false, BoxReading::LeftToRight);
    login_label(ui, o, 336, "Login");
    (void)framed_text_box(ui, mirror(Rect{{o.x + 120, o.y + 321}, {o.x + 309, o.y + 342}}), s.form.login,
                          editable, false);
    login_label(ui, o, 363, "Password");
    (void)framed_text_box(ui, mirror(Rect{{o.x + 120, o.y + 350}, {o.x + 309, o.y + 371}}), s.form.password,
                          editable, true);
    if (v.debrid_service) {
        // The form stores the opposite of what the box shows: a tick means not direct. The value
        // is turned round before drawing and back afterwards, so an untouched box leaves the form
        // as it was.
        bool through = !s.form.direct;
        const std::string caption =
            i18n::format_named(i18n::translate("Through {service}"), {{"service", *v.debrid_service}});
        (void)check_box(ui, o.x + 322, o.y + 329, through, caption, editable, o.x + 467);
        s.form.direct = !through;
    }
    if (!connection_shown(item)) return;
    Context& ctx = ui.ctx();
    // The button grows leftwards from 467 with its caption, from 73 up to 140 points: at 73 it
    // starts at 394.
    const float w = std::min(fit_label_width(ctx, "Connection...", 73), 140.0f);
    const Rect r{{o.x + 467 - w, o.y + 350}, {o.x + 467, o.y + 371}};
    const Response b = push_button(ui, r, i18n::translate("Connection..."),
                                   v.running ? ButtonKind::Disabled : ButtonKind::Normal, false);
    hover_text_if(ctx, b, v.running, i18n::translate("Pause the download to change how it connects"));
    // The click is just recorded, and properties_windows makes the form after the body has been
    // drawn. With the second window already open it is ignored, since a new form would replace the
    // one being edited.
    if (b.clicked() && !v.running && !s.connection) s.connection_requested = true;
}

void result_rows(Ui& ui, PropertiesWindowState& s, Vec2 o, const model::Item& item, const PropertiesView& v) {
    Painter p = ui.painter();
    etched_separator(p, o.x + 11, o.y + 378, 456);
    // A complete download has neither a last try nor a result line; the separator above is still
    // drawn.
    if (complete(item)) return;
    const std::string last = i18n::format_named(i18n::translate("Last try  {last}"),
                                                {{"last", item.last_try.value_or(std::string())}});
    value_text(ui, o.x + 11, o.y + 396, last, o.x + 250, 396);
    // The last line told to assistive technology too: it carries the refusal of an OK.
    const Rect line_rect{{o.x + 11, o.y + 402}, {o.x + 250, o.y + 419}};
    // The refusal takes the Result line's place until the address is edited. The error text is
    // drawn cut to its room but given whole to readable_text.
    if (s.address_refused) {
        const std::string refused(i18n::translate(kAddressRefused));
        (void)elided_text(ui, o.x + 11, o.y + 415, refused, refused, theme::theme_colour(TR::Error),
                          o.x + 250, "props-error");
        readable_text(ui, line_rect, "props-error-text", refused);
        return;
    }
    // A recorded error comes before the general status text, so a failed download states its
    // reason here.
    const std::string result = item.error ? *item.error : app::download_status_text(item, v.run);
    const std::string line = i18n::format_named(i18n::translate("Result: {result}"), {{"result", result}});
    (void)elided_text(ui, o.x + 11, o.y + 415, line, line, text_colour(), o.x + 250, "props-result");
    readable_text(ui, line_rect, "props-result-text", line);
}

// The button row; true when OK was clicked.
bool button_row(Ui& ui, PropertiesWindowState& s, Vec2 o, const model::Item& item) {
    Context& ctx = ui.ctx();
    if (item.torrent) {
        const Rect files{{o.x + 170, o.y + 390}, {o.x + 248, o.y + 411}};
        if (push_button(ui, files, i18n::translate("Files..."), ButtonKind::Normal, false).clicked())
            s.files_requested = true;
    }
    // The width is held between 73 and 120 points, so the button ends between 332 and 379 and
    // stays clear of OK at 393.
    const float open_w = std::min(std::max(73.0f, fit_label_width(ctx, "Open", 73) - 8), 120.0f);
    const Rect open{{o.x + 259, o.y + 390}, {o.x + std::min(259 + open_w, 385.0f), o.y + 411}};
    const Response r = push_button(ui, open, i18n::translate("Open"),
                                   complete(item) ? ButtonKind::Normal : ButtonKind::Disabled, false);
    hover_text_if(ctx, r, !complete(item), i18n::translate("The download isn't complete yet"));
    // Recorded like the other buttons' clicks; properties_windows opens the file after the frame
    // is drawn, provided the window stays open.
    if (r.clicked() && complete(item)) s.open_requested = true;
    const Rect ok{{o.x + 393, o.y + 390}, {o.x + 466, o.y + 411}};
    return push_button(ui, ok, i18n::translate("OK"), ButtonKind::Default, true).clicked();
}

}  // namespace

PropertiesWindowState properties_window_state(const model::Item& item, const std::optional<app::Login>& login,
                                              const app::RunFacts& run) {
    // The form is filled once, when the window opens. Later frames keep the user's edits in it
    // instead of reading the fields from the download again.
    PropertiesWindowState s;
    s.form = app::properties_form_of(item, login, run);
    return s;
}

// Drawing the window, focusing it and finding it again must all use this one key.
std::string properties_window_key(std::uint64_t id) {
    return "properties-" + std::to_string(id);
}

std::string connection_window_key(std::uint64_t id) {
    // The prefix differs from the properties window's, so both windows of a download can be open
    // side by side.
    return "properties-request-" + std::to_string(id);
}

PropertiesAnswer properties_dialog(Ui& ui, PropertiesWindowState& s, Rect content, const model::Item& item,
                                   const PropertiesView& view) {
    Context& ctx = ui.ctx();
    const Vec2 o = content.min;
    // Read before the widgets: a focused widget takes its own Enter.
    const bool enter = enter_pressed(ctx);
    // Read up here for the same reason as Enter.
    const bool escape = escape_pressed(ctx);
    // Must stand before the rows: it sets the span in which their positions are mirrored, and it
    // lasts until this function returns.
    MirrorScope span(o.x, o.x + kPropertiesWidth);
    const float c = value_column(ctx);
    fact_rows(ui, o, c, item, view);
    place_rows(ui, s, o, c, item, view.running);
    source_rows(ui, o, item, view);
    login_rows(ui, s, o, c, item, view);
    result_rows(ui, s, o, item, view);
    const bool ok = button_row(ui, s, o, item);
    // Escape wins over an OK or Enter of the same frame, so nothing is accepted by a frame that
    // also cancels.
    if (escape) return PropertiesAnswer::Cancelled;
    if (!ok && !enter) return PropertiesAnswer::StillOpen;
    // Worked out again at the moment of accepting, with the same inputs as in place_rows, so the
    // check knows whether the address was open to editing.
    const bool editable = app::address_editable(item, view.running, s.form.address_derived);
    if (app::address_acceptable(s.form.address, editable)) return PropertiesAnswer::Accepted;
    // The Result line has been drawn by now, so without the repaint the refusal might stay unseen
    // until something else causes a frame.
    s.address_refused = true;
    ctx.request_repaint();
    return PropertiesAnswer::StillOpen;
}

PropertiesAnswer connection_dialog(Ui& ui, app::ConnectionForm& form, Rect content, bool enabled) {
    Context& ctx = ui.ctx();
    const Vec2 o = content.min;
    const bool escape = escape_pressed(ctx);
    MirrorScope span(o.x, o.x + kConnectionWidth);
    // The panel reports where it ended, and the buttons sit 6 points below that.
    const float bottom = connection_settings_panel(ui, form, o.x, o.y, 14, enabled);
    const DialogAnswer answer = ok_cancel_buttons(ui, o.x, o.y, 292, bottom + 6, enabled);
    if (escape || answer == DialogAnswer::Cancel) return PropertiesAnswer::Cancelled;
    // While the download runs the settings cannot be accepted; Cancel and Escape still work.
    if (answer == DialogAnswer::Ok && enabled) return PropertiesAnswer::Accepted;
    return PropertiesAnswer::StillOpen;
}

void open_connection_window(PropertiesWindowState& s, const model::Item& item,
                            const model::Settings& settings) {
    // The cap is chosen when the window opens and goes into the form with the rest.
    const std::uint32_t maximum = settings.many_connections ? app::kManyConnectionsCap : app::kConnectionsCap;
    // Starts from the settings held in the properties form, not from the download, so opening the
    // window a second time shows what its earlier OK kept.
    s.connection = app::open_connection_form(s.form.request,
                                             app::site_settings_for_download(settings, item.url), maximum);
}

namespace {

using PropertiesList = std::vector<PropertiesWindowState>;

// The list is found under this key in each frame; another key would mean an empty list and lost
// windows.
Id list_key() {
    return Id::of(std::string_view("properties-list"));
}

// What one frame of the windows hands back to the step.
struct PropertiesFrame {
    // Filled while the windows draw and emptied by properties_step after its loop, so changes are
    // not applied in the middle of drawing.
    std::vector<app::PropertiesChange> changes;
    std::vector<std::uint64_t> files_requests;
};

void bring_forward(Context& ctx, std::string_view key) {
    const ViewportId window = dialog_window_id(key);
    const auto open = ctx.open_windows();
    // A window that is not open gets no command. This happens when its state was added moments ago
    // and has not been drawn yet.
    if (std::find(open.begin(), open.end(), window) == open.end()) return;
    WindowCommand focus;
    focus.kind = WindowCommand::Focus;
    ctx.command(window, focus);
}

// The Properties requests: a new window for each download without one, the others brought forward.
void take_requests(WindowModel& door, WindowsState& windows, Context& ctx, PropertiesList& list) {
    std::vector<std::uint64_t> asked;
    std::erase_if(windows.waiting, [&](const app::WindowRequest& r) {
        // Requests of other kinds, or without a download, stay in the queue for others to take.
        const bool ours = r.kind == app::WindowKind::Properties && r.item;
        if (ours) asked.push_back(*r.item);
        return ours;
    });
    for (std::uint64_t id : asked) {
        const model::Item* item = door.find_item(id);
        // The request has left the queue already, so one for a download that no longer exists is
        // simply dropped.
        if (item == nullptr) continue;
        // States added in this loop count too: when the same id is asked for twice in one frame,
        // the first makes the window and the second finds it here.
        if (std::ranges::any_of(list, [&](const auto& s) { return s.form.id == id; })) {
            bring_forward(ctx, properties_window_key(id));
            continue;
        }
        list.push_back(properties_window_state(*item, door.progress().download_login(id),
                                               door.progress().run_facts(id)));
    }
    if (!asked.empty()) ctx.request_repaint();
}

// The sample that opens the first download's connection window waits until its properties window is open.
void take_connection_sample(WindowModel& door, WindowsState& windows, Context& ctx, PropertiesList& list) {
    const auto sample = std::ranges::find_if(windows.waiting, [](const app::WindowRequest& r) {
        return r.kind == app::WindowKind::Named && r.name == "properties-connection";
    });
    if (sample == windows.waiting.end() || door.list().items().empty()) return;
    const model::Item& first = door.list().items().front();
    const auto it = std::ranges::find(list, first.id, [](const auto& s) { return s.form.id; });
    // Returns before the erase, so the request stays queued and is tried again in the next frame.
    if (it == list.end()) return;
    windows.waiting.erase(sample);
    open_connection_window(*it, first, *door.settings());
    ctx.request_repaint();
}

PropertiesView view_of(const WindowModel& door, const model::Item& item) {
    PropertiesView view;
    view.running = door.is_running(item.id);
    view.run = door.progress().run_facts(item.id);
    // With debrid off the service stays empty, and login_rows then leaves out the "Through" box.
    if (door.settings()->debrid_on) view.debrid_service = door.file_info().debrid_service_for(item.url);
    return view;
}

// The Connection settings window: its OK keeps the checked settings in the properties window.
void connection_window(WindowsState& windows, Ui& root, PropertiesWindowState& s, bool running) {
    // Refers into the optional, so it must not be used after the reset at the end.
    app::ConnectionForm& form = *s.connection;
    const std::string key = connection_window_key(s.form.id);
    const SecondaryWindow w{
        key, native_bidi_text(i18n::translate("Connection settings")), {kConnectionWidth, kConnectionHeight}};
    bool accepted = false;
    const auto body = [&](Ui& ui, float cw, float x, float y) {
        const PropertiesAnswer a =
            connection_dialog(ui, form, Rect::from_size({x, y}, {cw, w.size.y}), !running);
        if (a != PropertiesAnswer::Accepted) return a;
        // A press of OK counts only if the fields pass. Otherwise the error goes into the form and
        // the answer turns back into StillOpen, which keeps the window up with what was typed.
        auto checked = app::check_connection_fields(form, form.max_connections);
        if (checked) {
            s.form.request = app::own_request_from(*checked);
            accepted = true;
            return a;
        }
        form.error = checked.error();
        ui.ctx().request_repaint();
        return PropertiesAnswer::StillOpen;
    };
    Context& ctx = root.ctx();
    SecondaryFrame f = begin_secondary_window(ctx, windows, w);
    // Above every window while it is open: its properties window waits for it.
    f.builder.always_on_top = true;
    const HostedWindow hosted = note_dialog_window(ctx, w.id, f.request);
    auto frame = ctx.show_window(hosted.id, f.builder, [&](Ui& ui) {
        auto out = dialog_viewport_content(ui, f.request, body);
        if (f.request.has_caption && secondary_caption_row(ui, f.request)) out.closed = true;
        return out;
    });
    // Has to be told about the closing in the same frame, before the state that stands for the
    // window is dropped below.
    end_secondary_window(ctx, windows, w, frame.closed || frame.result != PropertiesAnswer::StillOpen);
    if (frame.closed || accepted || frame.result == PropertiesAnswer::Cancelled) {
        s.connection.reset();
        ctx.request_repaint();
    }
}

// One download's windows for this frame; false when they close.
bool properties_windows(WindowModel& door, WindowsState& windows, Ui& root, PropertiesWindowState& s,
                        PropertiesFrame& out) {
    const model::Item* item = door.find_item(s.form.id);
    // The download left the list; returning false drops the state along with its unsaved edits.
    if (item == nullptr) return false;
    PropertiesView view = view_of(door, *item);
    view.countries = &door.geo_loader();
    // Done before the body draws, so the address box and its checks in this frame work with the
    // updated form.
    app::follow_live_address(s.form, *item, view.run);
    const std::string key = properties_window_key(s.form.id);
    const SecondaryWindow w{
        key, native_bidi_text(i18n::translate("File Properties")), {kPropertiesWidth, kPropertiesHeight}};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) {
            return properties_dialog(ui, s, Rect::from_size({x, y}, {cw, w.size.y}), *item, view);
        },
        [](PropertiesAnswer a) { return a != PropertiesAnswer::StillOpen; });
    // Drawn after the properties body, from the same running state, so its fields lock in the same
    // frame as the rows behind it.
    if (s.connection) connection_window(windows, root, s, view.running);
    // Leaves before the flags are read, so a recorded click keeps waiting for a later frame.
    if (frame.kept) return true;
    if (frame.closed || frame.result == PropertiesAnswer::Cancelled) return false;
    if (frame.result == PropertiesAnswer::Accepted) {
        // Moving the form out is possible because the false below makes the caller erase this
        // state.
        out.changes.push_back(app::properties_change_from(std::move(s.form), *item, view.running));
        return false;
    }
    // Exchanging each flag for false makes one click act once, though the state lives on.
    if (std::exchange(s.files_requested, false)) out.files_requests.push_back(s.form.id);
    if (std::exchange(s.open_requested, false))
        door.main_window().open_download_file(s.form.id, MainDoor::FileAction::Open);
    if (std::exchange(s.connection_requested, false)) {
        // The connection window's turn in this frame is over, so it first appears in the next one,
        // which the repaint asks for.
        open_connection_window(s, *item, *door.settings());
        root.ctx().request_repaint();
    }
    return true;
}

}  // namespace

void properties_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    PropertiesList& list = ctx.memory().get_or<PropertiesList>(list_key());
    // Runs before the sample, so a properties window requested in the same frame is already in the
    // list when the sample looks for it.
    take_requests(door, windows, ctx, list);
    take_connection_sample(door, windows, ctx, list);
    if (list.empty()) return;
    PropertiesFrame frame;
    const std::size_t before = list.size();
    // Drawing happens inside the erase condition: a state is erased as soon as its windows report
    // that they are finished.
    std::erase_if(
        list, [&](PropertiesWindowState& s) { return !properties_windows(door, windows, root, s, frame); });
    // The next pass no longer shows the closed windows.
    if (list.size() != before) ctx.request_repaint();
    for (app::PropertiesChange& change : frame.changes) door.progress().apply_properties(std::move(change));
    // The torrent files window's step comes later in the frame and takes these.
    for (std::uint64_t id : frame.files_requests) {
        windows.waiting.push_back({app::WindowKind::TorrentFiles, id});
        ctx.request_repaint();
    }
}

}  // namespace kzo::window
