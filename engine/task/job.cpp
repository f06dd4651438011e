// The download task's shared state and its transfer loop: connections opened, measured and dropped,
// checkpoints taken, and the failed or stopped end (everything saved for a resume).

#include "engine/task/job.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include "engine/plan/host_limits.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/part/limiter.hpp"
#include "engine/paths/inside.hpp"
#include "engine/request/send_request.hpp"
#include "engine/task/ftp_transfer.hpp"
#include "engine/task/transfer_handler.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::engine {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Bytes written since the last checkpoint that start a new one before the interval has passed. At
// 32 MiB a second this is a checkpoint about every two seconds, whatever interval the options set.
constexpr std::uint64_t kCheckpointBytes = 64ULL * 1024 * 1024;
// Caps two things: the connection limit taken from the options, and the number of worker slots
// free_index lets the task grow to.
constexpr std::uint32_t kMaxRows = 128;

std::uint64_t unix_now() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// The wait's result goes into `ec`, so a cancelled wait returns normally instead of throwing.
// Setting a new expiry on an asio timer also cancels the waits pending on it, so a caller may come
// back early and has to test its condition again, as the loops here do.
asio::awaitable<void> pause(std::chrono::milliseconds duration, asio::steady_timer& timer) {
    timer.expires_after(duration);
    std::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

}  // namespace

Job::Job(platform::Runtime& rt, Target t, DownloadOptions o)
    : Job(rt, asio::make_strand(rt.executor()), std::move(t), std::move(o)) {}

// Members are initialised in the order they are declared, so `strand` has to stay declared ahead
// of `transfer`, which is built from it. The limiter reads `o` here, before the body moves it
// away.
Job::Job(platform::Runtime& rt, asio::strand<asio::any_io_executor> s, Target t, DownloadOptions o)
    : runtime(rt),
      strand(std::move(s)),
      running(std::make_shared<RunningDownload>()),
      outcome(std::make_shared<DownloadOutcome>()),
      own_limiter(make_speed_limiter(o.speed_limit.rate())),
      transfer(strand) {
    asked.target = std::move(t);
    asked.options = std::move(o);
    // Reads the moved-in options, since `o` is already empty by now. Path tables given in the
    // options are shared with whoever else holds them; without any, the task gets a table of its
    // own.
    asked.paths = asked.options.paths ? asked.options.paths : std::make_shared<PathTables>();
    running->dest = asked.target.dest;
    running->url = asked.target.url.serialize();
    running->current_url = running->url;
    running->limiter = own_limiter;
    running->server = std::make_shared<net::ServerInfo>();
    // Asking for 0 connections gives 1 and asking for 500 gives 128. settle_host_limit may replace
    // the value later.
    transfer.connection_limit = std::clamp<std::uint32_t>(asked.options.connections, 1, kMaxRows);
    transfer.checkpoints.interval = asked.options.checkpoint_every;
}

// The text goes to the program's log first and is moved into the download's own lines last, so the
// two calls can't change places.
void Job::log(std::string text) {
    kzo::log::info("kzo_engine::task", text);
    engine::push_log_line(*running, std::move(text));
}

// Keeps the planner and the learnt facts in agreement on the size. It serves bodies whose size
// shows only at their end: FTP data that ended without a known size, and a download the user stops
// and keeps.
void Job::learn_size(std::uint64_t n) {
    if (transfer.planner) transfer.planner->set_size(n);
    learnt.facts.size = n;
}

namespace {

std::string_view run_state_name(RunState state) {
    switch (state) {
        case RunState::Starting:
            return "starting";
        case RunState::Downloading:
            return "downloading";
        case RunState::Verifying:
            return "verifying";
        case RunState::Merging:
            return "merging";
        case RunState::Finishing:
            return "finishing";
        case RunState::Stopping:
            return "stopping";
        case RunState::Complete:
            return "complete";
        case RunState::Failed:
            return "failed";
        case RunState::Stopped:
            return "stopped";
    }
    return "unknown";
}

}  // namespace

// `also` runs under the same lock as the state change, so a reader holding the mutex sees both or
// neither. It runs even when the state stays the same.
void set_run_state(RunningDownload& running, RunState state, std::string_view who,
                   const std::function<void(RunningDownload&)>& also) {
    RunState old{};
    {
        std::lock_guard lock(running.mutex);
        old = std::exchange(running.state, state);
        if (also) also(running);
    }
    // Setting the state it already has is not logged, so transfer can set Downloading on each tick
    // without filling the log.
    if (old == state) return;
    kzo::log::debug("kzo_engine::task", "job " + std::string(who) + ": " + std::string(run_state_name(old)) +
                                            " → " + std::string(run_state_name(state)));
}

void Job::set_state(RunState state, const std::function<void(RunningDownload&)>& also) {
    set_run_state(*running, state, asked.target.dest.string(), also);
}

// Finds the slot by id or appends one. free_index hands out the number of slots as the next new
// id, so an id added here should be an existing one or exactly that number.
WorkerSlot& Job::slot(WorkerId id) {
    for (auto& w : transfer.workers) {
        if (w.id == id) return w;
    }
    WorkerSlot fresh;
    fresh.id = id;
    transfer.workers.push_back(std::move(fresh));
    return transfer.workers.back();
}

std::uint32_t Job::working_count() const {
    return static_cast<std::uint32_t>(std::count_if(transfer.workers.begin(), transfer.workers.end(),
                                                    [](const WorkerSlot& w) { return w.active; }));
}

// Counts connections that are active but get no data yet. One dropped for being slow counts again,
// since drop_slow_connections clears its `receiving`.
std::uint32_t Job::connecting_count() const {
    return static_cast<std::uint32_t>(
        std::count_if(transfer.workers.begin(), transfer.workers.end(),
                      [](const WorkerSlot& w) { return w.active && !w.receiving; }));
}

// Gives 0 for an unknown id and, unlike slot, adds nothing.
std::uint64_t Job::speed_of(WorkerId id) const {
    for (const auto& w : transfer.workers) {
        if (w.id == id) return static_cast<std::uint64_t>(w.speed);
    }
    return 0;
}

// The planner weighs this cost when it decides whether a split is worth it. A fastest connect of
// 40 ms gives 80 ms; before any connect has been measured the tuning's default stands in.
std::chrono::milliseconds Job::setup_time() const {
    const auto fastest = running->server ? running->server->fastest_connect() : std::nullopt;
    if (!fastest) return asked.options.tuning.default_setup;
    // A new connection costs its connect plus one round trip for the request.
    return std::chrono::duration_cast<std::chrono::milliseconds>(*fastest * 2);
}

// `change` runs with the mutex held, on the existing row or on a new one that already has its
// index. Sorting after an insert keeps the rows in connection order even when they are created out
// of order.
void Job::update_row(WorkerId id, const std::function<void(engine::ConnectionRow&)>& change) {
    std::lock_guard lock(running->mutex);
    for (auto& row : running->rows) {
        if (row.index == id) {
            change(row);
            return;
        }
    }
    engine::ConnectionRow row;
    row.index = id;
    change(row);
    running->rows.push_back(std::move(row));
    std::sort(
        running->rows.begin(), running->rows.end(),
        [](const engine::ConnectionRow& a, const engine::ConnectionRow& b) { return a.index < b.index; });
}

// Copies the workers' and the planner's figures into the shared state under one lock, so a reader
// gets speed, segments and size from the same moment. Before there is a plan, the segments and the
// byte count keep their earlier values.
void Job::publish_progress() {
    std::lock_guard lock(running->mutex);
    std::uint64_t total_speed = 0;
    for (const auto& w : transfer.workers) {
        total_speed += static_cast<std::uint64_t>(w.speed);
        for (auto& row : running->rows) {
            if (row.index == w.id) row.speed = w.active ? static_cast<std::uint64_t>(w.speed) : 0;
        }
    }
    running->speed = total_speed;
    if (transfer.planner) {
        running->segments = transfer.planner->segments();
        running->bytes_done = running->base_bytes + transfer.planner->bytes_done();
    }
    running->size = learnt.facts.size;
}

ResumeState Job::resume_state_now() const {
    ResumeState state;
    state.url = running->url;
    // The address the data came from is saved only when it differs from the one asked for.
    if (!learnt.fetch_address.empty() && learnt.fetch_address != state.url)
        state.final_url = learnt.fetch_address;
    state.dest = disk.file;
    state.name_from_server = learnt.name_from_server;
    state.size = learnt.facts.size;
    state.etag = learnt.facts.validators.etag;
    state.last_modified = learnt.facts.validators.last_modified;
    state.ranges = learnt.facts.ranges != RangeSupport::No;
    if (transfer.planner) state.segments = transfer.planner->segments();
    // Merges in the state's own copy; the planner keeps its segments as they are for the running
    // workers.
    merge_finished_segments(state.segments);
    state.part_length = learnt.facts.size;
    state.checksum = asked.options.checksum;
    state.server_checksum = learnt.server_checksum;
    state.saved_at = unix_now();
    return state;
}

// The checksum from the options comes first, then the server's. Both may be present, and an empty
// list means there is nothing to compare with.
std::vector<Hash> Job::checksums() const {
    std::vector<Hash> out;
    if (asked.options.checksum) out.push_back(*asked.options.checksum);
    if (learnt.server_checksum) out.push_back(*learnt.server_checksum);
    return out;
}

namespace {

// Why a checkpoint was not saved: the part's sync, or the side file's save.
using CheckpointFailure = std::variant<DiskFailure, platform::IoError>;

std::string checkpoint_failure_log_text(const CheckpointFailure& failure) {
    if (const auto* synced = std::get_if<DiskFailure>(&failure))
        return failure_log_text(DownloadFailure(*synced));
    return std::get<platform::IoError>(failure).text;
}

}  // namespace

// With an opened folder the side file is saved by its bare name inside that folder, so the path is
// not looked up again. Without one the full path is used.
platform::IoResult<void> save_side_file(const ResumeState& state, const platform::OpenedFolder* folder,
                                        const fs::path& side) {
    if (folder) return save_resume_state(state, *folder, side.filename().string());
    return save_resume_state(state, side);
}

asio::awaitable<void> checkpoint(std::shared_ptr<Job> job) {
    // Does nothing while another checkpoint runs, once the download is finishing, or before there
    // is a part file and a destination name. Callers therefore need no checks of their own, but a
    // return does not prove that a state was saved.
    if (job->transfer.checkpoints.running || job->transfer.checkpoints.finishing || !job->disk.part ||
        job->disk.file.empty())
        co_return;
    // Set before the first co_await, so a second call on the strand sees it and leaves.
    job->transfer.checkpoints.running = true;
    // Only finished writes are in the planner's segments; the sync makes them durable before the state
    // that counts them is saved.
    ResumeState state = job->resume_state_now();
    auto part = job->disk.part;
    const fs::path side = resume_file_path(job->disk.file);
    // The work runs off the strand, so it gets its own captures and never touches the job, which
    // the strand may change meanwhile.
    auto work = [part, state = std::move(state), side, roots = job->asked.options.write_roots,
                 folder = job->disk.folder]() -> std::expected<void, CheckpointFailure> {
        // A failed sync returns before the save, leaving the earlier side file in place: it counts
        // fewer bytes, but bytes that an earlier sync covered.
        if (auto synced = part->sync(); !synced) return std::unexpected(std::move(synced.error()));
        // Checked again at each save, because the folder may have come to lead elsewhere since the
        // download began.
        if (auto outside = outside_roots(roots, side.parent_path()))
            return std::unexpected(std::move(*outside));
        if (auto saved = save_side_file(state, folder.get(), side); !saved)
            return std::unexpected(std::move(saved.error()));
        return {};
    };
    auto saved = co_await job->runtime.blocking(std::move(work));
    // Reset after a failed save too. Otherwise the next pass of the transfer loop would find the
    // checkpoint still due and try again on every tick.
    job->transfer.checkpoints.running = false;
    job->transfer.checkpoints.last = Clock::now();
    job->transfer.checkpoints.written = 0;
    if (!saved) {
        kzo::log::warn("kzo_engine::task",
                       "cannot save the resume state: " + checkpoint_failure_log_text(saved.error()));
        // A folder that leads outside now ends the download: its writes go nowhere it may write.
        if (const auto* disk = std::get_if<DiskFailure>(&saved.error());
            disk && disk->get<engine::fail::OutsideFolders>() && !job->transfer.fatal)
            job->transfer.fatal = DownloadFailure(*disk);
        // Writes into a removed folder still succeed on Linux (the file is only unlinked), so the failed
        // save is where a vanished destination shows.
        const fs::path folder = side.parent_path().empty() ? fs::path(".") : side.parent_path();
        // With an error code, is_directory returns false instead of throwing, so a folder that
        // can't be examined also counts as gone. The test runs on the pool because a lost drive
        // can block it for long.
        auto gone = [folder] {
            std::error_code ec;
            return !fs::is_directory(folder, ec);
        };
        if (co_await on_pool(*job, std::move(gone)) && !job->transfer.fatal)
            job->transfer.fatal = DownloadFailure(engine::fail::DriveGone{});
    }
    job->notify();
}

// Waits until no checkpoint runs, then saves one.
asio::awaitable<void> final_checkpoint(std::shared_ptr<Job> job) {
    // checkpoint returns at once while another one runs, and that one took its state earlier.
    // Without this wait the bytes written since then would be missing from the saved state.
    while (job->transfer.checkpoints.running)
        co_await pause(std::chrono::milliseconds(5), job->transfer.wake);
    co_await checkpoint(job);
}

void spawn_worker(const std::shared_ptr<Job>& job, WorkerId id, std::optional<Assignment> assignment,
                  std::shared_ptr<net::Exchange> open, std::uint64_t position) {
    auto& s = job->slot(id);
    // Marked here and not in the coroutine, which may start later: the next free_index call in the
    // same loop must already see this id as taken.
    s.active = true;
    s.receiving = false;
    s.speed = 0;
    // Bytes from an earlier use of the slot must not count as speed. With 10 MB already received,
    // the first measurement would otherwise show all of it as arriving within one tick.
    s.bytes_at_tick = s.bytes;
    job->update_row(id, [&](engine::ConnectionRow& row) {
        row.state = net::ConnectionState::Connecting;
        row.error.reset();
        row.limit.reset();
        if (assignment) row.start = row.position = assignment->start;
    });
    // An FTP worker ignores the assignment, the open exchange and the position: it asks the
    // planner what its id owns. The caller must have taken the range for this id first.
    auto handler = job->transfer.ftp ? make_ftp_handler()
                                     : make_http_handler(std::move(assignment), std::move(open), position);
    auto work = run_transfer_worker(job, id, std::move(handler));
    // An exception that escapes the worker becomes the task's fatal failure. The slot is freed as
    // well, or the loops waiting for the working count to reach zero would never end. The captured
    // job stays alive until the coroutine is over.
    asio::co_spawn(job->strand, std::move(work), [job, id](std::exception_ptr error) {
        if (!error) return;
        job->slot(id).active = false;
        job->transfer.fatal = DownloadFailure::io(
            platform::IoError::make(platform::IoErrorKind::Other, platform::describe_exception(error)));
        job->notify();
    });
}

namespace {

// The lowest index whose connection is not in use and not refused by the host.
std::optional<WorkerId> free_index(Job& job) {
    for (auto& w : job.transfer.workers) {
        if (w.active) continue;
        bool limited = false;
        {
            std::lock_guard lock(job.running->mutex);
            for (const auto& row : job.running->rows) {
                if (row.index == w.id && row.state == net::ConnectionState::Limited) limited = true;
            }
        }
        // A slot whose row says Limited is passed over, so its refusal stays visible and the next
        // connection gets another index.
        if (!limited) return w.id;
    }
    if (job.transfer.workers.size() >= kMaxRows) return std::nullopt;
    return static_cast<WorkerId>(job.transfer.workers.size());
}

void open_connections(const std::shared_ptr<Job>& job) {
    // Several connections need a known size to divide and a server that takes ranges.
    if (!job->transfer.planner || !job->learnt.facts.size || job->learnt.facts.ranges == RangeSupport::No)
        return;
    if (Clock::now() < job->transfer.next_split_at) return;
    // A server that breaks every connection the same way would otherwise get new ones for ever.
    if (job->transfer.gave_up >= std::max<std::uint32_t>(job->asked.options.retry_limit, 1)) return;
    const std::uint32_t limit =
        std::min(job->transfer.connection_limit, std::max<std::uint32_t>(job->asked.options.connections, 1));
    std::uint32_t n =
        connections_to_open(job->working_count(), job->connecting_count(), limit, job->asked.options.tuning);
    auto speed_of = [job](WorkerId w) { return job->speed_of(w); };
    while (n-- > 0) {
        // Asked anew for each connection, since the range just taken changes what is left to
        // split.
        const bool splittable =
            job->transfer.planner->has_work_for_new_connection(speed_of, job->setup_time());
        const auto id = free_index(*job);
        if (!id) return;
        // Nothing left to split: a free connection may still race the slowest one for its tail.
        auto assignment = splittable ? job->transfer.planner->take(*id, speed_of, job->setup_time())
                                     : job->transfer.planner->take_tail(*id, speed_of);
        if (!assignment) return;
        spawn_worker(job, *id, assignment, nullptr, 0);
    }
}

// After a refusal, once no connection waits for its answer: the host's limit is what it serves at once.
void settle_host_limit(Job& job) {
    // While a connection still waits for its answer, the number served at once is not final, so
    // the decision is put off to a later pass.
    if (!job.transfer.limit_pending || job.connecting_count() > 0) return;
    job.transfer.limit_pending = false;
    std::uint32_t receiving = 0;
    for (const auto& w : job.transfer.workers) receiving += w.active && w.receiving;
    // The limit can only rise here: with a stored limit of 2 and 4 connections receiving it
    // becomes 4. The 1 keeps the download going when nothing is receiving.
    const std::uint32_t n = std::max({job.transfer.connection_limit, receiving, 1u});
    job.transfer.connection_limit = n;
    {
        std::lock_guard lock(job.running->mutex);
        for (auto& row : job.running->rows) {
            if (row.state == net::ConnectionState::Limited)
                row.limit = net::ConnectionLimit{job.transfer.limited_host, n};
        }
    }
    if (job.transfer.logged_limit != n) {
        job.transfer.logged_limit = n;
        job.log(job.transfer.limited_host + " allows " + std::to_string(n) + " connections");
    }
    // Remembered for the host that serves the data, which after a redirect is not the one in the
    // address asked for.
    if (const auto url = net::Url::parse(job.learnt.fetch_address))
        remember_host_limit(url->host(), url->port(), n);
}

void measure_speeds(Job& job, std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (seconds <= 0) return;
    for (auto& w : job.transfer.workers) {
        const double now = static_cast<double>(w.bytes - w.bytes_at_tick) / seconds;
        w.bytes_at_tick = w.bytes;
        // About a three-second average.
        const double weight = std::min(1.0, seconds / 3.0);
        // Moves the speed part of the way towards the latest value. After 0.3 seconds the weight
        // is 0.1, so 1000 and a new 2000 give 1100; after three seconds or more the new value
        // replaces the old one.
        w.speed = w.active ? w.speed + (now - w.speed) * weight : 0;
        if (w.active && w.receiving && w.speed == 0 && now > 0) w.speed = now;
    }
}

void drop_slow_connections(Job& job) {
    if (!job.transfer.planner) return;
    const auto now = Clock::now();
    std::vector<WorkerSample> samples;
    for (auto& w : job.transfer.workers) {
        if (!w.active || !w.receiving) continue;
        std::erase_if(w.reconnects, [&](auto t) { return now - t > job.asked.options.tuning.slow_window; });
        const auto owned = job.transfer.planner->owned_by(w.id);
        samples.push_back(
            WorkerSample{w.id, std::chrono::duration_cast<std::chrono::milliseconds>(now - w.receiving_since),
                         static_cast<std::uint64_t>(w.speed), owned ? owned->remaining() : 0,
                         static_cast<std::uint32_t>(w.reconnects.size())});
    }
    // Tells find_slow_workers that a speed limit, the task's own or a shared one, is in force, as
    // low speeds may then come from the limit and not from the connection.
    const bool limited = job.asked.options.speed_limit.rate().has_value() ||
                         (job.asked.options.limiter && limiter_rate(job.asked.options.limiter).has_value());
    for (WorkerId id :
         find_slow_workers(samples, job.asked.options.min_split, limited, job.asked.options.tuning)) {
        auto& w = job.slot(id);
        w.reconnects.push_back(now);
        // The slot is marked before the cancel below, so the worker woken by it finds a reconnect
        // asked for and not a plain stop.
        w.reconnect = true;
        w.receiving = false;
        w.receiving_since = now;
        job.log("Connection " + std::to_string(id + 1) +
                ": much slower than the other connections; reconnecting");
        w.attempt.cancel();
    }
}

}  // namespace

// Fails with the error, saving what can be resumed; the shared state shows it.
asio::awaitable<DownloadResult> end_failed(std::shared_ptr<Job> job, DownloadFailure error) {
    if (error.kind() == FailureKind::Cancelled) {
        // The state is saved while the claim and the reservation are still held; releasing them
        // first would let another download take the same paths during the save.
        co_await final_checkpoint(job);
        job->disk.claim.reset();
        job->disk.reservation.reset();
        job->publish_progress();
        job->log("Stopped");
        job->set_state(RunState::Stopping);
        job->set_state(RunState::Stopped);
        co_return std::unexpected(std::move(error));
    }
    co_await final_checkpoint(job);
    job->disk.claim.reset();
    job->disk.reservation.reset();
    job->publish_progress();
    const std::string text = engine::failure_log_text(error);
    {
        std::lock_guard lock(job->running->mutex);
        // Stored before the state becomes Failed, so whoever sees that state finds the error with
        // it.
        job->running->error = error;
    }
    job->log("Failed: " + text);
    job->set_state(RunState::Failed);
    co_return std::unexpected(std::move(error));
}

// Stops every connection and waits for their coroutines and any checkpoint to end.
asio::awaitable<void> stop_workers(std::shared_ptr<Job> job) {
    for (auto& w : job->transfer.workers) w.attempt.cancel();
    // Waits for writes as well as workers: a restart replaces the planner afterwards, and a late
    // write would be counted in the new plan.
    while (job->working_count() > 0 || job->transfer.writes_in_flight > 0) {
        co_await pause(std::chrono::milliseconds(5), job->transfer.wake);
    }
}

namespace {

// "Stop and keep" holds for a body of unknown size read by one connection that has written data.
bool may_finish_now(const Job& job) {
    return job.finish_now->load() && !job.learnt.facts.size && job.transfer.planner &&
           job.transfer.planner->bytes_done() > 0 && job.working_count() <= 1;
}

}  // namespace

// The connections at work until the data is complete, the task is stopped or fails.
asio::awaitable<std::optional<DownloadFailure>> transfer(std::shared_ptr<Job> job) {
    auto last_tick = Clock::now();
    auto last_slow_check = last_tick;
    job->transfer.checkpoints.last = last_tick;
    for (;;) {
        // Cancellation is tested before a fatal failure, so a stop by the user ends as Stopped
        // even if something broke at the same time. Both tests are repeated after each
        // stop_workers, because other coroutines run during that wait.
        if (job->cancel.is_cancelled()) co_return DownloadFailure(net::fail::Cancelled{});
        if (job->transfer.fatal) co_return *job->transfer.fatal;
        if (may_finish_now(*job)) {
            co_await stop_workers(job);
            if (job->cancel.is_cancelled()) co_return DownloadFailure(net::fail::Cancelled{});
            if (job->transfer.fatal) co_return *job->transfer.fatal;
            // Read after the workers have stopped, so no later write can make the file longer than
            // the size learnt from it.
            const std::uint64_t kept = job->transfer.planner->bytes_done();
            job->log("Stopped by the user: the file keeps the " + engine::human_size(kept) + " received");
            job->learn_size(kept);
            co_return std::nullopt;
        }
        if (job->transfer.restart_without_ranges) {
            co_await stop_workers(job);
            if (job->cancel.is_cancelled()) co_return DownloadFailure(net::fail::Cancelled{});
            if (job->transfer.fatal) co_return *job->transfer.fatal;
            job->transfer.restart_without_ranges = false;
            job->learnt.facts.ranges = RangeSupport::No;
            job->log("Starting over: the server does not accept ranges");
            // The new plan has nothing written, so everything is fetched again from the first
            // byte, by connection 1 alone.
            job->transfer.planner = Planner::fresh(job->learnt.facts.size, job->asked.options.min_split,
                                                   job->asked.options.tuning);
            spawn_worker(job, 0, std::nullopt, nullptr, 0);
        }
        if (job->transfer.planner->complete() && job->working_count() == 0) co_return std::nullopt;
        if (job->working_count() == 0 && !job->transfer.planner->complete()) {
            // Nobody is left to fetch what is missing.
            std::optional<DownloadFailure> last;
            // Takes the error of the last slot that has one, in slot order and not by time.
            for (const auto& w : job->transfer.workers) {
                if (w.last_error) last = w.last_error;
            }
            // A body of unknown size that ended cleanly has given its size (and so completed the plan):
            // here it was cut short, and what the part file holds is not the whole file.
            if (!job->learnt.facts.size) co_return last.value_or(DownloadFailure(net::fail::ShortBody{}));
            // With a retry limit of 3 the download starts over at most three times here; with 0 it
            // fails at once.
            if (job->learnt.facts.ranges == RangeSupport::No &&
                job->transfer.restarts < job->asked.options.retry_limit) {
                // Without ranges the only way on is from the start.
                ++job->transfer.restarts;
                job->transfer.restart_without_ranges = true;
                continue;
            }
            co_return last.value_or(DownloadFailure(net::fail::ShortBody{}));
        }
        // Runs before open_connections so that a limit settled in this pass already applies to the
        // connections opened in it.
        settle_host_limit(*job);
        open_connections(job);
        const auto now = Clock::now();
        // The pause can end early, so the time passed is checked and the speeds are measured over
        // the real interval.
        if (now - last_tick >= job->asked.options.tuning.tick) {
            measure_speeds(*job, now - last_tick);
            last_tick = now;
            job->publish_progress();
            bool receiving = false;
            for (const auto& w : job->transfer.workers) receiving = receiving || (w.active && w.receiving);
            if (receiving) job->set_state(RunState::Downloading);
        }
        if (now - last_slow_check >= job->asked.options.tuning.slow_check) {
            last_slow_check = now;
            drop_slow_connections(*job);
        }
        if (!job->transfer.checkpoints.running &&
            (job->transfer.checkpoints.written >= kCheckpointBytes ||
             (job->transfer.checkpoints.written > 0 &&
              now - job->transfer.checkpoints.last >= job->transfer.checkpoints.interval))) {
            // Runs beside the loop, so transfers go on during the sync. The flag checkpoint sets
            // keeps a second one from starting.
            asio::co_spawn(job->strand, checkpoint(job), asio::detached);
        }
        co_await pause(std::chrono::duration_cast<std::chrono::milliseconds>(job->asked.options.tuning.tick),
                       job->transfer.wake);
    }
}

}  // namespace kzo::engine
