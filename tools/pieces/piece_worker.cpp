#include <asio/experimental/awaitable_operators.hpp>

#include <openssl/crypto.h>

#include <cmath>
#include <limits>
#include <system_error>

#include "engine/naming/suffixes.hpp"
#include "engine/part/limiter.hpp"
#include "tools/pieces/piece_cipher.hpp"
#include "tools/pieces/piece_download.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;
using namespace asio::experimental::awaitable_operators;
using Kind = PieceFailure::Kind;

namespace {

constexpr std::uint32_t kMostRefreshes = 5;
constexpr auto kFailedRefreshGap = std::chrono::seconds(10);
constexpr auto kMostRetryPause = std::chrono::seconds(30);
constexpr auto kMostBusyWait = std::chrono::seconds(60);
// A worker keeps its piece buffer from piece to piece up to this size; a larger one goes back at once.
constexpr std::size_t kKeptBufferBytes = 4 << 20;
// Room made for a piece ahead of its bytes: at most this much, whatever length the server says.
constexpr std::uint64_t kMostReserved = 1 << 20;
constexpr std::uint64_t kReserveStep = 16 << 10;

PieceFailure stopped() {
    return PieceFailure{Kind::Stopped, std::nullopt, std::nullopt};
}

PieceFailure other(TransferCause cause) {
    return PieceFailure{Kind::Other, TransferFailure{std::move(cause), std::nullopt, std::nullopt},
                        std::nullopt};
}

// The failure once the piece's tries are spent: "piece {n}: ..." and the run ends with it.
PieceFailure spent(Kind kind, PieceFailure f, std::uint64_t n) {
    f.kind = kind;
    if (f.failure) f.failure->piece = n;
    f.wait.reset();
    return f;
}

std::string host_of(const std::string& address) {
    auto url = net::Url::parse(address);
    return url && !url->host().empty() ? url->host() : std::string("?");
}

void set_row(PieceJob& job, std::uint64_t number, net::ConnectionState state,
             std::optional<std::uint64_t> speed = {}) {
    std::lock_guard lock(job.state->connections_mutex);
    if (number >= job.state->connections.size()) return;
    job.state->connections[number].state = state;
    if (speed) job.state->connections[number].speed = *speed;
}

void add_row_bytes(PieceJob& job, std::uint64_t number, std::uint64_t bytes, std::uint64_t speed) {
    std::lock_guard lock(job.state->connections_mutex);
    if (number >= job.state->connections.size()) return;
    job.state->connections[number].bytes += bytes;
    job.state->connections[number].speed = speed;
}

void set_piece(PieceJob& job, std::uint64_t index, PieceProgress progress) {
    std::lock_guard lock(job.state->pieces_mutex);
    if (index < job.state->pieces.size()) job.state->pieces[index] = progress;
}

std::uint64_t saturating_speed(std::uint64_t bytes, std::chrono::steady_clock::time_point start) {
    const double seconds =
        std::max(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.001);
    const double speed = static_cast<double>(bytes) / seconds;
    if (!(speed > 0)) return 0;
    if (speed >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(speed);
}

struct Try {
    PieceJob& job;
    std::uint64_t number;
    std::uint64_t index;
    Piece piece;
    bool last;
    std::optional<std::uint64_t> expected;
    std::vector<std::uint8_t>& data;  // the worker's buffer, reused from piece to piece
    std::uint64_t kept = 0;           // counted into the run's bytes; taken back when the try fails
};

void undo(Try& t) {
    t.job.state->received_bytes.fetch_sub(t.kept);
    set_piece(t.job, t.index, PieceProgress{});
    t.kept = 0;
}

// Where a body's bytes go: into the piece, in cut mode only the piece's bytes of a whole-file answer.
struct BodyIntake {
    Try& t;
    bool cut;
    std::uint64_t from = cut ? t.piece.range->start : 0;
    std::uint64_t to = cut ? t.piece.range->start + t.piece.range->length : 0;
    std::uint64_t seen = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    // In cut mode: whether the piece's last byte has come.
    bool complete() const { return cut && seen >= to; }
    // How many of these bytes the piece still wants taken by the sink: in cut mode none past its end, left
    // for the reader to see that the piece is whole.
    std::size_t wanted(std::size_t n) const {
        return cut ? static_cast<std::size_t>(std::min<std::uint64_t>(n, to > seen ? to - seen : 0)) : n;
    }
    void take(std::string_view chunk) {
        std::string_view keep = chunk;
        if (cut) {
            const std::uint64_t a = std::min<std::uint64_t>(from > seen ? from - seen : 0, chunk.size());
            const std::uint64_t b = std::min<std::uint64_t>(to > seen ? to - seen : 0, chunk.size());
            keep = keep.substr(a, b > a ? b - a : 0);
            seen += chunk.size();
        }
        if (keep.empty()) return;
        // Bytes of one type: a plain copy, where converting chars one by one cost a sixth of the run.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(keep.data());
        t.data.insert(t.data.end(), bytes, bytes + keep.size());
        t.kept += keep.size();
        t.job.state->received_bytes.fetch_add(keep.size());
        add_row_bytes(t.job, t.number, keep.size(), saturating_speed(t.kept, start));
        set_piece(t.job, t.index, PieceProgress{t.kept, t.expected});
    }
};

engine::SpeedLimiter* limiter_at(const PieceJob& job, std::size_t i) {
    return i < job.limiters.size() ? job.limiters[i].get() : nullptr;
}

// The bytes of a plain answer go into the piece as they arrive, while the limiters let them through at
// once; the reader only wakes for what they hold back and for the end.
class DirectIntake {
  public:
    DirectIntake(PieceAnswer& answer, BodyIntake& intake) : answer_(answer) {
        if (!answer_.plain || intake.t.job.limiters.size() > 3) return;
        answer_.plain->set_sink([&intake](std::string_view bytes) -> std::size_t {
            const std::size_t n = intake.wanted(bytes.size());
            const PieceJob& job = intake.t.job;
            if (n == 0 ||
                !engine::limiter_try_pass({limiter_at(job, 0), limiter_at(job, 1), limiter_at(job, 2)}, n))
                return 0;
            intake.take(bytes.substr(0, n));
            return n;
        });
    }
    ~DirectIntake() {
        if (answer_.plain) answer_.plain->set_sink({});
    }
    DirectIntake(const DirectIntake&) = delete;
    DirectIntake& operator=(const DirectIntake&) = delete;

  private:
    PieceAnswer& answer_;
};

// Reads the body through the limiters into the piece.
asio::awaitable<std::expected<void, PieceFailure>> read_body(Try& t, PieceAnswer& answer, bool cut) {
    BodyIntake intake{t, cut};
    const DirectIntake direct(answer, intake);
    while (!intake.complete()) {
        auto reading = next_body_chunk(answer);
        auto cancelled = t.job.cancel.wait();
        auto race = co_await (std::move(reading) || std::move(cancelled));
        if (race.index() == 1) co_return std::unexpected(stopped());
        auto chunk = std::move(std::get<0>(race));
        if (!chunk) co_return std::unexpected(other(transfer_failure::Engine{std::move(chunk.error())}));
        if (chunk->empty()) break;
        for (const auto& limiter : t.job.limiters) {
            auto acquiring = engine::limiter_acquire(limiter, chunk->size());
            auto limit_cancel = t.job.cancel.wait();
            auto limited = co_await (std::move(acquiring) || std::move(limit_cancel));
            if (limited.index() == 1) co_return std::unexpected(stopped());
        }
        intake.take(*chunk);
        give_back_chunk(answer, std::move(*chunk));
    }
    co_return std::expected<void, PieceFailure>{};
}

std::optional<PieceFailure> check_body(const Try& t, std::optional<std::uint64_t> expected,
                                       const std::vector<std::uint8_t>& data) {
    const Fetched subject = t.job.subject();
    if (expected && data.size() != *expected)
        return other(transfer_failure::CameShort{subject, std::nullopt});
    if (!expected && !t.job.files_form() && !t.last) {
        const bool short_ts = !t.piece.key && !data.empty() && data.size() % 188 != 0 && data.front() == 0x47;
        const bool short_blocks = t.piece.key && data.size() % 16 != 0;
        if (short_ts || short_blocks) return other(transfer_failure::CameShort{subject, data.size()});
    }
    return std::nullopt;
}

// The key of an encrypted piece, wiped when it goes.
struct WipedKey {
    std::array<std::uint8_t, 16> bytes{};
    std::array<std::uint8_t, 16> iv{};
    WipedKey() = default;
    WipedKey(const WipedKey& other) : bytes(other.bytes), iv(other.iv) {}
    WipedKey& operator=(const WipedKey&) = delete;
    ~WipedKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// What the pool hands back from a piece: the buffer itself, for the worker's next piece.
struct Finished {
    std::vector<std::uint8_t> data;
    std::uint64_t stored = 0;
    std::optional<PieceFailure> failure;
};

Finished decrypt_and_save(std::vector<std::uint8_t> data, const std::optional<WipedKey>& key,
                          const fs::path& path, Fetched subject, PiecesJoiner* joiner) {
    Finished out;
    if (key) {
        auto done = decrypt_piece_data(data, key->bytes, key->iv);
        if (!done) {
            out.failure = other(done.error());
            out.failure->kind = Kind::Expired;
        }
    }
    if (!out.failure) {
        out.stored = data.size();
        auto saved = save_piece(engine::part_file_path(path), data, path);
        if (!saved)
            out.failure = other(transfer_failure::NotSaved{subject, std::move(saved.error())});
        else if (joiner)
            joiner->advance();
    }
    out.data = std::move(data);
    return out;
}

// Decrypts and saves on the blocking pool, off the strand every connection of the run shares; the stored
// length.
asio::awaitable<std::expected<std::uint64_t, PieceFailure>> finish_piece(Try& t) {
    std::optional<WipedKey> key;
    if (t.piece.key) {
        auto fetching = piece_key(t.job, *t.piece.key);
        auto fetched = co_await std::move(fetching);
        if (!fetched) co_return std::unexpected(std::move(fetched.error()));
        key.emplace();
        key->bytes = *fetched;
        key->iv = t.piece.key->iv;
        OPENSSL_cleanse(fetched->data(), fetched->size());
    }
    auto work = [data = std::move(t.data), key = std::move(key), path = t.job.piece_path(t.index),
                 subject = t.job.subject(), joiner = t.job.joiner]() mutable {
        return decrypt_and_save(std::move(data), key, path, subject, joiner.get());
    };
    std::optional<Finished> finished;
    try {
        finished = co_await t.job.runtime.blocking(std::move(work));
    } catch (const std::exception& error) {
        co_return std::unexpected(other(transfer_failure::NotSaved{
            t.job.subject(), platform::IoError::make(platform::IoErrorKind::Other, error.what())}));
    }
    t.data = std::move(finished->data);
    t.data.clear();
    if (t.data.capacity() > kKeptBufferBytes) std::vector<std::uint8_t>().swap(t.data);
    if (finished->failure) co_return std::unexpected(std::move(*finished->failure));
    co_return finished->stored;
}

// One try of a piece, from its request to its file; the stored length.
asio::awaitable<std::expected<std::uint64_t, PieceFailure>> one_try(Try& t) {
    set_row(t.job, t.number, net::ConnectionState::Connecting);
    auto sending = send_piece_request(t.job, t.piece.address, t.piece.range, t.job.subject());
    auto sent = co_await std::move(sending);
    if (!sent) co_return std::unexpected(std::move(sent.error()));
    if (sent->status < 200 || sent->status > 299)
        co_return std::unexpected(
            classify_status(sent->status, t.job.subject(), retry_after_secs(sent->headers)));
    const bool cut = sent->status == 200 && t.piece.range.has_value();
    if (cut && !t.job.whole_file_noted.exchange(true)) {
        push_piece_line(*t.job.state,
                        "{host} sends the whole file for each part asked: each piece is cut from it",
                        {{"host", host_of(t.piece.address)}});
    }
    t.expected = cut ? std::optional(t.piece.range->length) : sent->length;
    std::vector<std::uint8_t>& data = t.data;
    data.clear();
    if (t.expected) {
        // Rounded up, so that the next pieces, of about the same size, fit the buffer as it is.
        const std::uint64_t want = std::min<std::uint64_t>(*t.expected, kMostReserved);
        data.reserve(static_cast<std::size_t>((want + kReserveStep - 1) / kReserveStep * kReserveStep));
    }
    set_piece(t.job, t.index, PieceProgress{0, t.expected});
    set_row(t.job, t.number, net::ConnectionState::Receiving);
    auto reading = read_body(t, *sent, cut);
    auto read = co_await std::move(reading);
    std::optional<PieceFailure> failed = read ? check_body(t, t.expected, data) : std::optional(read.error());
    set_row(t.job, t.number, net::ConnectionState::Receiving, 0);
    std::uint64_t stored = 0;
    if (!failed) {
        auto finishing = finish_piece(t);
        auto finished = co_await std::move(finishing);
        if (finished)
            stored = *finished;
        else
            failed = std::move(finished.error());
    }
    if (failed) {
        undo(t);
        co_return std::unexpected(std::move(*failed));
    }
    set_piece(t.job, t.index, PieceProgress{t.kept, stored});
    co_return stored;
}

enum class Renewal { Renewed, NotRenewed, Stopped };

// One refresh serves every worker: the generation tells a waiter that another one already renewed the list.
asio::awaitable<Renewal> refresh_addresses(PieceJob& job, std::uint64_t generation_seen) {
    co_await job.refresh_lock.lock();
    struct Release {
        StrandLock& lock;
        ~Release() { lock.unlock(); }
    } release{job.refresh_lock};
    if (job.generation.load() != generation_seen) co_return Renewal::Renewed;
    RefreshState& refresh = job.refresh_state;
    const auto now = std::chrono::steady_clock::now();
    if (!job.refresher || refresh.refreshes >= kMostRefreshes ||
        (refresh.last_failed && now - *refresh.last_failed < kFailedRefreshGap))
        co_return Renewal::NotRenewed;
    ++refresh.refreshes;
    push_piece_line(*job.state, "Asking yt-dlp for the pieces' new addresses");
    auto refresher = job.refresher;
    auto work = [refresher] { return (*refresher)(); };
    std::optional<std::expected<std::vector<Piece>, RefreshMiss>> got;
    try {
        got = co_await job.runtime.blocking(std::move(work));
    } catch (...) {
    }
    bool renewed = false;
    if (got && *got) {
        std::lock_guard lock(job.list_mutex);
        if ((*got)->size() == job.piece_list.size()) {
            job.piece_list = std::move(**got);
            job.generation.fetch_add(1);
            renewed = true;
        } else {
            push_piece_line(*job.state, "The new list has {count} pieces instead of {before}",
                            {{"count", std::to_string((*got)->size())},
                             {"before", std::to_string(job.piece_list.size())}});
        }
    } else if (got) {
        if (std::holds_alternative<RefreshStopped>(got->error())) co_return Renewal::Stopped;
        push_piece_log(*job.state,
                       run_line_error_text(refresh_failure_error(std::get<RefreshFailure>(got->error()))));
    }
    if (renewed)
        refresh.last_failed.reset();
    else
        refresh.last_failed = std::chrono::steady_clock::now();
    co_return renewed ? Renewal::Renewed : Renewal::NotRenewed;
}

// A worker closes on a busy answer while others go on: only while two or more still take pieces.
bool close_on_busy(PieceJob& job) {
    std::uint64_t live = job.live_workers.load();
    while (live >= 2) {
        if (job.live_workers.compare_exchange_weak(live, live - 1)) return true;
    }
    return false;
}

enum class Taken { Saved, Skipped, Closed };

void left_for_gallery(PieceJob& job, std::uint64_t index, const PieceFailure& f) {
    push_piece_line(*job.state, "File {n}: {failure}; left for gallery-dl",
                    {{"n", std::to_string(index + 1)}, {"failure", piece_failure_text(f)}});
}

asio::awaitable<bool> pause(PieceJob& job, std::chrono::milliseconds wait) {
    auto sleeping = platform::sleep_for(wait, job.cancel);
    co_return co_await std::move(sleeping);
}

// After a busy answer: close while others go on, else wait and try again (none), or give up.
asio::awaitable<std::expected<std::optional<Taken>, PieceFailure>> after_busy(
    PieceJob& job, std::uint64_t number, std::uint64_t index, std::uint32_t& failed, PieceFailure f) {
    const std::uint64_t n = index + 1, c = number + 1;
    if (close_on_busy(job)) {
        {
            std::lock_guard lock(job.returned_mutex);
            job.returned.push_back(index);
        }
        push_piece_line(*job.state, "Connection {n}: {failure}; closed, the others go on",
                        {{"n", std::to_string(c)}, {"failure", piece_failure_text(f)}});
        set_row(job, number, net::ConnectionState::Idle, 0);
        co_return Taken::Closed;
    }
    if (++failed > job.retry_limit) {
        if (!job.files_form()) co_return std::unexpected(spent(Kind::Other, std::move(f), n));
        left_for_gallery(job, index, f);
        co_return Taken::Skipped;
    }
    std::chrono::milliseconds wait = retry_pause_after(job.retry_pause, failed, kMostBusyWait);
    if (f.wait) {
        const auto server = std::chrono::milliseconds(std::min<std::uint64_t>(*f.wait, 60) * 1000);
        wait = std::min<std::chrono::milliseconds>(std::max(wait, server), kMostBusyWait);
    }
    const auto seconds =
        std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(wait).count());
    push_piece_line(
        *job.state, "Connection {n}: {failure}; again in {seconds} s",
        {{"n", std::to_string(c)}, {"failure", piece_failure_text(f)}, {"seconds", std::to_string(seconds)}});
    auto pausing = pause(job, wait);
    if (!co_await std::move(pausing)) co_return std::unexpected(stopped());
    co_return std::nullopt;
}

// Tries one piece until it is saved, skipped or handed back, or the worker must end.
asio::awaitable<std::expected<Taken, PieceFailure>> take_piece(PieceJob& job, std::uint64_t number,
                                                               std::uint64_t index,
                                                               std::vector<std::uint8_t>& buffer) {
    std::uint32_t failed = 0;
    const std::uint64_t n = index + 1, c = number + 1;
    for (;;) {
        if (job.cancel.is_cancelled()) co_return std::unexpected(stopped());
        const std::uint64_t generation = job.generation.load();
        Try t{job, number, index, {}, failed >= job.retry_limit, {}, buffer, 0};
        {
            std::lock_guard lock(job.list_mutex);
            t.piece = job.piece_list[index];
        }
        auto trying = one_try(t);
        auto tried = co_await std::move(trying);
        if (tried) {
            job.state->finished_bytes.fetch_add(*tried);
            job.state->finished_pieces.fetch_add(1);
            co_return Taken::Saved;
        }
        PieceFailure f = std::move(tried.error());
        switch (f.kind) {
            case Kind::Expired: {
                if (job.files_form()) {
                    left_for_gallery(job, index, f);
                    co_return Taken::Skipped;
                }
                push_piece_line(*job.state, "Piece {n}: {failure}",
                                {{"n", std::to_string(n)}, {"failure", piece_failure_text(f)}});
                auto refreshing = refresh_addresses(job, generation);
                const Renewal renewal = co_await std::move(refreshing);
                if (renewal == Renewal::Renewed) continue;
                // A stop while the list was asked for is no failure, whatever the renewal came to.
                if (renewal == Renewal::Stopped || job.cancel.is_cancelled())
                    co_return std::unexpected(stopped());
                co_return std::unexpected(std::move(f));
            }
            case Kind::Other: {
                if (job.files_form() && failed >= job.retry_limit) {
                    left_for_gallery(job, index, f);
                    co_return Taken::Skipped;
                }
                if (++failed > job.retry_limit)
                    co_return std::unexpected(spent(Kind::Other, std::move(f), n));
                push_piece_line(*job.state, "Connection {n}: {failure}; retrying",
                                {{"n", std::to_string(c)}, {"failure", piece_failure_text(f)}});
                auto pausing = pause(job, retry_pause_after(job.retry_pause, failed, kMostRetryPause));
                if (!co_await std::move(pausing)) co_return std::unexpected(stopped());
                continue;
            }
            case Kind::Busy: {
                auto waiting = after_busy(job, number, index, failed, std::move(f));
                auto next = co_await std::move(waiting);
                if (!next) co_return std::unexpected(std::move(next.error()));
                if (*next) co_return **next;
                continue;
            }
            case Kind::BotCheck:
                if (job.files_form()) {
                    left_for_gallery(job, index, f);
                    co_return Taken::Skipped;
                }
                co_return std::unexpected(spent(Kind::BotCheck, std::move(f), n));
            case Kind::Stopped:
                break;
        }
        co_return std::unexpected(stopped());
    }
}

std::uint64_t next_piece_index(PieceJob& job) {
    {
        std::lock_guard lock(job.returned_mutex);
        if (!job.returned.empty()) {
            const std::uint64_t index = job.returned.back();
            job.returned.pop_back();
            return index;
        }
    }
    return job.next_index.fetch_add(1);
}

}  // namespace

asio::awaitable<std::expected<void, PieceFailure>> download_piece(std::shared_ptr<PieceJob> job,
                                                                  std::uint64_t number) {
    std::vector<std::uint8_t> buffer;
    for (;;) {
        const std::uint64_t index = next_piece_index(*job);
        std::size_t count = 0;
        {
            std::lock_guard lock(job->list_mutex);
            count = job->piece_list.size();
        }
        if (index >= count) {
            // What a closing worker handed back is never left behind, whoever takes it.
            bool more = false;
            {
                std::lock_guard lock(job->returned_mutex);
                more = !job->returned.empty();
            }
            if (more) continue;
            set_row(*job, number, net::ConnectionState::Idle, 0);
            job->live_workers.fetch_sub(1);
            co_return std::expected<void, PieceFailure>{};
        }
        std::error_code ec;
        if (fs::exists(job->piece_path(index), ec)) continue;
        auto taking = take_piece(*job, number, index, buffer);
        auto taken = co_await std::move(taking);
        if (!taken) co_return std::unexpected(std::move(taken.error()));
        if (*taken == Taken::Closed) co_return std::expected<void, PieceFailure>{};
    }
}

std::chrono::milliseconds retry_pause_after(std::chrono::milliseconds base, std::uint32_t failed,
                                            std::chrono::milliseconds cap) {
    const std::uint32_t shift = failed == 0 ? 0 : failed - 1;
    const double factor = shift >= 32 ? 4294967295.0 : std::ldexp(1.0, static_cast<int>(shift));
    const double ms = static_cast<double>(base.count()) * factor;
    if (ms >= static_cast<double>(cap.count())) return cap;
    return std::chrono::milliseconds(static_cast<std::int64_t>(ms));
}

}  // namespace kzo::tools
