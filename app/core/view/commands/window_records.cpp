/*
 * Copies the five limiter settings between the stored model and the window's record, clamping both
 * rates on the way back.
 */
#include "app/core/view/commands/window_records.hpp"

#include <algorithm>

namespace kzo::app {

SpeedSettings speed_settings_of(const model::Settings& s) {
    // Filled by position, so the order must follow the fields of SpeedSettings.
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

}  // namespace kzo::app
