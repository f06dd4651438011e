/*
 * Steps four popups of archive work each frame: a notice about a needed tool, a question about a
 * damaged archive, a test's result and a password prompt. Each step first asks the door whether
 * something waits, then the shared popup hold whether it may show now. Three of them run a window
 * of their own and tell the door once it ends; the test result is passed to the common notice
 * instead. The bodies keep nothing between frames themselves: what is typed, the check box and the
 * focus flag live in a prompt in the context's memory.
 */
#include "app/window/dialogs/tools/archive_windows.hpp"

#include <array>
#include <chrono>

#include "app/core/view/jobs.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/button_row.hpp"
#include "app/window/dialogs/tools/text_line.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/core/access.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// The popup hold's kinds of these windows.
constexpr std::uint64_t kSevenZipKind = 7;
// These kinds share one hold with the test result's, so a number used twice would make two
// different popups look like the same one to it.
constexpr std::uint64_t kDamagedKind = 5;
constexpr std::uint64_t kPasswordKind = 6;

// The name is set in a first-strong isolate, so a right-to-left file name cannot reorder the
// sentence around it. Only the pattern is translated, never the name.
std::string named(std::string_view pattern, std::string_view name) {
    return i18n::format_named(i18n::translate(pattern), {{"name", i18n::isolate_text(i18n::kFsi, name)}});
}

// Two paragraphs of a notice at 21 and 56, each readable as a label.
void notice_texts(Ui& ui, float left, float top, const std::string& first, const std::string& second) {
    const auto paragraph = [&](float y, const std::string& text, TR role, std::string_view id) {
        const std::size_t rows =
            wrapped_text(ui, left + 11, top + y, text, theme::theme_colour(role), left + 389, 14);
        // The readable area grows with the wrapped rows: two rows of the paragraph at 21 cover 10
        // to 38.
        accessible_text_line(ui,
                             mirror(Rect{{left + 11, top + y - 11},
                                         {left + 389, top + y - 11 + 14 * static_cast<float>(rows)}}),
                             id, text);
    };
    // The second paragraph stands at 56 however many rows the first takes, and its area begins at
    // 45. A first text has to fit in two rows, which end at 38.
    paragraph(21, first, TR::Text, "archive-notice-first");
    paragraph(56, second, TR::TextMuted, "archive-notice-second");
}

}  // namespace

ArchivePasswordOutcome archive_password_dialog(Ui& ui, float width, ArchivePasswordPrompt& prompt, float left,
                                               float top) {
    Context& ctx = ui.ctx();
    // Both keys are read before the text box is drawn, so the outcome does not depend on what the
    // box does with them.
    const bool escape = escape_pressed(ctx);
    const bool enter = enter_pressed(ctx);
    MirrorScope span(left, left + width);
    // One body serves the first asking and the repeated one; the wrong mark changes the sentence
    // and its colour, nothing else.
    const std::string line = prompt.wrong ? named("Wrong password for {name}. Type it again:", prompt.name)
                                          : named("{name} is protected by a password:", prompt.name);
    const Rect shown = label_with_hover(ui, left + 11, top + 21, line,
                                        theme::theme_colour(prompt.wrong ? TR::Error : TR::Text), left + 369,
                                        "archive-password-line");
    // The label hands back the rectangle it was shown in, so it is passed on without another
    // mirror.
    accessible_text_line(ui, shown, "archive-password-text", line);
    // The box edits the prompt's own string, which is how the typed text lasts from frame to
    // frame.
    const Response box = framed_text_box(ui, mirror(Rect{{left + 11, top + 31}, {left + 369, top + 54}}),
                                         prompt.password, true, true);
    // The box's access node gets a translated label for the reader and an untranslated id that
    // stays the same in every language.
    AccessNode& node = ctx.access().node(box.id);
    node.label = std::string(i18n::translate("Archive password"));
    node.author_id = "archive-password";
    // The focus is asked for once per prompt. Asking each frame would pull it back from the check
    // box and the buttons.
    if (!prompt.focus_requested) {
        ctx.request_focus(box.id);
        prompt.focus_requested = true;
    }
    (void)check_box(ui, left + 11, top + 62, prompt.remember, "Remember it for other archives");
    const std::array<std::pair<std::string_view, float>, 2> captions{{{"Extract", 73}, {"Cancel", 73}}};
    const std::vector<ButtonSlot> slots = right_aligned_button_row(ui, captions, left + 369, 8, 160);
    // The button mirrors its own rectangle.
    const auto at = [&](const ButtonSlot& s) { return Rect::from_size({s.left, top + 104}, {s.width, 21}); };
    // Read after the box has run, so a first character typed in this frame already enables the
    // button.
    const bool typed = !prompt.password.empty();
    const bool extract = push_button(ui, at(slots[0]), i18n::translate("Extract"),
                                     typed ? ButtonKind::Default : ButtonKind::Disabled, false)
                             .clicked();
    const bool cancel =
        push_button(ui, at(slots[1]), i18n::translate("Cancel"), ButtonKind::Normal, false).clicked();
    // Tested before the submit, so a frame with both Cancel and Enter cancels.
    if (cancel || escape) return {ArchivePasswordOutcome::Kind::Cancelled, {}};
    // Enter does not go through the button, so it needs the same test for typed text: with an
    // empty box it does nothing and the prompt stays. The exchange moves the password into the
    // answer and leaves the prompt's string empty.
    if (typed && (extract || enter))
        return {ArchivePasswordOutcome::Kind::Submit, {std::exchange(prompt.password, {}), prompt.remember}};
    return {};
}

// Several volumes change the wording only; the choices and what they return are the same.
DamagedChoice damaged_archive_dialog(Ui& ui, float width, bool multi_volume, std::string_view name,
                                     float left, float top) {
    const bool escape = escape_pressed(ui.ctx());
    const bool enter = enter_pressed(ui.ctx());
    MirrorScope span(left, left + width);
    notice_texts(
        ui, left, top,
        named(multi_volume ? "{name} is damaged: its test found errors in one of its volumes."
                           : "{name} is damaged: its test found errors in it.",
              name),
        std::string(i18n::translate(multi_volume ? "Redownload downloads every volume again from the start."
                                                 : "Redownload downloads it again from the start.")));
    const std::array<DialogButton, 2> buttons{{{"Redownload", true}, {"Close", false}}};
    // The responses are in the order of the captions: row[0] is Redownload, row[1] is Close.
    const std::vector<Response> row = dialog_button_row(ui, left, top, 389, 86, buttons);
    // Enter on the focused Close is that button's: it never redownloads as well.
    if (row[1].clicked() || escape) return DamagedChoice::Close;
    if (row[0].clicked() || enter) return DamagedChoice::Redownload;
    return DamagedChoice::Open;
}

NoticeChoice needs_7zip_dialog(Ui& ui, WindowModel& door, float width, std::string_view name, float left,
                               float top) {
    const bool escape = escape_pressed(ui.ctx());
    const bool enter = enter_pressed(ui.ctx());
    MirrorScope span(left, left + width);
    notice_texts(
        ui, left, top,
        named("{name} is a 7z or RAR archive. KZO extracts those with 7-Zip, which isn't installed.", name),
        std::string(
            i18n::translate("Install 7-Zip (free), then right-click the download and choose Extract.")));
    const std::array<DialogButton, 2> buttons{{{"Get 7-Zip", false}, {"OK", true}}};
    const std::vector<Response> row = dialog_button_row(ui, left, top, 389, 86, buttons);
    // Enter closes, also on the focused "Get 7-Zip": one key does not open the page and close too.
    if (row[1].clicked() || escape || enter) return NoticeChoice::Close;
    // Opening the page leaves the notice up, so its instructions can still be read afterwards.
    if (row[0].clicked()) door.main_window().open_web_address(std::string(kSevenZipPage));
    return NoticeChoice::Open;
}

namespace {

void seven_zip_step(WindowModel& door, WindowsState& windows, Ui& root, PopupHold::Time now) {
    const std::optional<std::string> name = door.tool_windows().seven_zip_needed();
    // The hold is asked only when a notice is due, as the test for a name comes first.
    if (!name || !may_show_popup(windows.hold, {kSevenZipKind, 0}, now)) return;
    const SecondaryWindow w{"needs-7zip", native_bidi_text(i18n::translate("7-Zip needed")),
                            kArchiveNoticeSize};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) { return needs_7zip_dialog(ui, door, cw, *name, x, y); },
        [](NoticeChoice c) { return c == NoticeChoice::Close; });
    if (frame.kept) return;
    // A window closed from its frame ends the notice just as its OK button does, whatever the body
    // returned.
    if (!frame.closed && frame.result == NoticeChoice::Open) return;
    door.tool_windows().close_seven_zip_notice();
    root.ctx().request_repaint();
}

void damaged_step(QuestionDoor& door, WindowsState& windows, Ui& root, PopupHold::Time now) {
    const app::DamagedRequest* request = door.damaged_archive_question();
    if (request == nullptr || !may_show_popup(windows.hold, {kDamagedKind, 0}, now)) return;
    const bool multi = request->ids.size() >= 2;
    // The name is copied and the volume count reduced to a flag before the window runs, so the
    // body does not read through the door's pointer.
    const std::string name = request->name;
    SecondaryWindow w{"damaged-archive", native_bidi_text(i18n::translate("Damaged archive")),
                      kArchiveNoticeSize};
    w.unasked = true;
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) { return damaged_archive_dialog(ui, cw, multi, name, x, y); },
        [](DamagedChoice c) { return c != DamagedChoice::Open; });
    if (frame.kept) return;
    if (!frame.closed && frame.result == DamagedChoice::Open) return;
    // Only a Redownload from a window still open answers true. Close, Escape and closing the
    // window from its frame all answer false, so none of them starts a download.
    door.answer_damaged_archive(!frame.closed && frame.result == DamagedChoice::Redownload);
    root.ctx().request_repaint();
}

// A test's text becomes the notice window's once no other notice is shown: it never replaces one.
void test_result_step(ToolDoor& door, WindowsState& windows, PopupHold::Time now) {
    if (door.archive_test_result() == nullptr || windows.pending_notice) return;
    // The text is taken from the door only after both tests pass. A result that is held back stays
    // with the door and is tried again on a later step.
    if (!may_show_popup(windows.hold, {kTestResultHoldKind, 0}, now)) return;
    windows.pending_notice = app::Notice{"Test archive", door.take_archive_test_result()};
    windows.notice_is_test_result = true;
}

void password_step(QuestionDoor& door, WindowsState& windows, Ui& root, PopupHold::Time now) {
    Context& ctx = root.ctx();
    ArchivePasswordPrompt& prompt =
        ctx.memory().get_or<ArchivePasswordPrompt>(Id::of("archive-password-prompt"));
    const app::PasswordWait* wait = door.archive_password_question();
    if (wait == nullptr || !may_show_popup(windows.hold, {kPasswordKind, 0}, now)) return;
    // Name and wrong mark are refreshed from the wait on each step, so the sentence follows the
    // door; the typed text, the check box and the focus flag are what the prompt itself carries
    // over.
    prompt.name = app::parked_archive_name(*wait);
    prompt.wrong = wait->wrong_mark;
    const SecondaryWindow w{"archive-password", native_bidi_text(i18n::translate("Archive password")),
                            kArchivePasswordSize};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) { return archive_password_dialog(ui, cw, prompt, x, y); },
        [](const ArchivePasswordOutcome& o) { return o.kind != ArchivePasswordOutcome::Kind::Open; });
    if (frame.kept) return;
    if (!frame.closed && frame.result.kind == ArchivePasswordOutcome::Kind::Open) return;
    // The next prompt, for this archive again or another, starts empty and takes the focus.
    prompt.password.clear();
    // The remember choice is not reset, so a ticked box is still ticked when the next prompt
    // appears.
    prompt.focus_requested = false;
    // Clearing the prompt above does not touch the answer, which already holds the password moved
    // out of it. Cancelling and closing the window both answer with no password, so the question
    // is answered in every case.
    if (!frame.closed && frame.result.kind == ArchivePasswordOutcome::Kind::Submit)
        door.answer_archive_password(frame.result.answer);
    else
        door.answer_archive_password(std::nullopt);
    ctx.request_repaint();
}

}  // namespace

void archive_windows_step(WindowModel& door, WindowsState& windows, Ui& root) {
    // The time is read once, so all four steps ask the hold about the same moment, in the order
    // they are called here.
    const PopupHold::Time now = frame_time(windows);
    seven_zip_step(door, windows, root, now);
    damaged_step(door.questions(), windows, root, now);
    test_result_step(door.tool_windows(), windows, now);
    password_step(door.questions(), windows, root, now);
}

}  // namespace kzo::window
