// Connection workers: each asks for its range, checks the answer against what the download knows, and
// writes the body at its offsets in the part file.

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "engine/net/transport.hpp"
#include "engine/part/limiter.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/resolve/resolve_link.hpp"
#include "engine/task/job.hpp"
#include "engine/task/transfer_steps.hpp"
#include "platform/log.hpp"

namespace kzo::engine {

namespace {

using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

// Below this many unread bytes, a worker that reached its end reads them to keep the connection.
constexpr std::uint64_t kDrainLimit = 64 * 1024;

template <class T>
asio::awaitable<std::optional<T>> or_cancel(asio::awaitable<T> operation, platform::CancelToken token) {
    auto cancelled = token.wait();
    auto race = std::move(operation) || std::move(cancelled);
    auto outcome = co_await std::move(race);
    if (outcome.index() == 0) co_return std::move(std::get<0>(outcome));
    co_return std::nullopt;
}

bool strong_etag(const std::optional<std::string>& etag) {
    return etag && !etag->starts_with("W/");
}

// The validators of an answer differ from the ones the download started with.
bool validators_changed(const Job& job, const net::HeaderPairs& headers) {
    const auto etag = net::header_value(headers, "ETag");
    if (job.validators.etag && etag && *etag != *job.validators.etag) return true;
    const auto modified = net::header_value(headers, "Last-Modified");
    if (!job.options.ignore_mtime && job.validators.last_modified && modified &&
        *modified != *job.validators.last_modified) {
        return true;
    }
    return false;
}

// A refusal that says the host allows no more connections.
bool is_limit_refusal(const net::DownloadError& error, std::uint32_t refusals) {
    if (const auto* t = error.get<net::fail::Throttled>()) return t->code == 429 || t->code == 503;
    if (const auto* s = error.get<net::fail::Status>())
        return s->code == 421 || (s->code == 403 && refusals >= 2);
    return false;
}

// Lets the exchange hand its bytes straight to the part file while the worker waits for them; taken back
// when the worker stops reading, whichever way it leaves.
class DirectWrites {
  public:
    DirectWrites(std::shared_ptr<net::Exchange>& open, net::Exchange::Sink sink) : open_(open) {
        if (open_) open_->set_sink(std::move(sink));
    }
    ~DirectWrites() {
        if (open_) open_->set_sink({});
    }
    DirectWrites(const DirectWrites&) = delete;
    DirectWrites& operator=(const DirectWrites&) = delete;

  private:
    std::shared_ptr<net::Exchange>& open_;
};

}  // namespace

asio::awaitable<void> run_worker(std::shared_ptr<Job> job, WorkerId id, std::optional<Assignment> assignment,
                                 std::shared_ptr<net::Exchange> open, std::uint64_t first_position) {
    WorkerSlot& s = job->slot(id);
    s.active = true;
    std::uint64_t pos = open ? first_position : (assignment ? assignment->start : 0);
    // Where the open answer's body ends (exclusive); none when it runs to the end of the file.
    std::optional<std::uint64_t> answer_end;
    std::uint32_t attempt = 0;
    std::string leftover;  // bytes of the last piece past a shortened end, kept in case the end grows back
    s.whole_body = static_cast<bool>(open);  // the open answer is the whole file from 0
    bool& whole_body = s.whole_body;
    bool slow_reconnect = false;

    for (;;) {
        if (job->cancel.is_cancelled() || job->fatal || job->restart_without_ranges) break;
        s.attempt = job->cancel.child();
        s.reconnect = false;
        std::optional<net::DownloadError> failure;

        if (!open) {
            // An unlocked address past its time is renewed before it is asked; a refused renewal leaves the
            // old one to try.
            if (job->lease && lease_expired(*job->lease, std::chrono::system_clock::now()) &&
                can_reunlock(*job->lease)) {
                auto renewing = reunlock(job, job->adopted_generation, "has expired");
                const Renewal renewal = co_await std::move(renewing);
                if (renewal == Renewal::Stopped || job->fatal) break;
            }
            if (job->lease &&
                job->working_count() > std::min(job->connection_limit, job->options.connections)) {
                // A new address of the source allows fewer connections than are open.
                job->planner->release(id);
                end_worker(*job, id, net::ConnectionState::Idle, std::nullopt);
                co_return;
            }
            const auto owned = job->planner->owned_by(id);
            if (!owned) break;
            pos = owned->written;
            const std::uint64_t end = owned->end;
            std::uint64_t last = end - 1;
            if (job->options.chunk_size && *job->options.chunk_size > 0) {
                last = std::min(last, pos + *job->options.chunk_size - 1);
            }
            show_connecting(*job, id, pos, slow_reconnect);
            net::HeaderPairs headers = job->fetch_headers;
            const bool ranged = job->support != RangeSupport::No;
            if (ranged) {
                set_header(headers, "Range", "bytes=" + std::to_string(pos) + "-" + std::to_string(last));
                if (strong_etag(job->validators.etag)) {
                    set_header(headers, "If-Range", *job->validators.etag);
                } else if (job->validators.last_modified) {
                    set_header(headers, "If-Range", *job->validators.last_modified);
                }
            } else {
                remove_header(headers, "Range");
                remove_header(headers, "If-Range");
                pos = 0;
            }
            set_header(headers, "Accept-Encoding", "identity");
            // Answers from an address other than the one the file's facts came from must match them.
            const std::uint32_t generation = job->adopted_generation;
            const bool new_address = job->lease && generation != job->checked_generation;
            net::Resolution resolution{
                job->fetch_address,        std::move(headers), std::nullopt, job->options.cookie_jar, false,
                job->options.default_agent};
            auto sending = resolve_link(*job->client, std::move(resolution));
            auto sent = co_await net::resolve_cancellable(std::move(sending), s.attempt);
            if (!sent) {
                failure = std::move(sent.error());
            } else if (sent->status == 206 && ranged) {
                auto range = net::parse_content_range(sent->headers);
                if (!range) {
                    failure = std::move(range.error());
                } else if ((range->total && job->size && *range->total != *job->size) ||
                           (new_address && validators_changed(*job, sent->headers))) {
                    job->fatal = net::DownloadError(net::fail::FileChanged{});
                } else if (range->first != pos || range->last < pos) {
                    failure = net::DownloadError(net::fail::BadRange{
                        std::string(net::header_value(sent->headers, "Content-Range").value_or(""))});
                } else {
                    job->support = RangeSupport::Yes;
                    answer_end = range->last + 1;
                    open = std::move(sent->body);
                    whole_body = false;
                    s.refusals = 0;
                }
            } else if (sent->status == 200) {
                const auto total =
                    net::answer_total_size(sent->status, sent->headers, sent->exact_body_length);
                if (validators_changed(*job, sent->headers) ||
                    (new_address && total && job->size && *total != *job->size)) {
                    job->fatal = net::DownloadError(net::fail::FileChanged{});
                } else if (!ranged || pos == 0) {
                    // The whole file from its first byte: usable as it is.
                    if (ranged && pos == 0 && job->support != RangeSupport::Yes)
                        job->support = RangeSupport::No;
                    answer_end.reset();
                    open = std::move(sent->body);
                    whole_body = true;
                } else {
                    // The server ignores ranges: this connection is of no use, and the first one goes on
                    // alone to the end when it still reads the whole file.
                    job->support = RangeSupport::No;
                    job->planner->release(id);
                    const WorkerSlot& first_slot = job->slot(0);
                    if (first_slot.active && first_slot.whole_body) {
                        job->planner->collapse_into(0);
                    } else if (!job->planner->complete()) {
                        // An answer that comes after the first connection finished the file changes nothing.
                        job->restart_without_ranges = true;
                    }
                    end_worker(*job, id, net::ConnectionState::Failed,
                               net::DownloadError(net::fail::RangesUnavailable{}));
                    co_return;
                }
            } else if (sent->status == 416) {
                auto range = net::parse_content_range(sent->headers);
                if (range && range->total && job->size && *range->total != *job->size) {
                    job->fatal = net::DownloadError(net::fail::FileChanged{});
                } else {
                    failure = net::DownloadError(net::fail::BadRange{
                        std::string(net::header_value(sent->headers, "Content-Range").value_or(""))});
                }
            } else {
                const auto url = net::Url::parse(sent->final_address);
                failure = classify_answer(sent->status, sent->headers, url ? *url : job->target.url, false,
                                          job->options.site_handlers)
                              .value_or(net::DownloadError(net::fail::Status{sent->status}));
                if (sent->status == 403) ++s.refusals;
            }
            if (job->fatal) break;
            if (failure && job->lease && calls_for_reunlock(*failure)) {
                // The address stopped serving the file: every connection moves to a new one.
                auto renewing = reunlock(job, generation, reunlock_reason(*failure));
                const Renewal renewal = co_await std::move(renewing);
                if (renewal == Renewal::Stopped || job->fatal) break;
                if (renewal == Renewal::Renewed) continue;
                failure = without_new_address(std::move(*failure));
                if (failure->kind() == net::DownloadErrorKind::LinkExpired) {
                    job->fatal = *failure;
                    break;
                }
            }
        }

        if (!failure && open) {
            show_receiving(*job, id, pos);
            slow_reconnect = false;
            const DirectWrites direct(open, direct_writer(*job, id, pos, attempt));
            for (;;) {
                std::string piece;
                if (!leftover.empty()) {
                    piece = std::move(leftover);
                    leftover = std::string();
                } else {
                    auto reading = open->read();
                    auto got = co_await or_cancel(std::move(reading), s.attempt);
                    if (!got) break;  // stopped or dropped
                    if (!*got) {
                        failure = std::move(got->error());
                        break;
                    }
                    piece = std::move(**got);
                    if (piece.empty()) {
                        // The end of the body.
                        if (!job->size) {
                            job->planner->set_size(pos);
                            job->size = pos;
                        } else if (answer_end ? pos < *answer_end : pos < *job->size) {
                            failure = net::DownloadError(net::fail::ShortBody{});
                        }
                        open.reset();
                        break;
                    }
                }
                const auto end = job->planner->end_for(id);
                if (!end) break;
                std::uint64_t n = piece.size();
                if (job->size) n = std::min<std::uint64_t>(n, *end > pos ? *end - pos : 0);
                if (n > 0) {
                    auto data = std::make_shared<std::string>(piece.size() == n ? std::move(piece)
                                                                                : piece.substr(0, n));
                    auto writing = write_piece(job, id, pos, attempt, data);
                    const PieceWrite wrote = co_await std::move(writing);
                    if (wrote == PieceWrite::Stopped) break;
                    if (open && data.use_count() == 1) open->give_back(std::move(*data));
                    if (wrote == PieceWrite::Failed) break;
                    if (n < piece.size() && piece.size() > 0) leftover = piece.substr(n);
                } else if (!piece.empty()) {
                    leftover = std::move(piece);  // all of it past the end, which may yet grow back
                }
                if (job->size && pos >= *job->planner->end_for(id)) {
                    // The end of this segment. While nobody knows yet whether ranges work, the first
                    // connection holds its answer: if they don't, it goes on with the rest.
                    while (whole_body && job->support != RangeSupport::Yes &&
                           job->support != RangeSupport::No && job->connecting_count() > 0 &&
                           !s.attempt.is_cancelled()) {
                        asio::steady_timer pause(co_await asio::this_coro::executor,
                                                 std::chrono::milliseconds(20));
                        std::error_code ec;
                        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
                    }
                    const auto now_end = job->planner->end_for(id);
                    if (now_end && pos < *now_end) continue;  // collapsed back: the rest is ours again
                    leftover = std::string();  // its memory too: workers live as long as the download
                    const std::uint64_t body_end = answer_end ? *answer_end : *job->size;
                    if (open && body_end > pos && body_end - pos < kDrainLimit) {
                        for (;;) {
                            auto reading = open->read();
                            auto got = co_await or_cancel(std::move(reading), s.attempt);
                            if (!got || !*got || (*got)->empty()) break;
                        }
                    }
                    open.reset();
                    break;
                }
            }
        }

        if (job->fatal || job->cancel.is_cancelled()) break;
        if (s.attempt.is_cancelled() && s.reconnect) {
            // Dropped as too slow: a new connection, from where it stands.
            open.reset();
            leftover = std::string();
            show_slow_reconnect(*job, id);
            slow_reconnect = true;
            continue;
        }
        // Stopped from outside (the end game's race was lost, the workers restart): not a failure.
        if (s.attempt.is_cancelled()) break;
        if (failure) {
            open.reset();
            leftover = std::string();
            s.receiving = false;
            s.last_error = failure;
            const bool others_receiving = job->working_count() > 1;
            if (id != 0 && others_receiving && is_limit_refusal(*failure, s.refusals)) {
                const auto url = net::Url::parse(job->fetch_address);
                const std::string host = url ? url->host() : job->target.url.host();
                if (const auto* t = failure->get<net::fail::Throttled>(); t && t->retry_after) {
                    job->next_split_at = Clock::now() + *t->retry_after;
                }
                limit_connections(*job, id, host);
                co_return;
            }
            auto deciding = after_failure(job, id, pos, attempt, *failure);
            const AfterFailure next = co_await std::move(deciding);
            if (next == AfterFailure::Retry) continue;
            if (next == AfterFailure::Stop) break;
            co_return;
        }
        if (s.attempt.is_cancelled()) break;
        // This segment is done: the end game's other reader of it has lost; save it, then take the back
        // half of the largest remaining range, or race a slow connection for its tail.
        if (const auto other = job->planner->racer_of(id)) job->slot(*other).attempt.cancel();
        job->planner->release(id);
        if (!job->checkpoint_running) asio::co_spawn(job->strand, checkpoint(job), asio::detached);
        open.reset();
        whole_body = false;
        job->update_row(id, [&](net::ConnectionRow& row) { row.state = net::ConnectionState::Idle; });
        if (job->support == RangeSupport::No || !job->size) break;
        auto speed_of = [&job](WorkerId w) { return job->speed_of(w); };
        auto next = job->planner->take(id, speed_of, job->setup_time());
        if (!next) next = job->planner->take_tail(id, speed_of);
        if (!next) break;
        job->notify();
    }
    if (open) open.reset();
    if (job->planner) job->planner->release(id);
    end_worker(*job, id, net::ConnectionState::Idle, std::nullopt);
}

}  // namespace kzo::engine
