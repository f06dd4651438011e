#pragma once
// The Batch download window (id "batch"): one address with a "*" where a counter goes, numbers or letters
// from From to To with a least number of digits, an optional login, the save folder (or each file's
// category folder) and a preview of the first, second and last file with their count. OK (the default, also
// Enter) is enabled while the inputs give an address, its hover says why not otherwise; it hands the
// addresses to the door, which adds them as one group. Cancel, Escape and the close box add nothing. The
// window's state (app/core/view/links/batch_window.hpp) lives in the context's memory while it is open and
// its preview is worked out again only when an input changed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kBatchId = "batch";
inline constexpr float kBatchWidth = 474;   // pt
inline constexpr float kBatchHeight = 420;  // pt

enum class BatchAnswer : std::uint8_t { StillOpen = 0, Accepted = 1, Cancelled = 2 };

// One frame of the body at the content rectangle's origin, previewing the state's stored expansion.
BatchAnswer batch_dialog(Ui& ui, app::BatchState& state, Vec2 origin);

// What the empty folder box shows: the General folder as shown while every download goes to one folder;
// none otherwise.
std::optional<std::string> batch_folder_text(const WindowModel& door);

// "Add batch download from clipboard" once the clipboard answered (none: it held no text): the window on
// the pattern (an open one keeps its inputs), the link grabber with the links, or the notice.
void open_batch_from_clipboard(WindowModel& door, Context& ctx, const std::optional<std::string>& text);

// The open window's state, none while it is closed (for tests and samples).
app::BatchState* open_batch_state(Context& ctx);

// The window's step of the main window's frame: opened by the Batch command (an open window keeps its
// inputs) or by the clipboard's answer to a "clipboard" request, shown while open, its OK carried out
// through the door.
void batch_window_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
