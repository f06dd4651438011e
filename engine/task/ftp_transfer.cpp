// FTP downloads: connection 1 signs in and learns the size and the time, every connection reads its range
// with REST and RETR on its own session, and the task's common steps (part file, checkpoints, the end) do
// the rest.

#include "engine/task/ftp_transfer.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "engine/naming/fit.hpp"
#include "engine/naming/name_for.hpp"
#include "engine/net/request.hpp"
#include "engine/task/job.hpp"
#include "engine/task/transfer_steps.hpp"

namespace kzo::engine {

namespace fs = std::filesystem;
using net::DownloadError;

namespace {

ftp::FtpRequest request_for(const std::shared_ptr<Job>& job) {
    ftp::FtpRequest r;
    r.runtime = &job->runtime;
    r.proxy = job->options.proxy;
    r.dns = job->options.dns;
    r.adapter = job->options.adapter;
    r.allowed_certs = job->options.allowed_certs;
    r.ca_file = job->options.ca_file;
    r.connect_timeout = job->options.connect_timeout;
    r.read_timeout = job->options.read_timeout;
    r.passive = job->options.ftp_passive;
    r.cancel = job->cancel;
    std::weak_ptr<Job> weak = job;
    r.log = [weak](std::string text) {
        if (auto j = weak.lock()) j->log(std::move(text));
    };
    return r;
}

// Connection 1's sign-in, with the task's retries.
asio::awaitable<std::expected<ftp::FtpSession, DownloadError>> connect_first(std::shared_ptr<Job> job) {
    std::uint32_t attempt = 0;
    for (;;) {
        auto connecting = ftp::ftp_connect_folder(job->ftp->address, job->ftp->request);
        auto session = co_await std::move(connecting);
        if (session) co_return std::move(*session);
        if (job->cancel.is_cancelled()) co_return std::unexpected(DownloadError(net::fail::Cancelled{}));
        if (!net::is_retryable(session.error()) || attempt >= job->options.retry_limit) {
            co_return std::unexpected(std::move(session.error()));
        }
        ++attempt;
        job->log(connection_name(0) + ": " + net::fmt_download_error(session.error()) + "; retrying");
        if (const auto pause = net::retry_delay(retry_options(job->options), attempt, session.error())) {
            auto sleeping = platform::sleep_for(*pause, job->cancel);
            if (!co_await std::move(sleeping))
                co_return std::unexpected(DownloadError(net::fail::Cancelled{}));
        }
    }
}

}  // namespace

asio::awaitable<DownloadResult> ftp_transfer(std::shared_ptr<Job> job,
                                             std::optional<std::uint64_t> resume_from, bool to_folder,
                                             ClaimTarget claim_target) {
    const auto& url = job->target.url;
    auto address = ftp::ftp_address_for_request(url.serialize(), job->target.headers);
    if (!address) co_return co_await end_failed(job, std::move(address.error()));
    job->ftp = std::make_shared<FtpJob>();
    job->ftp->address = std::move(*address);
    job->ftp->request = request_for(job);
    job->log("Connecting to " + url.host());
    auto connected = co_await connect_first(job);
    if (!connected) co_return co_await end_failed(job, std::move(connected.error()));
    ftp::FtpSession session = std::move(*connected);
    const std::string path = job->ftp->address.path;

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

    bool fresh = !job->resume;
    if (job->resume) {
        const bool size_differs = size && job->size && *size != *job->size;
        const bool mtime_differs = !job->options.ignore_mtime && modified && job->validators.last_modified &&
                                   *modified != *job->validators.last_modified;
        if (size_differs || mtime_differs) {
            co_await session.quit();
            DownloadError error = DownloadError(net::fail::FileChanged{});
            co_return co_await end_failed(job, std::move(error));
        }
        if (!rest && resume_from && *resume_from > 0) {
            job->log("Starting over: the server does not accept REST");
            job->resume.reset();
            fresh = true;
        } else {
            job->support = RangeSupport::Yes;
            job->log("Resuming at " + net::human_size(job->planner->bytes_done()));
        }
    }
    if (fresh) {
        job->size = size;
        job->validators = Validators{std::nullopt, modified};
        job->support = size && rest ? RangeSupport::Yes : RangeSupport::No;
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
    if (!job->planner->complete()) {
        auto speed_of = [&job](WorkerId w) { return job->speed_of(w); };
        const bool owns = job->planner->owned_by(0).has_value();
        if (owns || job->planner->take(0, speed_of, job->setup_time())) {
            job->ftp->first = std::move(session);
            spawn_worker(job, 0, std::nullopt, nullptr, 0);
            spawned = true;
        }
    }
    if (!spawned) co_await session.quit();
    co_return co_await transfer_and_finish(job);
}

asio::awaitable<void> run_ftp_worker(std::shared_ptr<Job> job, WorkerId id) {
    WorkerSlot& s = job->slot(id);
    s.active = true;
    s.whole_body = false;
    std::optional<ftp::FtpSession> session;
    if (job->ftp->first) {
        session = std::move(job->ftp->first);
        job->ftp->first.reset();
    }
    std::uint32_t attempt = 0;
    bool slow_reconnect = false;
    std::uint64_t pos = 0;

    for (;;) {
        if (job->cancel.is_cancelled() || job->fatal || job->restart_without_ranges) break;
        s.attempt = job->cancel.child();
        s.reconnect = false;
        std::optional<DownloadError> failure;
        const auto owned = job->planner->owned_by(id);
        if (!owned) break;
        pos = owned->written;
        show_connecting(*job, id, pos, slow_reconnect);
        if (!session || !session->usable()) {
            session.reset();
            ftp::FtpRequest request = job->ftp->request;
            request.cancel = s.attempt;
            auto connecting = ftp::ftp_connect_folder(job->ftp->address, request);
            auto connected = co_await std::move(connecting);
            if (connected) {
                session = std::move(*connected);
            } else {
                failure = std::move(connected.error());
            }
        }
        std::unique_ptr<ftp::FtpData> data;
        if (!failure) {
            auto opening = session->retr(job->ftp->address.path, pos);
            auto opened = co_await std::move(opening);
            if (opened) {
                data = std::move(*opened);
            } else {
                failure = std::move(opened.error());
            }
        }
        if (!failure && data) {
            show_receiving(*job, id, pos);
            slow_reconnect = false;
            bool data_ended = false;
            bool range_ended = false;
            for (;;) {
                auto reading = data->read(s.attempt);
                auto got = co_await std::move(reading);
                if (!got) {
                    if (got.error().kind() != net::DownloadErrorKind::Cancelled)
                        failure = std::move(got.error());
                    break;
                }
                if (got->empty()) {
                    data_ended = true;
                    break;
                }
                std::string piece = std::move(*got);
                const auto end = job->planner->end_for(id);
                if (!end) break;
                std::uint64_t n = piece.size();
                if (job->size) n = std::min<std::uint64_t>(n, *end > pos ? *end - pos : 0);
                if (n > 0) {
                    if (piece.size() > n) piece.resize(n);
                    auto bytes = std::make_shared<std::string>(std::move(piece));
                    auto writing = write_piece(job, id, pos, attempt, std::move(bytes));
                    const PieceWrite wrote = co_await std::move(writing);
                    if (wrote != PieceWrite::Written) break;
                }
                const auto now_end = job->planner->end_for(id);
                if (job->size && now_end && pos >= *now_end) {
                    range_ended = true;
                    break;
                }
            }
            if (data_ended) {
                if (!job->size) {
                    job->planner->set_size(pos);
                    job->size = pos;
                } else if (const auto end = job->planner->end_for(id); end && pos < *end) {
                    failure = DownloadError(net::fail::ShortBody{});
                }
                auto finishing = session->finish_transfer();
                auto finished = co_await std::move(finishing);
                // The server's own word on a short transfer says more than ours.
                if (!finished) failure = std::move(finished.error());
            } else if (range_ended && job->size && pos >= *job->size) {
                // The file's end: the server ends the data itself and confirms.
                auto reading = data->read(s.attempt);
                auto rest = co_await std::move(reading);
                if (rest && rest->empty()) {
                    auto finishing = session->finish_transfer();
                    auto finished = co_await std::move(finishing);
                    if (!finished) session.reset();
                } else {
                    session.reset();
                }
            } else if (range_ended) {
                // A range ends before the file does: drop the data and tell the server.
                auto aborting = session->abort_transfer(std::move(data));
                if (!co_await std::move(aborting)) session.reset();
            } else {
                session.reset();
            }
        }

        if (job->fatal || job->cancel.is_cancelled()) break;
        if (s.attempt.is_cancelled() && s.reconnect) {
            session.reset();
            show_slow_reconnect(*job, id);
            slow_reconnect = true;
            continue;
        }
        if (failure) {
            session.reset();
            s.receiving = false;
            s.last_error = failure;
            if (failure->kind() == net::DownloadErrorKind::NoRanges) {
                // REST refused: only one connection from the first byte can go on.
                job->support = RangeSupport::No;
                job->planner->release(id);
                if (id == 0) {
                    job->restart_without_ranges = true;
                    end_worker(*job, id, net::ConnectionState::Failed, *failure);
                    co_return;
                }
                end_worker(*job, id, net::ConnectionState::Failed, *failure);
                co_return;
            }
            const bool others_receiving = job->working_count() > 1;
            if (id != 0 && others_receiving && ftp::is_connection_limit(*failure)) {
                limit_connections(*job, id, job->target.url.host());
                co_return;
            }
            auto deciding = after_failure(job, id, pos, attempt, *failure);
            const AfterFailure next = co_await std::move(deciding);
            if (next == AfterFailure::Retry) continue;
            if (next == AfterFailure::Stop) break;
            co_return;
        }
        if (s.attempt.is_cancelled()) break;
        job->planner->release(id);
        if (!job->checkpoint_running) asio::co_spawn(job->strand, checkpoint(job), asio::detached);
        job->update_row(id, [&](net::ConnectionRow& row) { row.state = net::ConnectionState::Idle; });
        if (job->support == RangeSupport::No || !job->size) break;
        auto speed_of = [&job](WorkerId w) { return job->speed_of(w); };
        auto next = job->planner->take(id, speed_of, job->setup_time());
        if (!next) break;
        job->notify();
    }
    if (session && session->usable() && !job->cancel.is_cancelled()) {
        auto quitting = session->quit();
        co_await std::move(quitting);
    }
    session.reset();
    if (job->planner) job->planner->release(id);
    end_worker(*job, id, net::ConnectionState::Idle, std::nullopt);
}

}  // namespace kzo::engine
