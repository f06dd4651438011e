#pragma once
// The client side of the IPC line protocol: one request line per connection, one answer line back.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "ipc/request.hpp"

namespace kzo::ipc {

// Longest request line the listener takes.
inline constexpr std::size_t kMaxLineBytes = 2'101'248;
// An answer may be far longer (the list of a hundred thousand downloads): the bound only keeps a stream
// that never ends from taking all memory.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{1} << 30;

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
    int read_timeout_seconds = 3;
    std::size_t max_answer_bytes = kMaxAnswerBytes;
};

// Sends the request and returns the answer without trailing white space (empty when the listener closed
// without a line). The id is attached only to hand-overs, never to queries.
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

// No id, read time-out 3 s; a failure comes back as its displayed text.
std::expected<std::string, std::string> send_cli_request(
    const IpcRequest& request, const std::optional<std::filesystem::path>& endpoint_file = {});

// An exchange another process made on this one's behalf (the launcher sends a plain add itself and hands
// any answer but "ok" on): the answer line as it was read, or the errno that ended the exchange.
struct CarriedExchange {
    std::optional<std::string> line;
    int error = 0;
};

// What send_cli_request would have returned for that exchange.
std::expected<std::string, std::string> carried_cli_answer(const CarriedExchange& exchange);

}  // namespace kzo::ipc
