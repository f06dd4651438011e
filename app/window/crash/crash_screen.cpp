/*
 * Draws one frame of the crash window and acts on its clicks. Each frame starts by copying the
 * worker's progress, lays out the header, report, status row and buttons from that copy, and then
 * handles the buttons. What lasts between frames (the typed text, the notice, the dump's tick)
 * lives in CrashScreenState, while links only ask the worker for more and their results arrive in
 * a later frame's copy. Effects outside the window go through the state's actions, which may be
 * left unset.
 */
#include "app/window/crash/crash_screen.hpp"

#include <array>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/multiline_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/kit_image.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/read_only_text_area.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

namespace fs = std::filesystem;
using TR = theme::Role;

constexpr std::string_view kIcon = "bytes://kzo/app/kzo-48.png";
constexpr std::string_view kExplanation =
    "A report was saved. Sending it to the developers on GitHub helps them fix this; you can read everything "
    "it holds below first. Nothing is sent by itself: Send opens the report form in your browser, filled in, "
    "for you to check and submit.";

// What the frame works on: copied under the worker's lock at its start, never held while drawing.
struct Frame {
    // Asked anew for each frame, since the program can end while the window is open.
    bool running = false;
    crash::ReportProgress progress;
    crash::RestartButton restart = crash::RestartButton::None;
};

// A drawn text that assistive technology reads as a line of its own; `r` in left-to-right points.
void readable(Ui& ui, Rect r, std::string_view id, std::string_view text) {
    // Hover and focus without click: the text can be reached and read out but does nothing when
    // pressed.
    const Response named = ui.interact(mirror(r), Id::of(id), Sense{.hover = true, .focus = true});
    describe_widget(ui.ctx(), named, Role::Label, text, true);
}

// The running state must be taken before the restart choice, which depends on it. An unset action
// counts as not running, and without a worker the progress keeps its defaults.
Frame take_frame(CrashScreenState& s) {
    Frame f;
    f.running = s.actions.running && s.actions.running(s.pid);
    if (s.work) {
        std::lock_guard lock(s.work->progress.lock);
        f.progress = s.work->progress.value;
    }
    f.restart = crash::restart_button(s.event, f.running, s.recovered);
    return f;
}

void header_and_box(CrashScreenState& s, const Frame& f, Ui& ui, Vec2 o) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    // The image mirrors its own place.
    (void)paint_image(ui, Rect::from_size({o.x + 16, o.y + 16}, {32, 32}), kIcon, named_picture_bytes(kIcon));
    const std::string_view header = i18n::translate(crash::screen_header(s.event, f.running, s.recovered));
    const Rgba8 text = theme::theme_colour(TR::Text);
    auto block = layout_text(ctx, ui_font_bold(), header, text);
    const float w = text_width(ctx, ui_font_bold(), header);
    // In a right-to-left layout the mirrored point is the header's right edge, so its width is
    // taken off to get the left one. With the origin at 0 and a span of 620, 60 mirrors to 560,
    // and a header 200 wide starts at 360.
    const float x = ui_is_rtl() ? mirror_x(o.x + 60) - w : o.x + 60;
    (void)paint_text_block(ctx, p, x, o.y + 18, block, text);
    readable(ui, Rect{{o.x + 60, o.y + 16}, {o.x + 604, o.y + 34}}, "crash-header", header);
    const std::string_view explanation = i18n::translate(kExplanation);
    // The number of wrapped rows sizes the area read out below: 3 rows end it at 42 + 45 = 87
    // under the origin. The parts that follow have fixed places and do not move with it.
    const auto rows =
        static_cast<float>(wrapped_text(ui, o.x + 60, o.y + 50, explanation, text, o.x + 604, 15));
    readable(ui, Rect{{o.x + 60, o.y + 38}, {o.x + 604, o.y + 42 + 15 * rows}}, "crash-explanation",
             explanation);
    (void)caption_at(ui, o.x + 16, o.y + 118,
                     i18n::translate("What were you doing when it happened? (optional)"), text);
    (void)multiline_text_box(ui, Rect{{o.x + 16, o.y + 124}, {o.x + 604, o.y + 182}}, s.what, "crash-what",
                             true);
    (void)caption_at(ui, o.x + 16, o.y + 202, i18n::translate("The report"), text);
}

void report_area(const Frame& f, Ui& ui, Vec2 o) {
    // Until the worker delivers a report, the same field frame is drawn with a waiting line in it,
    // so the layout does not jump when the text arrives.
    if (!f.progress.report) {
        Painter p = ui.painter();
        paint_field_frame(p, mirror(Rect{{o.x + 16, o.y + 208}, {o.x + 604, o.y + 434}}),
                          FieldState::Disabled);
        const std::string_view reading = i18n::translate("Reading the crash data…");
        (void)caption_at(ui, o.x + 24, o.y + 226, reading, theme::theme_colour(TR::TextMuted));
        readable(ui, Rect{{o.x + 24, o.y + 212}, {o.x + 596, o.y + 230}}, "crash-reading", reading);
        return;
    }
    Painter p = ui.painter();
    paint_field_frame(p, mirror(Rect{{o.x + 16, o.y + 208}, {o.x + 604, o.y + 434}}), FieldState::Disabled);
    // The text area sits 2 points inside the frame on each side, leaving the border visible.
    menu::read_only_text_area(ui, Id::of("crash-report-text"),
                              Rect{{o.x + 18, o.y + 210}, {o.x + 602, o.y + 432}}, f.progress.report->text,
                              theme::theme_colour(TR::Text), 14);
}

// The status line, or in its place the links that ask the worker for more.
void status_row(CrashScreenState& s, const Frame& f, Ui& ui, Vec2 o) {
    const std::optional<std::string> line = crash::status_line(s.notice, f.progress);
    if (line) {
        // The label may be cut at the right margin, so the whole line goes to assistive technology
        // and, when cut, to the hover text.
        const FittedLabel fitted =
            short_label(ui, o.x + 16, o.y + 452, *line, theme::theme_colour(TR::Text), o.x + 604);
        readable(ui, Rect{{o.x + 16, o.y + 438}, {o.x + 604, o.y + 456}}, "crash-status-line", *line);
        if (fitted.cut) full_text_hover(ui, fitted.rect, "crash-status", *line);
        return;
    }
    // Both links need a worker to ask and a report to work on.
    if (!f.progress.report || !s.work) return;
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    float x = o.x + 16;
    if (!f.progress.searched) {
        if (link_label(ui, p, x, o.y + 452, "Look for this problem on GitHub", "crash-search")) {
            crash::ask_issue_search(*s.work);
            ctx.request_repaint();
        }
        // The second link starts 18 points after the translated first one: a label 200 wide puts
        // it at 16 + 200 + 18 = 234. Once the search is done it moves to the left margin.
        x += text_width(ctx, ui_font(), i18n::translate("Look for this problem on GitHub")) + 18;
    }
    if (f.progress.worth_fetching && !f.progress.fetched)
        if (link_label(ui, p, x, o.y + 452, "Fetch the symbols", "crash-fetch")) {
            crash::ask_symbol_fetch(*s.work);
            ctx.request_repaint();
        }
}

bool dump_offered(const Frame& f) {
    // The error code keeps exists() from throwing, and a failed check counts as no file. This runs
    // each frame, so the check box goes away if the dump is deleted meanwhile.
    std::error_code ec;
    return f.progress.report && f.progress.report->dump && fs::exists(*f.progress.report->dump, ec);
}

// Needs a report in the frame; crash_dialog returns before calling this when there is none.
void send(CrashScreenState& s, const Frame& f, Context& ctx, const std::string& clip) {
    const crash::CrashReport& r = *f.progress.report;
    const auto open = [&](const std::string& a) {
        if (s.actions.open_address) s.actions.open_address(a);
    };
    const auto show = [&](const fs::path& file) {
        if (s.actions.show_in_folder) s.actions.show_in_folder(file);
    };
    // For a known issue no new form is opened: the report text goes to the clipboard and the
    // issue's own page opens for the user to paste it.
    if (f.progress.found) {
        if (s.actions.copy) s.actions.copy(ctx, clip);
        open(f.progress.found->html_url);
        s.notice = i18n::translate("The report is on your clipboard: paste it in a comment on the issue.");
        return;
    }
    open(crash::new_issue_address(s.repository, r, s.what));
    show(r.path);
    s.notice = i18n::translate(
        "The form opened in your browser. Drag the report's file (and the .dmp, if you chose to) into it, "
        "then "
        "submit.");
    // Only shows the dump in its folder; attaching it is left to the user.
    if (s.attach_dump && r.dump) show(*r.dump);
    log::info("kzo_app::crashui", "crash report sent to the browser (" + r.signature + ")");
}

}  // namespace

// Everything is drawn before any click is acted on. The boxes write into the state as they are
// drawn, so the actions see this frame's text and tick, and all parts agree because they read one
// copy of the progress.
CrashOutcome crash_dialog(CrashScreenState& s, Ui& ui, Vec2 o) {
    const Frame f = take_frame(s);
    // Must live for the whole call: the mirroring below works within this span.
    MirrorScope span(o.x, o.x + kCrashWidth);
    header_and_box(s, f, ui, o);
    report_area(f, ui, o);
    status_row(s, f, ui, o);
    const bool has_report = f.progress.report.has_value();
    if (dump_offered(f))
        (void)check_box(ui, o.x + 16, o.y + 462, s.attach_dump,
                        "Also attach the crash data (.dmp): it may hold addresses, cookies and passwords");
    // Chosen by the same test that send() branches on, from the same copy, so the caption matches
    // what the click does.
    const std::string_view send_caption = f.progress.found ? "Open the reported issue" : "Send on GitHub";
    const std::string_view restart_caption = crash::restart_caption(f.restart);
    // Left edges and widths leave gaps of 6: 16 + 170 + 6 = 192, and so on until Close ends at 542
    // + 62 = 604. The restart slot keeps a caption even when that button is not drawn, so Close
    // stays at index 4.
    const std::array<CaptionSlot, 5> slots{
        {{send_caption, o.x + 16, 170},
         {"Copy report", o.x + 192, 110},
         {"Open folder", o.x + 308, 110},
         {restart_caption.empty() ? "Restart KZO" : restart_caption, o.x + 424, 112},
         {"Close", o.x + 542, 62}}};
    const std::vector<ButtonSlot> row = fit_button_row(ui, slots, 6, o.x + 604, 260);
    // The index picks the place in the fitted row, so it must match the order of the slots. A
    // click on a disabled button is dropped.
    const auto button = [&](std::size_t i, std::string_view caption, bool enabled, bool primary) {
        const ButtonKind kind = !enabled  ? ButtonKind::Disabled
                                : primary ? ButtonKind::Default
                                          : ButtonKind::Normal;
        return access_key_button(ui, Rect::from_size({row[i].left, o.y + 500}, {row[i].width, 25}), caption,
                                 kind, false, false, 0)
                   .clicked() &&
               enabled;
    };
    const bool sent = button(0, send_caption, has_report, true);
    const bool copied = button(1, "Copy report", has_report, false);
    const bool opened = button(2, "Open folder", has_report, false);
    // With no caption the short circuit skips drawing the button, leaving its place empty.
    const bool restart = !restart_caption.empty() && button(3, restart_caption, has_report, false);
    const bool close = button(4, "Close", true, false);
    // The lines below read the report without testing it again; before it arrives only Close has
    // an effect.
    if (!has_report) return close ? CrashOutcome::Close : CrashOutcome::KeepOpen;
    const std::string clip = crash::clipboard_text(s.what, f.progress.report->text);
    if (sent) send(s, f, ui.ctx(), clip);
    if (copied) {
        if (s.actions.copy) s.actions.copy(ui.ctx(), clip);
        // The status row is already drawn by now, so the notice appears from the next frame on.
        s.notice = i18n::translate("The report is on your clipboard.");
    }
    if (opened && s.actions.show_in_folder) s.actions.show_in_folder(f.progress.report->path);
    // The action is told to end the program first only for EndAndRestart. The window closes
    // afterwards even when no action is set.
    if (restart) {
        if (s.actions.restart) s.actions.restart(s.pid, f.restart == crash::RestartButton::EndAndRestart);
        return CrashOutcome::Close;
    }
    return close ? CrashOutcome::Close : CrashOutcome::KeepOpen;
}

// The body runs inside the host call and leaves its outcome in the captured variable. The window
// goes either when the host reports it closed or when the content asks for it.
bool crash_report_frame(CrashScreenState& s, Ui& root) {
    DialogRequest request = dialog_request(
        native_bidi_text(i18n::translate("Kivo Download Manager crash report")), {kCrashWidth, kCrashHeight});
    request.base = dialog_base("crash-report");
    CrashOutcome outcome = CrashOutcome::KeepOpen;
    const bool closed = run_dialog_viewport_content(
        root, request, [&](Ui& body, float, Vec2 origin) { outcome = crash_dialog(s, body, origin); });
    return closed || outcome == CrashOutcome::Close;
}

}  // namespace kzo::window
