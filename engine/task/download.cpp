// The entry points: each makes the task's Job and spawns its run on the runtime.

#include "engine/task/download.hpp"

#include <asio/co_spawn.hpp>

#include <mutex>

#include "engine/failure/download_failure.hpp"
#include "engine/part/disk_error.hpp"
#include "engine/request/first_request.hpp"
#include "engine/resolve/first_answer_hold.hpp"
#include "engine/task/job.hpp"

namespace kzo::engine {

namespace fs = std::filesystem;

namespace {

// The result is stored, and the lock released, before `done` is cancelled, so code woken by the
// cancel finds the result and a free mutex.
asio::awaitable<void> run_and_keep(std::shared_ptr<Job> job) {
    auto running = run_job(job);
    DownloadResult result = co_await std::move(running);
    {
        std::lock_guard lock(job->outcome->mutex);
        job->outcome->result = std::move(result);
    }
    job->outcome->done.cancel();
}

DownloadHandle start(std::shared_ptr<Job> job) {
    // The handle takes the job's shared parts before the run is spawned, so caller and run work on
    // the same state from the start.
    DownloadHandle handle{job->running, job->cancel, job->outcome, job->own_limiter, job->finish_now};
    auto outcome = job->outcome;
    auto running = job->running;
    auto who = job->asked.target.dest.string();
    // An exception leaving the run skips the end of `run_and_keep`, so this handler does that work
    // instead: it keeps the exception, marks the run failed and cancels `done` last. It captures
    // just the pieces it needs, not the job.
    asio::co_spawn(job->strand, run_and_keep(job), [outcome, running, who](std::exception_ptr error) {
        if (!error) return;
        {
            std::lock_guard lock(outcome->mutex);
            outcome->thrown = error;
        }
        set_run_state(*running, RunState::Failed, who);
        outcome->done.cancel();
    });
    return handle;
}

// The common end of both `spawn_resume` overloads; the address is parsed here, so an unreadable
// one is refused before a job exists.
std::expected<DownloadHandle, DownloadFailure> resume_with(platform::Runtime& runtime, ResumeState state,
                                                           net::HeaderPairs headers,
                                                           DownloadOptions options) {
    auto url = net::Url::parse(state.url);
    if (!url)
        return std::unexpected(
            DownloadFailure(engine::fail::BadState{engine::BadStateWhy::AddressUnreadable, {}}));
    // `dest` is copied, not moved, because the whole state is handed to the job further down.
    Target target{std::move(headers), DestKind::File, state.dest, std::move(*url)};
    auto job = std::make_shared<Job>(runtime, std::move(target), std::move(options));
    job->asked.mode = StartMode::Resume;
    // A checksum the caller gave wins over the saved one. The job's options are read, since
    // `options` was moved into it above.
    if (!job->asked.options.checksum && state.checksum) job->asked.options.checksum = state.checksum;
    job->asked.resume = std::move(state);
    return start(std::move(job));
}

// A relative destination is taken against the folder the download starts in: the resume side file keeps
// the path, and a resume from another folder must still find the file.
Target anchored(Target target) {
    if (target.dest.is_relative()) {
        std::error_code ec;
        // Started in /home/u, dl/a.iso becomes /home/u/dl/a.iso. If the current folder can't be
        // determined, the path stays relative and the download still starts.
        if (fs::path whole = fs::absolute(target.dest, ec); !ec) target.dest = std::move(whole);
    }
    return target;
}

}  // namespace

void finish_download_now(const DownloadHandle& handle) {
    // Only raises the flag the handle got from its job; a handle without one is ignored.
    if (handle.finish_now) handle.finish_now->store(true);
}

DownloadHandle spawn_download(platform::Runtime& runtime, Target target, DownloadOptions options) {
    return start(std::make_shared<Job>(runtime, anchored(std::move(target)), std::move(options)));
}

DownloadHandle spawn_download(platform::Runtime& runtime, Target target, DownloadOptions options,
                              std::optional<FirstAnswer> first) {
    std::optional<OpenFirstAnswer> open;
    // The serialized addresses must be equal, so an answer for another link is never read as this
    // file's data.
    if (first && first->open && first->url == target.url.serialize() &&
        std::chrono::steady_clock::now() - first->taken_at < kFirstAnswerLife) {
        open = first->open->take();
    }
    // The lease, like the open answer and the fallback choice, is taken out of `first` before it
    // is closed below.
    std::shared_ptr<UnlockLease> lease = first ? first->lease : nullptr;
    // What the probe's fallbacks found holds for every request of the same link.
    if (first && first->url == target.url.serialize()) keep_fallback_choice(options, first->chosen);
    // Runs in every case, so an answer that is too old or belongs to another address is closed
    // too.
    if (first) first->close();
    // Without an open answer this is an ordinary fresh download, though `options` already carries
    // the probe's fallback choice.
    if (!open) return spawn_download(runtime, std::move(target), std::move(options));
    auto job = std::make_shared<Job>(runtime, open->strand, anchored(std::move(target)), std::move(options));
    job->disk.client = std::move(open->client);
    // Asked through the job, because `open->client` has just been moved from.
    job->running->server = job->disk.client->server();
    job->asked.first_open = std::move(open->resolved);
    // The answer came from the source's address: a download that reads on from it renews that one.
    if (job->asked.options.unlocker) job->learnt.lease = std::move(lease);
    return start(std::move(job));
}

std::expected<DownloadHandle, DownloadFailure> spawn_resume(platform::Runtime& runtime,
                                                            const fs::path& side_file,
                                                            net::HeaderPairs extra_headers,
                                                            DownloadOptions options) {
    // A bare file name has an empty parent path, which stands for the current folder.
    const fs::path folder = side_file.parent_path().empty() ? fs::path(".") : side_file.parent_path();
    // Checked before reading, so a missing folder isn't reported as a bad side file.
    if (auto error = folder_error(folder, side_file)) return std::unexpected(DownloadFailure(*error));
    auto state = deserialize_resume_state(side_file);
    if (!state)
        return std::unexpected(
            DownloadFailure(engine::fail::BadState{engine::BadStateWhy::SideFile, std::move(state.error())}));
    // The name comes from the side file: a.iso followed by `kResumeSuffix` gives a.iso, and a name
    // without that suffix is taken whole. This precedes the relative check, so a relative result
    // is made absolute there.
    if (state->dest.empty()) {
        std::string name = side_file.string();
        if (name.ends_with(kResumeSuffix)) name.resize(name.size() - kResumeSuffix.size());
        state->dest = name;
    }
    // A relative target was relative to the folder of the command that wrote it, which another folder's
    // resume does not know; the side file lies beside the target.
    if (state->dest.is_relative()) {
        std::error_code ec;
        // Only the file name of the saved path is kept: dl/a.iso with its side file in /data/dl
        // becomes /data/dl/a.iso, not /data/dl/dl/a.iso.
        state->dest = fs::absolute(side_file, ec).parent_path() / state->dest.filename();
    }
    return resume_with(runtime, std::move(*state), std::move(extra_headers), std::move(options));
}

std::expected<DownloadHandle, DownloadFailure> spawn_resume(platform::Runtime& runtime, ResumeState state,
                                                            DownloadOptions options) {
    // No side file path is given here, so the target's own folder is the one checked.
    const fs::path folder = state.dest.parent_path().empty() ? fs::path(".") : state.dest.parent_path();
    if (auto error = folder_error(folder, state.dest)) return std::unexpected(DownloadFailure(*error));
    return resume_with(runtime, std::move(state), {}, std::move(options));
}

DownloadHandle spawn_resume_from_side_file(platform::Runtime& runtime, const fs::path& side_file,
                                           Target target, DownloadOptions options,
                                           std::uint64_t bytes_already) {
    auto job = std::make_shared<Job>(runtime, std::move(target), std::move(options));
    // The side file isn't read here but left to the run as a hint, which is why this returns a
    // plain handle and no error.
    job->asked.mode = StartMode::ResumeOrFresh;
    job->asked.side_file_hint = side_file;
    // Written without the lock, as the run isn't spawned and no handle has been given out yet.
    job->running->bytes_done = bytes_already;
    return start(std::move(job));
}

DownloadHandle spawn_continue_by_name(platform::Runtime& runtime, const fs::path& side_file, Target target,
                                      DownloadOptions options) {
    auto job = std::make_shared<Job>(runtime, std::move(target), std::move(options));
    job->asked.mode = StartMode::ContinueOrFresh;
    job->asked.side_file_hint = side_file;
    return start(std::move(job));
}

std::optional<ResumeState> finished_resume_state(const DownloadHandle& handle) {
    if (!handle.running) return std::nullopt;
    const RunningDownload& run = *handle.running;
    // Held until the return, so that all copied fields belong to the same moment.
    std::lock_guard lock(run.mutex);
    // An unknown answer about ranges counts as no, and the size must be known because it also
    // becomes the part length.
    if (run.state != RunState::Complete || run.resumable != Tri::Yes || !run.size) return std::nullopt;
    ResumeState state;
    state.url = run.url;
    // Set only when the download ended up at another address than the one asked for.
    if (!run.current_url.empty() && run.current_url != run.url) state.final_url = run.current_url;
    // `path` is where the file really went, which differs from `dest` when it was saved beside an
    // existing one.
    state.dest = run.path.value_or(run.dest);
    state.size = run.size;
    state.etag = run.validators.etag;
    state.last_modified = run.validators.last_modified;
    state.ranges = true;
    // The whole file is there: for 1000 bytes, both size and part length are 1000.
    state.part_length = run.size;
    state.finished = true;
    return state;
}

}  // namespace kzo::engine
