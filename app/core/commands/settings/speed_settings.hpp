#pragma once
// The Speed Limiter settings window's five values: the limit for one file, the limiter switched on at start,
// and the shared limit with its "only while I'm using the computer" condition. Read from the settings when
// the window opens; OK writes them (rates clamped to 1..9999999 KB/s), gives every running download its rate
// again and lets the shared limiter take the new rate. Whether the limiter is on now is the LimiterOn and
// LimiterOff commands' business, never touched here.

#include <cstdint>

#include "app/core/commands/command_context.hpp"
#include "model/settings.hpp"

namespace kzo::app {

inline constexpr std::uint64_t kMinLimitKb = 1;
inline constexpr std::uint64_t kMaxLimitKb = 9999999;

struct SpeedSettings {
    std::uint64_t file_limit_kb = 10;
    std::uint64_t shared_limit_kb = 500;
    bool on_startup = false;
    bool shared_on = false;
    bool only_active = false;
    bool operator==(const SpeedSettings&) const = default;
};

SpeedSettings speed_settings_of(const model::Settings& settings);
// The five keys take the values, the rates clamped; `speed_limit_on` stays.
void write_speed_settings(model::Settings& settings, const SpeedSettings& values);
// OK: the settings written and saved with the list, then the running downloads' rates applied again.
void apply_speed_settings(const Store& store, const SettingsDoor& settings, const SpeedSettings& values);

}  // namespace kzo::app
