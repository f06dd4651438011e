#include "ipc/client.hpp"

#include <sys/socket.h>

#include <fstream>
#include <iterator>

#include "ipc/endpoint.hpp"
#include "ipc/socket.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/io_error.hpp"
#include "platform/text/text.hpp"

namespace kzo::ipc {

namespace {

constexpr auto kConnectLimit = std::chrono::milliseconds(500);
constexpr std::size_t kReadChunk = 8 * 1024;

std::unexpected<IpcError> not_running(std::string text) {
    return std::unexpected(IpcError{IpcError::Kind::NotRunning, std::move(text)});
}
std::unexpected<IpcError> refused(std::string text) {
    return std::unexpected(IpcError{IpcError::Kind::Refused, std::move(text)});
}

// Bytes up to and including the first line feed, or to the end of the stream.
std::expected<std::string, IpcError> read_answer_line(int fd, std::size_t limit) {
    std::string line;
    char buf[kReadChunk];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return refused(platform::os_error_text(errno));
        }
        if (n == 0) break;
        std::string_view chunk(buf, static_cast<std::size_t>(n));
        auto lf = chunk.find('\n');
        line.append(chunk.substr(0, lf == std::string_view::npos ? chunk.size() : lf + 1));
        if (line.size() > limit + 1) return refused("answer line too long");
        if (lf != std::string_view::npos) break;
    }
    return line;
}

// The answer line as the caller gets it.
std::expected<std::string, IpcError> finish_answer(std::string line) {
    if (!platform::is_valid_utf8(line)) return refused("stream did not contain valid UTF-8");
    return std::string(platform::trim_unicode_space_end(line));
}

}  // namespace

std::string IpcError::display() const {
    return (kind == Kind::NotRunning ? "not running: " : "refused: ") + text;
}

std::expected<std::string, IpcError> send_ipc_request(const IpcRequest& request,
                                                      const std::optional<std::string>& id,
                                                      const ClientOptions& options) {
    auto path = options.endpoint_file ? options.endpoint_file : endpoint_file_path();
    if (!path) return not_running("no data dir");
    auto bytes = platform::read_regular_file(*path, kMostEndpointFileBytes);
    if (!bytes) return not_running(bytes.error().text);
    auto endpoint = deserialize_endpoint(*bytes);
    if (!endpoint) return not_running(endpoint.error());

    auto socket = connect_loopback(endpoint->port, kConnectLimit);
    if (!socket) return not_running(socket.error().text);
    // A failure to set the time-out is not fatal: the read then waits for the listener's own limits.
    (void)set_receive_timeout(socket->fd(), std::chrono::seconds(options.read_timeout_seconds));

    Envelope envelope{endpoint->token, is_query(request) ? std::nullopt : id, request};
    std::string line = write_envelope(envelope);
    line.push_back('\n');
    if (auto sent = send_all(socket->fd(), line); !sent) return refused(sent.error().text);

    auto answer = read_answer_line(socket->fd(), options.max_answer_bytes);
    if (!answer) return answer;
    return finish_answer(std::move(*answer));
}

std::expected<std::string, IpcError> send_ipc_request(const IpcRequest& request,
                                                      const std::optional<std::string>& id,
                                                      int read_timeout_seconds) {
    return send_ipc_request(request, id, ClientOptions{std::nullopt, read_timeout_seconds});
}

std::expected<void, IpcError> send_ipc_expect_ok(const IpcRequest& request,
                                                 const std::optional<std::string>& id,
                                                 const std::optional<std::filesystem::path>& endpoint_file) {
    auto answer = send_ipc_request(request, id, ClientOptions{endpoint_file, 2});
    if (!answer) return std::unexpected(answer.error());
    std::string_view trimmed = platform::trim_unicode_space(*answer);
    if (trimmed == "ok") return {};
    if (answer->empty()) return refused("no answer");
    return refused(*answer);
}

std::expected<std::string, std::string> send_cli_request(
    const IpcRequest& request, const std::optional<std::filesystem::path>& endpoint_file) {
    auto answer = send_ipc_request(request, std::nullopt, ClientOptions{endpoint_file, 3});
    if (!answer) return std::unexpected(answer.error().display());
    return *answer;
}

std::expected<std::string, std::string> carried_cli_answer(const CarriedExchange& exchange) {
    std::expected<std::string, IpcError> answer =
        exchange.line ? (exchange.line->size() > kMaxAnswerBytes + 1 ? refused("answer line too long")
                                                                     : finish_answer(*exchange.line))
                      : refused(platform::os_error_text(exchange.error));
    if (!answer) return std::unexpected(answer.error().display());
    return std::move(*answer);
}

}  // namespace kzo::ipc
