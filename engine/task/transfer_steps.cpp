/*
 * Holds the steps connection workers repeat, and the stretch from a planned download to its end. A
 * piece of body passes the speed limits, is written on a blocking thread under the part file's
 * lock, and only then moves the planner, the counters and the row. Those live in the Job and
 * change without a lock here, while the fields of job.running are set under its mutex. A worker's
 * position and retry count come in by reference, so a step's changes carry into its next attempt.
 * An error that dooms the whole download goes into job.transfer.fatal, which the worker loop
 * checks and transfer_and_finish turns into the result.
 */
#include "engine/task/transfer_steps.hpp"

#include <asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <chrono>
#include <span>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/naming/fit.hpp"
#include "engine/part/limiter.hpp"
#include "engine/request/first_request.hpp"
#include "engine/request/send_request.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/task/job.hpp"

namespace kzo::engine {

namespace {

using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;
constexpr auto kSlowWrite = std::chrono::seconds(2);
// The most a speed limit lets through at a time.
constexpr std::uint64_t kLimitedSlice = 256 * 1024;

// `took` spans the whole wait for the blocking call, so time spent queueing for the write lock
// counts as well as the disk's own. A slow write sets the checkpoint interval to ten seconds, and
// no later fast write here sets it back.
void note_write_time(Job& job, Clock::duration took, std::uint64_t n) {
    if (took <= kSlowWrite) return;
    job.transfer.checkpoints.interval = std::chrono::seconds(10);
    // Limits the log line to about one a minute; the interval above is set at each slow write
    // regardless.
    if (Clock::now() - job.transfer.slow_disk_logged > std::chrono::minutes(1)) {
        job.transfer.slow_disk_logged = Clock::now();
        job.log("Writing to the disk is slow (" +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
                " ms for " + engine::human_size(n) + ")");
    }
}

// Moves the worker on past n bytes written at `pos`.
void note_written(Job& job, WorkerId id, std::uint64_t& pos, std::uint32_t& attempt, std::uint64_t n) {
    WorkerSlot& s = job.slot(id);
    // Read before advance() changes the planner's record, as the retry check below compares with
    // the old value. With 1000 written, a piece ending at 800 keeps the retry count and one ending
    // at 1200 clears it.
    const auto before = job.transfer.planner->owned_by(id);
    pos += n;
    job.transfer.planner->advance(id, pos);
    s.bytes += n;
    job.transfer.checkpoints.written += n;
    // Only new ground restarts the retry count: a body fetched again from its first byte (no ranges)
    // would otherwise reset it at every attempt, and a server that always cuts it would be asked for ever.
    if (!before || pos > before->written) attempt = 0;
    job.update_row(id, [&](engine::ConnectionRow& row) {
        row.bytes = s.bytes;
        row.position = pos;
    });
}

std::expected<void, engine::DownloadFailure> write_locked(PartFile& part, std::mutex& lock,
                                                          StreamDigest* digest, std::uint64_t offset,
                                                          std::span<const std::uint8_t> bytes) {
    // One write at a time: the file system serialises writes to one file anyway, and threads waiting here
    // sleep instead of spinning on its inode lock.
    std::lock_guard guard(lock);
    auto done = part.write_at(offset, bytes);
    // Still under the lock, so the digest is told of writes one at a time and in the order they
    // reached the file. A failed write is not reported to it, and a null digest means none is
    // kept.
    if (done && digest) digest->wrote(offset, bytes);
    return done;
}

}  // namespace

// Returns nothing once a name is claimed, else the last refusal.
std::optional<engine::DownloadFailure> claim_unique_name(const Job& job, const std::string& name,
                                                         const ClaimTarget& claim_target) {
    std::optional<engine::DownloadFailure> refused;
    // The path is worked out afresh at each try. Only InUse leads to another try; after 100 of
    // them that refusal goes back to the caller.
    for (int tries = 0; tries < 100; ++tries) {
        refused = claim_target(unique_path_in(*job.asked.paths, job.asked.target.dest, name));
        if (!refused || refused->kind() != FailureKind::InUse) break;
    }
    return refused;
}

void plan_fresh(Job& job) {
    if (!job.learnt.facts.size) {
        job.log("Size unknown");
    } else {
        job.log("Size: " + engine::human_size(*job.learnt.facts.size) +
                (job.learnt.facts.ranges == RangeSupport::No ? "; the server does not accept ranges"
                                                             : "; the server accepts ranges"));
    }
    // The size goes in as an optional: a download of unknown length gets a planner too.
    job.transfer.planner =
        Planner::fresh(job.learnt.facts.size, job.asked.options.min_split, job.asked.options.tuning);
}

void publish_file_facts(Job& job) {
    std::lock_guard lock(job.running->mutex);
    job.running->size = job.learnt.facts.size;
    job.running->validators = job.learnt.facts.validators;
    // Resuming needs a known size and ranges not ruled out. Support not yet known counts as Yes
    // here; take_whole_answer sets it to No if the server turns out to ignore ranges.
    job.running->resumable =
        job.learnt.facts.ranges == RangeSupport::No || !job.learnt.facts.size ? Tri::No : Tri::Yes;
    job.running->path = job.disk.file;
}

asio::awaitable<DownloadResult> transfer_and_finish(std::shared_ptr<Job> job) {
    auto running = transfer(job);
    auto ended = co_await std::move(running);
    co_await stop_workers(job);
    // Read after the workers have stopped, since one of them may set it until then. A failure that
    // transfer() returned itself takes precedence.
    if (!ended && job->transfer.fatal) ended = job->transfer.fatal;
    if (ended) co_return co_await end_failed(job, std::move(*ended));
    co_return co_await finish(job);
}

void apply_link_connections(Job& job, std::optional<std::uint32_t> max_connections) {
    if (!max_connections) return;
    // Lowers the count but does not raise it, and keeps at least one: with 8 asked for, a source
    // allowing 4 gives 4, a later one allowing 6 leaves 4, and 0 gives 1.
    job.asked.options.connections =
        std::max<std::uint32_t>(1, std::min(job.asked.options.connections, *max_connections));
    job.transfer.connection_limit = std::min(job.transfer.connection_limit, job.asked.options.connections);
}

void adopt_unlocked_address(Job& job) {
    // Makes repeated calls harmless: when several workers wait for one renewal, the first to get
    // here adopts the address and the rest return.
    if (!job.learnt.lease || job.learnt.adopted_generation == job.learnt.lease->generation) return;
    job.learnt.adopted_generation = job.learnt.lease->generation;
    const LinkSource& source = job.learnt.lease->source;
    job.learnt.fetch_address = source.address.serialize();
    // The old address's headers (its token, say) go with it; the item's own stay with the link's host.
    const bool elsewhere = source.address.host() != job.asked.target.url.host();
    job.learnt.fetch_headers =
        first_request_headers(job.asked.options, elsewhere ? net::HeaderPairs{} : job.asked.target.headers);
    for (const auto& [name, value] : source.headers) set_header(job.learnt.fetch_headers, name, value);
    apply_link_connections(job, source.max_connections);
    {
        std::lock_guard lock(job.running->mutex);
        job.running->current_url = job.learnt.fetch_address;
        job.running->request_headers = job.learnt.fetch_headers;
    }
    // Both sizes must be known for a mismatch to count, and a fatal error already set is kept.
    if (source.size && job.learnt.facts.size && *source.size != *job.learnt.facts.size &&
        !job.transfer.fatal) {
        job.transfer.fatal = engine::DownloadFailure(engine::fail::FileChanged{});
        job.notify();
    }
}

// `seen` is the generation of the address the failed request used. The new address is adopted
// before Renewed is returned, so the caller can send its next request straight away.
asio::awaitable<Renewal> reunlock(std::shared_ptr<Job> job, std::uint32_t seen, std::string why) {
    auto renewing = renew_lease(job->learnt.lease, seen, std::move(why), job->running, job->cancel);
    const Renewal end = co_await std::move(renewing);
    if (end == Renewal::Renewed) adopt_unlocked_address(*job);
    co_return end;
}

std::string connection_name(WorkerId id) {
    // Ids count from 0 and the shown names from 1: id 0 is "Connection 1".
    return "Connection " + std::to_string(id + 1);
}

net::RequestOptions retry_options(const DownloadOptions& options) {
    net::RequestOptions r;
    r.retry_limit = options.retry_limit;
    r.retry_base = options.retry_delay;
    return r;
}

asio::awaitable<bool> void_or_cancel(asio::awaitable<void> operation, platform::CancelToken token) {
    auto cancelled = token.wait();
    // The || operator cancels whichever side loses, so neither wait outlives this call. Index 0
    // means the operation finished first.
    auto race = std::move(operation) || std::move(cancelled);
    auto outcome = co_await std::move(race);
    co_return outcome.index() == 0;
}

// Leaves the planner alone: callers release the worker's range before this, so that another
// connection can take it.
void end_worker(Job& job, WorkerId id, net::ConnectionState state,
                std::optional<engine::DownloadFailure> error) {
    WorkerSlot& s = job.slot(id);
    s.active = false;
    s.receiving = false;
    s.speed = 0;
    job.update_row(id, [&](engine::ConnectionRow& row) {
        row.state = state;
        row.speed = 0;
        row.error = std::move(error);
    });
    job.notify();
}

void show_connecting(Job& job, WorkerId id, std::uint64_t pos, bool slow_reconnect) {
    job.update_row(id, [&](engine::ConnectionRow& row) {
        // After a slow drop the row keeps the Retrying state and the error from
        // show_slow_reconnect until show_receiving clears them.
        if (!slow_reconnect) {
            row.state = net::ConnectionState::Connecting;
            row.error.reset();
        }
        row.start = pos;
        row.position = pos;
    });
}

void show_receiving(Job& job, WorkerId id, std::uint64_t pos) {
    job.update_row(id, [&](engine::ConnectionRow& row) {
        row.state = net::ConnectionState::Receiving;
        row.error.reset();
        row.start = pos;
        row.position = pos;
    });
    WorkerSlot& s = job.slot(id);
    // The time is set only when the slot was not receiving, so it carries over from one range to
    // the next. A failed attempt clears the flag, and the next body then starts it anew.
    if (!s.receiving) s.receiving_since = Clock::now();
    s.receiving = true;
    job.notify();
}

void show_slow_reconnect(Job& job, WorkerId id) {
    job.update_row(id, [&](engine::ConnectionRow& row) {
        row.state = net::ConnectionState::Retrying;
        row.error = engine::DownloadFailure(engine::fail::SlowConnection{});
        row.speed = 0;
    });
}

// `pos` and `attempt` are used across suspensions, so what they refer to must outlive this
// coroutine. When it ends as Stopped or Failed, slices already written stay counted.
asio::awaitable<PieceWrite> write_piece(std::shared_ptr<Job> job, WorkerId id, std::uint64_t& pos,
                                        std::uint32_t& attempt, std::shared_ptr<std::string> data) {
    WorkerSlot& s = job->slot(id);
    // Under a speed limit a large piece goes through in slices, each let through and written before the
    // next: the progress moves at the limit's pace instead of a whole piece at a time.
    const bool limited = limiter_rate(job->own_limiter) || limiter_rate(job->asked.options.limiter);
    // With a limit, 600 KiB goes through as 256, 256 and 88 KiB; without one it is a single write.
    // Empty data skips the loop and counts as Written.
    const std::uint64_t slice = limited ? std::min<std::uint64_t>(data->size(), kLimitedSlice) : data->size();
    for (std::uint64_t at = 0; at < data->size(); at += slice) {
        const std::uint64_t n = std::min<std::uint64_t>(slice, data->size() - at);
        if (job->own_limiter) {
            auto acquiring = limiter_acquire(job->own_limiter, n);
            // The wait is tied to this attempt's token, so dropping the connection or cancelling
            // the job ends it before anything of this slice is written.
            if (!co_await void_or_cancel(std::move(acquiring), s.attempt)) co_return PieceWrite::Stopped;
        }
        if (job->asked.options.limiter) {
            auto acquiring = limiter_acquire(job->asked.options.limiter, n);
            if (!co_await void_or_cancel(std::move(acquiring), s.attempt)) co_return PieceWrite::Stopped;
        }
        auto part = job->disk.part;
        const std::uint64_t offset = pos;
        // Runs on another thread, so it takes copies: the shared pointers keep the file, the
        // bytes, the lock and the digest alive until the write ends, and `offset` stands apart
        // from the caller's `pos`.
        auto write = [part, data, at, n, offset, lock = job->disk.write_lock,
                      digest = job->disk.stream_digest] {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(data->data()) + at;
            return write_locked(*part, *lock, digest.get(), offset, std::span<const std::uint8_t>(bytes, n));
        };
        const auto started = Clock::now();
        ++job->transfer.writes_in_flight;
        // Not raced against the token: a write once started is waited for, and its bytes are
        // counted even if the attempt is cancelled meanwhile.
        auto written = co_await job->runtime.blocking(std::move(write));
        --job->transfer.writes_in_flight;
        note_write_time(*job, Clock::now() - started, n);
        if (!written) {
            // A failed write ends the whole download, not just this connection. The position has
            // not moved, so progress does not cover bytes that were not written.
            job->transfer.fatal = std::move(written.error());
            co_return PieceWrite::Failed;
        }
        note_written(*job, id, pos, attempt, n);
    }
    co_return PieceWrite::Written;
}

void limit_connections(Job& job, WorkerId id, const std::string& host) {
    std::uint32_t n = 0;
    for (const auto& w : job.transfer.workers) {
        if (w.id != id && w.active && w.receiving) ++n;
    }
    // At least one connection stays allowed, even if the others stopped receiving in the meantime.
    n = std::max<std::uint32_t>(n, 1);
    // A limit already learnt holds: a late refusal (the server still counting an answer that just ended)
    // does not lower it.
    if (job.transfer.logged_limit > 0) n = job.transfer.logged_limit;
    // Only ever lowers the limit: at 6, with three others receiving and nothing logged yet, it
    // becomes 3.
    job.transfer.connection_limit = std::min(job.transfer.connection_limit, n);
    // Connections still waiting for their answers may yet be served; the limit settles (and is logged)
    // once none is in flight.
    job.transfer.limited_host = host;
    job.transfer.limit_pending = true;
    // Gives the range back so the remaining connections can take it over. The row is set here
    // instead of in end_worker because it has to carry the host and the number.
    job.transfer.planner->release(id);
    job.slot(id).active = false;
    job.update_row(id, [&](engine::ConnectionRow& row) {
        row.state = net::ConnectionState::Limited;
        row.limit = net::ConnectionLimit{host, n};
        row.speed = 0;
    });
    job.notify();
}

asio::awaitable<AfterFailure> after_failure(std::shared_ptr<Job> job, WorkerId id, std::uint64_t pos,
                                            std::uint32_t& attempt, const engine::DownloadFailure& failure) {
    // Comes before the retry check, so even a retryable failure ends the worker once it is past
    // the first byte. At position 0 nothing is lost, and the usual retries apply.
    if (job->learnt.facts.ranges == RangeSupport::No && job->learnt.facts.size && pos > 0) {
        // Without ranges the only way on is from the start; the task decides whether to.
        job->transfer.planner->release(id);
        end_worker(*job, id, net::ConnectionState::Failed, failure);
        co_return AfterFailure::Ended;
    }
    // With a limit of 3, the first three failures in a row are retried and the fourth goes on
    // below. New bytes written in between set the count back to 0.
    if (engine::is_retryable(failure) && attempt < job->asked.options.retry_limit) {
        ++attempt;
        job->log(connection_name(id) + ": " + engine::failure_log_text(failure) + "; retrying");
        job->update_row(id, [&](engine::ConnectionRow& row) {
            row.state = net::ConnectionState::Retrying;
            row.error = failure;
            row.speed = 0;
        });
        // `attempt` is already raised, so the first wait is worked out for attempt 1. No value
        // means an immediate retry.
        if (const auto pause = engine::retry_delay(retry_options(job->asked.options), attempt, failure)) {
            // Listens to the job's token, not the slot's: only a stop of the whole job cuts the
            // wait short.
            auto sleeping = platform::sleep_for(*pause, job->cancel);
            if (!co_await std::move(sleeping)) co_return AfterFailure::Stop;
        }
        co_return AfterFailure::Retry;
    }
    if (engine::is_retryable(failure) && job->learnt.lease && can_reunlock(*job->learnt.lease)) {
        // The retries against the unlocked address are used up: the source is asked for a new one, and the
        // connection starts its count again there.
        auto renewing = reunlock(job, job->learnt.adopted_generation, reunlock_reason(failure));
        const Renewal renewal = co_await std::move(renewing);
        if (renewal == Renewal::Stopped) co_return AfterFailure::Stop;
        // Adopting the address may have set the fatal error, when the new one announces another
        // size. Then, as after a refused renewal, the connection is given up below.
        if (renewal == Renewal::Renewed && !job->transfer.fatal) {
            attempt = 0;
            co_return AfterFailure::Retry;
        }
    }
    job->transfer.planner->release(id);
    // Counts connections whose failure was final; the ending without ranges above does not add to
    // it.
    ++job->transfer.gave_up;
    end_worker(*job, id, net::ConnectionState::Failed, failure);
    co_return AfterFailure::Ended;
}

}  // namespace kzo::engine
