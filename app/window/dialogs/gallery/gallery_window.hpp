#pragma once
// The "Download a gallery" window (id "gallery-page"): a picture gallery's page address, checked with
// gallery-dl on a thread of its own while the user types, the offer to install gallery-dl when it is
// missing, the save folder and the greatest number of files. "Download Now" (the default, also Enter) and
// "Later" are enabled once gallery-dl said it can read the address; the save folder is then confirmed (a
// missing one offered to be made, "Create folder", whose No closes the window) before the gallery goes to
// the door, which adds it to the list and starts or queues it. Cancel, Escape and the close box add nothing.
// The window's record (app/core/commands/gallery_page.hpp) lives in the context's memory while it is open;
// the check and the install share only their slots with it, taken at the start of each of its frames.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/view/video.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kGalleryId = "gallery-page";
inline constexpr float kGalleryWidth = 500;   // pt
inline constexpr float kGalleryHeight = 214;  // pt

enum class GalleryAnswer : std::uint8_t { StillOpen = 0, Add = 1, Cancelled = 2 };

// One frame of the body at the content rectangle's origin; the checks and the install start through the
// door.
GalleryAnswer gallery_dialog(Ui& ui, WindowModel& door, app::GalleryPage& page, Vec2 origin);

// The window opened on an address (the General category's folder as the save folder); open already: it
// comes forward with its fields as they are.
void open_gallery_window(WindowModel& door, Ui& root, std::string address);

// The window's step of the main window's frame: opened by the window-by-name request "gallery" (its
// argument the address, else a sample one), shown while open, its answer carried out through the door.
void gallery_window_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
