#pragma once
// The shared context of one download in pieces and the small operations its workers use: one request the
// plain way or the way a browser connects, body chunks, how a refused answer is sorted, the server's wait,
// saving a piece, the key store and the decryption. Everything of one job runs on the job's strand.

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/addresses/url.hpp"
#include "engine/net/http/browser_client.hpp"
#include "engine/net/http/transport.hpp"
#include "engine/request/client.hpp"
#include "engine/request/options.hpp"
#include "engine/resolve/browser_request.hpp"
#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/pieces/pieces_join.hpp"
#include "tools/pieces/pieces_state.hpp"
#include "tools/pieces/transfer_failure.hpp"
#include "tools/streams/stream_refresh.hpp"

namespace kzo::engine {
class SpeedLimiter;
}

namespace kzo::tools {

// A new list of pieces, or why there is none (a stop is no failure). Called on a blocking thread.
using PiecesRefresher = std::function<std::expected<std::vector<Piece>, RefreshMiss>()>;

struct PieceFailure {
    enum class Kind { Expired, Other, Busy, BotCheck, Stopped };
    Kind kind = Kind::Other;
    std::optional<TransferFailure> failure;  // none of a stop
    std::optional<std::uint64_t> wait;       // Busy: the server's wait in seconds
};
// The failure's words as the run's log line is written (`run_line_error_text`); empty for a stop.
std::string piece_failure_text(const PieceFailure& failure);
// Its English words, as the program's log takes them; empty for a stop.
std::string piece_failure_log_text(const PieceFailure& failure);

// A first-come-first-served lock for the tasks of one strand, held across waits.
class StrandLock {
  public:
    explicit StrandLock(asio::any_io_executor executor) : executor_(std::move(executor)) {}
    asio::awaitable<void> lock();
    void unlock();

  private:
    asio::any_io_executor executor_;
    bool held_ = false;
    std::deque<std::shared_ptr<asio::steady_timer>> waiting_;
};

struct RefreshState {
    std::uint32_t refreshes = 0;
    std::optional<std::chrono::steady_clock::time_point> last_failed;
};

struct PieceJob {
    PieceJob(platform::Runtime& rt, asio::strand<asio::any_io_executor> s)
        : runtime(rt), strand(s), key_lock(s), refresh_lock(s) {}

    platform::Runtime& runtime;
    asio::strand<asio::any_io_executor> strand;
    engine::DownloadOptions options;
    net::HeaderPairs headers;
    // The stream's own address: sign-in headers go only where they may go from it.
    net::Url origin;
    std::filesystem::path pieces_folder;
    std::optional<std::vector<std::filesystem::path>> files;  // the Files form
    std::shared_ptr<PiecesJoiner> joiner;                     // the Joined form
    std::chrono::milliseconds retry_pause{1000};
    std::shared_ptr<engine::DownloadClient> client;
    std::vector<std::shared_ptr<engine::SpeedLimiter>> limiters;  // charged in this order
    platform::CancelToken cancel;
    std::shared_ptr<PiecesState> state;
    std::shared_ptr<const PiecesRefresher> refresher;
    std::mutex browser_mutex;
    std::shared_ptr<net::BrowserLikeClient> browser_client;
    std::mutex list_mutex;
    std::vector<Piece> piece_list;
    std::atomic<std::uint64_t> generation{0};
    std::atomic<std::uint64_t> next_index{0};
    std::mutex returned_mutex;
    std::vector<std::uint64_t> returned;
    std::atomic<std::uint64_t> live_workers{0};
    StrandLock key_lock;
    std::map<std::string, std::array<std::uint8_t, 16>> keys;
    StrandLock refresh_lock;
    RefreshState refresh_state;
    std::uint32_t retry_limit = 5;
    std::atomic<bool> whole_file_noted{false};

    bool files_form() const { return files.has_value(); }
    Fetched subject() const { return files ? Fetched::File : Fetched::Piece; }
    std::filesystem::path piece_path(std::uint64_t index) const;
};

// An answer the plain way or the way a browser connects; the body is read with next_body_chunk.
struct PieceAnswer {
    std::uint16_t status = 0;
    net::HeaderPairs headers;
    std::optional<std::uint64_t> length;
    std::unique_ptr<net::Exchange> plain;
    std::optional<engine::BrowserLikeAnswer> browser;
};

// The host's registrable domain by the public-suffix list ("cdn.example.co.uk" gives "example.co.uk"); an
// IP address, or a host that is itself a public suffix, stands for itself.
std::string registrable_domain(const std::string& host);
// The stream's headers for an address of its pieces or keys: Cookie, Authorization and Proxy-Authorization
// only within the stream's registrable domain, and never from https to http.
net::HeaderPairs headers_for_piece(const net::HeaderPairs& headers, const net::Url& stream,
                                   const net::Url& to);

// "bytes={offset}-{last}"; a zero length asks for one byte.
std::string range_header(const ByteRange& range);
// "{label}: the server answered {status}": Expired for 401, 403, 404, 410; Busy for 429, 503; else Other.
PieceFailure classify_status(std::uint16_t status, Fetched label, std::optional<std::uint64_t> wait);
// Whole seconds of the first Retry-After; none for a date or anything unreadable.
std::optional<std::uint64_t> retry_after_secs(const net::HeaderPairs& headers);

asio::awaitable<std::expected<PieceAnswer, PieceFailure>> send_piece_request(PieceJob& job,
                                                                             std::string address,
                                                                             std::optional<ByteRange> range,
                                                                             Fetched label);
// The next bytes of the body; an empty text at its end.
asio::awaitable<std::expected<std::string, engine::DownloadFailure>> next_body_chunk(PieceAnswer& answer);
// Writes the part file whole and renames it over `path`.
std::expected<void, platform::IoError> save_piece(const std::filesystem::path& part,
                                                  const std::vector<std::uint8_t>& data,
                                                  const std::filesystem::path& path);
// Hands a chunk's storage back to the answer, so that the next chunks need no new memory.
void give_back_chunk(PieceAnswer& answer, std::string chunk);
// The key's bytes, fetched once per run (the store is shared by every piece that names it); the caller
// wipes its copy.
asio::awaitable<std::expected<std::array<std::uint8_t, 16>, PieceFailure>> piece_key(PieceJob& job,
                                                                                     const PieceKey& key);

}  // namespace kzo::tools
