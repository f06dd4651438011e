/*
 * Draws one frame of the window's body and turns its clicks and keys into an answer: keep open,
 * accept or cancel. show_open_torrent_dialog calls the row functions from top to bottom on one
 * shared AddTorrentWindow record, so a row works with what the rows above it changed in the same
 * frame. A look-up starts from the source row through start_torrent_lookup, which leaves the slot
 * and the counters in the state; until files are listed, much of the body is disabled or left out.
 * Positions are offsets in points from the body's top left corner, and the right edge of the rows
 * is 589.
 */
#include "app/window/dialogs/torrent/add_torrent_window.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <utility>

#include "app/core/view/categories.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_blocks.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/torrent/add_torrent_tree_view.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/row_list.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// These keys tie a started file dialog to its answer, which a later frame asks for under the same
// key. With two keys, a chosen folder can't be taken for a torrent file.
constexpr std::string_view kFilePick = "torrent-file";
constexpr std::string_view kFolderPick = "torrent-folder";

// Finds where the fields start, so that the three labelled rows line up in whatever language is
// shown. A new labelled row needs its label in this list too, or a long translation could run into
// its field.
float label_column(Context& ctx) {
    float widest = 0;
    for (std::string_view label : {"Torrent", "Save to", "Rename"})
        widest = std::max(widest, text_width(ctx, ui_font(), i18n::translate(label)));
    // 11 is the labels' left margin and 6 the gap before the field. A widest label of 40 gives 57,
    // raised to 70; one of 62.3 gives 79.3, rounded up to 80.
    return std::max(70.0f, std::ceil(widest + 11 + 6));
}

// Starts a look-up in one of three ways: a picked file, the button, or Enter in the box. The same
// button stops a running one.
void source_row(Ui& ui, WindowModel& door, AddTorrentWindow& w, Vec2 o, float col,
                std::chrono::steady_clock::time_point now) {
    Context& ctx = ui.ctx();
    app::AddTorrentState& s = w.state;
    // Read once, so the whole row is drawn and judged on one state even when a click further down
    // changes it.
    const bool busy = app::lookup_busy(s);
    const std::string_view label = i18n::translate("Torrent");
    (void)caption_at(ui, o.x + 11, o.y + 23, label, theme::theme_colour(TR::Text));
    // The look-up button is as wide as the longer of its two captions; the box and "..." make room for it.
    const float look_w =
        std::max({75.0f, caption_button_width(ctx, "Look up", 75), caption_button_width(ctx, "Stop", 75)});
    // With a button 75 wide this is 514: "..." then spans 486 to 508 and the text box ends at 480.
    const float look_left = 589 - look_w;
    const Rect box = mirror({{o.x + col, o.y + 9}, {o.x + look_left - 34, o.y + 30}});
    // Counts only with the focus in this box and no look-up running. Any other Enter is left for
    // show_open_torrent_dialog, which treats it as "Download Now".
    const bool enter = !busy && enter_pressed(ctx) && ctx.focused() == text_box_id(ui, box);
    const Response source = framed_text_box(ui, box, s.source, !busy, false);
    a11y_text(ctx, source.id, label);
    // exchange sets the flag and returns its old value, so the focus is asked for once. Asking in
    // each frame would pull it back from the other fields.
    if (!std::exchange(s.focus_done, true)) ctx.request_focus(source.id);
    if (push_button(ui, {{o.x + look_left - 28, o.y + 9}, {o.x + look_left - 6, o.y + 30}}, "...",
                    busy ? ButtonKind::Disabled : ButtonKind::Normal, false)
            .clicked())
        (void)host::start_file_dialog(
            ui, kFilePick,
            host::open_file_request(std::string(i18n::translate("Open torrent file")),
                                    std::string(i18n::translate("Torrent files")), "torrent"));
    // The answer is asked for even during a look-up, but one that comes then is dropped, so the
    // source being looked up isn't overwritten. After a pick the row ends here, because `busy` no
    // longer holds for the button below.
    if (const auto picked = host::take_pick_answer(ui, kFilePick); picked && !busy) {
        s.source = display_path(*picked);
        start_torrent_lookup(door, w, now);
        return;
    }
    // A source of nothing but spaces counts as empty: neither the button nor Enter looks it up.
    const bool blank = platform::trim_unicode_space(s.source).empty();
    // The order matters: `busy` comes first so that "Stop" can be pressed even with an empty box.
    // The button is the default one only while there is a source and no files are listed yet.
    const ButtonKind kind = busy        ? ButtonKind::Normal
                            : blank     ? ButtonKind::Disabled
                            : s.listing ? ButtonKind::Normal
                                        : ButtonKind::Default;
    const bool pressed = push_button(ui, {{o.x + look_left, o.y + 9}, {o.x + 589, o.y + 30}},
                                     i18n::translate(busy ? "Stop" : "Look up"), kind, false)
                             .clicked();
    if (pressed && busy) {
        app::stop_lookup(s);
    } else if ((pressed || enter) && !blank) {
        // The Enter press is the look-up's; no button below acts on it.
        (void)consume_key_press(ctx, Key::Enter, ui.viewport());
        start_torrent_lookup(door, w, now);
    }
}

// Shows the first that applies: the running look-up, the problem, or the listing's summary; with
// none of them the line stays empty. All three are read out under one id, "torrent-status".
void status_line(Ui& ui, const AddTorrentWindow& w, Vec2 o, std::chrono::steady_clock::time_point now) {
    const app::AddTorrentState& s = w.state;
    if (app::lookup_busy(s)) {
        paint_busy_spinner(ui, Vec2{mirror_x(o.x + 18), o.y + 46}, 6, ui.input().time());
        const std::string line = app::lookup_line(s, now);
        const Rect at = label_with_hover(ui, o.x + 31, o.y + 50, line, theme::theme_colour(TR::Text),
                                         o.x + 589, "torrent-status");
        readable_text(ui, at, "torrent-status", line);
        return;
    }
    Painter p = ui.painter();
    if (const std::optional<std::string> problem = app::shown_problem(s)) {
        paint_status_mark(ui, p, o.x + 11, o.y + 38, StatusMark::Fail);
        const Rect at = label_with_hover(ui, o.x + 31, o.y + 50, *problem, theme::theme_colour(TR::Error),
                                         o.x + 589, "torrent-error");
        readable_text(ui, at, "torrent-status", *problem);
        return;
    }
    if (!s.listing) return;
    // More than one real file gets the folder icon; otherwise the listing's name picks the icon.
    const FileIconSource icon =
        app::real_file_count(*s.listing) > 1 ? FileIconSource{FolderIcon{}} : FileIconSource{s.listing->name};
    paint_file_icon(ui, p, icon, o.x + 11, o.y + 38, 16);
    const std::string summary = app::listing_summary(*s.listing);
    const Rect at = label_with_hover(ui, o.x + 31, o.y + 50, summary, theme::theme_colour(TR::Text),
                                     o.x + 589, "torrent-name");
    readable_text(ui, at, "torrent-status", summary);
}

// Without a listing both buttons are drawn disabled, their clicks are ignored and the summary is
// left out.
void selection_row(Ui& ui, AddTorrentWindow& w, Vec2 o) {
    Context& ctx = ui.ctx();
    app::AddTorrentState& s = w.state;
    const bool listed = s.listing.has_value();
    constexpr std::array<RowText, 2> kButtons{{{"Select all", 90}, {"Select none", 90}}};
    const std::vector<RowTextSlot> slots = measure_row_texts(ctx, kButtons, o.x + 11, 6, 160);
    const auto at = [&](const RowTextSlot& slot) {
        return Rect{{slot.x, o.y + 328}, {slot.x + slot.width, o.y + 349}};
    };
    const ButtonKind kind = listed ? ButtonKind::Normal : ButtonKind::Disabled;
    if (push_button(ui, at(slots[0]), i18n::translate("Select all"), kind, false).clicked() && listed)
        app::select_all_files(s);
    if (push_button(ui, at(slots[1]), i18n::translate("Select none"), kind, false).clicked() && listed)
        app::select_no_files(s);
    if (!listed) return;
    const std::string summary = app::selection_summary(s);
    const float left = slots[1].x + slots[1].width + 12;
    // Sets the summary against the right edge without letting it run under the buttons. With
    // `left` at 209 there is room for 380: a text 120 wide starts at 469, while one 500 wide
    // starts at 209 and has to fit from there.
    const float width = std::min(text_width(ctx, ui_font(), summary), o.x + 589 - left);
    const Rect shown = label_with_hover(ui, o.x + 589 - width, o.y + 343, summary,
                                        theme::theme_colour(TR::Text), o.x + 590, "torrent-selected");
    readable_text(ui, shown, "torrent-selected", summary);
}

void folder_rows(Ui& ui, AddTorrentWindow& w, Vec2 o, float col, bool direct_torrents) {
    Context& ctx = ui.ctx();
    app::AddTorrentState& s = w.state;
    const std::string_view save_to = i18n::translate("Save to");
    (void)caption_at(ui, o.x + 11, o.y + 375, save_to, theme::theme_colour(TR::Text));
    const Response folder =
        framed_text_box(ui, mirror({{o.x + col, o.y + 361}, {o.x + 561, o.y + 382}}), s.folder, true, false);
    a11y_text(ctx, folder.id, save_to);
    // Typing and picking a folder both raise this flag, and nothing in this row lowers it.
    if (folder.changed) s.folder_edited = true;
    if (push_button(ui, {{o.x + 567, o.y + 361}, {o.x + 589, o.y + 382}}, "...", ButtonKind::Normal, false)
            .clicked())
        (void)host::start_file_dialog(ui, kFolderPick, folder_field_chooser(s.folder));
    if (const auto picked = host::take_pick_answer(ui, kFolderPick)) {
        s.folder = display_path(*picked);
        s.folder_edited = true;
    }
    const bool offered = s.listing && !app::lookup_busy(s) && s.rename.folder && direct_torrents;
    // A copy for drawing: without a folder name the box shows unticked while create_folder keeps
    // its own value. The test after the box compares with this same expression, so merely drawing
    // it unticked doesn't count as a change.
    bool ticked = s.create_folder && s.rename.folder;
    const Response create =
        check_box(ui, o.x + col, o.y + 389, ticked, "Create a folder for this torrent", offered, o.x + 589);
    hover_text_if(ctx, create, !direct_torrents, "This option is available for direct BitTorrent downloads");
    if (offered && ticked != (s.create_folder && s.rename.folder)) {
        s.create_folder = ticked;
        app::rebuild_torrent_tree(s);
        // The list state belonged to the rows of the tree before the rebuild, so it starts afresh.
        w.tree_rows = RowListState{};
    }
}

// Edits the name of the torrent's folder or of its one file. The extension box opens only for a
// file.
void rename_row(Ui& ui, AddTorrentWindow& w, Vec2 o, float col) {
    Context& ctx = ui.ctx();
    app::AddTorrentState& s = w.state;
    const bool editable = app::rename_editable(s);
    const bool extension_on = editable && !s.rename.folder;
    const std::string_view label = i18n::translate("Rename");
    (void)caption_at(ui, o.x + 11, o.y + 431, label, theme::theme_colour(TR::Text));
    const Rect name_box = mirror({{o.x + col, o.y + 417}, {o.x + 468, o.y + 438}});
    const Rect extension_box = mirror({{o.x + 480, o.y + 417}, {o.x + 589, o.y + 438}});
    const Response name = framed_text_box(ui, name_box, s.rename.name, editable, false);
    a11y_text(ctx, name.id, label);
    (void)caption_at(ui, o.x + 472, o.y + 431, ".",
                     theme::theme_colour(extension_on ? TR::Text : TR::TextDisabled));
    const Response extension = framed_text_box(ui, extension_box, s.rename.extension, extension_on, false);
    a11y_text(ctx, extension.id, i18n::translate("Extension"));
    // Checked after the boxes have taken this frame's typing, so the outlines match the text now
    // in them.
    if (editable) {
        const bool name_bad = app::check_rename_name(s.rename).has_value();
        const bool extension_bad = app::check_rename_extension(s.rename).has_value();
        const bool whole_bad = app::check_rename(s.rename).has_value();
        Painter p = ui.painter();
        const Rgba8 error = theme::theme_colour(TR::Error);
        // The name box also takes the blame when both parts pass alone but fail together. If the
        // extension is what fails and the name passes, only the extension box is outlined.
        if (name_bad || (!extension_bad && whole_bad))
            p.rect_stroke(name_box, Radii{}, Stroke{1, error}, StrokeKind::Outside);
        if (extension_bad) p.rect_stroke(extension_box, Radii{}, Stroke{1, error}, StrokeKind::Outside);
    }
    // The rows above were drawn before this edit, so another frame is requested to show its effect
    // there.
    if ((name.changed || extension.changed) && editable) {
        app::apply_rename_edit(s);
        ctx.request_repaint();
    }
}

void destination_line(Ui& ui, const AddTorrentWindow& w, Vec2 o, float col) {
    if (!w.state.listing) return;
    // U+2066 isolates the path as left-to-right text, so its parts keep their order inside a
    // right-to-left sentence.
    const std::string text = i18n::format_named(
        i18n::translate("Files go to: {folder}"),
        {{"folder", i18n::isolate_text(U'\u2066', display_path(app::torrent_goes_to(w.state)))}});
    const Rect at = label_with_hover(ui, o.x + col, o.y + 454, text, theme::theme_colour(TR::TextMuted),
                                     o.x + 589, "torrent-goes");
    readable_text(ui, at, "torrent-goes", text);
}

// `now` holds the click alone; show_open_torrent_dialog adds the Enter key to it.
struct Pressed {
    bool now = false, later = false, cancel = false;
};

Pressed button_row(Ui& ui, AddTorrentWindow& w, Vec2 o, bool ready) {
    constexpr std::array<std::pair<std::string_view, float>, 3> kButtons{
        {{"Download Now", 105}, {"Later", 91}, {"Cancel", 91}}};
    // Measured before the check box is drawn, because its caption must end 6 pt before the first
    // button, however wide the translations make the buttons.
    const std::vector<ButtonSlot> slots = right_aligned_button_row(ui, kButtons, o.x + 589, 6, 160);
    const auto at = [&](const ButtonSlot& slot) {
        return Rect{{slot.left, o.y + 480}, {slot.left + slot.width, o.y + 501}};
    };
    // The box works on a copy that is written back only with a listing, so a disabled box leaves
    // the choice as it was.
    bool in_order = w.state.sequential;
    (void)check_box(ui, o.x + 14, o.y + 484, in_order, "Download in order", w.state.listing.has_value(),
                    slots[0].left - 6);
    if (w.state.listing) w.state.sequential = in_order;
    const AddButtons pressed = add_buttons(ui, {at(slots[0]), at(slots[1]), at(slots[2])}, ready, false);
    return {pressed.now.clicked(), pressed.later, pressed.cancel};
}

}  // namespace

void start_torrent_lookup(WindowModel& door, AddTorrentWindow& w, std::chrono::steady_clock::time_point now) {
    // Shared by the look-up and the window's state, so the counters live as long as either of them
    // holds on.
    auto progress = std::make_shared<app::PeerProgress>();
    std::shared_ptr<app::ListingSlot> slot =
        door.torrents().look_up_torrent(w.state.source, progress, app::lookup_details(w.state));
    // Must be read before the slot is moved into the state, since a moved-from shared_ptr is null.
    const bool served = slot != nullptr;
    app::note_lookup_started(w.state, std::move(slot), progress, now);
    w.tree_rows = RowListState{};
    // No slot means nothing took the look-up. It is noted as started all the same, then stopped,
    // and the error is written last so that neither call can clear it.
    if (!served) {
        app::stop_lookup(w.state);
        w.state.error = app::AddRefusal{app::AddRefusalKind::NoSession, {}};
    }
}

AddTorrentAnswer show_open_torrent_dialog(Ui& ui, WindowModel& door, AddTorrentWindow& w, Vec2 o,
                                          bool direct_torrents, std::chrono::steady_clock::time_point now) {
    Context& ctx = ui.ctx();
    // Must live until the last row is drawn: the mirror calls in the rows flip positions within
    // this span.
    MirrorScope span(o.x, o.x + kAddTorrentWidth);
    const float col = label_column(ctx);
    const bool escape = escape_pressed(ctx);
    source_row(ui, door, w, o, col, now);
    // Read after the source row, which takes its own Enter.
    const bool enter = enter_pressed(ctx);
    status_line(ui, w, o, now);
    show_torrent_tree(ui, w, Rect{{o.x + 11, o.y + 58}, {o.x + 589, o.y + 320}}, now);
    selection_row(ui, w, o);
    folder_rows(ui, w, o, col, direct_torrents);
    rename_row(ui, w, o, col);
    destination_line(ui, w, o, col);
    // Asked after the rows have taken their input, so an edit in this frame already decides
    // whether the buttons work.
    const bool ready = app::can_add(w.state);
    const Pressed pressed = button_row(ui, w, o, ready);
    // Cancel and Escape come first and win over an accept in the same frame.
    if (pressed.cancel || escape) return AddTorrentAnswer::Cancel;
    // Enter or "Download Now" gives start_now true and "Later" gives false. If Enter and "Later"
    // fall in one frame, the download starts now.
    const bool start = pressed.now || (ready && enter);
    if (ready && (pressed.later || start)) {
        w.state.start_now = start;
        return AddTorrentAnswer::Accept;
    }
    return AddTorrentAnswer::Keep;
}

}  // namespace kzo::window
