#include "app/window/frames/secondary_windows.hpp"

#include <algorithm>
#include <chrono>

#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/dialog_placement.hpp"
#include "app/window/frames/duplicate_window.hpp"
#include "app/window/frames/open_windows.hpp"
#include "app/window/messages/download/message_windows.hpp"
#include "i18n/active_language.hpp"
#include "i18n/translate.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/host/viewport_builder.hpp"
#include "ui/kit/dialog_growth.hpp"

namespace kzo::window {

namespace {

constexpr std::string_view kNoticeId = "notice";
constexpr std::string_view kFindId = "find";
constexpr std::string_view kDuplicateId = "duplicate";
// The duplicate question pops up by itself, so it waits through the popup hold like the table's popups.
constexpr std::uint64_t kDuplicateHoldKind = 9;

bool offscreen() {
    return platform::offscreen_test_mode();
}

std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

// The intake's questions join the queue; while none is shown, the front one whose existing download is
// still there becomes the shown one, and one that lost it goes through the intake again as new.
void take_queued_handoffs(WindowModel& door, WindowsState& state) {
    for (;;) {
        // A replay below may find the link listed again and ask anew.
        for (app::DuplicatePrompt& prompt : door.tray().take_duplicate_prompts())
            queue_handoff(state, std::move(prompt.request), prompt.existing, std::move(prompt.file_name));
        if (state.duplicate_prompt || state.handoffs.empty()) return;
        WindowsState::HandOff next = std::move(state.handoffs.front());
        state.handoffs.pop_front();
        if (door.find_item(next.existing)) {
            state.duplicate_prompt = std::move(next);
            state.duplicate_choice = 1;
        } else {
            door.tray().retake_handoff(std::move(next.request));
        }
    }
}

bool is_open(Context& ctx, ViewportId window) {
    const std::vector<ViewportId> open = ctx.open_windows();
    return std::ranges::find(open, window) != open.end();
}

}  // namespace

PopupHold::Time frame_time(const WindowsState& state) {
    return state.now ? *state.now : std::chrono::steady_clock::now();
}

void window_frame_head(WindowModel& door, WindowsState& state) {
    const PopupHold::Time now = state.clock->steady_now();
    state.now = now;
    // The lock is told, not polled: a change is taken in this frame rather than at the next second's poll,
    // so a popup that comes just after the lock waits too.
    if (state.screen_locked != (state.hold.reason == HoldReason::LockedScreen)) state.hold.last_poll.reset();
    update_popup_hold(state.hold, door.settings()->hold_popups, now, [&]() -> std::optional<HoldReason> {
        if (state.busy) return state.busy(state.screen_locked);
        if (state.screen_locked) return HoldReason::LockedScreen;
        return std::nullopt;
    });
}

// The notice window: one general message box with "OK"; a newer notice of the window's own replaces the
// shown one, the request intake's wait their turn.
void notice_step(WindowModel& door, WindowsState& state, Ui& root) {
    if (auto posted = door.tray().take_posted_notice()) {
        state.pending_notice = std::move(*posted);
        state.notice_is_test_result = false;
    }
    // The intake's slot is emptied every frame: a notice left there while another is open would be
    // overwritten by the next one before anybody saw it.
    if (auto intake = door.tray().take_intake_notice()) state.waiting_notices.push_back(std::move(*intake));
    if (!state.pending_notice && !state.waiting_notices.empty()) {
        state.pending_notice = std::move(state.waiting_notices.front());
        state.waiting_notices.pop_front();
        state.notice_is_test_result = false;
    }
    if (!state.pending_notice) return;
    if (state.notice_is_test_result &&
        !may_show_popup(state.hold, {kTestResultHoldKind, 0}, frame_time(state)))
        return;
    Context& ctx = root.ctx();
    // Worded as it is drawn: a change of language while it is shown follows.
    const std::string text = state.pending_notice->text.shown();
    const float grown = grown_height(ctx, kNoticeId).value_or(0);
    const Vec2 size = notice_window_size(text, grown);
    const SecondaryWindow w{kNoticeId, native_bidi_text(i18n::translate(state.pending_notice->title)), size};
    const auto frame = run_secondary_window(
        root, state, w,
        [&](Ui& ui, float cw, float x, float y) {
            return ok_dialog(ui, OkView{text, size.x, kNoticeId, grown},
                             Rect::from_size({x, y}, {cw, size.y}));
        },
        [](OkAnswer a) { return a == OkAnswer::Dismissed; });
    if (frame.kept) return;
    if (frame.closed || frame.result == OkAnswer::Dismissed) {
        state.pending_notice.reset();
        state.notice_is_test_result = false;
    }
}

// The duplicate window: OK carries out the chosen option, Cancel (or closing it) drops the new link or
// video.
void handoff_step(WindowModel& door, WindowsState& state, Ui& root) {
    // The window of an answered question closes before the next waiting one takes it: that one opens anew.
    if (!state.duplicate_prompt && is_open(root.ctx(), dialog_window_id(kDuplicateId))) {
        root.ctx().request_repaint();
        return;
    }
    take_queued_handoffs(door, state);
    if (!state.duplicate_prompt) return;
    if (!may_show_popup(state.hold, {kDuplicateHoldKind, state.duplicate_prompt->existing},
                        frame_time(state)))
        return;
    const SecondaryWindow w{kDuplicateId, native_bidi_text(i18n::translate("Duplicate download link")),
                            kDuplicateWindowSize};
    const std::string& name = state.duplicate_prompt->file_name;
    const auto frame = run_secondary_window(
        root, state, w,
        [&](Ui& ui, float cw, float x, float y) {
            return duplicate_dialog(ui, cw, name, state.duplicate_choice, x, y);
        },
        [](DuplicateAnswer a) { return a != DuplicateAnswer::StillOpen; });
    if (frame.kept) return;
    if (frame.closed || frame.result == DuplicateAnswer::Cancelled) {
        const bool video = std::holds_alternative<app::VideoHandoff>(state.duplicate_prompt->request);
        log::info("kzo_app::windows", video ? "duplicate video not added" : "duplicate link not added");
        state.duplicate_prompt.reset();
    } else if (frame.result == DuplicateAnswer::Chosen) {
        WindowsState::HandOff asked = std::move(*state.duplicate_prompt);
        state.duplicate_prompt.reset();
        door.tray().answer_duplicate(std::move(asked.request), asked.existing, state.duplicate_choice);
    } else {
        return;
    }
    // The next pass no longer asks for the window, which closes it, and shows the next question.
    root.ctx().request_repaint();
}

// Cancel, or the close box, just closes it.
void find_step(WindowsState& state, Ui& root) {
    FindWindow& find = state.find;
    if (!find.open) return;
    Context& ctx = root.ctx();
    const ViewportId window = dialog_window_id(kFindId);
    if (std::exchange(find.to_front, false) && is_open(ctx, window)) {
        WindowCommand focus;
        focus.kind = WindowCommand::Focus;
        ctx.command(window, focus);
    }
    const SecondaryWindow w{kFindId, native_bidi_text(i18n::translate("Find file")), kFindWindowSize};
    const auto frame = run_secondary_window(
        root, state, w,
        [&](Ui& ui, float cw, float x, float y) {
            return find_dialog(ui, cw, *find.open, find.focused, x, y);
        },
        [](FindAnswer a) { return a != FindAnswer::KeepOpen; });
    if (frame.kept) return;
    if (frame.closed || frame.result == FindAnswer::Cancel) {
        find.open.reset();
    } else if (frame.result == FindAnswer::Find) {
        find.asked = std::move(find.open);
        find.open.reset();
    } else {
        return;
    }
    // The next pass no longer asks for the window, which closes it.
    ctx.request_repaint();
}

WindowBuilder secondary_window_builder(const WindowsState& state, std::string_view id, std::string_view title,
                                       Vec2 size) {
    WindowBuilder b = viewport_builder();
    b.title = std::string(title);
    b.inner_size = size;
    b.kind = WindowKind::Dialog;
    b.resizable = false;
    b.minimize_button = false;
    b.maximize_button = false;
    if (offscreen()) {
        b.activate = false;
        b.taskbar = false;
    }
    if (auto at = state.placed.find(id); at != state.placed.end()) b.position = at->second;
    return b;
}

void place_secondary_window(Context& ctx, WindowsState& state, std::string_view id, Vec2 size, int cascade) {
    if (state.placed.contains(id)) return;
    const ViewportInfo* main = ctx.info(Context::root());
    if (main == nullptr || !main->outer) return;
    const std::vector<Monitor> monitors = monitors_in_points(ctx);
    const DialogPlacement placement{
        *main->outer, size, cascade, i18n::active_language_is_right_to_left(), {}};
    state.placed.emplace(std::string(id), dialog_position(placement, monitors));
}

Vec2 notice_window_size(std::string_view text, float grown) {
    const float width = std::clamp(5.6f * static_cast<float>(characters(text)) + 40.0f, 260.0f, 480.0f);
    return {width, 80 + grown};
}

void keep_window_request(WindowsState& state, const app::WindowRequest& request) {
    if (std::ranges::find(state.waiting, request) != state.waiting.end()) return;
    log::info("kzo_app::windows",
              "window asked for, kept for its step: " + app::window_request_text(request));
    state.waiting.push_back(request);
}

void queue_handoff(WindowsState& state, app::Handoff request, std::uint64_t existing, std::string file_name) {
    state.handoffs.push_back({std::move(request), existing, std::move(file_name)});
}

void window_frame_end(WindowsState& state, Ui& root) {
    // Only here, once every step has asked: a popup pruned before its step asked would come back as new and
    // pass the hold at once.
    prune_popup_hold(state.hold);
    // Held popups are let out by the clock: the busy state is polled each second.
    if (!state.hold.held.empty()) root.ctx().request_repaint_after(std::chrono::milliseconds(250));
}

}  // namespace kzo::window
