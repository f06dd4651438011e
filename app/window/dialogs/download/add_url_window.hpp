#pragma once
// The Add URL window's step of the main window's frame (window "add-url"). Its window request (the AddUrl
// command's) opens it afresh (an open one starts over) with the address history of the settings and a read
// of the clipboard, whose text, once it comes, is offered as the address. Each frame the window is shown
// through the secondary-window mechanism; its OK hands the address to the door, which keeps it in the
// history and adds it as a link from any other face is added. Its state lives in the context's memory; the
// clipboard is read on a thread of the X clipboard reader, kept for the run, and never waited for.

#include <memory>

#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// Once a frame on the window thread, after the other secondary windows.
void add_url_step(WindowModel& door, WindowsState& windows, Ui& root);

// The clipboard entries the open window takes its offer from (none while it is closed): where a test puts
// what the clipboard holds.
std::shared_ptr<app::ClipboardLatest> add_url_clipboard(Context& ctx);

}  // namespace kzo::window
