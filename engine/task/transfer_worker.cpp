// The connection worker's loop every protocol runs: attempts on the worker's range until the planner has
// nothing left for it, the task stops, or the connection is given up.

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "engine/task/job.hpp"
#include "engine/task/transfer_handler.hpp"
#include "engine/task/transfer_steps.hpp"

namespace kzo::engine {

namespace {

// A failed attempt: what the protocol decides by itself first, then a host's refusal while others
// receive keeps the download to the connections it has; else the retry rules decide.
asio::awaitable<WorkerStep> after_failed_attempt(std::shared_ptr<Job> job, WorkerId id, TransferHandler& h) {
    WorkerSlot& s = job->slot(id);
    AttemptState& c = h.state();
    h.drop_connection();
    s.receiving = false;
    s.last_error = c.failure;
    if (const auto step = h.own_failure(*job, id)) co_return *step;
    const bool others_receiving = job->working_count() > 1;
    if (id != 0 && others_receiving) {
        if (const auto host = h.limit_refusal(*job, id)) {
            limit_connections(*job, id, *host);
            co_return WorkerStep::Ended;
        }
    }
    auto deciding = after_failure(job, id, c.pos, c.attempt, *c.failure);
    const AfterFailure next = co_await std::move(deciding);
    if (next == AfterFailure::Retry) co_return WorkerStep::Again;
    if (next == AfterFailure::Stop) co_return WorkerStep::Stop;
    co_return WorkerStep::Ended;
}

// This range is done: the end game's other reader of it has lost; save it, then take the back half of
// the largest remaining range, or race a slow connection for its tail.
WorkerStep take_next_range(const std::shared_ptr<Job>& job, WorkerId id, TransferHandler& h) {
    if (h.races_tails()) {
        if (const auto other = job->transfer.planner->racer_of(id)) job->slot(*other).attempt.cancel();
    }
    job->transfer.planner->release(id);
    if (!job->transfer.checkpoints.running) asio::co_spawn(job->strand, checkpoint(job), asio::detached);
    h.range_done();
    job->slot(id).whole_body = false;
    job->update_row(id, [&](engine::ConnectionRow& row) { row.state = net::ConnectionState::Idle; });
    if (job->learnt.facts.ranges == RangeSupport::No || !job->learnt.facts.size) return WorkerStep::Stop;
    auto speed_of = [&job](WorkerId w) { return job->speed_of(w); };
    auto next = job->transfer.planner->take(id, speed_of, job->setup_time());
    if (!next && h.races_tails()) next = job->transfer.planner->take_tail(id, speed_of);
    if (!next) return WorkerStep::Stop;
    job->notify();
    return WorkerStep::Again;
}

// After an attempt: a drop as too slow reconnects, a stop from outside ends, a failure retries or ends,
// and a finished range takes the next.
asio::awaitable<WorkerStep> after_attempt(std::shared_ptr<Job> job, WorkerId id, TransferHandler& h) {
    WorkerSlot& s = job->slot(id);
    AttemptState& c = h.state();
    if (job->transfer.fatal || job->cancel.is_cancelled()) co_return WorkerStep::Stop;
    if (s.attempt.is_cancelled() && s.reconnect) {
        // Dropped as too slow: a new connection, from where it stands.
        h.drop_connection();
        show_slow_reconnect(*job, id);
        c.slow_reconnect = true;
        co_return WorkerStep::Again;
    }
    // Stopped from outside (the end game's race was lost, the workers restart): not a failure.
    if (h.stop_before_failure() && s.attempt.is_cancelled()) co_return WorkerStep::Stop;
    if (c.failure) {
        auto failing = after_failed_attempt(job, id, h);
        co_return co_await std::move(failing);
    }
    if (s.attempt.is_cancelled()) co_return WorkerStep::Stop;
    co_return take_next_range(job, id, h);
}

}  // namespace

asio::awaitable<void> run_transfer_worker(std::shared_ptr<Job> job, WorkerId id,
                                          std::unique_ptr<TransferHandler> handler) {
    WorkerSlot& s = job->slot(id);
    s.active = true;
    TransferHandler& h = *handler;
    AttemptState& c = h.state();
    h.begin(*job, id);
    for (;;) {
        if (job->cancel.is_cancelled() || job->transfer.fatal || job->transfer.restart_without_ranges) break;
        s.attempt = job->cancel.child();
        s.reconnect = false;
        c.failure.reset();
        auto opening = h.open(job, id);
        const WorkerStep opened = co_await std::move(opening);
        if (opened == WorkerStep::Ended) co_return;
        if (opened == WorkerStep::Stop) break;
        if (opened == WorkerStep::Again) continue;
        if (!c.failure && h.has_body()) {
            show_receiving(*job, id, c.pos);
            c.slow_reconnect = false;
            auto reading = h.read_body(job, id);
            co_await std::move(reading);
        }
        auto deciding = after_attempt(job, id, h);
        const WorkerStep step = co_await std::move(deciding);
        if (step == WorkerStep::Ended) co_return;
        if (step == WorkerStep::Stop) break;
    }
    auto finishing = h.finish(job);
    co_await std::move(finishing);
    h.drop_connection();
    if (job->transfer.planner) job->transfer.planner->release(id);
    end_worker(*job, id, net::ConnectionState::Idle, std::nullopt);
}

}  // namespace kzo::engine
