#pragma once
// What the schedule of the automatic update checks keeps between passes (upkeep/update_schedule.hpp runs it).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/core/ports/update_port.hpp"
#include "app/core/update/release_check.hpp"

namespace kzo::app {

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

}  // namespace kzo::app
