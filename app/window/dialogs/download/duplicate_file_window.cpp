/*
 * Runs the shared duplicate dialog in a numbered secondary window and reduces each frame to one
 * answer. The id, the title and the cascade position all follow from the question's number, and
 * the question lives with the caller between frames.
 */
#include "app/window/dialogs/download/duplicate_file_window.hpp"

#include <algorithm>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/frames/window_numbers.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"

namespace kzo::window {

std::string duplicate_file_id(std::uint32_t number) {
    // A number of 0 counts as 1, in line with the title, which shows no number up to 1.
    return numbered_title(std::max<std::uint32_t>(number, 1), "duplicate-file");
}

std::string duplicate_file_title(std::uint32_t number) {
    std::string title(i18n::translate("File already exists"));
    if (number <= 1) return title;
    return i18n::format_named(i18n::translate("{title} ({n})"),
                              {{"title", title}, {"n", std::to_string(number)}});
}

DuplicateAnswer duplicate_file_window(Ui& root, WindowsState& windows, DuplicateFileQuestion& question) {
    const std::string id = duplicate_file_id(question.number);
    const std::string shown = display_path(question.existing);
    // Brings a stray value to the nearer choice before the dialog sees it: 0 becomes 1 and 7
    // becomes 2.
    question.choice = std::clamp<std::uint8_t>(question.choice, 1, 2);
    const SecondaryWindow w{id, native_bidi_text(duplicate_file_title(question.number)), kDuplicateFileSize,
                            false, cascade_step(question.number)};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) {
            return duplicate_dialog(ui, cw, shown, question.choice, x, y, DuplicateForm::File);
        },
        [](DuplicateAnswer a) { return a != DuplicateAnswer::StillOpen; });
    // The result is read only when the window neither stays nor was closed.
    if (frame.kept) return DuplicateAnswer::StillOpen;
    if (frame.closed) return DuplicateAnswer::Cancelled;
    return frame.result;
}

}  // namespace kzo::window
