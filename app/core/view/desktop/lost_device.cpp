/*
 * Handles the end of a process whose renderer is lost or unfit: it notes the time of a loss,
 * starts a new copy of the program and leaves through _exit. The paths that do not return meet in
 * prepare_exit, which runs the hooks set earlier by set_exit_hooks. What the new copy must know
 * travels in its environment, and restarted_for reads it there.
 */
#include "app/core/view/desktop/lost_device.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "ipc/data_folder.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_app::renderer";
constexpr std::string_view kLostFile = "opengl-lost";

// Process-wide: the process exits once, from whichever thread gets there first.
std::atomic<bool> closing{false};
// Process-wide: set as the program (window or server) starts, called by the thread that ends the process.
std::mutex hooks_mutex;
std::function<void()> crash_monitor_hook;
std::function<void()> flush_hook;

std::uint64_t unix_now() {
    const auto s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
    return s.count() > 0 ? static_cast<std::uint64_t>(s.count()) : 0;
}

}  // namespace

// Outer whitespace and one leading plus are dropped, then the whole rest must be digits that fit
// 64 bits: " +1700" with a newline gives 1700, while "12x", "-5" and a blank file give none.
std::optional<std::uint64_t> read_lost_time(const fs::path& path) {
    // One number; a marker file that is not a small regular file is not ours.
    auto bytes = platform::read_regular_file(path, 64 << 10);
    if (!bytes) return std::nullopt;
    const std::string& text = *bytes;
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    std::string_view v(text);
    v = v.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    if (v.starts_with("+")) v.remove_prefix(1);
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
    return value;
}

bool note_context_lost(const std::optional<fs::path>& data, RendererKind running, std::uint64_t now,
                       std::string_view reason) {
    if (!data) return false;
    const fs::path file = *data / kLostFile;
    if (std::optional<std::uint64_t> last = read_lost_time(file)) {
        // A stored time later than now, as after the clock was set back, counts as 0 seconds ago
        // and so as a second loss. With 1000 stored, a loss at 1599 is 599 seconds later and
        // counts; one at 1600 does not and is stored as a new first loss.
        const std::uint64_t ago = now > *last ? now - *last : 0;
        if (ago < kLostAgainWithin) {
            RendererFailure record = record_renderer_failure(
                FailureKind::LostTwice, std::string(reason) + ", twice within 10 minutes");
            // The record takes the caller's time, so that it agrees with the time the window was
            // measured by.
            record.when = now;
            update_renderer_markers_in(data, running, std::move(record));
            return true;
        }
    }
    // A failed save is only logged; the restart goes on, but the next loss may then not be seen as
    // the second.
    if (auto saved = safesave::save_file(file, std::to_string(now)); !saved)
        log::warn(kLogTarget, "renderer: " + saved.error().text);
    return false;
}

platform::ProcessSpec relaunch_command(const fs::path& program, std::optional<RendererKind> draw_with) {
    platform::ProcessSpec spec;
    spec.program = program.string();
    spec.args = {"/updated"};
    std::optional<std::string> restarted;
    if (draw_with) restarted = std::string(*draw_with == RendererKind::Llvmpipe ? "llvmpipe" : "opengl");
    // An entry without a value takes the variable out of the child's environment.
    // KZO_RESTARTED_FOR is therefore cleared on a plain restart, and an old mark does not pass to
    // the new copy.
    spec.environment = {{"KZO_RENDERER", std::nullopt}, {"KZO_RESTARTED_FOR", restarted}};
    // The last copy's "Error: ..." is the user's answer: it goes where ours would.
    spec.stderr_mode = platform::OutputMode::Inherit;
    return spec;
}

std::optional<RendererKind> restarted_for() {
    // The static runs the lambda once, even with several threads calling. Later calls must use the
    // kept answer, since the variable is gone by then.
    static const std::optional<RendererKind> kind = []() -> std::optional<RendererKind> {
        const std::optional<std::string> value = platform::env_var("KZO_RESTARTED_FOR");
        ::unsetenv("KZO_RESTARTED_FOR");
        if (value == "opengl") return RendererKind::OpenGl;
        if (value == "llvmpipe") return RendererKind::Llvmpipe;
        return std::nullopt;
    }();
    return kind;
}

namespace {

// The new copy is started before the exit hooks run, and a failed start is logged before them so
// that the log flush can still include it. This process ends with code 1 either way.
[[noreturn]] void start_again(std::string_view reason, std::optional<RendererKind> draw_with) {
    log::warn(kLogTarget, std::string(reason) + ": starting KZO again");
    std::optional<fs::path> program = platform::program_path();
    bool started = false;
    if (program) started = platform::start_detached(relaunch_command(*program, draw_with)).has_value();
    if (!started) log::error(kLogTarget, "KZO couldn't start again");
    prepare_exit();
    ::_exit(1);
}

}  // namespace

void relaunch_with_renderer(std::string_view reason) {
    start_again(reason, std::nullopt);
}

void switch_renderer(std::string_view reason, RendererKind next) {
    // This check breaks an endless chain of restarts: without it, two failing renderers could hand
    // over to each other forever.
    if (std::optional<RendererKind> earlier = restarted_for()) {
        const std::string text = std::string(reason) + "; this copy was started again to draw with " +
                                 std::string(renderer_name(*earlier)) +
                                 ", so it does not start again: no renderer here draws KZO's window";
        log::error(kLogTarget, text);
        prepare_exit();
        std::fprintf(stderr, "Error: %s\n", text.c_str());
        ::_exit(1);
    }
    start_again(reason, next);
}

void handle_context_lost(RendererKind running, std::string_view reason) {
    // The result is not needed: a recorded failure reaches the new copy through the files in the
    // data folder.
    note_context_lost(ipc::data_folder(), running, unix_now(), reason);
    relaunch_with_renderer(reason);
}

void set_exit_hooks(std::function<void()> tell_crash_monitor, std::function<void()> flush_logs) {
    std::lock_guard lock(hooks_mutex);
    crash_monitor_hook = std::move(tell_crash_monitor);
    flush_hook = std::move(flush_logs);
}

void prepare_exit() {
    if (closing.exchange(true)) return;
    // The hooks are copied under the lock and called after it is released, so a hook that itself
    // calls set_exit_hooks does not deadlock.
    std::function<void()> monitor, flush;
    {
        std::lock_guard lock(hooks_mutex);
        monitor = crash_monitor_hook;
        flush = flush_hook;
    }
    if (monitor) monitor();
    if (flush) flush();
    // _exit does not flush stdio buffers, so all open output streams are flushed here.
    std::fflush(nullptr);
}

void terminate_process(int pid) {
    // For kill, 0 means the caller's whole process group and negative numbers mean other groups or
    // every process it may signal, so only positive ids go through.
    if (pid > 0) ::kill(pid, SIGKILL);
}

}  // namespace kzo::app
