#pragma once
// The crash test hook: each kind of failure the crash reporter deals with, on request, on the thread that
// takes the request. Inert unless KZO_CRASH_TEST is "1".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::crash {

inline constexpr std::uint64_t kDefaultStallSeconds = 12;
inline constexpr std::uint64_t kStallDelayMs = 3001;

bool crash_test_enabled();

struct CrashTestMode {
    std::string word;
    std::uint64_t seconds = kDefaultStallSeconds;
    bool operator==(const CrashTestMode&) const = default;
};
// "word" or "word:seconds"; seconds that do not read are 12.
CrashTestMode read_crash_test_mode(std::string_view text);

// Logs "crash test: <text>" and fails as the mode says: spin, panic, crash, abort, freeze, device-lost, or
// one of hidden-spin, hidden-stall, minimized-spin, minimized-stall, which set a stall 3001 ms ahead.
// Nothing at all while the switch is off.
void run_crash_test(std::string_view mode_text);

// A window-by-name text "crash-test:<mode>": runs the test and gives true; false for any other text or
// while the switch is off.
bool take_crash_test_request(std::string_view name);

struct PendingStall {
    std::uint64_t start_ms = 0;  // on platform::uptime_ms()
    std::uint64_t seconds = 0;
    bool spin = false;
};
std::optional<PendingStall> pending_stall();
// Runs a due stall on the calling thread (the loop that checks it): logs it, then spins or sleeps. True
// when one ran.
bool run_due_stall(std::uint64_t uptime_ms);

}  // namespace kzo::crash
