#pragma once
// The byte stream an HTTP connection is served over: a TLS stream with its idle limit for the remote
// control, a plain socket for Click'n'Load. Every call runs on the connection's own task.

#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>

#include <cstddef>
#include <system_error>
#include <utility>

namespace kzo::http_server {

class ByteStream {
  public:
    virtual ~ByteStream() = default;
    // Some bytes; 0 bytes and no error at the end of the stream.
    virtual asio::awaitable<std::pair<std::error_code, std::size_t>> read_some(
        asio::mutable_buffer buffer) = 0;
    virtual asio::awaitable<std::error_code> write_all(asio::const_buffer bytes) = 0;
    // Ends the sending side cleanly (TLS close notify); failures are ignored.
    virtual asio::awaitable<void> shutdown() = 0;
    // Ends the sending side at once without waiting for the peer's own end (TLS close notify, then the
    // socket's sending half); read_some then gives the raw bytes the peer still sends, only to be dropped.
    virtual asio::awaitable<void> end_sending() = 0;
    // Closes at once; a pending read or write then ends with an error.
    virtual void close() = 0;
};

}  // namespace kzo::http_server
