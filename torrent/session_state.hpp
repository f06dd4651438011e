#pragma once
// The inside of a torrent session, shared by the files of the session (never included outside torrent/).

#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/runtime/owned_threads.hpp"
#include "torrent/renames.hpp"
#include "torrent/saved_list.hpp"
#include "torrent/session.hpp"

namespace kzo::torrent {

// Builds the engine's disk I/O; empty: the engine's default.
using DiskIoConstructor = std::function<std::unique_ptr<lt::disk_interface>(
    lt::io_context&, lt::settings_interface const&, lt::counters&)>;

// `renames`: the table the session owns, shared with a disk I/O that reads it (none: a new one).
TorrentResult<SessionPtr> start_session(const TorrentOptions& options, DiskIoConstructor disk_io,
                                        std::shared_ptr<RenameTable> renames = nullptr);

struct TorrentTable {
    mutable std::mutex mutex;
    std::condition_variable wake_up;
    std::map<std::string, std::shared_ptr<const TorrentEntry>> entries;
    std::map<std::string, std::uint64_t> marks;
    std::map<std::string, std::chrono::steady_clock::time_point> details_wanted;
    std::uint64_t generation = 0;
    std::uint64_t finishes = 0;  // torrent-finished alerts so far; `wake_up` tells of each
    bool wake = false;
    bool stop = false;
};

struct StallRecord {
    std::uint64_t progress = 0;
    std::chrono::steady_clock::time_point since;
};

class TorrentSession {
  public:
    std::filesystem::path folder;  // the torrents folder
    std::filesystem::path session_dir;
    TorrentOptions options;
    bool proxied = false;
    // The single-file torrents' saved names; before the engine, whose disk threads read it, so it goes last.
    std::shared_ptr<RenameTable> renames;
    std::unique_ptr<lt::session> engine;

    TorrentTable table;

    std::mutex stall_mutex;
    std::map<std::string, StallRecord> stalls;

    std::shared_ptr<std::mutex> pending_mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::set<std::string>> pending = std::make_shared<std::set<std::string>>();

    std::mutex remembered_mutex;
    std::map<std::string, TorrentEntry> remembered;

    std::mutex locks_mutex;
    std::map<std::string, std::shared_ptr<std::mutex>> op_locks;
    // Set (under locks_mutex) as the stop begins: waits of work under way end, and a listing that takes its
    // lock later starts none. Shared with the waiters' threads that wait for a torrent's check.
    std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);

    // The saved list as it stands; the stats thread writes it when `list_dirty` (at most once a second).
    std::mutex list_mutex;
    SavedList list;
    bool list_dirty = false;

    // save_resume_data answers the stats thread hands to a waiting stop; the rest become .bitv files.
    std::mutex resume_mutex;
    std::map<std::string, std::shared_ptr<std::promise<std::optional<std::string>>>> resume_waiters;
    // A listing's wish for the peers the engine knows of a torrent (its saved state holds them).
    std::map<std::string, std::shared_ptr<std::promise<std::vector<std::string>>>> peer_waiters;

    // Held while a piece map is written or deleted, so a late write of a torrent that left cannot undo a
    // deletion.
    std::mutex piece_map_mutex;
    std::map<std::string, std::uint8_t> orders;  // piece order per key, under list_mutex
    std::thread stats;
    // The delayed pauses' waits: they end on `stopping`, joined before the engine goes.
    platform::OwnedThreads waiters;
    bool shut_down = false;

    ~TorrentSession();
};

std::string lower_key(std::string_view key);
// A torrent's key: its version 1 hash when it has one, else the engine's 20-byte form of its version 2 hash.
std::string key_hex(const lt::info_hash_t& hashes);
std::string hash_hex(const lt::torrent_handle& handle);
std::string sha1_hex(const lt::sha1_hash& hash);
// The engine's torrent a key names (info hash or session number); an invalid handle when none.
lt::torrent_handle find_handle(const TorrentSession& session, std::string_view key);
EngineState engine_state(const TorrentSession& session, const std::string& key, const lt::torrent_status& s);
TorrentFigures torrent_figures(TorrentSession& session, const std::string& key, const lt::torrent_status& s,
                               const lt::torrent_handle& handle);
std::shared_ptr<const TorrentEntry> build_torrent_entry(TorrentSession& session, const lt::torrent_handle& h,
                                                        const std::string& key);
// Forgets the peers the engine knows of the torrent and meets them anew (the stats thread answers). A
// finished torrent stops counting its seeds among the peers to call; wanting more again, the engine never
// counts them back, and would only call a peer it has not met.
void meet_known_peers_again(TorrentSession& session, lt::torrent_handle h);
std::shared_ptr<std::mutex> torrent_operation_lock(TorrentSession& session, std::string_view key);
// The bitfield, first piece in the high bit of the first byte.
std::string piece_map_bytes(const lt::typed_bitfield<lt::piece_index_t>& pieces);
// Flushes the torrent's written pieces and gives their map (the stats thread answers); none after `wait`.
std::optional<std::string> flushed_piece_map(TorrentSession& session, const lt::torrent_handle& handle,
                                             std::chrono::milliseconds wait);
// The same for every torrent at once, all waited for until one deadline: each key with its map.
std::vector<std::pair<std::string, std::string>> flushed_piece_maps(
    TorrentSession& session, const std::vector<lt::torrent_handle>& handles, std::chrono::milliseconds wait);
void write_piece_map(const std::filesystem::path& path, std::string_view bytes);
void start_stats_thread(TorrentSession& session);
void stop_stats_thread(TorrentSession& session);
// The one way the saved list changes: `change` runs under its lock and tells whether it changed it, which
// has the stats thread write it.
bool change_saved_list(TorrentSession& session, const std::function<bool(SavedList&)>& change);
void save_list_now(TorrentSession& session);
TorrentResult<std::string> add_torrent_locked(TorrentSession& session, std::string_view bytes,
                                              const std::string& folder,
                                              const std::optional<std::vector<std::uint64_t>>& choice,
                                              const std::vector<std::string>& peers, bool paused,
                                              const std::string& have_pieces = {});

}  // namespace kzo::torrent
