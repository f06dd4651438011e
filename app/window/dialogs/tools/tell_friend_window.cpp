/*
 * Keeps the window's state in the context's memory and redraws the window from it on each frame
 * while it is open. The step function takes the waiting requests, builds the message in the
 * interface language and runs the dialog in a secondary window; the dialog draws, handles clicks
 * and keys, and answers whether to close. A mail draft ends at some later time, so its future is
 * polled at the start of each pass, and a failed one turns into a copy.
 */
#include "app/window/dialogs/tools/tell_friend_window.hpp"

#include <array>
#include <chrono>
#include <vector>

#include "app/core/view/setup.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/text_line.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "app/window/messages/download/message_windows.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
using Kind = TellFriendState::Kind;

// Gives painted text a line for screen readers. Callers pass left-to-right coordinates: the
// mirroring is done here, so a rectangle mirrored beforehand would be flipped twice.
void readable(Ui& ui, Rect r, std::string_view id, std::string_view text) {
    accessible_text_line(ui, mirror(r), id, text);
}

// The status is kept as English source text and translated when drawn. The state holds only a view
// of it, so it must stay a literal or other text that outlives the state.
void copy_message(Context& ctx, TellFriendState& s, std::string_view message, bool after_mail) {
    // The toolkit owns the selection: putting the text there cannot fail.
    ctx.copy_text(std::string(message));
    s.kind = Kind::Confirmation;
    s.text = after_mail ? "No mail app: the message is copied, paste it in your mail."
                        : "Copied to the clipboard.";
}

// A mail draft whose handler ended badly falls back on the clipboard.
void follow_mail(Context& ctx, TellFriendState& s, std::string_view message) {
    if (!s.mail) return;
    // A zero wait only asks whether the result is there; a real wait would freeze the interface.
    // No input announces the end of the draft, hence the timed repaint.
    if (s.mail->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        ctx.request_repaint_after(std::chrono::milliseconds(100));
        return;
    }
    const bool opened = s.mail->get();
    // Dropped once read, so the answer is used once. A failed result left here would copy the
    // message again on each frame, over whatever the user copied since.
    s.mail.reset();
    if (!opened) copy_message(ctx, s, message, true);
}

}  // namespace

TellFriendOutcome tell_friend_dialog(Ui& ui, WindowModel& door, TellFriendState& s, std::string_view message,
                                     Vec2 o, float grown) {
    Context& ctx = ui.ctx();
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    follow_mail(ctx, s, message);
    MirrorScope span(o.x, o.x + kTellFriendWidth);
    const Rgba8 text = theme::theme_colour(TR::Text);
    const std::string_view first = i18n::translate("Send this to a friend:");
    (void)caption_at(ui, o.x + 11, o.y + 21, first, text);
    readable(ui, {{o.x + 11, o.y + 8}, {o.x + 409, o.y + 26}}, "tell-first", first);
    // The grown height moves the box's bottom and all below it. With 26 grown, the box ends at
    // 132, the buttons span 162 to 183 and the window is 194 high.
    const Rect box{{o.x + 11, o.y + 30}, {o.x + 409, o.y + 106 + grown}};
    Painter p = ui.painter();
    paint_field_frame(p, mirror(box), FieldState::Disabled);
    readable(ui, box, "tell-message", message);
    const auto lines = wrapped_text(ui, o.x + 17, o.y + 47, message, text, o.x + 403, 13);
    // This pass is already laid out with the `grown` it was given; a height changed by the line
    // count here is read by the step on a later frame.
    grow_by_lines(ctx, kTellFriendId, static_cast<int>(lines), 5);
    const std::array<std::pair<std::string_view, float>, 3> captions{
        std::pair{i18n::translate("Copy"), 73.0f}, std::pair{i18n::translate("Email"), 73.0f},
        std::pair{i18n::translate("Close"), 73.0f}};
    const std::vector<ButtonSlot> slots = right_aligned_button_row(ui, captions, o.x + 409, 9, 130);
    const auto at = [&](std::size_t i) {
        return Rect::from_size({slots[i].left, o.y + 136 + grown}, {slots[i].width, 21});
    };
    const bool copy = push_button(ui, at(0), captions[0].first, ButtonKind::Default, false).clicked();
    const bool mail = push_button(ui, at(1), captions[1].first, ButtonKind::Normal, false).clicked();
    const bool close = push_button(ui, at(2), captions[2].first, ButtonKind::Normal, false).clicked();
    if (s.kind != Kind::None) {
        const Rgba8 colour = theme::theme_colour(s.kind == Kind::Failure ? TR::Error : TR::TextMuted);
        const std::string_view line = i18n::translate(s.text);
        (void)label_with_hover(ui, o.x + 11, o.y + 150 + grown, line, colour, slots[0].left - 6, "copied");
        readable(ui, {{o.x + 11, o.y + 138 + grown}, {slots[0].left - 6, o.y + 154 + grown}}, "tell-status",
                 line);
    }
    // Runs after the status line was drawn, so the new status shows from the next pass on.
    if (copy || enter) copy_message(ctx, s, message, false);
    if (mail) {
        // Gets its own strings, as `message` views one that lives for a single pass and the draft
        // can take longer. A second click replaces the draft being followed.
        s.mail = door.tool_windows().open_mail_draft(std::string(i18n::translate("Kivo Download Manager")),
                                                     std::string(message));
        ctx.request_repaint_after(std::chrono::milliseconds(100));
    }
    return close || escape ? TellFriendOutcome::Close : TellFriendOutcome::KeepOpen;
}

namespace {

Id state_key() {
    return Id::of(kTellFriendId).with("state");
}

// Removes all waiting requests of this kind at once, so several count as one; true if there was at
// least one.
bool asked_for(WindowsState& windows) {
    const auto asks = [](const app::WindowRequest& r) { return r.kind == app::WindowKind::TellFriend; };
    return std::erase_if(windows.waiting, asks) > 0;
}

}  // namespace

void tell_friend_window_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    auto& open = ctx.memory().get_or<std::optional<TellFriendState>>(state_key());
    // The requests are taken before `open` is tested: in the other order, one made while the
    // window is open would stay waiting and reopen it after closing.
    if (asked_for(windows) && !open) {
        open.emplace();
        ctx.request_repaint();
    }
    if (!open) return;
    const std::string message = i18n::format_named(
        i18n::translate(
            "I download with Kivo Download Manager: fast, free, and it looks like the download manager "
            "you already know. {link}"),
        {{"link", app::about_facts(i18n::active_language_code()).home}});
    const float grown = grown_height(ctx, kTellFriendId).value_or(0);
    const SecondaryWindow w{kTellFriendId,
                            native_bidi_text(i18n::translate("Tell a friend")),
                            {kTellFriendWidth, kTellFriendHeight + grown}};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float, float x, float y) {
            return tell_friend_dialog(ui, door, *open, message, {x, y}, grown);
        },
        [](TellFriendOutcome a) { return a == TellFriendOutcome::Close; });
    if (frame.kept) return;
    if (!frame.closed && frame.result == TellFriendOutcome::KeepOpen) return;
    // Also drops the status line and a draft still pending, so the window opens fresh next time
    // and a late failure copies nothing.
    open.reset();
    ctx.request_repaint();
}

}  // namespace kzo::window
