/*
 * Each pass walks the core's finished groups, asks the popup hold about each one, and draws a
 * window for those it lets through. The body draws the texts, the failures and the buttons from
 * the group's record and gives an answer for that frame; a snooze pick is written into the record,
 * and the tick box edits it directly. Window height, failure rows and button row share fixed
 * offsets, so they have to change together. Groups that answered are closed in the core only after
 * the walk has ended.
 */
#include "app/window/dialogs/complete/group_done_window.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/complete/snooze_button.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "ui/core/access.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_growth.hpp"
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

std::string window_id(const app::CompleteSummaryState& group) {
    return "group-done-" + std::to_string(group.group);
}

// The name is wrapped in its own direction isolate, so a right-to-left file name can't reorder the
// colon and the error beside it. With no error text the name stands alone, without a trailing
// colon.
std::string failed_row_text(const app::FailedRow& row) {
    const std::string name = i18n::isolate_text(i18n::kFsi, row.file_name);
    if (row.error.empty()) return name;
    return i18n::format_named(i18n::translate("{name}: {error}"), {{"name", name}, {"error", row.error}});
}

// The counts, the size and the folder; what a screen reader reads of them.
void summary_texts(Ui& ui, const app::CompleteSummaryState& g, Vec2 o) {
    Context& ctx = ui.ctx();
    const Rgba8 text = theme::theme_colour(TR::Text);
    const std::string header =
        i18n::plural_text(g.completed, "{n} download finished", "{n} downloads finished");
    const Rect head = caption_at(ui, o.x + 51, o.y + 21, header, text);
    // Gathers the same pieces that are painted, joined with commas, so the summary is read as one
    // sentence although it is drawn as separate captions.
    std::string said = header;
    if (!g.failed.empty()) {
        Painter p = ui.painter();
        // The dot follows the measured header, so it moves with the language and the count: a
        // header 120 wide puts the dot at 177 and the failed count at 185 from the left.
        const float dot = o.x + 51 + text_width(ctx, ui_font(), header) + 6;
        (void)paint_separator_dot(p, dot, o.y + 21, theme::theme_colour(TR::TextMuted));
        const std::string failed = i18n::plural_text(g.failed.size(), "{n} failed", "{n} failed");
        (void)caption_at(ui, dot + 3 + 5, o.y + 21, failed, theme::theme_colour(TR::Error));
        said += ", " + failed;
    }
    // A group in which everything failed has no size line, and none is read out either.
    if (g.completed > 0) {
        const std::string size =
            i18n::format_named(i18n::translate("{size} in all"),
                               {{"size", i18n::isolate_text(i18n::kLri, dialog_size_text(g.total_bytes))}});
        (void)caption_at(ui, o.x + 51, o.y + 34, size, text);
        said += ", " + size;
    }
    readable_text(ui, head, "group-done-summary", said);
    (void)caption_at(ui, o.x + 11, o.y + 72, i18n::translate("Saved in"), text);
    // A group without a folder still gets its field, with empty text, so the layout below doesn't
    // shift.
    const std::string folder = g.folder ? display_path(*g.folder) : std::string();
    const Response field = readonly_field(ui, mirror(Rect{{o.x + 11, o.y + 78}, {o.x + 445, o.y + 101}}),
                                          folder, "group-done-folder");
    a11y_text(ctx, field.id, i18n::translate("Saved in"));
}

void failed_rows(Ui& ui, const app::CompleteSummaryState& g, Vec2 o) {
    if (g.failed.empty()) return;
    (void)caption_at(ui, o.x + 11, o.y + 120, i18n::translate("Failed:"), theme::theme_colour(TR::Text));
    Painter p = ui.painter();
    // Three rows at most, at 137, 154 and 171. With five failures the rest become "and 2 more" at
    // 188, which is where a fourth row would have been.
    const std::size_t shown = std::min<std::size_t>(g.failed.size(), 3);
    for (std::size_t i = 0; i < shown; ++i) {
        const float y = o.y + 137 + 17 * static_cast<float>(i);
        paint_status_mark(ui, p, o.x + 24, y - 12, StatusMark::Fail);
        const std::string row = failed_row_text(g.failed[i]);
        const Rect at = elided_text(ui, o.x + 44, y, row, row, theme::theme_colour(TR::Error), o.x + 444,
                                    "group-failed-" + std::to_string(i));
        readable_text(ui, at, "group-failed-row-" + std::to_string(i), row);
    }
    // The count is unsigned, so the subtraction relies on this test for four or more.
    if (g.failed.size() >= 4) {
        const std::string more = i18n::plural_text(g.failed.size() - 3, "and {n} more", "and {n} more");
        (void)caption_at(ui, o.x + 24, o.y + 188, more, theme::theme_colour(TR::TextMuted));
    }
}

}  // namespace

// Gives 208, 225 and 242 for one to three failures, and 259 from four on, since the "more" line
// takes one row however many it stands for. The row step of 17 must match the one in failed_rows,
// or the buttons would run into the rows.
float group_done_height(const app::CompleteSummaryState& group) {
    if (group.failed.empty()) return 169;
    return 191 + 17 * static_cast<float>(std::min<std::size_t>(group.failed.size(), 4));
}

GroupDoneAnswer complete_dialog(Ui& ui, WindowModel& door, float content_width, app::CompleteSummaryState& g,
                                float button_y, float left, float top) {
    Context& ctx = ui.ctx();
    const Vec2 o{left, top};
    // Read before the widgets: a focused widget takes its own Enter. The program opened the window by itself,
    // so Enter opens the folder only once the user has come to the window.
    const bool enter = enter_pressed(ctx) && g.had_focus;
    // Read up here with Enter but acted on last: a press of "Open folder" or "Show in list" in the
    // same frame wins over Escape.
    const bool escape = escape_pressed(ctx);
    MirrorScope span(left, left + content_width);
    Painter p = ui.painter();
    paint_file_icon(ui, p, OpenFolderIcon{}, o.x + 10, o.y + 11, 32);
    summary_texts(ui, g, o);
    failed_rows(ui, g, o);
    const std::array<CaptionSlot, 3> slots{
        {{"&Open folder", o.x + 12, 90}, {"&Show in list", o.x + 115, 90}, {"&Close", o.x + 354, 90}}};
    // The fitted row gives each button its left edge and width, so the indices passed to at()
    // below must follow the order of the slots.
    const std::vector<ButtonSlot> row = fit_button_row(ui, slots, 13, o.x + 444, 200);
    const auto at = [&](std::size_t i) {
        return Rect::from_size({row[i].left, top + button_y}, {row[i].width, 21});
    };
    const bool open =
        access_key_button(ui, at(0), "Open folder", ButtonKind::Default, true, true, 0).clicked();
    const bool show =
        access_key_button(ui, at(1), "Show in list", ButtonKind::Normal, false, true, 0).clicked();
    const bool close = access_key_button(ui, at(2), "Close", ButtonKind::Normal, false, true, 0).clicked();
    // The row's offset is passed relative to the top, because snooze_button adds the top itself.
    const std::uint8_t snooze = snooze_button(ui, left, top, button_y + 34, g.dont_show_again, left + 444);
    // A frame without a pick must not overwrite the record. A pick ends the window through the
    // test of the choice below, in the same frame, while ticking the box alone leaves it open.
    if (snooze != kNoSnooze) g.choice = snooze;
    if (open || enter) {
        // A group without a first path shows no folder, but the window closes all the same.
        if (g.first_path) show_in_folder(door, *g.first_path, false);
        return GroupDoneAnswer::Close;
    }
    if (show) return GroupDoneAnswer::ShowInList;
    if (close || g.choice != app::kNoChoice || escape) return GroupDoneAnswer::Close;
    return GroupDoneAnswer::StillOpen;
}

namespace {

// One group's window; the answer once it closes (a close from its frame counts as Close). `cascade`: how
// many of these windows show before it.
std::optional<GroupDoneAnswer> group_window(WindowModel& door, WindowsState& windows, Ui& root,
                                            app::CompleteSummaryState& g, int cascade) {
    Context& ctx = root.ctx();
    const std::string id = window_id(g);
    const Vec2 size{kGroupDoneWidth, group_done_height(g)};
    SecondaryWindow w{id, native_bidi_text(i18n::translate("Downloads complete")), size, false, cascade};
    w.unasked = true;
    // Marked after the body, as the "Download complete" window does.
    const ViewportInfo* info = ctx.info(dialog_window_id(id));
    // A window that hasn't been shown yet has no info and counts as not focused.
    const bool focused = info != nullptr && info->focused;
    SecondaryFrame f = begin_secondary_window(ctx, windows, w);
    // Above every other window until the user has come to it once.
    f.builder.always_on_top = !g.had_focus && !focused;
    const HostedWindow hosted = note_dialog_window(ctx, w.id, f.request);
    auto frame = ctx.show_window(hosted.id, f.builder, [&](Ui& ui) {
        auto out = dialog_viewport_content(ui, f.request, [&](Ui& body, float cw, float x, float y) {
            // The buttons stand 58 above the bottom whatever the height: at 111 in a window of
            // 169, with the snooze row at 145.
            return complete_dialog(body, door, cw, g, size.y - 58, x, y);
        });
        if (f.request.has_caption && secondary_caption_row(ui, f.request)) out.closed = true;
        return out;
    });
    // In the first pass with focus the body has still seen the old value, so an Enter arriving in
    // that frame doesn't open the folder.
    if (focused) g.had_focus = true;
    const bool closing = frame.closed || frame.result != GroupDoneAnswer::StillOpen;
    end_secondary_window(ctx, windows, w, closing);
    if (!closing) return std::nullopt;
    // A close from the frame wins over a button pressed in the same pass, so the group's downloads
    // are then not shown in the list.
    return frame.closed ? GroupDoneAnswer::Close : frame.result;
}

}  // namespace

std::optional<std::vector<std::uint64_t>> group_done_windows(WindowModel& door, WindowsState& windows,
                                                             Ui& root) {
    // The windows are drawn from the core's groups and not from these requests, so the requests
    // are dropped here; otherwise they would stay in the waiting list.
    std::erase_if(windows.waiting,
                  [](const app::WindowRequest& r) { return r.kind == app::WindowKind::GroupDone; });
    std::optional<std::vector<std::uint64_t>> show;
    // Collected first and closed after the loop, since closing a group may change the list being
    // walked.
    std::vector<std::uint64_t> closed;
    const PopupHold::Time now = frame_time(windows);
    bool held = false;
    int showing = 0;
    for (app::CompleteSummaryState& g : door.progress().finished_groups()) {
        // Asked every pass: an admitted window stays admitted only while it keeps asking.
        if (!may_show_popup(windows.hold, {kGroupDoneHoldKind, g.group}, now)) {
            held = true;
            continue;
        }
        // Only windows really drawn raise the cascade count, so a held group leaves no gap in it.
        const auto answer = group_window(door, windows, root, g, showing++);
        if (!answer) continue;
        // The ids are copied out of the record here, before the group is closed below. If two
        // groups ask in one pass, the later one's downloads are given.
        if (*answer == GroupDoneAnswer::ShowInList) show = g.ids;
        closed.push_back(g.group);
    }
    for (std::uint64_t group : closed) door.progress().close_finished_group(group);
    // The next pass no longer draws the closed windows, which closes them.
    if (!closed.empty()) root.ctx().request_repaint();
    // Held windows are let out by the clock.
    if (held) root.ctx().request_repaint_after(std::chrono::milliseconds(250));
    return show;
}

}  // namespace kzo::window
