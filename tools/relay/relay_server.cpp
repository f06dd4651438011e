/*
 * Runs an HTTP proxy on a loopback port with two threads of its own. Relay::start opens the
 * listener and spawns the accept loop, which gives each connection a coroutine; that one reads the
 * head, has it checked, asks the network callback which network the login stands for, connects to
 * the server and copies bytes both ways. Connections share one RelayShared, which is filled before
 * the loop starts. Copying ends when the download side finishes or the change signal fires.
 */
#include "tools/relay/relay_server.hpp"

#include <openssl/rand.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>
#include <mutex>

#include "engine/net/addresses/bound_connect.hpp"
#include "engine/net/dns/dns_lookup.hpp"
#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/relay/relay_head.hpp"

namespace kzo::tools {

namespace {

using namespace asio::experimental::awaitable_operators;
using asio::ip::tcp;
// Errors come back as the first element of the awaited tuple instead of being thrown, so the code
// after a wait can test them.
constexpr auto kTuple = asio::experimental::as_tuple(asio::use_awaitable);
constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kCopyChunk = 8192;
constexpr std::string_view kTunnelAnswer = "HTTP/1.1 200 Connection established\r\n\r\n";

// A change carries no data: each send ends the token that every receiver made before it holds.
class ChangeSignal {
  public:
    platform::CancelToken receiver() {
        std::lock_guard lock(mutex_);
        return current_;
    }
    void send() {
        platform::CancelToken old;
        {
            std::lock_guard lock(mutex_);
            old = current_;
            // The fresh token is for receivers made from now on; without it a later connection
            // would start out cancelled.
            current_ = platform::CancelToken();
        }
        // Outside the lock, so code that the cancel wakes can call receiver() without waiting on
        // this mutex.
        old.cancel();
    }

  private:
    std::mutex mutex_;
    platform::CancelToken current_;
};

struct RelayShared {
    std::string password;
    Relay::Network network;
    std::shared_ptr<ChangeSignal> changes;
    RelayTuning tuning;
    platform::Runtime* runtime = nullptr;
};

bool is_loopback_peer(const tcp::endpoint& peer) {
    const asio::ip::address address = peer.address();
    if (address.is_v4()) return address.to_v4().to_bytes()[0] == 127;
    return address.to_v6() == asio::ip::address_v6::loopback();
}

enum class HeadEnd { Complete, Closed, Failed };

// Reads until the first blank line: the head and what came after it, or what came before the close.
struct HeadRead {
    HeadEnd end = HeadEnd::Failed;
    std::string head;
    // After Complete these are the bytes past the blank line; after Closed they are all the bytes
    // received, and head is empty.
    std::string rest;
};

asio::awaitable<HeadRead> read_head(tcp::socket& socket, std::string buffer) {
    std::array<char, kReadChunk> chunk{};
    while (true) {
        // Tested before reading, since the buffer passed in may already hold a whole head, as when
        // a final answer arrived together with an interim one; waiting for more bytes could then
        // hang.
        if (const auto end = relay_head_end(buffer)) {
            std::string rest = buffer.substr(*end);
            buffer.resize(*end);
            co_return HeadRead{HeadEnd::Complete, std::move(buffer), std::move(rest)};
        }
        // Applies while no blank line has been found. A buffer of exactly 65536 bytes still gets
        // another read, so a head may pass the limit by up to one chunk.
        if (buffer.size() > kRelayHeadLimit) co_return HeadRead{};
        auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), kTuple);
        if (ec == asio::error::eof || (!ec && n == 0)) co_return HeadRead{HeadEnd::Closed, {}, buffer};
        if (ec) co_return HeadRead{};
        buffer.append(chunk.data(), n);
    }
}

asio::awaitable<bool> write_all(tcp::socket& socket, std::string_view bytes) {
    if (bytes.empty()) co_return true;
    auto [ec, n] = co_await asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()), kTuple);
    co_return !ec;
}

asio::awaitable<void> answer_and_close(tcp::socket& socket, std::string answer) {
    (void)co_await write_all(socket, answer);
    std::error_code ec;
    socket.shutdown(tcp::socket::shutdown_send, ec);
}

// Copies until the source's end or a failure of either side, then ends the sending direction.
asio::awaitable<void> copy_stream(tcp::socket& from, tcp::socket& to) {
    std::array<char, kCopyChunk> chunk{};
    while (true) {
        auto [ec, n] = co_await from.async_read_some(asio::buffer(chunk), kTuple);
        if (ec || n == 0) break;
        if (!co_await write_all(to, std::string_view(chunk.data(), n))) break;
    }
    std::error_code ec;
    // Passes the end of the stream on, so the receiver sees the end of the data while the opposite
    // direction can continue.
    to.shutdown(tcp::socket::shutdown_send, ec);
}

// The upload never ends the connection: a client that only closes its sending side keeps receiving.
asio::awaitable<void> upload(tcp::socket& client, tcp::socket& server) {
    co_await copy_stream(client, server);
    // The || in relay_forward ends as soon as one branch finishes, so this one must not return by
    // itself; the timer is set to the latest possible time, and the wait ends when another branch
    // finishes and cancels it.
    asio::steady_timer forever(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    (void)co_await forever.async_wait(kTuple);
}

// The server's answers with their heads rewritten to close; interim ones pass as they are.
asio::awaitable<void> download_answers(tcp::socket& server, tcp::socket& client) {
    std::string carried;
    while (true) {
        HeadRead read = co_await read_head(server, std::move(carried));
        if (read.end == HeadEnd::Failed) co_return;
        // The server closed before a blank line: the client gets what came as it is, and
        // copy_stream below meets the same end and shuts the sending direction to the client.
        if (read.end == HeadEnd::Closed) {
            if (!co_await write_all(client, read.rest)) co_return;
            break;
        }
        const std::uint16_t status = relay_response_status(read.head);
        // A 100 is followed by the real answer, so the loop reads another head. After 101 the
        // connection changes protocol and no further head follows, which makes it final.
        if (status >= 100 && status <= 199 && status != 101) {
            if (!co_await write_all(client, read.head)) co_return;
            carried = std::move(read.rest);
            continue;
        }
        // A 101 keeps its Connection header, which the client needs to complete the upgrade.
        const std::string head = status == 101 ? read.head : rewrite_relay_response_head(read.head);
        if (!co_await write_all(client, head)) co_return;
        if (!co_await write_all(client, read.rest)) co_return;
        break;
    }
    co_await copy_stream(server, client);
}

std::string endpoint_text(const tcp::endpoint& endpoint) {
    const asio::ip::address address = endpoint.address();
    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return host + ":" + std::to_string(endpoint.port());
}

// The first address that connects within its time, or the 502 text.
asio::awaitable<std::expected<tcp::socket, std::string>> connect_upstream(const RelayShared& shared,
                                                                          const NetworkSnapshot& network,
                                                                          const RelayTarget& target) {
    auto looking = net::dns_for_host(*shared.runtime, network.dns.value_or(net::DnsChoice{}), target.host,
                                     target.port, {}, network.adapter);
    auto addresses = co_await std::move(looking);
    if (!addresses) co_return std::unexpected(net::to_text(addresses.error()));
    std::string last = target.host + " has no address";
    for (const asio::ip::address& address : *addresses) {
        const tcp::endpoint endpoint(address, target.port);
        // Each address gets the full connect_time, so a host with three silent addresses takes
        // three times as long to fail.
        asio::steady_timer timer(co_await asio::this_coro::executor, shared.tuning.connect_time);
        auto raced = co_await (net::connect_bound(network.adapter, endpoint) || timer.async_wait(kTuple));
        if (raced.index() == 1) {
            last = endpoint_text(endpoint) + " didn't answer";
            continue;
        }
        auto connected = std::move(std::get<0>(raced));
        if (connected) co_return std::move(*connected);
        last = connected.error().text;
    }
    co_return std::unexpected(std::move(last));
}

asio::awaitable<void> relay_forward(tcp::socket& client, const RelayShared& shared,
                                    platform::CancelToken change, const NetworkSnapshot& network,
                                    RelayTarget target, std::string leftover) {
    auto connecting = connect_upstream(shared, network, target);
    auto connected = co_await std::move(connecting);
    if (!connected) {
        co_await answer_and_close(client, relay_status_answer(502, connected.error()));
        co_return;
    }
    tcp::socket server = std::move(*connected);
    std::error_code ec;
    server.set_option(tcp::no_delay(true), ec);
    const auto* forward = std::get_if<relay::Forward>(&target.kind);
    // Separate statements: GCC 12 miscompiles a conditional inside a co_await expression.
    bool written = false;
    if (forward)
        written = co_await write_all(server, forward->head);
    else
        written = co_await write_all(client, kTunnelAnswer);
    if (!written) co_return;
    // Bytes the client sent right behind its head, such as a request body or the start of a TLS
    // handshake; they must go out before upload sends later ones.
    if (!co_await write_all(server, leftover)) co_return;
    if (forward) {
        // upload doesn't finish by itself, so the connection ends with the server's side or with a
        // change; the other branches are then cancelled, and both sockets close as the coroutines
        // return.
        co_await (upload(client, server) || download_answers(server, client) || change.wait());
    } else {
        co_await (upload(client, server) || copy_stream(server, client) || change.wait());
    }
}

asio::awaitable<void> relay_connection(tcp::socket client, std::shared_ptr<RelayShared> shared) {
    std::error_code ec;
    client.set_option(tcp::no_delay(true), ec);
    // Taken before the head is read, so that a change signalled while the head arrives or the
    // connect runs counts for this connection too.
    platform::CancelToken change = shared->changes->receiver();
    // One limit for the whole head, not for each read, so a client that sends a byte now and then
    // can't keep the connection open.
    asio::steady_timer deadline(co_await asio::this_coro::executor, shared->tuning.head_time);
    auto raced = co_await (read_head(client, {}) || deadline.async_wait(kTuple));
    if (raced.index() == 1) co_return;
    HeadRead read = std::move(std::get<0>(raced));
    if (read.end != HeadEnd::Complete) co_return;
    auto checked = read_relay_head(read.head, shared->password);
    if (auto* answer = std::get_if<std::string>(&checked)) {
        co_await answer_and_close(client, std::move(*answer));
        co_return;
    }
    // read_relay_head returns just the target, so the head is parsed again for the user name. Its
    // password has matched by now, so a login is present.
    const auto request = parse_relay_request(read.head);
    const std::string user = request ? relay_login_user(*request).value_or("") : "";
    const NetworkSnapshot network = shared->network(user);
    co_await relay_forward(client, *shared, change, network, std::get<RelayTarget>(std::move(checked)),
                           std::move(read.rest));
}

asio::awaitable<void> relay_accept_loop(std::shared_ptr<tcp::acceptor> acceptor,
                                        std::shared_ptr<RelayShared> shared) {
    while (acceptor->is_open()) {
        auto [ec, socket] = co_await acceptor->async_accept(kTuple);
        if (ec) {
            if (!acceptor->is_open()) co_return;
            // An accept can fail while the listener is still open, for example when file
            // descriptors run out; the pause keeps the loop from spinning.
            co_await platform::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        std::error_code peer_ec;
        const tcp::endpoint peer = socket.remote_endpoint(peer_ec);
        if (peer_ec || !is_loopback_peer(peer)) {
            socket.close(peer_ec);
            continue;
        }
        // Its own strand: a connection's raced reads and timers never complete on two threads at once.
        asio::co_spawn(asio::make_strand(shared->runtime->executor()),
                       relay_connection(std::move(socket), shared), asio::detached);
    }
}

bool system_random(std::uint8_t* out, std::size_t n) {
    return RAND_bytes(out, static_cast<int>(n)) == 1;
}

// High half first, so 0x2f gives "2f". The 18 random bytes of the password become 36 characters
// that need no escaping in a URL.
std::string hex_of(const std::uint8_t* bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0f];
    }
    return out;
}

}  // namespace

struct Relay::Impl {
    // Declared first and so destroyed last: the acceptor is built on this runtime's context and
    // must not outlive it.
    std::unique_ptr<platform::Runtime> runtime;
    std::shared_ptr<tcp::acceptor> acceptor;
    std::shared_ptr<RelayShared> shared;
    tcp::endpoint address;
};

Relay::Relay(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Relay::~Relay() {
    // Stopped first, so the accept loop isn't running on a relay thread while the acceptor is
    // closed from this one.
    impl_->runtime->stop();
    std::error_code ec;
    impl_->acceptor->close(ec);
}

platform::IoResult<std::shared_ptr<Relay>> Relay::start(
    Network network, RelayTuning tuning, std::function<bool(std::uint8_t*, std::size_t)> random) {
    auto impl = std::make_unique<Impl>();
    std::array<std::uint8_t, 18> bytes{};
    if (!(random ? random : system_random)(bytes.data(), bytes.size()))
        return std::unexpected(platform::IoError::make(platform::IoErrorKind::Other, "no random numbers"));
    platform::RuntimeOptions options;
    options.name = "kzo-relay";
    options.threads = 2;
    // Named apart from the program's own pool, so a leftover relay thread is seen by its name.
    options.blocking_name = "kzo-relay-b";
    options.blocking_threads = 2;
    impl->runtime = std::make_unique<platform::Runtime>(std::move(options));
    std::error_code ec;
    impl->acceptor = std::make_shared<tcp::acceptor>(impl->runtime->context());
    // Port 0 lets the system pick a free port; local_endpoint below reads which one it was, for
    // proxy_url.
    const tcp::endpoint local(asio::ip::address_v4::loopback(), 0);
    impl->acceptor->open(local.protocol(), ec);
    if (!ec) impl->acceptor->bind(local, ec);
    if (!ec) impl->acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) impl->address = impl->acceptor->local_endpoint(ec);
    if (ec) return std::unexpected(platform::IoError::from_errno(ec.value()));
    impl->shared = std::make_shared<RelayShared>(
        RelayShared{hex_of(bytes.data(), bytes.size()), std::move(network), std::make_shared<ChangeSignal>(),
                    tuning, impl->runtime.get()});
    // Comes last, once the listener and the shared state are complete, because the loop may run on
    // a relay thread at once.
    asio::co_spawn(asio::make_strand(impl->runtime->executor()),
                   relay_accept_loop(impl->acceptor, impl->shared), asio::detached);
    return std::shared_ptr<Relay>(new Relay(std::move(impl)));
}

// The user name goes in as it is, so it must have no characters that a URL would need escaped.
std::string Relay::proxy_url(std::string_view user) const {
    return "http://" + std::string(user) + ":" + impl_->shared->password + "@" +
           endpoint_text(impl_->address);
}

const std::string& Relay::password() const {
    return impl_->shared->password;
}

tcp::endpoint Relay::address() const {
    return impl_->address;
}

void Relay::close_connections() {
    impl_->shared->changes->send();
}

}  // namespace kzo::tools
