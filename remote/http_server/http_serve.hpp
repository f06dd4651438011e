#pragma once
// HTTP/1.1 over one ByteStream: heads and bodies are read by Boost.Beast's parser, fed the bytes we read,
// and answers written by its serializer, so no parser of our own faces the network. The service sees the
// head first and says whether it wants the body and up to which size; a body it does not read closes the
// connection after the answer.
//
// Rules on top of the parser: a head over `head_limit` bytes is 431; a malformed head (Content-Length and
// chunked together, a bad or repeated length, bad framing) is 400; both close the connection. An answer
// sent before its request was read whole ends the sending side first and then reads and drops what the
// client still sends (10 s and 64 MiB at most), so a client that sends all before it reads gets it. HEAD is
// answered like GET without the body; the HTTP/2 preface closes without an answer. The connection ends when
// the peer closes it, when a read or write fails, when no head arrives within `head_timeout`, or when `stop`
// is cancelled while it waits for a head.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/runtime/cancel_token.hpp"
#include "remote/http_server/byte_stream.hpp"
#include "remote/http_server/http_types.hpp"

namespace kzo::http_server {

// The service wants the body, up to `limit` bytes; `refused` dresses the framework's 413 and 400 answers.
struct NeedBody {
    std::size_t limit = 0;
    std::function<asio::awaitable<Response>(Request)> then;
    std::function<Response(Response)> refused;
};
using Decision = std::variant<Response, NeedBody>;

class Service {
  public:
    virtual ~Service() = default;
    virtual asio::awaitable<Decision> on_head(const RequestHead& head) = 0;
};

struct ServeOptions {
    std::size_t head_limit = 16 * 1024;
    std::chrono::milliseconds head_timeout{30000};
};

// The answer bytes as the serializer writes them; `head_only` leaves the body out but keeps its length.
std::string serialize_response(const Response& response, bool head_only, bool close);

// Serves requests one after the other until the connection ends; closes the stream at the end.
asio::awaitable<void> serve_http(ByteStream& stream, Service& service, platform::CancelToken stop,
                                 ServeOptions options = {});

// Feeds bytes to the head parser alone: the parsed head, or the status a server answers with (400, 431),
// or none while more bytes are needed. For the fuzz test and the plain reader's checks.
struct HeadParse {
    std::optional<RequestHead> head;
    unsigned refusal = 0;
    std::size_t consumed = 0;
};
HeadParse parse_head(std::string_view bytes, std::size_t head_limit = 16 * 1024);

}  // namespace kzo::http_server
