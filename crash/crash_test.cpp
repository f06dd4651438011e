/*
 * Turns a short text into a real failure of the process, at once on the calling thread or later on
 * a loop's thread. A window-by-name text loses its prefix in take_crash_test_request and goes on
 * to run_crash_test, which parses the rest and either fails there or stores a stall in the three
 * atomics. A loop that keeps calling run_due_stall then claims the stall and runs it once. The
 * switch is checked where a request comes in, not where the stall runs.
 */
#include "crash/crash_test.hpp"

#include <pthread.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "crash/client.hpp"
#include "crash/logging.hpp"
#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::crash {

namespace {

constexpr std::string_view kTarget = "kzo_crash::client";

// Process-wide: a crash test sets a stall that whichever loop checks it next runs.
std::atomic<std::uint64_t> g_stall_start{0};
std::atomic<std::uint64_t> g_stall_seconds{0};
std::atomic<bool> g_stall_spins{false};

void spin_for(std::uint64_t seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The volatile counter forces a write on each turn, so the thread stays busy instead of
    // idling.
    volatile std::uint64_t turns = 0;
    while (std::chrono::steady_clock::now() < until) turns = turns + 1;
}

[[noreturn]] void block_on_own_lock() {
    // A plain mutex taken twice by its holder waits for ever.
    static pthread_mutex_t held = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&held);
    pthread_mutex_lock(&held);
    // Keeps the [[noreturn]] promise should a lock call return with an error.
    std::abort();
}

void write_to_nowhere() {
    // The pointer itself is volatile too, so the compiler has to load it and cannot treat the
    // store as one to a known null.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

}  // namespace

bool crash_test_enabled() {
    return platform::test_hook_is("KZO_CRASH_TEST", "1");
}

CrashTestMode read_crash_test_mode(std::string_view text) {
    CrashTestMode mode;
    std::size_t colon = text.find(':');
    mode.word = std::string(text.substr(0, colon));
    if (colon == std::string_view::npos) return mode;
    std::string_view n = text.substr(colon + 1);
    // from_chars takes no plus sign, so one is removed here: "hidden-spin:+5" gives 5.
    if (n.starts_with('+')) n.remove_prefix(1);
    std::uint64_t seconds = 0;
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), seconds);
    // The whole rest must be a number: for "hidden-spin:5s" reading stops before the "s", and the
    // seconds stay 12.
    if (!n.empty() && ec == std::errc() && end == n.data() + n.size()) mode.seconds = seconds;
    return mode;
}

void run_crash_test(std::string_view mode_text) {
    if (!crash_test_enabled()) return;
    log::info(kTarget, "crash test: " + std::string(mode_text));
    // The faults below end the process before the log writer would write that line.
    flush_logs(2);
    CrashTestMode mode = read_crash_test_mode(mode_text);
    const std::string& w = mode.word;
    if (w == "spin") spin_for(kDefaultStallSeconds);
    if (w == "panic") panic("crash test: a panic on purpose");
    if (w == "crash") write_to_nowhere();
    if (w == "abort") std::abort();
    if (w == "freeze") block_on_own_lock();
    if (w == "device-lost") panic("crash test: the graphics device was lost (GL_CONTEXT_LOST)");
    if (w == "hidden-spin" || w == "hidden-stall" || w == "minimized-spin" || w == "minimized-stall") {
        // The start time is stored last because run_due_stall tests it first: a loop that sees it
        // also sees the length and kind stored before it.
        g_stall_seconds.store(mode.seconds);
        g_stall_spins.store(w.ends_with("-spin"));
        g_stall_start.store(platform::uptime_ms() + kStallDelayMs);
    }
}

bool take_crash_test_request(std::string_view name) {
    constexpr std::string_view kPrefix = "crash-test:";
    // The prefix with nothing after it is refused. An unknown word after it still gives true,
    // though nothing beyond the log line happens.
    if (!crash_test_enabled() || !name.starts_with(kPrefix) || name.size() == kPrefix.size()) return false;
    run_crash_test(name.substr(kPrefix.size()));
    return true;
}

std::optional<PendingStall> pending_stall() {
    std::uint64_t start = g_stall_start.load();
    if (start == 0) return std::nullopt;
    return PendingStall{start, g_stall_seconds.load(), g_stall_spins.load()};
}

bool run_due_stall(std::uint64_t uptime_ms) {
    std::uint64_t start = g_stall_start.load();
    // A stall is due from 1 ms before its start: with a start of 5000, 4999 passes and 4998 does
    // not. The exchange to 0 lets one caller claim it, and fails if another start was stored
    // meanwhile.
    if (start == 0 || uptime_ms + 1 < start || !g_stall_start.compare_exchange_strong(start, 0)) return false;
    std::uint64_t n = g_stall_seconds.load();
    if (g_stall_spins.load()) {
        log::info(kTarget, "crash test: the window thread runs for " + std::to_string(n) + " s");
        spin_for(n);
    } else {
        log::info(kTarget,
                  "crash test: the window thread waits " + std::to_string(n) + " s, running nothing");
        std::this_thread::sleep_for(std::chrono::seconds(n));
    }
    return true;
}

}  // namespace kzo::crash
