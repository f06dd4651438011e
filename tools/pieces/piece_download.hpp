#pragma once
// A stream in pieces (HLS segments, DASH fragments) or a gallery's batch of files, fetched over several
// connections at once. Every piece is a file of its own, so a stopped download resumes piece by piece;
// the pieces of a stream are joined into one file at the end.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "engine/net/http/browser_client.hpp"
#include "engine/request/options.hpp"
#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/pieces/piece_job.hpp"
#include "tools/pieces/pieces_state.hpp"

namespace kzo::engine {
class SpeedLimiter;
}

namespace kzo::tools {

struct PiecesRequest {
    engine::DownloadOptions options;
    net::HeaderPairs headers;
    // Where the stream was found: sign-in headers go only where they may go from there. Empty: the
    // first piece's address.
    std::string origin;
    std::vector<Piece> pieces;
    PiecesTarget target;
    std::shared_ptr<engine::SpeedLimiter> limiter;  // shared with the caller; may be null
    platform::CancelToken cancel;
    std::shared_ptr<PiecesState> state;
    std::shared_ptr<const PiecesRefresher> refresher;  // may be null: nothing to renew from
    // The client the playlist was fetched with, when it had to be the way a browser connects.
    std::shared_ptr<net::BrowserLikeClient> browser_client;
};

// The whole run on a strand of its own: the workers, their raced waits and the shared client never run
// on two threads at once. Files are written and the refresher runs on the runtime's blocking threads.
asio::awaitable<PiecesOutcome> download_pieces(platform::Runtime& runtime, PiecesRequest request);

// One connection's worker: takes pieces until none is left; a failure only as the run must end with it.
asio::awaitable<std::expected<void, PieceFailure>> download_piece(std::shared_ptr<PieceJob> job,
                                                                  std::uint64_t number);

// The pause after f failed tries: base × 2^(f−1), at most `cap`.
std::chrono::milliseconds retry_pause_after(std::chrono::milliseconds base, std::uint32_t failed,
                                            std::chrono::milliseconds cap);

}  // namespace kzo::tools
