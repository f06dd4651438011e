/*
 * Runs the "Download a gallery" window, from the request that opens it to the download it adds.
 * The open page is kept in the UI context's memory under one key, and gallery_window_step handles
 * it each frame: it opens requested windows, takes up finished background work, draws
 * gallery_dialog and acts on the answer. Finding gallery-dl, installing it and checking the
 * address are handed out through shared slots, and later frames pick up their results. An Add
 * answer does not finish the window at once: the save folder is confirmed first, over as many
 * frames as that needs, and only then is the page turned into a download and closed.
 */
#include "app/window/dialogs/gallery/gallery_window.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "app/core/view/categories.hpp"
#include "app/core/view/jobs.hpp"
#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/create_folder_window.hpp"
#include "app/window/dialogs/download/dialog_blocks.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/helpers/helpers_window.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/icons/svg_icons.hpp"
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
namespace fs = std::filesystem;

// Ties the file dialog started by the "..." button to the answer field_rows collects in a later
// frame.
constexpr std::string_view kPickKey = "gallery-folder";
constexpr std::string_view kSampleAddress =
    "https://www.flickr.com/photos/nasahqphoto/albums/72177720313923911";

// Turns the frame's time in seconds into a steady_clock point: 2.5 becomes the point 2.5 s after
// the clock's epoch. Compare it with other values made here, not with steady_clock::now(), as the
// two need not count from the same start.
std::chrono::steady_clock::time_point frame_time(const Ui& ui) {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(ui.input().time())));
}

void start_check_when_due(Ui& ui, WindowModel& door, app::GalleryPage& page) {
    const auto now = frame_time(ui);
    // A check may be waiting for its time with no input coming in, so a repaint is asked for when
    // the wait ends.
    if (const auto wait = app::gallery_recheck_in(page, now)) ui.ctx().request_repaint_after(*wait);
    if (!app::gallery_check_due(page, now)) return;
    ui.ctx().request_repaint();
    auto slot = std::make_shared<app::GalleryCheckSlot>(door.repaint());
    // The page gets its own share of the slot before the call below moves the local one away. In
    // the other order the page would store an empty pointer.
    app::note_gallery_check(page, slot);
    // The double dereference needs gallery-dl to have been looked up and found, so a check may be
    // due only in that case.
    door.videos().check_gallery_page(page.check_address, **page.gallery_dl, std::move(slot));
}

// gallery-dl as the probe found it; looked for anew (off the window thread) once it was forgotten.
void take_gallery_dl(WindowModel& door, app::GalleryPage& page, Context& ctx) {
    // `gallery_dl` has three states: empty means not looked up yet, set but holding nothing means
    // not found, and set with a path means found. Resetting the outer optional is what asks for a
    // new search.
    if (page.gallery_dl) return;
    // The probe is kept on the page, so the frames that wait for it poll the same one instead of
    // starting another.
    if (!page.helpers_probe) page.helpers_probe = door.videos().probe_helpers(kHelpersProbeWait);
    if (!door.videos().helpers_probed(*page.helpers_probe)) {
        // Polls every 50 ms while the probe runs, so its result is taken up without any input from
        // the user.
        ctx.request_repaint_after(std::chrono::milliseconds(50));
        return;
    }
    const auto& scan = page.helpers_probe->scan;
    page.gallery_dl.emplace();  // not found, unless the scan found it
    if (scan && scan->gallery_dl) *page.gallery_dl = scan->gallery_dl->exe;
    // Dropped once read; a leftover probe would answer the next search with this old scan.
    page.helpers_probe.reset();
}

void busy_row(Ui& ui, Vec2 o, std::string_view text) {
    paint_busy_spinner(ui, Vec2{mirror_x(o.x + 18), o.y + 66}, 6, ui.input().time());
    const std::string_view shown = i18n::translate(text);
    const Rect at = label_with_hover(ui, o.x + 31, o.y + 70, shown, theme::theme_colour(TR::Text), o.x + 489,
                                     "gallery-busy");
    readable_text(ui, at, "gallery-status", shown);
}

void install_offer(Ui& ui, WindowModel& door, app::GalleryPage& page, Vec2 o) {
    const std::array<std::pair<std::string_view, float>, 1> offer{{{"Install gallery-dl", 90}}};
    // The button is laid out before the text because its left edge limits the text, which ends 9
    // before it. A wider translated caption therefore shortens the sentence instead of covering
    // it.
    const ButtonSlot slot = right_aligned_button_row(ui, offer, o.x + 489, 8, 200).front();
    const Rect button{{slot.left, o.y + 57}, {slot.left + slot.width, o.y + 78}};
    const std::string_view text =
        i18n::translate("Galleries use gallery-dl (about 23 MB, checked against its signature).");
    const Rect at = label_with_hover(ui, o.x + 11, o.y + 70, text, theme::theme_colour(TR::TextMuted),
                                     slot.left - 9, "gallery-offer");
    readable_text(ui, at, "gallery-status", text);
    if (!push_button(ui, button, i18n::translate("Install gallery-dl"), ButtonKind::Normal, false).clicked())
        return;
    auto install = std::make_shared<app::GalleryInstallSlot>(door.repaint());
    // The slot is kept only if the install started. Otherwise `page.install` stays empty and the
    // offer is drawn again on the next frame.
    if (door.videos().install_gallery_dl(install)) {
        page.install = std::move(install);
        page.error.reset();
        ui.ctx().request_repaint();
    }
}

void checked_row(Ui& ui, const app::GalleryPage& page, Vec2 o) {
    const std::string_view text = i18n::translate(
        page.readable ? "gallery-dl can download this gallery's files."
                      : "gallery-dl can't read this address. Add it as a file instead (Add URL).");
    const Rgba8 colour = theme::theme_colour(page.readable ? TR::Text : TR::Error);
    float x = o.x + 11;
    // A colour that has a status mark gets it drawn in front, and the text moves from 11 to 31 to
    // make room.
    if (const StatusMark mark = mark_for_colour(colour); mark != StatusMark::None) {
        Painter p = ui.painter();
        paint_status_mark(ui, p, o.x + 11, o.y + 58, mark);
        x = o.x + 31;
    }
    const Rect at = label_with_hover(ui, x, o.y + 70, text, colour, o.x + 489, "gallery-checked");
    readable_text(ui, at, "gallery-status", text);
}

void status_rows(Ui& ui, WindowModel& door, app::GalleryPage& page, Vec2 o) {
    // The order matters: a running install hides the offer to install, and a missing gallery-dl
    // comes before any check, which could not run without it.
    if (page.install)
        busy_row(ui, o, "Downloading and verifying gallery-dl...");
    else if (page.gallery_dl && !*page.gallery_dl)
        install_offer(ui, door, page, o);
    else if (page.check)
        busy_row(ui, o, "Checking the address with gallery-dl...");
    else if (page.checked_address == app::gallery_address_text(page))
        checked_row(ui, page, o);
    // The error has its own row under the status, so both can be seen together.
    if (!page.error) return;
    Painter p = ui.painter();
    paint_status_mark(ui, p, o.x + 11, o.y + 76, StatusMark::Fail);
    // Worded as it is drawn, so a change of language follows.
    const std::string error = app::gallery_page_error_text(*page.error);
    const Rect at = label_with_hover(ui, o.x + 31, o.y + 88, error, theme::theme_colour(TR::Error), o.x + 489,
                                     "gallery-error");
    readable_text(ui, at, "gallery-error", error);
}

void field_rows(Ui& ui, app::GalleryPage& page, Vec2 o) {
    Context& ctx = ui.ctx();
    const std::string_view save_to = i18n::translate("Save to");
    const std::string_view at_most = i18n::translate("Files at most");
    const float widest = std::max(text_width(ctx, ui_font(), save_to), text_width(ctx, ui_font(), at_most));
    // Both labels share one column, as wide as the longer translation plus 17 but kept between 70
    // and 150. A widest text of 80 gives 97, one of 40 gives 70, and one of 200 gives 150 and is
    // cut with its full text passed along.
    const float w = std::clamp(widest + 11 + 6, 70.0f, 150.0f);
    const Rgba8 text = theme::theme_colour(TR::Text);
    (void)elided_text(ui, o.x + 11, o.y + 116, save_to, save_to, text, o.x + w - 5, "gallery-label-0");
    (void)elided_text(ui, o.x + 11, o.y + 147, at_most, at_most, text, o.x + w - 5, "gallery-label-1");
    const Response folder = framed_text_box(ui, mirror({{o.x + w, o.y + 103}, {o.x + 459, o.y + 124}}),
                                            page.folder, true, false, BoxReading::LeftToRight);
    a11y_text(ctx, folder.id, save_to);
    const Rect dots{{o.x + 467, o.y + 103}, {o.x + 489, o.y + 124}};
    if (push_button(ui, dots, "...", ButtonKind::Normal, false).clicked()) {
        (void)host::start_file_dialog(ui, kPickKey, folder_field_chooser(page.folder));
    }
    // Asked for every frame, not just after a click, because the answer comes once the user is
    // done with the file dialog.
    if (const auto picked = host::take_pick_answer(ui, kPickKey)) page.folder = display_path(*picked);
    // Filtered before the box so that it never starts from a value with other characters, and
    // again after it for what was typed in this frame.
    page.limit = app::digits_only(page.limit);
    const Response limit = framed_text_box(ui, mirror({{o.x + w, o.y + 134}, {o.x + w + 70, o.y + 155}}),
                                           page.limit, true, false, BoxReading::LeftToRight);
    if (std::string digits = app::digits_only(page.limit); digits != page.limit) {
        // After typing "12a" the box has already drawn the "a", so the cleaned "12" needs another
        // frame to be seen.
        page.limit = std::move(digits);
        ctx.request_repaint();
    }
    a11y_text(ctx, limit.id, at_most);
    (void)label_with_hover(ui, o.x + w + 78, o.y + 147,
                           i18n::translate("Empty: all of them. On most sites the newest come first."),
                           theme::theme_colour(TR::TextMuted), o.x + 489, "gallery-limit-hint");
}

struct Pressed {
    bool now = false, later = false, cancel = false, helpers = false;
};

Pressed button_row(Ui& ui, Vec2 o, bool ready) {
    constexpr std::array<std::pair<std::string_view, float>, 3> kButtons{
        {{"Download Now", 105}, {"Later", 73}, {"Cancel", 73}}};
    const std::vector<ButtonSlot> slots = right_aligned_button_row(ui, kButtons, o.x + 489, 8, 160);
    const auto at = [&](const ButtonSlot& s) {
        return Rect{{s.left, o.y + 182}, {s.left + s.width, o.y + 203}};
    };
    const AddButtons pressed = add_buttons(ui, {at(slots[0]), at(slots[1]), at(slots[2])}, ready, ready);
    // The helpers button gets the space left of Download Now, so it can be placed only after the
    // row has been measured.
    const bool helpers = helpers_button(ui, o.x + 11, slots[0].left, o.y + 182);
    return {pressed.now.clicked(), pressed.later, pressed.cancel, helpers};
}

}  // namespace

// Draws the window's body and returns the user's answer for this frame. The order is part of how
// it works: gallery-dl is looked up first, then the address box is drawn, then a check may start
// on the text just typed, and the status rows after it already show that check as running.
GalleryAnswer gallery_dialog(Ui& ui, WindowModel& door, app::GalleryPage& page, Vec2 o) {
    Context& ctx = ui.ctx();
    // Read before the widgets: a focused widget takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    MirrorScope span(o.x, o.x + kGalleryWidth);
    take_gallery_dl(door, page, ctx);
    const std::string_view address = i18n::translate("Page address");
    (void)caption_at(ui, o.x + 11, o.y + 21, address, theme::theme_colour(TR::Text));
    const Response box = framed_text_box(ui, mirror({{o.x + 11, o.y + 28}, {o.x + 489, o.y + 49}}),
                                         page.address, true, false, BoxReading::LeftToRight);
    a11y_text(ctx, box.id, address);
    start_check_when_due(ui, door, page);
    status_rows(ui, door, page, o);
    field_rows(ui, page, o);
    // Asked after all fields were drawn, so it judges the values as edited in this frame.
    const bool ready = app::gallery_ready(page);
    const Pressed pressed = button_row(ui, o, ready);
    // Its own helpers window: the video window's and this one can be open at once.
    if (pressed.helpers) door.request_window(app::named_window("gallery-helpers"));
    if (pressed.cancel || escape) return GalleryAnswer::Cancelled;
    // Stops Enter, which was read directly from the keyboard, from adding a page that is not
    // ready.
    if (!ready) return GalleryAnswer::StillOpen;
    if (pressed.now || pressed.later || enter) {
        // Only Later holds the download back; Enter counts as Download Now.
        page.start_now = pressed.later ? 0 : 1;
        return GalleryAnswer::Add;
    }
    return GalleryAnswer::StillOpen;
}

namespace {

Id state_key() {
    return Id::of(kGalleryId).with("state");
}

// The window-by-name requests "gallery" and "gallery:ADDRESS" open it.
void take_requests(WindowModel& door, WindowsState& windows, Ui& root) {
    std::vector<std::string> addresses;
    std::erase_if(windows.waiting, [&](const app::WindowRequest& r) {
        if (r.kind != app::WindowKind::Named) return false;
        // The colon matters: "gallery-helpers" also begins with "gallery", but it belongs to
        // another window and has to stay in the waiting list.
        if (r.name != "gallery" && !r.name.starts_with("gallery:")) return false;
        // "gallery:" is 8 characters long, so "gallery:abc" gives "abc". The bare name opens with
        // the sample address.
        addresses.push_back(r.name == "gallery" ? std::string(kSampleAddress) : r.name.substr(8));
        return true;
    });
    // Opened after the erase has finished, so `windows.waiting` is not being walked while windows
    // are opened. With several requests the first one opens the page and the rest find it open.
    for (std::string& address : addresses) open_gallery_window(door, root, std::move(address));
}

}  // namespace

void open_gallery_window(WindowModel& door, Ui& root, std::string address) {
    auto& open = root.ctx().memory().get_or<std::optional<app::GalleryPage>>(state_key());
    // There is one gallery page at a time. If it is already open, it keeps its address and edits,
    // and the new address is dropped.
    if (!open) {
        open = app::new_gallery_page(std::move(address),
                                     display_path(door.main_window().category_folder(model::CategoryKind{})));
        // Started on opening, so the first frame's take_gallery_dl finds a probe to wait for.
        open->helpers_probe = door.videos().probe_helpers(kHelpersProbeWait);
    }
    root.ctx().request_repaint();
}

namespace {

enum class Confirm : std::uint8_t { Waiting, Agreed, Declined };

// The save-folder confirmation after Download Now or Later, while `active`.
struct FolderConfirm {
    app::FolderCheck check;
    bool active = false;
    bool asked = false;  // the check's first step was taken
    // Set once the folder was found missing; from then on confirm_folder shows the question
    // instead of checking the folder.
    std::optional<CreateFolderRequest> create;
};

// Derived from the page's key but a separate entry, so resetting the page does not reset the
// confirmation; close_gallery clears both.
Id confirm_key() {
    return state_key().with("folder-confirm");
}

// An existing folder agrees at once, a missing one is offered to be made ("Create folder"), whose No
// declines. A check that cannot run leaves its error in the error row and the window open, its buttons
// working again.
Confirm confirm_folder(WindowModel& door, WindowsState& windows, Ui& root, app::GalleryPage& page,
                       FolderConfirm& c) {
    if (c.create) {
        switch (create_folder_window(door, root, windows, *c.create)) {
            case CreateFolderOutcome::Keep:
                return Confirm::Waiting;
            case CreateFolderOutcome::No:
                return Confirm::Declined;
            case CreateFolderOutcome::Created:
                return Confirm::Agreed;
        }
    }
    const fs::path folder = app::expand_user_folder(platform::trim_unicode_space(page.folder));
    std::optional<platform::ThreadStartFailure> unstarted;
    // The number is the action: 1 starts the check on the first call, 0 asks how it is going on
    // later ones, and close_gallery passes 2 to stop it.
    const app::FolderStep step =
        app::check_save_folder(door.repaint(), c.check, c.asked ? 0 : 1, folder, &unstarted);
    c.asked = true;
    switch (step) {
        case app::FolderStep::Waiting:
            return Confirm::Waiting;
        case app::FolderStep::Exists:
            return Confirm::Agreed;
        case app::FolderStep::Missing:
            // Still Waiting: the question is shown from the next frame on, through the branch at
            // the top.
            c.create = CreateFolderRequest{folder, std::nullopt, nullptr, 1};
            root.ctx().request_repaint();
            return Confirm::Waiting;
        case app::FolderStep::Failed:
        case app::FolderStep::Cancelled:
            break;
    }
    // A fresh value clears `active` and `asked`, so the next press starts again with action 1.
    c = FolderConfirm{};
    page.error.emplace(app::folder_check_failure(unstarted));
    root.ctx().request_repaint();
    return Confirm::Waiting;
}

// Closes the window: a confirmation under way is stopped, the check and the install keep their own share of
// their slots and what they leave is dropped.
void close_gallery(Ui& root, std::optional<app::GalleryPage>& open, FolderConfirm& c) {
    (void)app::check_save_folder({}, c.check, 2, {});
    // Comes after the stop above, which needs the check as it was.
    c = FolderConfirm{};
    open.reset();
    // The next pass no longer asks for the window, which closes it.
    root.ctx().request_repaint();
}

}  // namespace

void gallery_window_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    take_requests(door, windows, root);
    // Looked up after take_requests, which may just have created the page, so a requested window
    // is drawn in the same frame.
    auto* open = ctx.memory().get_mut<std::optional<app::GalleryPage>>(state_key());
    if (open == nullptr || !*open) return;
    app::GalleryPage& page = **open;
    // Finished checks and installs are taken in before drawing, so this frame already shows them.
    app::take_gallery_results(page, frame_time(root));
    // Its helpers window may have changed gallery-dl: looked up and the address checked again.
    if (helpers_window_closed(ctx, kGalleryHelpersId)) {
        // An empty value sends take_gallery_dl looking again in the dialog drawn below.
        page.gallery_dl.reset();
        page.checked_address.reset();
    }
    const Vec2 size{kGalleryWidth, kGalleryHeight};
    const SecondaryWindow w{kGalleryId, native_bidi_text(i18n::translate("Download a gallery")), size};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float /*cw*/, float x, float y) {
            return gallery_dialog(ui, door, page, {x, y});
        },
        [](GalleryAnswer a) { return a != GalleryAnswer::StillOpen; });
    FolderConfirm& confirm = ctx.memory().get_or<FolderConfirm>(confirm_key());
    // Closing or cancelling wins even while the folder is being confirmed; close_gallery then
    // stops that check.
    if (!frame.kept && (frame.closed || frame.result == GalleryAnswer::Cancelled)) {
        close_gallery(root, *open, confirm);
        return;
    }
    // Pressing again while the folder is asked about changes nothing.
    if (!frame.kept && frame.result == GalleryAnswer::Add && !confirm.active) {
        confirm = FolderConfirm{};
        confirm.active = true;
    }
    // Pressing a button only sets `active`. The confirmation is then carried one step further on
    // each frame until it is agreed to or declined.
    if (!confirm.active) return;
    const Confirm confirmed = confirm_folder(door, windows, root, page, confirm);
    if (confirmed == Confirm::Waiting) return;
    // The decision must be made before close_gallery, because `page` refers into the optional that
    // it resets. Declining to create the folder gives no decision, so the window closes and
    // nothing is added.
    const std::optional<app::GalleryDecision> decision =
        confirmed == Confirm::Agreed ? app::gallery_decision(page) : std::nullopt;
    close_gallery(root, *open, confirm);
    if (decision) (void)door.videos().add_gallery_download(*decision);
}

}  // namespace kzo::window
