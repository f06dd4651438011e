#pragma once
// Disk work that must not hold up the owning thread: settling a move of a download's files that the
// previous run cut short, looking whether a finished file is already on disk, the free-space check before a
// copy, and a copy that is on the disk before it counts as done. Each worker sends one report on a channel.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/core/jobs/worker_start.hpp"
#include "app/core/ports/move_failure.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/channel.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::app {

// A report of a move out of a download's `move_from` place.
struct MoveFromReport {
    std::uint64_t id = 0;
    std::filesystem::path path;  // where the download is now; a settled move has no failure to carry
    bool cut_short = false;
    bool operator==(const MoveFromReport&) const = default;
};

// A move the previous run left unfinished, and the channel of its thread's report.
struct InterruptedMove {
    std::uint64_t id = 0;
    platform::Receiver<MoveFromReport> channel;
};

// Settles a move that stopped halfway, on the calling thread; gives where the download is now. `old_place`
// is the target path the download had (`move_from`), `new_place` its target path now (`dest`). Nothing at
// the old place is deleted unless the new place holds a complete, readable copy.
std::filesystem::path settle_cut_short_move(const std::filesystem::path& old_place,
                                            const std::filesystem::path& new_place);

// Runs settle_cut_short_move on a thread named "cut-short move", sends the report and wakes the owner. When
// no thread can be had the move is settled nowhere: the error comes back and nothing is sent.
std::expected<void, std::string> start_cut_short_move(std::uint64_t id, std::filesystem::path old_place,
                                                      std::filesystem::path new_place,
                                                      platform::Sender<MoveFromReport> report, Wake wake,
                                                      const WorkerStart& start);

// Runs the caller's test of the path on a thread named "duplicate", sends its answer and wakes the owner; a
// test of a second or more is logged. The clock times the test.
std::expected<void, std::string> start_duplicate_look(std::filesystem::path path,
                                                      std::function<bool(const std::filesystem::path&)> test,
                                                      platform::Sender<bool> answer,
                                                      const platform::Clock& clock, const WorkerStart& start,
                                                      Wake wake = {});

inline constexpr std::uint64_t kCopyReserve = 134'217'728;  // 128 MiB kept free beyond what a copy needs

// None when `free` is unknown or holds `needed` plus the reserve.
std::optional<SpaceShortfall> space_shortfall(std::uint64_t needed, std::optional<std::uint64_t> free);
// The same for the volume that holds `path` (its nearest existing folder).
std::optional<SpaceShortfall> free_space_shortfall(const std::filesystem::path& path, std::uint64_t needed);

// Copies the file (never over an existing one) and flushes the copy to the disk; the first failure.
platform::IoResult<void> durable_copy(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kzo::app
