#pragma once
// The main window's secondary windows. A window is open exactly while its state here is present; each frame
// the main window's update runs the head (the frame's time, the popup hold, the queued hand-offs), then the
// step of every window in a fixed order, then the frame end, which forgets the popups that did not ask.
// Every window goes through one mechanism: a native window of its own keyed by its window id, titled and
// sized by its step, placed once over the middle of the main window, run in the secondary-window frame
// (dialog_frame) and hosted by the dialog host around its body. Window kinds whose windows are not built yet
// keep their requests waiting.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/face.hpp"
#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "app/window/frames/find_window.hpp"
#include "app/window/frames/popup_hold.hpp"
#include "app/window/frames/window_numbers.hpp"
#include "ipc/request.hpp"
#include "platform/runtime/clock.hpp"
#include "ui/core/context.hpp"
#include "ui/host/dialog_host.hpp"

namespace kzo::window {

// The popup hold's kind of an archive test's result in the notice window.
inline constexpr std::uint64_t kTestResultHoldKind = 4;

struct WindowsState {
    PopupHold hold;
    // The clock the frame's time is read from (a test's fake one, else the system's).
    const platform::Clock* clock = &platform::default_clock();
    // The frame's time, read once by the head for every step that asks the popup hold; none before the
    // first head (a step run alone reads the clock itself).
    std::optional<PopupHold::Time> now;
    // The notice window: open while a notice waits. Only an archive test's result waits at the popup hold
    // (`notice_is_test_result`); every other notice shows at once.
    std::optional<app::Notice> pending_notice;
    bool notice_is_test_result = false;
    // Notices of the request intake that came while another was open, shown in turn after it.
    std::deque<app::Notice> waiting_notices;
    // Requests of windows this build shows no window for yet, once each, in order.
    std::vector<app::WindowRequest> waiting;
    // Downloads handed over from outside (links and video requests) that wait for the duplicate prompt
    // (first in, first out), and the entry the prompt is about; the id is the existing download it
    // duplicates, shown by its file name.
    struct HandOff {
        app::Handoff request;
        std::uint64_t existing = 0;
        std::string file_name;
    };
    std::deque<HandOff> handoffs;
    std::optional<HandOff> duplicate_prompt;
    // The duplicate window's choice (1 to 3) for the prompt shown.
    std::uint8_t duplicate_choice = 1;
    // Where each window first appeared (pt), so it stays where the user moved it.
    std::map<std::string, Vec2, std::less<>> placed;
    // The Find file window and the search its Find button ran.
    FindWindow find;
    // The busy state the popup hold polls: the session's screen is locked, and what else keeps the user
    // busy given the lock (the window loop's reading of the desktop); none: the lock alone.
    bool screen_locked = false;
    std::function<std::optional<HoldReason>(bool locked)> busy;
    // What each open window's frame has found out about its native window.
    DialogWindows frames;
    // The numbers of the open windows of kinds that can be several.
    WindowNumbers numbers;
};

// The builder every secondary window starts from: the program's id, the title prepared for native use, the
// size, a dialog without minimize and maximize buttons, neither activated nor on the taskbar in the test
// mode, at its first position.
WindowBuilder secondary_window_builder(const WindowsState& state, std::string_view id, std::string_view title,
                                       Vec2 size);
// Remembers where window `id` first appears: centred over the main window's outer rectangle when it is known,
// `cascade` steps of 28 pt on for a later window of a kind that can be several, inside the work area of the
// monitor that holds it (dialog_position).
void place_secondary_window(Context& ctx, WindowsState& state, std::string_view id, Vec2 size,
                            int cascade = 0);

// The notice window's size for a text: 5.6 pt a character plus 40, from 260 to 480 wide; 80 pt plus what the
// content asked for high.
Vec2 notice_window_size(std::string_view text, float grown);

// A window request the main window's frame did not answer itself: kept until its window exists.
void keep_window_request(WindowsState& state, const app::WindowRequest& request);

// A hand-off that duplicates download `existing`; `take` runs it again once that download is gone.
void queue_handoff(WindowsState& state, app::Handoff request, std::uint64_t existing,
                   std::string file_name = {});

// The time the popup hold is asked with in this frame.
PopupHold::Time frame_time(const WindowsState& state);

// The frame's head, before the help windows: the frame's time read once, the popup hold's setting and, at
// most once a second, the busy state.
void window_frame_head(WindowModel& door, WindowsState& state);
// The head's last step: the queued hand-offs fed one by one to the intake, or to the duplicate window while
// the download they duplicate is still listed; the duplicate window and its answer.
void handoff_step(WindowModel& door, WindowsState& state, Ui& root);
// The Find file window: Find hands the search to the main window (`find.asked`) and closes it.
void find_step(WindowsState& state, Ui& root);
// The notice window, shown while a notice waits.
void notice_step(WindowModel& door, WindowsState& state, Ui& root);
// The frame's end, after every window step: the popup hold keeps only the popups that asked in this frame;
// while some wait, the frame comes again in 250 ms to let them out.
void window_frame_end(WindowsState& state, Ui& root);

}  // namespace kzo::window
