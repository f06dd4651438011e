#pragma once
// The Scheduler's "Schedule" tab: start with the program, start by the clock (once on a date or daily on
// ticked weekdays) with its warnings, waking the computer for the start and the note that says when, stop
// by the clock, retries, and what happens when the queue is done. It edits the shown queue's form in the
// window's working copy only. Also the widths the page lays out by (`fit_combo_width`) and the small icon
// button the Files page uses. Window thread only.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/scheduler/scheduler_window.hpp"

namespace kzo::window {

// The widest translated entry + 24 points, rounded up, within min .. max(min, max).
float fit_combo_width(Ui& ui, std::span<const std::string_view> entries, float min, float max);
// A push-button face in `rect` with the translated tooltip as its accessible name; the caller draws the
// icon. Id ("icon-button-light", icon name, salt).
Response icon_button(Ui& ui, Rect rect, std::string_view icon_name, std::string_view salt, bool enabled,
                     std::string_view tooltip);

// A filled box with rounded corners and a one-point border, in the theme's box colours (the calendar's).
void paint_panel_box(Painter& p, Rect rect);

// The Schedule tab; its dates and times in the formats in force (`regional`, effective already).
void schedule_page(Ui& ui, SchedulerWindowState& s, Vec2 o,
                   const std::optional<platform::WakeRefusal>& wake_failure,
                   const std::function<void(std::string_view)>& open_help, const model::Regional& regional);

}  // namespace kzo::window
