#include "tools/pieces/piece_download.hpp"

#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <malloc.h>

#include <algorithm>
#include <system_error>
#include <variant>

#include "engine/part/limiter.hpp"
#include "engine/request/send_request.hpp"
#include "engine/resolve/browser_request.hpp"
#include "engine/task/one_off_client.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMostConnections = 128;
constexpr std::uint32_t kMostFileConnections = 4;

PiecesOutcome failed(TransferFailure failure) {
    return PiecesOutcome{PiecesOutcome::Kind::Failed, 0, std::move(failure)};
}
PiecesOutcome failed(TransferCause cause) {
    return failed(TransferFailure{std::move(cause), std::nullopt, std::nullopt});
}

fs::path folder_for(const PiecesTarget& target) {
    if (const auto* joined = std::get_if<target::Joined>(&target)) return pieces_folder_for(joined->output);
    const auto& files = std::get<target::Files>(target).files;
    return files.empty() ? fs::path() : files.front().parent_path();
}

// Resets the per-piece progress and counts what an earlier run left in the folder.
void count_pieces_on_disk(PiecesState& state, const fs::path& folder, std::size_t count, bool joined) {
    std::lock_guard lock(state.pieces_mutex);
    state.pieces.assign(count, PieceProgress{});
    if (!joined) return;
    for (std::size_t i = 0; i < count; ++i) {
        std::error_code ec;
        const auto size = fs::file_size(piece_file_name(folder, i), ec);
        if (ec) continue;
        state.pieces[i] = PieceProgress{size, size};
        state.received_bytes.fetch_add(size);
        state.finished_bytes.fetch_add(size);
        state.finished_pieces.fetch_add(1);
    }
}

std::uint32_t connection_count(std::uint32_t asked, bool files, std::size_t pieces) {
    std::uint32_t n = std::clamp<std::uint32_t>(asked, 1, kMostConnections);
    if (files) n = std::min(n, kMostFileConnections);
    return static_cast<std::uint32_t>(std::max<std::size_t>(1, std::min<std::size_t>(n, pieces)));
}

void make_rows(PiecesState& state, std::uint32_t n) {
    std::lock_guard lock(state.connections_mutex);
    state.connections.assign(n, engine::ConnectionRow{});
    for (std::uint32_t i = 0; i < n; ++i) state.connections[i].index = i;
}

std::vector<std::shared_ptr<engine::SpeedLimiter>> limiters_for(const PiecesRequest& request) {
    std::vector<std::shared_ptr<engine::SpeedLimiter>> out;
    if (request.limiter) out.push_back(request.limiter);
    if (request.options.limiter && request.options.limiter != request.limiter)
        out.push_back(request.options.limiter);
    if (auto rate = request.options.speed_limit.rate()) out.push_back(engine::make_speed_limiter(rate));
    return out;
}

struct Ended {
    explicit Ended(asio::any_io_executor executor) : wake(executor, asio::steady_timer::time_point::max()) {}
    // A worker's result, or what it threw.
    std::vector<std::variant<std::expected<void, PieceFailure>, std::exception_ptr>> results;
    asio::steady_timer wake;
};

// Starts the workers on the strand and waits for them in the order they end; the failure that decides.
asio::awaitable<std::optional<PieceFailure>> run_workers(std::shared_ptr<PieceJob> job, std::uint32_t n) {
    auto ended = std::make_shared<Ended>(job->strand);
    for (std::uint32_t i = 0; i < n; ++i) {
        asio::co_spawn(job->strand, download_piece(job, i),
                       [ended](std::exception_ptr error, std::expected<void, PieceFailure> result) {
                           if (error)
                               ended->results.emplace_back(error);
                           else
                               ended->results.emplace_back(std::move(result));
                           ended->wake.cancel();
                       });
    }
    std::optional<PieceFailure> held;
    for (std::size_t done = 0; done < n;) {
        if (done == ended->results.size()) {
            ended->wake.expires_at(asio::steady_timer::time_point::max());
            co_await ended->wake.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
            continue;
        }
        auto& result = ended->results[done++];
        if (std::holds_alternative<std::exception_ptr>(result)) {
            held = PieceFailure{PieceFailure::Kind::Other,
                                TransferFailure{transfer_failure::WorkerLost{}, std::nullopt, std::nullopt},
                                std::nullopt};
            continue;
        }
        auto& worker = std::get<0>(result);
        if (worker) continue;
        if (!held) held = std::move(worker.error());
        job->cancel.cancel();
    }
    co_return held;
}

asio::awaitable<PiecesOutcome> join_on_pool(platform::Runtime& runtime,
                                            std::shared_ptr<PiecesJoiner> joiner) {
    // The outcome is made on the pool: GCC 12 misreads an expected carried out of the pool.
    auto work = [joiner] {
        auto joined = joiner->finish();
        // The run's buffers went back to the allocator spread over every thread's arena: handed to the
        // system, so that the next run does not start from what this one left.
        ::malloc_trim(0);
        if (!joined) return failed(transfer_failure::NotJoined{std::move(joined.error())});
        return PiecesOutcome{PiecesOutcome::Kind::Done, *joined, std::nullopt};
    };
    try {
        co_return co_await runtime.blocking(std::move(work));
    } catch (...) {
        co_return failed(transfer_failure::NotJoined{std::nullopt});
    }
}

std::shared_ptr<PieceJob> make_job(platform::Runtime& runtime, asio::strand<asio::any_io_executor> strand,
                                   PiecesRequest& request, fs::path folder) {
    auto job = std::make_shared<PieceJob>(runtime, strand);
    job->limiters = limiters_for(request);
    job->retry_pause = request.options.retry_delay;
    job->retry_limit = request.options.retry_limit;
    job->options = std::move(request.options);
    job->headers = std::move(request.headers);
    const std::string& origin = request.origin.empty() ? request.pieces.front().address : request.origin;
    job->origin = net::Url::parse(origin).value_or(net::Url());
    job->pieces_folder = std::move(folder);
    if (auto* files = std::get_if<target::Files>(&request.target)) job->files = files->files;
    job->cancel = request.cancel;
    job->state = request.state;
    job->refresher = request.refresher;
    // The playlist's client belongs to the playlist's strand: used from this run's strand it raced with
    // itself and could stall. The pieces get one of their own, going the browser's way from the start.
    if (request.browser_client) {
        auto made = engine::browser_like_client(strand, job->options, job->origin);
        if (made) job->browser_client = std::move(*made);
    }
    job->piece_list = std::move(request.pieces);
    return job;
}

asio::awaitable<PiecesOutcome> run_pieces(platform::Runtime& runtime,
                                          asio::strand<asio::any_io_executor> strand, PiecesRequest request) {
    const fs::path folder = folder_for(request.target);
    const auto* joined = std::get_if<target::Joined>(&request.target);
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (ec) co_return failed(transfer_failure::NoFolder{system_failure(ec)});
    if (!joined && std::get<target::Files>(request.target).files.size() != request.pieces.size())
        co_return failed(transfer_failure::NoFileEach{});
    if (request.pieces.empty()) co_return failed(transfer_failure::NoPieces{});
    auto client = engine::one_off_client(strand, request.options);
    if (!client) co_return failed(transfer_failure::Engine{std::move(client.error())});
    PiecesState& state = *request.state;
    if (joined) {
        if (const std::size_t removed = pieces_list_file(folder, joined->stream, request.pieces))
            push_piece_line(state,
                            "{count} pieces on disk were of another list (another quality, or the playlist "
                            "changed): downloaded again",
                            {{"count", std::to_string(removed)}});
    }
    const std::size_t count = request.pieces.size();
    count_pieces_on_disk(state, folder, count, joined != nullptr);
    if (const auto done = state.finished_pieces.load())
        push_piece_line(state, "Resuming: {done} of {count} pieces on disk",
                        {{"done", std::to_string(done)}, {"count", std::to_string(count)}});
    const std::uint32_t n = connection_count(request.options.connections, !joined, count);
    auto first = net::Url::parse(request.pieces.front().address);
    push_piece_line(state,
                    joined ? "{count} pieces, {connections} at once, from {host}"
                           : "{count} files, {connections} at once, from {host}",
                    {{"count", std::to_string(count)},
                     {"connections", std::to_string(n)},
                     {"host", first && !first->host().empty() ? first->host() : std::string("?")}});
    make_rows(state, n);
    if (request.browser_client)
        push_piece_line(state, "The pieces go on the way a browser connects, as the playlist did");
    const std::optional<fs::path> output = joined ? std::optional(joined->output) : std::nullopt;
    auto job = make_job(runtime, strand, request, folder);
    job->client = std::move(*client);
    if (output) job->joiner = std::make_shared<PiecesJoiner>(folder, *output, count);
    job->live_workers.store(n);
    auto working = run_workers(job, n);
    const std::optional<PieceFailure> failure = co_await std::move(working);
    if (failure) {
        if (failure->kind == PieceFailure::Kind::Stopped || !failure->failure)
            co_return PiecesOutcome{PiecesOutcome::Kind::Stopped, 0, std::nullopt};
        co_return failed(std::move(*failure->failure));
    }
    if (job->cancel.is_cancelled()) co_return PiecesOutcome{PiecesOutcome::Kind::Stopped, 0, std::nullopt};
    if (!output)
        co_return PiecesOutcome{PiecesOutcome::Kind::Done, state.received_bytes.load(), std::nullopt};
    auto joining = join_on_pool(runtime, job->joiner);
    co_return co_await std::move(joining);
}

}  // namespace

asio::awaitable<PiecesOutcome> download_pieces(platform::Runtime& runtime, PiecesRequest request) {
    auto strand = asio::make_strand(runtime.executor());
    auto run = run_pieces(runtime, strand, std::move(request));
    co_return co_await asio::co_spawn(strand, std::move(run), asio::use_awaitable);
}

}  // namespace kzo::tools
