/*
 * Runs the Link grabber's window, from the request that opens it to the answer that ends it.
 * grabber_window_step handles waiting requests, draws the window through run_secondary_window and
 * hands the final answer to the door, which supplies the grabber state. Within a frame,
 * grabber_window takes in finished scans and new pastes first, then draws the list, the buttons
 * and the package panel, and returns an action. Big pastes are scanned on workers that share
 * nothing with the window but a mutex-guarded PasteScan. The view lives in the context's memory
 * and is reset when the grabber ends.
 */
#include "app/window/dialogs/grabber/grabber_window.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_blocks.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/tools/button_row.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "ui/host/file_dialogs.hpp"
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

// Ties the folder dialog started by Browse to its answer, which is asked for in every frame the
// panel is drawn; both calls must use the same key.
constexpr std::string_view kPickKey = "grabber-folder";

// The pastes of this frame's input, their text kept line by line.
std::vector<std::string> pastes_of(Ui& ui) {
    std::vector<std::string> out;
    for (const Event& e : ui.input().events())
        if (const auto* p = std::get_if<Event::Paste>(&e.what)) out.push_back(p->utf8);
    return out;
}

struct Counts {
    std::size_t ticked = 0, shown = 0;
};

// A hidden link counts in neither number, even when it is ticked, so ticked never exceeds shown.
Counts counts_of(const app::GrabberState& s) {
    Counts c;
    for (const app::GrabberLink& link : s.links)
        if (!app::is_hidden_link(link, s.hide_pages, s.hide_page_images)) {
            ++c.shown;
            if (link.ticked) ++c.ticked;
        }
    return c;
}

// The current package: a valid one with a shown link, else the first with one; none when no package has.
std::optional<std::size_t> current_package(app::GrabberState& s) {
    // Totals are taken afresh because the list and the hide options drawn earlier in the frame may
    // have changed them. This also writes the package it falls back to into the state, so later
    // frames start from it.
    const std::vector<app::PackageTotals> totals = app::package_totals(s);
    if (s.current_package < totals.size() && totals[s.current_package].shown > 0) return s.current_package;
    for (std::size_t p = 0; p < totals.size(); ++p)
        if (totals[p].shown > 0) {
            s.current_package = p;
            return p;
        }
    s.current_package = 0;
    return std::nullopt;
}

void top_rows(Ui& ui, app::GrabberState& s, GrabberListView& view, Vec2 o, Counts counts) {
    const Rgba8 text = theme::theme_colour(TR::Text);
    const std::string source =
        i18n::format_named(i18n::translate("Source: {source}"), {{"source", app::grabber_source_text(s)}});
    const Rect source_at =
        label_with_hover(ui, o.x + 11, o.y + 20, source, text, o.x + 629, "grabber-source");
    readable_text(ui, source_at, "grabber-source", source);
    grabber_rows(ui, s, view, Rect{{o.x + 11, o.y + 30}, {o.x + 629, o.y + 266}});
    const std::string_view hide_pages = i18n::translate("Hide web pages");
    const bool pages = s.hide_pages, images = s.hide_page_images;
    (void)check_box(ui, o.x + 11, o.y + 277, s.hide_pages, hide_pages);
    (void)check_box(ui, o.x + 11, o.y + 299, s.hide_page_images,
                    i18n::translate("Hide images located on this web page"));
    // The list above was drawn with the old options: the next frame shows the new rows and counts.
    if (pages != s.hide_pages || images != s.hide_page_images) ui.ctx().request_repaint();
    // The counts were taken before the list was drawn, so a tick made in this frame is missing
    // here; the repaint that grabber_rows asks for brings the text up to date.
    const std::string selected = i18n::format_named(
        i18n::translate("{n} of {total} selected"),
        {{"n", i18n::format_count(counts.ticked)}, {"total", i18n::format_count(counts.shown)}});
    const float x = o.x + 53 + text_width(ui.ctx(), ui_font(), hide_pages);
    const Rect at = caption_at(ui, x, o.y + 288, selected, text);
    readable_text(ui, at, "grabber-selected", selected);
}

void check_buttons(Ui& ui, app::GrabberState& s, Vec2 o) {
    const std::array<DialogButton, 2> buttons{{{"Check all", false}, {"Uncheck all", false}}};
    const std::vector<Response> row = dialog_button_row(ui, o.x, o.y, 629, 296 - 21, buttons);
    // Assigns every link, so hidden ones lose their tick: afterwards the ticked links are exactly
    // the shown ones.
    if (row[0].clicked())
        for (app::GrabberLink& link : s.links)
            link.ticked = !app::is_hidden_link(link, s.hide_pages, s.hide_page_images);
    if (row[1].clicked())
        for (app::GrabberLink& link : s.links) link.ticked = false;
}

float label_column(Ui& ui) {
    const float widest = std::max(text_width(ui.ctx(), ui_font(), i18n::translate("Name:")),
                                  text_width(ui.ctx(), ui_font(), i18n::translate("Save to:")));
    // Labels start at 21, so adding 29 leaves a gap of 8 before the boxes. A widest label of 60
    // gives 89, one of 40 gives the minimum 80, and one of 150 stops at 160, where row_label has
    // to shorten it.
    return std::clamp(widest + 29, 80.0f, 160.0f);
}

void row_label(Ui& ui, float x, float y, std::string_view english, float right) {
    const std::string_view text = i18n::translate(english);
    const FittedLabel fitted = short_label(ui, x, y, text, theme::theme_colour(TR::Text), right);
    // The hover key is made from the position, y first. "Name:" and "Password:" share a y, so x is
    // needed to tell them apart: with the origin at 0 they end in 360-21 and 360-340.
    if (fitted.cut)
        full_text_hover(ui, fitted.rect,
                        "grabber-label-" + std::to_string(static_cast<int>(y)) + "-" +
                            std::to_string(static_cast<int>(x)),
                        text);
}

// The package panel's boxes; true when one of them has the keyboard focus.
bool panel_boxes(Ui& ui, app::GrabberState& s, app::GrabberPackage& pkg, bool on, Vec2 o) {
    Context& ctx = ui.ctx();
    const float c = o.x + label_column(ui);
    row_label(ui, o.x + 21, o.y + 360, "Name:", c - 4);
    const Response name =
        framed_text_box(ui, mirror({{c, o.y + 345}, {o.x + 328, o.y + 368}}), pkg.name, on, false);
    a11y_text(ctx, name.id, i18n::translate("Name:"));
    // The box starts 8 after the label but no later than 470, which keeps it at least 151 wide. A
    // label 60 wide puts it at 408; a very long one is cut instead.
    const float p =
        std::min(o.x + 340 + text_width(ctx, ui_font(), i18n::translate("Password:")) + 8, o.x + 470);
    row_label(ui, o.x + 340, o.y + 360, "Password:", p - 4);
    const Response password =
        framed_text_box(ui, mirror({{p, o.y + 345}, {o.x + 621, o.y + 368}}), pkg.password, on, true);
    a11y_text(ctx, password.id, i18n::translate("Archive password"));
    row_label(ui, o.x + 21, o.y + 391, "Save to:", c - 4);
    const float w = fit_label_width(ctx, "Browse", 73);
    // Copied before the text box and Browse can write to the folder, so the comparison at the end
    // catches a change from either one.
    const std::string before = pkg.folder;
    const Rect folder_box{{c, o.y + 376}, {o.x + 621 - w - 8, o.y + 399}};
    const Response folder =
        framed_text_box(ui, mirror(folder_box), pkg.folder, on, false, BoxReading::LeftToRight);
    a11y_text(ctx, folder.id, i18n::translate("Save to:"));
    // The hint is painted over the empty box, so it must give way as soon as the box has the focus
    // and typing can begin.
    if (pkg.folder.empty() && ctx.focused() != folder.id) {
        const std::string hint = s.one_folder ? display_path(app::grabber_category_folder(s.categories, {}))
                                              : std::string(i18n::translate("Each file's category folder"));
        (void)label_with_hover(ui, c + 4, o.y + 391, hint, theme::theme_colour(TR::TextMuted),
                               o.x + 621 - w - 12, "grabber-each");
    }
    const Rect browse{{o.x + 621 - w, o.y + 377}, {o.x + 621, o.y + 398}};
    if (push_button(ui, browse, i18n::translate("Browse"), on ? ButtonKind::Normal : ButtonKind::Disabled,
                    false)
            .clicked() &&
        on)
        (void)host::start_file_dialog(ui, kPickKey, folder_field_chooser(pkg.folder));
    if (const auto picked = host::take_pick_answer(ui, kPickKey); picked && on) pkg.folder = picked->string();
    if (pkg.folder != before) pkg.folder_fixed = true;
    return ctx.focused() == name.id || ctx.focused() == password.id || ctx.focused() == folder.id;
}

// The package panel; true when one of its boxes has the keyboard focus.
bool package_panel(Ui& ui, app::GrabberState& s, Vec2 o) {
    const std::optional<std::size_t> current = current_package(s);
    // The boxes need a package to write to even when none has a shown link. This one then serves
    // for the frame and is dropped, while on keeps the boxes disabled.
    app::GrabberPackage spare;
    app::GrabberPackage& pkg = current ? s.packages[*current] : spare;
    const bool on = current.has_value();
    const std::string_view caption = i18n::translate("Package");
    {
        Painter p = ui.painter();
        // Mirroring swaps which end of the caption gap is on the left, so the min and max below
        // put the two ends back in order.
        const float gap_end = o.x + 22 + text_width(ui.ctx(), ui_font(), caption);
        paint_framed_area(p, mirror(Rect{{o.x + 11, o.y + 330}, {o.x + 629, o.y + 436}}),
                          CaptionGap{std::min(mirror_x(o.x + 18), mirror_x(gap_end)),
                                     std::max(mirror_x(o.x + 18), mirror_x(gap_end))});
    }
    (void)caption_at(ui, o.x + 20, o.y + 334, caption, theme::theme_colour(TR::Text));
    const bool editing = panel_boxes(ui, s, pkg, on, o);
    const bool extract = pkg.extract;
    const std::string_view extract_text = i18n::translate("Extract when done");
    (void)check_box(ui, o.x + 21, o.y + 411, pkg.extract, extract_text, on);
    // Set only when the box was flipped in this frame, and not cleared here. The delete box below
    // reads the new extract value, so it is enabled or disabled in the same frame.
    if (pkg.extract != extract) pkg.extract_chosen = true;
    (void)check_box(ui, o.x + 63 + text_width(ui.ctx(), ui_font(), extract_text), o.y + 411,
                    pkg.delete_archives, i18n::translate("Delete archives after extracting"),
                    on && pkg.extract);
    return editing;
}

}  // namespace

namespace {

std::vector<app::FoundLink> links_of(std::string_view text) {
    std::vector<app::FoundLink> links;
    for (app::FoundLink link : app::links_in_text(text)) links.push_back(std::move(link));
    return links;
}

// A text without links adds no batch. The direct paste, the finished scans and the fallback
// without a thread all end here.
void add_pasted(app::GrabberState& state, const std::vector<app::FoundLink>& links) {
    if (!links.empty()) app::add_grabber_batch(state, {}, links, i18n::translate("Pasted"));
}

// A big paste goes to a worker, so the window never waits for it; without a thread it is scanned here.
void paste_big(Context& ctx, app::GrabberState& state, GrabberListView& view, std::string text) {
    auto scan = std::make_shared<PasteScan>();
    // Shared instead of moved into the worker, because the text is still needed for scanning here
    // if the thread does not start. The worker's own references also keep the text and the scan
    // alive while it runs.
    auto pasted = std::make_shared<const std::string>(std::move(text));
    const auto started = view.scanners->start("grabber paste", [scan, pasted, handle = ctx.handle()] {
        // The scan runs outside the lock, so take_scans, which locks in each frame, waits at most
        // for the move of the result.
        std::vector<app::FoundLink> links = links_of(*pasted);
        {
            std::lock_guard lock(scan->mutex);
            scan->links = std::move(links);
        }
        handle.request_repaint();
    });
    if (!started) {
        log::warn("kzo_ui::grabber",
                  "paste: no thread to scan on: " + platform::thread_start_failure_text(started.error()));
        add_pasted(state, links_of(*pasted));
        return;
    }
    // Added at the end, which keeps big pastes in order among themselves. A small paste is added
    // at once and so may come before a big one that is still being scanned.
    view.scans.push_back(std::move(scan));
}

// The links of the big pastes whose scan ended, in the order they were pasted.
void take_scans(app::GrabberState& state, GrabberListView& view) {
    while (!view.scans.empty()) {
        std::optional<std::vector<app::FoundLink>> links;
        {
            std::lock_guard lock(view.scans.front()->mutex);
            // An unfinished scan gives an empty optional and ends the loop, so with A running and
            // B done nothing is added yet; once A is done, both go in, A first. The lock is
            // released before the erase, which may free the mutex.
            links = std::move(view.scans.front()->links);
        }
        if (!links) return;
        view.scans.erase(view.scans.begin());
        add_pasted(state, *links);
    }
}

}  // namespace

void paste_into_grabber(app::GrabberState& state, std::string_view text) {
    add_pasted(state, links_of(text));
}

GrabberAction grabber_window(Ui& ui, app::GrabberState& s, GrabberListView& view, Vec2 o) {
    Context& ctx = ui.ctx();
    // Read before the widgets: a focused widget takes its own Enter.
    const bool enter = enter_pressed(ctx) && ctx.input().modifiers() == Modifiers{};
    const bool escape = escape_pressed(ctx);
    // Done before the counting and drawing, so newly found links already appear in this frame.
    take_scans(s, view);
    // This is the previous frame's answer from package_panel. While a panel box has the focus,
    // pasted text is left to that box and not searched for links.
    if (!s.editing)
        for (std::string& text : pastes_of(ui)) {
            if (text.size() > kPasteScanInPlace)
                paste_big(ctx, s, view, std::move(text));
            else
                paste_into_grabber(s, text);
        }
    MirrorScope span(o.x, o.x + kGrabberWidth);
    // Taken after the pastes and before the widgets, so the buttons at the bottom follow the ticks
    // as they stood then; a tick made below counts from the next frame.
    const Counts counts = counts_of(s);
    top_rows(ui, s, view, o, counts);
    check_buttons(ui, s, o);
    s.editing = package_panel(ui, s, o);
    const bool any = counts.ticked > 0;
    const std::array<DialogButton, 3> buttons{
        {{"Add to queue", false, !any}, {"Start", any, !any}, {"Cancel", false, false}}};
    const std::vector<Response> row = dialog_button_row(ui, o.x, o.y, 629, 446, buttons);
    if (row[2].clicked() || escape) return GrabberAction::Discard;
    // Enter does not go through the Start button, so any must be tested here as well. Cancel and
    // Escape are checked first and win over both.
    if (any && (row[1].clicked() || enter)) return GrabberAction::Start;
    if (any && row[0].clicked()) return GrabberAction::AddToQueue;
    return GrabberAction::StayOpen;
}

namespace {

Id view_key() {
    return Id::of(kGrabberId).with("view");
}

// The last line would also turn StayOpen into Discard, so the caller rules StayOpen out before
// asking.
app::GrabberAnswer answer_of(GrabberAction action) {
    if (action == GrabberAction::AddToQueue) return app::GrabberAnswer::AddToQueue;
    if (action == GrabberAction::Start) return app::GrabberAnswer::Start;
    return app::GrabberAnswer::Discard;
}

}  // namespace

void grabber_window_step(SchedulerDoor& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    // Removes all waiting grabber requests at once, so several of them open or focus the window a
    // single time.
    const bool asked = std::erase_if(windows.waiting, [](const app::WindowRequest& r) {
                           return r.kind == app::WindowKind::Grabber;
                       }) > 0;
    // Asked for with no links waiting (Tasks, Link grabber...): it opens empty, for links to be pasted.
    if (asked && door.grabber() == nullptr) door.open_link_grabber({}, {});
    // Asked for again while it is open: it comes to the front as it is.
    if (const std::vector<ViewportId> open = ctx.open_windows();
        asked && std::ranges::find(open, dialog_window_id(kGrabberId)) != open.end()) {
        WindowCommand focus;
        focus.kind = WindowCommand::Focus;
        ctx.command(dialog_window_id(kGrabberId), focus);
    }
    // While the door reports work, a frame is asked for every 250 ms, so progress shows without
    // input.
    if (door.grabber() != nullptr && door.grabber_frame_work())
        ctx.request_repaint_after(std::chrono::milliseconds(250));
    // Read only now, because the request handled above may have just opened the grabber.
    app::GrabberState* state = door.grabber();
    GrabberListView& view = ctx.memory().get_or<GrabberListView>(view_key());
    if (state == nullptr) {
        view = GrabberListView{};
        return;
    }
    const SecondaryWindow w{
        kGrabberId, native_bidi_text(i18n::translate("Link grabber")), {kGrabberWidth, kGrabberHeight}, true};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float /*cw*/, float x, float y) {
            return grabber_window(ui, *state, view, {x, y});
        },
        [](GrabberAction a) { return a != GrabberAction::StayOpen; });
    if (frame.kept) return;
    if (!frame.closed && frame.result == GrabberAction::StayOpen) return;
    (void)door.finish_grabber(frame.closed ? app::GrabberAnswer::Discard : answer_of(frame.result));
    // Drops the selection and any scans still listed, so the next grabber does not receive links
    // pasted into this one.
    view = GrabberListView{};
    ctx.request_repaint();
}

}  // namespace kzo::window
