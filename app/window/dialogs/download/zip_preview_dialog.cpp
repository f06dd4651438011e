/*
 * Draws one frame of the ZIP preview's body and reports what the user decided. take_zip_listing
 * moves the reader's answer out of the mutex-guarded slot into ZipPreviewState and switches the
 * view from Reading to Listed or Failed. Drawing then works from that state alone, without the
 * lock. Ticks are changed in `s.rows` while the table is drawn, so the summary, the note and the
 * OK button that follow in the same frame already show the new count.
 */
#include "app/window/dialogs/download/zip_preview_dialog.hpp"

#include <algorithm>
#include <array>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_blocks.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "model/regional.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/file_table.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/edit_menu.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr std::size_t kVisibleRows = 15;

// One line from x + 18 to x + 528, cut with "...", its whole text copyable and shown on hover when cut.
void line_at(Ui& ui, Vec2 o, float label_y, std::string_view key, std::string_view text) {
    const FittedLabel shown =
        short_label(ui, o.x + 18, o.y + label_y, text, theme::theme_colour(TR::Text), o.x + 528);
    (void)copyable_text_row(ui, shown.rect, key, text, shown.cut);
    // The label holds the whole text even when the drawn line was cut, so a screen reader gets the
    // part that "..." hides.
    AccessNode& node = ui.ctx().access().node(Id::of(key).with("line"));
    node.role = Role::Label;
    node.label = std::string(text);
    node.author_id = std::string(key);
    node.bounds = shown.rect;
}

TableClick entries_table(Ui& ui, Vec2 o, const ZipPreviewState& s) {
    static constexpr std::array<TableColumn, 4> kColumns{
        {{25, "File Name"}, {225, "Packed"}, {295, "Size"}, {365, "Modified"}}};
    // Each divider stands 5 to the left of the column it opens: 220 for Packed at 225, 290 for
    // Size at 295, 360 for Modified at 365. Move both together.
    static constexpr std::array<float, 3> kDividers{220, 290, 360};
    // The window id is part of the table id, which keeps the tables of two open previews apart.
    const std::string id = "zip-preview-" + s.window_id;
    FileTable t;
    t.id = id;
    t.columns = kColumns;
    t.dividers = kDividers;
    t.rows = s.rows.rows.size();
    t.cells = [&](std::size_t r) {
        const auto& row = s.rows.rows[r];
        return std::vector<std::string>(row.begin(), row.end());
    };
    // A row beyond the end of `ticks` yields no value instead of an out-of-range read.
    t.tick = [&](std::size_t r) {
        return r < s.rows.ticks.size() ? std::optional<bool>(s.rows.ticks[r] != 0) : std::nullopt;
    };
    t.tick_boxes = true;
    t.visible = kVisibleRows;
    t.look.icon = [](Ui& u, Painter& p, std::string_view name, Rect square) {
        file_icon(u, p, FileIconRequest{std::string(name)}, square);
    };
    t.look.copy_menu = [](Ui& u, Id cell, std::string_view text) { (void)menu::copy_menu(u, cell, text); };
    return show_file_table(ui, {o.x, o.y - 237}, t);
}

// The table, "Select all", the summary and the note; whether a row is ticked.
bool listed_part(Ui& ui, Vec2 o, ZipPreviewState& s) {
    app::ZipRows& rows = s.rows;
    const TableClick click = entries_table(ui, o, s);
    // The click names only a row, so the new tick is the opposite of the stored one. Changes go
    // through set_zip_tick rather than straight into `ticks`, because `ticked` and `ticked_size`
    // are read as totals below.
    if (click.toggled && click.row < rows.ticks.size())
        app::set_zip_tick(rows, click.row, rows.ticks[click.row] == 0);
    const bool any = !rows.ticks.empty();
    // Without `any`, an empty list would compare 0 with 0 and show "Select all" as ticked.
    bool all = any && rows.ticked == rows.ticks.size();
    // check_box writes a click into `all`, so a difference from `before` is the click. With 3 of 5
    // rows ticked the box starts clear and a click ticks all 5; with 5 of 5 a click clears them
    // all.
    const bool before = all;
    (void)check_box(ui, o.x + 20, o.y + 327, all, "Select all", any);
    if (all != before && any) app::set_every_zip_tick(rows, all);
    line_at(ui, o, 361, "zip-preview-ticked", zip_ticked_text(rows));
    // One note covers both kinds: 2 entries that can't be taken and 1 link read as "3 more". At
    // zero the line is left out.
    const std::uint64_t left_out = rows.not_takeable + rows.links;
    if (left_out > 0) {
        const std::string note = i18n::format_named(
            i18n::translate(
                "{n} more can't be taken out on their own (encrypted, packed another way, or links)"),
            {{"n", i18n::format_count(left_out)}});
        line_at(ui, o, 381, "zip-preview-note", note);
    }
    // Counted after both ways of ticking, so OK follows a click made in this very frame.
    return rows.ticked > 0;
}

}  // namespace

void take_zip_listing(ZipPreviewState& s, const model::Regional& regional) {
    // Once Listed or Failed, later calls do nothing. Building the rows again would throw away the
    // user's ticks.
    if (s.view != ZipPreviewView::Reading || !s.slot) return;
    std::optional<std::expected<extract::ZipListing, app::JobFailure>> answer;
    {
        std::lock_guard lock(s.slot->mutex);
        // The lock covers just this move. The rows are built after it is released, so a long
        // listing does not hold up other users of the slot.
        answer = std::exchange(s.slot->answer, std::nullopt);
    }
    if (!answer) return;
    // Two levels: an empty optional means no answer yet, an expected without a value means the
    // read failed.
    if (!*answer) {
        s.view = ZipPreviewView::Failed;
        s.failure = answer->error();
        return;
    }
    s.rows = app::zip_rows(**answer, s.file_name, s.previous_pick, s.first_ticks,
                           model::effective_regional(regional));
    s.view = ZipPreviewView::Listed;
}

// The counted files and the size go in by name, so a translation may put them in another order.
// Two ticked rows give "Ticked: 2 files, " and their size.
std::string zip_ticked_text(const app::ZipRows& rows) {
    return i18n::format_named(i18n::translate("Ticked: {files}, {size}"),
                              {{"files", i18n::plural_text(rows.ticked, "{n} file", "{n} files")},
                               {"size", i18n::format_size(rows.ticked_size)}});
}

ZipPreviewOutcome show_zip_preview(ZipPreviewState& s, Ui& ui, Rect content) {
    Context& ctx = ui.ctx();
    const Vec2 o = content.min;
    // Both keys are read before any widget is drawn, since a focused widget may take the key for
    // itself.
    const bool escape = escape_pressed(ctx);
    const bool enter = enter_pressed(ctx);
    MirrorScope span(o.x, o.x + kZipPreviewSize.x);
    std::string heading;
    switch (s.view) {
        case ZipPreviewView::Reading:
            heading = i18n::translate("Reading the ZIP's list of files...");
            break;
        case ZipPreviewView::Failed:
            if (s.failure) heading = app::job_failure_text(*s.failure);
            break;
        case ZipPreviewView::Listed:
            heading = s.rows.heading;
            break;
    }
    line_at(ui, o, 24, "zip-preview-heading", heading);
    // The && also decides what is drawn: listed_part, with its table, runs only in the Listed
    // view.
    const bool ok_on = s.view == ZipPreviewView::Listed && listed_part(ui, o, s);
    const std::array<std::pair<std::string_view, float>, 2> captions{
        std::pair<std::string_view, float>{"OK", 73}, std::pair<std::string_view, float>{"Cancel", 73}};
    const std::vector<ButtonSlot> slots = right_aligned_button_row(ui, captions, o.x + 528, 8, 160);
    const auto at = [&](const ButtonSlot& slot) {
        return Rect::from_size({slot.left, o.y + 407}, {slot.width, 21});
    };
    const bool ok = push_button(ui, at(slots[0]), i18n::translate("OK"),
                                ok_on ? ButtonKind::Default : ButtonKind::Disabled, false)
                        .clicked();
    const bool cancel =
        push_button(ui, at(slots[1]), i18n::translate("Cancel"), ButtonKind::Normal, false).clicked();
    if (cancel || escape) return ZipPreviewOutcome::Cancel;
    // Enter is read from the keyboard and not through the button, so a disabled OK would not stop
    // it. This test does: Enter while the listing is still being read leaves the window open.
    if (!ok_on) return ZipPreviewOutcome::StillOpen;
    if (ok || enter) return ZipPreviewOutcome::Ok;
    return ZipPreviewOutcome::StillOpen;
}

}  // namespace kzo::window
