#include "app/window/main/start/window_watch.hpp"

#include <unistd.h>

#include <charconv>
#include <mutex>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "crash/freeze_report.hpp"
#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::window {

std::optional<platform::DiskWatchOptions> disk_watch_asked(const std::optional<std::string>& watch,
                                                           const std::optional<std::string>& slow_ms) {
    platform::DiskWatchOptions options;
    options.log_window_calls = watch == std::optional<std::string>("1");
    if (slow_ms) {
        std::string_view text = platform::trim_unicode_space(*slow_ms);
        if (text.starts_with('+')) text.remove_prefix(1);
        std::uint64_t ms = 0;
        const char* end = text.data() + text.size();
        const auto [at, error] = std::from_chars(text.data(), end, ms);
        // A day at most: a typo must not hang every file call.
        if (!text.empty() && error == std::errc() && at == end)
            options.slow_disk_ms = std::min<std::uint64_t>(ms, 86'400'000);
    }
    // A slowed run shows which of the window thread's calls it slowed.
    if (options.slow_disk_ms > 0) options.log_window_calls = true;
    if (!options.log_window_calls && options.slow_disk_ms == 0) return std::nullopt;
    return options;
}

std::unique_ptr<platform::FreezeWatchdog> start_window_watches(bool started_with_session) {
    // The disk watch wraps the process's file calls: installed once for the process.
    static std::once_flag once;
    std::call_once(once, [] {
        if (const auto asked = disk_watch_asked(platform::env_var("KZO_DISK_WATCH"),
                                                platform::test_hook("KZO_TEST_SLOW_DISK"))) {
            if (!platform::install_disk_watch(*asked)) {
                log::info("kzo::disk_watch", "disk watch: not on this system");
                return;
            }
            // Said at once: whoever reads the log must know the run was slowed or watched on purpose.
            if (asked->slow_disk_ms > 0)
                log::warn("kzo::disk_watch", "disk test: every file call waits " +
                                                 std::to_string(asked->slow_disk_ms) +
                                                 " ms from the first frame on");
            if (asked->log_window_calls)
                log::info("kzo::disk_watch", "disk watch: the window thread's file calls are logged");
        }
    });
    platform::mark_window_thread();
    const auto ui_thread = static_cast<int>(::gettid());
    return std::make_unique<platform::FreezeWatchdog>(
        started_with_session, ui_thread, crash::freeze_reporter(static_cast<std::uint32_t>(ui_thread), true));
}

}  // namespace kzo::window
