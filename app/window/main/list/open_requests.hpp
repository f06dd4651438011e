#pragma once
// Opening a download the way a double click or Enter does, its properties, and bringing a window to the
// front with a request the frame keeps trying for 3 seconds.

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// The id of a download's progress window ("progress", id) and properties window ("properties-{id}").
ViewportId progress_window_id(std::uint64_t id);
ViewportId properties_window_id(std::uint64_t id);

// A finished download's file opens with the system; another shows its progress window (made, shown again
// when hidden, or brought to the front). An unknown id does nothing.
void open_download(WindowModel& door, Context& ctx, std::uint64_t id);
// The properties window of a download: brought to the front when open, else asked of the face.
void open_properties(WindowModel& door, Context& ctx, std::uint64_t id);

// The toolkit's focus command for the window, then, unless KZO_OFFSCREEN is "1", ask_foreground.
void focus_window(Context& ctx, ViewportId window);
// Adds (window, now + 3 s) to the focus-request list unless the window is in it already.
void ask_foreground(Context& ctx, ViewportId window);

using FocusRequests = std::vector<std::pair<ViewportId, std::chrono::steady_clock::time_point>>;
// The list under "dialogs-focus-asked"; the frame walks it each pass.
FocusRequests& focus_requests(Context& ctx);
// Each pass: a window in front leaves the list; one open but behind is asked to the front again; at its
// deadline an entry goes with a log line, a shown one asking for the user's attention. While entries
// remain, another pass follows.
void serve_focus_requests(Context& ctx, std::chrono::steady_clock::time_point now);

}  // namespace kzo::window
