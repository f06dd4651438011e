#pragma once
// The Speed Limiter settings window's five values: the limit for one file, the limiter switched on at start,
// and the shared limit with its "only while I'm using the computer" condition. Read from the settings when
// the window opens; OK writes them (rates clamped to 1..9999999 KB/s), gives every running download its rate
// again and lets the shared limiter take the new rate. Whether the limiter is on now is the LimiterOn and
// LimiterOff commands' business, never touched here.

#include <cstdint>

#include "app/core/commands/command_context.hpp"
#include "app/core/view/commands/window_records.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// OK: the settings written and saved with the list, then the running downloads' rates applied again.
void apply_speed_settings(const Store& store, const SettingsDoor& settings, const SpeedSettings& values);

}  // namespace kzo::app
