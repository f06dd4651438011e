#pragma once
// One listening socket of a run: the accept loop under its connection limit, the peek of the first byte,
// the plain-HTTP redirect or refusal, the TLS handshake and the HTTPS connection with its idle limit,
// served by the route table. Stopping it closes the port at once; connections waiting between requests
// end, a request in progress is still answered.

#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cancel_token.hpp"

namespace kzo::remote {

class RemoteServer;

// What every request of a listener's run is checked with.
struct GuardState {
    std::vector<std::string> hosts;
    std::shared_ptr<RemoteServer> server;
    std::uint64_t run = 0;
};

struct Listener {
    explicit Listener(asio::ip::tcp::acceptor socket) : acceptor(std::move(socket)) {}
    std::mutex mutex;  // the acceptor's calls
    asio::ip::tcp::acceptor acceptor;
    platform::CancelToken stop;
    std::shared_ptr<const GuardState> guard;
    std::shared_ptr<asio::ssl::context> tls;
    std::atomic<std::size_t> live{0};
};

// Starts the accept loop on the server's runtime.
void run_listener(const std::shared_ptr<Listener>& listener);
// Closes the listening socket and asks every connection to end.
void stop_listener(Listener& listener);

}  // namespace kzo::remote
