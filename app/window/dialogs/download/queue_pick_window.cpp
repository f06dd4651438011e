/*
 * Runs two small modal-style questions as secondary windows, each drawn by a body function that
 * reports a pending outcome until the user answers. The queue choice is driven by a step that
 * looks for an open question in the door, keeps the user's picks in the context's memory between
 * passes, and gives the door one answer before dropping them. The question about waiting downloads
 * holds no picks; its caller passes the current count on each pass, and only the extra height for
 * long text carries over under the window's id.
 */
#include "app/window/dialogs/download/queue_pick_window.hpp"

#include <algorithm>

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/window_numbers.hpp"
#include "app/window/messages/download/message_windows.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// Layout rectangles are written relative to the body's corner. With x 10 and y 20, {{174, 78},
// {247, 99}} becomes {{184, 98}, {257, 119}}.
Rect at(float x, float y, Rect r) {
    return r.translated({x, y});
}

// What the open window keeps between passes: the choice it was opened for, and the user's picks.
struct QueuePickMemory {
    // Kept only to notice that the door now asks about other downloads; the dialog never reads
    // them.
    std::vector<std::uint64_t> ids;
    QueuePickView view;
};

// One fixed key, so a single queue question has memory at a time.
Id memory_key() {
    return Id::of("queue-pick-window");
}

}  // namespace

std::vector<std::string> queue_choice_items(const std::vector<std::string>& names) {
    return names;
}

QueuePickOutcome queue_pick_dialog(Ui& ui, QueuePickView& view, float x, float y, float width) {
    Context& ctx = ui.ctx();
    MirrorScope span(x, x + width);
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    const Rgba8 ink = theme::theme_colour(TR::Text);
    // Ends at x 93, cut when the translation is longer than the room.
    const std::string caption = fit_text(ctx, ui_font(), i18n::translate("Add to queue:"), 93);
    // Right-aligned against the combo box: a caption 60 wide starts at x + 33.
    caption_at(ui, x + 93 - text_width(ctx, ui_font(), caption), y + 26, caption, ink);
    const std::vector<std::string> items = queue_choice_items(view.names);
    // These are views into `items`, which must stay alive and unchanged until the combo box has
    // run.
    std::vector<std::string_view> shown(items.begin(), items.end());
    std::vector<IconSpec> icons;
    for (const std::string& name : view.icons) icons.push_back(IconSpec{IconSpec::Silk{name}});
    const menu::ComboResult combo = menu::combo_box(ui, at(x, y, {{100, 12}, {328, 33}}), shown, icons,
                                                    view.chosen, !items.empty(), kQueuePickId);
    if (combo.changed) view.chosen = combo.index;
    check_box(ui, x + 100, y + 44, view.start_now, "Start the queue now");
    const bool ok =
        push_button(ui, at(x, y, {{174, 78}, {247, 99}}), i18n::translate("OK"), ButtonKind::Default, false)
            .clicked();
    const bool cancel = push_button(ui, at(x, y, {{255, 78}, {328, 99}}), i18n::translate("Cancel"),
                                    ButtonKind::Normal, false)
                            .clicked();
    // Cancel is tested before OK, so it wins if both arrive in one pass.
    if (cancel || escape) return {QueuePickOutcome::Kind::Cancelled};
    // The combo box has already updated the view, so a choice changed in this same pass is the one
    // returned.
    if (ok || enter) return {QueuePickOutcome::Kind::Chosen, view.chosen, view.start_now};
    return {};
}

void queue_pick_step(FileInfoDoor& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    const app::PendingQueuePick* pick = door.queue_pick_question();
    if (pick == nullptr) {
        // Runs on each frame without a question, so a later one starts from the door's values even
        // if it is about the same downloads.
        ctx.memory().remove(memory_key());
        return;
    }
    QueuePickMemory& mem = ctx.memory().get_or<QueuePickMemory>(memory_key());
    // A fresh entry is empty, so it differs from a question with any content and is filled here.
    // After that the picks survive from pass to pass until the ids, names or icons change. A
    // change of the door's `chosen` alone does not reset them, as that would undo the user's pick.
    if (mem.ids != pick->ids || mem.view.names != pick->names || mem.view.icons != pick->icons) {
        mem = QueuePickMemory{pick->ids, QueuePickView{pick->names, pick->icons,
                                                       std::min(pick->chosen, pick->names.size()), false}};
    }
    const SecondaryWindow w{kQueuePickId, native_bidi_text(i18n::translate("Download later")),
                            kQueuePickSize};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) { return queue_pick_dialog(ui, mem.view, x, y, cw); },
        [](const QueuePickOutcome& o) { return o.kind != QueuePickOutcome::Kind::Pending; });
    if (frame.kept) return;
    if (!frame.closed && frame.result.kind == QueuePickOutcome::Kind::Pending) return;
    // Stays empty when the window was closed or cancelled, which is how the door is told that no
    // queue was picked.
    std::optional<app::QueueChoice> choice;
    if (!frame.closed && frame.result.kind == QueuePickOutcome::Kind::Chosen)
        choice = app::QueueChoice{frame.result.queue, frame.result.start_now};
    // `mem` refers into this entry and must not be used from here on; `choice` was built from the
    // frame's result beforehand.
    ctx.memory().remove(memory_key());
    door.answer_queue_pick(choice);
    // The next pass no longer asks for the window, which closes it.
    ctx.request_repaint();
}

// The caller passes the count anew on each pass, so the text, and with it the number of wrapped
// lines, can change while the question is open.
std::string cancel_waiting_text(std::uint64_t waiting) {
    return i18n::plural_text(waiting, "There is {n} more download waiting. Cancel it too?",
                             "There are {n} more downloads waiting. Cancel them too?");
}

std::string cancel_waiting_id(std::uint32_t window_number) {
    return numbered_title(window_number, "cancel-waiting");
}

CancelWaitingOutcome cancel_waiting_dialog(Ui& ui, std::uint64_t waiting, std::string_view window_id,
                                           float grown, float x, float y) {
    Context& ctx = ui.ctx();
    MirrorScope span(x, x + kCancelWaitingSize.x);
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    const std::string text = cancel_waiting_text(waiting);
    const float line = scaled_text_size(kMessageLine);
    const auto lines = wrapped_text(ui, x + 11, y + 21, text, theme::theme_colour(TR::Text), x + 362, line);
    auto& node = ctx.access().node(Id::of(window_id).with("question"));
    node.role = Role::Label;
    node.label = text;
    // These bounds are set directly on the accessibility node, so they are mirrored by hand to
    // match the text. Their height follows the wrapped lines: three lines give three times `line`.
    node.bounds = mirror(Rect{{x + 11, y + 21}, {x + 362, y + 21 + static_cast<float>(lines) * line}});
    grow_by_lines(ctx, window_id, static_cast<int>(lines), 2);
    // The buttons move down by the same amount the window has grown, keeping the gap below them:
    // with no growth they span 63 to 84 of the 100 height.
    const float top = y + 63 + grown;
    const bool yes = push_button(ui, Rect{{x + 94, top}, {x + 167, top + 21}}, i18n::translate("Yes"),
                                 ButtonKind::Default, true)
                         .clicked();
    const bool no = push_button(ui, Rect{{x + 207, top}, {x + 280, top + 21}}, i18n::translate("No"),
                                ButtonKind::Normal, false)
                        .clicked();
    // No is tested before Yes, so the waiting downloads are kept if both arrive in one pass.
    if (no || escape) return CancelWaitingOutcome::No;
    if (yes || enter) return CancelWaitingOutcome::Yes;
    return CancelWaitingOutcome::Pending;
}

CancelWaitingOutcome cancel_waiting_window(Ui& root, WindowsState& windows, std::uint32_t window_number,
                                           std::uint64_t waiting) {
    const std::string id = cancel_waiting_id(window_number);
    // Read before the body wraps the text in this pass, and zero if nothing is recorded for this
    // id. The size and the button position both use this one value, so they agree within a pass.
    const float grown = grown_height(root.ctx(), id).value_or(0);
    std::string title(i18n::translate("Kivo Download Manager"));
    // Window 1 has the plain title; window 2 gets "(2)" after it, in the order the translation
    // sets.
    if (window_number > 1)
        title = i18n::format_named(i18n::translate("{title} ({n})"),
                                   {{"title", title}, {"n", std::to_string(window_number)}});
    const SecondaryWindow w{id,
                            native_bidi_text(title),
                            {kCancelWaitingSize.x, kCancelWaitingSize.y + grown},
                            false,
                            cascade_step(window_number)};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float, float x, float y) { return cancel_waiting_dialog(ui, waiting, id, grown, x, y); },
        [](CancelWaitingOutcome o) { return o != CancelWaitingOutcome::Pending; });
    if (frame.kept) return CancelWaitingOutcome::Pending;
    // Kept apart from No, though the Download File Info window's step cancels the waiting links
    // only on Yes and so treats both alike.
    if (frame.closed) return CancelWaitingOutcome::Closed;
    return frame.result;
}

}  // namespace kzo::window
