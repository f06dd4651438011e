#pragma once
// The app's one torrent session: a slot that holds it once started, the options the settings want and the
// options it runs with, and the session-wide limits. Every task that needs the engine calls start_torrents
// first; per-frame code only borrows what is there, never waits.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>

#include "app/core/ports/consent_queue.hpp"
#include "app/core/torrents/ownership/ownership_write.hpp"
#include "app/core/torrents/torrent_claims.hpp"
#include "engine/net/addresses/adapter.hpp"
#include "engine/net/proxy/proxy_config.hpp"
#include "engine/request/running.hpp"
#include "engine/task/network_options.hpp"
#include "model/settings.hpp"
#include "torrent/session.hpp"

namespace kzo::app {

struct TorrentSlot {
    std::mutex mutex;  // held by a start throughout, by a borrow or a stop for a copy
    torrent::SessionPtr session;
};

struct TorrentLimit {
    bool on = false;
    std::uint64_t bytes_per_second = 0;
    bool operator==(const TorrentLimit&) const = default;
};

// "<data folder>/torrents"; none without a data folder.
std::optional<std::filesystem::path> resolve_torrents_folder();

template <class T>
struct Guarded {
    mutable std::mutex mutex;
    T value{};
    T get() const {
        std::lock_guard lock(mutex);
        return value;
    }
    void set(T next) {
        std::lock_guard lock(mutex);
        value = std::move(next);
    }
};

struct SessionGate {
    std::shared_mutex mutex;  // shared by work on the session, taken alone by the final stop
    bool closed = false;
    // Set before the final stop waits for the work under way: none of it starts a new session.
    std::atomic<bool> closing = false;
    // Runs `work` unless the session stopped for good.
    template <class Work>
    void run(Work&& work) {
        std::shared_lock hold(mutex);
        if (!closed) work();
    }
};

// Shared by the core and the torrent tasks.
struct TorrentContext {
    // resolve_torrents_folder unless a test gives its own.
    std::function<std::optional<std::filesystem::path>()> torrents_folder = resolve_torrents_folder;
    std::shared_ptr<TorrentSlot> slot = std::make_shared<TorrentSlot>();
    // None: the settings want the proxy and name no SOCKS5 proxy.
    std::shared_ptr<Guarded<std::optional<torrent::TorrentOptions>>> options =
        std::make_shared<Guarded<std::optional<torrent::TorrentOptions>>>();
    std::shared_ptr<Guarded<std::optional<torrent::TorrentOptions>>> running_options =
        std::make_shared<Guarded<std::optional<torrent::TorrentOptions>>>();
    std::shared_ptr<Guarded<TorrentLimit>> download_limit = std::make_shared<Guarded<TorrentLimit>>();
    std::shared_ptr<Guarded<TorrentLimit>> upload_limit = std::make_shared<Guarded<TorrentLimit>>();
    // Set once the session stops for good: work queued before must not reach the stopped engine.
    std::shared_ptr<SessionGate> gate = std::make_shared<SessionGate>();
    // In tables of its own only while no core binds the services (fill_ports gives the core's before any
    // start): a test's context, the bench's.
    std::shared_ptr<SessionClaims> session_claims =
        std::make_shared<SessionClaims>(std::make_shared<const engine::PathTables>());
    // First ownership records still being written; the work on a download's files waits for its token.
    std::shared_ptr<OwnershipWrites> ownership_writes = std::make_shared<OwnershipWrites>();
    // The window's questions about files the program did not make; closed before the session stops.
    std::shared_ptr<ConsentQueue> consent = std::make_shared<ConsentQueue>();
};

// The SOCKS5 proxy a manual proxy of the connection record gives as the session's address ("socks5://" or
// "socks5h://", the login URL-escaped, no trailing "/"); none for any other proxy or none at all.
std::optional<std::string> torrent_proxy_url(const std::optional<net::ProxyConfig>& proxy);
// The user agent typed in the settings; none when blank or the old built-in default.
std::optional<std::string> settings_user_agent(std::string_view text);

// No adapter chosen: none; an adapter with an address: its IPv4 address, else its IPv6 one; otherwise the
// adapter's failure (kind Down, naming it), made a text where it is shown or logged.
using AdapterChoice = std::variant<std::monostate, torrent::IpAddress, net::AdapterError>;
AdapterChoice torrent_adapter_binding(const net::AdapterBinding& binding);

// The session's options from the settings, the torrents folder and the connection record (its proxy and
// adapter); none when `torrent_proxy` is on and the record holds no SOCKS5 proxy. An adapter that is not
// connected gives no binding here.
std::optional<torrent::TorrentOptions> build_torrent_options(const model::Settings& settings,
                                                             const std::filesystem::path& folder,
                                                             const engine::NetworkOptions& network);
// Stores the wanted options with the app's own file storage on.
void store_torrent_options(TorrentContext& context, std::optional<torrent::TorrentOptions> options);

// Why the session did not start, as a run keeps it: the engine's words, or the system's for the session's
// folder, inside the catalogue's sentence; a failure of another kind is its own message.
engine::RunError torrent_start_refusal(const torrent::TorrentError& error);

// Blocks (run it off the loop): the running session, started on first need, or why it cannot run. Restored
// torrents the list knows (`known`, lower-case info hashes) stay paused; the others leave the session, and
// what the session folder kept for them goes.
std::variant<torrent::SessionPtr, engine::RunError> start_torrents(const TorrentContext& context,
                                                                   const std::set<std::string>& known,
                                                                   const net::AdapterBinding& binding);
// Never waits: none while a start or stop holds the slot, or when no session runs.
torrent::SessionPtr borrow_torrent_session(TorrentSlot& slot);
// Empties the slot when nobody holds it; the session it held (to be shut down by the caller), or none.
torrent::SessionPtr take_torrent_session(TorrentContext& context);

}  // namespace kzo::app
