#include "app/core/options/seven_zip_check.hpp"

#include <unistd.h>

#include <system_error>
#include <utility>

#include "platform/runtime/log.hpp"
#include "platform/runtime/process.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

// Its usage text is a few kilobytes; what a program prints past this is read and dropped.
constexpr std::size_t kMostOutput = 256 * 1024;

bool runnable_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool is_seven_zip_console(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    if (!path.is_absolute() || !runnable_file(path)) return false;
    platform::ProcessSpec spec;
    spec.program = path.string();
    spec.clean_environment = true;
    // A packaged 7z is a shell script that runs the real program; its usage text in English.
    spec.environment = {{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"LC_ALL", "C"}};
    spec.stderr_mode = platform::OutputMode::Discard;
    spec.time_limit = limit;
    spec.output_limit = kMostOutput;
    spec.end_group_with_leader = true;
    auto run = platform::run_process(spec);
    if (!run || run->timed_out || run->cancelled || !run->exit_code) return false;
    return platform::lossy_utf8(run->out).find(kSevenZipUsageLine) != std::string::npos;
}

void check_7zip_program(const std::filesystem::path& path, SevenZipCheckSlot& slot) {
    slot.put({path, is_seven_zip_console(path)});
}

void start_7zip_check(OwnedThreads& threads, std::filesystem::path path,
                      std::shared_ptr<SevenZipCheckSlot> slot) {
    const auto started =
        threads.start("options: 7-Zip check", [path, slot] { check_7zip_program(path, *slot); });
    if (started) return;
    log::warn("options", "options: the 7-Zip check could not start: " +
                             platform::thread_start_failure_text(started.error()));
    slot->put({std::move(path), false});
}

}  // namespace kzo::app
