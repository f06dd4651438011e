#pragma once
// The two windows the program opens by itself about the downloads' end: the "Download limits" notice
// ("limit-notice", 420 x 90 pt) when the download limit has stopped the downloads, and the turn-off
// countdown ("turn-off", 374 x 100) when a finished queue is to shut down, suspend or hibernate the computer:
// 30 seconds counted down, "Turn off now" or "Cancel" (the default, also Enter). Their states are the core's,
// behind the door, which also carries the turning off out; the notice waits while the user is busy.

#include <chrono>
#include <cstdint>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "model/queue.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr Vec2 kLimitNoticeSize{420, 90};  // pt
inline constexpr Vec2 kTurnOffSize{374, 100};     // pt

enum class NoticeOutcome : std::uint8_t { Keep, Close };
enum class TurnOffOutcome : std::uint8_t { Keep, TurnOffNow, Cancel };

// The seconds the countdown shows: whole seconds, one more once at least a millisecond is left over.
std::uint64_t countdown_shown_seconds(std::chrono::nanoseconds remaining);
// "The computer will shut down in {n} seconds." and its sleep and hibernate forms, filled.
std::string countdown_text(model::TurnOff kind, std::chrono::nanoseconds remaining);

NoticeOutcome notice_dialog(Ui& ui, float width, const app::LimitNotice& lines, float left, float top);
TurnOffOutcome queue_done_dialog(Ui& ui, float width, model::TurnOff kind, std::chrono::nanoseconds remaining,
                                 float left, float top);

// The notice's and the countdown's steps of the main window's frame, in that order.
void limit_and_turn_off_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
