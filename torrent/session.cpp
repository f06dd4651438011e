/*
 * Starts one libtorrent session, ends it and answers questions about it. start_session loads the
 * renames and the saved list, settles a port, builds the engine from the options, waits for its
 * listener, then puts the saved torrents back and starts the stats thread.
 * shutdown_torrent_session stops waiters and operations, keeps piece maps, list and DHT nodes
 * while the engine still lives, then ends it. The order matters in both: the list must be checked
 * before the engine runs, and its state can be read only while it lives. After the shutdown the
 * engine pointer is null, so the queries that use it test it first.
 */
#include "torrent/session.hpp"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/ip_filter.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>

#include <arpa/inet.h>

#include <charconv>
#include <expected>

#include <fmt/format.h>

#include "engine/net/addresses/typed_proxy.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/io_error_from_code.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"
#include "torrent/listening.hpp"
#include "torrent/peer_buffers.hpp"
#include "torrent/renames.hpp"
#include "torrent/session_state.hpp"
#include "torrent/silent_peers.hpp"
#include "torrent/storage/authorized_disk_io.hpp"
#include "torrent/storage/storage_files.hpp"

namespace kzo::torrent {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "kzo_torrent::session";
// Every torrent's piece map at the stop, all together.
constexpr std::chrono::milliseconds kPieceMapWait{3000};
// The session's own files are read within these: far more than they hold.
constexpr std::uint64_t kMostBlocklistBytes = std::uint64_t{256} << 20;
constexpr std::uint64_t kMostDhtNodesBytes = std::uint64_t{4} << 20;

lt::address to_lt(const IpAddress& ip) {
    if (!ip.v6) return lt::address_v4({ip.bytes[0], ip.bytes[1], ip.bytes[2], ip.bytes[3]});
    lt::address_v6::bytes_type b;
    std::copy(ip.bytes.begin(), ip.bytes.end(), b.begin());
    return lt::address_v6(b);
}

// IPv6 gets brackets, so a port can follow without being read as part of the address: "[::1]" plus
// ":6881". IPv4 stays bare.
std::string address_text(const IpAddress& ip) {
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(ip.v6 ? AF_INET6 : AF_INET, ip.bytes.data(), text, sizeof text);
    return ip.v6 ? fmt::format("[{}]", text) : std::string(text);
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
    return out;
}

bool is_unspecified(const IpAddress& ip) {
    return std::all_of(ip.bytes.begin(), ip.bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// "first-last" ranges of IPv4 lines in the P2P form ("name:1.2.3.4-1.2.3.5").
void add_blocklist(lt::ip_filter& filter, const fs::path& file) {
    auto text = platform::read_regular_file(file, kMostBlocklistBytes);
    if (!text) return;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::string_view line = std::string_view(*text).substr(start, end - start);
        start = end + 1;
        const std::size_t colon = line.rfind(':');
        const std::size_t dash = line.rfind('-');
        if (colon == std::string_view::npos || dash == std::string_view::npos || dash < colon) continue;
        auto first = parse_ip_text(line.substr(colon + 1, dash - colon - 1));
        auto last = parse_ip_text(line.substr(dash + 1));
        if (!first || !last || first->v6 != last->v6) continue;
        lt::error_code ec;
        filter.add_rule(to_lt(*first), to_lt(*last), lt::ip_filter::blocked);
    }
}

lt::ip_filter peer_filter(const TorrentOptions& options) {
    lt::ip_filter filter;
    // The refused ranges go in with or without a blocklist. The list can only add blocked ranges,
    // so it can't open one of these.
    for (const auto& [first, last] : refused_address_ranges())
        filter.add_rule(to_lt(first), to_lt(last), lt::ip_filter::blocked);
    if (options.blocklist_file) add_blocklist(filter, *options.blocklist_file);
    return filter;
}

std::string listen_interfaces(const ListenOptions& listen) {
    if (!is_unspecified(listen.address))
        return fmt::format("{}:{}", address_text(listen.address), listen.port);
    return fmt::format("0.0.0.0:{0},[::]:{0}", listen.port);
}

// Overrides values engine_settings has already put in the pack, such as the listeners and uTP, so
// it must run after them.
void apply_proxy(lt::settings_pack& pack, const std::string& url) {
    auto proxy = net::parse_proxy_address(url);
    if (!proxy) return;
    pack.set_int(lt::settings_pack::proxy_type,
                 proxy->has_login() ? lt::settings_pack::socks5_pw : lt::settings_pack::socks5);
    pack.set_str(lt::settings_pack::proxy_hostname, proxy->host);
    pack.set_int(lt::settings_pack::proxy_port, proxy->port.value_or(1080));
    pack.set_str(lt::settings_pack::proxy_username, proxy->user);
    pack.set_str(lt::settings_pack::proxy_password, proxy->password);
    // socks5h: the proxy resolves names; socks5: they are resolved (and filtered) here.
    pack.set_bool(lt::settings_pack::proxy_hostnames, proxy->scheme == "socks5h");
    // Peer and tracker connections both go through the proxy. uTP runs over UDP and is turned off
    // in both directions, and the only listener left is on the loopback address with a port of the
    // system's choice.
    pack.set_bool(lt::settings_pack::proxy_peer_connections, true);
    pack.set_bool(lt::settings_pack::proxy_tracker_connections, true);
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    pack.set_bool(lt::settings_pack::enable_incoming_utp, false);
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
}

lt::settings_pack engine_settings(const TorrentOptions& options, const std::optional<ListenOptions>& listen) {
    const bool proxied = options.proxy_url.has_value();
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::user_agent, "KivoDownloadManager/1.0");
    // await_listening depends on the status and error categories: without them the listen alerts
    // wouldn't arrive and a start that waits for them would run to its time limit.
    pack.set_int(lt::settings_pack::alert_mask,
                 static_cast<int>(lt::alert_category::status | lt::alert_category::error |
                                  lt::alert_category::storage));
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    const bool forward = listen && listen->forward_with_upnp;
    pack.set_bool(lt::settings_pack::enable_upnp, forward);
    pack.set_bool(lt::settings_pack::enable_natpmp, forward);
    // The DHT talks UDP straight to other nodes, so a proxy turns it off whatever the option says.
    const bool dht = options.dht && !proxied;
    pack.set_bool(lt::settings_pack::enable_dht, dht);
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes, joined(options.dht_bootstrap_nodes));
    pack.set_bool(lt::settings_pack::apply_ip_filter_to_trackers, true);
    pack.set_bool(lt::settings_pack::ssrf_mitigation, true);
    pack.set_bool(lt::settings_pack::validate_https_trackers, true);
    pack.set_bool(lt::settings_pack::allow_idna, false);
    pack.set_int(lt::settings_pack::max_http_recv_buffer_size, 4 * 1024 * 1024);
    // The engine's end waits for the trackers' answers to the stop: a tracker that keeps silent holds it.
    pack.set_int(lt::settings_pack::stop_tracker_timeout, 1);
    // A peer that let us go is called again after 10 s (20 and 30 s as its failures grow) instead of the
    // engine's minute: with one seed, one dropped or dead connection would stall the torrent that long.
    pack.set_int(lt::settings_pack::min_reconnect_time, 10);
    // Under load the uTP socket dropped hundreds of a seed's packets a run with the kernel's default buffer,
    // and none with this; TCP fetched as fast with it (see docs/benchmarks.md).
    pack.set_int(lt::settings_pack::recv_socket_buffer_size,
                 static_cast<int>(peer_receive_buffer(kernel_receive_buffer_limit())));
    const bool utp = options.utp && !proxied;
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, utp);
    pack.set_bool(lt::settings_pack::enable_incoming_utp, utp);
    // Three cases: the listeners asked for, a socket for the DHT alone, or nothing but loopback. A
    // proxy rules out the DHT, so the middle case can't meet apply_proxy.
    if (listen) {
        pack.set_str(lt::settings_pack::listen_interfaces, listen_interfaces(*listen));
    } else if (dht) {
        // Incoming connections off, the DHT on: its queries need a UDP socket the answers reach, so the
        // engine listens, refuses every peer that calls, and keeps uTP (which would answer there) off.
        pack.set_str(lt::settings_pack::listen_interfaces,
                     options.bind_ip ? socket_text(*options.bind_ip, 0) : "0.0.0.0:0,[::]:0");
        pack.set_bool(lt::settings_pack::enable_incoming_tcp, false);
        pack.set_bool(lt::settings_pack::enable_incoming_utp, false);
        pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    } else {
        // No listener the outside can reach; outgoing connections still leave from the adapter.
        pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    }
    if (options.bind_ip) pack.set_str(lt::settings_pack::outgoing_interfaces, address_text(*options.bind_ip));
    if (proxied) apply_proxy(pack, *options.proxy_url);
    return pack;
}

// Fills the state the engine is built with. A file that is missing or holds no list adds nothing,
// and a bad entry is skipped, so the start goes on with the bootstrap nodes.
void read_dht_nodes(const fs::path& file, lt::dht::dht_state& state) {
    auto text = platform::read_regular_file(file, kMostDhtNodesBytes);
    if (!text) return;
    auto value = json::parse(*text);
    const json::Value* nodes = value && value->if_object() ? value->find("nodes") : nullptr;
    if (!nodes || !nodes->if_array()) return;
    for (const auto& n : *nodes->if_array()) {
        if (!n.if_string()) continue;
        const std::string& s = *n.if_string();
        // The last colon parts host from port, as an IPv6 host has colons of its own: "[::1]:6881"
        // gives "[::1]", and without the brackets "::1".
        const std::size_t colon = s.rfind(':');
        if (colon == std::string::npos) continue;
        std::string host = s.substr(0, colon);
        if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
        auto ip = parse_ip_text(host);
        unsigned port = 0;
        const char* digits = s.data() + colon + 1;
        auto [end, err] = std::from_chars(digits, s.data() + s.size(), port);
        // The digits must run to the end of the text and the number must fit 16 bits before the
        // cast: "6881x" is refused, and 70000 would otherwise turn into 4464.
        if (!ip || err != std::errc{} || end != s.data() + s.size() || port == 0 || port > 65535) continue;
        lt::udp::endpoint ep(to_lt(*ip), static_cast<std::uint16_t>(port));
        (ip->v6 ? state.nodes6 : state.nodes).push_back(ep);
    }
}

void write_dht_nodes(const fs::path& file, const lt::dht::dht_state& state) {
    json::Elements nodes;
    for (const auto* list : {&state.nodes, &state.nodes6})
        for (const auto& ep : *list) {
            const std::string host =
                ep.address().is_v6() ? "[" + ep.address().to_string() + "]" : ep.address().to_string();
            nodes.emplace_back(host + ":" + std::to_string(ep.port()));
        }
    json::Members top;
    top.push_back({"nodes", json::Value::array(std::move(nodes)), {}});
    if (auto saved = safesave::save_file(file, json::to_text(json::Value::object(std::move(top)))); !saved)
        log::warn(kTarget, "torrents: the DHT nodes were not kept: " + saved.error().text);
}

// Waits for the first listening answer; the engine's error text when every listener failed.
std::optional<std::string> await_listening(lt::session& engine, bool wanted) {
    // Three seconds of silence count as no failure. The loop takes alerts off the engine's queue
    // and lets the others go, so it must end before the stats thread starts.
    if (!wanted) return std::nullopt;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::optional<std::string> failure;
    while (std::chrono::steady_clock::now() < until) {
        engine.wait_for_alert(std::chrono::milliseconds(100));
        std::vector<lt::alert*> alerts;
        engine.pop_alerts(&alerts);
        for (lt::alert* a : alerts) {
            // A success wins over a failure noted earlier in the same batch, so one address family
            // can fail while the other listens. A batch with a failure and no success ends the
            // wait with the error.
            if (lt::alert_cast<lt::listen_succeeded_alert>(a)) return std::nullopt;
            if (auto* f = lt::alert_cast<lt::listen_failed_alert>(a)) failure = f->error.message();
        }
        if (failure) return failure;
    }
    return std::nullopt;
}

std::uint16_t probe_until_free(const ListenOptions& listen, std::uint16_t port, bool& free) {
    // The port is probed at least once and then about every 100 ms for two seconds, so one that is
    // just being released still counts as free.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (true) {
        if (probe_port(listen, port).free) {
            free = true;
            return port;
        }
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    free = false;
    return port;
}

std::uint16_t choose_port(const TorrentOptions& options, const std::optional<ListenOptions>& listen,
                          std::optional<std::uint16_t> saved) {
    // The port in the options comes first, then the saved one, then a fresh pick. Without uTP or a
    // listener no probe is made, and 0 leaves the choice to the system.
    const std::optional<std::uint16_t> wanted = options.port ? options.port : saved;
    const bool probe = listen && options.utp;
    if (!wanted) {
        if (!probe) return 0;
        auto picked = pick_port(*listen);
        return picked.free ? picked.port : 0;
    }
    if (!probe) return *wanted;
    bool free = false;
    probe_until_free(*listen, *wanted, free);
    if (free) return *wanted;
    // A port from the options is kept even when taken, with a warning. A saved port gives way
    // instead: a saved 6881 that is in use is swapped for what pick_port finds, and kept only if
    // that finds nothing.
    if (options.port) {
        log::warn(kTarget,
                  fmt::format("torrents: port {} is taken for UDP; uTP is off until it is free", *wanted));
        return *wanted;
    }
    auto picked = pick_port(*listen);
    if (!picked.free) return *wanted;
    log::warn(kTarget, fmt::format("torrents: port {} is no longer free for TCP and UDP; taking {}", *wanted,
                                   picked.port));
    return picked.port;
}

ListenChoices listen_choices(const TorrentOptions& options) {
    ListenChoices c;
    c.bind_ip = options.bind_ip;
    c.incoming = options.incoming;
    c.proxied = options.proxy_url.has_value();
    c.utp = options.utp;
    c.upnp = options.upnp;
    return c;
}

void log_listening(const TorrentSession& session, const std::optional<ListenOptions>& listen, bool dht_file) {
    const std::string protocols = session.options.utp ? "TCP and uTP (UDP)" : "TCP";
    if (!listen) {
        log::info(kTarget, "torrents: not listening for peers (Torrent settings or a proxy)");
    } else if (!is_unspecified(listen->address)) {
        log::info(kTarget, fmt::format("torrents: listening for peers on {} {}", protocols,
                                       socket_text(listen->address, session.engine->listen_port())));
    } else {
        log::info(kTarget, fmt::format("torrents: listening for peers on {} port {} (every address, IPv4 and "
                                       "IPv6: [::])",
                                       protocols, session.engine->listen_port()));
    }
    // The engine starts its DHT a moment after the session: the setting says whether it will run.
    if (session.engine->get_settings().get_bool(lt::settings_pack::enable_dht)) {
        // The DHT shares the listening socket; with incoming connections off it has one of its own on the
        // adapter's address, else on every address.
        const IpAddress dht_address =
            listen ? listen->address : session.options.bind_ip.value_or(IpAddress{.v6 = true});
        log::info(kTarget, fmt::format("torrents: DHT on UDP {}, starting from {}",
                                       socket_text(dht_address, session.engine->listen_port()),
                                       dht_file ? "the nodes the last session saved, and the bootstrap nodes"
                                                : "the bootstrap nodes"));
    } else {
        log::info(kTarget, "torrents: DHT off (Torrent settings or a proxy)");
    }
}

// The engine started with the options, else its own words of why not (a listening that failed included).
std::expected<std::unique_ptr<lt::session>, std::string> start_engine(const TorrentOptions& options,
                                                                      std::uint16_t port,
                                                                      const DiskIoConstructor& disk_io) {
    const auto listen = listen_options(listen_choices(options), port);
    lt::session_params params(engine_settings(options, listen));
    if (disk_io) params.disk_io_constructor = disk_io;
    if (options.dht && !options.proxy_url) read_dht_nodes(options.folder / "dht.json", params.dht_state);
    params.ip_filter = peer_filter(options);
    // The engine's request timeout only asks another peer for the late blocks, and its peer timeout waits
    // two minutes for any byte: neither closes a connection whose far side died in silence.
    params.extensions.push_back(silent_peer_plugin());
    std::unique_ptr<lt::session> engine;
    try {
        engine = std::make_unique<lt::session>(std::move(params));
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    // On failure the engine is destroyed on return, which frees its sockets before start_session
    // tries again with another port.
    if (auto failure = await_listening(*engine, listen.has_value()))
        return std::unexpected(std::move(*failure));
    // The DHT's own socket with incoming connections off: no peer listens there, so its failure fails
    // nothing, but the DHT runs only once it is open.
    if (!listen && options.dht && !options.proxy_url) (void)await_listening(*engine, true);
    return engine;
}

// The saved list's torrents back in the engine, paused, from their copies and piece maps.
void restore_saved(TorrentSession& session, const SavedList& list) {
    for (const auto& [key, saved] : list) {
        auto bytes =
            platform::read_regular_file(session.session_dir / (key + ".torrent"), kMaxTorrentFileBytes);
        if (!bytes) continue;
        // A missing piece map isn't an error: the torrent is added with an empty one.
        const std::string have =
            platform::read_regular_file(piece_map_path(session.session_dir, key), kMostPieceMapBytes)
                .value_or("");
        auto added =
            add_torrent_locked(session, *bytes, saved.output_folder, saved.only_files, {}, true, have);
        if (!added)
            log::warn(kTarget, "torrents: a saved torrent did not come back: " + describe(added.error()));
    }
    // Everything was added paused, so the saved flags are put in only now. The contains test
    // matters because operator[] would create an entry for a torrent that did not come back.
    std::lock_guard lock(session.list_mutex);
    for (const auto& [key, saved] : list)
        if (session.list.contains(key)) session.list[key].is_paused = saved.is_paused;
}

}  // namespace

TorrentResult<SessionPtr> start_session(const TorrentOptions& options) {
    return start_session(options, {});
}

TorrentResult<SessionPtr> start_app_session(const TorrentOptions& options) {
    auto renames = std::make_shared<RenameTable>();
    // The same table goes to the storage and to the session, so a rename made through the session
    // is the one the disk threads see. Without the last argument start_session would make the
    // session a table of its own.
    return start_session(options, authorized_disk_io_constructor(options.folder / "session", renames),
                         renames);
}

TorrentResult<SessionPtr> start_session(const TorrentOptions& options, DiskIoConstructor disk_io,
                                        std::shared_ptr<RenameTable> renames) {
    std::error_code ec;
    const fs::path session_dir = options.folder / "session";
    fs::create_directories(session_dir, ec);
    if (ec) return std::unexpected(SessionFolder{platform::io_error_from(ec)});
    if (!renames) renames = std::make_shared<RenameTable>();
    load_renames(*renames, session_dir);
    const bool proxied = options.proxy_url.has_value();
    // Port 0 here only serves to learn whether the session listens and on which address;
    // start_engine builds the options again with the real port.
    const auto listen0 = listen_options(listen_choices(options), 0);
    const std::optional<std::uint16_t> saved =
        listen0 && !options.port ? read_listen_port(options.folder) : std::nullopt;
    // Before the engine starts, and before the write further down replaces session.json with what
    // the session holds by then.
    SavedList list = check_saved_torrent_list(session_dir, proxied);
    const bool dht_file = options.dht && !proxied && fs::exists(options.folder / "dht.json", ec);
    std::uint16_t port = choose_port(options, listen0, saved);
    auto engine = start_engine(options, port, disk_io);
    // One more try, and only for a port that was neither set in the options nor left to the
    // system. The new port comes from pick_port when uTP is on and it finds a free one, else it is
    // 0.
    if (!engine && !options.port && port != 0) {
        log::warn(kTarget, fmt::format("torrents: can't listen on port {} ({}); taking another one", port,
                                       engine.error()));
        auto picked = listen0 && options.utp ? pick_port(*listen0) : PortProbe{};
        port = picked.free ? picked.port : 0;
        engine = start_engine(options, port, disk_io);
    }
    if (!engine) return std::unexpected(Engine{std::move(engine.error())});
    auto session = std::make_shared<TorrentSession>();
    session->folder = options.folder;
    session->session_dir = session_dir;
    session->options = options;
    session->proxied = proxied;
    session->renames = std::move(renames);
    session->engine = std::move(*engine);
    log_listening(*session, listen0, dht_file);
    // Kept so the next start asks for the same port. Saved 6881 and used 6890 writes 6890; equal
    // numbers write nothing, and a port from the options leaves the saved one alone.
    if (listen0 && !options.port && session->engine->is_listening()) {
        const std::uint16_t used = session->engine->listen_port();
        if (used != 0 && saved != used) write_listen_port(options.folder, used);
    }
    restore_saved(*session, list);
    {
        std::lock_guard lock(session->list_mutex);
        session->list_dirty = false;
    }
    write_saved_list(session_dir, session->list);
    // Last, when await_listening takes no more alerts and the saved torrents are in place.
    start_stats_thread(*session);
    return session;
}

void cancel_session_waits(TorrentSession& session) {
    std::lock_guard guard(session.locks_mutex);
    session.stopping->store(true);
}

void shutdown_torrent_session(TorrentSession& session) {
    if (session.shut_down) return;
    cancel_session_waits(session);
    // The waiters end before the operation locks are taken, so none is left waiting for one this
    // function holds.
    session.waiters.join_all();
    std::vector<std::pair<std::string, std::shared_ptr<std::mutex>>> locks;
    {
        // The shared pointers are copied and locks_mutex released before an operation lock is
        // waited for, so an operation that needs locks_mutex to finish can still have it.
        std::lock_guard guard(session.locks_mutex);
        locks.assign(session.op_locks.begin(), session.op_locks.end());
    }
    // Held to the end of the function, so an operation that takes one of these locks can't run
    // while the engine goes. Declared after locks, the holds are released before the mutexes they
    // point to can be freed.
    std::vector<std::unique_lock<std::mutex>> held;
    for (auto& [key, lock] : locks) held.emplace_back(*lock);
    // Piece maps while the stats thread still hands out the engine's answers.
    for (const auto& [key, map] : flushed_piece_maps(session, session.engine->get_torrents(), kPieceMapWait))
        write_piece_map(piece_map_path(session.session_dir, key), map);
    stop_stats_thread(session);
    save_list_now(session);
    // Must come before the engine is reset. With the DHT not running the file is left alone, so
    // nodes from an earlier session survive a run without it.
    if (session.engine->is_dht_running())
        write_dht_nodes(session.folder / "dht.json", session.engine->session_state().dht_state);
    session.engine->pause();
    session.engine.reset();
    session.shut_down = true;
}

// The way out when shutdown_torrent_session did not run: that function keeps the list, piece maps
// and DHT nodes, while this one just ends the threads and then the engine. The threads go first
// because they may still use it.
TorrentSession::~TorrentSession() {
    if (!shut_down) {
        stopping->store(true);
        waiters.join_all();
        stop_stats_thread(*this);
        engine.reset();
    }
}

std::size_t dht_node_count(const TorrentSession& session) {
    if (!session.engine || !session.engine->is_dht_running()) return 0;
    const auto state = session.engine->session_state(lt::session::save_dht_state).dht_state;
    return state.nodes.size() + state.nodes6.size();
}

bool session_runs_dht(const TorrentSession& session) {
    return session.engine && session.engine->is_dht_running();
}

std::optional<std::uint16_t> listening_port(const TorrentSession& session) {
    if (!session.engine || !session.engine->is_listening()) return std::nullopt;
    return session.engine->listen_port();
}

fs::path session_folder(const TorrentSession& session) {
    return session.session_dir;
}

SessionInterfaces session_interfaces(const TorrentSession& session) {
    if (!session.engine) return {};
    // These are the settings, not the open sockets, so a port can read 0 here while listening_port
    // gives the real one.
    const lt::settings_pack pack = session.engine->get_settings();
    return {pack.get_str(lt::settings_pack::listen_interfaces),
            pack.get_str(lt::settings_pack::outgoing_interfaces)};
}
bool udp_trackers_refused(const TorrentSession& session) {
    return session.proxied;
}

// The hash is used as given, so it must already be lower case to match the file names mend_entry
// builds.
fs::path piece_map_path(const fs::path& folder, std::string_view info_hash) {
    return folder / (std::string(info_hash) + ".bitv");
}

// A folder or file that can't be deleted is logged and the rest still goes on; one that isn't
// there counts as done. ec is cleared in between so the first deletion's result can't be taken for
// the second's.
void forget_session_storage(const fs::path& session_folder, std::string_view info_hash) {
    const std::string key = lower_key(info_hash);
    forget_storage_entries(session_folder, key);
    std::error_code ec;
    if (const auto parts = parts_folder_path(session_folder, key)) {
        fs::remove_all(*parts, ec);
        if (ec && ec != std::errc::no_such_file_or_directory)
            log::warn("kzo_torrent::session",
                      fmt::format("torrent {}: its parts files stayed: {}", info_hash, ec.message()));
    }
    ec.clear();
    fs::remove(piece_map_path(session_folder, key), ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        log::warn("kzo_torrent::session",
                  fmt::format("torrent {}: its piece map stayed: {}", info_hash, ec.message()));
}

std::size_t count_trackers(std::string_view bytes) {
    return torrent_trackers(bytes).size();
}

std::string_view torrent_phase_name(TorrentPhase phase) {
    // No default label, so the compiler can warn when a phase is added without a name. The return
    // after the switch catches a value outside the enum.
    switch (phase) {
        case TorrentPhase::Checking:
            return "Checking";
        case TorrentPhase::Downloading:
            return "Downloading";
        case TorrentPhase::Finished:
            return "Finished";
        case TorrentPhase::Paused:
            return "Paused";
        case TorrentPhase::Error:
            return "Error";
    }
    return "Error";
}

}  // namespace kzo::torrent
