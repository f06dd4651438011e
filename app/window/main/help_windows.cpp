/*
 * Gives each help window its step in one fixed sequence per call, with the open windows' state
 * shared through WindowsState and the existing-files question owned by the caller.
 */
#include "app/window/main/help_windows.hpp"

#include "app/core/view/desktop.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/setup/extension_window.hpp"
#include "app/window/dialogs/setup/setup_window.hpp"
#include "app/window/dialogs/tools/about_window.hpp"
#include "app/window/dialogs/tools/language_window.hpp"
#include "app/window/dialogs/tools/renderer_window.hpp"
#include "app/window/dialogs/tools/shortcuts_window.hpp"
#include "app/window/dialogs/tools/tell_friend_window.hpp"
#include "app/window/dialogs/tools/update_window.hpp"

namespace kzo::window {

void help_windows(WindowModel& door, WindowsState& windows, Ui& root,
                  std::optional<ExistingFilesRequest>& existing_files) {
    language_window_step(door, windows, root);
    setup_window_step(door, windows, root);
    // With no question present the window function isn't called at all. Keep leaves the request in
    // place for the next pass; any other answer empties it, after the call that still reads it has
    // returned.
    if (existing_files && files_exist_window(root, windows, *existing_files) != ConfirmAnswer::Keep)
        existing_files.reset();
    extension_window_step(door, windows, root);
    software_renderer_window_step(door, windows, root);
    about_window_step(door, windows, root);
    update_window_step(door, windows, root);
    shortcuts_window_step(windows, root);
    tell_friend_window_step(door, windows, root);
}

}  // namespace kzo::window
