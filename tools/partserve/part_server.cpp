/*
 * Runs a loopback HTTP listener that hands out local addresses for remote streams.
 * start_part_server binds the socket, fills a shared PartServerState and starts the accept loop,
 * which gives each loopback peer its own coroutine on the state's strand. local_address_for adds
 * sources while the server runs; a source's position in the table is the index in its local
 * address, so entries must not be removed or reordered. Loop and connections hold the state by
 * shared_ptr, so it outlives the PartServer, whose destructor only cancels stop.
 */
#include "tools/partserve/part_server.hpp"

#include <openssl/rand.h>
#include <asio/ip/tcp.hpp>

#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/strand.hpp>

#include <array>

#include "engine/net/http/header_fields.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "tools/streams/playlist_fetch.hpp"

namespace kzo::tools {

// The socket is a reference, so the caller must keep it alive until this finishes;
// part_server_connection does so in its own frame.
asio::awaitable<void> serve_part(asio::ip::tcp::socket& socket, std::shared_ptr<PartServerState> state);

namespace {

using namespace asio::experimental::awaitable_operators;
using asio::ip::tcp;
// Gives errors as the first tuple element rather than as an exception, so the loop can go on after
// a failed accept.
constexpr auto kTuple = asio::experimental::as_tuple(asio::use_awaitable);

bool is_loopback_peer(const tcp::endpoint& peer) {
    const asio::ip::address address = peer.address();
    // The whole 127 block counts for IPv4, but only the single loopback address for IPv6.
    if (address.is_v4()) return address.to_v4().to_bytes()[0] == 127;
    return address.to_v6() == asio::ip::address_v6::loopback();
}

asio::awaitable<void> part_server_connection(tcp::socket socket, std::shared_ptr<PartServerState> state) {
    // Stopping drops the answer where it stands and closes the connection.
    co_await (state->stop.wait() || serve_part(socket, state));
    std::error_code ec;
    socket.close(ec);
}

asio::awaitable<void> part_server_loop(tcp::acceptor acceptor, std::shared_ptr<PartServerState> state) {
    while (!state->stop.is_cancelled()) {
        auto raced = co_await (state->stop.wait() || acceptor.async_accept(kTuple));
        if (raced.index() == 0) break;
        auto [ec, socket] = std::move(std::get<1>(raced));
        if (ec) {
            // The pause keeps an accept that fails again and again from spinning the strand.
            co_await platform::sleep_for(std::chrono::milliseconds(50), state->stop);
            continue;
        }
        std::error_code peer_ec;
        const tcp::endpoint peer = socket.remote_endpoint(peer_ec);
        if (peer_ec || !is_loopback_peer(peer)) {
            socket.close(peer_ec);
            continue;
        }
        asio::co_spawn(state->strand, part_server_connection(std::move(socket), state), asio::detached);
    }
}

std::string last_segment_name(std::string_view address) {
    const auto url = net::Url::parse(address);
    if (!url) return "media";
    const std::string path = url->path();
    // Without a slash, npos + 1 is 0 and the whole path is taken; a path ending in a slash gives
    // an empty name and so "media".
    const std::string name = path.substr(path.rfind('/') + 1);
    return name.empty() || name.size() > 120 ? "media" : name;
}

}  // namespace

PartServer::~PartServer() {
    // A moved-from handle has no state, so there is nothing to stop.
    if (state_) state_->stop.cancel();
}

std::string PartServer::local_address(std::uint64_t index) const {
    std::string address;
    {
        // The address is copied under the lock because local_address_for may grow the vector and
        // move its entries. An index outside the table makes at() throw.
        std::lock_guard lock(state_->sources_mutex);
        address = state_->sources.at(index).address;
    }
    return part_address(*state_, index, address);
}

std::optional<std::string> PartServer::first_failure() const {
    std::lock_guard lock(state_->failure_mutex);
    return state_->first_failure;
}

std::string part_address(const PartServerState& state, std::uint64_t index, std::string_view address) {
    return fmt::format("http://{}:{}/{}/{}/{}", state.listen_address.address().to_string(),
                       state.listen_address.port(), state.token, index, last_segment_name(address));
}

std::optional<std::string> local_address_for(PartServerState& state, const net::HeaderPairs& headers,
                                             std::uint64_t root, const std::string& address, bool playlist) {
    const auto url = net::Url::parse(address);
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) return std::nullopt;
    // Held from the lookup to the insert, so two callers with the same address cannot both
    // register it. A repeat call gets the first index, and its headers, root and playlist flag are
    // not used.
    std::lock_guard known(state.known_mutex);
    if (const auto found = state.known_addresses.find(address); found != state.known_addresses.end())
        return part_address(state, found->second, address);
    std::uint64_t index = 0;
    {
        std::lock_guard lock(state.sources_mutex);
        if (state.sources.size() >= kMostPartSources) return std::nullopt;
        index = state.sources.size();
        state.sources.push_back(
            PartSource{std::nullopt, std::nullopt, headers, address, root, playlist, false});
    }
    state.known_addresses.emplace(address, index);
    return part_address(state, index, address);
}

void record_part_request(PartServerState& state, std::string message) {
    // Only the log is silenced by stopping; the first failure is still kept.
    if (!state.stop.is_cancelled()) log::warn("kzo_tools::partserve", "a part's server: " + message);
    std::lock_guard lock(state.failure_mutex);
    if (!state.first_failure) state.first_failure = std::move(message);
}

platform::IoResult<PartServer> start_part_server(platform::Runtime& runtime, engine::DownloadOptions options,
                                                 std::shared_ptr<engine::SpeedLimiter> limiter,
                                                 std::vector<RootSource> roots, AddressRefresher refresher) {
    tcp::acceptor acceptor(runtime.context());
    // Port 0 lets the system choose; the real port is read back below for the addresses handed
    // out.
    const tcp::endpoint local(asio::ip::address_v4::loopback(), 0);
    std::error_code ec;
    acceptor.open(local.protocol(), ec);
    if (!ec) acceptor.bind(local, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    tcp::endpoint bound;
    if (!ec) bound = acceptor.local_endpoint(ec);
    if (ec) return std::unexpected(platform::IoError::from_errno(ec.value()));
    std::array<std::uint8_t, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        return std::unexpected(platform::IoError::make(platform::IoErrorKind::Other, "no random numbers"));
    auto state = std::make_shared<PartServerState>();
    state->options = std::move(options);
    // Two digits per byte, zero-padded (10 becomes "0a"), so the token is 32 characters long.
    for (std::uint8_t byte : bytes) state->token += fmt::format("{:02x}", byte);
    state->listen_address = bound;
    state->limiter = std::move(limiter);
    state->runtime = &runtime;
    state->strand = asio::make_strand(runtime.executor());
    state->refresher = std::move(refresher);
    // Keys and sources are filled in step, so root i has key i and source i; sources added later
    // name their root by this number.
    for (std::size_t i = 0; i < roots.size(); ++i) {
        RootSource& root = roots[i];
        state->keys.push_back(std::move(root.key));
        state->sources.push_back(PartSource{root.total_length, root.readahead_bound,
                                            headers_from_pairs(root.headers), std::move(root.address), i,
                                            root.is_playlist, false});
    }
    // Started last: the fields above are filled without locks, which holds only while no coroutine
    // shares the state.
    asio::co_spawn(state->strand, part_server_loop(std::move(acceptor), state), asio::detached);
    return PartServer(state);
}

}  // namespace kzo::tools
