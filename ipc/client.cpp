/*
 * Sends one request to the running program over a loopback socket and checks the single answer
 * line that comes back. The endpoint file gives the port, process id and token; the listener is
 * checked before the token is sent. Failures up to that point are NotRunning, those from sending
 * onward are Refused, so NotRunning means no part of the request went out. The other senders wrap
 * the main send_ipc_request with their own waits and error forms, while carried_cli_answer puts an
 * exchange made elsewhere through the same answer check.
 */
#include "ipc/client.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "ipc/add_answer.hpp"
#include "ipc/answers.hpp"
#include "ipc/endpoint.hpp"
#include "ipc/socket.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/io_error.hpp"
#include "platform/text/text.hpp"

namespace kzo::ipc {

namespace {

// Limits the connecting alone; the wait for the answer is set separately by bounds_for.
constexpr auto kConnectLimit = std::chrono::milliseconds(500);
// In bytes, not characters.
constexpr std::size_t kShownAnswerPart = 80;

// For failures before the first byte is sent; using it later would tell callers that nothing went
// out when something may have.
std::unexpected<IpcError> not_running(std::string text) {
    return std::unexpected(IpcError{IpcError::Kind::NotRunning, std::move(text)});
}
// Also covers broken sends and unread answers, so it does not prove that the request was left
// undone.
std::unexpected<IpcError> refused(std::string text) {
    return std::unexpected(IpcError{IpcError::Kind::Refused, std::move(text)});
}

// The console's add and the browser host's hand-off are answered with what became of them.
bool answered_with_outcome(const IpcRequest& request) {
    // Queries are ruled out first, whichever client sends them; send_cli_request gives the
    // remaining ones the longer hand-over wait.
    return !is_query(request) && (request.client == kConsoleClient || request.client == kBrowserClient);
}

// A negative timeout is raised to 0 before it is used. An explicit byte limit replaces the one
// chosen by request type.
AnswerBounds bounds_for(const IpcRequest& request, const ClientOptions& options) {
    AnswerBounds bounds =
        answer_bounds(is_query(request), std::chrono::seconds(std::max(options.read_timeout_seconds, 0)));
    if (options.max_answer_bytes) bounds.most_bytes = *options.max_answer_bytes;
    return bounds;
}

// The two errors that stand for a broken answer limit get their own wording; other codes get the
// system's text.
std::string read_failure_text(int error) {
    if (error == EMSGSIZE) return "answer line too long";
    if (error == ETIMEDOUT) return "the answer did not come whole in time";
    return platform::os_error_text(error);
}

// The answer line as the caller gets it.
std::expected<std::string, IpcError> finish_answer(const IpcRequest& request, std::string line) {
    if (!platform::is_valid_utf8(line)) return refused("stream did not contain valid UTF-8");
    // Only the end is trimmed, so leading white space reaches the caller, though the check below
    // ignores it.
    std::string answer(platform::trim_unicode_space_end(line));
    // An empty answer counts as success here; a caller that needs a word must test for it, as
    // send_ipc_expect_ok does.
    if (answer.empty() || is_defined_answer(request, platform::trim_unicode_space(answer))) return answer;
    // The cut at 80 bytes can split a character, so the piece is made valid UTF-8 again before it
    // is quoted.
    std::string shown = platform::lossy_utf8(std::string_view(answer).substr(0, kShownAnswerPart));
    return refused("unknown answer " + platform::debug_quoted(shown) +
                   (answer.size() > kShownAnswerPart ? "..." : ""));
}

// For a request that is no query these words are all valid answers, so "busy" or "denied" comes
// back from send_ipc_request as a value, not as an error.
bool is_status_word(std::string_view answer) {
    return answer == "ok" || answer == "gone" || answer == "denied" || answer == "busy" ||
           answer == "too-large" || answer == "timeout";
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
    // The size limit keeps an oversized file from being read whole.
    auto bytes = platform::read_regular_file(*path, kMostEndpointFileBytes);
    if (!bytes) return not_running(bytes.error().text);
    auto endpoint = deserialize_endpoint(*bytes);
    if (!endpoint) return not_running(endpoint.error());

    auto socket = connect_loopback(endpoint->port, kConnectLimit);
    if (!socket) return not_running(socket.error().text);
    // Checked once connected, so the listener that took the connection is the one looked at.
    if (auto doubt = listener_doubt(endpoint->pid, endpoint->port)) return not_running(*doubt);

    // The token first leaves the process with this envelope, so the listener check has to stay
    // above it. A query is sent without the id even when the caller gave one.
    Envelope envelope{endpoint->token, is_query(request) ? std::nullopt : id, request};
    std::string line = write_envelope(envelope);
    // The line feed marks the end of the request.
    line.push_back('\n');
    if (auto sent = send_all(socket->fd(), line); !sent) return refused(sent.error().text);

    AnswerRead answer = read_answer(socket->fd(), bounds_for(request, options));
    if (answer.error != 0) {
        // Reset, not closed: the listener then knows nobody waits and does not carry the request out.
        const linger hard{1, 0};
        (void)::setsockopt(socket->fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        return refused(read_failure_text(answer.error));
    }
    return finish_answer(request, std::move(answer.line));
}

std::expected<std::string, IpcError> send_ipc_request(const IpcRequest& request,
                                                      const std::optional<std::string>& id,
                                                      int read_timeout_seconds) {
    return send_ipc_request(request, id, ClientOptions{std::nullopt, read_timeout_seconds});
}

// For commands, not queries: "ok" is no defined answer to a query, so a query could not succeed
// here. Another defined answer, such as "busy", becomes a Refused error carrying that text.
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
    const int wait = answered_with_outcome(request) ? kHandoverWaitSeconds : 3;
    auto answer = send_ipc_request(request, std::nullopt, ClientOptions{endpoint_file, wait});
    if (!answer) return std::unexpected(answer.error().display());
    return *answer;
}

std::expected<std::string, std::string> carried_cli_answer(const IpcRequest& request,
                                                           const CarriedExchange& exchange) {
    // One byte above the limit is still accepted; from two bytes above, the line is reported as
    // too long whatever exchange.error says. Without a line, exchange.error supplies the text.
    const bool too_long = exchange.line && exchange.line->size() > kMaxHandoverAnswerBytes + 1;
    std::expected<std::string, IpcError> answer =
        exchange.line && !too_long ? finish_answer(request, *exchange.line)
                                   : refused(read_failure_text(too_long ? EMSGSIZE : exchange.error));
    if (!answer) return std::unexpected(answer.error().display());
    return std::move(*answer);
}

// Expects the answer already trimmed: "ok" followed by a space would not match.
bool is_defined_answer(const IpcRequest& request, std::string_view answer) {
    if (!is_query(request))
        return is_status_word(answer) || read_error_answer(answer) || read_add_answer(answer);
    if (is_status_word(answer)) return answer != "ok";
    // Its record is the caller's to read; a text that is no JSON object or array is no answer at all.
    return answer.size() >= 2 && ((answer.front() == '{' && answer.back() == '}') ||
                                  (answer.front() == '[' && answer.back() == ']'));
}

}  // namespace kzo::ipc
