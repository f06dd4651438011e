#pragma once
// The "Download complete" window of one finished download (id "complete-<download id>", 455 x 215 pt), one
// per download, any number open at once: the size, a warning or the run's notes, the address and where the
// file was saved, "Open" (the default, also Enter), "Open with...", "Open folder" and "Close", the row with
// "Don't show this dialog again" and the snooze, and a handle the file is dragged out from. The records are
// the core's, behind the door; Open asks the desktop on an "asked" thread and closes the window once the
// file opened (a failed open keeps it, said by a notice). While the user is busy a window not shown yet
// waits. A closing window's tick and snooze are carried out by the door.

#include <cstdint>
#include <memory>

#include "app/core/view/jobs.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr Vec2 kCompleteSize{455, 215};  // pt
// The popup hold's kind of these windows.
inline constexpr std::uint64_t kCompleteHoldKind = 0;

enum class CompleteOutcome : std::uint8_t { Keep, Close };

// "complete-<id>".
std::string complete_window_id(std::uint64_t id);

// One frame of the body from (left, top), `width` wide. `pending` holds the open asked for and not answered
// yet (none while none is).
CompleteOutcome download_complete_dialog(Ui& ui, WindowModel& door, float width, app::CompleteWindowState& s,
                                         std::shared_ptr<ProgressDoor::OpenSlot>& pending, float left,
                                         float top);

// Every Download complete window in one pass, in the order the core made them; the closed ones are handed
// to the door.
void download_complete_windows(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
