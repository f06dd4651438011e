#include "app/core/commands/settings/speed_settings.hpp"

#include <algorithm>

#include "app/core/commands/stop_commands.hpp"

namespace kzo::app {

SpeedSettings speed_settings_of(const model::Settings& s) {
    return {s.speed_limit_kb, s.global_limit_kb, s.limiter_on_startup, s.global_limit_on,
            s.global_only_active};
}

void write_speed_settings(model::Settings& s, const SpeedSettings& values) {
    s.speed_limit_kb = std::clamp(values.file_limit_kb, kMinLimitKb, kMaxLimitKb);
    s.global_limit_kb = std::clamp(values.shared_limit_kb, kMinLimitKb, kMaxLimitKb);
    s.limiter_on_startup = values.on_startup;
    s.global_limit_on = values.shared_on;
    s.global_only_active = values.only_active;
}

void apply_speed_settings(const Store& store, const SettingsDoor& settings, const SpeedSettings& values) {
    change_settings(settings, [&](model::Settings& s) { write_speed_settings(s, values); });
    apply_speed_limiter(store, settings.now());
}

}  // namespace kzo::app
