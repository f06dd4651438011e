/*
 * Runs a whole pick download as one coroutine. download_zip_picks owns the inputs, lets take_out
 * do the work and passes its outcome to end_download, which settles the shared running state.
 * take_out reads the ZIP's table, has match_zip_picks turn the picks into jobs, then handles the
 * unfinished ones in turn: a ranged request on the executor, then read_zip_entry on the blocking
 * pool. The sink travels into each blocking job and back, so two entries can't be written at once.
 */
#include "extract/remote_zip_picks.hpp"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <cassert>
#include <exception>

#include "engine/failure/download_failure.hpp"
#include "engine/net/http/request.hpp"
#include "engine/request/send_request.hpp"

namespace kzo::extract {

namespace {

using engine::DownloadFailure;

void end_download(engine::RunningDownload& running, const std::expected<void, DownloadFailure>& outcome,
                  const std::filesystem::path& path) {
    std::lock_guard lock(running.mutex);
    for (auto& row : running.rows) {
        if (row.state == net::ConnectionState::Connecting || row.state == net::ConnectionState::Receiving ||
            row.state == net::ConnectionState::Retrying) {
            row.state = net::ConnectionState::Idle;
        }
        row.speed = 0;
    }
    running.speed = 0;
    if (!outcome) {
        // A cancel isn't a failure: the state becomes Stopped and no error is stored.
        if (outcome.error().get<net::fail::Cancelled>()) {
            running.state = engine::RunState::Stopped;
            return;
        }
        running.state = engine::RunState::Failed;
        running.error = outcome.error();
        return;
    }
    running.state = engine::RunState::Complete;
    running.path = path;
    if (running.size) running.bytes_done = *running.size;
}

// Holds `inputs` by reference across its waits, so the caller has to keep them alive until it
// ends.
asio::awaitable<std::expected<void, DownloadFailure>> take_out(ZipPickInputs& inputs,
                                                               asio::any_io_executor executor) {
    auto opened = open_remote_zip(executor, inputs.address, inputs.headers, inputs.options);
    if (!opened) co_return std::unexpected(std::move(opened.error()));
    RemoteZip remote = std::move(*opened);
    remote.cancel = inputs.cancel;

    auto reading = read_zip_directory(remote, inputs.known_size, false);
    auto listing = co_await std::move(reading);
    if (!listing) co_return std::unexpected(std::move(listing.error()));
    auto jobs = match_zip_picks((*listing)->entries, inputs.picks, inputs.done);
    if (!jobs) co_return std::unexpected(DownloadFailure(engine::fail::Zip{std::move(jobs.error())}));

    // Sizes are unpacked ones and finished picks count too: with 100, 200 and 300 bytes and the
    // first done, the download starts at 100 of 600.
    std::uint64_t total = 0;
    std::uint64_t done_bytes = 0;
    for (const auto& job : *jobs) {
        total += job.entry.size;
        if (job.done) done_bytes += job.entry.size;
    }
    {
        // The lock ends with this block, before the next wait. ZipEntryReader later updates the
        // one segment and the one row set here.
        std::lock_guard lock(inputs.running->mutex);
        inputs.running->state = engine::RunState::Downloading;
        inputs.running->size = total;
        inputs.running->bytes_done = done_bytes;
        inputs.running->segments = {engine::Segment{0, done_bytes, total}};
        inputs.running->rows = {engine::ConnectionRow{}};
    }

    const auto options_limiter = inputs.options ? inputs.options->limiter : nullptr;
    const auto file_hook = inputs.options ? inputs.options->extras.file_hook : nullptr;
    for (const auto& job : *jobs) {
        if (job.done) continue;
        const EntryRange range = entry_range(job.entry);
        auto requesting = request_zip_range(remote, range.start, range.length);
        auto answer = co_await std::move(requesting);
        if (!answer) co_return std::unexpected(std::move(answer.error()));
        {
            std::lock_guard lock(inputs.running->mutex);
            if (!inputs.running->rows.empty())
                inputs.running->rows.front().state = net::ConnectionState::Receiving;
        }
        // A new slot per entry, shared by the body and the entry reader, keeps one entry's fault
        // from being taken for another's.
        auto slot = std::make_shared<FaultSlot>();
        ZipBodyReader body(executor, std::move(*answer), inputs.cancel, inputs.limiter, slot, range.length,
                           options_limiter);
        // `file_hook` is captured by reference, which relies on this coroutine waiting for the job
        // below. That wait also leaves the executor free, as it must be, since the job blocks on
        // chunks fetched there.
        auto work = [body = std::move(body), entry = job.entry, slot, running = inputs.running,
                     sink = std::move(inputs.sink), base = done_bytes, &file_hook]() mutable {
            return read_zip_entry(std::move(body), std::move(entry), std::move(slot), std::move(running),
                                  std::move(sink), base, file_hook);
        };
        std::optional<EntryOutcome> outcome;
        std::string thrown;
        try {
            auto running_work = inputs.runtime->blocking(std::move(work));
            outcome.emplace(co_await std::move(running_work));
        } catch (...) {
            thrown = platform::describe_exception(std::current_exception());
        }
        if (!outcome) {
            // The sink went down with the job.
            co_return std::unexpected(
                DownloadFailure::io(platform::IoError::make(platform::IoErrorKind::Other, thrown)));
        }
        inputs.sink = std::move(outcome->sink);
        if (!outcome->result) co_return std::unexpected(std::move(outcome->result.error()));
        // Raised only after success, so it is the right base for the next entry's progress.
        done_bytes += job.entry.size;
        std::lock_guard lock(inputs.finished->mutex);
        inputs.finished->files.push_back(ExtractedFile{job.entry.name, std::move(outcome->result->path)});
    }
    co_return std::expected<void, DownloadFailure>{};
}

}  // namespace

// Directories and links are passed over, so a pick naming one is Missing. With equal names the
// first in the table wins. Finished picks are checked like the rest and only marked done, so a
// fault in one of them still stops the download.
std::expected<std::vector<ZipJob>, ZipFault> match_zip_picks(const std::vector<ZipEntry>& entries,
                                                             const std::vector<std::string>& picks,
                                                             const std::vector<std::string>& done) {
    std::vector<ZipJob> jobs;
    jobs.reserve(picks.size());
    for (const auto& pick : picks) {
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const ZipEntry& e) {
            return e.name == pick && !e.is_dir && !e.is_link;
        });
        if (found == entries.end()) return std::unexpected(zip_fault(ZipFaultKind::Missing));
        if (found->encrypted) return std::unexpected(zip_fault(ZipFaultKind::Encrypted));
        if (found->method != 0 && found->method != 8) return std::unexpected(zip_method(found->method));
        jobs.push_back(ZipJob{*found, std::find(done.begin(), done.end(), pick) != done.end()});
    }
    return jobs;
}

asio::awaitable<void> download_zip_picks(ZipPickInputs inputs) {
    assert(inputs.runtime && inputs.running && inputs.sink);
    // take_out uses the list without a test, so one is made when the caller gave none.
    if (!inputs.finished) inputs.finished = std::make_shared<ExtractedFiles>();
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    auto taking = take_out(inputs, executor);
    const auto outcome = co_await std::move(taking);
    end_download(*inputs.running, outcome, inputs.path);
}

void spawn_zip_picks(platform::Runtime& runtime, ZipPickInputs inputs) {
    if (!inputs.runtime) inputs.runtime = &runtime;
    // The strand runs the task's steps one at a time even on a runtime with several threads;
    // take_out hands this same executor to the body readers.
    auto strand = asio::make_strand(runtime.executor());
    // The task reports through the running state; nothing of it is left to rethrow.
    asio::co_spawn(strand, download_zip_picks(std::move(inputs)), [](std::exception_ptr) {});
}

}  // namespace kzo::extract
