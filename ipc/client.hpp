#pragma once
// The client side of the IPC line protocol: one request line per connection, one answer line back.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/door.hpp"
#include "ipc/request.hpp"

namespace kzo::ipc {

// Longest request line the listener takes.
inline constexpr std::size_t kMaxLineBytes = 2'101'248;

struct IpcError {
    enum class Kind { NotRunning, Refused };
    Kind kind;
    std::string text;
    // "not running: <text>" or "refused: <text>"
    std::string display() const;
};

struct ClientOptions {
    // Where ipc.json lies; none means endpoint_file_path().
    std::optional<std::filesystem::path> endpoint_file;
    // The wait for the answer's first byte; the whole line may take kAnswerGrace more.
    int read_timeout_seconds = 3;
    // None: kMaxAnswerBytes for a query, kMaxHandoverAnswerBytes for a hand-over.
    std::optional<std::size_t> max_answer_bytes = std::nullopt;
};

// Sends the request and returns the answer without trailing white space (empty when the listener closed
// without a line). The id is attached only to hand-overs, never to queries. The token goes only to the
// process ipc.json names, once it is seen to hold the listening socket; an answer the protocol does not
// define for the request is refused.
std::expected<std::string, IpcError> send_ipc_request(const IpcRequest& request,
                                                      const std::optional<std::string>& id,
                                                      const ClientOptions& options);
std::expected<std::string, IpcError> send_ipc_request(const IpcRequest& request,
                                                      const std::optional<std::string>& id,
                                                      int read_timeout_seconds);

// Read time-out 2 s; success only for the answer "ok" (white space around it ignored).
std::expected<void, IpcError> send_ipc_expect_ok(
    const IpcRequest& request, const std::optional<std::string>& id,
    const std::optional<std::filesystem::path>& endpoint_file = {});

// No id; the read waits 3 s, or kHandoverWaitSeconds for a hand-over that is answered with its outcome (the
// console's add). A failure comes back as its displayed text.
std::expected<std::string, std::string> send_cli_request(
    const IpcRequest& request, const std::optional<std::filesystem::path>& endpoint_file = {});

// An exchange another process made on this one's behalf (the launcher sends a plain add itself and hands
// any answer but "ok" on): the answer line as it was read, or the errno that ended the exchange.
struct CarriedExchange {
    std::optional<std::string> line;
    int error = 0;
};

// What send_cli_request would have returned for that exchange of the request.
std::expected<std::string, std::string> carried_cli_answer(const IpcRequest& request,
                                                           const CarriedExchange& exchange);

// Whether the protocol defines `answer` (white space trimmed, not empty) for the request: for a hand-over
// a status word, a refusal record or an add's answer; for a query a status word but "ok", or one JSON
// object or array.
bool is_defined_answer(const IpcRequest& request, std::string_view answer);

}  // namespace kzo::ipc
