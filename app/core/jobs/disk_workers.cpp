/*
 * Does the slow file work around moves and copies: settling half-done moves, comparing files,
 * measuring free space and flushing copies. The two start_ functions wrap a blocking call in a
 * worker that sends its result first and wakes the owner after, so the owner finds the report when
 * it looks; when no thread starts they log that and return the error. settle_cut_short_move judges
 * only by what is on the disk, through new_part_confirmed for an unfinished download and
 * same_bytes for a finished one.
 */
#include "app/core/jobs/disk_workers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include "engine/naming/suffixes.hpp"
#include "engine/part/free_space.hpp"
#include "engine/part/resume_state.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "kzo_app::jobs";

// Both files read whole and alike.
bool same_bytes(const fs::path& a, const fs::path& b) {
    std::ifstream one(a, std::ios::binary);
    std::ifstream two(b, std::ios::binary);
    if (!one || !two) return false;
    std::vector<char> x(1 << 16), y(1 << 16);
    for (;;) {
        one.read(x.data(), static_cast<std::streamsize>(x.size()));
        two.read(y.data(), static_cast<std::streamsize>(y.size()));
        const auto n = one.gcount();
        if (n != two.gcount() || !std::equal(x.begin(), x.begin() + n, y.begin())) return false;
        // A short read sets eof, so a file of 100,000 bytes ends on its second round with 34,464
        // bytes, while one of exactly 65,536 needs a second round that reads 0. A read error sets
        // bad and makes the answer no, so a file not read to its end does not pass as alike.
        if (n == 0 || one.eof() || two.eof()) return one.eof() == two.eof() && !one.bad() && !two.bad();
    }
}

// The copy at the new place counts only when its side file reads and its part file is there, as long as
// the state says (or, without a length in the state, as long as the old one).
bool new_part_confirmed(const fs::path& new_part, const fs::path& new_side, const fs::path& old_part) {
    const auto state = engine::read_resume_state(new_side);
    if (!state) return false;
    const auto have = platform::regular_file_size(new_part);
    if (!have) return false;
    // A longer file passes, a shorter one does not: with 5,000 bytes recorded, 5,200 on disk are
    // confirmed and 4,900 are not.
    if (state->part_length) return *have >= *state->part_length;
    const auto old_size = platform::regular_file_size(old_part);
    // With no old part file to measure there is nothing to compare, and the readable side file
    // decides.
    return !old_size || *have == *old_size;
}

}  // namespace

fs::path settle_cut_short_move(const fs::path& old_place, const fs::path& new_place) {
    const fs::path old_part = engine::part_file_path(old_place);
    const fs::path old_side = engine::resume_file_path(old_place);
    const fs::path new_part = engine::part_file_path(new_place);
    const fs::path new_side = engine::resume_file_path(new_place);
    fs::path at = old_place;

    // One of these four files at either place marks the download as unfinished; the target files
    // themselves are compared only when there are none.
    const bool unfinished = platform::path_present(old_part) || platform::path_present(old_side) ||
                            platform::path_present(new_part) || platform::path_present(new_side);
    if (unfinished) {
        if (platform::path_present(new_side) && new_part_confirmed(new_part, new_side, old_part)) {
            // The side file is written last: a readable one beside a whole part file means the move went
            // through, and only then may the old copy go.
            platform::remove_quietly(old_part);
            // If the process ends between the two removals, the next settle takes this branch
            // again, since a missing old part file no longer has to match.
            platform::remove_quietly(old_side);
            at = new_place;
        } else if (!platform::path_present(old_part) && platform::path_present(new_part)) {
            std::error_code ec;
            fs::rename(new_part, old_part, ec);
            if (ec) {
                // The part file could not be brought back, so the download stays where its part
                // file is.
                at = new_place;
            } else if (platform::path_present(new_side) && !platform::path_present(old_side)) {
                fs::rename(new_side, old_side, ec);
                if (ec) platform::remove_quietly(new_side);
            } else {
                platform::remove_quietly(new_side);
            }
        } else if (platform::path_present(old_part)) {
            // The new place holds at most a partial copy; the old part file is the download.
            platform::remove_quietly(new_part);
            if (platform::path_present(old_side)) platform::remove_quietly(new_side);
        }
    } else {
        // A finished file: the new copy counts once it holds the same bytes; anything less is a copy cut
        // short and goes, the old file staying the download.
        const auto old_size = platform::regular_file_size(old_place);
        const auto new_size = platform::regular_file_size(new_place);
        // With the old file gone there is nothing to compare or fall back to, so the new place is
        // the answer whatever it holds.
        if (!old_size) {
            at = new_place;
        } else if (new_size && *old_size == *new_size && same_bytes(old_place, new_place)) {
            platform::remove_quietly(old_place);
            at = new_place;
        } else if (new_size) {
            platform::remove_quietly(new_place);
        }
    }
    log::info(kTarget, "move: one cut short settled at " + at.string());
    return at;
}

std::expected<void, std::string> start_cut_short_move(std::uint64_t id, fs::path old_place,
                                                      fs::path new_place,
                                                      platform::Sender<MoveFromReport> report, Wake wake,
                                                      const WorkerStart& start) {
    auto started =
        start("cut-short move", [id, old_place = std::move(old_place), new_place = std::move(new_place),
                                 report = std::move(report), wake = std::move(wake)] {
            fs::path chosen = settle_cut_short_move(old_place, new_place);
            report.send(MoveFromReport{id, chosen, true});
            if (wake) wake();
        });
    if (!started) log_no_thread("cut-short move", started.error());
    return started;
}

std::expected<void, std::string> start_duplicate_look(fs::path path,
                                                      std::function<bool(const fs::path&)> test,
                                                      platform::Sender<bool> answer,
                                                      const platform::Clock& clock, const WorkerStart& start,
                                                      Wake wake) {
    // The clock is captured by reference and must outlive the worker; the path, the test and the
    // sender are the worker's own.
    auto started = start("duplicate", [path = std::move(path), test = std::move(test),
                                       answer = std::move(answer), &clock, wake = std::move(wake)] {
        auto began = clock.steady_now();
        bool yes = test(path);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock.steady_now() - began);
        if (took >= std::chrono::seconds(1))
            log::info(kTarget, "duplicate: a finished file took " + std::to_string(took.count()) +
                                   " ms to look at, beside the window");
        answer.send(yes);
        if (wake) wake();
    });
    if (!started) log_no_thread("duplicate", started.error());
    return started;
}

std::optional<SpaceShortfall> space_shortfall(std::uint64_t needed, std::optional<std::uint64_t> free) {
    if (!free) return std::nullopt;
    // Near the top of the range, adding the reserve would wrap to a small number and let the copy
    // pass, so the sum stops at UINT64_MAX.
    std::uint64_t wanted = needed > UINT64_MAX - kCopyReserve ? UINT64_MAX : needed + kCopyReserve;
    if (*free >= wanted) return std::nullopt;
    // The report carries the bare need, without the reserve: with 1,000,000,000 needed and
    // 1,100,000,000 free, the 1,134,217,728 wanted are not there, and the result shows a need
    // smaller than the free space.
    return SpaceShortfall{needed, *free};
}

std::optional<SpaceShortfall> free_space_shortfall(const fs::path& path, std::uint64_t needed) {
    auto space = engine::check_free_space(path);
    return space_shortfall(needed, space ? std::optional<std::uint64_t>(space->free) : std::nullopt);
}

platform::IoResult<void> durable_copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec) return std::unexpected(platform::IoError::from_errno(ec.value()));
    int fd = ::open(to.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return platform::last_os_error();
    if (::fsync(fd) != 0) {
        // close() may change errno, so the reason for the failed flush is saved first.
        int code = errno;
        ::close(fd);
        return std::unexpected(platform::IoError::from_errno(code));
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0) return platform::last_os_error();
    return {};
}

}  // namespace kzo::app
