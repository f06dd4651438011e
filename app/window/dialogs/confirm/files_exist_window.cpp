/*
 * Asks whether files already in the chosen folder may be used for a torrent. files_exist_window
 * turns the request into display texts on each pass, runs files_exist_dialog in a window of fixed
 * size, and gives Keep until there is an answer. The body stacks its texts downwards, each start
 * depending on how many lines the text above took, while the buttons stay at a fixed height.
 * Unlike the deletion questions, No is the default here.
 */
#include "app/window/dialogs/confirm/files_exist_window.hpp"

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/text_line.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// Also the height per line of the labels for screen readers, so these match the wrapped text.
constexpr float kLine = 18;    // pt from line to line
constexpr float kRight = 449;  // pt, where every text ends

// A paragraph wrapped from (11, y), readable as a label; its number of lines.
float paragraph(Ui& ui, Vec2 o, float y, std::string_view text, TR role, std::string_view id) {
    const std::size_t rows =
        wrapped_text(ui, o.x + 11, o.y + y, text, theme::theme_colour(role), o.x + kRight, kLine);
    const float lines = static_cast<float>(rows);
    // Text is placed by `y`, and its label starts 12 pt higher: two lines at y 21 give a label
    // from 9 to 45.
    accessible_text_line(
        ui, mirror(Rect{{o.x + 11, o.y + y - 12}, {o.x + kRight, o.y + y - 12 + kLine * lines}}), id, text);
    return lines;
}

}  // namespace

// Keeps the path twice. The plain one is for picking the icon, where added marks would become part
// of the name; the shown one is isolated as left-to-right, so its parts keep their order in a
// right-to-left interface.
FilesExistQuestion files_exist_question(const ExistingFilesRequest& request) {
    FilesExistQuestion q;
    q.first_file = request.first_path;
    q.first_file_shown = i18n::isolate_text(i18n::kLri, request.first_path);
    // The first file is shown by its path, so a count of 3 reads as 2 others. A count of 1 leaves
    // `others` empty, and a count of 0 does not reach the subtraction.
    if (request.count > 1)
        q.others = i18n::plural_text(request.count - 1, "and {n} other file", "and {n} other files");
    return q;
}

ConfirmAnswer files_exist_dialog(Ui& ui, const FilesExistQuestion& question, Rect content) {
    Context& ctx = ui.ctx();
    const Vec2 o = content.min;
    MirrorScope span(o.x, o.x + kExistingFilesSize.x);
    // Read before the buttons: a focused button takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    const float lines =
        paragraph(ui, o, 21, i18n::translate("Some of the torrent's files are already in this folder:"),
                  TR::Text, "existing-files-lead");
    // With a lead of one line the path stands at 39, and the icon beside it spans 27 to 43.
    const float y1 = 21 + kLine * lines;
    Painter p = ui.painter();
    file_icon(ui, p, FileIconRequest{question.first_file},
              mirror(Rect{{o.x + 11, o.y + y1 - 12}, {o.x + 27, o.y + y1 + 4}}));
    const FittedLabel path = short_label(ui, o.x + 31, o.y + y1, question.first_file_shown,
                                         theme::theme_colour(TR::Text), o.x + kRight);
    // The hover text is needed only for a shortened path; the label below carries the whole path
    // either way.
    if (path.cut) full_text_hover(ui, path.rect, "existing-files-path", question.first_file_shown);
    accessible_text_line(ui, path.rect, "existing-files-first", question.first_file_shown);
    // Where the next paragraph starts: 24 pt under the path, or 24 pt under the line about the
    // others, which itself takes 18. With a one-line lead that is 63 or 81.
    float y2 = y1 + 24;
    if (question.others) {
        const Rect shown =
            caption_at(ui, o.x + 11, o.y + y1 + 18, *question.others, theme::theme_colour(TR::TextMuted));
        accessible_text_line(ui, shown, "existing-files-others", *question.others);
        y2 = y1 + 42;
    }
    const float m = paragraph(
        ui, o, y2, i18n::translate("Use them for this torrent? What matches it is kept, the rest replaced."),
        TR::Text, "existing-files-use");
    (void)paragraph(ui, o, y2 + kLine * m, i18n::translate("No goes back, to choose another folder."),
                    TR::TextMuted, "existing-files-back");
    const bool yes = push_button(ui, Rect{{o.x + 294, o.y + 172}, {o.x + 367, o.y + 193}},
                                 i18n::translate("Yes"), ButtonKind::Normal, false)
                         .clicked();
    // Takes the default look and the default flag, in line with Enter answering No below.
    const bool no = push_button(ui, Rect{{o.x + 376, o.y + 172}, {o.x + 449, o.y + 193}},
                                i18n::translate("No"), ButtonKind::Default, true)
                        .clicked();
    // Yes needs a press of its button, since the window's own Enter means No. Tested first, that
    // press wins over an Enter or Escape seen in the same pass.
    if (yes) return ConfirmAnswer::Yes;
    if (no || escape || enter) return ConfirmAnswer::No;
    return ConfirmAnswer::Keep;
}

ConfirmAnswer files_exist_window(Ui& root, WindowsState& state, const ExistingFilesRequest& request) {
    const FilesExistQuestion question = files_exist_question(request);
    SecondaryWindow w{kExistingFilesId, native_bidi_text(i18n::translate("Files already there")),
                      kExistingFilesSize};
    // The torrent's start waits for it: not lost behind the window that asked.
    w.on_top = true;
    const auto frame = run_secondary_window(
        root, state, w,
        [&](Ui& ui, float cw, float x, float y) {
            return files_exist_dialog(ui, question, Rect::from_size({x, y}, {cw, w.size.y}));
        },
        [](ConfirmAnswer a) { return a != ConfirmAnswer::Keep; });
    if (frame.kept) return ConfirmAnswer::Keep;
    // Closing the window is a refusal, so the files are used only after an explicit Yes.
    if (frame.closed) return ConfirmAnswer::No;
    return frame.result;
}

}  // namespace kzo::window
