#pragma once
// The "Downloads complete" window of a group of downloads added together, once all of them have ended (id
// "group-done-<group>", 455 pt wide, 169 pt high, or 191 + 17 per failed download up to four with failures):
// how many finished and failed, their size, the folder they went to, up to three failures with their
// errors, "Open folder" (the default, also Enter), "Show in list" and "Close", and the row with "Don't show
// this dialog again" and the snooze. It stays above other windows until it has had the focus once. The
// records are the core's, behind the door; a closing window's tick and snooze are carried out there.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/view/jobs.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr float kGroupDoneWidth = 455;  // pt
// The popup hold's kind of these windows; a group is told apart by its number.
inline constexpr std::uint64_t kGroupDoneHoldKind = 1;

enum class GroupDoneAnswer : std::uint8_t { ShowInList = 0, Close = 1, StillOpen = 2 };

// The window's inner height for its record.
float group_done_height(const app::CompleteSummaryState& group);

// One frame of the body from (left, top); the buttons' row at `button_y`. "Open folder" shows the first file
// in its folder through the door.
GroupDoneAnswer complete_dialog(Ui& ui, WindowModel& door, float content_width,
                                app::CompleteSummaryState& group, float button_y, float left, float top);

// Every group's window in one pass, in the order the core made them; gives the downloads of a group whose
// "Show in list" was pressed, in the pass it was. A window waits while the popup hold holds it.
std::optional<std::vector<std::uint64_t>> group_done_windows(WindowModel& door, WindowsState& windows,
                                                             Ui& root);

}  // namespace kzo::window
