// The end of a download whose data is complete: the checksum verified, the part file sealed and
// renamed into place (beside an existing file unless it may replace it), times and marks set, the side
// file removed.

#include <sys/stat.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <system_error>

#include "engine/failure/download_failure.hpp"
#include "engine/naming/fit.hpp"
#include "engine/part/disk_error.hpp"
#include "engine/part/origin_mark.hpp"
#include "engine/paths/inside.hpp"
#include "engine/task/job.hpp"
#include "safesave/rename.hpp"

namespace kzo::engine {

namespace fs = std::filesystem;

namespace {

std::optional<std::time_t> http_time(const std::string& text) {
    std::tm tm{};
    const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    if (!end || *end != '\0') return std::nullopt;
    const std::time_t t = timegm(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return t;
}

// Moves the finished part file into place and gives its final path.
// A failed rename, mapped like every other error on the download's files (a vanished folder is DriveGone).
DownloadFailure rename_error(const platform::IoError& error, const fs::path& target) {
    if (error.os_code != 0) return disk_error(error.os_code, target);
    return DownloadFailure::io(error);
}

// A link at the name that leads to nothing (or to itself): the name is free, and the rename replaces the
// link itself; nothing is written where it pointed.
bool link_to_nothing(const platform::OpenedFolder& folder, const std::string& name) {
    if (folder.type_of(name) != fs::file_type::symlink) return false;
    std::error_code ec;
    const fs::file_status behind = fs::status(folder.path() / name, ec);
    return ec || behind.type() == fs::file_type::not_found;
}

// Through the target's folder, opened once: a link swapped in for its path since leads nothing elsewhere.
std::expected<fs::path, DownloadFailure> place_file(Job& job, const platform::OpenedFolder& folder,
                                                    const fs::path& part_path, const fs::path& target) {
    const std::string part = part_path.filename().string();
    auto moved = folder.rename_no_replace(part, target.filename().string());
    if (!moved && moved.error().kind == platform::IoErrorKind::AlreadyExists &&
        link_to_nothing(folder, target.filename().string()))
        moved = folder.rename(part, target.filename().string());
    if (moved) return target;
    if (moved.error().kind != platform::IoErrorKind::AlreadyExists)
        return std::unexpected(rename_error(moved.error(), target));
    if (job.asked.options.replace_mark) {
        const safesave::RenameSteps in_folder{[&folder](const fs::path& from, const fs::path& to) {
                                                  return folder.rename(from.filename().string(),
                                                                       to.filename().string());
                                              },
                                              {}};
        auto replaced = safesave::rename_with_retry(part_path, target, in_folder);
        if (!replaced) return std::unexpected(rename_error(replaced.error(), target));
        return target;
    }
    for (int tries = 0; tries < 100; ++tries) {
        const fs::path beside =
            unique_path_in(*job.asked.paths, target.parent_path(), target.filename().string());
        auto claim = claim_file_name(*job.asked.paths, beside);
        if (!claim) continue;
        auto placed = folder.rename_no_replace(part, beside.filename().string());
        if (placed) {
            job.log("Saved beside the existing file: " + beside.filename().string());
            return beside;
        }
        if (placed.error().kind != platform::IoErrorKind::AlreadyExists) {
            return std::unexpected(rename_error(placed.error(), beside));
        }
    }
    return std::unexpected(DownloadFailure(engine::fail::InUse{target.string()}));
}

void set_after_fraction(Job& job, std::optional<float> fraction) {
    std::lock_guard lock(job.running->mutex);
    job.running->after_fraction = fraction;
}

struct HashProgress {
    std::atomic<std::uint64_t> read{0};
    std::atomic<bool> done{false};
};

// While the pool reads the file again, the shared state shows how much of it has been hashed.
asio::awaitable<void> show_hash_progress(std::shared_ptr<Job> job, std::shared_ptr<HashProgress> progress,
                                         std::uint64_t size) {
    for (;;) {
        co_await platform::sleep_for(std::chrono::milliseconds(100));
        if (progress->done.load()) co_return;
        const double read = static_cast<double>(progress->read.load());
        set_after_fraction(*job, size == 0 ? 1.0F : static_cast<float>(std::min(1.0, read / size)));
    }
}

// The checksums verified: hashed while written when one connection wrote the file in order, else read
// once for all. Gives the algorithm of a server's checksum that did not match (a warning, not a failure).
asio::awaitable<std::expected<std::optional<HashAlgo>, DownloadFailure>> verify_checksums(
    std::shared_ptr<Job> job, fs::path part_path) {
    const auto expected = job->checksums();
    if (expected.empty()) co_return std::nullopt;
    job->set_state(RunState::Verifying, [](RunningDownload& running) { running.after_fraction = 0.0F; });
    for (const Hash& h : expected)
        job->log("Verifying the " + std::string(hash_display_name(h.algo)) + " checksum");
    const std::uint64_t size =
        job->learnt.facts.size.value_or(job->transfer.planner ? job->transfer.planner->bytes_done() : 0);
    auto digests = job->disk.stream_digest ? job->disk.stream_digest->finish(size) : std::nullopt;
    job->disk.stream_digest.reset();
    if (digests) {
        set_after_fraction(*job, 1.0F);
        co_return check_digests(expected, *digests);
    }
    auto progress = std::make_shared<HashProgress>();
    asio::co_spawn(job->strand, show_hash_progress(job, progress, size), asio::detached);
    auto verify = [part_path, expected, progress] {
        return verify_file_multi(part_path, expected, &progress->read);
    };
    auto verified = co_await on_pool(*job, std::move(verify));
    progress->done = true;
    set_after_fraction(*job, 1.0F);
    co_return verified;
}

// The part file synced and closed, and the resume state saved as finished: a crash before the rename
// then needs only the end.
asio::awaitable<std::optional<DownloadFailure>> seal(std::shared_ptr<Job> job) {
    // A checkpoint a connection started at its end would otherwise write the side file after its removal.
    job->transfer.checkpoints.finishing = true;
    while (job->transfer.checkpoints.running) co_await platform::sleep_for(std::chrono::milliseconds(5));
    job->set_state(RunState::Finishing, [](RunningDownload& running) { running.after_fraction.reset(); });
    ResumeState state = job->resume_state_now();
    state.finished = true;
    auto part = job->disk.part;
    const fs::path side = resume_file_path(job->disk.file);
    auto sealing = [part, state, side, roots = job->asked.options.write_roots,
                    folder = job->disk.folder]() -> std::expected<void, DownloadFailure> {
        if (part) {
            if (auto synced = part->sync(); !synced) return synced;
            part->close();
        }
        if (auto outside = outside_roots(roots, side.parent_path()))
            return std::unexpected(DownloadFailure(std::move(*outside)));
        (void)save_side_file(state, folder.get(), side);
        return {};
    };
    auto sealed = co_await on_pool(*job, std::move(sealing));
    if (!sealed) co_return std::move(sealed.error());
    job->disk.part.reset();
    co_return std::nullopt;
}

void set_file_time(const platform::OpenedFolder& folder, const fs::path& file, std::time_t mtime) {
    struct timespec times[2];
    times[0].tv_sec = mtime;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    (void)utimensat(folder.native_handle(), file.filename().c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Renames the part file into place, sets its time (when asked) and its origin mark, and removes the side
// file; gives where the file went.
asio::awaitable<std::expected<fs::path, DownloadFailure>> place(std::shared_ptr<Job> job,
                                                                fs::path part_path) {
    const std::optional<std::time_t> mtime =
        job->asked.options.set_creation_date && job->learnt.facts.validators.last_modified
            ? http_time(*job->learnt.facts.validators.last_modified)
            : std::nullopt;
    const std::string address =
        job->asked.options.finish_context ? job->asked.options.finish_context->address : job->running->url;
    const std::optional<std::string> referer = job->asked.options.finish_context
                                                   ? job->asked.options.finish_context->referer
                                                   : job->asked.options.extras.referer;
    auto placing = [job, part_path, mtime, address, referer]() -> std::expected<fs::path, DownloadFailure> {
        // A folder that leads elsewhere now fails the download with why, though the folder opened at the
        // start would still take the file.
        if (auto outside = outside_roots(job->asked.options.write_roots, job->disk.file.parent_path()))
            return std::unexpected(DownloadFailure(std::move(*outside)));
        std::shared_ptr<const platform::OpenedFolder> folder = job->disk.folder;
        if (!folder) {
            auto opened = open_folder_inside(job->asked.options.write_roots, job->disk.file.parent_path());
            if (!opened) return std::unexpected(DownloadFailure(std::move(opened.error())));
            folder = std::make_shared<const platform::OpenedFolder>(std::move(*opened));
        }
        auto placed = place_file(*job, *folder, part_path, job->disk.file);
        if (!placed) return placed;
        if (mtime) set_file_time(*folder, *placed, *mtime);
        if (job->asked.options.mark_origin)
            mark_of_the_web(*folder, placed->filename().string(), address,
                            referer ? std::optional<std::string_view>(*referer) : std::nullopt);
        (void)folder->remove_file(resume_file_path(job->disk.file).filename().string());
        return placed;
    };
    co_return co_await on_pool(*job, std::move(placing));
}

// The shared state shows the finished file.
Finished complete(Job& job, const fs::path& placed, std::optional<HashAlgo> warning) {
    job.disk.claim.reset();
    job.disk.reservation.reset();
    const std::uint64_t final_size =
        job.learnt.facts.size.value_or(job.transfer.planner ? job.transfer.planner->bytes_done() : 0);
    {
        std::lock_guard lock(job.running->mutex);
        job.running->path = placed;
        job.running->checksum_warning = warning;
        job.running->bytes_done = final_size;
        job.running->size = final_size;
        job.running->speed = 0;
        for (auto& row : job.running->rows) row.speed = 0;
    }
    job.publish_progress();
    job.log("Complete: " + placed.string());
    job.set_state(RunState::Complete);
    return Finished{placed, final_size, warning};
}

}  // namespace

// Verifies, renames into place, sets the time and the marks, removes the side file.
asio::awaitable<DownloadResult> finish(std::shared_ptr<Job> job) {
    const fs::path part_path = part_file_path(job->disk.file);
    auto verifying = verify_checksums(job, part_path);
    auto checked = co_await std::move(verifying);
    if (!checked) co_return co_await end_failed(job, std::move(checked.error()));
    const std::optional<HashAlgo> warning = *checked;
    if (warning) job->log(server_checksum_warning(*warning));
    if (auto failed = co_await seal(job)) co_return co_await end_failed(job, std::move(*failed));
    auto placing = place(job, part_path);
    auto placed = co_await std::move(placing);
    if (!placed) co_return co_await end_failed(job, std::move(placed.error()));
    if (job->asked.options.extras.file_hook) job->asked.options.extras.file_hook(*placed);
    co_return complete(*job, *placed, warning);
}

}  // namespace kzo::engine
