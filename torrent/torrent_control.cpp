// Pausing, resuming, stopping, removing and re-adding torrents; file choice, limits and piece order.
#include <algorithm>
#include <optional>

#include <libtorrent/peer_info.hpp>
#include <libtorrent/torrent_info.hpp>

#include <fmt/format.h>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "torrent/names.hpp"
#include "torrent/session_state.hpp"

namespace kzo::torrent {

namespace fs = std::filesystem;

namespace {

// Length of one sleep in wait_initialized, so the end of a check, an error or a stop may be
// noticed up to about 100 ms late.
constexpr auto kPoll = std::chrono::milliseconds(100);

// Comparing saved resume data with the disk counts as checking just as the full file check does.
bool checking(const lt::torrent_status& s) {
    return s.state == lt::torrent_status::checking_files ||
           s.state == lt::torrent_status::checking_resume_data;
}

// Until the engine has checked the torrent; false when it went, ended in error or the session stops.
bool wait_initialized(const lt::torrent_handle& h, const std::atomic<bool>& stopping) {
    // A handle whose torrent has left the engine makes status throw, so a removal during the wait
    // ends in the catch below as false.
    try {
        while (true) {
            const auto s = h.status({});
            // Tested before the success line: a torrent that failed may no longer be in a checking
            // state and would otherwise pass as initialized.
            if (s.errc || stopping.load()) return false;
            // A paused torrent counts as ready even in a checking state, because the engine does
            // not go on checking while it is paused and the loop could then run until the session
            // stops.
            if (!checking(s) || (s.flags & lt::torrent_flags::paused)) return true;
            std::this_thread::sleep_for(kPoll);
        }
    } catch (const std::exception&) {
        return false;
    }
}

// Why a resume's wait for the check ended without it: the stop, the torrent gone, or the engine's error.
TorrentError unchecked_reason(const lt::torrent_handle& h, const std::atomic<bool>& stopping) {
    // The stop is tested first, so it is the reason given even when the torrent also failed or
    // left the engine.
    if (stopping.load()) return SessionStopped{};
    try {
        if (h.is_valid()) return Engine{h.status({}).errc.message()};
    } catch (const std::exception&) {
        // it left the engine since the check
    }
    return GoneWhileChecking{};
}

// The callback returns true only when it changed the entry; an unknown key or a flag already at
// the asked value gives false and leaves the list as it was.
void set_list_paused(TorrentSession& session, const std::string& key, bool paused) {
    change_saved_list(session, [&](SavedList& list) {
        auto it = list.find(key);
        if (it == list.end() || it->second.is_paused == paused) return false;
        it->second.is_paused = paused;
        return true;
    });
}

// Drops the entry that readd_torrent put aside while it swaps a torrent. Stopping, removing and a
// failed re-add call this, so no old entry stays for a torrent that is gone.
void forget_remembered(TorrentSession& session, const std::string& key) {
    std::lock_guard lock(session.remembered_mutex);
    session.remembered.erase(key);
}

// Pauses a torrent once its check is over, without holding up the caller. The key in the pending
// set stands for the request: resume_torrent cancels it by erasing the key. The waiter captures
// the handle, the key and the session's pointers, not the session itself.
void start_delayed_pause(TorrentSession& session, const lt::torrent_handle& h, const std::string& key) {
    {
        // The key goes in before the thread starts; a waiter that ran first would not find it and
        // would take the pause for cancelled.
        std::lock_guard lock(*session.pending_mutex);
        session.pending->insert(key);
    }
    auto started = session.waiters.start(
        "torrent pause",
        [h, key, mutex = session.pending_mutex, pending = session.pending, stopping = session.stopping] {
            const bool ok = wait_initialized(h, *stopping);
            // The pause is asked before the key goes, so no reader sees the torrent live in between; a
            // resume meanwhile took the key and keeps it running.
            std::lock_guard lock(*mutex);
            // Two pauses asked in a row share one key: the waiter that comes first pauses and
            // erases it, and the other returns here.
            if (!pending->contains(key)) return;
            if (ok) {
                try {
                    // The torrent may leave the engine after the wait; the exception is swallowed
                    // so that the erase below still runs.
                    h.pause();
                } catch (const std::exception&) {
                }
            }
            // Reached also when the wait failed, so a request that can't be carried out does not
            // stay pending.
            pending->erase(key);
        });
    // Without a thread the torrent is not paused once checked: it stays as the engine has it.
    if (!started) {
        // No waiter was started to take the key out again, so the request is withdrawn here.
        std::lock_guard lock(*session.pending_mutex);
        session.pending->erase(key);
    }
}

void drop_from_list(TorrentSession& session, const std::string& key) {
    change_saved_list(session, [&](SavedList& list) { return list.erase(key) > 0; });
}

// The map to write back: the flushed pieces of a live or paused torrent, else the file already there.
std::optional<std::string> take_piece_map(TorrentSession& session, const std::string& key,
                                          const lt::torrent_handle& h) {
    // One status serves both the state and the checking test below, so the two can't disagree
    // about whether the torrent is still being checked.
    const auto status = h.status({});
    const EngineState state = engine_state(session, key, status);
    // A running torrent is paused before its map is asked for, so that it is not still downloading
    // while the map is made. One that is still checking is left alone. Callers that need to know
    // whether it was paused must read that before this call.
    if (state == EngineState::Live || (state == EngineState::PausePending && !checking(status))) h.pause();
    return flushed_piece_map(session, h, std::chrono::seconds(10));
}

// The wanted files by index, or nothing when no real file is left out or the metadata isn't there.
// With priorities 4, 0, 4 the result is {0, 2}; if file 1 is padding the result is nothing, since
// skipping padding is no choice. An empty list, unlike nothing, means that no file is wanted.
std::optional<std::vector<std::uint64_t>> current_choice(const lt::torrent_handle& h) {
    auto info = h.torrent_file();
    if (!info) return std::nullopt;
    const auto priorities = h.get_file_priorities();
    std::vector<std::uint64_t> chosen;
    bool all = true;
    for (std::size_t i = 0; i < priorities.size(); ++i) {
        if (priorities[i] != lt::dont_download)
            chosen.push_back(i);
        else if (!info->files().pad_file_at(lt::file_index_t(static_cast<int>(i))))
            all = false;
    }
    if (all) return std::nullopt;
    return chosen;
}

std::vector<std::string> live_peers(const lt::torrent_handle& h) {
    std::vector<lt::peer_info> peers;
    h.get_peer_info(peers);
    std::vector<std::string> out;
    for (const auto& p : peers) {
        const auto a = p.ip.address();
        out.push_back(
            fmt::format("{}:{}", a.is_v6() ? "[" + a.to_string() + "]" : a.to_string(), p.ip.port()));
    }
    return out;
}

// Top priority on a piece comes only from the first-and-last order (or a file given it, which a reset keeps).
bool any_top_piece(const lt::torrent_handle& h) {
    // Looks at what the engine holds; apply_piece_order needs this when no earlier order is
    // recorded for the torrent.
    return std::ranges::any_of(h.get_piece_priorities(),
                               [](lt::download_priority_t p) { return p == lt::top_priority; });
}

// Each piece as its files want it. Giving the files again does not do it: the engine skips files given
// as they are, and the storage would reopen every file for it.
void pieces_as_files_want(const lt::torrent_handle& h) {
    // A piece that several files share gets the highest priority among them. With pieces of 16
    // bytes, an unwanted file of 20 bytes covers pieces 0 and 1, and a wanted one of 20 bytes
    // after it covers 1 and 2: the priorities become 0, 4, 4.
    auto info = h.torrent_file();
    // Without metadata there are no files to map to pieces, so nothing is changed.
    if (!info || info->num_pieces() <= 0) return;
    const auto& files = info->files();
    const auto wanted = h.get_file_priorities();
    std::vector<lt::download_priority_t> pieces(static_cast<std::size_t>(info->num_pieces()),
                                                lt::dont_download);
    for (lt::file_index_t i : files.file_range()) {
        // An empty file has no last byte: the size minus one below would be negative. Padding must
        // not make a piece wanted.
        if (files.pad_file_at(i) || files.file_size(i) == 0) continue;
        const auto n = static_cast<std::size_t>(static_cast<int>(i));
        // The engine's list may be shorter than the file list; a file beyond its end counts as
        // wanted at the default priority.
        const lt::download_priority_t priority = n < wanted.size() ? wanted[n] : lt::default_priority;
        const int first = static_cast<int>(files.map_file(i, 0, 1).piece);
        const int last = static_cast<int>(files.map_file(i, files.file_size(i) - 1, 1).piece);
        for (int p = first; p <= last; ++p) {
            auto& piece = pieces[static_cast<std::size_t>(p)];
            // Only ever raised, so the result does not depend on the order of the files, and an
            // unwanted neighbour can't switch off a shared piece.
            if (priority > piece) piece = priority;
        }
    }
    h.prioritize_pieces(pieces);
}

// Order 0 is plain sequential, 1 is sequential with the first and last piece of each wanted file
// on top, and 2 turns sequential off. The value in before tells whether raised pieces from order 1
// have to be undone.
void apply_piece_order(const lt::torrent_handle& h, std::uint8_t order, std::optional<std::uint8_t> before) {
    if (order == 2)
        h.unset_flags(lt::torrent_flags::sequential_download);
    else
        h.set_flags(lt::torrent_flags::sequential_download);
    if (order != 1) {
        // Undone when the order was 1, or when none is recorded and the engine shows a top piece.
        // After a recorded 0 or 2 there is nothing to undo, and the priorities are not rewritten.
        if (before == 1 || (!before && any_top_piece(h))) pieces_as_files_want(h);
        return;
    }
    auto info = h.torrent_file();
    // Without metadata the sequential flag set above stands, but no piece is raised.
    if (!info) return;
    const auto priorities = h.get_file_priorities();
    const auto& files = info->files();
    for (lt::file_index_t i : files.file_range()) {
        const auto n = static_cast<std::size_t>(static_cast<int>(i));
        if (files.pad_file_at(i) || files.file_size(i) == 0) continue;
        // Raising a piece of an unwanted file would make the engine download it.
        if (n < priorities.size() && priorities[n] == lt::dont_download) continue;
        const auto first = files.map_file(i, 0, 1).piece;
        const auto last = files.map_file(i, files.file_size(i) - 1, 1).piece;
        // For a file that fits in one piece, first and last are the same piece and the second call
        // changes nothing.
        h.piece_priority(first, lt::top_priority);
        h.piece_priority(last, lt::top_priority);
    }
}

// The engine waits a minute before it calls again a peer it was connected to, and the pause has just
// dropped every connection: a start after a short pause would sit idle that long. Its sources (trackers,
// DHT, peers' exchange) list the peers again at once on the resume's announce.
void resume_with_fresh_peers(lt::torrent_handle& h) {
    // Cleared before the resume, so that the torrent starts with an empty peer list and not with
    // peers it has to wait for.
    h.clear_peers();
    h.resume();
}

}  // namespace

// The engine state decides: a live torrent is paused at once, one still checking gets a waiter, a
// paused one is a success without work, and one in error is refused. The entry is refreshed on
// each of these paths.
TorrentResult<void> pause_torrent(TorrentSession& session, std::string_view key) {
    auto h = find_handle(session, key);
    if (!h.is_valid()) return std::unexpected(Unknown{});
    // The tables are keyed by the hash the handle gives, not by the key as the caller wrote it.
    const std::string k = hash_hex(h);
    TorrentResult<void> result;
    switch (engine_state(session, k, h.status({}))) {
        case EngineState::Paused:
            break;
        case EngineState::Error:
            result = std::unexpected(PauseInError{});
            break;
        case EngineState::Live:
            h.pause();
            // This only asks: the call returns before the resume data is ready, and the flag has
            // the engine flush its disk cache first.
            h.save_resume_data(lt::torrent_handle::flush_disk_cache);
            set_list_paused(session, k, true);
            break;
        case EngineState::Initializing:
        case EngineState::PausePending:
            start_delayed_pause(session, h, k);
            // The list says paused as soon as the request is made, while the torrent may still be
            // checking.
            set_list_paused(session, k, true);
            break;
    }
    refresh_torrent_entry(session, k);
    return result;
}

// Cancels a pending pause, waits for a running check if there is one, then starts the torrent if
// it is paused. The wait blocks the calling thread. The list is marked as running only on success.
TorrentResult<void> resume_torrent(TorrentSession& session, std::string_view key) {
    auto h = find_handle(session, key);
    if (!h.is_valid()) return std::unexpected(Unknown{});
    const std::string k = hash_hex(h);
    TorrentResult<void> result;
    auto status = h.status({});
    // Read while the asked pause still counts: the stall rule applies only to a pending pause.
    const EngineState state = engine_state(session, k, status);
    {
        // Erased before the wait below; otherwise the waiter could pause the torrent just as this
        // resume is done waiting for it.
        std::lock_guard lock(*session.pending_mutex);
        session.pending->erase(k);
    }
    bool stall = false;
    if (state == EngineState::PausePending) {
        std::lock_guard lock(session.stall_mutex);
        auto it = session.stalls.find(k);
        // A pending pause counts as stalled from five seconds on: with a stall noted six seconds
        // ago the torrent is resumed without a wait, with three seconds the check is waited for.
        stall = it != session.stalls.end() &&
                std::chrono::steady_clock::now() - it->second.since >= std::chrono::seconds(5);
    }
    if (stall) {
        // Nothing was disconnected by a pause here, so the known peers are kept.
        h.resume();
    } else {
        // When the wait succeeds, control goes on to the paused test, which asks for a new status
        // because the one read at the top is from before the wait.
        if ((state == EngineState::Initializing || state == EngineState::PausePending) &&
            !wait_initialized(h, *session.stopping))
            result = std::unexpected(unchecked_reason(h, *session.stopping));
        else if (h.status({}).flags & lt::torrent_flags::paused)
            resume_with_fresh_peers(h);
    }
    // After a failed wait the list keeps its old flag, so it does not claim a torrent runs that
    // was not resumed.
    if (result) set_list_paused(session, k, false);
    refresh_torrent_entry(session, k);
    return result;
}

// Takes the torrent out of the engine and the list but deletes nothing on disk, and saves its
// piece map. The operation lock is held throughout, so a remove or re-add of the same torrent
// can't come in between.
TorrentResult<void> stop_torrent(TorrentSession& session, std::string_view key) {
    auto lock = torrent_operation_lock(session, key);
    std::lock_guard guard(*lock);
    auto h = find_handle(session, key);
    if (!h.is_valid()) return std::unexpected(Unknown{});
    const std::string k = hash_hex(h);
    // Must come before the removal, since the map is asked of a torrent the engine still has.
    auto map = take_piece_map(session, k, h);
    forget_remembered(session, k);
    session.engine->remove_torrent(h);
    // Without a map the file already on disk is left as it is and not overwritten.
    if (map) {
        std::lock_guard maps(session.piece_map_mutex);
        write_piece_map(piece_map_path(session.session_dir, k), *map);
    }
    drop_from_list(session, k);
    refresh_torrent_entry(session, k);
    return {};
}

// Tells two failures apart: Unknown when the key can't be read as a torrent reference, NotInEngine
// when it can but no such torrent is there. The saved piece map is not touched; remove_piece_map
// does that.
TorrentResult<void> remove_torrent(TorrentSession& session, std::string_view key, bool delete_files) {
    auto lock = torrent_operation_lock(session, key);
    std::lock_guard guard(*lock);
    // Taken from the key itself, since there may be no handle to ask for the hash.
    const std::string k = lower_key(key);
    forget_remembered(session, k);
    if (auto ref = parse_torrent_ref(key); !ref) return std::unexpected(Unknown{});
    auto h = find_handle(session, key);
    TorrentResult<void> result;
    if (!h.is_valid()) {
        result = std::unexpected(NotInEngine{});
    } else {
        const std::string hash = hash_hex(h);
        // The engine removes the torrent and deletes its files in the background, so a success
        // here does not mean that the files are already gone.
        session.engine->remove_torrent(h, delete_files ? lt::session::delete_files : lt::remove_flags_t{});
        drop_from_list(session, hash);
        std::error_code ec;
        // The error code is dropped on purpose: a .torrent file that was not there is no reason to
        // fail the removal.
        fs::remove(session.session_dir / (hash + ".torrent"), ec);
    }
    refresh_torrent_entry(session, k);
    return result;
}

void remove_piece_map(TorrentSession& session, std::string_view key) {
    auto lock = torrent_operation_lock(session, key);
    std::lock_guard guard(*lock);
    // The operation lock comes first and the map mutex second, as in stop_torrent and
    // readd_torrent; another order could deadlock with them.
    std::lock_guard maps(session.piece_map_mutex);
    std::error_code ec;
    fs::remove(piece_map_path(session.session_dir, lower_key(key)), ec);
    // Warns only when the file is still there, since a map that is already gone is the wanted
    // outcome.
    if (ec && fs::exists(piece_map_path(session.session_dir, lower_key(key))))
        log::warn("kzo_torrent::session",
                  fmt::format("torrents: could not remove old piece map at {}",
                              piece_map_path(session.session_dir, lower_key(key)).string()));
}

// Swaps a torrent for a new one made from the given bytes: it reads what must survive, removes the
// old torrent, adds the new one in the same folder and gives back its limits and piece order. With
// recheck the saved piece map is deleted instead of carried over.
TorrentResult<void> readd_torrent(TorrentSession& session, std::string_view key, std::string_view bytes,
                                  bool recheck) {
    auto lock = torrent_operation_lock(session, key);
    std::lock_guard guard(*lock);
    // Checked before anything is touched, so bytes that are refused leave the running torrent as
    // it is.
    if (auto checked = check_torrent_files(bytes); !checked) return std::unexpected(checked.error());
    auto h = find_handle(session, key);
    if (!h.is_valid()) return std::unexpected(Unknown{});
    const std::string k = hash_hex(h);
    // The engine fills in save_path only when it is asked for with this flag.
    const auto status = h.status(lt::torrent_handle::query_save_path);
    const std::string folder = status.save_path;
    const auto choice = current_choice(h);
    // Read before take_piece_map, which may pause the torrent itself; read after it, a running
    // torrent would come back paused.
    const bool paused = static_cast<bool>(status.flags & lt::torrent_flags::paused);
    const auto limits = torrent_limits(session, k);
    const auto order = piece_order(session, k).value_or(2);
    const auto peers = live_peers(h);
    std::optional<std::string> map;
    if (!recheck) {
        map = take_piece_map(session, k, h);
        // The entry is put aside while the torrent is still in the engine; the removal below
        // leaves a gap before the new one is added.
        if (auto entry = lookup_torrent_entry(session, k)) {
            std::lock_guard remembered(session.remembered_mutex);
            session.remembered[k] = *entry;
        }
    }
    // From here on the old handle is of no use, so everything needed from it has been copied
    // above.
    session.engine->remove_torrent(h);
    drop_from_list(session, k);
    {
        std::lock_guard maps(session.piece_map_mutex);
        std::error_code ec;
        if (recheck)
            fs::remove(piece_map_path(session.session_dir, k), ec);
        else if (map)
            write_piece_map(piece_map_path(session.session_dir, k), *map);
    }
    // Runs under the operation lock taken at the top, but after the map mutex has been released.
    auto added = add_torrent_locked(session, bytes, folder, choice, peers, paused, map.value_or(""));
    if (added) {
        // The new torrent does not inherit these from the old one, so they are set again; a
        // failure here does not undo the add.
        if (limits) (void)set_torrent_limits(session, k, true, limits->download, true, limits->upload);
        (void)set_piece_order(session, k, order);
    } else {
        // A failed add leaves the torrent out of both the engine and the list, so the entry put
        // aside goes too.
        forget_remembered(session, k);
    }
    refresh_torrent_entry(session, k);
    if (!added) return std::unexpected(added.error());
    return {};
}

// The given indexes become the whole choice: files not named are switched off, and an empty list
// switches off all of them. A torrent that is still checking, or has no metadata yet, is refused.
TorrentResult<void> update_wanted_files(TorrentSession& session, std::string_view key,
                                        const std::vector<std::uint64_t>& files) {
    auto h = find_handle(session, key);
    if (!h.is_valid()) return std::unexpected(Unknown{});
    const std::string k = hash_hex(h);
    const lt::torrent_status status = h.status({});
    const EngineState state = engine_state(session, k, status);
    if (state == EngineState::Initializing || state == EngineState::PausePending)
        return std::unexpected(StillInitializing{});
    auto info = h.torrent_file();
    if (!info) return std::unexpected(NotResolved{});
    std::vector<lt::download_priority_t> priorities(static_cast<std::size_t>(info->num_files()),
                                                    lt::dont_download);
    for (auto i : files) {
        // The indexes are all tested before the engine is given anything. For three files, {0, 3}
        // fails with index 3 and changes nothing; a repeated index does no harm.
        if (i >= priorities.size()) return std::unexpected(NoSuchFile{i});
        priorities[i] = lt::default_priority;
    }
    const auto before = h.get_file_priorities();
    h.prioritize_files(priorities);
    bool more = false;
    // True when a file goes from unwanted to wanted: from 4, 0 to 4, 4 it is, from 4, 4 to 4, 0 it
    // is not. A file the engine gave no priority for counts as new.
    for (std::size_t i = 0; i < priorities.size(); ++i)
        more |= priorities[i] != lt::dont_download && (i >= before.size() || before[i] == lt::dont_download);
    // The status is from before the change, so is_finished speaks of the old choice: a torrent
    // that was done now needs peers again.
    if (status.is_finished && more) meet_known_peers_again(session, h);
    change_saved_list(session, [&](SavedList& list) {
        auto it = list.find(k);
        if (it == list.end()) return false;
        it->second.only_files = files;
        return true;
    });
    refresh_torrent_entry(session, k);
    return {};
}

// Pauses in the engine alone: unlike pause_torrent it does not mark the list or wait for a check,
// and it needs the metadata.
TorrentResult<void> engine_pause(TorrentSession& session, std::string_view key) {
    auto h = find_handle(session, key);
    if (!h.is_valid()) return std::unexpected(Unknown{});
    if (!h.torrent_file()) return std::unexpected(NotResolved{});
    h.pause();
    refresh_torrent_entry(session, hash_hex(h));
    return {};
}

// The counterpart of engine_pause: it neither marks the list nor cancels a pending pause.
TorrentResult<void> engine_resume(TorrentSession& session, std::string_view key) {
    auto h = find_handle(session, key);
    if (!h.is_valid()) return std::unexpected(Unknown{});
    if (!h.torrent_file()) return std::unexpected(NotResolved{});
    resume_with_fresh_peers(h);
    refresh_torrent_entry(session, hash_hex(h));
    return {};
}

std::optional<TorrentLimits> torrent_limits(const TorrentSession& session, std::string_view key) {
    auto h = find_handle(session, key);
    if (!h.is_valid()) return std::nullopt;
    // The engine may give a negative number for no limit; cast without the clamp, -1 would become
    // a huge limit instead of 0.
    return TorrentLimits{static_cast<std::uint64_t>(std::max(h.download_limit(), 0)),
                         static_cast<std::uint64_t>(std::max(h.upload_limit(), 0))};
}

TorrentResult<void> set_torrent_limits(TorrentSession& session, std::string_view key, bool download_on,
                                       std::uint64_t download, bool upload_on, std::uint64_t upload) {
    auto h = find_handle(session, key);
    if (!h.is_valid()) return std::unexpected(Unknown{});
    const TorrentLimits wanted{engine_limit(download_on, download), engine_limit(upload_on, upload)};
    // Compared after engine_limit has converted both values, so that like is compared with like;
    // equal limits are not set again.
    if (torrent_limits(session, key) == wanted) return {};
    h.set_download_limit(static_cast<int>(wanted.download));
    h.set_upload_limit(static_cast<int>(wanted.upload));
    return {};
}

TorrentResult<void> set_piece_order(TorrentSession& session, std::string_view key, std::uint8_t order) {
    auto h = find_handle(session, key);
    if (!h.is_valid()) return std::unexpected(Unknown{});
    // Any value above 2 is taken as 2, so 7 is stored and applied as no special order.
    if (order > 2) order = 2;
    const std::string k = hash_hex(h);
    std::optional<std::uint8_t> before;
    {
        // Held only for the lookup, so the engine calls in apply_piece_order don't run under the
        // list's mutex.
        std::lock_guard lock(session.list_mutex);
        if (auto found = session.orders.find(k); found != session.orders.end()) before = found->second;
    }
    apply_piece_order(h, order, before);
    std::lock_guard lock(session.list_mutex);
    // Recorded after the engine has taken it, since the next change relies on this value to know
    // what to undo.
    session.orders[k] = order;
    return {};
}

// Nothing means that the torrent isn't in the engine; one that is there without a recorded order
// gives 2.
std::optional<std::uint8_t> piece_order(const TorrentSession& session, std::string_view key) {
    auto h = find_handle(session, key);
    if (!h.is_valid()) return std::nullopt;
    std::lock_guard lock(const_cast<TorrentSession&>(session).list_mutex);
    auto it = session.orders.find(hash_hex(h));
    return it == session.orders.end() ? std::uint8_t{2} : it->second;
}

void set_session_download_limit(TorrentSession& session, bool on, std::uint64_t limit) {
    if (!session.engine) return;
    const auto value = static_cast<int>(engine_limit(on, limit));
    // An unchanged limit is not applied again. The pack holds this one setting, so applying it
    // leaves the others alone.
    if (session.engine->get_settings().get_int(lt::settings_pack::download_rate_limit) == value) return;
    lt::settings_pack pack;
    pack.set_int(lt::settings_pack::download_rate_limit, value);
    session.engine->apply_settings(std::move(pack));
}

void set_session_upload_limit(TorrentSession& session, bool on, std::uint64_t limit) {
    if (!session.engine) return;
    const auto value = static_cast<int>(engine_limit(on, limit));
    // Compared and applied apart from the download limit, so changing one never rewrites the
    // other.
    if (session.engine->get_settings().get_int(lt::settings_pack::upload_rate_limit) == value) return;
    lt::settings_pack pack;
    pack.set_int(lt::settings_pack::upload_rate_limit, value);
    session.engine->apply_settings(std::move(pack));
}

TorrentLimits session_limits(const TorrentSession& session) {
    if (!session.engine) return {};
    const auto s = session.engine->get_settings();
    return {static_cast<std::uint64_t>(s.get_int(lt::settings_pack::download_rate_limit)),
            static_cast<std::uint64_t>(s.get_int(lt::settings_pack::upload_rate_limit))};
}

}  // namespace kzo::torrent
