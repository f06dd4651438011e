#pragma once
// What the transport's files share of one exchange: its state and the parts of setting it up that live in
// files of their own (the sockets and the TLS checks, the look-ups before it starts).

#include <curl/curl.h>
#include <openssl/x509.h>

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/net/http/transport.hpp"

namespace kzo::net {

struct Exchange::State : std::enable_shared_from_this<Exchange::State> {
    explicit State(asio::any_io_executor executor) : wake(executor), stall(executor) {
        wake.expires_at(asio::steady_timer::time_point::max());
    }
    ~State() {
        if (easy) curl_easy_cleanup(easy);
        if (header_list) curl_slist_free_all(header_list);
        if (pinned) curl_slist_free_all(pinned);
    }

    std::shared_ptr<Transport::Loop> loop;
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    curl_slist* pinned = nullptr;
    TransportRequest request;
    TransportAnswer answer;
    bool head_done = false;
    bool finished = false;
    bool unresolved = false;  // libcurl could not look the host up
    bool in_multi = false;
    bool paused = false;
    bool yielding = false;   // paused for the others' turn, not for the reader
    std::uint64_t turn = 0;  // the loop's turn that `turn_bytes` counts in
    std::size_t turn_bytes = 0;
    std::optional<TransportError> failure;
    std::string buffer;
    std::string spare;     // a piece the reader gave back, reused so that reading allocates nothing
    std::string put_back;  // bytes read before, served again ahead of `buffer`
    Exchange::Sink sink;
    bool read_yet = false;        // a read has begun: the body is held up to the reader's limit
    bool reader_waiting = false;  // a read waits for bytes: the sink may take them
    asio::steady_timer wake;
    char error_text[CURL_ERROR_SIZE] = {};
    // What the verify callback saw about the leaf certificate: its first refusal decides, and whether an
    // allowed certificate let that refusal through.
    int verify_error = X509_V_OK;
    std::optional<CertInfo> cert;
    bool cert_allowed = false;
    // The server the certificate must be for; empty leaves the name check to libcurl.
    std::string tls_host;
    std::uint16_t tls_port = 0;
    // The read time-out runs on our own timer: libcurl's low-speed check averages over several seconds, so
    // after a burst it would notice a dead connection only long after the time-out. Every piece moves
    // `stall_by` on; the timer, when it wakes early, just waits again for the new point.
    asio::steady_timer stall;
    std::chrono::steady_clock::time_point stall_by;
    bool stall_waiting = false;
    bool local_refused = false;  // an outside-only request met a local address

    void signal() { wake.cancel(); }
};

namespace exchange_parts {

// The socket callback: refuses a local address for an outside-only request, binds to the adapter if any.
curl_socket_t open_socket(void* user, curlsocktype purpose, curl_sockaddr* address);
// Leaves the server's name check to our verify callback where it can answer it.
void set_tls_server(Exchange::State& state, CURL* easy);
// libcurl's TLS set-up callback: our verify callback, the name check, the TLS profile.
CURLcode on_ssl_context(CURL*, void* context, void* user);

// True when an outside-only request through a proxy names a local host.
asio::awaitable<bool> proxied_host_is_local(const std::string& address, asio::any_io_executor executor);
// The hosts the request's own resolver looks up, pinned for libcurl; a failed look-up.
asio::awaitable<std::optional<TransportError>> pin_looked_up_hosts(TransportRequest& request);
// A failed look-up of libcurl's asked again of the system, for its words; nothing when it answers now.
asio::awaitable<std::optional<TransportError>> system_lookup_failure(const TransportRequest& request);

}  // namespace exchange_parts
}  // namespace kzo::net
