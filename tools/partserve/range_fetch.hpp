#pragma once
// The part server's requests to the source servers: one byte range with its retries and one address
// refresh, the playlist fetch, and the per-host clients they share.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "engine/net/http/transport.hpp"
#include "tools/partserve/part_server.hpp"

namespace kzo::tools {

// Why a request to a source server came to nothing: the server stopping (no failure of the part's), a source
// that refused its address (which a fresh address may mend), or another failure. The words are English, as
// the log and the video's line take them.
struct PartFailure {
    enum class Kind : std::uint8_t { Stopped, Refused, Failed };
    Kind kind = Kind::Failed;
    std::string words;

    static PartFailure stopped() { return {Kind::Stopped, {}}; }
    static PartFailure refused(std::string words) { return {Kind::Refused, std::move(words)}; }
    static PartFailure failed(std::string words) { return {Kind::Failed, std::move(words)}; }
    bool operator==(const PartFailure&) const = default;
};

// Notes the failure's words as the server's (record_part_request); a stop is none.
void record_part_failure(PartServerState& state, PartFailure failure);

// Apart from the streams' FetchOutcome of the same name: one program holds both.
namespace partserve {

struct FetchOutcome {
    enum class Kind { Data, DataWithTotal, WholeAnswer, Refused, PastEnd, Failed };
    Kind kind = Kind::Failed;
    std::string bytes;
    std::optional<std::string> content_type;
    std::optional<std::uint64_t> total;
    std::shared_ptr<net::Exchange> answer;  // WholeAnswer: the 200 with its body not yet read
    std::uint16_t status = 0;               // Refused
    PartFailure failure;                    // Failed

    static FetchOutcome failed(PartFailure failure) {
        FetchOutcome outcome;
        outcome.failure = std::move(failure);
        return outcome;
    }
};

}  // namespace partserve

// The failure recorded for an outcome that cannot be served; none for the others.
std::optional<PartFailure> fetch_failure(const partserve::FetchOutcome& outcome);

// Bytes `start` to `end` (inclusive; none: to the end) of source `index`.
asio::awaitable<partserve::FetchOutcome> proxy_range_request(std::shared_ptr<PartServerState> state,
                                                             std::uint64_t index, std::uint64_t start,
                                                             std::optional<std::uint64_t> end);
// The open answer to `bytes={start}-` when the server sends that part (206), else the failure.
asio::awaitable<std::expected<std::shared_ptr<net::Exchange>, PartFailure>> open_rest(
    std::shared_ptr<PartServerState> state, std::uint64_t index, std::uint64_t start);
// The next piece of a body (empty at its end), or its failure (a stop when the server stops).
asio::awaitable<std::expected<std::string, PartFailure>> next_piece(PartServerState& state,
                                                                    net::Exchange& body);
// The playlist's text, or the failure (a refusal when the server refused the address).
asio::awaitable<std::expected<std::string, PartFailure>> fetch_playlist(
    std::shared_ptr<PartServerState> state, std::string address, net::HeaderPairs headers);
// Asks the refresher once for a root source's new address; true when it was replaced.
asio::awaitable<bool> refresh_source(std::shared_ptr<PartServerState> state, std::uint64_t index);
std::expected<std::shared_ptr<engine::DownloadClient>, PartFailure> client_for_host(PartServerState& state,
                                                                                    const net::Url& address);
// Both limiters for a chunk of `n` bytes, the program-wide one first.
asio::awaitable<void> pass_limiters(const PartServerState& state, std::uint64_t n);
// The text of a header value made only of visible ASCII and tabs; none otherwise.
std::optional<std::string> visible_header(const net::HeaderPairs& headers, std::string_view name);

}  // namespace kzo::tools
