#pragma once
// The Link grabber window (id "grabber", "Link grabber", 640 x 476 pt): the grabber's packages and links,
// the hiding options, the current package's name, folder, archive password and extraction, and "Add to
// queue", "Start" and "Cancel". It takes links pasted into it (Ctrl+V while no box of it has the focus).
// It shows while the core holds the grabber's state, which the body edits in place; its answer goes to
// the door, which hands the ticked links over or drops the grabber. Window thread only.

#include <cstdint>
#include <string_view>

#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/grabber/grabber_rows.hpp"
#include "app/window/door/scheduler_door.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kGrabberId = "grabber";
inline constexpr float kGrabberWidth = 640;   // pt
inline constexpr float kGrabberHeight = 476;  // pt

enum class GrabberAction : std::uint8_t { StayOpen = 0, AddToQueue = 1, Start = 2, Discard = 3 };

// The links of a paste join the grabber as "Pasted" (no list check, the one-folder setting unread).
void paste_into_grabber(app::GrabberState& state, std::string_view text);

// A paste longer than this is scanned on a worker, its links joining in a later frame.
inline constexpr std::size_t kPasteScanInPlace = 4 * 1024 * 1024;

// One frame of the body at the content's origin.
GrabberAction grabber_window(Ui& ui, app::GrabberState& state, GrabberListView& view, Vec2 origin);

// The window's step of the main window's frame: the grabber's look-ups, the window while the grabber is
// open, its answer through the door.
void grabber_window_step(SchedulerDoor& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
