/*
 * Runs two small windows from the main window's frame, one telling of a download limit and one
 * counting down to turning the computer off. Each step asks the door for its state, runs a dialog
 * function inside a secondary window and turns the outcome into a call back to the door. The
 * dialog functions only draw and report an outcome, so the steps alone change the door's state.
 * Keep means that the window stays for another frame.
 */
#include "app/window/dialogs/tools/turn_off_window.hpp"

#include <algorithm>
#include <array>

#include "app/core/view/jobs.hpp"
#include "app/core/view/scheduler.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/text_line.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "ui/core/input.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

// The popup hold's kind of the notice.
constexpr std::uint64_t kNoticeKind = 3;

// A press of the key in this frame, with or without modifiers.
bool any_press(Ui& ui, Key key) {
    for (const Event& e : ui.input().events())
        if (const auto* k = std::get_if<Event::KeyE>(&e.what); k != nullptr && k->pressed && k->key == key)
            return true;
    return false;
}

// Draws the text, then lays the accessible line over the rectangle the label returned. The "-text"
// suffix gives that second widget an id of its own, such as "notice-line-0-text".
void line(Ui& ui, float x, float y, const std::string& text, float right, std::string_view id) {
    const Rect at = label_with_hover(ui, x, y, text, theme::theme_colour(theme::Role::Text), right, id);
    accessible_text_line(ui, at, std::string(id) + "-text", text);
}

}  // namespace

// Rounds up so that a started second still counts: 2.5 s leaves 500 ms over and shows 3. A
// remainder under a millisecond is dropped, so 2.0005 s shows 2 and 0.5 ms shows 0.
std::uint64_t countdown_shown_seconds(std::chrono::nanoseconds remaining) {
    if (remaining.count() <= 0) return 0;
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(remaining);
    const bool more = remaining - whole >= std::chrono::milliseconds(1);
    return static_cast<std::uint64_t>(whole.count()) + (more ? 1 : 0);
}

std::string countdown_text(model::TurnOff kind, std::chrono::nanoseconds remaining) {
    std::string_view pattern = "The computer will shut down in {n} seconds.";
    if (kind == model::TurnOff::Sleep) pattern = "The computer will go to sleep in {n} seconds.";
    if (kind == model::TurnOff::Hibernate) pattern = "The computer will hibernate in {n} seconds.";
    // The pattern is translated with {n} still in it and filled afterwards, so the lookup text
    // stays the same for every number.
    return i18n::format_named(i18n::translate(pattern),
                              {{"n", i18n::format_count(countdown_shown_seconds(remaining))}});
}

NoticeOutcome notice_dialog(Ui& ui, float width, const app::LimitNotice& lines, float left, float top) {
    const bool key = any_press(ui, Key::Enter) || any_press(ui, Key::Escape);
    MirrorScope span(left, left + width);
    line(ui, left + 11, top + 21, lines.cap_text, left + 409, "notice-line-0");
    line(ui, left + 11, top + 34, lines.resume_text, left + 409, "notice-line-1");
    const bool ok = push_button(ui, Rect{{left + 173, top + 57}, {left + 246, top + 78}},
                                i18n::translate("OK"), ButtonKind::Default, true)
                        .clicked();
    return ok || key ? NoticeOutcome::Close : NoticeOutcome::Keep;
}

TurnOffOutcome queue_done_dialog(Ui& ui, float width, model::TurnOff kind, std::chrono::nanoseconds remaining,
                                 float left, float top) {
    Context& ctx = ui.ctx();
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    MirrorScope span(left, left + width);
    line(ui, left + 11, top + 21, std::string(i18n::translate("The download queue is done.")), left + 363,
         "turn-off-heading");
    line(ui, left + 11, top + 34, countdown_text(kind, remaining), left + 363, "turn-off-count");
    const std::array<CaptionSlot, 2> slots{{{"Turn off now", left + 94, 90}, {"Cancel", left + 194, 73}}};
    // The fitted row keeps the order of the slots: index 0 is "Turn off now" and index 1 is
    // "Cancel", as the calls of at() below expect.
    const std::vector<ButtonSlot> row = fit_button_row(ui, slots, 13, left + 363, 200);
    const auto at = [&](std::size_t i) {
        return Rect::from_size({row[i].left, top + 63}, {row[i].width, 21});
    };
    const bool now =
        access_key_button(ui, at(0), "Turn off now", ButtonKind::Normal, false, false, 0).clicked();
    const bool cancel = access_key_button(ui, at(1), "Cancel", ButtonKind::Default, true, false, 0).clicked();
    // Cancelling is tested first, so a cancel in the very frame in which the time runs out still
    // wins. With no cancel, zero time left acts like a press of "Turn off now".
    if (cancel || escape || enter) return TurnOffOutcome::Cancel;
    if (now || remaining.count() <= 0) return TurnOffOutcome::TurnOffNow;
    return TurnOffOutcome::Keep;
}

namespace {

void limit_notice_step(QuestionDoor& door, WindowsState& windows, Ui& root, PopupHold::Time now) {
    const app::LimitNotice* notice = door.limit_notice();
    // While the hold refuses the popup, the notice stays with the door and is tried again on a
    // later frame.
    if (notice == nullptr || !may_show_popup(windows.hold, {kNoticeKind, 0}, now)) return;
    const app::LimitNotice lines = *notice;
    const SecondaryWindow w{"limit-notice", native_bidi_text(i18n::translate("Download limits")),
                            kLimitNoticeSize};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) { return notice_dialog(ui, cw, lines, x, y); },
        [](NoticeOutcome o) { return o == NoticeOutcome::Close; });
    if (frame.kept) return;
    // A closed window counts as Close whatever the dialog returned.
    if (!frame.closed && frame.result == NoticeOutcome::Keep) return;
    door.close_limit_notice();
    root.ctx().request_repaint();
}

void countdown_step(QuestionDoor& door, WindowsState& windows, Ui& root, PopupHold::Time now) {
    const app::TurnOffCountdown* countdown = door.turn_off_countdown();
    if (countdown == nullptr || !countdown->deadline) return;
    // A deadline already passed gives 0 rather than a negative time, which the dialog answers with
    // TurnOffNow.
    const auto remaining =
        std::max(std::chrono::nanoseconds(0), std::chrono::nanoseconds(*countdown->deadline - now));
    const model::TurnOff kind = countdown->kind;
    Context& ctx = root.ctx();
    // Without input nothing else here asks for the next frame, so this keeps the number moving and
    // lets the end of the countdown be noticed.
    ctx.request_repaint_after(std::chrono::milliseconds(250));
    const SecondaryWindow w{"turn-off", native_bidi_text("Kivo Download Manager"), kTurnOffSize};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) { return queue_done_dialog(ui, cw, kind, remaining, x, y); },
        [](TurnOffOutcome o) { return o != TurnOffOutcome::Keep; });
    if (frame.kept) return;
    // Closing the window means Cancel, so it never turns the computer off.
    const TurnOffOutcome out = frame.closed ? TurnOffOutcome::Cancel : frame.result;
    if (out == TurnOffOutcome::Keep) return;
    door.answer_turn_off(out == TurnOffOutcome::TurnOffNow);
    ctx.request_repaint();
}

}  // namespace

void limit_and_turn_off_step(WindowModel& door, WindowsState& windows, Ui& root) {
    limit_notice_step(door.questions(), windows, root, frame_time(windows));
    // The countdown's deadline is the core's, on the system's clock.
    countdown_step(door.questions(), windows, root, std::chrono::steady_clock::now());
}

}  // namespace kzo::window
