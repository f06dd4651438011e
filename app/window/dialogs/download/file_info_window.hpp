#pragma once
// The Download File Info windows' step of the main window's frame: one window per link the core keeps open
// for the user ("file-info", "file-info-2", ... each a step further down and right), fed from the door's
// list. Each frame a window takes its probe's answer (name, size, server; a refused certificate the user may
// let through raises Security Alert, whose allowance probes again) and the free name its "asked" thread
// found, is shown through the secondary-window mechanism and answers: Cancel closes it (asking first whether
// the links waiting for a window go too); Start Download and Download Later wait until the Save As folder is
// known to exist (a missing one is offered to be made, "Create folder") and, for a typed Save As, until no
// file is in the way ("File already exists": a numbered name or overwrite), then hand the download to the
// door. The windows' states live in the context's memory; nothing here waits on the disk or the network.

#include <cstdint>
#include <filesystem>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// Once a frame on the window thread, after the Add URL window; the certificate question and the door's
// re-targets of the downloads these windows started follow it.
void file_info_step(WindowModel& door, WindowsState& windows, Ui& root);

// The state of window `number` while it is open (tests read it); null when it is not.
struct FileInfoState;
FileInfoState* file_info_state(Context& ctx, std::uint32_t number);

// The user's folder, under which a Save As text that is not a full path lies.
std::filesystem::path file_info_home();

}  // namespace kzo::window
