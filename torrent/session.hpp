#pragma once
// The one torrent session of a process: the engine started with the program's options, the torrents it holds
// and the operations that change them, the table of live figures its "torrent stats" thread keeps, and the
// saved list that brings the torrents back at the next start. The engine's headers stay behind this header.
//
// Every operation blocks the calling thread until the engine has answered (run them on the blocking pool or
// a thread of the caller's own); the table readers only take a short lock. Operations that change one
// torrent (add, stop, remove, re-add, piece map deletion) hold that torrent's operation lock throughout.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "torrent/lookup_progress.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_error.hpp"
#include "torrent/torrent_folder.hpp"
#include "torrent/trackers.hpp"

namespace kzo::torrent {

// Where a DHT without saved nodes starts (the program's setting; tests hand nodes of their own).
inline constexpr std::string_view kDefaultDhtBootstrapNodes[] = {
    "dht.libtorrent.org:25401", "router.bittorrent.com:6881", "router.utorrent.com:6881",
    "dht.transmissionbt.com:6881"};

struct TorrentOptions {
    std::filesystem::path folder;          // the torrents folder; the engine's own is folder / "session"
    std::optional<std::string> proxy_url;  // "socks5://" or "socks5h://", a login allowed
    std::optional<std::filesystem::path> blocklist_file;
    std::optional<IpAddress> bind_ip;   // the chosen adapter's address
    std::optional<std::uint16_t> port;  // configured; none: remembered or chosen
    bool app_files = true;              // off: the engine's own file storage, renames by its file names
    bool incoming = true;
    bool upnp = true;
    bool utp = true;
    bool dht = true;
    bool lsd = true;  // kept for the settings; local service discovery always stays off
    std::vector<std::string> dht_bootstrap_nodes;  // "host:port"
    bool operator==(const TorrentOptions&) const = default;
};

// The state byte of one torrent: 0 checking, 1 checking with our pause pending, 2 live, 3 paused, 4 error.
enum class EngineState : std::uint8_t { Initializing = 0, PausePending = 1, Live = 2, Paused = 3, Error = 4 };

enum class TorrentPhase : std::uint8_t { Checking = 0, Downloading = 1, Finished = 2, Paused = 3, Error = 4 };
// "Checking", "Downloading", "Finished", "Paused", "Error".
std::string_view torrent_phase_name(TorrentPhase phase);

struct TorrentFigures {
    std::optional<std::uint64_t> checking_done;
    std::vector<std::uint64_t> file_done;
    std::optional<std::string> error;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::uint64_t uploaded = 0;
    std::uint64_t live_bytes = 0;
    double download_speed = 0;
    double upload_speed = 0;
    std::uint64_t live_peers = 0;
    std::uint64_t known_peers = 0;
    TorrentPhase state = TorrentPhase::Checking;
    bool operator==(const TorrentFigures&) const = default;
};

struct PeerRow {
    std::string address;
    std::optional<std::string> client;
    std::optional<std::string> connection;  // "tcp", "utp" or "socks"
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    bool operator==(const PeerRow&) const = default;
};

struct TorrentDetails {
    std::vector<PeerRow> peers;
    std::vector<std::string> trackers;
    std::vector<std::uint8_t> pieces;  // 1 present, 0 missing
};

struct TorrentEntry {
    TorrentFigures figures;
    std::optional<std::vector<std::uint64_t>> chosen_files;  // none: all
    std::optional<TorrentDetails> details;
};

// A magnet link's text, or the bytes of a .torrent file.
struct MagnetSource {
    std::string text;
};
struct TorrentFileSource {
    std::string bytes;
};
using TorrentSource = std::variant<MagnetSource, TorrentFileSource>;

// Every caller of `list_torrent` allows this long for a magnet link's metadata.
inline constexpr std::chrono::seconds kListingLimit{180};

class TorrentSession;
using SessionPtr = std::shared_ptr<TorrentSession>;

// Creates the folder, checks and restores the saved list (its torrents come back paused), chooses the port,
// starts the engine (one retry on another port when a remembered one fails) and the stats thread. A failure
// is Engine with the folder's or the engine's text.
TorrentResult<SessionPtr> start_session(const TorrentOptions& options);
// The same with the app's own file storage: the engine reads and writes only the files the app handed over
// for each torrent (`app_files` must be on).
TorrentResult<SessionPtr> start_app_session(const TorrentOptions& options);

// Ends the waits of the work under way on the session: a magnet's listing answers SessionStopped within a
// tenth of a second (a later one at once), a resume stops waiting for its check. The stop begins with it; a
// caller that must let that work end before the stop calls it first.
void cancel_session_waits(TorrentSession& session);

// The waits cancelled, every torrent's lock in key order, the stats thread stopped, piece maps (asked all at
// once, a few seconds in all) and the saved list written, the DHT nodes kept in "dht.json", then the engine
// stopped (a tracker that does not answer the stop is given a second).
void shutdown_torrent_session(TorrentSession& session);

// What `list_torrent` refuses in a .torrent's bytes (its names, its info section, its files), without a
// session: a caller that answers before the listing learns the refusal at once.
TorrentResult<void> check_listed_torrent(std::string_view bytes);

// A .torrent's bytes listed as a session lists them, without one: `proxied` drops the trackers a session
// behind a SOCKS5 proxy refuses.
TorrentResult<ListedTorrent> list_torrent_bytes(std::string_view bytes, bool proxied);

// A .torrent is decoded and checked, never added; a magnet link is added without storage until its metadata
// arrives, then taken out again. A magnet's `progress`, when given, is kept current meanwhile.
TorrentResult<ListedTorrent> list_torrent(TorrentSession& session, const TorrentSource& source,
                                          std::chrono::milliseconds limit,
                                          LookupProgress* progress = nullptr);

// Starts the torrent of `bytes` into `folder`; its info hash, or the error. A torrent the session has
// already keeps its own options.
TorrentResult<std::string> add_torrent(TorrentSession& session, std::string_view bytes,
                                       const std::string& folder,
                                       const std::optional<std::vector<std::uint64_t>>& choice,
                                       const std::vector<std::string>& peers, bool paused);

TorrentResult<void> pause_torrent(TorrentSession& session, std::string_view key);
TorrentResult<void> resume_torrent(TorrentSession& session, std::string_view key);
// Out of the engine with its piece map written; files and .torrent copy stay for a later add.
TorrentResult<void> stop_torrent(TorrentSession& session, std::string_view key);
TorrentResult<void> remove_torrent(TorrentSession& session, std::string_view key, bool delete_files);
void remove_piece_map(TorrentSession& session, std::string_view key);
// Takes the torrent out and adds it from new bytes, keeping folder, file choice, paused state, limits,
// piece order, peers and (without `recheck`) its pieces.
TorrentResult<void> readd_torrent(TorrentSession& session, std::string_view key, std::string_view bytes,
                                  bool recheck);
// Only these files (indices of the torrent's list, padding included) are fetched from now on.
TorrentResult<void> update_wanted_files(TorrentSession& session, std::string_view key,
                                        const std::vector<std::uint64_t>& files);
// The engine's own pause and unpause, no pending pause: "torrent is not resolved" before its metadata.
TorrentResult<void> engine_pause(TorrentSession& session, std::string_view key);
TorrentResult<void> engine_resume(TorrentSession& session, std::string_view key);

// Table readers: a lock for one lookup. Keys are lower-cased.
std::optional<TorrentEntry> lookup_torrent_entry(const TorrentSession& session, std::string_view key);
std::optional<TorrentFigures> copy_torrent_stats(const TorrentSession& session, std::string_view key);
// Asks for peers, trackers and pieces: the next rebuilds fill `details` while they are asked for.
std::optional<TorrentDetails> torrent_details(TorrentSession& session, std::string_view key);
std::vector<std::string> torrent_keys(const TorrentSession& session);
struct TorrentFileList {
    std::vector<TorrentFileEntry> files;
    std::optional<std::vector<std::uint64_t>> chosen;
    std::uint32_t piece_length = 0;
};
std::optional<TorrentFileList> torrent_file_list(const TorrentSession& session, std::string_view key);
// Waits while a magnet of that torrent is being listed.
bool session_has_torrent(const TorrentSession& session, std::string_view key);
// Computed now from the engine.
TorrentResult<TorrentFigures> engine_figures(const TorrentSession& session, std::string_view key);
// How many times a torrent of the session finished so far (its wanted pieces all there).
std::uint64_t torrent_finishes(const TorrentSession& session);
// Waits until more than `seen` finishes, the session's stop or `most`; true when a torrent finished.
bool wait_for_finish(TorrentSession& session, std::uint64_t seen, std::chrono::milliseconds most);
void refresh_torrent_entry(TorrentSession& session, std::string_view key);
// The engine's state byte of a torrent now (Unknown when it has none).
TorrentResult<EngineState> torrent_state(const TorrentSession& session, std::string_view key);

struct TorrentLimits {
    std::uint64_t download = 0;  // bytes per second, 0 unlimited
    std::uint64_t upload = 0;
    bool operator==(const TorrentLimits&) const = default;
};
std::optional<TorrentLimits> torrent_limits(const TorrentSession& session, std::string_view key);
TorrentResult<void> set_torrent_limits(TorrentSession& session, std::string_view key, bool download_on,
                                       std::uint64_t download, bool upload_on, std::uint64_t upload);
// 0 in order, 1 in order with each chosen file's first and last piece first, 2 normal.
TorrentResult<void> set_piece_order(TorrentSession& session, std::string_view key, std::uint8_t order);
std::optional<std::uint8_t> piece_order(const TorrentSession& session, std::string_view key);
void set_session_download_limit(TorrentSession& session, bool on, std::uint64_t limit);
void set_session_upload_limit(TorrentSession& session, bool on, std::uint64_t limit);
TorrentLimits session_limits(const TorrentSession& session);

// Nodes in the DHT's routing tables, IPv4 and IPv6 together; 0 without a DHT.
std::size_t dht_node_count(const TorrentSession& session);
bool session_runs_dht(const TorrentSession& session);
// The port the session listens on; none without a listener.
std::optional<std::uint16_t> listening_port(const TorrentSession& session);
std::filesystem::path session_folder(const TorrentSession& session);
// The engine's own "listen_interfaces" and "outgoing_interfaces" settings as it runs with them.
struct SessionInterfaces {
    std::string listen;
    std::string outgoing;
};
SessionInterfaces session_interfaces(const TorrentSession& session);
bool udp_trackers_refused(const TorrentSession& session);

// Tracker addresses in .torrent bytes.
std::size_t count_trackers(std::string_view bytes);

// "<folder>/<hash>.bitv".
std::filesystem::path piece_map_path(const std::filesystem::path& folder, std::string_view info_hash);
// A piece map is a bit a piece: far less than this for any torrent the program reads.
inline constexpr std::uint64_t kMostPieceMapBytes = std::uint64_t{16} << 20;

// Forgets what the session folder keeps for a torrent that is gone: the files the app handed over, the parts
// file indices, the parts folder and the piece map. Missing ones are no error; a side file that cannot be
// removed is logged as a warning and the rest still goes.
void forget_session_storage(const std::filesystem::path& session_folder, std::string_view info_hash);

}  // namespace kzo::torrent
