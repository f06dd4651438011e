#pragma once
// One listening socket of a run: the accept loop under its places (remote/places.hpp), the peek of the
// first byte, the plain-HTTP redirect or refusal, the TLS handshake and the HTTPS connection with its time
// limits, served by the route table. Stopping it closes the port at once; connections waiting between
// requests end, a request in progress is still answered.

#include <asio/any_io_executor.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>
#include <asio/steady_timer.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/cancel_token.hpp"
#include "remote/places.hpp"

namespace kzo::remote {

class RemoteServer;

// What every request of a listener's run is checked with.
struct GuardState {
    std::vector<std::string> hosts;
    std::shared_ptr<RemoteServer> server;
    std::uint64_t run = 0;
};

// An established TLS connection on its way from its intake task to the HTTP server.
struct Handoff;

// The bounded queue between the intake tasks and the HTTP server: an intake task waits for room while the
// server is behind; once closed, every entry and every later one is dropped with its connection.
struct HandoffQueue {
    HandoffQueue(asio::any_io_executor server_strand, std::size_t room)
        : strand(server_strand), capacity(room), arrived(server_strand) {}
    std::mutex mutex;
    std::deque<std::shared_ptr<Handoff>> entries;
    bool closed = false;
    asio::any_io_executor strand;  // the HTTP server's side runs here
    std::size_t capacity;
    asio::steady_timer arrived;  // used on `strand` only
};

struct Listener {
    explicit Listener(asio::ip::tcp::acceptor socket) : acceptor(std::move(socket)) {}
    std::mutex mutex;  // the acceptor's calls
    asio::ip::tcp::acceptor acceptor;
    platform::CancelToken stop;
    std::shared_ptr<const GuardState> guard;
    std::shared_ptr<asio::ssl::context> tls;
    std::shared_ptr<Places> places;          // made by run_listener
    std::unique_ptr<HandoffQueue> handoffs;  // made by run_listener
};

// Starts the accept loop on the server's runtime.
void run_listener(const std::shared_ptr<Listener>& listener);
// Closes the listening socket and asks every connection to end.
void stop_listener(const std::shared_ptr<Listener>& listener);

}  // namespace kzo::remote
