/*
 * Runs the Scheduler window for one frame and hands its results to the program. The window's state
 * sits in the context's memory as an optional, and the window is open exactly while that optional
 * holds a value. Waiting requests are taken first, so a command opens the window in the same
 * frame; then the main window is drawn, then its name or delete child. Edits stay in the working
 * copy until a button or closing turns them into requests, which are carried out last.
 */
#include <algorithm>

#include "app/core/view/desktop.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/confirm_window.hpp"
#include "app/window/dialogs/scheduler/scheduler_window.hpp"
#include "app/window/door/running_figures.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/translate.hpp"
#include "model/regional.hpp"
#include "ui/host/native_bidi.hpp"

namespace kzo::window {

namespace {

Id state_key() {
    return Id::of(kSchedulerId).with("state");
}

// Must be built just as `new_queue_dialog` builds it, or the flag would outlive the child window
// and the next one would open without focus.
Id name_focus_key() {
    return Id::of(kQueueNameId).with("queue-name-focused");
}

// A command's request: the state made when the window is closed, then its page, tab or new name.
void take_request(WindowModel& door, Context& ctx, const app::WindowRequest& r) {
    auto& open = ctx.memory().get_or<std::optional<SchedulerWindowState>>(state_key());
    // Only a closed window gets a fresh working copy; a request for an open one keeps the edits
    // made so far.
    if (!open) {
        open.emplace();
        open->edit = door.scheduler().new_scheduler_state();
    }
    app::SchedulerState& e = open->edit;
    const bool page = r.name == "files" || r.name == "schedule";
    if (page && !e.queues.empty()) {
        // No item means the first queue, and an index past the end means the last: item 9 of 3
        // queues shows index 2.
        const std::size_t shown = std::min<std::size_t>(r.item.value_or(0), e.queues.size() - 1);
        if (shown != e.shown_page) forget_once_picker(ctx, open->focus);
        e.shown_page = shown;
        e.files_tab = r.name == "files";
        // The cursor belongs to the old list. Raising `files_reset` makes `scheduler_window` drop
        // its row selection when it next sees a different number.
        e.files_cursor.reset();
        ++e.files_reset;
    }
    if (r.name == "new-queue") app::propose_new_queue(e);
    ctx.request_repaint();
}

void take_requests(WindowModel& door, WindowsState& windows, Context& ctx) {
    std::vector<app::WindowRequest> mine;
    // Only this window's requests leave the shared list, in their order, and they are acted on
    // after the erase has finished.
    std::erase_if(windows.waiting, [&](const app::WindowRequest& r) {
        if (r.kind != app::WindowKind::Scheduler) return false;
        mine.push_back(r);
        return true;
    });
    for (const app::WindowRequest& r : mine) take_request(door, ctx, r);
}

void queue_name_child(WindowsState& windows, Ui& root, SchedulerWindowState& s) {
    app::SchedulerState& e = s.edit;
    if (!e.pending_name) return;
    Context& ctx = root.ctx();
    // The name is moved out for the child to edit and put back below while the child stays open.
    std::string name = std::move(*e.pending_name);
    const SecondaryWindow w{kQueueNameId,
                            native_bidi_text(i18n::translate("Enter queue name")),
                            {queue_name_width(ctx), kQueueNameHeight}};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float, float x, float y) {
            return new_queue_dialog(ui, {x, y}, name, e.queues);
        },
        [](int answer) { return answer == 2; });
    // One number for all outcomes: 0 still open, 1 OK, 2 cancelled or closed.
    const int answer = frame.kept ? 0 : frame.closed ? 2 : frame.result;
    if (answer == 0) {
        e.pending_name = std::move(name);
        return;
    }
    if (answer == 1 && !app::add_named_queue(e, name)) return;
    e.pending_name.reset();
    ctx.memory().remove(name_focus_key());
    ctx.request_repaint();
}

void delete_question_child(WindowsState& windows, Ui& root, SchedulerWindowState& s) {
    app::SchedulerState& e = s.edit;
    if (!e.pending_delete) return;
    const ConfirmAnswer got = confirm_window(root, windows, e.pending_delete->text, e.pending_delete->title);
    if (got == ConfirmAnswer::Keep) return;
    // Every answer but Yes counts as No; `Keep`, still undecided, has returned above.
    app::answer_delete_queue(e, got == ConfirmAnswer::Yes);
    root.ctx().request_repaint();
}

}  // namespace

app::QueuesBefore scheduler_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    take_requests(door, windows, ctx);
    // Null before the first opening, an empty optional after a close.
    auto* open = ctx.memory().get_mut<std::optional<SchedulerWindowState>>(state_key());
    if (open == nullptr || !*open) return std::nullopt;
    SchedulerWindowState& s = **open;
    app::sync_scheduler_items(s.edit, door.list().queues());
    const std::vector<std::string> running = app::running_queue_names(door.list());
    std::vector<app::SchedulerRequest> requests;
    // Filled before drawing, so a question raised in this frame blocks the window from the next
    // frame on.
    SchedulerFrameInput in{
        door.list().items(),
        [&door](std::uint64_t id) -> std::optional<double> {
            const std::optional<RunningFigures> figures = door.running(id);
            if (!figures) return std::nullopt;
            return figures->live.speed;
        },
        running,
        door.scheduler().wake_failure(),
        s.edit.pending_name.has_value() || s.edit.pending_delete.has_value(),
        [&](std::string_view page) { door.run(app::Command::help_page(std::string(page))); },
        model::effective_regional(door.settings()->regional)};
    const SecondaryWindow w{
        kSchedulerId, native_bidi_text(i18n::translate("Scheduler")), {kSchedulerWidth, kSchedulerHeight}};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float, float x, float y) {
            return scheduler_window(ui, s, {x, y}, in, requests);
        },
        [](int answer) { return answer == 2; });
    const bool closing = !frame.kept && (frame.closed || frame.result == 2);
    if (!closing) {
        queue_name_child(windows, root, s);
        delete_question_child(windows, root, s);
    } else {
        forget_once_picker(ctx, s.focus);
        // Closing applies the edits too. This must come before `reset`, which destroys the state
        // that `s` refers to.
        app::apply_scheduler_edits(s.edit, requests);
        ctx.memory().remove(name_focus_key());
        open->reset();
        ctx.request_repaint();
    }
    if (requests.empty()) return std::nullopt;
    return door.scheduler().carry_out_scheduler_requests(std::move(requests));
}

}  // namespace kzo::window
