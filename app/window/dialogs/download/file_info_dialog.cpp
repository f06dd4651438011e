/*
 * Lays out the Download File Info window and turns edits, keys and clicks into an outcome for the
 * caller. A FileInfoState carries everything from frame to frame: it is filled from the waiting
 * link, the rows read and change it, and the accept buttons are drawn last, once the edits of the
 * frame have been checked. A new address or a change of service starts a new probe, and the server
 * row and the size caption show its state. Save As is kept both as text and as the real path
 * behind it, and questions to the file system are asked off the window thread.
 */
#include "app/window/dialogs/download/file_info_dialog.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "app/core/view/categories.hpp"
#include "app/core/view/links.hpp"
#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/category_icon.hpp"
#include "app/window/dialogs/download/combo_field.hpp"
#include "app/window/dialogs/download/dialog_blocks.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/download/server_location.hpp"
#include "app/window/frames/window_numbers.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/name_for.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "model/download_info.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace fs = std::filesystem;

namespace {

using TR = theme::Role;
using namespace std::chrono_literals;

Rect at(float x, float y, Rect r) {
    return r.translated({x, y});
}

std::string numbered(const FileInfoState& s, std::string_view base) {
    return numbered_title(s.number, base);
}

// A row's label, its right edge at `right`; it names the box after it.
void row_label(Ui& ui, float x, float y, float right, std::string_view source) {
    const std::string text(i18n::translate(source));
    const float w = text_width(ui.ctx(), ui_font(), text);
    // Starts no further left than 4 points: a label 100 wide that should end at 88 begins at 4,
    // not at -12, and runs past its edge.
    caption_at(ui, x + std::max(4.0f, right - w), y, text, theme::theme_colour(TR::Text));
}

std::string file_part(const FileInfoState& s) {
    return save_as_path(s).filename().string();
}

// The address changed to `url`: the name follows it unless chosen, the old site's and old file's facts go.
void take_new_address(WindowModel& door, FileInfoState& s, const net::Url& url, const app::Repaint& repaint) {
    if (!s.name_chosen) {
        const std::string name = engine::file_name_for(url.serialize());
        // The category is set first because effective_folder reads it on the next line.
        s.category = door.file_info().category_of_file(name);
        set_destination(s, effective_folder(door, s), name, repaint);
    }
    // s.address still holds the old address here and is replaced further down, so the comparison
    // has to come first. An old address that does not parse counts as another site. A change of
    // path alone keeps the site, while going from https to http does not.
    const std::optional<net::Url> old = net::Url::parse(s.address);
    const bool same_site = old && old->scheme() == url.scheme() && old->host() == url.host() &&
                           old->port() == url.port() &&
                           (url.scheme() == "http" || url.scheme() == "https" || url.scheme() == "ftp");
    ipc::IpcRequest& r = s.request;
    // Cookies, referrer and page belong to the old site and must not go along to a different one.
    if (!same_site) {
        r.cookies.reset();
        r.cookie_jar.clear();
        r.referer.reset();
        r.page_url.reset();
    }
    // A size or type brought by the link is what made the service start out skipped. Those facts
    // describe the old file, so the service is offered again; this must be tested before the
    // resets below clear them.
    if (r.size || r.mime) s.skip_service = false;
    // These describe the old file and go even when the site stays the same. A kept form body, for
    // example, would be sent to the new address.
    r.name.reset();
    r.size.reset();
    r.final_url.reset();
    r.mime.reset();
    r.post.reset();
    r.post_type.reset();
    // The address goes into the state and the request before the last two calls, since the service
    // label and the probe are both asked for from them.
    s.address = url.serialize();
    r.url = s.address;
    s.service = door.file_info().debrid_label_for(s.address);
    restart_probe(door, s);
}

void address_row(Ui& ui, WindowModel& door, FileInfoState& s, float x, float y) {
    row_label(ui, x, y + 19, 88, "URL");
    const Rect box = at(x, y, {{96, 5}, {462, 28}});
    const Response r = framed_text_box(ui, mirror(box), s.address_text, true, false, BoxReading::LeftToRight);
    if (s.address_invalid) {
        Painter p = ui.painter();
        paint_field_focus(p, mirror(box));
    }
    if (!r.changed) return;
    std::optional<net::Url> url = app::accepted_entered_address(s.address_text);
    // Magnet links are refused in this field even when they are accepted as addresses elsewhere.
    if (url && url->scheme() == "magnet") url.reset();
    s.address_invalid = !url.has_value();
    // An invalid text leaves the last accepted address and its probe in place, and the flag set
    // above blocks the accept buttons meanwhile. An edit that comes to the same address does not
    // restart the probe.
    if (!url || url->serialize() == s.address) return;
    take_new_address(door, s, *url, door.repaint());
}

void category_row(Ui& ui, WindowModel& door, FileInfoState& s, float x, float y) {
    row_label(ui, x, y + 50, 88, "Category");
    const std::vector<model::CategoryKind> kinds = app::category_choices(*door.settings());
    std::vector<std::string> names;
    std::vector<IconSpec> icons;
    // If the state's category is not among the choices, the first entry is shown as current; the
    // state itself stays as it is until the user picks one.
    std::size_t current = 0;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        names.push_back(app::category_name(*door.settings(), kinds[i]));
        icons.push_back(category_icon(kinds[i].kind));
        if (kinds[i] == s.category) current = i;
    }
    // These views point into names, which must not change until the combo box has been drawn.
    std::vector<std::string_view> items(names.begin(), names.end());
    const menu::ComboResult picked = menu::combo_box(ui, at(x, y, {{96, 36}, {270, 57}}), items, icons,
                                                     current, true, numbered(s, "file-info-category"));
    if (picked.changed && picked.index < kinds.size()) choose_category(door, s, kinds[picked.index]);
    const Response plus = push_button(ui, at(x, y, {{276, 35}, {298, 56}}), "+", ButtonKind::Normal, false);
    a11y_text(ui.ctx(), plus.id, i18n::translate("Add category"));
    if (plus.clicked()) s.add_category = true;
}

// The folder entry of the history that Save As is in; none when none is.
std::optional<std::size_t> history_entry(const FileInfoState& s) {
    const fs::path folder = save_as_path(s).parent_path();
    if (folder.empty()) return std::nullopt;
    // Entries are expanded before they are compared, so one kept as "~/Downloads" matches the full
    // path of that folder. The first match wins.
    for (std::size_t i = 0; i < s.folder_history.size(); ++i)
        if (!app::paths_differ(app::expand_user_folder(s.folder_history[i], s.home).string(),
                               folder.string()))
            return i;
    return std::nullopt;
}

void pick_folder(FileInfoState& s, const std::string& folder, const app::Repaint& repaint) {
    // Only the folder changes; the file name now in Save As is kept.
    set_destination(s, app::expand_user_folder(folder, s.home), file_part(s), repaint);
    // From here on a new address no longer replaces the destination.
    s.name_chosen = true;
    s.typed_after_browse = false;
}

void save_as_row(Ui& ui, WindowModel& door, FileInfoState& s, float x, float y) {
    Context& ctx = ui.ctx();
    row_label(ui, x, y + 77, 88, "Save As");
    const Rect field = at(x, y, {{96, 63}, {431, 84}});
    // The history is stepped through only while the list is shut, and before the box is drawn, so
    // the box already shows the new folder in this frame.
    if (!s.history_open) {
        const std::optional<std::size_t> entry = history_entry(s);
        if (auto step = history_key_step(ui, combo_edit_id(ui, field), s.folder_history.size(),
                                         entry.has_value(), entry.value_or(0)))
            pick_folder(s, s.folder_history[*step], door.repaint());
    }
    const Response box = combo_edit_box(ui, field, s.save_as);
    // Focus is asked for once in the window's life; asking on each frame would pull it back from
    // the other fields.
    if (!s.focus_given) {
        ctx.request_focus(box.id);
        s.focus_given = true;
    }
    if (box.changed) {
        s.name_chosen = true;
        s.typed_after_browse = true;
    }
    const Response arrow = combo_arrow_button(ui, field, numbered(s, "save-as"), s.history_open);
    if (arrow.clicked() || combo_open_keys(ui, box)) s.history_open = !s.history_open;
    // The arrow keys stay with the box while it has focus. Escape is held only while the list is
    // open, and is otherwise left for the dialog.
    if (box.has_focus)
        ctx.lock_focus_keys(
            box.id, FocusLock{.horizontal_arrows = true, .vertical_arrows = true, .escape = s.history_open});
    if (s.history_open) {
        // One row for each history entry in the same order, because the picked index is used on
        // folder_history below.
        std::vector<std::string> shown;
        for (const std::string& entry : s.folder_history)
            shown.push_back(shown_folder(app::expand_user_folder(entry, s.home), s.home));
        const std::string placeholder(i18n::translate("No folders yet"));
        if (auto picked = combo_list_popup(ui, numbered(s, "save-as-history"), field, shown, placeholder,
                                           s.history_open))
            pick_folder(s, s.folder_history[*picked], door.repaint());
    }
}

void browse_button(Ui& ui, WindowModel& door, FileInfoState& s, float x, float y) {
    const std::string key = numbered(s, "file-info-save-as");
    const Response browse =
        push_button(ui, at(x, y, {{439, 64}, {461, 85}}), "...", ButtonKind::Normal, false);
    a11y_text(ui.ctx(), browse.id, i18n::translate("Browse"));
    // The chooser outlives this frame. Its answer is collected by the same key on a later pass,
    // and the window number in the key keeps the answers of two windows apart.
    if (browse.clicked()) {
        const fs::path current = save_as_path(s);
        host::FileDialogRequest request = host::save_as_request(
            std::string(i18n::translate("Save As")), current.parent_path(), current.filename().string(),
            [](std::string_view n) { return engine::safe_file_name(n); });
        // Taken before the request is moved away, and kept in the state only if the chooser did
        // start.
        const std::shared_ptr<std::atomic<bool>> replaces = request.replace_confirmed;
        if (host::start_file_dialog(ui, key, std::move(request))) s.pick_replaces = replaces;
    }
    if (std::optional<fs::path> picked = host::take_pick_answer(ui, key)) {
        show_save_as(s, *picked);
        s.name_chosen = true;
        s.typed_after_browse = false;
        const bool replaces = s.pick_replaces && s.pick_replaces->load();
        // The consent to replace holds for exactly this path, so it is stored as the path and not
        // as a flag.
        s.confirmed_replace = replaces ? picked : std::nullopt;
        // With no request on record, the next set_destination puts its question afresh, even for
        // the same folder and name.
        s.destination_asked.reset();
    }
    (void)door;
}

void remember_group(Ui& ui, WindowModel& door, FileInfoState& s, float x, float y) {
    // Makes the same choice as effective_folder, so that the category in the caption fits the
    // folder shown under it.
    const model::CategoryKind effective = s.one_folder ? model::CategoryKind{} : s.category;
    const std::string caption =
        i18n::format_named(i18n::translate("Remember this path for \"{category}\" category"),
                           {{"category", app::category_name(*door.settings(), effective)}});
    const float caption_w = text_width(ui.ctx(), ui_font(), caption);
    Painter p = ui.painter();
    // The gap runs from the check box to 5 points past its caption: a caption 200 wide leaves the
    // line open from x + 104 to x + 327, plus the closing point.
    paint_framed_area(p, at(x, y, {{96, 97}, {462, 142}}), CaptionGap{x + 104, x + 122 + caption_w + 5});
    check_box(ui, x + 104, y + 90, s.remember_folder, caption, true, x + 452);
    // Trailing slashes are removed and one is put back, so "/data" and "/data/" both show as
    // "/data/". The root is emptied by the loop and comes back as "/".
    std::string folder = shown_folder(effective_folder(door, s), s.home);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    folder += '/';
    const Rect field = mirror(at(x, y, {{104, 112}, {452, 135}}));
    remember_caption(ui, i18n::translate("Category folder"), field);
    framed_text_box(ui, field, folder, false, false, BoxReading::LeftToRight);
}

void description_rows(Ui& ui, WindowModel& door, FileInfoState& s, float x, float y) {
    row_label(ui, x, y + 165, 87, "Description");
    framed_text_box(ui, mirror(at(x, y, {{96, 148}, {462, 171}})), s.description, true, false);
    // Without a service this row takes no room; the rows below add kServiceRowHeight on the same
    // condition.
    if (!s.service) return;
    // The box shows the opposite of what the state stores, so the value is turned round here and
    // again when it changes.
    bool through = !s.skip_service;
    const std::string caption =
        i18n::format_named(i18n::translate("Download through {service}"), {{"service", *s.service}});
    if (check_box(ui, x + 96, y + 186, through, caption, true, x + 462).changed) {
        s.skip_service = !through;
        // The address may answer differently with and without the service, so what the last probe
        // found is asked for again.
        restart_probe(door, s);
    }
}

// The probe's failure as shown now, in the interface language; none unless the probe failed.
std::optional<std::string> probe_failure_text(const FileInfoState& s) {
    // The state is tested as well as the failure, because restart_probe leaves the failure of an
    // earlier probe in place.
    if (s.probe != ProbeState::Failed || !s.probe_failure) return std::nullopt;
    return app::job_failure_text(*s.probe_failure);
}

// The server row: the failure (the folder check's first), the wait for the server, or where it is.
void server_row(Ui& ui, geo::GeoLoader& countries, const FileInfoState& s, float x, float y, float yh) {
    const float top = y + 197 + yh;
    row_label(ui, x, top, 88, "Server");
    const std::optional<std::string> failure =
        s.folder_error ? app::job_failure_text(*s.folder_error) : probe_failure_text(s);
    if (failure) {
        const Rect shown = label_with_hover(ui, x + 96, top, *failure, theme::theme_colour(TR::Error),
                                            x + 462, numbered(s, "file-info-failed"));
        // Read out whole, even when cut.
        AccessNode& node = ui.ctx().access().node(Id::of(numbered(s, "file-info-server")));
        node.role = Role::Label;
        node.label = std::string(i18n::translate("Server")) + ": " + *failure;
        node.bounds = shown;
        return;
    }
    const std::string id = numbered(s, kFileInfoBase);
    // While the probe runs the panel is drawn without facts. If it ends without a failure and
    // without a known server, only the row's label remains.
    if (s.probe == ProbeState::Running)
        return server_location_panel(ui, x + 96, top, x + 462, std::nullopt, id, countries);
    if (s.server)
        server_location_panel(ui, x + 96, top, x + 462, geo::server_facts_from(*s.server), id, countries);
}

std::string size_caption(const FileInfoState& s) {
    switch (s.probe) {
        case ProbeState::Running:
            return "...";
        case ProbeState::Sized: {
            std::string shown = i18n::format_size(s.size), doubled;
            // Each space is doubled here, whereas dialog_size_text doubles just the first.
            for (char c : shown) doubled += c == ' ' ? std::string("  ") : std::string(1, c);
            return doubled;
        }
        case ProbeState::Unsized:
            return std::string(i18n::translate("unknown"));
        case ProbeState::Failed:
            return std::string(i18n::translate("Error"));
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// Preview: on once the look has the listing; its hover says why not otherwise.
void preview_button(Ui& ui, FileInfoState& s, const PreviewColumn& column, float x, float y) {
    const Rect preview_rect{{x + column.button_left, y + 128},
                            {x + column.button_left + column.button_width, y + 149}};
    // A status that applies and has no line left to show means the listing is ready. In the last
    // branch below the status applies but the button is off, so the line surely holds a value.
    const bool on = s.zip_status.applies && !s.zip_status.line;
    const Response preview = access_key_button(
        ui, preview_rect, "Preview", on ? ButtonKind::Normal : ButtonKind::Disabled, false, true, 0);
    if (on)
        preview.hover_text(i18n::translate("List the files inside the ZIP and pick those to download"));
    else if (!s.zip_status.applies)
        preview.hover_text(i18n::translate("Preview isn't available yet"));
    else
        preview.hover_text(*s.zip_status.line);
    if (on && preview.clicked()) s.preview_pressed = true;
}

// The files picked inside the ZIP, centred under the icon; the hover tells what Start does with them.
void zip_pick_label(Ui& ui, const FileInfoState& s, const PreviewColumn& column, float x, float y) {
    if (!s.zip_pick) return;
    Context& ctx = ui.ctx();
    const std::string files = i18n::plural_text(s.zip_pick->names.size(), "{n} file", "{n} files");
    const float room = 92 + column.extra_width;
    // A text wider than the room is centred as if it just filled it: with no extra width it starts
    // at 515 - 46 = 469 and is cut to end by 562.
    const float t = std::min(text_width(ctx, ui_font(), files), room);
    const FittedLabel shown = short_label(ui, x + 515 + column.half_extra - t / 2, y + 168, files,
                                          theme::theme_colour(TR::Text), x + 562 + column.extra_width);
    // U+2068 isolates the folder by its own first strong letter, so a path does not reorder the
    // sentence around it.
    const std::string folder = i18n::isolate_text(U'\u2068', display_path(zip_pick_folder(s.save_as)));
    const std::string hover = i18n::format_named(
        i18n::translate("Start downloads only the {files} picked in the ZIP ({size}), into {folder}"),
        {{"files", files}, {"size", i18n::format_size(s.zip_pick->total)}, {"folder", folder}});
    (void)copyable_text_row(ui, shown.rect, numbered(s, "file-info-zip-pick"), hover, true);
    AccessNode& node = ctx.access().node(Id::of(numbered(s, "file-info-zip-pick")).with("label"));
    node.role = Role::Label;
    node.label = files;
    node.bounds = shown.rect;
}

void right_column(Ui& ui, FileInfoState& s, float x, float y) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    const PreviewColumn column = preview_column(ctx);
    const float xh = column.half_extra;
    // The icon depends on the type alone, so a plain name is made up for it: "zip" gives
    // "file.zip", and no type gives "file".
    const std::string type = save_as_file_type(s.save_as);
    paint_status_icon(ui, p, StatusIcon{StatusIcon::FileName{type.empty() ? "file" : "file." + type, true}},
                      x + 500 + xh, y + 45);
    const std::string size = size_caption(s);
    const float w = text_width(ctx, ui_font(), size);
    const Rect shown = caption_at(ui, x + 515 + xh - w / 2, y + 103, size, theme::theme_colour(TR::Text));
    AccessNode& node = ctx.access().node(Id::of(numbered(s, "file-info-size")));
    node.role = Role::Label;
    node.label = std::string(i18n::translate("Size")) + ": " + size;
    node.bounds = shown;
    // The caption says only that there was an error; the reason is given on hover.
    if (const std::optional<std::string> failure = probe_failure_text(s))
        full_text_hover(ui, shown, numbered(s, "file-info-error"), *failure);
    preview_button(ui, s, column, x, y);
    zip_pick_label(ui, s, column, x, y);
}

struct Buttons {
    Response later, start, cancel;
};

Buttons button_row(Ui& ui, const FileInfoState& s, const std::optional<std::string>& blocked, float x,
                   float y) {
    const float top = y + 206 + (s.service ? kServiceRowHeight : 0);
    const ButtonKind accept = blocked ? ButtonKind::Disabled : ButtonKind::Normal;
    const CaptionSlot designed[] = {
        {"Download Later", 97, 109}, {"Start Download", 225, 109}, {"Cancel", 352, 109}};
    // The designed row ends at 352 + 109 = 461. That end is kept, so longer translations grow to
    // the left.
    const std::vector<ButtonSlot> slots = fit_right_aligned_buttons(ui, designed, 19, 11, 200);
    const auto rect = [&](std::size_t i) {
        return Rect{{x + slots.at(i).left, top}, {x + slots.at(i).left + slots.at(i).width, top + 21}};
    };
    Buttons b;
    b.later = access_key_button(ui, rect(0), "Download Later", accept, false, true, 9);
    b.start = access_key_button(ui, rect(1), "Start Download",
                                blocked ? ButtonKind::Disabled : ButtonKind::Default, false, true, 0);
    b.cancel = access_key_button(ui, rect(2), "Cancel", ButtonKind::Normal, false, true, 0);
    // The disabled buttons tell on hover why they cannot be used.
    if (blocked) {
        hover_text_if(ui.ctx(), b.later, true, *blocked);
        hover_text_if(ui.ctx(), b.start, true, *blocked);
    }
    return b;
}

// Whether Save As names an existing folder: asked off the window thread; only in the first frame after the
// text changed does the window wait for the answer, at most 50 ms.
std::optional<bool> names_a_folder(FileInfoState& s, const fs::path& path, const app::Repaint& repaint) {
    const auto question = [](const fs::path& p) { return app::folder_exists_answer(p); };
    std::optional<bool> answer =
        app::ask<fs::path, bool>(*s.asked, s.folder_question, path, 1s, question, repaint);
    if (s.last_checked == s.save_as) return answer;
    // Recorded before the wait, not after it, so a disk that does not answer costs one pause for
    // each new text and not one in each frame.
    s.last_checked = s.save_as;
    const auto until = std::chrono::steady_clock::now() + 50ms;
    while (!answer && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(2ms);
        answer =
            app::ask<fs::path, bool>(*s.asked, s.folder_question, path, app::kForever, question, repaint);
    }
    return answer;
}

}  // namespace

FileInfoState new_file_info_state(const WindowModel& door, const app::WaitingLink& link,
                                  const fs::path& home) {
    const std::shared_ptr<const model::Settings> settings = door.settings();
    FileInfoState s(door.path_tables());
    s.number = link.number;
    s.front_asks = link.front_asks;
    s.request = link.request;
    s.address = link.url;
    s.address_text = link.url;
    s.request.url = link.url;
    s.home = home;
    s.folder_history = settings->folder_history;
    s.one_folder = settings->one_folder;
    s.remember_folder = settings->change_folder_on_last;
    // A request that already carries a size or a type starts with the service skipped, its box
    // unticked.
    s.skip_service = s.request.size.has_value() || s.request.mime.has_value();
    // Without a name of its own, the link's type and video title help the address name the file.
    const engine::NamingHints hints{std::nullopt, s.request.mime, s.request.video_title};
    // The link's own name wins; the address and the hints are used only without one.
    const std::string name = link.file_name ? *link.file_name : engine::file_name_for(link.url, &hints);
    s.category = door.file_info().category_of_file(name);
    // Comes last because it builds on the fields above: the folder depends on one_folder and the
    // category, the shown text on home, and the question on the path tables given at construction.
    set_destination(s, effective_folder(door, s), name, door.repaint());
    return s;
}

void restart_probe(WindowModel& door, FileInfoState& s) {
    // The address, the request and skip_service must be up to date before this call, as they are
    // what the probe is started with.
    s.probe_slot = door.file_info().probe_file(s.address, s.request, s.skip_service, s.certificates);
    s.probe = ProbeState::Running;
    s.probe_taken = false;
    s.cert_refused = false;
    // The old server is cleared so that it is not shown for the new address. The old size and
    // failure may stay, as the rows read them only in the Sized and Failed states.
    s.server.reset();
    s.cert_prompt.reset();
}

void show_save_as(FileInfoState& s, const fs::path& path) {
    s.save_as = display_path_under(path, s.home);
    // Text and path are recorded together; save_as_path compares the text to learn whether the
    // user has edited it since.
    s.shown_save_as = s.save_as;
    s.shown_path = path;
}

fs::path save_as_path(const FileInfoState& s) {
    // While the text is untouched the real path is returned, because the shown one may have lost
    // bytes that are not UTF-8. An edited text is expanded instead, and typing it back to exactly
    // what was shown brings the real path back.
    if (!s.shown_path.empty() && s.save_as == s.shown_save_as) return s.shown_path;
    return app::expand_user_folder(s.save_as, s.home);
}

std::string shown_folder(const fs::path& folder, const fs::path& home) {
    const std::string shown = display_path_under(folder, home);
    // The home folder itself has an empty display text, which would leave a blank row in the
    // history list.
    return shown.empty() ? std::string("~") : shown;
}

void set_destination(FileInfoState& s, const fs::path& folder, std::string_view name,
                     const app::Repaint& repaint) {
    // An empty name would make Save As name the folder itself, so "download" takes its place.
    const std::string file = name.empty() ? std::string("download") : std::string(name);
    // Save As shows the fitted name at once, while the question below is put with the folder and
    // the unfitted name.
    show_save_as(s, folder / engine::fitted_name(folder, file));
    app::DestinationRequest request{folder, file, s.own_path, true, s.paths};
    // Another request is asked anew: an answer kept from an earlier ask of it may be stale by now.
    if (s.destination_asked != request || s.destination_shown != s.save_as)
        s.destination = std::make_shared<DestinationQuestion>();
    s.destination_asked = std::move(request);
    s.destination_shown = s.save_as;
    (void)app::ask<app::DestinationRequest, app::DestinationChoice>(
        *s.asked, s.destination, *s.destination_asked, app::kForever, app::choose_destination, repaint);
}

void choose_category(const WindowModel& door, FileInfoState& s, model::CategoryKind kind) {
    s.category = kind;
    // Keeps the file name now in Save As, typed or not, and moves it to the new category's folder.
    // The category must already be set, as effective_folder reads it.
    set_destination(s, effective_folder(door, s), file_part(s), door.repaint());
    s.typed_after_browse = false;
}

fs::path effective_folder(const WindowModel& door, const FileInfoState& s) {
    return door.main_window().category_folder(s.one_folder ? model::CategoryKind{} : s.category);
}

std::string save_as_file_type(std::string_view save_as) {
    // Taken from the file name alone, so dots in folders do not count. "a.b/Photo.JPG" gives
    // "jpg", "x.tar.gz" gives "gz", and "x." has only a dot for its extension and gives none.
    const std::string extension = fs::path(std::string(save_as)).filename().extension().string();
    return extension.size() > 1 ? platform::to_ascii_lower(extension.substr(1)) : std::string();
}

PreviewColumn preview_column(float caption_width) {
    PreviewColumn c;
    // The column is 92 points wide and grows with the caption. A caption 120 wide adds 28, with a
    // half of 14; the button is 120 wide, its centred left is round(470.5) = 471, and the right
    // limit 562 + 28 - 120 = 470 moves it to 470. A caption of 73 adds nothing and stays at 480.
    c.extra_width = std::max(0.0f, caption_width - 92);
    c.half_extra = std::floor(c.extra_width / 2);
    c.button_width = std::clamp(caption_width, 73.0f, 92 + c.extra_width);
    const float centred = std::round(480 + c.half_extra + (73 - c.button_width) / 2);
    c.button_left = std::max(470.0f, std::min(centred, 562 + c.extra_width - c.button_width));
    return c;
}

PreviewColumn preview_column(Context& ctx) {
    return preview_column(caption_button_width(ctx, "Preview", 73));
}

Vec2 file_info_size(Context& ctx, const FileInfoState& s) {
    // Grows by the same two amounts that the rows use to shift themselves, so the window and its
    // contents have to be changed together.
    return {kFileInfoSize.x + preview_column(ctx).extra_width,
            kFileInfoSize.y + (s.service ? kServiceRowHeight : 0)};
}

std::string file_info_title(std::uint32_t number) {
    const std::string title(i18n::translate("Download File Info"));
    if (number <= 1) return title;
    return i18n::format_named(i18n::translate("{title} ({n})"),
                              {{"title", title}, {"n", std::to_string(number)}});
}

std::optional<std::string> file_info_blocked(Context& ctx, FileInfoState& s) {
    (void)ctx;
    // The checks that need only the state come first; the question to the file system, which may
    // pause the window, is reached only when they pass.
    if (s.address_invalid) return std::string(i18n::translate("Invalid address"));
    const std::string trimmed(platform::trim_unicode_space(s.save_as));
    const std::string type_name(i18n::translate("Type the file's name in Save As"));
    // A text ending in a separator names a folder, whether or not that folder exists.
    if (trimmed.empty() || trimmed.back() == '/' || trimmed.back() == '\\') return type_name;
    const fs::path path = save_as_path(s);
    if (path.filename().empty()) return type_name;
    const std::optional<bool> folder = names_a_folder(s, path, {});
    // An answer that has not arrived does not block, so a slow disk cannot keep the buttons
    // disabled. The question is put again on the next frame.
    if (folder && *folder) return type_name;
    return std::nullopt;
}

FileInfoOutcome file_info_dialog(Ui& ui, WindowModel& door, FileInfoState& s, float x, float y, float width) {
    Context& ctx = ui.ctx();
    // Sets the span that x positions are mirrored about, so it must exist before the first row is
    // drawn and last until the buttons are done.
    MirrorScope span(x, x + width);
    // The keys and the state of the list are noted before the rows run, because a row may open or
    // close the list in this very frame.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    const bool list_open = s.history_open;
    address_row(ui, door, s, x, y);
    category_row(ui, door, s, x, y);
    save_as_row(ui, door, s, x, y);
    browse_button(ui, door, s, x, y);
    remember_group(ui, door, s, x, y);
    description_rows(ui, door, s, x, y);
    const float yh = s.service ? kServiceRowHeight : 0;
    server_row(ui, door.geo_loader(), s, x, y, yh);
    right_column(ui, s, x, y);
    // Checked after the rows, so an edit made in this frame already decides how the buttons are
    // drawn.
    const std::optional<std::string> blocked = file_info_blocked(ctx, s);
    s.blocked = blocked.has_value();
    const Buttons b = button_row(ui, s, blocked, x, y);
    // Cancel is answered before the block is looked at, so the window can be left with invalid
    // input.
    if (b.cancel.clicked()) return FileInfoOutcome::Cancelled;
    // Escape cancels only when the list was shut both before and after the rows. An Escape that
    // has just closed the list still finds list_open true and leaves the window open.
    if (!list_open && !s.history_open) {
        if (escape) return FileInfoOutcome::Cancelled;
        if (blocked) return FileInfoOutcome::StillOpen;
    }
    // Together with the return above this ends the frame for any blocked input, so the tests below
    // need not look at it again.
    if ((list_open || s.history_open) && blocked) return FileInfoOutcome::StillOpen;
    // Enter counts only if the list was shut at the start of the frame; otherwise the Enter that
    // picks a folder would start the download too.
    if (b.start.clicked() || (enter && !list_open)) return FileInfoOutcome::StartNow;
    if (b.later.clicked()) return FileInfoOutcome::DownloadLater;
    return FileInfoOutcome::StillOpen;
}

}  // namespace kzo::window
