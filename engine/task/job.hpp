#pragma once
// The inside of one download task: the state its steps and connection workers share. Everything here runs
// on the download's strand, so only RunningDownload (read by other threads) needs its lock.

#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/failure/download_failure.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/net/http/browser_client.hpp"
#include "engine/part/part_file.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/part/stream_digest.hpp"
#include "engine/paths/claims.hpp"
#include "engine/paths/saving.hpp"
#include "engine/plan/planner.hpp"
#include "engine/request/client.hpp"
#include "engine/request/options.hpp"
#include "engine/request/running.hpp"
#include "engine/request/unlock_lease.hpp"
#include "engine/task/file_facts.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::engine {

enum class StartMode { Fresh, Resume, ResumeOrFresh, ContinueOrFresh };

struct FtpJob;

struct WorkerSlot {
    WorkerId id = 0;
    bool active = false;  // its coroutine runs
    bool receiving = false;
    bool whole_body = false;        // it reads an answer that holds the whole file from its first byte
    platform::CancelToken attempt;  // cancelled to drop this connection (slow, stop)
    bool reconnect = false;         // the drop asks for a new connection, not an end
    std::chrono::steady_clock::time_point receiving_since{};
    std::uint64_t bytes = 0;  // received on this connection
    std::uint64_t bytes_at_tick = 0;
    double speed = 0;
    std::uint32_t refusals = 0;  // 403s in a row
    std::vector<std::chrono::steady_clock::time_point> reconnects;
    std::optional<engine::DownloadFailure> last_error;
};

// When a checkpoint saves the resume state, and whether one may.
struct Checkpoints {
    bool running = false;
    bool finishing = false;     // the end has begun: no checkpoint may write the side file again
    std::uint64_t written = 0;  // bytes written since the last one
    std::chrono::steady_clock::time_point last{};
    std::chrono::milliseconds interval{2000};
};

// What the download was asked to be: fixed once the task starts, but for a resume given up.
struct AskedFor {
    Target target;
    DownloadOptions options;
    // The claims and reservations the download takes: the options' tables, or its own when it runs alone.
    std::shared_ptr<PathTables> paths;
    StartMode mode = StartMode::Fresh;
    std::filesystem::path side_file_hint;  // ResumeOrFresh, ContinueOrFresh
    std::optional<ResumeState> resume;
    std::optional<net::Resolved> first_open;  // a probe's open answer the first request is skipped for
};

// What the server told of the file, and where the requests for it go.
struct ServerLearnt {
    FileFacts facts;
    std::optional<Saved> server_checksum;  // from the answer that delivered the whole file
    std::string fetch_address;             // where ranged requests go (the first answer's final address)
    net::HeaderPairs fetch_headers;        // the headers the final request carried
    bool name_from_server = false;
    // The link source's address while the download fetches one; none when it fetches its own link.
    std::shared_ptr<UnlockLease> lease;
    std::uint32_t adopted_generation = 0;  // the lease's address that fetch_address holds
    std::uint32_t checked_generation = 0;  // the lease's address the facts were learnt from
};

// The file the download writes, and the client that fetches it.
struct FileOnDisk {
    std::shared_ptr<DownloadClient> client;
    // A download that connects the way a browser does sends its GETs through this one instead.
    std::shared_ptr<net::BrowserLikeClient> browser;
    std::filesystem::path file;  // the target file
    std::optional<NameClaim> claim;
    std::optional<SavingReservation> reservation;
    std::shared_ptr<PartFile> part;
    // The target's folder, opened (and checked) once as the part file is first made: the part file's
    // making, its rename into place and the side file's removal go through it, wherever its path leads later.
    std::shared_ptr<const platform::OpenedFolder> folder;
    std::shared_ptr<std::mutex> write_lock = std::make_shared<std::mutex>();
    // Fed by the writes while one connection writes in order; null when there is nothing to verify.
    std::shared_ptr<StreamDigest> stream_digest;
};

// The transfer under way: the plan, the connections and what ends or restarts them.
struct TransferState {
    explicit TransferState(const asio::strand<asio::any_io_executor>& strand) : wake(strand) {}

    std::optional<Planner> planner;
    std::shared_ptr<FtpJob> ftp;  // ftp, ftps and ftpes downloads: their workers speak FTP
    std::uint32_t connection_limit = 8;
    std::string limited_host;
    bool limit_pending = false;  // a host refused a connection; the limit is not logged yet
    std::uint32_t logged_limit = 0;
    std::chrono::steady_clock::time_point next_split_at{};
    std::deque<WorkerSlot> workers;                // slots never move: workers hold references to their own
    std::optional<engine::DownloadFailure> fatal;  // ends the transfer (a changed file, a disk failure)
    bool restart_without_ranges = false;
    std::uint32_t restarts = 0;
    std::uint32_t gave_up = 0;  // connections that failed for good; past the retry limit no new one opens
    asio::steady_timer wake;
    std::chrono::steady_clock::time_point slow_disk_logged{};
    std::size_t writes_in_flight = 0;
    Checkpoints checkpoints;
};

// The download's state by lifetime: what it was asked, what is shared with the caller, what the server
// told of the file, the file on disk, and the transfer under way.
struct Job : std::enable_shared_from_this<Job> {
    Job(platform::Runtime& rt, Target t, DownloadOptions o);
    // On a strand given: the one a probe's open answer belongs to.
    Job(platform::Runtime& rt, asio::strand<asio::any_io_executor> s, Target t, DownloadOptions o);

    platform::Runtime& runtime;
    asio::strand<asio::any_io_executor> strand;

    AskedFor asked;

    // Shared with the caller.
    std::shared_ptr<RunningDownload> running;
    platform::CancelToken cancel;
    std::shared_ptr<DownloadOutcome> outcome;
    std::shared_ptr<SpeedLimiter> own_limiter;
    // The user's "Stop and keep", set from any thread (finish_download_now).
    std::shared_ptr<std::atomic<bool>> finish_now = std::make_shared<std::atomic<bool>>(false);

    ServerLearnt learnt;
    FileOnDisk disk;
    TransferState transfer;

    void notify() { transfer.wake.cancel(); }
    // A body of unknown size ended at `n` bytes: the planner and the facts know the size from now on.
    void learn_size(std::uint64_t n);
    void log(std::string text);
    // The download's state, with `also` changed under the same lock; each change is logged at debug level.
    void set_state(RunState state, const std::function<void(RunningDownload&)>& also = {});
    WorkerSlot& slot(WorkerId id);
    std::uint32_t working_count() const;
    std::uint32_t connecting_count() const;
    std::uint64_t speed_of(WorkerId id) const;
    std::chrono::milliseconds setup_time() const;
    // Copies the planner's segments, the rows' speeds and the byte count into the shared state.
    void publish_progress();
    ResumeState resume_state_now() const;
    // The checksums to verify at the end: the user's (or published) first, then the server's.
    std::vector<Hash> checksums() const;
    void update_row(WorkerId id, const std::function<void(engine::ConnectionRow&)>& change);
};

// Sets the state under the lock of `running` (with `also` changed in the same hold) and logs a change at
// debug level as "job <who>: <old> → <new>".
void set_run_state(RunningDownload& running, RunState state, std::string_view who,
                   const std::function<void(RunningDownload&)>& also = {});

// The download's HTTP client for these options (the task's own, or a copy that avoids a family).
std::shared_ptr<DownloadClient> make_download_client(Job& job, const DownloadOptions& options);
// The task's whole run; never throws for an expected failure.
asio::awaitable<DownloadResult> run_job(std::shared_ptr<Job> job);
// Waits until no checkpoint runs, then saves one.
asio::awaitable<void> final_checkpoint(std::shared_ptr<Job> job);
// Saves the resume state if no other save runs: the part file is synced first, so the state never
// records bytes that are not on disk.
asio::awaitable<void> checkpoint(std::shared_ptr<Job> job);

// Starts connection worker `id` on the strand (its row shows Connecting).
void spawn_worker(const std::shared_ptr<Job>& job, WorkerId id, std::optional<Assignment> assignment,
                  std::shared_ptr<net::Exchange> open, std::uint64_t position);
// The connections at work until the data is complete, the task is stopped or fails.
asio::awaitable<std::optional<engine::DownloadFailure>> transfer(std::shared_ptr<Job> job);
// Stops every connection and waits for their coroutines and writes to end.
asio::awaitable<void> stop_workers(std::shared_ptr<Job> job);
// Fails with the error (a stop when it is Cancelled), saving what can be resumed; the shared state shows it.
asio::awaitable<DownloadResult> end_failed(std::shared_ptr<Job> job, engine::DownloadFailure error);
// Creates or opens the part file (after the free-space and size checks) and sizes it when the size is known.
// The side file saved through the download's folder once it is opened (else by its path).
platform::IoResult<void> save_side_file(const ResumeState& state, const platform::OpenedFolder* folder,
                                        const std::filesystem::path& side);

asio::awaitable<std::optional<engine::DownloadFailure>> prepare_part_file(std::shared_ptr<Job> job,
                                                                          bool fresh);
// Verifies, renames into place, sets the time and the marks, removes the side file.
asio::awaitable<DownloadResult> finish(std::shared_ptr<Job> job);

// Runs blocking file work on the runtime's pool.
template <class F>
auto on_pool(Job& job, F work) {
    return job.runtime.blocking(std::move(work));
}

}  // namespace kzo::engine
