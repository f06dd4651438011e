/*
 * Asks before downloads leave the list and collects two ticks along with the answer. Each pass,
 * delete_confirmation_step builds the texts from the door's question, copies its ticks, and runs
 * confirm_delete_dialog on the copies; changed ticks go back to the door first, then the answer.
 * Two growth records, one for the question and one for the warning, are written by the body and
 * added up by delete_window_size, so either text can change the height without disturbing the
 * other.
 */
#include "app/window/dialogs/confirm/delete_window.hpp"

#include <algorithm>

#include "app/window/base/window_namespace.hpp"
#include "app/window/messages/download/message_windows.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "ui/core/access.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

// Leaves 12 pt to the right edge of the 374 pt window.
constexpr float kRight = 362;  // pt, where the texts wrap

// One unfinished download gets its own wording without a name, any other single one is named, and
// the rest are counted.
std::string question_text(const app::DeleteConfirmation& asked) {
    const std::size_t n = asked.ids.size();
    if (n == 1 && asked.single_unfinished)
        return std::string(
            i18n::translate("The selected download is not complete. Are you sure you want to delete\nit from "
                            "Kivo Download Manager list of downloads?"));
    // The name sits in an isolate that takes its direction from its own first strong character, so
    // a right-to-left name does not reorder the sentence around it.
    if (n == 1)
        return i18n::format_named(
            i18n::translate("Are you sure you want to delete \"{name}\" from Kivo Download Manager list of "
                            "downloads?"),
            {{"name", i18n::isolate_text(i18n::kFsi, asked.first_name)}});
    return i18n::plural_text(
        n, "Are you sure you want to delete {n} download from Kivo Download Manager list of downloads?",
        "Are you sure you want to delete these {n} downloads from Kivo Download Manager list of downloads?");
}

// A wrapped text, named once whole for screen readers, which read no paint; its number of lines.
int paragraph(Ui& ui, std::string_view key, Vec2 at, float right, std::string_view text, theme::Role colour) {
    const float line = scaled_text_size(kMessageLine);
    const auto lines = wrapped_text(ui, at.x, at.y, text, theme::theme_colour(colour), right, line);
    // The key keeps the question and the warning apart as two nodes under the window's id.
    auto& node = ui.ctx().access().node(Id::of(kDeleteWindowId).with(key));
    node.role = Role::Label;
    node.label = std::string(text);
    node.bounds = mirror(Rect{at, {right, at.y + static_cast<float>(lines) * line}});
    return static_cast<int>(lines);
}

}  // namespace

DeleteTexts delete_texts(const app::DeleteConfirmation& asked) {
    DeleteTexts texts;
    texts.question = question_text(asked);
    const std::size_t n = asked.ids.size();
    texts.tick = n == 1 ? std::string(i18n::translate("Also delete the file from disk"))
                        : i18n::plural_text(n, "Also delete the {n} file from disk",
                                            "Also delete the {n} files from disk");
    // The tick counts all selected downloads, the warning just the finished ones: with three
    // selected and two finished, the tick speaks of 3 files and the warning of 2.
    if (asked.finished_files > 0)
        texts.warning = i18n::plural_text(asked.finished_files, "This also deletes {n} finished file.",
                                          "This also deletes {n} finished files.");
    return texts;
}

DeleteAnswer confirm_delete_dialog(Ui& ui, const DeleteTexts& texts, DeleteTicks& ticks, float grown,
                                   Rect content) {
    Context& ctx = ui.ctx();
    const Vec2 o = content.min;
    MirrorScope span(o.x, o.x + kDeleteWidth);
    // Read before the widgets: a focused button takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    // A question that grows the window shows a scroll bar until the window has its new size: the texts wrap
    // clear of it.
    const float right = o.x + kRight - std::max(kDeleteWidth - ui.clip().width(), 0.0f);
    const int lines =
        paragraph(ui, "question", {o.x + 11, o.y + 21}, right, texts.question, theme::Role::Text);
    grow_by_lines(ctx, kDeleteWindowId, lines, 3);
    // Made here in the user's language already; the box's own translation leaves it as it is.
    check_box(ui, o.x + 24, o.y + 60 + grown, ticks.with_files, texts.tick);
    float warning = 0;
    // Reads the tick after the check box has edited it, so the warning appears or goes in the very
    // pass of the click.
    if (ticks.with_files && !texts.warning.empty()) {
        const int rows =
            paragraph(ui, "warning", {o.x + 40, o.y + 88 + grown}, right, texts.warning, theme::Role::Error);
        warning = static_cast<float>(rows) * kMessageLine + 6;
    }
    // Records a height only when it changes; a missing record counts as zero. Clearing the tick
    // brings `warning` back to 0, which gives the extra height back.
    if (warning != grown_height(ctx, kDeleteWarningId).value_or(0))
        grow_window(ctx, kDeleteWarningId, warning);
    // The warning's height is used at once, while the question's growth is the one handed in. With
    // neither, the buttons span 86 to 107 and the last check box is placed at 120.
    const float y = o.y + 86 + grown + warning;
    // Yes spans 94 to 167 and No 207 to 280, which leaves 94 pt on either side of the pair.
    const bool yes = push_button(ui, Rect::from_size({o.x + 94, y}, {73, 21}), i18n::translate("Yes"),
                                 ButtonKind::Default, true)
                         .clicked();
    const bool no = push_button(ui, Rect::from_size({o.x + 207, y}, {73, 21}), i18n::translate("No"),
                                ButtonKind::Normal, false)
                        .clicked();
    check_box(ui, o.x + 24, o.y + 120 + grown + warning, ticks.dont_show, "Don't show this dialog again");
    // The refusing inputs are tested first, so Escape together with Enter deletes nothing.
    if (no || escape) return DeleteAnswer::Cancelled;
    if (yes || enter) return DeleteAnswer::Confirm;
    return DeleteAnswer::StillOpen;
}

Vec2 delete_window_size(Context& ctx) {
    return {kDeleteWidth, kDeleteHeight + grown_height(ctx, kDeleteWindowId).value_or(0) +
                              grown_height(ctx, kDeleteWarningId).value_or(0)};
}

void delete_confirmation_step(QuestionDoor& door, WindowsState& state, Ui& root) {
    const app::DeleteConfirmation* asked = door.delete_question();
    if (asked == nullptr) return;
    Context& ctx = root.ctx();
    const float grown = grown_height(ctx, kDeleteWindowId).value_or(0);
    // Owned strings, so the body reads nothing through `asked` while the window runs.
    const DeleteTexts texts = delete_texts(*asked);
    // `before` stays untouched while the body edits `ticks`; comparing the two later tells whether
    // the door needs an update.
    const DeleteTicks before{asked->with_files, asked->dont_show};
    DeleteTicks ticks = before;
    const Vec2 size = delete_window_size(ctx);
    const SecondaryWindow w{kDeleteWindowId,
                            native_bidi_text(i18n::translate("Confirm deletion of downloads")), size};
    const auto frame = run_secondary_window(
        root, state, w,
        [&](Ui& ui, float cw, float x, float y) {
            return confirm_delete_dialog(ui, texts, ticks, grown, Rect::from_size({x, y}, {cw, size.y}));
        },
        [](DeleteAnswer a) { return a != DeleteAnswer::StillOpen; });
    if (frame.kept) return;
    // Comes before the answer, which passes only yes or no: a tick set in the same pass as Yes
    // would otherwise be missing when the door handles it. Ticks are also handed over when the
    // answer is no.
    if (ticks != before) door.tick_delete_question(ticks.with_files, ticks.dont_show);
    if (frame.closed || frame.result == DeleteAnswer::Cancelled) {
        door.answer_delete_question(false);
    } else if (frame.result == DeleteAnswer::Confirm) {
        door.answer_delete_question(true);
    } else {
        // Nothing answered yet: the question stays behind the door and the window is asked for
        // again next pass.
        return;
    }
    // The next pass no longer asks for the window, which closes it.
    ctx.request_repaint();
}

}  // namespace kzo::window
