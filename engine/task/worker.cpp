// HTTP connection workers: each asks for its range, checks the answer against what the download knows,
// and writes the body at its offsets in the part file.

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "engine/failure/download_failure.hpp"
#include "engine/net/http/transport.hpp"
#include "engine/part/limiter.hpp"
#include "engine/request/send_request.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/resolve/browser_request.hpp"
#include "engine/resolve/resolve_link.hpp"
#include "engine/task/job.hpp"
#include "engine/task/transfer_handler.hpp"
#include "engine/task/transfer_steps.hpp"
#include "platform/runtime/log.hpp"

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

// A refusal that says the host allows no more connections.
bool is_limit_refusal(const engine::DownloadFailure& error, std::uint32_t refusals) {
    if (const auto* t = error.get<net::fail::Throttled>()) return t->code == 429 || t->code == 503;
    if (const auto* s = error.get<net::fail::Status>())
        return s->code == 421 || (s->code == 403 && refusals >= 2);
    return false;
}

// What one worker carries from attempt to attempt.
struct Connection : AttemptState {
    std::shared_ptr<net::Exchange> open;  // the answer whose body it reads
    // Where the open answer's body ends (exclusive); none when it runs to the end of the file.
    std::optional<std::uint64_t> answer_end;
    std::string leftover;  // bytes of the last piece past a shortened end, kept in case the end grows back
};

// Before a new request: an unlocked address past its time is renewed (a refused renewal leaves the old one
// to try), and a connection more than a new address allows is given up.
asio::awaitable<WorkerStep> before_request(std::shared_ptr<Job> job, WorkerId id) {
    if (job->learnt.lease && lease_expired(*job->learnt.lease, std::chrono::system_clock::now()) &&
        can_reunlock(*job->learnt.lease)) {
        auto renewing = reunlock(job, job->learnt.adopted_generation, "has expired");
        const Renewal renewal = co_await std::move(renewing);
        if (renewal == Renewal::Stopped || job->transfer.fatal) co_return WorkerStep::Stop;
    }
    if (job->learnt.lease &&
        job->working_count() > std::min(job->transfer.connection_limit, job->asked.options.connections)) {
        // A new address of the source allows fewer connections than are open.
        job->transfer.planner->release(id);
        end_worker(*job, id, net::ConnectionState::Idle, std::nullopt);
        co_return WorkerStep::Ended;
    }
    co_return WorkerStep::Go;
}

// The request's headers: the range from `pos` to `last` while ranges may work, else the whole body (and
// `pos` back to 0).
net::HeaderPairs range_headers(const Job& job, std::uint64_t& pos, std::uint64_t last) {
    net::HeaderPairs headers = job.learnt.fetch_headers;
    if (job.learnt.facts.ranges != RangeSupport::No) {
        set_header(headers, "Range", "bytes=" + std::to_string(pos) + "-" + std::to_string(last));
        if (const auto validator = if_range_validator(job.learnt.facts.validators))
            set_header(headers, "If-Range", *validator);
    } else {
        remove_header(headers, "Range");
        remove_header(headers, "If-Range");
        pos = 0;
    }
    set_header(headers, "Accept-Encoding", "identity");
    return headers;
}

engine::DownloadFailure bad_range(const net::Resolved& sent) {
    return engine::DownloadFailure(
        net::fail::BadRange{std::string(net::header_value(sent.headers, "Content-Range").value_or(""))});
}

// A 206 to a range request: its body when it is the range asked for.
void take_partial_answer(Job& job, WorkerSlot& s, Connection& c, net::Resolved& sent, bool new_address) {
    auto range = net::parse_content_range(sent.headers);
    if (!range) {
        c.failure = std::move(range.error());
        return;
    }
    // Answers from an address other than the one the file's facts came from must match them.
    const AnswerFacts answered{range->total, new_address ? validators_of(sent.headers) : Validators{}};
    if (contradicts(job.learnt.facts, answered, job.asked.options.ignore_mtime)) {
        job.transfer.fatal = engine::DownloadFailure(engine::fail::FileChanged{});
    } else if (range->first != c.pos || range->last < c.pos) {
        c.failure = bad_range(sent);
    } else {
        job.learnt.facts.ranges = RangeSupport::Yes;
        c.answer_end = range->last + 1;
        c.open = std::move(sent.body);
        s.whole_body = false;
        s.refusals = 0;
    }
}

// A 200: the whole file, of use from its first byte only. Ended when the server proved to ignore ranges.
WorkerStep take_whole_answer(Job& job, WorkerId id, WorkerSlot& s, Connection& c, net::Resolved& sent,
                             bool ranged, bool new_address) {
    const auto total = net::answer_total_size(sent.status, sent.headers, sent.exact_body_length);
    const AnswerFacts answered{new_address ? total : std::nullopt, validators_of(sent.headers)};
    if (contradicts(job.learnt.facts, answered, job.asked.options.ignore_mtime)) {
        job.transfer.fatal = engine::DownloadFailure(engine::fail::FileChanged{});
        return WorkerStep::Go;
    }
    if (!ranged || c.pos == 0) {
        // The whole file from its first byte: usable as it is.
        if (ranged && c.pos == 0 && job.learnt.facts.ranges != RangeSupport::Yes)
            job.learnt.facts.ranges = RangeSupport::No;
        c.answer_end.reset();
        c.open = std::move(sent.body);
        s.whole_body = true;
        return WorkerStep::Go;
    }
    // The server ignores ranges: this connection is of no use, and the first one goes on alone to the end
    // when it still reads the whole file. Nor can the download resume, whatever the server said; the log
    // says so once, after its line that the server accepts ranges.
    if (job.learnt.facts.ranges != RangeSupport::No)
        job.log("The server ignores ranges: one connection goes on alone, and the download can't be resumed");
    job.learnt.facts.ranges = RangeSupport::No;
    {
        std::lock_guard lock(job.running->mutex);
        job.running->resumable = Tri::No;
    }
    job.transfer.planner->release(id);
    const WorkerSlot& first_slot = job.slot(0);
    if (first_slot.active && first_slot.whole_body) {
        job.transfer.planner->collapse_into(0);
    } else if (!job.transfer.planner->complete()) {
        // An answer that comes after the first connection finished the file changes nothing.
        job.transfer.restart_without_ranges = true;
    }
    end_worker(job, id, net::ConnectionState::Failed,
               engine::DownloadFailure(net::fail::RangesUnavailable{}));
    return WorkerStep::Ended;
}

// Sorts the answer to the worker's request: a body to read (c.open), this attempt's failure (c.failure) or
// a changed file (the job's fatal error).
WorkerStep take_answer(Job& job, WorkerId id, Connection& c, net::Resolved& sent, bool ranged,
                       bool new_address) {
    WorkerSlot& s = job.slot(id);
    if (sent.status == 206 && ranged) {
        take_partial_answer(job, s, c, sent, new_address);
    } else if (sent.status == 200) {
        return take_whole_answer(job, id, s, c, sent, ranged, new_address);
    } else if (sent.status == 416) {
        auto range = net::parse_content_range(sent.headers);
        if (range &&
            contradicts(job.learnt.facts, AnswerFacts{range->total, {}}, job.asked.options.ignore_mtime)) {
            job.transfer.fatal = engine::DownloadFailure(engine::fail::FileChanged{});
        } else {
            c.failure = bad_range(sent);
        }
    } else {
        const auto url = net::Url::parse(sent.final_address);
        c.failure = classify_answer(sent.status, sent.headers, url ? *url : job.asked.target.url, false,
                                    job.asked.options.site_handlers)
                        .value_or(engine::DownloadFailure(net::fail::Status{sent.status}));
        if (sent.status == 403) ++s.refusals;
    }
    return WorkerStep::Go;
}

// The address stopped serving the file: every connection moves to a new one (Again), or the failure
// stands without the hope of one.
asio::awaitable<WorkerStep> move_to_new_address(std::shared_ptr<Job> job, Connection& c,
                                                std::uint32_t generation) {
    auto renewing = reunlock(job, generation, reunlock_reason(*c.failure));
    const Renewal renewal = co_await std::move(renewing);
    if (renewal == Renewal::Stopped || job->transfer.fatal) co_return WorkerStep::Stop;
    if (renewal == Renewal::Renewed) co_return WorkerStep::Again;
    c.failure = without_new_address(std::move(*c.failure));
    if (c.failure->kind() == FailureKind::LinkExpired) {
        job->transfer.fatal = *c.failure;
        co_return WorkerStep::Stop;
    }
    co_return WorkerStep::Go;
}

// Asks for the range the worker owns and sorts the answer.
asio::awaitable<WorkerStep> request_range(std::shared_ptr<Job> job, WorkerId id, Connection& c) {
    auto preparing = before_request(job, id);
    if (const WorkerStep step = co_await std::move(preparing); step != WorkerStep::Go) co_return step;
    const auto owned = job->transfer.planner->owned_by(id);
    if (!owned) co_return WorkerStep::Stop;
    c.pos = owned->written;
    std::uint64_t last = owned->end - 1;
    if (job->asked.options.chunk_size && *job->asked.options.chunk_size > 0) {
        last = std::min(last, c.pos + *job->asked.options.chunk_size - 1);
    }
    show_connecting(*job, id, c.pos, c.slow_reconnect);
    const bool ranged = job->learnt.facts.ranges != RangeSupport::No;
    net::HeaderPairs headers = range_headers(*job, c.pos, last);
    const std::uint32_t generation = job->learnt.adopted_generation;
    const bool new_address = job->learnt.lease && generation != job->learnt.checked_generation;
    net::Resolution resolution{job->learnt.fetch_address,
                               std::move(headers),
                               std::nullopt,
                               job->asked.options.cookie_jar,
                               false,
                               job->asked.options.default_agent};
    // The range goes the way the first request went; a browser-like one asks for the body unencoded.
    const auto address = net::Url::parse(job->learnt.fetch_address);
    const bool as_browser = job->disk.browser && address && sends_as_browser(job->asked.options, *address);
    auto sending = as_browser ? resolve_as_browser(job->disk.browser, std::move(resolution),
                                                   job->slot(id).attempt, true, job->disk.client->server())
                              : resolve_link(*job->disk.client, std::move(resolution));
    auto sent = co_await engine::resolve_cancellable(std::move(sending), job->slot(id).attempt);
    if (!sent) {
        c.failure = std::move(sent.error());
    } else if (take_answer(*job, id, c, *sent, ranged, new_address) == WorkerStep::Ended) {
        co_return WorkerStep::Ended;
    }
    if (job->transfer.fatal) co_return WorkerStep::Stop;
    if (c.failure && job->learnt.lease && calls_for_reunlock(*c.failure)) {
        auto moving = move_to_new_address(job, c, generation);
        co_return co_await std::move(moving);
    }
    co_return WorkerStep::Go;
}

// The next piece of the body: a kept leftover first, else the next read. None when the body ended (short
// of its end: a failure), the attempt was dropped, or the read failed.
asio::awaitable<std::optional<std::string>> next_piece(std::shared_ptr<Job> job, WorkerSlot& s,
                                                       Connection& c) {
    if (!c.leftover.empty()) co_return std::exchange(c.leftover, std::string());
    auto reading = c.open->read();
    auto got = co_await or_cancel(std::move(reading), s.attempt);
    if (!got) co_return std::nullopt;  // stopped or dropped
    if (!*got) {
        c.failure = std::move(got->error());
        co_return std::nullopt;
    }
    if (!(*got)->empty()) co_return std::move(**got);
    // The end of the body.
    if (!job->learnt.facts.size) {
        job->learn_size(c.pos);
    } else if (c.answer_end ? c.pos < *c.answer_end : c.pos < *job->learnt.facts.size) {
        c.failure = engine::DownloadFailure(net::fail::ShortBody{});
    }
    c.open.reset();
    co_return std::nullopt;
}

// Writes what of the piece falls in the worker's segment, keeping the rest (the end may yet grow back).
// False when the writing stops.
asio::awaitable<bool> write_within_segment(std::shared_ptr<Job> job, WorkerId id, Connection& c,
                                           std::string piece) {
    const auto end = job->transfer.planner->end_for(id);
    if (!end) co_return false;
    std::uint64_t n = piece.size();
    if (job->learnt.facts.size) n = std::min<std::uint64_t>(n, *end > c.pos ? *end - c.pos : 0);
    if (n == 0) {
        if (!piece.empty()) c.leftover = std::move(piece);  // all of it past the end
        co_return true;
    }
    auto data = std::make_shared<std::string>(piece.size() == n ? std::move(piece) : piece.substr(0, n));
    auto writing = write_piece(job, id, c.pos, c.attempt, data);
    const PieceWrite wrote = co_await std::move(writing);
    if (wrote == PieceWrite::Stopped) co_return false;
    if (c.open && data.use_count() == 1) c.open->give_back(std::move(*data));
    if (wrote == PieceWrite::Failed) co_return false;
    if (n < piece.size() && piece.size() > 0) c.leftover = piece.substr(n);
    co_return true;
}

asio::awaitable<void> pause_for(std::chrono::milliseconds duration) {
    asio::steady_timer pause(co_await asio::this_coro::executor, duration);
    std::error_code ec;
    co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// The worker reached the end of its segment. While nobody knows yet whether ranges work, the first
// connection holds its answer: if they don't, it goes on with the rest (false: the rest is its own again).
// Else a short unread rest is read to keep the connection, and the answer is done with.
asio::awaitable<bool> end_of_segment(std::shared_ptr<Job> job, WorkerId id, WorkerSlot& s, Connection& c) {
    while (s.whole_body && job->learnt.facts.ranges != RangeSupport::Yes &&
           job->learnt.facts.ranges != RangeSupport::No && job->connecting_count() > 0 &&
           !s.attempt.is_cancelled()) {
        co_await pause_for(std::chrono::milliseconds(20));
    }
    const auto now_end = job->transfer.planner->end_for(id);
    if (now_end && c.pos < *now_end) co_return false;  // collapsed back
    c.leftover = std::string();                        // its memory too: workers live as long as the download
    const std::uint64_t body_end = c.answer_end ? *c.answer_end : *job->learnt.facts.size;
    if (c.open && body_end > c.pos && body_end - c.pos < kDrainLimit) {
        for (;;) {
            auto reading = c.open->read();
            auto got = co_await or_cancel(std::move(reading), s.attempt);
            if (!got || !*got || (*got)->empty()) break;
        }
    }
    c.open.reset();
    co_return true;
}

// Reads the open answer's body into the part file until the segment or the body ends, or it fails.
asio::awaitable<void> read_answer_body(std::shared_ptr<Job> job, WorkerId id, Connection& c) {
    WorkerSlot& s = job->slot(id);
    for (;;) {
        auto taking = next_piece(job, s, c);
        auto piece = co_await std::move(taking);
        if (!piece) break;
        auto writing = write_within_segment(job, id, c, std::move(*piece));
        if (!co_await std::move(writing)) break;
        if (job->learnt.facts.size && c.pos >= *job->transfer.planner->end_for(id)) {
            auto ending = end_of_segment(job, id, s, c);
            if (co_await std::move(ending)) break;
        }
    }
}

// HTTP's side of the worker loop.
class HttpHandler final : public TransferHandler {
  public:
    HttpHandler(std::optional<Assignment> assignment, std::shared_ptr<net::Exchange> open,
                std::uint64_t first_position) {
        c_.pos = open ? first_position : (assignment ? assignment->start : 0);
        c_.open = std::move(open);
    }

    AttemptState& state() override { return c_; }
    void begin(Job& job, WorkerId id) override {
        job.slot(id).whole_body = static_cast<bool>(c_.open);  // the open answer is the whole file from 0
    }
    asio::awaitable<WorkerStep> open(std::shared_ptr<Job> job, WorkerId id) override {
        if (c_.open) co_return WorkerStep::Go;
        auto requesting = request_range(job, id, c_);
        co_return co_await std::move(requesting);
    }
    bool has_body() const override { return static_cast<bool>(c_.open); }
    asio::awaitable<void> read_body(std::shared_ptr<Job> job, WorkerId id) override {
        auto reading = read_answer_body(job, id, c_);
        co_await std::move(reading);
    }
    void drop_connection() override {
        c_.open.reset();
        c_.leftover = std::string();
    }
    // A kept-alive connection serves the next range with a new request.
    void range_done() override { c_.open.reset(); }
    std::optional<WorkerStep> own_failure(Job&, WorkerId) override { return std::nullopt; }
    std::optional<std::string> limit_refusal(Job& job, WorkerId id) override {
        if (!is_limit_refusal(*c_.failure, job.slot(id).refusals)) return std::nullopt;
        const auto url = net::Url::parse(job.learnt.fetch_address);
        std::string host = url ? url->host() : job.asked.target.url.host();
        if (const auto* t = c_.failure->get<net::fail::Throttled>(); t && t->retry_after) {
            job.transfer.next_split_at = Clock::now() + *t->retry_after;
        }
        return host;
    }
    asio::awaitable<void> finish(std::shared_ptr<Job>) override { co_return; }
    // A request cut by the stop comes back as a failure of its own; that is the stop's echo, not the
    // server's word, so the stop is looked at first.
    bool stop_before_failure() const override { return true; }
    // A racer's connection costs a request only, so the end game races slow connections for their tails.
    bool races_tails() const override { return true; }

  private:
    Connection c_;
};

}  // namespace

std::unique_ptr<TransferHandler> make_http_handler(std::optional<Assignment> assignment,
                                                   std::shared_ptr<net::Exchange> open,
                                                   std::uint64_t first_position) {
    return std::make_unique<HttpHandler>(std::move(assignment), std::move(open), first_position);
}

}  // namespace kzo::engine
