#pragma once
// Watching one download of `get` or `resume` to its end: the live progress line or `progress` events,
// Ctrl+C as a pause, and the closing `done` / `paused` report.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "cli/dispatch.hpp"
#include "engine/failure/download_failure.hpp"
#include "engine/request/running.hpp"
#include "json/value.hpp"

namespace kzo::cli {

// The launcher users call; the pause message tells them to run it again.
inline constexpr std::string_view kLauncherName = "kivodownloadmanager-cli";

// A smoothed speed: the first interval's speed as is, then 0.3 of each new interval and 0.7 of the past.
struct SpeedAverage {
    double bytes_per_sec = 0;
    // `seconds` is floored at a millisecond; bytes going backwards count as none.
    void add(std::uint64_t previous_bytes, std::uint64_t bytes, double seconds);
    // Truncated, 0 when negative, the largest 64-bit value when above it.
    std::uint64_t whole() const;
};

// "\r 42.0% 1.00 MB / 2.38 MB  0.50 MB/s  conns 3  segs 4   ": no percentage and "?" for an unknown size.
std::string progress_line(std::uint64_t done, std::optional<std::uint64_t> size, std::uint64_t speed,
                          std::size_t connections, std::size_t segments);

json::Value progress_event(std::uint64_t done, std::optional<std::uint64_t> size, std::uint64_t speed,
                           std::size_t connections, std::size_t segments);

// A failure as the console shows it: in English the failure's own display text, as the download's log has
// it; in another language the catalogue's text, around the detail the server or system gave, the isolating
// marks kept only for a right-to-left language, where they keep the detail in its place (a left-to-right
// console would print them as stray characters).
std::string console_failure_text(const engine::DownloadFailure& error);

// The connections that are receiving data now.
std::size_t receiving_connections(const engine::Snapshot& snapshot);

// A path as a JSON string; a path that is not UTF-8 fails.
std::expected<json::Value, CommandFailure> path_json_value(const std::filesystem::path& path);

// Runs on the command's runtime until the download has ended; finished and paused are successes, a failed
// download is the command's failure with the engine's text.
asio::awaitable<CommandOutcome> print_download_progress(engine::DownloadHandle handle, bool json,
                                                        std::ostream& out, std::ostream& err);

}  // namespace kzo::cli
