#pragma once
// The small questions of adding a download, as steps of the main window's frame: the "Download later" queue
// choice, then the certificate question of a download the user started.

#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::ui {

void download_questions(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::ui
