#pragma once
// When the automatic update checks run: the helper programs' check 5 seconds after start and then at most
// every 15 minutes, never two at once; the program's own check once a day counted from the stored time (so a
// restart does not bring it forward), the first 5 seconds after the first start, and none while the first-run
// questions are open. The checks themselves run as tasks the application's services start.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/intake/update_schedule_state.hpp"
#include "app/core/ports/core_ports.hpp"
#include "app/core/update/release_check.hpp"
#include "model/settings.hpp"

namespace kzo::platform {
class Clock;
}  // namespace kzo::platform

namespace kzo::app {

struct Reach;
struct SettingsDoor;
struct TickState;

inline constexpr std::chrono::seconds kFirstCheckDelay{5};
inline constexpr std::chrono::seconds kHelperCheckEvery{900};
inline constexpr std::int64_t kProgramCheckEvery = 86400;  // seconds

// The environment's say (UpdateEnv) as the process has it.
UpdateEnv update_env_from_process();

// Sets the schedule's start and the last program check from the loaded settings.
void start_update_schedule(UpdateSchedule& schedule, std::chrono::steady_clock::time_point created,
                           const model::Settings& settings);

// The update-check step, after the download limits. Headless runs only the helper programs' check.
void schedule_update_checks(UpdateSchedule& schedule, const Reach& reach, const SettingsDoor& settings,
                            const platform::Clock& clock, const CorePorts& ports, TickState& tick,
                            bool headless);

}  // namespace kzo::app
