#pragma once
// Two small questions asked while downloads are added. The queue choice ("queue-pick", "Download later"):
// downloads added for later join the queue the user picks, which may start at once; its step shows it while
// the door holds an open choice and hands the answer back once. The cancel-waiting question: a Download File
// Info window being cancelled while more addresses wait asks whether to cancel those too; its window is run
// by that window's step. Both bodies keep their state in the caller's record or the context's memory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/file_info_door.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kQueuePickId = "queue-pick";
inline constexpr Vec2 kQueuePickSize{340, 110};  // pt

struct QueuePickView {
    std::vector<std::string> names;  // the queues, in list order
    std::vector<std::string> icons;  // the built-in picture of each: "folder_link" when synchronised
    std::size_t chosen = 0;
    bool start_now = false;
};
struct QueuePickOutcome {
    enum class Kind : std::uint8_t { Pending, Chosen, Cancelled } kind = Kind::Pending;
    std::size_t queue = 0;
    bool start_now = false;
};

// One text per queue name, in the same order.
std::vector<std::string> queue_choice_items(const std::vector<std::string>& names);
// The body: "Add to queue:", the queues' combo, "Start the queue now", OK (also Enter) and Cancel (also
// Escape); a new choice is kept in the view at once.
QueuePickOutcome queue_pick_dialog(Ui& ui, QueuePickView& view, float x, float y, float width);
// Once a frame: the window while the door holds a queue choice.
void queue_pick_step(FileInfoDoor& door, WindowsState& windows, Ui& root);

enum class CancelWaitingOutcome : std::uint8_t { Pending, Yes, No, Closed };

inline constexpr Vec2 kCancelWaitingSize{374, 100};  // pt, before the question's extra lines

// "There is 1 more download waiting. Cancel it too?" and its plural, in the interface language.
std::string cancel_waiting_text(std::uint64_t waiting);
// "cancel-waiting" for the first Download File Info window, "cancel-waiting-<k>" for window k.
std::string cancel_waiting_id(std::uint32_t window_number);
// The body: the question wrapped (growing the window past two lines), Yes (default, Enter) and No (Escape).
CancelWaitingOutcome cancel_waiting_dialog(Ui& ui, std::uint64_t waiting, std::string_view window_id,
                                           float grown, float x, float y);
// One pass of the window for Download File Info window `window_number` while `waiting` addresses wait;
// its close box answers Closed.
CancelWaitingOutcome cancel_waiting_window(Ui& root, WindowsState& windows, std::uint32_t window_number,
                                           std::uint64_t waiting);

}  // namespace kzo::window
