/*
 * Turns the settings and the connection record into session options, and starts the one torrent
 * session from them on first need. build_torrent_options makes the wanted options and
 * store_torrent_options keeps them in the context. start_torrents later works on a copy of them,
 * bound to the adapter as it is at that moment, and notes in running_options what the session
 * really started with. The slot's mutex guards the session: a start waits for it, while borrowing
 * or taking the session only tries it and gives up at once.
 */
#include "app/core/torrents/torrent_start.hpp"

#include <vector>

#include "app/core/app_core.hpp"
#include "engine/net/addresses/typed_proxy.hpp"
#include "engine/net/proxy/proxy_config.hpp"
#include "engine/task/network_options.hpp"
#include "ipc/data_folder.hpp"
#include "platform/text/percent.hpp"
#include "platform/text/text.hpp"
#include "torrent/adapter_address.hpp"
#include "torrent/storage/storage_files.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

// Compared as a whole after trimming, case included: a text that differs in one character counts
// as the user's own agent.
constexpr std::string_view kOldDefaultAgent = "Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko";

std::string lower_key(std::string_view key) {
    return platform::to_ascii_lower(key);
}

// The restored torrents the list has stay paused until the app resumes them; the others go, without their
// files but with what the session folder kept for them.
void reconcile_restored(torrent::TorrentSession& session, const std::set<std::string>& known) {
    const fs::path folder = torrent::session_folder(session);
    for (const std::string& key : torrent::torrent_keys(session)) {
        // The list's hashes are lower-case, so a key in another case would miss its entry and its
        // torrent would leave the session.
        const std::string lower = lower_key(key);
        if (known.contains(lower)) {
            (void)torrent::pause_torrent(session, lower);
            continue;
        }
        (void)torrent::remove_torrent(session, lower, false);
        torrent::forget_authorized_torrent(folder, lower);
        torrent::forget_session_storage(folder, lower);
    }
}

}  // namespace

engine::RunError torrent_start_refusal(const torrent::TorrentError& error) {
    const auto* engine_words = std::get_if<torrent::Engine>(&error);
    const auto* folder = std::get_if<torrent::SessionFolder>(&error);
    if (!engine_words && !folder) return torrent::torrent_run_error(error);
    // At least one of the two pointers is set here, so without engine words the folder's error is
    // there to read.
    return engine::RunError::Message{"torrents could not start: {error}",
                                     {{"error", engine_words ? engine_words->text : folder->error.text}}};
}

std::optional<fs::path> resolve_torrents_folder() {
    std::optional<fs::path> data = ipc::data_folder();
    if (!data) return std::nullopt;
    return *data / "torrents";
}

std::optional<std::string> torrent_proxy_url(const std::optional<net::ProxyConfig>& proxy) {
    // A script's or the desktop's proxy answers per address: the session takes one fixed proxy only.
    const auto* manual = proxy ? std::get_if<net::ManualProxy>(&*proxy) : nullptr;
    if (!manual) return std::nullopt;
    std::optional<net::ProxyAddress> parsed = net::parse_proxy_address(manual->url);
    if (!parsed || (parsed->scheme != "socks5" && parsed->scheme != "socks5h")) return std::nullopt;
    std::string login;
    // A password without a user name is left out.
    if (manual->user && !manual->user->empty()) {
        // Escaped because a raw ":" or "@" in the login would read as one of the address's own
        // separators.
        login = platform::percent_encoded(*manual->user);
        if (!manual->password.empty()) login += ":" + platform::percent_encoded(manual->password);
        login += "@";
    }
    // parse_proxy_address's address is "scheme://host[:port]" without a trailing "/".
    std::string address = parsed->address;
    const std::size_t cut = address.find("://");
    if (cut == std::string::npos) return std::nullopt;
    address.insert(cut + 3, login);
    while (address.ends_with('/')) address.pop_back();
    return address;
}

std::optional<std::string> settings_user_agent(std::string_view text) {
    const std::string_view trimmed = platform::trim_unicode_space(text);
    if (trimmed.empty() || trimmed == kOldDefaultAgent) return std::nullopt;
    return std::string(trimmed);
}

AdapterChoice torrent_adapter_binding(const net::AdapterBinding& binding) {
    auto address = torrent::adapter_bind_address(binding);
    // A result that holds no address means no adapter was chosen, which is not a failure: the
    // session stays unbound.
    if (address && !*address) return std::monostate{};
    if (address) return **address;
    return address.error();
}

std::optional<torrent::TorrentOptions> build_torrent_options(const model::Settings& settings,
                                                             const fs::path& folder,
                                                             const engine::NetworkOptions& network) {
    torrent::TorrentOptions options;
    if (settings.torrent_proxy) {
        options.proxy_url = torrent_proxy_url(network.proxy);
        // No options at all, rather than options without a proxy: start_torrents then refuses to
        // start instead of connecting directly.
        if (!options.proxy_url) return std::nullopt;
    }
    options.folder = folder;
    if (!platform::trim_unicode_space(settings.torrent_blocklist).empty())
        options.blocklist_file = folder / "blocklist.p2p";
    // An adapter failure is dropped here because start_torrents asks for the address again and
    // refuses the start on it.
    const AdapterChoice adapter = torrent_adapter_binding(network.adapter);
    if (const auto* ip = std::get_if<torrent::IpAddress>(&adapter)) options.bind_ip = *ip;
    // Port 0 leaves the port that TorrentOptions has by default.
    if (settings.torrent_port != 0) options.port = settings.torrent_port;
    options.app_files = true;
    options.incoming = settings.torrent_incoming;
    options.upnp = settings.torrent_upnp;
    options.utp = settings.torrent_utp;
    options.dht = settings.torrent_dht;
    options.lsd = settings.torrent_lsd;
    for (std::string_view node : torrent::kDefaultDhtBootstrapNodes)
        options.dht_bootstrap_nodes.emplace_back(node);
    return options;
}

void store_torrent_options(TorrentContext& context, std::optional<torrent::TorrentOptions> options) {
    if (options) options->app_files = true;
    context.options->set(std::move(options));
}

std::variant<torrent::SessionPtr, engine::RunError> start_torrents(const TorrentContext& context,
                                                                   const std::set<std::string>& known,
                                                                   const net::AdapterBinding& binding) {
    using Message = engine::RunError::Message;
    // Held to the end, so of two tasks that need the session at once the second waits and gets the
    // first one's.
    std::lock_guard hold(context.slot->mutex);
    if (context.slot->session) return context.slot->session;
    // Asked after the running session, which is still handed out while closing: only a new start
    // is refused.
    if (context.gate->closing.load()) return Message{kClosingText, {}};
    if (!context.torrents_folder()) return Message{"no data folder for torrents", {}};
    const AdapterChoice adapter = torrent_adapter_binding(binding);
    if (const auto* refusal = std::get_if<net::AdapterError>(&adapter))
        return engine::RunError(engine::DownloadFailure(net::fail::Adapter{*refusal}));
    std::optional<torrent::TorrentOptions> options = context.options->get();
    if (!options)
        return Message{"Torrent settings say to use the proxy, but Proxy / Socks has no SOCKS5 proxy", {}};
    // The stored address dates from when the options were built; without the reset, a choice of no
    // adapter would keep the old binding.
    options->bind_ip.reset();
    if (const auto* ip = std::get_if<torrent::IpAddress>(&adapter)) options->bind_ip = *ip;

    torrent::TorrentResult<torrent::SessionPtr> started = torrent::start_app_session(*options);
    if (!started) return torrent_start_refusal(started.error());
    torrent::SessionPtr session = std::move(*started);
    // Done before the slot gets the session, so no borrower meets restored torrents the list does
    // not know.
    reconcile_restored(*session, known);
    // The limits may have been set while no session ran, so a new one takes them from the context.
    const TorrentLimit down = context.download_limit->get();
    torrent::set_session_download_limit(*session, down.on, down.bytes_per_second);
    const TorrentLimit up = context.upload_limit->get();
    torrent::set_session_upload_limit(*session, up.on, up.bytes_per_second);
    context.slot->session = session;
    context.running_options->set(std::move(options));
    return session;
}

torrent::SessionPtr borrow_torrent_session(TorrentSlot& slot) {
    std::unique_lock hold(slot.mutex, std::try_to_lock);
    // None can therefore mean "busy now" as well as "not running".
    if (!hold.owns_lock()) return nullptr;
    return slot.session;
}

torrent::SessionPtr take_torrent_session(TorrentContext& context) {
    std::unique_lock hold(context.slot->mutex, std::try_to_lock);
    if (!hold.owns_lock()) return nullptr;
    torrent::SessionPtr taken = std::move(context.slot->session);
    context.slot->session.reset();
    // Cleared only when a session was really taken, so running_options has a value only for a
    // session in the slot.
    if (taken) context.running_options->set(std::nullopt);
    return taken;
}

}  // namespace kzo::app
