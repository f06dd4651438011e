// FTP downloads: connection 1 signs in and learns the size and the time, every connection reads its range
// with REST and RETR on its own session, and the task's common steps (part file, checkpoints, the end) do
// the rest.

#include "engine/task/ftp_transfer.hpp"

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/name_for.hpp"
#include "engine/net/http/request.hpp"
#include "engine/request/send_request.hpp"
#include "engine/task/job.hpp"
#include "engine/task/transfer_handler.hpp"
#include "engine/task/transfer_steps.hpp"

namespace kzo::engine {

namespace fs = std::filesystem;

namespace {

ftp::FtpRequest request_for(const std::shared_ptr<Job>& job) {
    ftp::FtpRequest r;
    r.runtime = &job->runtime;
    r.connection = job->asked.options.connection;
    r.passive = job->asked.options.ftp_passive;
    r.cancel = job->cancel;
    std::weak_ptr<Job> weak = job;
    r.log = [weak](std::string text) {
        if (auto j = weak.lock()) j->log(std::move(text));
    };
    return r;
}

// Connection 1's sign-in, with the task's retries.
asio::awaitable<std::expected<ftp::FtpSession, DownloadFailure>> connect_first(std::shared_ptr<Job> job) {
    std::uint32_t attempt = 0;
    for (;;) {
        auto connecting = ftp::ftp_connect_folder(job->transfer.ftp->address, job->transfer.ftp->request);
        auto session = co_await std::move(connecting);
        if (session) co_return std::move(*session);
        if (job->cancel.is_cancelled()) co_return std::unexpected(DownloadFailure(net::fail::Cancelled{}));
        if (!engine::is_retryable(session.error()) || attempt >= job->asked.options.retry_limit) {
            co_return std::unexpected(std::move(session.error()));
        }
        ++attempt;
        job->log(connection_name(0) + ": " + engine::failure_log_text(session.error()) + "; retrying");
        if (const auto pause =
                engine::retry_delay(retry_options(job->asked.options), attempt, session.error())) {
            auto sleeping = platform::sleep_for(*pause, job->cancel);
            if (!co_await std::move(sleeping))
                co_return std::unexpected(DownloadFailure(net::fail::Cancelled{}));
        }
    }
}

}  // namespace

asio::awaitable<DownloadResult> ftp_transfer(std::shared_ptr<Job> job,
                                             std::optional<std::uint64_t> resume_from, bool to_folder,
                                             ClaimTarget claim_target) {
    const auto& url = job->asked.target.url;
    auto address = ftp::ftp_address_for_request(url.serialize(), job->asked.target.headers);
    if (!address) co_return co_await end_failed(job, std::move(address.error()));
    job->transfer.ftp = std::make_shared<FtpJob>();
    job->transfer.ftp->address = std::move(*address);
    job->transfer.ftp->request = request_for(job);
    job->log("Connecting to " + url.host());
    auto connected = co_await connect_first(job);
    if (!connected) co_return co_await end_failed(job, std::move(connected.error()));
    ftp::FtpSession session = std::move(*connected);
    const std::string path = job->transfer.ftp->address.path;

    auto sized = co_await session.size(path);
    if (!sized) co_return co_await end_failed(job, std::move(sized.error()));
    auto timed = co_await session.mdtm(path);
    if (!timed) co_return co_await end_failed(job, std::move(timed.error()));
    const std::optional<std::uint64_t> size = *sized;
    const std::optional<std::string> modified = *timed;
    const bool rest = session.features().rest_stream;
    {
        std::lock_guard lock(job->running->mutex);
        job->running->current_url = url.serialize();
    }

    bool fresh = !job->asked.resume;
    if (job->asked.resume) {
        const bool size_differs = size && job->learnt.facts.size && *size != *job->learnt.facts.size;
        const bool mtime_differs = !job->asked.options.ignore_mtime && modified &&
                                   job->learnt.facts.validators.last_modified &&
                                   *modified != *job->learnt.facts.validators.last_modified;
        if (size_differs || mtime_differs) {
            co_await session.quit();
            DownloadFailure error = DownloadFailure(engine::fail::FileChanged{});
            co_return co_await end_failed(job, std::move(error));
        }
        if (!rest && resume_from && *resume_from > 0) {
            job->log("Starting over: the server does not accept REST");
            job->asked.resume.reset();
            fresh = true;
        } else {
            job->learnt.facts.ranges = RangeSupport::Yes;
            job->log("Resuming at " + engine::human_size(job->transfer.planner->bytes_done()));
        }
    }
    if (fresh) {
        job->learnt.facts.size = size;
        job->learnt.facts.validators = Validators{std::nullopt, modified};
        job->learnt.facts.ranges = size && rest ? RangeSupport::Yes : RangeSupport::No;
        if (to_folder) {
            const std::string name = file_name_for(url.serialize());
            if (auto refused = claim_unique_name(*job, name, claim_target)) {
                co_await session.quit();
                co_return co_await end_failed(job, std::move(*refused));
            }
        }
        plan_fresh(*job);
    }
    publish_file_facts(*job);
    if (auto failed = co_await prepare_part_file(job, fresh)) {
        co_await session.quit();
        co_return co_await end_failed(job, std::move(*failed));
    }
    co_await checkpoint(job);

    bool spawned = false;
    if (!job->transfer.planner->complete()) {
        auto speed_of = [&job](WorkerId w) { return job->speed_of(w); };
        const bool owns = job->transfer.planner->owned_by(0).has_value();
        if (owns || job->transfer.planner->take(0, speed_of, job->setup_time())) {
            job->transfer.ftp->first = std::move(session);
            spawn_worker(job, 0, std::nullopt, nullptr, 0);
            spawned = true;
        }
    }
    if (!spawned) co_await session.quit();
    co_return co_await transfer_and_finish(job);
}

namespace {

// What one FTP worker carries from attempt to attempt.
struct FtpConnection : AttemptState {
    std::optional<ftp::FtpSession> session;
};

// How the data of one RETR ended: dropped (stopped, failed or of no use), at the data's own end, or at the
// end of the worker's range.
enum class DataEnd { Dropped, DataEnded, RangeEnded };

// Opens the data of the worker's range: on the session it has while usable, else on a new sign-in.
asio::awaitable<std::unique_ptr<ftp::FtpData>> open_range(std::shared_ptr<Job> job, WorkerSlot& s,
                                                          FtpConnection& c) {
    if (!c.session || !c.session->usable()) {
        c.session.reset();
        ftp::FtpRequest request = job->transfer.ftp->request;
        request.cancel = s.attempt;
        auto connecting = ftp::ftp_connect_folder(job->transfer.ftp->address, request);
        auto connected = co_await std::move(connecting);
        if (!connected) {
            c.failure = std::move(connected.error());
            co_return nullptr;
        }
        c.session = std::move(*connected);
    }
    auto opening = c.session->retr(job->transfer.ftp->address.path, c.pos);
    auto opened = co_await std::move(opening);
    if (!opened) {
        c.failure = std::move(opened.error());
        co_return nullptr;
    }
    co_return std::move(*opened);
}

// Writes the data into the part file until it ends, the range ends or it fails.
asio::awaitable<DataEnd> read_data(std::shared_ptr<Job> job, WorkerId id, WorkerSlot& s, FtpConnection& c,
                                   ftp::FtpData& data) {
    for (;;) {
        auto reading = data.read(s.attempt);
        auto got = co_await std::move(reading);
        if (!got) {
            if (got.error().kind() != net::TransportKind::Cancelled) c.failure = std::move(got.error());
            co_return DataEnd::Dropped;
        }
        if (got->empty()) co_return DataEnd::DataEnded;
        std::string piece = std::move(*got);
        const auto end = job->transfer.planner->end_for(id);
        if (!end) co_return DataEnd::Dropped;
        std::uint64_t n = piece.size();
        if (job->learnt.facts.size) n = std::min<std::uint64_t>(n, *end > c.pos ? *end - c.pos : 0);
        if (n > 0) {
            if (piece.size() > n) piece.resize(n);
            auto bytes = std::make_shared<std::string>(std::move(piece));
            auto writing = write_piece(job, id, c.pos, c.attempt, std::move(bytes));
            const PieceWrite wrote = co_await std::move(writing);
            if (wrote != PieceWrite::Written) co_return DataEnd::Dropped;
        }
        const auto now_end = job->transfer.planner->end_for(id);
        if (job->learnt.facts.size && now_end && c.pos >= *now_end) co_return DataEnd::RangeEnded;
    }
}

// Ends the transfer on the session as the way the data ended asks: confirmed at the data's end (short of
// the range: a failure), confirmed at the file's end, aborted before it, or the session dropped.
asio::awaitable<void> close_data(std::shared_ptr<Job> job, WorkerId id, WorkerSlot& s, FtpConnection& c,
                                 std::unique_ptr<ftp::FtpData> data, DataEnd ended) {
    if (ended == DataEnd::DataEnded) {
        if (!job->learnt.facts.size) {
            job->learn_size(c.pos);
        } else if (const auto end = job->transfer.planner->end_for(id); end && c.pos < *end) {
            c.failure = DownloadFailure(net::fail::ShortBody{});
        }
        auto finishing = c.session->finish_transfer();
        auto finished = co_await std::move(finishing);
        // The server's own word on a short transfer says more than ours.
        if (!finished) c.failure = std::move(finished.error());
    } else if (ended == DataEnd::RangeEnded && job->learnt.facts.size && c.pos >= *job->learnt.facts.size) {
        // The file's end: the server ends the data itself and confirms.
        auto reading = data->read(s.attempt);
        auto rest = co_await std::move(reading);
        if (rest && rest->empty()) {
            auto finishing = c.session->finish_transfer();
            auto finished = co_await std::move(finishing);
            if (!finished) c.session.reset();
        } else {
            c.session.reset();
        }
    } else if (ended == DataEnd::RangeEnded) {
        // A range ends before the file does: drop the data and tell the server.
        auto aborting = c.session->abort_transfer(std::move(data));
        if (!co_await std::move(aborting)) c.session.reset();
    } else {
        c.session.reset();
    }
}

// FTP's side of the worker loop.
class FtpHandler final : public TransferHandler {
  public:
    AttemptState& state() override { return c_; }
    void begin(Job& job, WorkerId id) override {
        job.slot(id).whole_body = false;
        // Connection 1 reads on the session that signed in and learnt the file's facts.
        if (job.transfer.ftp->first) {
            c_.session = std::move(job.transfer.ftp->first);
            job.transfer.ftp->first.reset();
        }
    }
    asio::awaitable<WorkerStep> open(std::shared_ptr<Job> job, WorkerId id) override {
        const auto owned = job->transfer.planner->owned_by(id);
        if (!owned) co_return WorkerStep::Stop;
        c_.pos = owned->written;
        show_connecting(*job, id, c_.pos, c_.slow_reconnect);
        auto opening = open_range(job, job->slot(id), c_);
        data_ = co_await std::move(opening);
        co_return WorkerStep::Go;
    }
    bool has_body() const override { return static_cast<bool>(data_); }
    asio::awaitable<void> read_body(std::shared_ptr<Job> job, WorkerId id) override {
        WorkerSlot& s = job->slot(id);
        auto reading = read_data(job, id, s, c_, *data_);
        const DataEnd ended = co_await std::move(reading);
        auto closing = close_data(job, id, s, c_, std::move(data_), ended);
        co_await std::move(closing);
    }
    void drop_connection() override { c_.session.reset(); }
    // The session stays signed in for the next range's REST and RETR.
    void range_done() override {}
    // REST refused leaves one connection from the first byte.
    std::optional<WorkerStep> own_failure(Job& job, WorkerId id) override {
        if (c_.failure->kind() != FailureKind::NoRanges) return std::nullopt;
        job.learnt.facts.ranges = RangeSupport::No;
        job.transfer.planner->release(id);
        if (id == 0) job.transfer.restart_without_ranges = true;
        end_worker(job, id, net::ConnectionState::Failed, *c_.failure);
        return WorkerStep::Ended;
    }
    std::optional<std::string> limit_refusal(Job& job, WorkerId) override {
        if (!ftp::is_connection_limit(c_.failure->get<net::fail::FtpReply>())) return std::nullopt;
        return job.asked.target.url.host();
    }
    asio::awaitable<void> finish(std::shared_ptr<Job> job) override {
        if (c_.session && c_.session->usable() && !job->cancel.is_cancelled()) {
            auto quitting = c_.session->quit();
            co_await std::move(quitting);
        }
    }
    // A read cut by the stop leaves no failure behind (read_data drops it), so a failure here is the
    // server's or the sign-in's and takes the failure path even when the attempt was stopped meanwhile.
    bool stop_before_failure() const override { return false; }
    // Cancelling a racer would drop its session and a new one costs a sign-in: an FTP worker done with its
    // range leaves the race to run out and takes no tail itself.
    bool races_tails() const override { return false; }

  private:
    FtpConnection c_;
    std::unique_ptr<ftp::FtpData> data_;  // this attempt's RETR
};

}  // namespace

std::unique_ptr<TransferHandler> make_ftp_handler() {
    return std::make_unique<FtpHandler>();
}

}  // namespace kzo::engine
