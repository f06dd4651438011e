/*
 * Writes the window's values first, then hands the limiter step the settings read afresh, so it
 * sees the new rates.
 */
#include "app/core/commands/settings/speed_settings.hpp"

#include <algorithm>

#include "app/core/commands/stop_commands.hpp"

namespace kzo::app {

void apply_speed_settings(const Store& store, const SettingsDoor& settings, const SpeedSettings& values) {
    change_settings(settings, [&](model::Settings& s) { write_speed_settings(s, values); });
    apply_speed_limiter(store, settings.now());
}

}  // namespace kzo::app
