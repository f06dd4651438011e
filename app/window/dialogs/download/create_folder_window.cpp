/*
 * Asks whether a missing folder should be created and stays open until it exists or the user
 * declines. Yes or Enter hands the door a slot to fill, and the window goes on drawing meanwhile;
 * each pass looks into the slot through take_answer. Success closes the window with Created, while
 * a failure is kept in the request and shown under the question, where Yes can try again. All
 * state between passes is in the CreateFolderRequest, which the caller must keep.
 */
#include "app/window/dialogs/download/create_folder_window.hpp"

#include <mutex>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/frames/window_numbers.hpp"
#include "i18n/io_error_text.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// Step 1: the answer of the creation under way, once it is there; true when the folder exists now.
bool take_answer(CreateFolderRequest& request) {
    if (!request.pending) return false;
    std::optional<app::FolderNotMade> failed;
    {
        std::lock_guard lock(request.pending->mutex);
        // An answer counts only when the work is finished and the slot's key is the folder asked
        // about; until then the slot stays pending and a later pass looks again.
        if (request.pending->busy || !request.pending->key || *request.pending->key != request.folder)
            return false;
        failed = request.pending->answer;
    }
    // Dropped only after the block above has released the lock: this may be the last reference,
    // and the mutex lives inside the slot. An empty slot pointer also lets Yes start a new attempt
    // after a failure.
    request.pending.reset();
    if (!failed) return true;
    request.error = std::move(failed->error);
    return false;
}

void readable(Ui& ui, std::string_view key, std::string_view text, Rect r) {
    auto& node = ui.ctx().access().node(Id::of(ui.viewport(), "create-folder-text", key));
    node.role = Role::Label;
    node.label = std::string(text);
    // Unlike design coordinates, these rectangles come back from the calls that drew the text, so
    // they are used without mirroring.
    node.bounds = r;
}

}  // namespace

std::string create_folder_id(std::uint32_t number) {
    // 0 is raised to 1, so both give the same id.
    return numbered_title(std::max<std::uint32_t>(number, 1), "create-folder");
}

CreateFolderOutcome create_folder_dialog(Ui& ui, WindowModel& door, CreateFolderRequest& request,
                                         std::string_view shown, float x, float y) {
    Context& ctx = ui.ctx();
    MirrorScope span(x, x + kCreateFolderSize.x);
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    // Runs before the error line and the buttons, so a failure that has just arrived is shown in
    // this pass and a Yes in the same pass can already start again.
    const bool created = take_answer(request);
    const Rgba8 ink = theme::theme_colour(TR::Text);
    const std::string line1(i18n::translate("This folder does not exist:"));
    readable(ui, "line1", line1, caption_at(ui, x + 11, y + 21, line1, ink));
    const Rect path = elided_text(ui, x + 11, y + 39, shown, shown, ink, x + 409, "create-folder-path");
    readable(ui, "folder", shown, path);
    const std::string line3(i18n::translate("Do you want to create it?"));
    readable(ui, "line3", line3, caption_at(ui, x + 11, y + 57, line3, ink));
    if (request.error) {
        // Worded as it is drawn, so a change of language shows at once.
        const std::string error =
            i18n::format_named(i18n::translate("The folder could not be created: {error}"),
                               {{"error", i18n::io_error_text(*request.error)}});
        const Rect r = elided_text(ui, x + 11, y + 75, error, error, theme::theme_colour(TR::Error), x + 409,
                                   "create-folder-error");
        readable(ui, "error", error, r);
    }
    const bool yes = access_key_button(ui, {{x + 254, y + 94}, {x + 327, y + 115}}, "&Yes",
                                       ButtonKind::Default, true, false, 0)
                         .clicked();
    const bool no = access_key_button(ui, {{x + 336, y + 94}, {x + 409, y + 115}}, "&No", ButtonKind::Normal,
                                      false, false, 0)
                        .clicked();
    // No and Escape are tested first and win even over a creation that finished in this pass.
    if (no || escape) return CreateFolderOutcome::No;
    if (created) return CreateFolderOutcome::Created;
    // One creation at a time: while a slot is pending, further presses of Yes or Enter do nothing.
    if ((yes || enter) && !request.pending) {
        request.pending = std::make_shared<FileInfoDoor::FolderSlot>();
        // The result is not waited for. The callback asks for a repaint, and the pass that follows
        // picks the answer up from the slot.
        door.file_info().make_folder(request.pending, request.folder,
                                     [handle = ctx.handle()] { handle.request_repaint(); });
    }
    return CreateFolderOutcome::Keep;
}

std::string create_folder_title(std::uint32_t number) {
    std::string title(i18n::translate("Create folder"));
    // The first window has the bare title, while number 2 fills the translated pattern and reads
    // "Create folder (2)" in English.
    if (number <= 1) return title;
    return i18n::format_named(i18n::translate("{title} ({n})"),
                              {{"title", title}, {"n", std::to_string(number)}});
}

CreateFolderOutcome create_folder_window(WindowModel& door, Ui& root, WindowsState& windows,
                                         CreateFolderRequest& request) {
    const std::string id = create_folder_id(request.number);
    // Only the text on screen uses the display form; the creation and the key comparison work on
    // request.folder itself.
    const std::string shown = display_path(request.folder);
    const SecondaryWindow w{id, native_bidi_text(create_folder_title(request.number)), kCreateFolderSize,
                            false, cascade_step(request.number)};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float, float x, float y) { return create_folder_dialog(ui, door, request, shown, x, y); },
        [](CreateFolderOutcome o) { return o != CreateFolderOutcome::Keep; });
    if (frame.kept) return CreateFolderOutcome::Keep;
    // Closing the window counts as No. A creation already handed to the door is not called off
    // here.
    if (frame.closed) return CreateFolderOutcome::No;
    return frame.result;
}

}  // namespace kzo::window
