/*
 * Drives one running download from the console: it prints a progress line or JSON event about
 * twice a second, turns stop signals into a request to pause, and closes with a saved, paused or
 * failed outcome. print_download_progress owns the loop, while two detached coroutines, one for
 * stop signals and one for the download's end, wake it early. They share the mutex-guarded
 * Interrupts, whose wake token is replaced on each pass. A ProgressMeter takes a snapshot per
 * pass, and its state decides whether the loop goes on. Only after the loop ends is the result
 * awaited and handed to report_saved or report_stopped.
 */
#include "cli/download_progress.hpp"

#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/signal_set.hpp>
#include <asio/this_coro.hpp>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/net/error_texts.hpp"
#include "engine/part/checksum.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"

namespace kzo::cli {
namespace {

using Clock = std::chrono::steady_clock;
// The pace of the progress output; a stop signal or the download's end cuts the wait short.
constexpr auto kTick = std::chrono::milliseconds(500);
constexpr double kMegabyte = 1024.0 * 1024.0;

double megabytes(std::uint64_t bytes) {
    return static_cast<double>(bytes) / kMegabyte;
}

// Starting, Downloading and Finishing keep the line going; the rest are waited out without it.
bool keeps_printing(engine::RunState state) {
    return state == engine::RunState::Starting || state == engine::RunState::Downloading ||
           state == engine::RunState::Finishing;
}

// The flush is needed because a progress line has no newline at its end and could otherwise sit in
// the buffer until a later write.
void write(std::ostream& stream, std::string_view text) {
    stream << text << std::flush;
    stream.clear();  // a closed stream is not the command's failure
}

// What the Ctrl+C listener hands to the watcher: how many arrived, and a token that wakes its wait.
struct Interrupts {
    // Guards both fields below, which the two listeners write and the printing loop takes.
    std::mutex mutex;
    // Signals that came since the loop last looked; taking them sets this back to 0.
    int pending = 0;
    // The token of the wait now in progress. The loop puts a new one here before each wait, so it
    // must be read under the mutex.
    platform::CancelToken wake;
};

// Wakes the printing loop the moment the download ends, so the last line and the result come at once.
asio::awaitable<void> wake_when_done(std::shared_ptr<Interrupts> interrupts,
                                     std::shared_ptr<engine::DownloadOutcome> join) {
    co_await join->done.wait();
    // Without the lock this could cancel a token just as the loop replaces it.
    std::lock_guard lock(interrupts->mutex);
    interrupts->wake.cancel();
}

// Listens for the whole watch so that a stop signal never ends the process; each one asks the task to stop.
asio::awaitable<void> listen_for_stop(std::shared_ptr<Interrupts> interrupts, platform::CancelToken download,
                                      platform::CancelToken watching) {
    for (;;) {
        auto waiting = platform::wait_for_stop_signal(watching);
        std::optional<int> signal = co_await std::move(waiting);
        // An empty result means `watching` was cancelled, which is how this endless loop ends once
        // the progress line has stopped.
        if (!signal) co_return;
        // The task is asked to stop before the loop is told, so the "pausing…" line is not printed
        // ahead of the request.
        download.cancel();
        std::lock_guard lock(interrupts->mutex);
        ++interrupts->pending;
        interrupts->wake.cancel();
    }
}

// For reports that must go out whatever the path's bytes are: a name that is not UTF-8 is shown in
// a lossy form instead of failing a download that has already ended.
json::Value path_value_or_lossy(const std::filesystem::path& path) {
    auto value = path_json_value(path);
    return value ? std::move(*value) : json::Value(platform::lossy_utf8(path.native()));
}

}  // namespace

// For example, 1,000,000 bytes in 0.5 s give 2,000,000 bytes/s at first; 500,000 more in the next
// 0.5 s are an instant 1,000,000, and the average becomes 0.3 × 1,000,000 + 0.7 × 2,000,000 =
// 1,700,000.
void SpeedAverage::add(std::uint64_t previous_bytes, std::uint64_t bytes, double seconds) {
    const double elapsed = std::max(seconds, 0.001);
    // The comparison comes first because an unsigned subtraction would wrap to a huge number when
    // the count went back.
    const double grown = bytes > previous_bytes ? static_cast<double>(bytes - previous_bytes) : 0.0;
    const double instant = grown / elapsed;
    // An average of exactly 0 counts as no past, so after empty intervals at the start the first
    // one with data is taken whole, not at 0.3 of its speed.
    bytes_per_sec = bytes_per_sec == 0 ? instant : 0.3 * instant + 0.7 * bytes_per_sec;
}

std::uint64_t SpeedAverage::whole() const {
    // Written as a negated comparison so that NaN, which compares false with everything, also
    // gives 0.
    if (!(bytes_per_sec > 0)) return 0;
    constexpr double kTop = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
    // As a double the largest 64-bit value rounds up to 2^64, which no longer fits; hence `>=`,
    // since casting a double outside the integer's range is undefined.
    if (bytes_per_sec >= kTop) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(bytes_per_sec);
}

std::string progress_line(std::uint64_t done, std::optional<std::uint64_t> size, std::uint64_t speed,
                          std::size_t connections, std::size_t segments) {
    std::string percent;
    std::string total = "?";
    if (size) {
        // An empty file counts as one byte here to avoid dividing zero by zero; 0 of 0 bytes then
        // shows as 0.0%.
        const double whole = static_cast<double>(*size == 0 ? 1 : *size);
        percent = fmt::format("{:>5.1f}% ", 100.0 * static_cast<double>(done) / whole);
        total = fmt::format("{:.2f} MB", megabytes(*size));
    }
    // The carriage return draws each line over the one before, and the spaces at the end cover
    // what a slightly longer line left behind.
    return fmt::format("\r{}{:.2f} MB / {}  {:.2f} MB/s  conns {}  segs {}   ", percent, megabytes(done),
                       total, megabytes(speed), connections, segments);
}

json::Value progress_event(std::uint64_t done, std::optional<std::uint64_t> size, std::uint64_t speed,
                           std::size_t connections, std::size_t segments) {
    return json::Value::object({
        {"connections", connections, {}},
        {"downloaded", done, {}},
        {"event", "progress", {}},
        {"segments", segments, {}},
        {"size", size ? json::Value(*size) : json::Value(nullptr), {}},
        {"speed", speed, {}},
    });
}

std::size_t receiving_connections(const engine::Snapshot& snapshot) {
    std::size_t n = 0;
    // The comparison adds 1 for a row that is receiving and 0 for the others.
    for (const auto& row : snapshot.rows) n += row.state == net::ConnectionState::Receiving;
    return n;
}

std::expected<json::Value, CommandFailure> path_json_value(const std::filesystem::path& path) {
    if (!platform::is_valid_utf8(path.native()))
        return std::unexpected(
            CommandFailure::ordinary(std::string(i18n::translate("path contains invalid UTF-8 characters"))));
    return json::Value(path.native());
}

namespace {

// Takes the stop signals that came; with none, and the download running, waits for the next tick first and
// takes those that woke the wait. The count taken.
asio::awaitable<int> take_stops_after_tick(Interrupts& interrupts, const engine::DownloadHandle& handle,
                                           Clock::time_point& next_tick) {
    // A new token for each call, as the last one may have been cancelled already and would end the
    // wait at once.
    platform::CancelToken wake;
    int stops = 0;
    {
        // Taking the count and setting the token are one step under the lock: a signal before it
        // is in the count, and one after it cancels the new token, so none falls between.
        std::lock_guard lock(interrupts.mutex);
        stops = std::exchange(interrupts.pending, 0);
        interrupts.wake = wake;
    }
    // The end may have come while the previous token was in place, so `done` is checked again
    // after the swap; otherwise the loop could sleep a whole tick after the download ended.
    if (stops == 0 && !handle.join->done.is_cancelled()) {
        const bool ticked = co_await wake.wait_until(next_tick);
        if (ticked) {
            // Ticks keep to their schedule unless the loop falls behind. A tick due at 1.0 s and
            // handled at 1.1 s is followed by one at 1.5 s; handled at 1.9 s, the next is due at
            // once, and missed ticks are not made up in a burst.
            next_tick = std::max(next_tick + kTick, Clock::now());
        } else {
            std::lock_guard lock(interrupts.mutex);
            stops = std::exchange(interrupts.pending, 0);
        }
    }
    co_return stops;
}

// The progress since the last look, with the speed smoothed over the looks.
struct ProgressMeter {
    Clock::time_point previous_time;
    std::uint64_t previous_bytes = 0;
    SpeedAverage average;

    // Prints one progress line (or event); false once the download no longer runs.
    bool print(const engine::DownloadHandle& handle, bool json, std::ostream& out) {
        // The numbers and the decision to go on come from the same snapshot, so the line that ends
        // the loop shows the state in which the download stopped running.
        const engine::Snapshot s = engine::download_snapshot(handle);
        const auto now = Clock::now();
        average.add(previous_bytes, s.bytes_done, std::chrono::duration<double>(now - previous_time).count());
        previous_time = now;
        previous_bytes = s.bytes_done;
        const std::size_t connections = receiving_connections(s);
        if (json)
            print_json_line(
                out, progress_event(s.bytes_done, s.size, average.whole(), connections, s.segments.size()));
        else
            write(out, progress_line(s.bytes_done, s.size, average.whole(), connections, s.segments.size()));
        return keeps_printing(s.state);
    }
};

void report_saved(const engine::Finished& finished, double seconds, bool json, std::ostream& out,
                  std::ostream& err) {
    std::optional<std::string> warning;
    if (finished.checksum_warning)
        warning = i18n::format_named(
            i18n::translate(
                "the server's {algorithm} checksum didn't match; the file may still be fine (check it "
                "if it matters)"),
            {{"algorithm", engine::hash_display_name(*finished.checksum_warning)}});
    if (json) {
        json::Members members = {
            {"event", "done", {}},
            {"path", path_value_or_lossy(finished.path), {}},
            {"seconds", std::isfinite(seconds) ? json::Value(seconds) : json::Value(nullptr), {}},
            {"size", finished.size, {}},
        };
        if (warning) members.push_back({"warning", *warning, {}});
        print_json_line(out, json::Value::object(std::move(members)));
        return;
    }
    const std::string size = fmt::format("{:.2f}", megabytes(finished.size));
    const std::string taken = fmt::format("{:.1f}", seconds);
    write(out, i18n::format_named(i18n::translate("saved {path} ({size} MB) in {seconds}s"),
                                  {{"path", finished.path.string()}, {"size", size}, {"seconds", taken}}) +
                   "\n");
    // The warning goes to the error stream, leaving only the saved line on the output; in JSON it
    // is a member of the `done` event instead.
    if (warning)
        write(err, i18n::format_named(i18n::translate("warning: {warning}"), {{"warning", *warning}}) + "\n");
}

// A download that ended without its file: a failure, or a pause that says how to go on.
CommandOutcome report_stopped(const engine::DownloadFailure& error, const engine::Snapshot& last, bool json,
                              std::ostream& out) {
    // A cancelled download is what a stop signal leads to, so it is reported as a pause and counts
    // as success; the other kinds fail the command.
    if (error.kind() != engine::FailureKind::Cancelled)
        return std::unexpected(CommandFailure::ordinary(console_failure_text(error)));
    std::optional<std::filesystem::path> side;
    // Without a path there is no side file to name: JSON then gives a null state, and the text
    // form prints nothing.
    if (last.path) side = engine::resume_file_path(*last.path);
    if (json) {
        print_json_line(out, json::Value::object({
                                 {"event", "paused", {}},
                                 {"state", side ? path_value_or_lossy(*side) : json::Value(nullptr), {}},
                             }));
    } else if (side) {
        // Scripts look for this line in English; the command under it is never translated.
        write(out, std::string(i18n::translate("paused. continue with:")) +
                       fmt::format("\n  {} resume \"{}\"\n", kLauncherName, side->string()));
    }
    return CommandOutcome{};
}

}  // namespace

asio::awaitable<CommandOutcome> print_download_progress(engine::DownloadHandle handle, bool json,
                                                        std::ostream& out, std::ostream& err) {
    const auto executor = co_await asio::this_coro::executor;
    // Keeps the stop signals caught between the listener's waits and after the line stops.
    asio::signal_set keep_caught(executor, SIGINT, SIGTERM, SIGHUP);
    // Shared ownership, because the detached coroutines below may still hold it after this one has
    // returned.
    auto interrupts = std::make_shared<Interrupts>();
    platform::CancelToken watching;
    asio::co_spawn(executor, listen_for_stop(interrupts, handle.cancel, watching), asio::detached);
    asio::co_spawn(executor, wake_when_done(interrupts, handle.join), asio::detached);

    const auto start = Clock::now();
    // Starting from the bytes already there keeps a resumed download from counting them as speed:
    // with 700 MB on disk, the first interval measures only what came after.
    ProgressMeter meter{start, engine::download_snapshot(handle).bytes_done, {}};
    // The first tick is due at once, so the first line does not wait half a second.
    auto next_tick = start;
    for (;;) {
        const int stops = co_await take_stops_after_tick(*interrupts, handle, next_tick);
        // The newline in front leaves the last progress line standing; the next line's carriage
        // return then redraws below this message. JSON readers get no such notice.
        if (stops > 0 && !json) write(out, "\n" + std::string(i18n::translate("pausing…")) + "\n");
        if (!meter.print(handle, json, out)) break;
    }
    // Ends the listener. `keep_caught` lives until this coroutine returns, so a late signal still
    // does not kill the process during the final report.
    watching.cancel();
    if (!json) write(out, "\n");
    // Kept for report_stopped, which needs the file's path to name the side file.
    const engine::Snapshot last = engine::download_snapshot(handle);

    std::optional<engine::DownloadResult> result;
    // An exception from the task becomes an ordinary failure of the command and does not escape
    // into the runtime.
    try {
        auto waiting = engine::wait_download(handle);
        result = co_await std::move(waiting);
    } catch (...) {
        const std::string text = platform::describe_exception(std::current_exception());
        co_return std::unexpected(CommandFailure::ordinary(text));
    }
    // Counts from the start of the watch to the result, including the wait after the last progress
    // line.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!*result) co_return report_stopped(result->error(), last, json, out);
    report_saved(**result, seconds, json, out, err);
    co_return CommandOutcome{};
}

std::string console_failure_text(const engine::DownloadFailure& error) {
    // The log text is English, so it serves directly when that is the active language; others take
    // the translated text.
    if (i18n::language_index() == i18n::kEnglishIndex) return engine::failure_log_text(error);
    return console_text(engine::failure_text(error));
}

}  // namespace kzo::cli
