#pragma once
// When the automatic update checks run: the helper programs' check 5 seconds after start and then at most
// every 15 minutes, never two at once; the program's own check once a day counted from the stored time (so a
// restart does not bring it forward), the first 5 seconds after the first start. The checks themselves run
// as tasks the application's services start.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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

// The shared state of the helper-update job; the task clears `running` when it ends.
struct HelperUpdateJob {
    std::atomic<bool> running{false};
};

// The handle of a running program check (CheckSlot): the task fills its result once.

// The environment's say on test runs: KZO_TEST_ACTIVE present marks one; KZO_HELPER_UPDATES exactly "1"
// lets it check helper updates; KZO_UPDATE_FEED set to anything lets it check for program updates.
struct UpdateEnv {
    bool test_run = false;
    bool helper_updates = false;
    bool update_feed = false;
};
UpdateEnv update_env_from_process();

struct UpdateSchedule {
    std::chrono::steady_clock::time_point created{};  // when the application object was built
    std::optional<std::chrono::steady_clock::time_point> helper_started;
    std::shared_ptr<HelperUpdateJob> helper_job = std::make_shared<HelperUpdateJob>();
    std::optional<std::int64_t> program_checked;  // seconds since 1970; loaded with the settings
    std::shared_ptr<ProgramCheck> program_check;  // none when idle
    std::optional<UpdateEnv> env;                 // none: read from the process on first use

    // The update window.
    bool window_shown = false;
    std::optional<ProgramRelease> window_content;
};

// Sets the schedule's start and the last program check from the loaded settings.
void start_update_schedule(UpdateSchedule& schedule, std::chrono::steady_clock::time_point created,
                           const model::Settings& settings);

// The update-check step, after the download limits. Headless runs only the helper programs' check.
void schedule_update_checks(UpdateSchedule& schedule, const Reach& reach, const SettingsDoor& settings,
                            const platform::Clock& clock, const CorePorts& ports, TickState& tick,
                            bool headless);

}  // namespace kzo::app
