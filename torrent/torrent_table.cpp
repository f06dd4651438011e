// The table of live figures and the "torrent stats" thread that owns the engine's alerts: every 200 ms it
// asks for the torrents whose status changed and rebuilds only their entries, hands flushed piece maps to
// whoever waits for them, keeps the piece maps current and writes the saved list when it changed.
#include <libtorrent/alert_types.hpp>
#include <libtorrent/peer_info.hpp>
#include <libtorrent/torrent_info.hpp>

#include <algorithm>

#include <fmt/format.h>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "safesave/safe_save.hpp"
#include "torrent/session_state.hpp"

namespace kzo::torrent {

namespace {

constexpr std::string_view kTarget = "kzo_torrent::stats";
constexpr auto kPeriod = std::chrono::milliseconds(200);
constexpr auto kPieceMapPeriod = std::chrono::minutes(5);
constexpr auto kListPeriod = std::chrono::seconds(1);

// Tells whether a torrent's progress has stood still for at least five seconds. The first call for
// a key only starts the clock and gives false, and so does a call that sees another figure: 100 at
// second 0, 200 at second 3 and 200 at second 7 is not stalled yet, while 200 at second 8 is.
bool stalled(TorrentSession& session, const std::string& key, std::uint64_t progress) {
    std::lock_guard lock(session.stall_mutex);
    const auto now = std::chrono::steady_clock::now();
    auto [it, fresh] = session.stalls.try_emplace(key, StallRecord{progress, now});
    if (!fresh && it->second.progress != progress) it->second = StallRecord{progress, now};
    return now - it->second.since >= std::chrono::seconds(5);
}

// Drops the clock, so that a later pending pause of the same torrent starts its five seconds anew.
void forget_stall(TorrentSession& session, const std::string& key) {
    std::lock_guard lock(session.stall_mutex);
    session.stalls.erase(key);
}

// Sums over the chosen files that are not padding; the engine's own figures without metadata.
void chosen_sums(TorrentFigures& f, const lt::torrent_status& s, const lt::torrent_handle& h) {
    // Adds to the figures' sums and reads their per-file progress, so that progress must be filled
    // in before the call. With files of 100 and 50 bytes, the second not chosen and 40 bytes of
    // the first done, it adds 40 to done and 100 to total.
    auto info = s.torrent_file.lock();
    if (!info || !info->is_valid()) {
        f.done = static_cast<std::uint64_t>(std::max<std::int64_t>(s.total_done, 0));
        f.total = static_cast<std::uint64_t>(std::max<std::int64_t>(s.total, 0));
        return;
    }
    const auto& files = info->files();
    const auto priorities = h.get_file_priorities();
    for (lt::file_index_t i : files.file_range()) {
        const auto n = static_cast<std::size_t>(static_cast<int>(i));
        if (files.pad_file_at(i)) continue;
        // The priority list may be shorter than the file list; a file past its end counts as
        // chosen.
        if (n < priorities.size() && priorities[n] == lt::dont_download) continue;
        const auto length = static_cast<std::uint64_t>(files.file_size(i));
        f.total += length;
        if (n < f.file_done.size()) f.done += std::min(f.file_done[n], length);
    }
}

// None stands for the whole torrent as well as for one without metadata yet. An unwanted padding
// file does not make the choice partial: with file 1 as padding, refusing only that one still
// gives none, while refusing the real file 2 gives the indexes of the files still wanted.
std::optional<std::vector<std::uint64_t>> chosen_files_of(const lt::torrent_handle& h) {
    auto info = h.torrent_file();
    if (!info) return std::nullopt;
    const auto priorities = h.get_file_priorities();
    std::vector<std::uint64_t> chosen;
    bool all = true;
    for (lt::file_index_t i : info->files().file_range()) {
        const auto n = static_cast<std::size_t>(static_cast<int>(i));
        const bool wanted = n >= priorities.size() || priorities[n] != lt::dont_download;
        if (wanted)
            chosen.push_back(n);
        else if (!info->files().pad_file_at(i))
            all = false;
    }
    if (all) return std::nullopt;
    return chosen;
}

// The status must have been asked for with its pieces, or the piece list comes out empty. This
// queries the engine for peers and trackers, which is why it is done only for torrents whose
// details somebody asked for lately.
TorrentDetails details_of(const lt::torrent_handle& h, const lt::torrent_status& s) {
    TorrentDetails d;
    std::vector<lt::peer_info> peers;
    h.get_peer_info(peers);
    for (const auto& p : peers) {
        PeerRow row;
        // An IPv6 address gets brackets, as its own colons would run into the port: "[::1]:6881".
        row.address = fmt::format(
            "{}:{}",
            p.ip.address().is_v6() ? "[" + p.ip.address().to_string() + "]" : p.ip.address().to_string(),
            p.ip.port());
        if (!p.client.empty()) row.client = p.client;
        if (p.flags & lt::peer_info::utp_socket)
            row.connection = "utp";
        else if (p.connection_type == lt::peer_info::standard_bittorrent)
            row.connection = "tcp";
        row.received = static_cast<std::uint64_t>(std::max<std::int64_t>(p.total_download, 0));
        row.sent = static_cast<std::uint64_t>(std::max<std::int64_t>(p.total_upload, 0));
        d.peers.push_back(std::move(row));
    }
    std::sort(d.peers.begin(), d.peers.end(), [](const PeerRow& a, const PeerRow& b) {
        // The address breaks ties, so peers that have sent the same amount do not swap places from
        // one round to the next.
        return a.received != b.received ? a.received > b.received : a.address < b.address;
    });
    for (const auto& t : h.trackers()) d.trackers.push_back(t.url);
    std::sort(d.trackers.begin(), d.trackers.end());
    for (int i = 0; i < s.pieces.size(); ++i)
        d.pieces.push_back(s.pieces.get_bit(lt::piece_index_t(i)) ? 1 : 0);
    return d;
}

// Peers and piece maps are both asked for through the engine's resume data, so one kind of alert
// answers both. True means that the alert was used up here and must not be treated as a piece map
// too.
bool answer_peer_waiter(TorrentSession& session, const std::string& key,
                        const lt::add_torrent_params& params) {
    std::shared_ptr<std::promise<std::vector<std::string>>> waiter;
    {
        std::lock_guard lock(session.resume_mutex);
        auto it = session.peer_waiters.find(key);
        if (it == session.peer_waiters.end()) return false;
        waiter = it->second;
        // Taken out under the lock and answered after it: a promise can be fulfilled only once, so
        // a second alert for the key must not find it again.
        session.peer_waiters.erase(it);
    }
    std::vector<std::string> peers;
    for (const auto& ep : params.peers)
        peers.push_back(fmt::format(
            "{}:{}", ep.address().is_v6() ? "[" + ep.address().to_string() + "]" : ep.address().to_string(),
            ep.port()));
    waiter->set_value(std::move(peers));
    return true;
}

// One alert has a single taker, tried in this order: someone waiting for peers, someone waiting
// for the piece map, and last the map's file on disk. A waiter gets the bytes instead of the file,
// so what becomes of them is then up to that waiter.
void write_flushed_map(TorrentSession& session, const lt::save_resume_data_alert& a) {
    const std::string key = key_hex(a.params.info_hashes);
    if (answer_peer_waiter(session, key, a.params)) return;
    std::shared_ptr<std::promise<std::optional<std::string>>> waiter;
    {
        std::lock_guard lock(session.resume_mutex);
        if (auto it = session.resume_waiters.find(key); it != session.resume_waiters.end()) {
            waiter = it->second;
            session.resume_waiters.erase(it);
        }
    }
    std::optional<std::string> bytes;
    // An engine that reports no piece bits gives no map at all: a waiter hears none, and a file
    // already on disk is not overwritten with an empty one.
    if (a.params.have_pieces.size() > 0) bytes = piece_map_bytes(a.params.have_pieces);
    if (waiter) {
        waiter->set_value(bytes);
        return;
    }
    if (!bytes) return;
    // A torrent that left the session meanwhile (stopped, or re-added with a recheck) writes nothing more.
    std::lock_guard lock(session.piece_map_mutex);
    if (session.engine->find_torrent(a.params.info_hashes.get_best()) == a.handle)
        write_piece_map(piece_map_path(session.session_dir, key), *bytes);
}

// Answers with none at once, so that the waiter does not have to sit out its whole time.
void answer_failed_flush(TorrentSession& session, const lt::torrent_handle& h) {
    std::lock_guard lock(session.resume_mutex);
    if (auto it = session.resume_waiters.find(hash_hex(h)); it != session.resume_waiters.end()) {
        it->second->set_value(std::nullopt);
        session.resume_waiters.erase(it);
    }
}

// What the alerts of one round say: the statuses that changed and the torrents that went.
struct Round {
    std::vector<lt::torrent_status> changed;
    std::set<std::string> removed;
};

// Runs on the stats thread alone, since taking the alerts removes them from the engine's queue.
// The pointers belong to the engine and last only until the next taking, so what a later step
// needs is copied into the round. Exceptions are caught for each alert, so one torrent that has
// gone does not cost the others their alerts.
Round drain_alerts(TorrentSession& session) {
    Round round;
    std::vector<lt::alert*> alerts;
    session.engine->pop_alerts(&alerts);
    for (lt::alert* a : alerts) try {
            if (auto* u = lt::alert_cast<lt::state_update_alert>(a)) {
                round.changed.insert(round.changed.end(), u->status.begin(), u->status.end());
            } else if (auto* r = lt::alert_cast<lt::save_resume_data_alert>(a)) {
                write_flushed_map(session, *r);
            } else if (auto* f = lt::alert_cast<lt::save_resume_data_failed_alert>(a)) {
                answer_failed_flush(session, f->handle);
            } else if (auto* done = lt::alert_cast<lt::torrent_finished_alert>(a)) {
                {
                    std::lock_guard lock(session.table.mutex);
                    // Counted under the mutex that wait_for_finish checks it with, so a waiter
                    // can't miss the wake-up between its check and its sleep.
                    ++session.table.finishes;
                }
                session.table.wake_up.notify_all();
                // Only a request: the map arrives as an alert in a later round and is saved there
                // if nobody waits for it.
                done->handle.save_resume_data(lt::torrent_handle::flush_disk_cache);
            } else if (auto* gone = lt::alert_cast<lt::torrent_removed_alert>(a)) {
                round.removed.insert(key_hex(gone->info_hashes));
            }
        } catch (const std::exception&) {
            // The torrent the alert speaks of left the engine meanwhile.
        }
    return round;
}

using EntryMap = std::map<std::string, std::shared_ptr<const TorrentEntry>>;

// Builds the new entries without holding the table's lock, as it queries the engine. Torrents
// whose status changed come first, then those whose details are wanted, changed or not, because
// peers may come and go without a status update.
EntryMap build_changed(TorrentSession& session, const Round& round, const std::set<std::string>& wanted) {
    EntryMap built;
    // A torrent may leave the engine while its entry is built: the engine then throws, and it is skipped.
    for (const auto& s : round.changed) {
        try {
            if (!s.handle.is_valid()) continue;
            const std::string key = hash_hex(s.handle);
            built[key] = build_torrent_entry(session, s.handle, key);
        } catch (const std::exception&) {
        }
    }
    for (const auto& key : wanted) {
        try {
            auto h = find_handle(session, key);
            if (!h.is_valid()) continue;
            // An entry built a moment ago in this round is copied rather than queried again; the
            // copy is needed because finished entries are shared as read-only.
            auto entry = built.contains(key)
                             ? std::make_shared<TorrentEntry>(*built[key])
                             : std::make_shared<TorrentEntry>(*build_torrent_entry(session, h, key));
            entry->details = details_of(h, h.status(lt::torrent_handle::query_pieces));
            built[key] = std::move(entry);
        } catch (const std::exception&) {
        }
    }
    return built;
}

// One round: note which details are wanted, ask for updates if due, wait for alerts, handle them,
// build entries, do the periodic saving, then publish under the table's lock. The engine is
// queried outside that lock, so readers of the table wait only for the short first and last steps.
void stats_loop(TorrentSession& session) {
    platform::set_thread_name("torrent stats");
    auto last_maps = std::chrono::steady_clock::now();
    auto last_list = last_maps;
    auto next_post = last_maps;
    while (true) {
        std::set<std::string> wanted;
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(session.table.mutex);
            if (session.table.stop) return;
            const auto now = std::chrono::steady_clock::now();
            // A request for details lasts two seconds after the last call for it, so a view keeps
            // them coming by asking again and needs no sign-off when it closes.
            std::erase_if(session.table.details_wanted,
                          [&](const auto& kv) { return now - kv.second >= std::chrono::seconds(2); });
            for (const auto& kv : session.table.details_wanted) wanted.insert(kv.first);
            // Read before anything is built, to tell later which entries are older than a refresh
            // made meanwhile. Say it reads 7 and refresh_torrent_entry then marks a torrent with
            // 8: this round's entry for it is dropped as outdated, and the next round reads 8 and
            // may write again.
            generation = session.table.generation;
        }
        // The update request itself raises an alert: asked for on every wake, the loop would never wait.
        if (const auto at = std::chrono::steady_clock::now(); at >= next_post) {
            session.engine->post_torrent_updates();
            next_post = at + kPeriod;
        }
        // Ends early when an alert comes. The floor of 1 ms keeps the wait positive when the next
        // request is already due.
        session.engine->wait_for_alert(std::max<std::chrono::steady_clock::duration>(
            next_post - std::chrono::steady_clock::now(), std::chrono::milliseconds(1)));
        Round round = drain_alerts(session);
        EntryMap built = build_changed(session, round, wanted);
        const auto now = std::chrono::steady_clock::now();
        if (now - last_maps >= kPieceMapPeriod) {
            last_maps = now;
            // This only asks, and only for torrents changed since their last save; the maps come
            // as alerts and are written by write_flushed_map. The clock starts with the thread, so
            // the first such request is made five minutes in.
            for (const auto& h : session.engine->get_torrents())
                h.save_resume_data(lt::torrent_handle::flush_disk_cache |
                                   lt::torrent_handle::only_if_modified);
        }
        if (now - last_list >= kListPeriod) {
            last_list = now;
            bool dirty = false;
            {
                std::lock_guard lock(session.list_mutex);
                // The flag is read under the lock and the lock let go before saving, because
                // save_list_now takes the same mutex itself.
                dirty = session.list_dirty;
            }
            if (dirty) save_list_now(session);
        }
        std::lock_guard lock(session.table.mutex);
        for (auto& [key, entry] : built) {
            auto mark = session.table.marks.find(key);
            if (mark != session.table.marks.end() && mark->second > generation) continue;
            session.table.entries[key] = std::move(entry);
        }
        // Removals come after the new entries, so a torrent that both changed and left in this
        // round does not stay in the table. A mark newer than the round keeps the entry, as the
        // torrent may have been added again since.
        for (const auto& key : round.removed) {
            auto mark = session.table.marks.find(key);
            if (mark == session.table.marks.end() || mark->second <= generation)
                session.table.entries.erase(key);
        }
        // A mark matters only to a round that began before it was set; once a round has begun with
        // its number or a later one, it has done its work.
        std::erase_if(session.table.marks, [&](const auto& kv) { return kv.second <= generation; });
        session.table.wake = false;
    }
}

}  // namespace

// One bit a piece, the first piece in the highest bit, unused bits at the end left zero. Ten
// pieces take two bytes: piece 0 is 0x80 of the first byte and piece 9 is 0x40 of the second.
std::string piece_map_bytes(const lt::typed_bitfield<lt::piece_index_t>& pieces) {
    std::string out(static_cast<std::size_t>((pieces.size() + 7) / 8), '\0');
    for (int i = 0; i < pieces.size(); ++i)
        if (pieces.get_bit(lt::piece_index_t(i)))
            out[static_cast<std::size_t>(i / 8)] |= static_cast<char>(0x80 >> (i % 8));
    return out;
}

namespace {

// A piece map asked of the engine: its answer still to come, or the one known already (none: no map).
struct PieceMapAsk {
    std::string key;
    std::optional<std::string> known;
    std::optional<std::future<std::optional<std::string>>> answer;
};

// Starts the request without waiting for it, so that many torrents can be asked at once. With
// neither a known map nor an answer to come, as when the torrent left the engine, there is simply
// no map.
PieceMapAsk ask_piece_map(TorrentSession& session, const lt::torrent_handle& handle) {
    PieceMapAsk ask;
    lt::torrent_status status;
    try {
        ask.key = hash_hex(handle);
        status = handle.status({});
    } catch (const std::exception&) {
        return ask;
    }
    // During a check or before the metadata the engine is not asked; the map saved on disk, if
    // there is one, stands as the answer.
    if (status.state == lt::torrent_status::checking_files ||
        status.state == lt::torrent_status::checking_resume_data || !status.has_metadata) {
        if (auto existing =
                platform::read_regular_file(piece_map_path(session.session_dir, ask.key), kMostPieceMapBytes))
            ask.known = std::move(*existing);
        return ask;
    }
    auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
    ask.answer = promise->get_future();
    {
        std::lock_guard lock(session.resume_mutex);
        // The waiter must be in place before the request below. In the other order the stats
        // thread could handle the alert first, find nobody waiting and write the map to disk, and
        // this caller would wait in vain.
        session.resume_waiters[ask.key] = promise;
    }
    try {
        handle.save_resume_data(lt::torrent_handle::flush_disk_cache);
    } catch (const std::exception&) {
        std::lock_guard lock(session.resume_mutex);
        // No alert will come for a request that failed, so the waiter is withdrawn and the ask
        // ends with no map.
        session.resume_waiters.erase(ask.key);
        ask.answer.reset();
    }
    return ask;
}

std::optional<std::string> answered_piece_map(TorrentSession& session, PieceMapAsk& ask,
                                              std::chrono::steady_clock::time_point until) {
    if (!ask.answer) return std::move(ask.known);
    // On a timeout the waiter is withdrawn, so an answer that still comes is no longer held for
    // this caller but goes to the map's file, as in a periodic save.
    if (ask.answer->wait_until(until) != std::future_status::ready) {
        std::lock_guard lock(session.resume_mutex);
        session.resume_waiters.erase(ask.key);
        return std::nullopt;
    }
    return ask.answer->get();
}

}  // namespace

// Must not be called from the stats thread: that thread fulfils the answer, so it would block
// itself for the whole wait and get nothing.
std::optional<std::string> flushed_piece_map(TorrentSession& session, const lt::torrent_handle& handle,
                                             std::chrono::milliseconds wait) {
    PieceMapAsk ask = ask_piece_map(session, handle);
    return answered_piece_map(session, ask, std::chrono::steady_clock::now() + wait);
}

std::vector<std::pair<std::string, std::string>> flushed_piece_maps(
    TorrentSession& session, const std::vector<lt::torrent_handle>& handles, std::chrono::milliseconds wait) {
    // One deadline for all: each torrent is asked first and the answers are collected after, so
    // twenty torrents with a wait of 5 seconds take about 5 seconds at worst, not 100. An answer
    // that is ready still counts once the deadline has passed. Torrents without a map are left out
    // of the result.
    const auto until = std::chrono::steady_clock::now() + wait;
    std::vector<PieceMapAsk> asks;
    for (const auto& h : handles)
        if (h.is_valid()) asks.push_back(ask_piece_map(session, h));
    std::vector<std::pair<std::string, std::string>> maps;
    for (PieceMapAsk& ask : asks)
        if (auto map = answered_piece_map(session, ask, until)) maps.emplace_back(ask.key, std::move(*map));
    return maps;
}

// A failed write is logged and not reported to the caller, which goes on as if it were done: the
// map only spares work that can be repeated.
void write_piece_map(const std::filesystem::path& path, std::string_view bytes) {
    if (auto saved = safesave::save_file(path, bytes); !saved)
        log::warn(kTarget,
                  fmt::format("torrents: can't write the piece map back to {} ({}); its pieces will be "
                              "fetched again",
                              path.string(), saved.error().text));
}

// The order of the tests decides: an error outranks a pause, a pause already made outranks one
// still pending, and a pending one outranks the check it waits for. Moving the check further up
// would hide the pending pause.
EngineState engine_state(const TorrentSession& session, const std::string& key, const lt::torrent_status& s) {
    if (s.errc) return EngineState::Error;
    const bool paused = static_cast<bool>(s.flags & lt::torrent_flags::paused);
    if (paused) return EngineState::Paused;
    {
        // A pause asked for once the check ends still counts after the check, until it is made: the
        // torrent is not live in between.
        std::lock_guard lock(*session.pending_mutex);
        if (session.pending->contains(key)) return EngineState::PausePending;
    }
    const bool checking =
        s.state == lt::torrent_status::checking_files || s.state == lt::torrent_status::checking_resume_data;
    return checking ? EngineState::Initializing : EngineState::Live;
}

TorrentFigures torrent_figures(TorrentSession& session, const std::string& key, const lt::torrent_status& s,
                               const lt::torrent_handle& handle) {
    TorrentFigures f;
    if (s.has_metadata) {
        std::vector<std::int64_t> progress;
        // Progress at piece granularity counts whole pieces only, so a file's figure moves in
        // steps and not with each block that arrives.
        handle.file_progress(progress, lt::torrent_handle::piece_granularity);
        for (auto p : progress)
            f.file_done.push_back(static_cast<std::uint64_t>(std::max<std::int64_t>(p, 0)));
    }
    chosen_sums(f, s, handle);
    const EngineState state = engine_state(session, key, s);
    bool live = false;
    switch (state) {
        case EngineState::Initializing:
            f.state = TorrentPhase::Checking;
            f.checking_done = f.done;
            break;
        case EngineState::PausePending:
            // A pending pause shows as a check while bytes are still being counted and as paused
            // once they have stood still for five seconds, so a torrent whose check does not move
            // is not shown as checking for ever.
            if (stalled(session, key, static_cast<std::uint64_t>(std::max<std::int64_t>(s.total_done, 0)))) {
                f.state = TorrentPhase::Paused;
            } else {
                f.state = TorrentPhase::Checking;
                f.checking_done = f.done;
            }
            break;
        case EngineState::Live:
            forget_stall(session, key);
            // The engine calls a torrent finished when all its wanted pieces are there, so one
            // with some files left out counts as finished too.
            f.state = s.is_finished ? TorrentPhase::Finished : TorrentPhase::Downloading;
            live = true;
            break;
        case EngineState::Paused:
            forget_stall(session, key);
            f.state = TorrentPhase::Paused;
            break;
        case EngineState::Error:
            forget_stall(session, key);
            f.state = TorrentPhase::Error;
            break;
    }
    if (s.errc) f.error = s.errc.message();
    f.uploaded = static_cast<std::uint64_t>(std::max<std::int64_t>(s.total_payload_upload, 0));
    if (live) {
        f.live_bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(s.total_payload_download, 0));
        // Without peers nothing moves: the engine stops ticking such a torrent, and its averages keep the
        // last second's speed for ever.
        if (s.num_peers > 0) {
            f.download_speed = s.download_payload_rate;
            f.upload_speed = s.upload_payload_rate;
        }
        f.live_peers = static_cast<std::uint64_t>(std::max(s.num_peers, 0));
        f.known_peers = static_cast<std::uint64_t>(std::max(s.list_peers, 0));
    }
    return f;
}

// Queries the engine, and may throw when the torrent leaves meanwhile; its callers here catch
// that. The entry comes without details, which the stats loop adds for torrents that were asked
// about.
std::shared_ptr<const TorrentEntry> build_torrent_entry(TorrentSession& session, const lt::torrent_handle& h,
                                                        const std::string& key) {
    auto entry = std::make_shared<TorrentEntry>();
    const auto status = h.status();
    entry->figures = torrent_figures(session, key, status, h);
    {
        std::lock_guard lock(session.remembered_mutex);
        if (auto it = session.remembered.find(key); it != session.remembered.end()) {
            // While a torrent is being checked, the figures remembered for it are shown instead of
            // the engine's, whose count begins again with the check. The first build that finds it
            // in any other phase forgets them, so they can't cover live figures.
            if (entry->figures.state != TorrentPhase::Checking) {
                session.remembered.erase(it);
            } else {
                // Remembered sums stay, but what was true only at that moment goes: the speeds,
                // the connected peers and the check's own progress.
                TorrentFigures old = it->second.figures;
                old.state = TorrentPhase::Checking;
                old.checking_done.reset();
                old.download_speed = old.upload_speed = 0;
                old.live_peers = 0;
                entry->figures = old;
            }
        }
    }
    entry->chosen_files = chosen_files_of(h);
    return entry;
}

// Without the thread the program goes on: single entries can still be refreshed, but nobody takes
// the engine's alerts, so requests for piece maps run into their timeouts.
void start_stats_thread(TorrentSession& session) {
    try {
        session.stats = std::thread([&session] { stats_loop(session); });
    } catch (const std::exception& e) {
        log::warn(kTarget,
                  std::string("torrents: can't start the thread that reads their numbers: ") + e.what());
    }
}

// The flag is set first and the loop woken after, so that the woken loop finds it. The loop looks
// at it only at the top of a round, so the join waits for a round under way to end. A second call
// finds nothing left to join.
void stop_stats_thread(TorrentSession& session) {
    {
        std::lock_guard lock(session.table.mutex);
        session.table.stop = true;
    }
    session.table.wake_up.notify_all();
    // The loop may wait in the engine's own alert wait: an alert ends that wait now, not at its period.
    if (session.engine && session.stats.joinable()) session.engine->post_torrent_updates();
    if (session.stats.joinable()) session.stats.join();
}

// The change runs with the list's mutex held, so it must not call back into this function or
// save_list_now. It returns whether it altered anything; only then is the list marked, and the
// stats loop writes it about a second later at most, unless a round runs long.
bool change_saved_list(TorrentSession& session, const std::function<bool(SavedList&)>& change) {
    std::lock_guard lock(session.list_mutex);
    if (!change(session.list)) return false;
    session.list_dirty = true;
    return true;
}

void save_list_now(TorrentSession& session) {
    SavedList copy;
    {
        std::lock_guard lock(session.list_mutex);
        copy = session.list;
        // Cleared together with the copy and before the write, which runs without the lock. A
        // change made during the write sets the flag again and is saved next time; clearing it
        // afterwards would lose that change.
        session.list_dirty = false;
    }
    write_saved_list(session.session_dir, copy);
}

// Brings one torrent's entry up to date at once, for a caller that has just changed it and can't
// wait for the next round. The entry is built before the table's lock is taken.
void refresh_torrent_entry(TorrentSession& session, std::string_view reference) {
    const std::string key = lower_key(reference);
    auto h = find_handle(session, key);
    std::shared_ptr<const TorrentEntry> entry;
    try {
        if (h.is_valid()) entry = build_torrent_entry(session, h, hash_hex(h));
    } catch (const std::exception&) {
        entry.reset();  // gone meanwhile
    }
    std::lock_guard lock(session.table.mutex);
    // Marked even when the torrent is gone, so that a round which began earlier can't put its old
    // entry back.
    session.table.marks[key] = ++session.table.generation;
    if (!entry) {
        session.table.entries.erase(key);
        return;
    }
    // The new entry has no details, so the last known ones are carried over; otherwise an open
    // view would go blank until the next round. The entry is copied first because it is shared as
    // read-only.
    if (auto it = session.table.entries.find(key); it != session.table.entries.end() && it->second->details) {
        auto copy = std::make_shared<TorrentEntry>(*entry);
        copy->details = it->second->details;
        entry = copy;
    }
    session.table.entries[key] = entry;
}

// Gives a copy, which stays as it was while the stats thread replaces the entry in the table.
std::optional<TorrentEntry> lookup_torrent_entry(const TorrentSession& session, std::string_view key) {
    std::lock_guard lock(session.table.mutex);
    auto it = session.table.entries.find(lower_key(key));
    if (it == session.table.entries.end()) return std::nullopt;
    return *it->second;
}

std::uint64_t torrent_finishes(const TorrentSession& session) {
    std::lock_guard lock(session.table.mutex);
    return session.table.finishes;
}

// The caller passes a count it got earlier from torrent_finishes, so a finish that falls between
// the two calls is seen at once: with 3 seen and 4 counted by now there is no wait. False means
// that the time ran out or the session is stopping.
bool wait_for_finish(TorrentSession& session, std::uint64_t seen, std::chrono::milliseconds most) {
    std::unique_lock lock(session.table.mutex);
    session.table.wake_up.wait_for(lock, most,
                                   [&] { return session.table.finishes > seen || session.table.stop; });
    return session.table.finishes > seen;
}

std::optional<TorrentFigures> copy_torrent_stats(const TorrentSession& session, std::string_view key) {
    auto entry = lookup_torrent_entry(session, key);
    if (!entry) return std::nullopt;
    return entry->figures;
}

// Asking is also what starts the details: the first call usually finds none, and the stats loop
// fills them in on its next round. Calls less than two seconds apart keep them current.
std::optional<TorrentDetails> torrent_details(TorrentSession& session, std::string_view key) {
    const std::string k = lower_key(key);
    std::lock_guard lock(session.table.mutex);
    const bool fresh = !session.table.details_wanted.contains(k);
    session.table.details_wanted[k] = std::chrono::steady_clock::now();
    if (fresh) {
        session.table.wake = true;
        session.table.wake_up.notify_all();
    }
    auto it = session.table.entries.find(k);
    if (it == session.table.entries.end()) return std::nullopt;
    return it->second->details;
}

// A snapshot: a torrent may be gone before its key is looked up, so the caller must expect an
// empty lookup.
std::vector<std::string> torrent_keys(const TorrentSession& session) {
    std::lock_guard lock(session.table.mutex);
    std::vector<std::string> keys;
    for (const auto& kv : session.table.entries) keys.push_back(kv.first);
    return keys;
}

}  // namespace kzo::torrent
