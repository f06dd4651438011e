#pragma once
// The Help menu's windows that the main window's frame runs once a pass, in the head: the Language window,
// the welcome window of the first start, the existing-files question, the software renderer, About, the
// update check with its release notes, Keyboard shortcuts and Tell a friend, in that order, with the browser
// extension window after the existing-files question. Each opens on its request and runs while it is open.

#include <optional>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/files_exist_window.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// `existing_files`: the "Files already there" question the download dialogs asked, gone once answered.
void help_windows(WindowModel& door, WindowsState& windows, Ui& root,
                  std::optional<ExistingFilesRequest>& existing_files);

}  // namespace kzo::window
